#pragma once
// One table of a running tournament: the cash table's engine (TRingGame) played on tournament
// terms, type "T": whole chips (SmallestChip 1), no rake, no straddle, no waiting list, every
// seated player dealt in whether he sits out or not, the stakes taken from the tournament's level
// at the start of each hand. Its id is the tournament's GameID + " - Table " + its number.
//
// The tournament owns it (slots 1 to 100) and its players (TTourneyPlayer); the table refers to
// them from its seats and its seating queue. Its thread, "DX_TrnyTable (" + id + ")", is started
// and stopped by the tournament, which joins it (with a bounded wait) before the table is freed or
// started again; the table's destructor stops and joins a thread still running.
//
// Between hands the table holds while the tournament pauses after the hand (OnPause), synchronises
// its tables (OnSync), takes a break (OnBreak), counts down its start or is paused; the flags tell
// the tournament that every table has finished its hand. A status change of the tournament wakes
// the table (WakeCommandEvent), so a hold ends at once.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "games/TourneyTableBase.h"
#include "tables/TRingGame.h"
#include "tables/TTourneyPlayer.h"
#include "tables/TourneyHost.h"

class TAccountData;

class TTourneyTable : public TRingGame, public TourneyTableBase {
 public:
  TTourneyTable(TourneyHost& ATourney, int ATableNum);
  // Stops and joins a thread that still runs.
  ~TTourneyTable() override;

  // --- The thread
  // Starts the thread for a run; false when it could not (a thread of the last run still running,
  // or none could be made).
  bool StartThread();
  // Asks the thread to end and wakes it.
  void StopThread();
  // Waits at most timeoutMs of real time for the thread to end and joins it; true when it has ended
  // (or never ran).
  bool JoinThread(uint32_t timeoutMs);
  void WakeCommandEvent();
  // The thread ended by an error (its players stay seated; the tournament took it out of play).
  bool Failed() const { return failed_.load(); }

  // --- Properties (each under Lock)
  bool HasClosed();
  bool OnBreak() override;
  bool OnPause();
  LevelClock CurrentLevelClock() override;
  bool OnSync() override;
  int TableNum();
  const std::string& GetTableID() const { return tableId_; }
  std::string TourneyName();
  // The tournament's seconds left in its level while the table plays that level, else 0.
  int LevelTimeLeft();
  // The game's name and its flags (the engine's: Is7Card, IsOmaha, ...).
  void NewGameType(const std::string& GT);

  // --- Seats and the seating queue
  // Appends the player to the seating queue and wakes the thread; any thread.
  void AddNewPlayer(TTourneyPlayer* Player);
  bool HasQueuedPlayers();
  // Seats the oldest queued player at the first free seat from UTGPos on; false when the queue is
  // empty or no seat is free (he then stays queued and the table logs it once).
  bool SeatQueuedPlayer();
  // On the table the player leaves, naming the one he goes to (read under the tournament's lock:
  // another table may move him on at once).
  void AnnounceMove(TTourneyPlayer* Player, int Table);
  // Direct seat changes: before the run's threads start, or by balancing under the tournament's lock.
  void AssignSeat(int SeatNum, TTourneyPlayer* Player);
  void ClearSeat(int SeatNum);
  bool SeatEmpty(int SeatNum);
  bool IsSeated(const std::string& Name);
  TTourneyPlayer* SeatPlayer(int SeatNum);
  // Occupied seats, plus the queued players unless SeatedOnly.
  using TRingGame::Players;
  int Players(bool SeatedOnly);
  int Players(int which) override { return Players(which == 0); }
  int GetPlayerCount();
  // Seats the queued players, then lists the seated ones from UTGPos round the table.
  void GetPlayerList(std::vector<TTourneyPlayer*>& SeatList);
  void GetNoShowList(std::vector<TTourneyPlayer*>& SeatList);
  int UTGPosition() const { return UTGPos; }

  // --- What the sessions read (TourneyTableBase): the engine's
  using TRingGame::QueueAdd;
  void QueueAdd(const std::string& command) override { TRingGame::QueueAdd(command); }
  void QueueAdd(ParsedCommand&& command) override { TRingGame::QueueAdd(std::move(command)); }
  std::string GetTablePacket() override { return TRingGame::GetTablePacket(); }
  uint64_t TablePacketVersion() override { return TRingGame::TablePacketVersion(); }
  std::string GetHandNumber() override { return TRingGame::GetHandNumber(); }
  // Empty before the first level; short money texts of the stakes and the ante.
  std::string GetStakesBanner() override;
  std::string CurrentGame() override { return TRingGame::CurrentGame(); }
  std::string ShortType() override { return TRingGame::ShortType(); }
  std::string ShortLimit() override { return TRingGame::ShortLimit(); }
  std::string ShortMix() override;
  void HandHistory(const std::string& line) override { TRingGame::HandHistory(line); }
  std::string GraphicID() override { return TRingGame::GraphicID(); }

