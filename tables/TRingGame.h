#pragma once
// One cash table: its settings, seats, waiting list, prepared packets and the state of the hand in
// play, and while open its thread "DX_Ring (" + GameID + ")", the only thread that changes the hand
// state and the seats. Other threads reach an open table only through its command queue
// (QueueAdd), the property accessors (each one read or write under Lock) and the locked reads below.
//
// Life: created closed (by RingGames.db's load, the console or the API); StartGame opens it and
// starts its thread; StopGameNow / StopGameAfterHand ask it to close; the thread then pays every
// seat (CloseTable) and ends with the table closed. The object outlives its thread: its destructor
// closes a table that is still open and waits for the thread to end.
//
// Time: every wait, elapsed time and expiry reads the game clock (base/Clock.h ClockMs, Now), which
// tests may run faster than real time.
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/Cards.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/Money.h"
#include "base/RangeArray.h"
#include "base/TEvent.h"
#include "games/CommandOrigin.h"
#include "games/RingGameBase.h"
#include "settings/LanguageSlots.h"
#include "settings/TPlayerAction.h"
#include "settings/TRakeArray.h"
#include "settings/TReplayRec.h"
#include "tables/HandCache.h"
#include "tables/HistoryLines.h"
#include "tables/SeatRules.h"

enum TRingSeatStatus { ssEmpty, ssReserved, ssSkip, ssPlaying, ssRemove, ssSitOut };

// Money of each pot of each run: [run 1..2][pot 1..9].
using TPotArray = RangeArray<RangeArray<TMoney, 1, 9>, 1, 2>;
// Every amount of both runs.
inline TMoney SumPotChips(const TPotArray& chips) {
  TMoney sum;
  for (int run = 1; run <= 2; ++run)
    for (int pot = 1; pot <= 9; ++pot) sum += chips[run][pot];
  return sum;
}

struct TSummaryRec {
  std::string Cards;
  std::string ShowCards;
  TMoney Net;
  TLangSlots Action{};
  // Action[0] stands for every slot (written while no translation was in use): slots 1 to 5 are
  // not kept then. Read a slot's text with ActionIn.
  bool OneAction = false;
  bool Showdown = false;
  const std::string& ActionIn(int lang) const { return OneAction ? Action[0] : Action[static_cast<size_t>(lang)]; }
};

// alignas: the betting round walks the seats at every turn (their bets, chips, cards and turns):
// those fields come first, in the one cache line the seat starts with.
struct alignas(64) TRingGameSeat {
  TMoney Bet;
  TMoney Chips;
  THoleCards Cards{};
  TRingSeatStatus Status = ssEmpty;
  TPlayerAction Action = paNone;
  int Pots = 0;
  bool HadTurn = false;
  bool Show = false;
  // The rest in alphabetical order.
  TMoney Added;  // chips added during the current hand
  TMoney Amount;
  TMoney AutoRebuy;
  int Avatar = 0;
  std::string AvatarCrc;
  TMoney BustAdd;
  bool BustWait = false;
  std::string Button;
  int Choice = -1;
  std::string Custom;
  bool DealtIn = false;
  int DisTimeBank = 0;
  int Flops = 0;
  int FlopHands = 0;
  std::string Gender;
  int Hands = 0;
  std::string IP;
  int Lang = 0;
  TDateTime LastAction = 0;
  TMoney LastChips;  // the stack when the current hand began; 0 between hands
  std::string Level;
  std::string Location;
  bool Muck = false;
  bool OweB6 = false;
  bool OweBB = false;
  bool OweSB = false;
  bool OweStraddle = false;
  TMoney Net;
  std::string Player;
  TPotArray PotChips{};
  bool Prev6 = false;
  std::string RealName;
  std::string Rebuy;
  CommandOrigin RebuyOrigin;  // of the command that asked for Rebuy
  int RebuyCount = 0;
  bool Reconnect = false;
  bool RunTwice = false;
  TMoney Share;
  TMoney LoShare;
  // What the hand's award gives the seat and has not yet moved onto its chips: decided and stored
  // before the award is shown, then moved pot by pot as it is.
  TMoney Awarded;
  std::string ShowMask;
  bool SitoutNextBlind = false;
  bool SitoutNextHand = false;
  TDateTime SitoutStart = 0;
  TDateTime StartTime = 0;
  bool Straddle = false;
  TSummaryRec Summary;
  int TimeBank = 0;
  std::string Title;
  bool WaitForBigBlind = false;
  int Wins = 0;
};

struct TVacated {
  bool DealtIn = false;
  std::string Player;
  TMoney Stack;
  int Avatar = 0;
  std::string AvatarCrc;
  TPotArray PotChips{};
  TSummaryRec Summary;
};

struct TRathole {
  TMoney Chips;
  int Flops = 0;
  int FlopHands = 0;
  int Hands = 0;
  TMoney Net;
  int Rebuys = 0;
  TDateTime StartTime = 0;
  int TimeBank = 0;
  int Wins = 0;
  TDateTime Expires = 0;
};

class TAccountData;
class TLangVar;

// What kind of table the engine plays: a cash table ("R") with its rake and straddle and sitting-out
// seats left out of the hand, or a tournament table ("T": no rake, no straddle, whole chips by its
// SmallestChip of 1, every seated player dealt in whether he sits out or not).
struct TTableTerms {
  std::string Kind = "R";
  bool Rake = true;
  bool Straddle = true;
  bool DealSittingOut = false;
};

class TRingGame : public RingGameBase {
 public:
  // Longest command queue a table keeps; records beyond it are dropped with an error-log line.
  static constexpr size_t kMaxQueuedCommands = 10000;

  // A closed table with the construction defaults; logs the "Table" event ID + " created (" +
  // Source + ")" unless Source is empty.
  TRingGame(const std::string& ID, const std::string& Source);
  // The same for another kind of table (its packets' type and the hand's terms).
  TRingGame(const std::string& ID, const std::string& Source, const TTableTerms& Terms);
  // The table type every packet of the table carries ("R" or "T").
  const std::string& Kind() const { return terms_.Kind; }
  const TTableTerms& Terms() const { return terms_; }
  // Closes a table that is still open (paying its seats) and waits for its thread to end.
  ~TRingGame() override;

