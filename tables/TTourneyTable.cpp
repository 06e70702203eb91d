/*
 * Runs one tournament table on its own thread, using the ring-game engine for the seats, packets
 * and hand history. PlayHand is one pass of that thread: it sits out the tournament's holds in a
 * fixed order, settles who is at the table, takes the new blinds and then deals a hand. Players
 * arrive through a queue that AddNewPlayer fills and SeatQueuedPlayer empties. The tournament owns
 * the player objects; player_ holds pointers to them, and the engine's Seat array holds a copy of
 * their data. Seats, queue and hold flags are guarded by Lock, while the stop and failure marks
 * are atomics. The thread must have ended before the table is started again or destroyed.
 */
#include "tables/TTourneyTable.h"

#include <algorithm>

#include "base/DateText.h"
#include "base/ExceptionLog.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "crashreport/CallStack.h"
#include "log/TCallbackManager.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/GameNames.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// The terms that set this table apart from a cash table in the shared engine: no rake, no
// straddle, and players who sit out are still dealt in.
TTableTerms TourneyTerms() {
  TTableTerms t;
  t.Kind = "T";
  t.Rake = false;
  t.Straddle = false;
  t.DealSittingOut = true;
  return t;
}

const std::string kTourneyKind = "T";

}  // namespace

// The name is composed twice because the base class is built before tableId_ exists. ResetTable
// comes last, since it puts the dealer on the last seat and so needs the seat count set here.
TTourneyTable::TTourneyTable(TourneyHost& ATourney, int ATableNum)
    : TRingGame(ATourney.GameID() + " - Table " + IntText(ATableNum), "", TourneyTerms()),
      Tourney(ATourney),
      tableNum_(ATableNum),
      tableId_(ATourney.GameID() + " - Table " + IntText(ATableNum)) {
  // Kept within the seat range 1 to 10 that the loops and the player_ array work with: a setting
  // of 12 gives 10 seats, a setting of 1 gives 2.
  SetSeats(std::clamp(Tourney.SeatsPerTable(), 2, 10));
  // Tournament chips are whole numbers, so one unit is the smallest chip.
  SetSmallestChip(TMoney::FromUnits(1));
  SetAllowStraddle(false);
  SetRunItTwice(false);
  SetPrimaryCurrency(Tourney.PrimaryCurrency());
  SetTurnClock(Tourney.TurnClock());
  SetTurnWarning(Tourney.TurnWarning());
  SetBankClock(Tourney.BankClock());
  SetDisconBank(Tourney.DisconBank());
  SetHHDate(DateTimeText(10, Now()));
  ResetTable();
}

TTourneyTable::~TTourneyTable() {
  // The stop mark has to be set before the wait below, or the thread would have no reason to end.
  StopThread();
  // Nothing of the table may go while its thread runs: the wait is repeated, with an error line
  // each time it runs out.
  while (!JoinThread(10000)) LogError("Tournament table " + tableId_ + ": its thread has not ended after 10 s");
}

// --- The thread

bool TTourneyTable::StartThread() {
  // A thread of the last run that has not ended is never started over.
  if (!JoinTableThread(0)) return false;
  // Cleared before the thread starts; a stop mark left from the last run would make KeepPlaying
  // end the new thread at once.
  stop_.store(false);
  failed_.store(false);
  {
    TWriteGuard g(Lock);
    hasClosed_ = false;
  }
  SetGameStatus(rsRunning);
  if (StartTableThread()) return true;
  // The start failed, so the status and the closed mark go back to what a table without a thread
  // shows.
  SetGameStatus(rsClosed);
  {
    TWriteGuard g(Lock);
    hasClosed_ = true;
  }
  LogError("Tournament table " + tableId_ + " could not start its thread");
  return false;
}

void TTourneyTable::StopThread() {
  // The mark is set before the wake, so a thread roused from its wait already finds it.
  stop_.store(true);
  WakeThread();
}

bool TTourneyTable::JoinThread(uint32_t timeoutMs) { return JoinTableThread(timeoutMs); }

void TTourneyTable::WakeCommandEvent() { WakeThread(); }

std::string TTourneyTable::ThreadName() { return "DX_TrnyTable (" + tableId_ + ")"; }

void TTourneyTable::ThreadStarting() {
  TWriteGuard g(Lock);
  hasClosed_ = false;
}