  // --- After a hand (the table's thread)
  // The finishers leave the tournament (places and prizes) and each finish is announced once it is
  // stored; false (nothing announced) when the table must close before the store took it.
  bool AnnounceFinishes(std::vector<TTourneyPlayer*>& List);
  // Moves and pays the bounties of the finishers, each by his KO.
  void PayBounties(const std::vector<TTourneyPlayer*>& List);
  // Every seated player finishes at once (a chop ends the tournament).
  void RemoveBustedPlayers();
  // The Resign command: the seated player of exactly that name leaves after the hand.
  void ProcessResign(const std::string& Player);
  // The Rebuy and AddOn commands: the request of the seated player of exactly that name, applied
  // once he holds no cards.
  void ProcessRebuy(const std::string& Player);
  void ProcessAddOn(const std::string& Player);
  // Applies the requests of the players who hold no cards (each refusal told to him alone).
  void ApplyRebuys();
  void ApplyAddOns();
  // After a hand in the rebuy period: each busted player still in is asked, for TurnClock seconds,
  // to leave, rebuy or rebuy twice; the requests already made are applied first.
  void OfferRebuys();
  // Tells every seated player that the add-on can be bought now (any thread).
  void SendAddOnMessages();
  // The next hand fetches the level's stakes again (a new shootout round starts at level 1).
  void ForceNewLevel() { levelStale_.store(true); }
  // Hands played to their end at this table in the run (any thread).
  int HandCount() const { return handCount_.load(); }

  // --- Statistics and stakes texts
  // The player's statistics box at the end of a hand (and the winner's last); the table's
  // statistics for everybody watching it.
  void SendPlayerStats(int Seat) override;
  bool StatsAtResults() override { return false; }
  void SendObserverStats();
  // "Stakes 200/400" (Limit) or "Blinds 100/200", then " Ante 25", in the language slot.
  std::string GetHHStakes(int Lang);
  // GameID + " - Table 3" in the language slot (the "Table:" line of the hand history).
  std::string GetTableHHID(int Lang);

  // --- Chop offers and break votes (the table's thread)
  // The commands: a tick of the chop box, an answer to the offer, a vote to end the break. A player
  // not seated here is ignored.
  void ProcessICMChop(const std::string& Player, const std::string& Checked);
  void ProcessICMChopSelect(const std::string& Player, const std::string& Select);
  void ProcessEndBreak(const std::string& Player, const std::string& Checked);
  // Sends the chop boxes (cleared while no chop may be offered) and rebuilds the table packet.
  void ICMChopUpdate();
  // Every seated player ticked the box (true for an empty table); somebody did.
  bool AllWantICMChop();
  bool AnyICMChop();
  // One offer: the shares sent, play paused, at most ChopSeconds for the answers.
  void RunICMChop();
  void HideICMChop(const std::vector<TTourneyPlayer*>& List);
  // The votes counted and the box sent (hidden, the votes cleared, unless on a break at a table
  // that could hold every player still in).
  void CheckEndBreakVotes();
  void ClearEndBreakVotes();

  // Clears the hand state and every seat (the players are not touched); the next hand fetches the
  // stakes again and starts the button search at seat 1.
  void ResetTable();
  void CloseTable() override;

  // The level the table plays (its stakes are the engine's blinds, ante and bring-in) and the
  // next level's stakes. Level 0 makes the next hand fetch the stakes.
  int Level = 0;
  int NextSB = 0, NextBB = 0, NextAnte = 0;
  int UTGPos = 1;
  // The seat of this shootout table's round winner (0: none yet); read by the tournament.
  std::atomic<int> RoundWinner{0};

 protected:
  TourneyHost& Tourney;