  // --- Lifecycle
  // Opens a closed table and starts its thread; nothing for a table that is not closed.
  void StartGame(const std::string& Source) override;
  void StopGameAfterHand(const std::string& Source);
  void StopGameNow(const std::string& Source) override;
  // Waits until the table's thread has ended (true), at most timeoutMs of real time.
  bool WaitClosed(uint32_t timeoutMs) override;
  // The thread is running.
  bool ThreadRunning();

  // --- Locked reads
  bool FullTable() override;
  int Players() override;
  int PlayersReady();
  int PlayerToSeat(const std::string& Name) override;
  bool IsPlayerStraddled(const std::string& Name) override;
  int WaitPosition(const std::string& Name) override;
  int WaitLanguage(const std::string& Name) override;
  bool IsDupeIP(const std::string& IP) override;
  bool StraddleOk() override;
  bool IsCapGame() override;
  std::string CurrentGame() override;
  std::string ShortType() override;
  std::string ShortLimit() override;
  std::string ShortMix() override;
  std::string GetHandNumber() override;
  std::string GetStakesBanner() override;

  // --- Prepared packets
  void UpdatePackets();
  std::string GetTablePacket() override;
  uint64_t TablePacketVersion() override { return tablePacketVersion_.load(); }
  std::string GetInfoPacket(int lang) override;
  std::string GetLobbyPacket(int lang) override;
  void SetLobbyPacket() override;
  std::string GetPlayerPacket() override;
  void SetPlayerPacket() override;
  std::string GetWaitPacket() override;
  void SetWaitPacket() override;
  std::string GetBalancePacket() override;
  void SetBalancePacket();
  void SetTablePacket();
  // Table thread, at its waits: when another thread read the state packet while it was out of date
  // (a viewer opening the table), it is built and sent to the viewers.
  void RefreshTablePacket();
  void HandHistory(const std::string& line) override;
  // The same for a line in place (the table's lines are filled into buffers of their own).
  void HistoryText(std::string_view line);
  // A history line written in place: OpenHistoryLine gives the buffer to write it at the end of,
  // CloseHistoryLine takes it as HistoryText would. Nothing else may write history in between.
  std::string& OpenHistoryLine();
  void CloseHistoryLine();

  // --- Command queue
  void QueueAdd(const std::string& Packet) override;
  void QueueAdd(ParsedCommand&& Command) override;
  void QueueAdd(const CommandRecord& Record) override;
  bool SessionCommandRuns() override { return sessionRuns_.load() > 0; }
  bool QueueEmpty();
  // Moves the first queued command into out; false when the queue is empty.
  bool QueueNext(ParsedCommand& out);

  // --- Properties (each one read or one write under Lock)
  bool AllowDupeIPs() override;
  void SetAllowDupeIPs(bool v);
  bool AllowStraddle();
  void SetAllowStraddle(bool v);
  TMoney Ante();
  void SetAnte(TMoney v);
  bool AnteAll();
  void SetAnteAll(bool v);
  bool AutoStart() override;
  void SetAutoStart(bool v);
  int BankClock();
  void SetBankClock(int v);
  int BankReset();
  void SetBankReset(int v);
  bool BankSync();
  void SetBankSync(bool v);
  TMoney BigBet();
  void SetBigBet(TMoney v);
  TMoney BigBlind();
  void SetBigBlind(TMoney v);
  TMoney BringIn();
  void SetBringIn(TMoney v);
  TMoney BuyInDef();
  void SetBuyInDef(TMoney v);
  TMoney BuyInMax();
  void SetBuyInMax(TMoney v);
  TMoney BuyInMin();
  void SetBuyInMin(TMoney v);
  TMoney CapLimit() override;
  void SetCapLimit(TMoney v);
  std::string Creator();
  void SetCreator(const std::string& v);
  std::string Description();
  void SetDescription(const std::string& v);
  int DisconBank();
  void SetDisconBank(int v);
  std::string GameID() override;
  bool IsGame(std::string_view id) override;
  void SetGameID(const std::string& v);
  // GameID for the thread that plays the hands (the table's thread, or a test driving the table
  // without one): its own copy, taken again only after a settings change, so that the hand's many
  // packets and lines name the table without a copy or a lock.
  const std::string& TableID();
  std::string GameType();
  void SetGameType(const std::string& v);
  std::string MixedList();
  // Also rebuilds GameList (the ", "-separated games, or the one GameType) and sets GameListIndex 0.
  void SetMixedList(const std::string& v);
  int MixedHands();
  void SetMixedHands(int v);
  std::string Note();
  void SetNote(const std::string& v);
  std::string Password() override;
  void SetPassword(const std::string& v);
  std::string PermObserverChat() override;
  void SetPermObserverChat(const std::string& v);
  std::string PermPlayerChat() override;
  void SetPermPlayerChat(const std::string& v);
  std::string PermObserve() override;
  void SetPermObserve(const std::string& v);
  std::string PermPlay() override;
  void SetPermPlay(const std::string& v);
  std::string PermVisible() override;
  void SetPermVisible(const std::string& v);
  bool PrimaryCurrency() override;
  void SetPrimaryCurrency(bool v);
  bool PrivateGame() override;
  void SetPrivateGame(bool v);
  TRakeArray RakePercent();
  void SetRakePercent(const TRakeArray& v);
  TRakeArray RakeCap();
  void SetRakeCap(const TRakeArray& v);
  int RatholeMinutes();
  void SetRatholeMinutes(int v);
  bool RunItTwice();
  void SetRunItTwice(bool v);
  int Seats();
  // Kept within 2 to 10 whatever a file says (the seat arrays have ten places); also written into
  // the table packet.
  void SetSeats(int v);
  int SitoutMinutes();
  void SetSitoutMinutes(int v);
  bool SitoutRelaxed();
  void SetSitoutRelaxed(bool v);
  TMoney SmallBet();
  void SetSmallBet(TMoney v);
  TMoney SmallBlind();
  void SetSmallBlind(TMoney v);
  TMoney SmallestChip() override;
  void SetSmallestChip(TMoney v);
  int StartCode() override;
  void SetStartCode(int v);
  int StartMin() override;
  void SetStartMin(int v);
  bool SuspendChatAllIn();
  void SetSuspendChatAllIn(bool v);
  std::string TableColorOff() override;
  void SetTableColorOff(const std::string& v);
  std::string TableColorOn() override;
  void SetTableColorOn(const std::string& v);
  std::string TableGraphic();
  void SetTableGraphic(const std::string& v);
  int TurnClock();
  void SetTurnClock(int v);
  int TurnWarning();
  void SetTurnWarning(int v);
  // Run-time properties.
  TRingStatus GameStatus() override;
  // Writes the status and wakes the table's thread.
  void SetGameStatus(TRingStatus v) override;
  bool ChangeStatus(std::initializer_list<TRingStatus> from, TRingStatus to) override;
  std::string GraphicID() override;
  void SetGraphicID(const std::string& v);
  std::string HHDate();
  void SetHHDate(const std::string& v);
  bool PauseAfter();
  void SetPauseAfter(bool v);
  int GameListIndex();
  void SetGameListIndex(int v);
  std::string CrashFile();