bool TTourneyTable::KeepPlaying() { return !stop_.load(); }

std::string TTourneyTable::LogName() { return "Tournament table " + tableId_; }

// Relies on the order of the status values: each one up to and including tsClosing counts as
// closing.
bool TTourneyTable::Closing() { return stop_.load() || Tourney.GameStatus() <= tsClosing; }

// Logs the error and the call stack, queues the callback if it is switched on, marks the table as
// failed and only then tells the tournament.
void TTourneyTable::ReportThreadError(const std::string& message) {
  LogError("Tournament table error for " + tableId_ + ": " + message);
  LogError("Tournament table stack trace 7.33: " + LineBreaksToDashes(CurrentCallstackText()));
  if (SysVars::CallbackOn(SysVars::CallbackTourneyError))
    CallbackManager->QueueAdd(CallbackRecord(
        "TourneyError", {{"Name", Tourney.GameID()}, {"Table", IntText(tableNum_)}, {"Error", message}}));
  // Its players stay seated; the tournament takes the table out of play and pauses.
  failed_.store(true);
  Tourney.TableFailed(*this, message);
}

void TTourneyTable::ReportCloseError(const std::string& message) {
  LogError("Error closing tournament table " + tableId_ + ": " + message);
  LogError("Tournament table close stack trace 7.33: " + LineBreaksToDashes(CurrentCallstackText()));
}

void TTourneyTable::CloseTable() {
  // Emptied first, so the table packet built next shows the cleared table.
  ResetTable();
  SetTablePacket();
  SendLevelTimerPacket(tableId_, kTourneyKind, 0, 0, true);
  SendTablePacket(tableId_, kTourneyKind, true);
  // A negative handle means there is no open history file to write the closing lines to. They must
  // be written before CloseHHFile.
  if (FHHHandle >= 0) {
    HandHistory("Table closed - " + DateTimeText(19, Now()));
    HandHistory("");
  }
  CloseHHFile();
  SetGameStatus(rsClosed);
  // Set as the last step: whoever sees HasClosed return true can count on the reset, the packets
  // and the history file being done.
  TWriteGuard g(Lock);
  hasClosed_ = true;
}

// --- Properties

bool TTourneyTable::HasClosed() {
  TReadGuard g(Lock);
  return hasClosed_;
}

bool TTourneyTable::OnBreak() {
  TReadGuard g(Lock);
  return onBreak_;
}

bool TTourneyTable::OnPause() {
  TReadGuard g(Lock);
  return onPause_;
}

bool TTourneyTable::OnSync() {
  TReadGuard g(Lock);
  return onSync_;
}

// The hold flags are plain bools read under a read lock by OnBreak, OnPause and OnSync, so the
// table thread changes them through here and not directly.
void TTourneyTable::SetFlag(bool& flag, bool value) {
  TWriteGuard g(Lock);
  flag = value;
}

int TTourneyTable::TableNum() { return tableNum_; }

std::string TTourneyTable::TourneyName() { return Tourney.GameID(); }

std::string TTourneyTable::ShortMix() { return Tourney.ShortMix(); }

TourneyTableBase::LevelClock TTourneyTable::CurrentLevelClock() {
  // The tournament's own clock: between two hands the table may not have taken its level yet.
  LevelClock clock;
  clock.Level = Tourney.Level();
  clock.SecondsLeft = Tourney.TourneyLevelTimer();
  // The count-down before the first deal holds the first level's clock too.
  const TTrnyStatus status = Tourney.GameStatus();
  clock.Paused = OnBreak() || OnPause() || status == tsPaused || status == tsStarting;
  return clock;
}

// Before its first hand (level 0) the table shows the tournament's clock: the first level, whole
// while the run has not dealt.
int TTourneyTable::LevelTimeLeft() {
  // A table that still plays level 3 while the tournament is at level 4 shows 0 until TakeNewLevel
  // catches up.
  return Tourney.Level() == Level || Level == 0 ? Tourney.TourneyLevelTimer() : 0;
}

void TTourneyTable::NewGameType(const std::string& GT) { SetGameType(GT); }