  // One pass: the holds before a hand, then the hand (PlayDeal).
  void PlayHand() override;
  // A tournament hand moves no money: its busts' prizes and bounties are stored before they are told.
  bool StoreHandBooks() override { return true; }
  // The hand from the chop offer on, played when at least two players sit here. The hand's own
  // flow comes with the tournament's hands; until then a pass waits a second, working the queues.
  virtual void PlayDeal();
  // The bust sequence after the hand; eliminator[k] names the eliminator of pot k.
  void BustSequence(const std::array<std::string, 10>& eliminator);
  // The seat's player leaves the table now; its engine seat keeps the hand's record until the
  // summary is written (ClearLeftSeats).
  void LeaveSeat(int seat);
  void ClearLeftSeats();
  bool TablePassword() override;
  std::string TableStateLocked(bool password, const std::string& game, const std::string& shortType) override;
  std::string ThreadName() override;
  std::string LogName() override;
  void ThreadStarting() override;
  bool KeepPlaying() override;
  void ReportThreadError(const std::string& message) override;
  void ReportCloseError(const std::string& message) override;
  bool Closing() override;
  void OfferSeats() override;
  // The rebuys asked for, and the add-ons while the tournament is on a break.
  void ApplyAddedChips() override;
  // The cash table's own commands mean nothing here (seats and chips are the tournament's).
  void ProcessSeatRequest(const std::string&, const std::string&, int) override {}
  void ProcessRegister(const std::string&, const std::string&, int) override {}
  void ProcessUnregister(const std::string&, int) override {}
  void ProcessSeatPlayer(const std::string&, TMoney, const std::string&, int) override {}
  void ProcessUnseatPlayer(const std::string&) override {}
  void ProcessAddChips(const std::string&, const std::string&, const std::string&) override {}
  void ProcessStraddle(const std::string&, const std::string&) override {}
  void ProcessMixedChoice(const std::string&, const std::string&) override {}
  void ProcessRunItTwice(const std::string&, const std::string&) override {}
  // A click shows the player is there; "Ready" brings a player who sits out back.
  void ProcessButtonClick(const std::string& Player, const std::string& Button, const std::string& Amount) override;
  bool ProcessKindCommand(const ParsedCommand& Command) override;

 private:
  // The holds: waits of 100 ms that work no command, ending when the tournament moves on.
  void HoldWait();
  void SendLevelTimer(bool pause);
  void SetFlag(bool& flag, bool value);
  // The new level's stakes at the start of a hand (and the game of a mixed tournament).
  void TakeNewLevel();
  void SystemChat(const TLangSlots& texts, bool chips = false);
  // The same as a history line too (each slot's list, slot 0 into the hand history).
  void SystemLine(const TLangSlots& texts, bool chips);
  // The seated player of exactly that name (letter case counts), or null.
  TTourneyPlayer* SeatedNamed(const std::string& Player);
  // Before a hand: the chop boxes, and the offer when every player ticked his; true when the
  // players accepted it and finished.
  bool ChopStep();
  // The hand from the seat reset to the summary (the cash table's steps on tournament terms).
  void PlayTourneyHand();
  // Copies the hand's outcome from the engine's seats into the players.
  void SeatsToPlayers();
  // Each seated player's LastPosition, counted back round the table from the seat `from` (1 for
  // the player there): the button in the flop games, the seat two before the bring-in in Stud.
  void CountPositions(int from);
  void BringInChosen() override;
  // The one player left in the whole tournament, seated here, wins it.
  void WinTournament(int seat);
  // Announces one finish (place, prize, ticket) and what a finisher is sent.
  void AnnounceFinish(TTourneyPlayer& P);
  // One rebuy or add-on for the seat's player: charged, booked, counted, chips added; false when
  // refused (told to him).
  bool BuyChips(int seat, bool addOn);
  // The seat's requested rebuy: the limit and the threshold checked, then bought; false when refused.
  bool RebuySeat(int seat);
  // A rebuy or add-on asked for by a login that has ended since: its flag cleared and logged (true),
  // never made.
  bool DroppedPurchase(TTourneyPlayer& P, bool& asked, const CommandOrigin& origin, const char* command);
  bool HoldsCards(int seat);
  // The player's language slot, taken from his session (or the default) when not yet known.
  int PlayerLang(TTourneyPlayer& P);
  // The offer to one busted player: his answer ("" when none came) in his Button.
  void AskRebuy(int seat, TTourneyPlayer& P);
  // Pays a bounty to the player's account against the house; false when there is no account.
  // Inside the caller's batch: the account is opened before it.
  bool PayBountyMoney(TAccountData& account, TMoney Amount);

  const int tableNum_;
  const std::string tableId_;
  std::deque<TTourneyPlayer*> queue_;  // the seating queue (under Lock)
  RangeArray<TTourneyPlayer*, 1, 10> player_{};
  bool hasClosed_ = true, onBreak_ = false, onPause_ = false, onSync_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  // A queued player found no seat: logged once until a seat is found again.
  bool noSeatLogged_ = false;
  std::atomic<bool> levelStale_{false};
  std::atomic<int> handCount_{0};
  // The seat whose player is being offered a rebuy (0: none); his click is his answer.
  int rebuyOffer_ = 0;
  // What the table state shows of the seats' players beyond the engine's seats: the chop box and
  // the bounty on his head (under Lock; refreshed by MirrorSeatExtras on the table's thread).
  std::array<bool, 11> seatChop_{};
  // The chop boxes were last sent shown (table thread).
  bool chopShown_ = false;
  std::array<TMoney, 11> seatBounty_{};
  void MirrorSeatExtras();
  // Seats whose player left during the hand's end (their engine seat cleared after the summary).
  std::array<bool, 11> leftSeat_{};
};