  // --- The table thread's own operations (table thread only)
  // The thread's only ways to wait. Delay: true while the hand may go on (not closing).
  bool Delay(uint32_t Milliseconds);
  void DelaySeconds(int Seconds);
  void ProcessQueue();
  void ProcessTableCommand();
  // Pays every seat and closes (the thread's last step).
  virtual void CloseTable();
  // Rewrites the crash-protection file from CrashList (deleted when the list is empty), after
  // queueing the list's House row.
  void WriteCrashFile();
  // Queues CrashList as the table's House row in Accounts.db; inside an AccountsBatch it joins the
  // money move of that batch, so that the stored row and the stored balances change together.
  // Inside a batch too: it takes no table lock.
  void QueueCrashRow();
  std::string CrashRowName();

  // --- Seats, buy-ins and sit-out (table thread only, unless marked)
  // The stake a close would pay the seat now: during a hand its stack as the hand began plus what
  // it added since, otherwise its chips and what the stored award still owes it. The crash file
  // records exactly this.
  TMoney CloseStake(const TRingGameSeat& seat) const;
  // During a hand: the pot chips of the player's departures from it, which a close gives back.
  TMoney VacatedStake(const std::string& Player) const;
  // Updates the crash line of one seat (1 to 10) or of every occupied seat (0) and rewrites the
  // file (nothing with CrashRecovery off).
  void SaveCrashList(int seat);
  // The same lines in CrashList only (no row, no file).
  void UpdateCrashList(int seat);
  // Once a hand's award is decided, before any of it is shown: the rake out of the ring account with
  // the crash list of the stacks after the award, stored before the table goes on (false: the table
  // must close before the store took it).
  bool SettleHandBooks();
  // Between the award's decision and its showing: the hand's books stored (a cash table's
  // SettleHandBooks; a tournament table's money moves with its busts, stored before they are told).
  virtual bool StoreHandBooks();
  // Everything this table's thread queued for the store, stored before any of it is told. While the
  // store cannot take it (a full disk) the table waits, its viewers told why once, and goes on by
  // itself once the store takes it; false when the table must close meanwhile (then nothing of it
  // may be told).
  bool WaitStored();
  // The system line of that wait, to the table's viewers (and an event line).
  void TellStoreWait();
  // The buy-in range of the player; true (and the record copied out) when a rathole record applies.
  bool RatholeBuyIn(const std::string& Player, TMoney& MinBuyIn, TMoney& MaxBuyIn, TMoney& DefBuyIn,
                    TRathole* Record = nullptr);
  void OfferSeatsToWaiting();
  void RemoveExpiredSeats();
  void ApplyAddChips();
  // Marks that a seat's rebuy may have become due: its chips fell, it left the hand, it asked for
  // chips or changed its auto-rebuy, or a player sat. ApplyAddChips looks at the seats only then
  // (and again after a pass that found some due). Whatever writes those fields otherwise (a test
  // or a repair) marks too.
  void MarkAddChipsDue() { addChipsDue_.store(true, std::memory_order_relaxed); }
  void AddRathole(int seat);
  void SitIn(int seat, bool SendClear);
  virtual void SendPlayerStats(int seat);
  // Whether the hand's results send each seat its statistics (a tournament table sends them once
  // the tournament has the hand's chips).
  virtual bool StatsAtResults() { return true; }
  void ClearVacated();
  // Any thread.
  std::string GetPlayerInfo();
  std::string GetWaiting();
  std::string GetHHStakes(int lang);

  // --- The hand (table thread only). One hand is one PlayHand pass; its steps live in RingHand.cpp
  // (the flow, the deal and the streets), RingBlinds.cpp (button, blinds, antes), RingBetting.cpp
  // (the betting round, bets into pots) and RingShowdown.cpp (the award, results, replay, summary).

  // The game of the hand, read once from CurrentGame() when a hand begins (UpdateHandGame): the
  // flow asks these many times a hand and the name cannot change inside one.
  struct THandGame {
    SeatRules::TGameRules Rules;
    bool Courchevel = false;
    bool Limit = false, PotLimit = false, NoLimit = false, CapLimit = false;
  };
  void UpdateHandGame();
  bool Is7Card() const { return HandGame.Rules.SevenCardGame(); }
  bool IsRazz() const { return HandGame.Rules.razz; }
  bool IsStud() const { return HandGame.Rules.stud; }
  bool IsHoldem() const { return HandGame.Rules.holdem; }
  bool IsHoldem6() const { return HandGame.Rules.sixPlus; }
  bool IsOmaha() const { return HandGame.Rules.omaha; }
  bool IsCourchevel() const { return HandGame.Courchevel; }
  bool IsHiLo() const { return HandGame.Rules.hiLo; }
  bool IsLimitGame() const { return HandGame.Limit; }
  bool IsCapHand() const { return HandGame.CapLimit; }
  bool IsPotLimitGame() const { return HandGame.PotLimit; }
  bool IsNoLimitGame() const { return HandGame.NoLimit; }
  int OmahaCardCount() const { return HandGame.Rules.omahaCards; }
  bool IsMixed();