void TTourneyTable::ResetTable() {
  TRingGame::ResetTable();
  {
    TWriteGuard g(Lock);
    // Covers all ten slots whatever the seat count is. The pointers are only dropped, as the
    // tournament owns the players; those waiting in queue_ are not touched.
    for (int i = 1; i <= 10; ++i) player_[i] = nullptr;
    onBreak_ = onPause_ = onSync_ = false;
  }
  Dealer = Seats();
  BringInPos = 1;
  TableHandNumber = 0;
  HandNumber.clear();
  // Level 0 differs from a running tournament level, which makes TakeNewLevel load the blinds
  // before the first hand.
  Level = 0;
  NextSB = NextBB = NextAnte = 0;
  RoundWinner = 0;
  UTGPos = 1;
  SetAnte(TMoney());
  SetBigBlind(TMoney());
  SetSmallBlind(TMoney());
  SetBringIn(TMoney());
  NewGameType(Tourney.CurrentGame());
  SetGraphicID(Tourney.GraphicID());
}

// --- Seats and the seating queue

void TTourneyTable::AssignSeat(int SeatNum, TTourneyPlayer* Player) {
  // Pointer, seat copy, chop mark and bounty change under one lock, so a reader never sees a
  // half-filled seat. SeatNum must be a valid seat and Player not null. The player's own SeatNum
  // field is left to the caller.
  TWriteGuard g(Lock);
  player_[SeatNum] = Player;
  // The engine's seat mirrors the player for the hand and the table packet.
  TRingGameSeat& s = Seat[SeatNum];
  // Wipes the whole seat first, so nothing of an earlier occupant survives in fields not copied
  // below.
  s = TRingGameSeat();
  s.Player = Player->Player();
  s.Status = ssPlaying;
  s.Chips = TMoney::FromUnits(Player->Chips);
  s.Lang = Player->Lang;
  s.Avatar = Player->Avatar;
  s.AvatarCrc = Player->AvatarCrc;
  s.Action = Player->Action;
  s.SitoutStart = Player->SitoutStart;
  s.TimeBank = Player->TimeBank;
  s.DisTimeBank = Player->DisTimeBank;
  s.Custom = Player->Custom;
  s.Gender = Player->Gender;
  s.Level = Player->Level;
  s.Location = Player->Location;
  s.RealName = Player->RealName;
  s.Title = Player->Title;
  // His statistics go on from the table he comes from.
  s.Hands = Player->Hands;
  s.FlopHands = Player->FlopHands;
  s.Flops = Player->Flops;
  s.Wins = Player->Wins;
  seatChop_[static_cast<size_t>(SeatNum)] = Player->ICMChop;
  seatBounty_[static_cast<size_t>(SeatNum)] = Player->OwnBounty;
  MarkAddChipsDue();
}

// Detaches the player from the table without freeing him or changing his own fields.
void TTourneyTable::ClearSeat(int SeatNum) {
  TWriteGuard g(Lock);
  player_[SeatNum] = nullptr;
  Seat[SeatNum] = TRingGameSeat();
  seatChop_[static_cast<size_t>(SeatNum)] = false;
  seatBounty_[static_cast<size_t>(SeatNum)] = TMoney();
}

bool TTourneyTable::SeatEmpty(int SeatNum) {
  TReadGuard g(Lock);
  return player_[SeatNum] == nullptr;
}

TTourneyPlayer* TTourneyTable::SeatPlayer(int SeatNum) {
  // The lock covers only the reading of the slot; the player object behind the returned pointer is
  // not protected by it.
  TReadGuard g(Lock);
  return player_[SeatNum];
}

bool TTourneyTable::IsSeated(const std::string& Name) {
  TReadGuard g(Lock);
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i)
    if (player_[i] && SameText(player_[i]->Player(), Name)) return true;
  return false;
}

// With two players seated and one queued this gives 2 for SeatedOnly and 3 otherwise. PlayHand
// uses the larger count to see whether anyone belongs here and the smaller one to see whether a
// hand can be dealt.
int TTourneyTable::Players(bool SeatedOnly) {
  TReadGuard g(Lock);
  const int seats = Seats();
  int n = 0;
  for (int i = 1; i <= seats; ++i)
    if (player_[i]) ++n;
  if (!SeatedOnly) n += static_cast<int>(queue_.size());
  return n;
}

int TTourneyTable::GetPlayerCount() { return Players(true); }

void TTourneyTable::AddNewPlayer(TTourneyPlayer* Player) {
  {
    // The lock is released before the thread is woken, so the thread does not run straight into
    // it.
    TWriteGuard g(Lock);
    queue_.push_back(Player);
  }
  WakeThread();
}

bool TTourneyTable::HasQueuedPlayers() {
  TReadGuard g(Lock);
  return !queue_.empty();
}

void TTourneyTable::OfferSeats() {
  // Must stop at the first failure: a full table keeps its queue, and the loop would otherwise
  // never end.
  while (HasQueuedPlayers())
    if (!SeatQueuedPlayer()) break;
}

// Seats the player at the front of the queue and returns true, or returns false when the queue is
// empty or the table is full. The seat is chosen and filled under the lock; the packets and chat
// lines follow after its release.
bool TTourneyTable::SeatQueuedPlayer() {
  TTourneyPlayer* p = nullptr;
  {
    TWriteGuard g(Lock);
    if (queue_.empty()) return false;
    const int seats = Seats();
    // The search starts at UTGPos, or at seat 1 when that is out of range.
    const int start = UTGPos >= 1 && UTGPos <= seats ? UTGPos : 1;
    // One round of the table at most: a full table keeps the player queued.
    int seat = 0;
    for (int k = 0; k < seats && seat == 0; ++k) {
      // Wraps round in seat numbers that begin at 1: with 9 seats and start 8 the order is 8, 9,
      // 1, 2 and so on.
      const int i = (start - 1 + k) % seats + 1;
      if (!player_[i]) seat = i;
    }
    if (seat == 0) {
      // One error line per spell of being full; the mark is lifted as soon as a free seat is found
      // again.
      if (!noSeatLogged_)
        LogError("Tournament table " + tableId_ + ": no free seat for " + queue_.front()->Player() +
                 ", who stays in its seating queue");
      noSeatLogged_ = true;
      return false;
    }
    noSeatLogged_ = false;
    p = queue_.front();
    queue_.pop_front();
    // AssignSeat takes Lock again while it is held here, so this relies on the lock admitting the
    // same thread twice.
    AssignSeat(seat, p);
    p->SeatNum = seat;
    p->Moved = true;
  }
  const std::string name = p->Player();
  // Opens the table for the player first, as the packets after it are addressed to that table.
  LoadTableForPlayer(name, tableId_, kTourneyKind, ShortType(), ShortLimit(), Tourney.ShortMix(), GraphicID(),
                     Tourney.TableColorOn(), Tourney.TableColorOff(), false, Tourney.IsSitnGo(), false,
                     Tourney.PrimaryCurrency(), Tourney.CanResign(), OnBreak(), Tourney.RebuyCost() + Tourney.RebuyFee(),
                     TMoney::FromUnits(1));
  SendPlayerTableMessagePacket(name, tableId_, kTourneyKind, "");
  // A nonzero SitoutStart means he arrives sitting out, so he gets the "Ready" button to come back
  // with.
  if (p->SitoutStart != 0) {
    SendButtonsPacket(name, tableId_, kTourneyKind, "", "Ready", "", "", false, TMoney(), TMoney(), TMoney(), TMoney(),
                      TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), 0);
    SendSitOutPacket(name, tableId_, kTourneyKind, false);
  } else {
    SendSitOutPacket(name, tableId_, kTourneyKind, true);
  }
  SetTablePacket();
  SendTablePacket(tableId_, kTourneyKind, false);
  TLangSlots texts;
  // A last table number means he was moved here. Without one he is a late entrant, and
  // AlreadyPlayed tells a first entry from a re-entry.
  if (p->TableLast != 0)
    LoadLanguageSlots(texts, LangVars::DealerMovedFrom, {name, IntText(p->TableLast)});
  else if (Tourney.AlreadyPlayed(name) == 0)
    LoadLanguageSlots(texts, LangVars::DealerLateRegNew, {name});
  else
    LoadLanguageSlots(texts, LangVars::DealerLateReenter, {name});
  SystemChat(texts);
  SendHistoryPacket(tableId_, kTourneyKind, GetHandNumber(), texts);
  HandHistory(texts[0]);
  return true;
}

void TTourneyTable::AnnounceMove(TTourneyPlayer* Player, int Table) {
  TLangSlots texts;
  LoadLanguageSlots(texts, LangVars::DealerMovedTo, {Player->Player(), IntText(Table)});
  SystemChat(texts);
  SendHistoryPacket(tableId_, kTourneyKind, GetHandNumber(), texts);
  HandHistory(texts[0]);
  // The empty text puts a blank line after the announcement, matching the empty line in the hand
  // history.
  SendHistoryPacket(tableId_, kTourneyKind, GetHandNumber(), TLangSlots{});
  HandHistory("");
}