  // Stakes of the game being played.
  TMoney CurrentAnte();
  TMoney CurrentBigBlind();
  TMoney CurrentSmallBlind();
  // The chips a seat needs to be dealt in.
  TMoney MinimumStake();

  // A seat's high and low value against the board of run 1 or 2 (Board entries 1-5 or 6-10).
  int HighHandValue(int seat, int run = 1);
  int LowHandValue(int seat, int run = 1);
  // The card at CardPtr of the deck of the game (Deck6 in 6+ Hold'em); throws "CardPtr out of
  // range (" + CardPtr + ") in DealCard function" past its end.
  int DealCard();
  // Shuffles the deck of the game and returns the house's next hand number (a test replaces it to
  // deal a known deck).
  virtual int64_t ShuffleHand();
  // Third street of Stud and Razz has chosen BringInPos (a tournament orders its players from it).
  virtual void BringInChosen() {}

  // History and chat. A history line adds each slot's text to that slot's HHList and the slot-0
  // text to HandHistory; a dealer line is a history line also sent as dealer chat.
  void HistoryLine(const TLangSlots& lines);
  void HistoryLine(const TLangVar* text, std::initializer_list<std::string_view> values = {});
  void DealerChat(const TLangSlots& texts, bool chips = false);
  void DealerLine(const TLangSlots& texts, bool chips = false);
  void DealerLine(const TLangVar* text, std::initializer_list<std::string_view> values = {}, bool chips = false);
  // A line made by build(lang) for each slot: slot 0 now, the others only when a viewer reads them
  // (build keeps what it needs by value: it may run later in the hand).
  using TLineBuilder = std::function<std::string(int lang)>;
  void HistoryLine(TLineBuilder build);
  void DealerLine(TLineBuilder build, bool chips);
  // Whether a line needs slot 0's text alone (no translation, nobody watching): then a line built
  // per slot is one fill of slot 0, with no builder kept for the other slots.
  bool PlainLines();
  // A line whose text is the same in every slot.
  void HistoryLineAllSlots(std::string_view text);
  // The same with slot 0's text of a line filled in place (no scratch copy).
  void HistoryLineAllSlots(const TLangVar* text, std::initializer_list<std::string_view> values);
  void DealerLineAllSlots(std::string_view text, bool chips);
  // The History packet of the lines gathered (HHList) to the viewers, then the lists are emptied.
  void SendHistory();
  // Empties HHList (and the lines still to be built for its other slots). Called after every
  // action, most often with nothing but gathered lines' places to drop: the other lists gain lines
  // only after HHList has one.
  void ClearHHList() {
    HHListPending_.clear();
    if (!HHList.empty()) ClearHHLines();
  }
  // Builds the other slots' texts of the lines that have only slot 0 so far (before a History
  // packet, or before a line with all its slots is added).
  void BuildDeferredLines();
  // A wait that does not execute commands (the animations' pauses), on the game clock.
  void PlainWait(uint32_t Milliseconds);

  // 5.107's own routines.
  void CancelHand();
  void ClearSummary(int seat);
  // Cap Limit: the seat's chips in the pots of run 1 plus its bet, and its banner "in/cap".
  TMoney PotChipsTotal(int seat);
  void SendCapBanner(int seat);

  // Button, blinds, antes (RingBlinds.cpp). The settle steps leave the seats of the hand ssPlaying
  // and return their number; below two the flow cancels the hand.
  int SettleBlinds();   // flop games but 6+ Hold'em: button, owed blinds, big-blind waits, straddle
  int SettleButton6();  // 6+ Hold'em: the button and the owed button blinds
  void PostBlinds();    // flop games but 6+: small, big, dead blinds and the straddle
  void PostButtonBlinds6();
  void PostAntes();
  // The small-blind seat SettleBlinds chose: its small blind is live, any other seat's is dead.
  int SBPos = 0;

  // The betting round and the pots (RingBetting.cpp). PlayStreet returns the seats still holding
  // cards. GetPlayerAction returns the chips the seat adds, kFold for a fold.
  static constexpr TMoney kFold = TMoney::FromRaw(-1);
  int PlayStreet();
  TMoney GetPlayerAction();
  bool StreetComplete();
  bool BettingClosed();
  bool OneWithChips();
  bool FoldShowAllowed();
  void SendNextMove();
  TMoney NextPotLevel();
  void CollectBets();     // the round's bets into pots, then uncalled bets back
  TMoney PotTotal();      // pots of run 1 plus every bet
  int BetCount();
  TMoney MaxCallable();
  // The bet of the street in the fixed-limit forms: the raise step, and what an all-in must reach
  // half of to reopen the betting.
  TMoney FixedStep();