void TTourneyTable::GetPlayerList(std::vector<TTourneyPlayer*>& SeatList) {
  // Seats the waiting players first so that they are listed too; those a full table cannot take
  // stay out of the list. The loop runs before the lock is taken here because SeatQueuedPlayer
  // needs it for writing.
  while (SeatQueuedPlayer()) {
  }
  TReadGuard g(Lock);
  const int seats = Seats();
  const int start = UTGPos >= 1 && UTGPos <= seats ? UTGPos : 1;
  for (int k = 0; k < seats; ++k) {
    // Appends in order from UTGPos: with 6 seats and UTGPos 5 that is 5, 6, 1, 2, 3, 4. Entries
    // already in SeatList are kept.
    const int i = (start - 1 + k) % seats + 1;
    if (player_[i]) SeatList.push_back(player_[i]);
  }
}

void TTourneyTable::GetNoShowList(std::vector<TTourneyPlayer*>& SeatList) {
  while (SeatQueuedPlayer()) {
  }
  TReadGuard g(Lock);
  const int seats = Seats();
  // Goes in plain seat order, unlike GetPlayerList.
  for (int i = 1; i <= seats; ++i)
    if (player_[i] && player_[i]->NoShow) SeatList.push_back(player_[i]);
}

// --- Chat

void TTourneyTable::SystemChat(const TLangSlots& texts, bool chips) {
  TLangSlots names;
  LoadLanguageSlots(names, LangVars::ReservedSystem);
  SendChatPacket(tableId_, kTourneyKind, SysVars::ChatColorSystem->sValue(), "", names, texts, chips);
}

void TTourneyTable::SystemLine(const TLangSlots& texts, bool chips) {
  SystemChat(texts, chips);
  HistoryLine(texts);
}

void TTourneyTable::SendLevelTimer(bool pause) {
  SendLevelTimerPacket(tableId_, kTourneyKind, Tourney.Level(), LevelTimeLeft(), pause);
}

// --- One pass: the holds before a hand

void TTourneyTable::HoldWait() {
  // 100 ms of the game clock, and at least a real millisecond so that a fast clock does not spin.
  WaitCommandReal(std::max<uint32_t>(1, RealMsFor(100)));
}

// The order of the holds matters, and each one is announced, waited out and lifted before the next
// is tested. A return before PlayDeal ends the pass without a hand, as does a Delay that returns
// false.
void TTourneyTable::PlayHand() {
  // On a clock so fast that the gate's pause is nothing, a pass that deals no hand (too few
  // players, a pause, a hold) waits a real millisecond, so that such a table does not spin; a pass
  // that deals goes straight on to the next.
  struct IdleWait {
    TTourneyTable& table;
    const int hands;
    // Being a destructor, this runs on every way out of the pass; an unchanged hand count shows
    // that nothing was dealt.
    ~IdleWait() {
      if (table.HandCount() == hands && RealMsFor(100) == 0) table.WaitCommandReal(1);
    }
  } idle{*this, HandCount()};
  // The gate.
  const bool go = Delay(100);
  // Queued players count here, so a table whose only players are still waiting goes on to seat
  // them.
  if (!go || stop_.load() || Players(false) == 0) return;
  // The last player of the whole tournament: the others finished at other tables. He wins here
  // (prize, own bounty, place 1) as at a table where the last opponent busts.
  if (Players(false) == 1 && Tourney.PlayersRemaining() == 1) {
    // The last player may still be in the queue, and WinTournament needs his seat number.
    OfferSeats();
    for (int i = 1; i <= Seats(); ++i)
      if (SeatPlayer(i)) {
        WinTournament(i);
        ClearLeftSeats();
        SetTablePacket();
        return;
      }
    // Reached when no seat turned out to hold a player; the tournament then goes from playing to
    // resetting.
    Tourney.ChangeGameStatus({tsPlaying}, tsResetting);
    return;
  }
  // Pause after the hand: no command and no seating while it holds.
  if (Tourney.PauseAfterHand()) {
    SetFlag(onPause_, true);
    TLangSlots texts;
    LoadLanguageSlots(texts, LangVars::DealerGamePaused);
    SystemChat(texts);
    SendLevelTimer(true);
    while (Tourney.PauseAfterHand() && !Closing()) HoldWait();
    SendLevelTimer(false);
    SetFlag(onPause_, false);
    // After each hold a short Delay gives a stop the chance to end the pass before more work is
    // done.
    if (!Delay(10)) return;
  }
  // Synchronisation of the tables (the end of the rebuy period).
  if (Tourney.GameStatus() == tsSync) {
    SetFlag(onSync_, true);
    SendTableBannersPacket(tableId_, kTourneyKind);
    while (Tourney.GameStatus() == tsSync && !stop_.load()) {
      // Unlike the pause after the hand, synchronisation and break keep handling queued commands
      // while they wait.
      ProcessQueue();
      HoldWait();
    }
    SetFlag(onSync_, false);
    SendTableBannersPacket(tableId_, kTourneyKind);
    if (!Delay(10)) return;
  }
  // The break.
  if (Tourney.GameStatus() == tsBreak) {
    SetFlag(onBreak_, true);
    SendTableBannersPacket(tableId_, kTourneyKind);
    SendLevelTimer(true);
    // Votes from an earlier break must not count towards ending this one.
    ClearEndBreakVotes();
    CheckEndBreakVotes();
    while (Tourney.GameStatus() == tsBreak && !stop_.load()) {
      ProcessQueue();
      HoldWait();
    }
    SetFlag(onBreak_, false);
    CheckEndBreakVotes();
    SendTableBannersPacket(tableId_, kTourneyKind);
    SendLevelTimer(false);
    if (!Delay(10)) return;
  }
  // The tables: a shootout's rounds, or balancing.
  if (Tourney.Shootout()) {
    // A shootout round ends over two passes: one finds the last player and announces him, the next
    // finds RoundWinner set and hands him to the tournament.
    if (RoundWinner != 0) {
      Tourney.NextRound(*this, SeatPlayer(RoundWinner));
    } else if (Players(false) == 1) {
      OfferSeats();
      for (int i = 1; i <= Seats() && RoundWinner == 0; ++i)
        if (TTourneyPlayer* p = SeatPlayer(i)) {
          RoundWinner = i;
          TLangSlots texts;
          LoadLanguageSlots(texts, LangVars::DealerWinsRound, {p->Player()});
          SystemChat(texts);
          SendHistoryPacket(tableId_, kTourneyKind, GetHandNumber(), texts);
          HandHistory(texts[0]);
          SendHistoryPacket(tableId_, kTourneyKind, GetHandNumber(), TLangSlots{});
          HandHistory("");
        }
    }
  } else {
    std::vector<TTourneyPlayer*> list;
    // May move players to other tables; those in the list whose table number is no longer this one
    // are announced as moved.
    Tourney.BalanceTables(*this, list);
    // Only this table's own balancing moves its players, so their table numbers hold still here.
    for (TTourneyPlayer* p : list)
      if (const int table = p->TableNum; table != tableNum_) AnnounceMove(p, table);
  }
  if (!Delay(10)) return;
  // Sit-out sweep: a player sitting out comes back only by his "Ready" click.
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i) {
    TTourneyPlayer* p = player_[i];
    if (!p || !p->SitOutNextHand) continue;
    // The request is used up once and becomes the lasting state: a start time and paSit, in the
    // player and then in the engine's seat.
    p->SitOutNextHand = false;
    p->SitoutStart = Now();
    p->Action = paSit;
    {
      TWriteGuard g(Lock);
      Seat[i].SitoutStart = p->SitoutStart;
      Seat[i].Action = paSit;
    }
    SendButtonsPacket(p->Player(), tableId_, kTourneyKind, "", "Ready", "", "", false, TMoney(), TMoney(), TMoney(),
                      TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), 0);
    SendSitOutPacket(p->Player(), tableId_, kTourneyKind, false);
    SetTablePacket();
    SendActionChipsPacket(tableId_, kTourneyKind, "", paSit, paSit, 0, i, TMoney::FromUnits(p->Chips));
  }
  // The start's countdown.
  while (Tourney.GameStatus() == tsStarting) {
    if (!Delay(100)) return;
    // On a very fast clock the Delay above takes no real time, so a real millisecond keeps the
    // loop from spinning.
    if (RealMsFor(100) == 0) WaitCommandReal(1);
  }
  // The tournament is paused.
  if (Tourney.GameStatus() == tsPaused) {
    SendLevelTimer(true);
    while (Tourney.GameStatus() == tsPaused) {
      if (!Delay(100)) return;
      if (RealMsFor(100) == 0) WaitCommandReal(1);
    }
    SendLevelTimer(false);
  }
  // Counted afresh, since balancing may have moved players away, and without the queue, since only
  // seated players can be dealt a hand.
  if (Players(true) < 2) return;
  if (ChopStep()) return;
  // Taken between the holds and the deal, so the blinds stay the same throughout a hand.
  TakeNewLevel();
  PlayDeal();
}