  // Showdown and award (RingShowdown.cpp): steps 34, 36, 38 and 39 of the flow. The award returns
  // false when the table must close now (the pass ends where it is).
  void SummaryClose();
  bool AwardPots();
  void HandResults();
  // The summary lines, and the replay record when someone watches (true: it was filled).
  bool ReplayAndSummary();
  std::string PotName(int PotNumber, int Language);
  std::string PotNameHi(int PotNumber, int Language);
  std::string PotNameLo(int PotNumber, int Language);
  // --- Showdown and hand history, the showdown's own additions (RingShowdown.cpp, RingHistory.cpp).
  // The hand's replay, filled by ReplayAndSummary while someone watches; the flow sends it as the
  // Replay packet.
  TReplayRec Replay;
  // One pot of one run: who wins what, decided with nothing told (DecidePot), then shown and moved
  // onto the stacks (AwardPot; false when the table must close now).
  void DecidePot(int run, int pot);
  bool AwardPot(int run, int pot);
  // A pot that no seat holding cards may win goes back to those who put chips into it.
  void ReturnOrphanPot(int run, int pot);
  // Splits Amount among the seats marked in Winners in whole MinChip units into Share (high) or
  // LoShare (low); odd units go one each from the seat after StartSeat on, and a remainder below
  // one chip to the first of them.
  void SplitShares(TMoney Amount, const RangeArray<bool, 1, 10>& Winners, int StartSeat, bool Low);
  // The hand's lines joined with CR LF: its text for AddHandHistory. Under Lock, as chat lines from
  // the sessions' threads reach it under Lock (cleared under Lock too).
  std::string HandHistoryText();
  // The lines of the hand's text so far (those the table's thread has handed over).
  std::vector<std::string> HHCacheLines();
  // Empties the hand's text (under Lock), keeping its buffer for the next hand's lines.
  void ClearHHCache();
  // Stores the hand's text in the recent-hands cache: the text itself goes over, and the table
  // writes its next hand into a buffer the cache handed back (no copy and no new text a hand).
  void CacheHandHistory();
  // Closes the day's hand-history file (after writing what is still buffered).
  void CloseHHFile();
  // Writes the buffered history lines to the day's file (any thread; nothing when none wait).
  void FlushHandHistory();
  // Hands the lines the table's thread gathered to the hand's text and the file's buffer under
  // one Lock (on the table's thread, or once it has ended).
  void HandOverHistory();
  // On: what the table's thread has gathered goes to the file now, and each line it adds after goes
  // at once (the award of a hand that stands: its lines are in the file before a player sees it).
  // Off: lines wait for the record's end again.
  void HistoryWriteThrough(bool on);
  // The day file of the table: data folder + "HandHistory/HH" + HHDate + " " + safe name + ".txt".
  std::string HHFileName();

  // The flow's steps (RingHand.cpp).
  int PlayingSeats() const;
  void TooFewPlayers();
  void GameStops();
  void RefreshPlayerInfoOncePerMinute();
  // The buttons of a sitting-out seat: "Ready", and "Wait" (for the big blind) when asked.
  void SendSitOutButtons(int seat, bool wait);
  // Steps 27 to 33; false when the table must close now.
  bool DealAndPlayStreets();
  // HandEnds := the street's text (slot 0's alone while no translation is in use).
  void SetHandEnds(const TLangVar* street);
  // LoadLanguageSlots(slots, text), reading the text once while no translation is in use.
  static void LoadSlotTexts(TLangSlots& slots, const TLangVar* text);
  void SendHandHelper(int seat, int high, int low);
  // The seat's player has a session to send his hand helper to (the values are worked out only then).
  bool HandHelperWanted(int seat);
  void BoardValues();
  bool StreetAndPause(int& players);
  void BeforeBoardCard(int cardsNeeded, int agreedMarker);
  // Mixed tables.
  int MixedGameCount();
  std::string MixedChoiceList(int lang);
  void SendTableGame();
  // The rotation before a hand; false when the table must close now.
  bool MixedRotation();

  // Whole units of unit in amount, rounded to the nearest (a half to the even unit).
  static int64_t ChipUnits(TMoney amount, TMoney unit);
  // Rake (RingRake.cpp).
  TMoney RakeTotal();
  // Recomputes the rake of one pot of run 1; true when it changed.
  bool ComputeRake(int PotNumber);
  // After a collection into pot NPot: its rake, and the PotRake packet when it changed.
  void TakeRake();
  void CreditPlayerRake(const std::string& Player, int DealtIn, TMoney PotRake, TMoney PlayerChips,
                        TMoney PotChipsTotal);
  // Run it twice (RingTwice.cpp).
  void SendRunItTwice();
  bool AskRunItTwice(int CardsNeeded);
  void DealSecondBoard();
  void SecondBoardValues();
  // The second run's half of an amount: half its whole chips, an odd chip staying with run 1.
  TMoney SecondHalf(TMoney amount) const;
  void SplitPotsForTwice();
  // The history lines that open the second run's award.
  void SecondRunHistory();

  // Values local to one hand.
  struct THandValues {
    RangeArray<RangeArray<int, 1, 10>, 1, 2> High{}, Low{};
    RangeArray<RangeArray<bool, 1, 10>, 1, 2> Described{};
    RangeArray<bool, 1, 10> Won{};
    // Per pot of run 1: the seats that won it uncontested or took a high share of it (in Razz any
    // share); a tournament names the eliminator of a busted player among them.
    RangeArray<RangeArray<bool, 1, 10>, 1, 9> PotWinner{};
    // Each pot's award, decided before any of it is shown (per run, per pot).
    struct TPotDecision {
      RangeArray<TMoney, 1, 10> High{}, Low{};
      int HighWinners = 0, LowWinners = 0;
      bool LowQualified = false;
      TMoney Contributions;
    };
    RangeArray<RangeArray<TPotDecision, 1, 9>, 1, 2> Decided{};
    TMoney Total, Rake;
    int Players = 0;       // dealt in (the number the flow settles before the deal)
    int TwiceMarker = 0;   // run it twice: 0 not asked, -1 refused, else the cards still to come
    bool Twice = false;
  };
  THandGame HandGame;
  THandValues HV;
  // Hands played to their end since the table was made (read by any thread: tests, benchmarks).
  std::atomic<int64_t> HandsCompleted{0};