void TTourneyTable::TakeNewLevel() {
  // Reads and clears the mark in one step, so one set by another thread at that moment is not
  // lost. Level 0 then forces a reload even if the tournament's level has not changed.
  if (levelStale_.exchange(false)) Level = 0;
  if (Tourney.Level() == Level) return;
  int lv = 0, sb = 0, bb = 0, ante = 0, bi = 0;
  std::string game;
  Tourney.GetCurrentBlinds(lv, sb, bb, ante, bi, game);
  Tourney.GetNextBlinds(NextSB, NextBB, NextAnte);
  // Stores the level that came with the blinds, not a second reading of the clock, so number and
  // amounts belong together.
  Level = lv;
  // An empty game name means the level brings no change of game.
  const bool changed = !game.empty() && game != CurrentGame();
  if (changed) {
    NewGameType(game);
    TLangSlots texts;
    for (int lang = 0; lang < kLanguageSlotCount; ++lang)
      texts[static_cast<size_t>(lang)] = LangVars::DealerNewMixGame->Fill(lang, {GameTypeText(game, lang)});
    SystemChat(texts);
  }
  const std::string current = CurrentGame();
  const bool sevenCard = current.find("Stud") != std::string::npos || current.find("Razz") != std::string::npos;
  const bool sixPlus = current.find("6+") != std::string::npos;
  // True only when the name begins with "Limit"; a name with words before it, such as "No Limit",
  // does not match.
  const bool limit = current.rfind("Limit", 0) == 0;
  // Stud and Razz cannot start without a bring-in and an ante, so missing ones become 1.
  if (sevenCard) {
    if (bi == 0) bi = 1;
    if (ante == 0) ante = 1;
  }
  if (sixPlus) {
    if (ante == 0) ante = 1;
    // Six-plus games are played on the ante alone, so blinds given by the level are dropped.
    sb = bb = 0;
  } else {
    // Missing blinds become 1 and 2. Seven-card games pass through here too, because their bets
    // are derived from the big blind below.
    if (sb == 0) sb = 1;
    if (bb == 0) bb = 2;
  }
  SetSmallBlind(TMoney::FromUnits(sb));
  SetBigBlind(TMoney::FromUnits(bb));
  SetSmallBet(TMoney::FromUnits(bb));
  // Widened before doubling, so a very large big blind does not overflow an int. A big blind of
  // 100 gives bets of 100 and 200.
  SetBigBet(TMoney::FromUnits(2 * static_cast<int64_t>(bb)));
  SetAnte(TMoney::FromUnits(ante));
  SetBringIn(TMoney::FromUnits(bi));
  // For blinds of 50 and 100 a limit game shows "100 / 200" and other games "50 / 100"; six-plus
  // without limit has no blinds and shows "0 / 0".
  const std::string stakes = limit    ? IntText(bb) + " / " + IntText(2 * static_cast<int64_t>(bb))
                             : sixPlus ? std::string("0 / 0")
                                       : IntText(sb) + " / " + IntText(bb);
  const TLangVar* text = limit ? (ante >= 1 ? LangVars::DealerNewStakessAnte : LangVars::DealerNewStakes)
                               : (ante >= 1 ? LangVars::DealerNewBlindsAnte : LangVars::DealerNewBlinds);
  TLangSlots texts;
  LoadLanguageSlots(texts, text, {stakes, IntText(ante)});
  DealerChat(texts);
  SendTableBannersPacket(tableId_, kTourneyKind);
  // Sent after the new game type is set, so ShortType and ShortLimit describe the new game; an
  // unchanged game needs no such packet.
  if (changed) SendTableGamePacket(tableId_, kTourneyKind, ShortType(), ShortLimit(), false);
}

void TTourneyTable::PlayDeal() { PlayTourneyHand(); }