  // The hand state and working fields: the table thread's alone (CloseTable included); other
  // threads never touch them.
  RangeArray<TRingGameSeat, 1, 10> Seat;
  RangeArray<TVacated, 1, 10> Vacated;
  TCardDeck Deck{};
  TCardDeck6 Deck6{};
  int CardPtr = 1;
  std::array<int, 10> Board{};
  int Com7 = 0;
  TPotArray Pot{};
  TPotArray Raked{};
  int NPot = 1;
  int Dealer = 1, BBPos = 0, StraddlePos = 0, BringInPos = 0, Turn = 0;
  int Street = 0;
  int Dealt = 0;
  TMoney CurrentBet, LastRaise;
  int NRaises = 0;
  bool PartialRaise = false;
  bool DoubleBet = false, CanDoubleBet = false;
  bool IsBringIn = false;
  bool PreFlop = false, PreTurn = false;
  bool StraddleLive = false;
  bool NewGame = true;
  bool HoldButton = false;
  // A hand is being played: set when its chips are taken, cleared straight after the pot award. A
  // close while it is set gives every stake of the hand back (see CloseTable).
  bool HandInPlay = false;
  TMoney MinChip;
  int TableHandNumber = 0;
  std::string HandNumber;
  int MixCap = 0;
  int MixedHandCount = 0, MixedChooser = 0;
  TDateTime LastPlayerInfo = 0;
  // The day (DateTextDay) on which PlayHand last saw HHDate current: while the clock stays on it
  // the date is not formatted again. SetHHDate clears it, so a date set from outside is looked at.
  std::atomic<int64_t> hhDateDay_{kNoDateTextDay};
  TLangSlots HandEnds{};
  // HandEnds[0] alone was set (no translation in use then) and stands for every slot.
  bool HandEndsShared_ = false;
  const std::string& HandEnd(int lang) const { return HandEnds[HandEndsShared_ ? 0 : static_cast<size_t>(lang)]; }
  // The hand's lines for the next History packet: slot 0's (HHList, every line) and those of
  // slots 1 to 5 (HHOtherSlots[slot - 1]). The other slots may lack the last lines, which
  // BuildDeferredLines makes when a viewer needs them (nobody watching, nobody reads them): from
  // slot 0's line, or from the line's entry in HHDeferred when it has one.
  HistoryLines HHList;
  // Slot 0's lines of HHList still only in HHGathered_ (begin, end there), after HHList's own. On
  // the table's thread a line is written once, into the hand's text: HHList copies it
  // (SyncHHList) only when it is read or HHGathered_ is handed over, and SendHistory with nobody
  // watching drops it uncopied. A line holding a line break is copied at once (HHGathered_ has it
  // blanked).
  std::vector<std::pair<size_t, size_t>> HHListPending_;
  void SyncHHList();
  // ClearHHList's work once HHList has lines.
  void ClearHHLines();
  // Slot 0's line written since `at` at the end of HHGathered_ closed as a line of HHList and of
  // the history (on the table's thread).
  void CloseGatheredLine(size_t at);
  std::array<std::vector<std::string>, kLanguageSlotCount - 1> HHOtherSlots{};
  struct TDeferredLine {
    size_t Line = 0;  // its index in HHList
    const TLangVar* Text = nullptr;
    std::vector<std::string> Values;
    TLineBuilder Build;  // instead of Text and Values
  };
  std::vector<TDeferredLine> HHDeferred;
  // The award's list of a pot's contributors, its buffer kept for the next pot (table thread).
  std::string AwardList_;
  // Player name -> the stake recorded in the crash-protection file.
  std::vector<std::pair<std::string, TMoney>> CrashList;
  // The House row of CrashList (set before the thread starts, then only read).
  std::string crashRow_;
  std::map<std::string, TRathole> RatholeList;  // keyed by the player's name in lower case
  int FHHHandle = -1;

 protected:
  // The table-state lines: whether the game has a password (read before Lock: a tournament table
  // asks its tournament, whose lock comes first), then under Lock the lines themselves, with the
  // game now played and its short type (read before Lock too).
  virtual bool TablePassword();
  virtual std::string TableStateLocked(bool password, const std::string& game, const std::string& shortType);
  // One pass of the hand flow: a hand, or a wait when no hand can start.
  virtual void PlayHand();
  // The thread's steps that differ by kind of table. The thread: named ThreadName(), it runs
  // ThreadStarting, then PlayHand while KeepPlaying(); an exception out of them is reported by
  // ReportThreadError; then CloseTable (an exception there: ReportCloseError). Its last step drops
  // the hold a cash table's start took (nothing virtual is called once it says it has ended: the
  // owner may be destroying the object).
  virtual std::string ThreadName();
  // The table as the error log names it (a tournament's tables share this class's code).
  virtual std::string LogName();
  virtual void ThreadStarting();
  virtual bool KeepPlaying();
  virtual void ReportThreadError(const std::string& message);
  virtual void ReportCloseError(const std::string& message);
  // Starts the thread (the caller has set the status it plays in); false when none could be made.
  bool StartTableThread();
  // Waits at most timeoutMs of real time for the thread to end and joins it; false (nothing joined)
  // when it is still running then.
  bool JoinTableThread(uint32_t timeoutMs);
  // Whether a wait must give up: the table is closing.
  virtual bool Closing();  // a cash table: status rsClosed or rsCloseNow
  // The hand in play gives up: the table closes (the hand's settings copy) or is told to stop as
  // its kind of table is (Closing: a tournament's table stops without a status of its own, and a
  // wait for a player who no longer answers must not hold its thread past the stop).
  bool HandStopped() {
    const TRingStatus status = HandSettings().GameStatus;
    return status == rsClosed || status == rsCloseNow || Closing();
  }
  // Waits on the command event for at most ms of game time (the history handed over first).
  void WaitCommand(uint32_t ms);
  // Waits on the command event for at most realMs of real time (a hold that must not spin however
  // fast the game clock runs), and wakes the thread from another.
  void WaitCommandReal(uint32_t realMs);
  void WakeThread();
  // A pass that only expires seats and waits, executing commands (tables that deal no hands).
  void IdlePass();
  // A command of this kind of table alone (a tournament table's Resign): true when handled.
  virtual bool ProcessKindCommand(const ParsedCommand&) { return false; }
  // Who queued the command the table's thread is running now (nobody's outside a command): what a
  // command leaves for later (chips asked for) keeps it, and is dropped once that login has ended.
  const CommandOrigin& RunningOrigin() const;
  // The command handlers, each total: bad input is ignored with a log line.
  virtual void ProcessSeatRequest(const std::string& Player, const std::string& IP, int Seat);
  virtual void ProcessRegister(const std::string& Player, const std::string& IP, int Lang);
  virtual void ProcessUnregister(const std::string& Player, int Lang);
  virtual void ProcessSeatPlayer(const std::string& Player, TMoney BuyIn, const std::string& AutoRebuy, int Lang);
  virtual void ProcessUnseatPlayer(const std::string& Player);
  virtual void ProcessAddChips(const std::string& Player, const std::string& Amount, const std::string& AutoRebuy);
  virtual void ProcessButtonClick(const std::string& Player, const std::string& Button, const std::string& Amount);
  virtual void ProcessSitOut(const std::string& Player, const std::string& Checked, const std::string& Box);
  virtual void ProcessReconnect(const std::string& Player);
  virtual void ProcessStraddle(const std::string& Player, const std::string& Checked);
  virtual void ProcessMixedChoice(const std::string& Player, const std::string& Choice);
  virtual void ProcessRunItTwice(const std::string& Player, const std::string& Checked);
  // Offers free seats to the waiting list and applies pending chip additions (ProcessQueue's last
  // two steps; the seating and buy-in rules fill them in).
  virtual void OfferSeats();
  virtual void ApplyAddedChips();
  // Resets seats, pots, boards and decks (CloseTable's step after the payouts).
  void ResetTable();

  // The waiting list, "name=address|slot" per player in joining order (under Lock).
  std::vector<std::string> Waiting;
  // False only when Waiting is known empty (set under Lock by every addition).
  std::atomic<bool> waitingHint_{true};
  // Cleared by ApplyAddChips when its look at the seats finds no rebuy due; set by
  // MarkAddChipsDue. True at first: seats may be filled before the table runs.
  std::atomic<bool> addChipsDue_{true};

 private:
  struct Settings {
    bool AllowDupeIPs = false, AllowStraddle = false, AnteAll = false, AutoStart = true, BankSync = false;
    TMoney Ante, BigBet, BigBlind, BringIn, BuyInDef, BuyInMax, BuyInMin, CapLimit, SmallBet, SmallBlind,
        SmallestChip;
    int BankClock = 60, BankReset = 0, DisconBank = 0, MixedHands = 0, RatholeMinutes = 0, Seats = 10,
        SitoutMinutes = 0, StartCode = 0, StartMin = 0, TurnClock = 30, TurnWarning = 0;
    std::string Creator, Description, GameID, GameType, MixedList, Note, Password, PermObserverChat, PermPlayerChat,
        PermObserve, PermPlay, PermVisible, TableColorOff, TableColorOn, TableGraphic;
    bool PrimaryCurrency = false, PrivateGame = false, RunItTwice = false, SitoutRelaxed = false,
         SuspendChatAllIn = false;
    TRakeArray RakePercent{}, RakeCap{};
    TRingStatus GameStatus = rsClosed;
    std::string GraphicID, HHDate, CrashFile;
    bool PauseAfter = false;
    int GameListIndex = 0;
  };

  template <class T>
  T Read(const T& field) {
    // The table's thread reads the settings from its own copy, taken again under Lock only after
    // a write: the hand reads them dozens of times an action, and they rarely change.
    const char* at = reinterpret_cast<const char*>(&field);
    const char* base = reinterpret_cast<const char*>(&s_);
    if (at >= base && at < base + sizeof(s_) && OnTableThread()) {
      RefreshSettingsCopy();
      return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&settingsCopy_) + (at - base));
    }
    TReadGuard g(Lock);
    return field;
  }
  template <class T>
  void Write(T& field, const T& value) {
    TWriteGuard g(Lock);
    field = value;
    SettingsChanged();
  }
  // Under the write side of Lock, after any change of s_: the table thread's copy is out of date.
  void SettingsChanged() { settingsVersion_.fetch_add(1, std::memory_order_release); }
  // The settings change count when TableID's copy and HandGame were last taken.
  uint64_t tableIdVersion_ = 0;
  std::string tableId_;
  uint64_t handGameVersion_ = 0;
  // The settings for the thread that plays the hands (as TableID): the copy, taken again only after
  // a change, then its fields read with no look each (they stand until that thread's next property
  // read, which may take the copy again).
  const Settings& HandSettings() {
    RefreshSettingsCopy();
    return settingsCopy_;
  }
  // Whether the game type is a mixed one, on the table thread, and the change count it was read at.
  uint64_t mixedVersion_ = 0;
  bool mixed_ = false;
  // Table thread: takes the copy again when s_ changed since. Every setting read asks, and the
  // answer is nearly always no: that test stays inline, the copy does not.
  void RefreshSettingsCopy() {
    if (settingsVersion_.load(std::memory_order_acquire) != settingsCopyVersion_) TakeSettingsCopy();
  }
  void TakeSettingsCopy();

  void Execute();
  void ClearSeat(TRingGameSeat& seat);
  // Pays one seat's or one vacated player's stake back; false when the account was missing or
  // refused it (the crash line then stays).
  bool PayOut(const std::string& player, TMoney amount, TMoney net, bool notifySeat);
  // The player's line less the amount (gone at 0 or below).
  void LowerCrashLine(const std::string& player, TMoney amount);
  void SendSystemChat(const TLangVar* text);
  TTableTerms terms_;
  // The thread holds the table (OpenObj at the start) and releases it as its last step.
  bool releaseAtEnd_ = false;
  Settings s_;
  // The table thread's copy of s_ (see Read) and the change count it was taken at.
  Settings settingsCopy_;
  std::atomic<uint64_t> settingsVersion_{1};
  uint64_t settingsCopyVersion_ = 0;
  std::vector<std::string> GameList;
  // The queued commands, a ring whose first is at queueHead_ (its slots, and their texts' blocks, are
  // reused rather than allocated per command). A text record is parsed as it is queued; one that
  // is refused is queued all the same and reported by the table's thread when it comes out.
  std::vector<ParsedCommand> GameQueue;
  size_t queueHead_ = 0;
  // GameQueue's own lock: a record comes in and goes out every action, and the table's Lock is
  // taken by every property read of other threads.
  std::mutex queueLock_;
  // The commands in GameQueue, written under queueLock_: the table asks at every wait whether a
  // command came.
  std::atomic<size_t> queued_{0};
  // The commands the table's thread queued to itself while GameQueue was empty (a bot playing at the
  // table answers inside the packet that asks it), the same kind of ring, touched by that thread
  // alone and so without the lock or the wake-up; all of them came before any in GameQueue, so they
  // go out first. ownQueued_ is atomic only for QueueEmpty's readers on other threads.
  std::vector<ParsedCommand> ownQueue_;
  size_t ownHead_ = 0;
  std::atomic<size_t> ownQueued_{0};
  // Puts a command into the ring's next slot (fill(ParsedCommand&) under queueLock_) and wakes the
  // thread; a full queue drops it with an error-log line.
  template <class Fill>
  void QueuePut(Fill fill);
  // The commands ProcessTableCommand runs, one per nesting level (a handler may process the queue
  // again): QueueNext swaps each with its slot, so the texts' blocks go round between the two.
  std::deque<ParsedCommand> running_;
  size_t runningDepth_ = 0;
  // The commands of players' sessions running now (SessionCommandRuns): raised before the login is
  // looked at, as a logout ends the login before it reads this (both in one total order).
  std::atomic<int> sessionRuns_{0};
  TEvent CommandEvent{false, false};
  // The seat of the player (exact name), 0 when none.
  int SeatOf(const std::string& Player);
  // Sends a message (DialogMessage) to the player, %1% the table's GameID written XML-safe.
  void SendSeatMessage(const std::string& Player, const TLangVar* Text, int Lang);
  // Rebuilds the lobby, player-info, balance and table packets.
  void SeatPacketsChanged(bool sendTable);
  // Pays a leaving seat's chips back to its account; false when the account is missing.
  bool CashOut(int seat, TMoney& paid);
  // Takes back a buy-in or top-up the store did not take: the amount back to the account from the
  // ring account, with the player's crash line set to stake, as one move. False (nothing changed)
  // when a balance cannot take it.
  bool GiveBackChips(TAccountData& account, const std::string& player, TMoney amount, TMoney stake);
  void BuildTablePacket();
  std::atomic<bool> tablePacketStale_{true};      // the seats changed since the state packet was built
  std::atomic<bool> tablePacketStaleRead_{false};  // ... and another thread read it meanwhile
  std::atomic<uint64_t> tablePacketVersion_{0};    // builds of the state packet, counted under Lock
  std::atomic<std::thread::id> tableThreadId_{};
  std::string TablePacket_, PlayerPacket_, PlayerInfo_, WaitPacket_, BalancePacket_;
  // The player-info and balance texts are built when first read after a Set, from what the Set
  // took from the seats (the readers get the seats as they were at the Set, as before): a hand
  // replaces them several times and nobody may read them in between. Under infoLock_.
  struct InfoSeat {
    std::string Player;
    TMoney Chips, Net;
    int Seat = 0;
    int64_t Away = 0;  // minutes sat out at the Set
  };
  struct InfoSnapshot {
    std::array<InfoSeat, 10> Seats{};
    int Count = 0;
    bool Stale = false;
  };
  void TakeInfoSnapshot(InfoSnapshot& snapshot, int seats, TDateTime now) const;
  void BuildPlayerTexts();
  void BuildBalanceText();
  std::mutex infoLock_;
  InfoSnapshot playerSnapshot_, balanceSnapshot_;
  std::string playerTable_;  // the GameID at the Set
  bool playerNet_ = true;    // ClientNetChips at the Set
  std::array<std::string, kLanguageSlotCount> LobbyPacket_{};
  std::thread GameThread;
  std::mutex threadLock_;  // guards GameThread's start and join
  std::mutex doneLock_;    // guards threadRunning_
  std::condition_variable doneCv_;
  bool threadRunning_ = false;
  // History lines waiting for the file (under Lock): a hand's lines go out in one write at its end,
  // lines between hands at the next wait of the table's thread.
  std::string HHBuffer_;
  std::atomic<bool> HHPending_{false};
  // The lines since the hand began, each in its history form followed by CR LF (AppendHistoryLine):
  // the hand's text for the recent-hands cache is this without its last CR LF (under Lock). Once
  // the hand is cached, its lines are the cache's (HHCached_), and this holds the lines after them.
  std::string HHCacheText_;
  // The hand's lines as the recent-hands cache took them, still the first lines of the table's
  // text (under Lock; null before caching and after ClearHHCache). Read only, as the cache shares it.
  HandCache::Hold HHCached_;
  // The buffer the cache handed back, for the next hand's text (held by the table alone).
  HandCache::SharedText HHSpare_;
  // The table's lines (HHCached_'s, then HHCacheText_'s) joined with CR LF into text (under Lock).
  void JoinHHCache(std::string& text) const;
  // Writes HHBuffer_ to the file (under Lock), keeping the buffer.
  void WriteHHBuffer();
  void WriteHHFile(std::string_view buffer);
  // History lines of the table's thread not yet in HHCacheText_, in the same form (that thread's
  // alone), and whether one of them is a record's closing empty line.
  std::string HHGathered_;
  bool HHGatheredEnd_ = false;
  bool HHWriteThrough_ = false;  // HistoryWriteThrough (table thread)
  // A hand's record is in the history (its header written) and not yet ended by its empty line:
  // a close ends it. Table thread.
  bool HHRecordOpen_ = false;
  // The header's lines after the hand's own (game, site, table) as slot 0 last had them, with what
  // they were made of: the table's settings, every setting and text (their change counts), the game
  // and the table's name. Kept lines are used while all of these are as they were.
  struct HHHeaderLines {
    bool Valid = false;
    uint64_t Settings = 0, SysVars = 0, Texts = 0;
    bool Cap = false;
    std::string Game, Id;
    std::array<std::string, 3> Lines;
  };
  HHHeaderLines HHHeader_;
  // Where the line OpenHistoryLine began starts in HHGathered_; off the table's thread the line is
  // written into HHLineScratch_ instead (a table without a thread: tests).
  size_t HHLineStart_ = 0;
  std::string HHLineScratch_;
  bool OnTableThread() const { return ThisThread() == tableThreadId_.load(std::memory_order_relaxed); }
  // The calling thread's ID, asked of the library once per thread: the table asks it for every
  // settings read and every queued click, dozens of times an action.
  static std::thread::id ThisThread() {
    thread_local const std::thread::id self = std::this_thread::get_id();
    return self;
  }
  // Lines just added to HHCacheText_ into the file's buffer too, with save (under Lock).
  void AddToHHFile(std::string_view lines, bool endOfRecord, bool save);
};
