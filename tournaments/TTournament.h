#pragma once
// One tournament or sit-and-go as the server holds it: its settings, its waiting list, the state of
// the run and the packets the lobby shows. It lives in TournamentList under its GameID from the
// load of Tournaments.db (or its creation by the console or the API) until it is deleted.
//
// While online one thread, "DX_Trny (" + GameID + ")" (TTourneyThread), runs it: it repeats runs
// and is the only thread that moves the tournament through its statuses and executes its command
// queue. Other threads reach it through the property accessors (each one read or one write under
// Lock), the command queue (QueueAdd) and the few flags and statuses they may set.
//
// Registration: every change of the waiting list, the ticket entries and the registration crash
// list happens under regLock_, a mutex of its own that is taken before anything else (the money
// lock of an AccountsBatch, Lock, an account), and Lock is never waited for inside a batch. A
// purchase or refund is one AccountsBatch: the player's balance and ticket, the house's tourney
// and fee balances and the stored crash list ("CrashStakes:" + the TReg file's name, the lines of
// the file) reach Accounts.db in one transaction, so the start's crash recovery refunds what the
// store says was paid, exactly once.
//
// Time: every wait and time read goes through TourneyClock (the game clock: tests run it faster).
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Money.h"
#include "base/TEvent.h"
#include "games/TournamentBase.h"
#include "settings/LanguageSlots.h"
#include "tables/TTourneyPlayer.h"
#include "tables/TTourneyTable.h"
#include "tables/TourneyHost.h"
#include "tournaments/RunEnd.h"

class TLangVar;
class TAccountData;

// The settings and run-state properties read and written one at a time under Lock, as
// X(type, name, getter-override, setter-override). The properties with a setter of their own
// (GameStatus, MixedList, PayoutTickets), the three without one and the flags read without the
// lock (EjectNoShows, ICMChopOK, PauseAfterHand, Shootout) are declared by hand.
#define CARDHALL_TRNY_PROPS(X)                                          \
  X(int, AddOnChips, override, )                                                \
  X(int, AddOnCount, , )                                                \
  X(int, BankClock, override, )                                                 \
  X(int, BankReset, , )                                                 \
  X(int, BreakInterval, , )                                             \
  X(int, BreakTime, , )                                                 \
  X(int, BringInPercent, , )                                            \
  X(int, DisconBank, override, )                                                \
  X(int, Entrants, , )                                                  \
  X(int, LateEntrants, , )                                              \
  X(int, LatePenalty, , )                                               \
  X(int, LateRegMinutes, , )                                            \
  X(int, Level, override, )                                                     \
  X(int, MaxEntrants, , )                                               \
  X(int, MaxRebuys, override, )                                                 \
  X(int, MaxReentries, , )                                              \
  X(int, MaxRuns, , )                                                   \
  X(int, MinPlayers, override, )                                        \
  X(int, NextBreak, , )                                                 \
  X(int, NoShowChips, , )                                               \
  X(int, NoShowCount, , )                                               \
  X(int, NoShowMinutes, , )                                             \
  X(int, NoShowTickets, , )                                             \
  X(int, PlayerChopMax, , )                                             \
  X(int, RebuyCount, , )                                                \
  X(int, RebuyLevels, override, )                                       \
  X(int, RebuyThreshold, override, )                                            \
  X(int, RecurMinutes, override, )                                      \
  X(int, RegMinutes, override, )                                        \
  X(int, ResetSeconds, , )                                              \
  X(int, RunCount, , )                                                  \
  X(int, SeatsPerTable, override, )                                             \
  X(int, StartCode, override, )                                         \
  X(int, StartMin, , )                                                  \
  X(int, StartMinutes, override, override)                              \
  X(int, StartTimeHold, override, )                                     \
  X(int, StartingChips, override, )                                             \
  X(int, TourneyNumber, override, )                                             \
  X(int, TurnClock, override, )                                                 \
  X(int, TurnWarning, override, )                                               \
  X(int, Uniques, , )                                                   \
  X(bool, AddOnPeriod, override, )                                      \
  X(bool, AutoStart, override, )                                        \
  X(bool, BankSync, , )                                                 \
  X(bool, BreakSync, , )                                                \
  X(bool, CanResign, override, )                                        \
  X(bool, EndBreakEarly, , override)                                        \
  X(bool, FinalAfterLate, , )                                           \
  X(bool, ICMChopAccepted, override, override)                                      \
  X(bool, LastGame, , )                                                 \
  X(bool, LateRegPeriod, , )                                            \
  X(bool, MoneyPaid, , )                                                \
  X(bool, PKOBounty, override, )                                                \
  X(bool, PayoutFractions, , )                                          \
  X(bool, PreRegPeriod, override, override)                             \
  X(bool, PrimaryCurrency, override, )                                  \
  X(bool, PrivateGame, override, )                                      \
  X(bool, RebuyPeriod, override, )                                      \
  X(bool, StartFull, , )                                                \
  X(bool, StartOnDemand, , )                                            \
  X(bool, StopReset, , override)                                        \
  X(bool, SuspendChatAllIn, , )                                         \
  X(bool, TicketFunded, override, )                                     \
  X(bool, TicketRequired, override, )                                   \
  X(bool, UnregLogout, override, )                                      \
  X(std::string, AutoChop, , )                                          \
  X(std::string, Blinds, , )                                            \
  X(std::string, BonusTicket, , )                                       \
  X(std::string, Creator, , )                                           \
  X(std::string, Description, , )                                       \
  X(std::string, GameID, override, )                                    \
  X(std::string, GameType, , )                                          \
  X(std::string, GraphicFinalID, , )                                    \
  X(std::string, GraphicID, override, )                                         \
  X(std::string, MultiplyBonus, , )                                     \
  X(std::string, Note, , )                                              \
  X(std::string, Password, override, )                                  \
  X(std::string, Payout, , )                                            \
  X(std::string, PermObserve, override, )                               \
  X(std::string, PermObserverChat, override, )                          \
  X(std::string, PermPlayerChat, override, )                            \
  X(std::string, PermRegister, override, )                              \
  X(std::string, PermUnregister, override, )                            \
  X(std::string, PermVisible, override, )                               \
  X(std::string, StartTime, override, )                                 \
  X(std::string, TableColorOff, override, )                             \
  X(std::string, TableColorOn, override, )                              \
  X(std::string, TableGraphic, , )                                      \
  X(std::string, TableGraphicFinal, , )                                 \
  X(std::string, Ticket, override, )                                    \
  X(TMoney, Bounty, override, )                                                 \
  X(TMoney, BuyIn, override, )                                          \
  X(TMoney, EntryFee, override, )                                       \
  X(TMoney, NetBonus, , )                                               \
  X(TMoney, PrizeBonus, , )                                             \
  X(TMoney, RebuyCost, override, )                                      \
  X(TMoney, RebuyFee, override, )                                       \
  X(uint32_t, LevelDuration, , )                                        \
  X(uint32_t, LevelStart, , )                                           \
  X(uint32_t, PauseTime, , )                                            \
  X(uint32_t, TrnyStart, , )

class TTournament : public TournamentBase, public TourneyHost {
 public:
  // Closed (tsClosed); Source (who created it) logs "ID created (Source)" unless empty.
  TTournament(const std::string& ID, const std::string& Source);
  // Frees what it made. A tournament still online is stopped first and its thread waited for
  // (normally the last holder releases it only after it closed).
  ~TTournament() override;

  // --- Properties (each one read or one write under Lock)
#define CARDHALL_TRNY_ACCESSORS(Type, Name, GetOverride, SetOverride) \
  Type Name() GetOverride;                                            \
  void Set##Name(Type v) SetOverride;
  CARDHALL_TRNY_PROPS(CARDHALL_TRNY_ACCESSORS)
#undef CARDHALL_TRNY_ACCESSORS
  TStartReason StartReason();
  // Stores the reason and wakes the thread (a start code, the console, the API, the timer).
  void SetStartReason(TStartReason v) override;
  TTrnyStatus GameStatus() override;
  // Read by every table at every hand: read without the lock.
  bool EjectNoShows() override;
  void SetEjectNoShows(bool v);
  bool ICMChopOK() override;
  void SetICMChopOK(bool v);
  bool PauseAfterHand() override;
  void SetPauseAfterHand(bool v);
  bool Shootout() override;
  void SetShootout(bool v);
  // Stores the status and wakes the tournament's thread and every table's.
  void SetGameStatus(TTrnyStatus v) override;
  bool ChangeGameStatus(std::initializer_list<TTrnyStatus> from, TTrnyStatus to) override;
  std::string MixedList();
  // Also rebuilds GameList (the ", "-separated games, or the one GameType) and sets GameListIndex 0.
  void SetMixedList(const std::string& v);
  std::string PayoutTickets();
  // Items cut at ",", each trimmed, joined by ", "; empty items at the ends dropped, inner ones kept.
  void SetPayoutTickets(const std::string& v);
  int StackAverage();
  int StackLargest();
  int StackSmallest();
  int GameListIndex();
  void SetGameListIndex(int v);
  std::vector<std::string> GameList();
  TMoney MinPrize() override;
  std::string CrashRegFile();

  // --- Life (Part of the object and its thread)
  // Puts the tournament online: crash-file paths, status tsRegistering, its thread; nothing unless
  // closed. Source: the administrator, "*API*" or "*Auto*".
  void StartGame(const std::string& Source) override;
  // Takes it offline now: unregisters (and refunds) every waiting player, status tsClosing; the
  // thread then closes it. Nothing when closed.
  void StopGame(const std::string& Source) override;
  // Waits (at most timeoutMs of real time) until the thread of an online period has ended.
  bool WaitClosed(uint32_t timeoutMs) override;
  // The thread's body (TTourneyThread) and its last step.
  void Execute();
  void CloseTourney();
  // One run. Until the start and the play come, a run takes registrations while registering.
  void RunTournament();
  // Clears the per-run state at the beginning of every run.
  void ResetRun();
  // Empties the player lists; their players stay alive while a table kept aside may read them.
  void DropPlayersLocked();
  bool PreRegistration() override;
  bool IsSitnGo() override;
  void SetNextStartTime() override;
  void TimerCallback(const std::string& timerName, int count) override;

  // --- Tables and players of the run
  int IsSeated(const std::string& name, int tableNum) override;
  std::string SeatedTable(const std::string& name) override;
  // The table of a slot 1..Tables. The objects stay until the tournament is freed (reset between
  // runs and reused), so a reader holding the tournament may keep the pointer.
  TourneyTableBase* GetTable(int tableNum) override;
  TTourneyTable* Table(int tableNum);
  int GetTableCount() override;
  int TablesRemaining() override;
  int PlayersRemaining() override;
  int CountNoShows();
  int TourneyRunTimer();
  std::string PlayerCounts() override;
  std::string ShortMix() override;
  // The tables in play, in the order of CompareTables (more players first, then lower number).
  std::vector<TTourneyTable*> ActiveTables();
  // The names of the players still in, in PlayerList order, and of those who finished.
  std::vector<std::string> PlayerNames();
  std::vector<std::string> FinishedNames();
  // What each finished player of the run got, in the order they finished.
  struct Finish {
    std::string Player, TicketWon, KO;
    int Place = 0, KOCount = 0;
    TMoney Winnings, Bounties, OwnBounty, PaidChips;
    bool Removed = false;
  };
  std::vector<Finish> Finishers();
  int AlreadyPlayed(const std::string& Name) override;
  bool AlreadyPlaying(const std::string& Name);
  // Records the players' chips after a hand and re-sorts PlayerList.
  void UpdateChips(const std::vector<TTourneyPlayer*>& SeatList) override;
  void PurchaseMade(TTourneyPlayer& P) override;
  void BalanceTables(TTourneyTable& Table, std::vector<TTourneyPlayer*>& List) override;
  void TableFailed(TTourneyTable& Table, const std::string& Message) override;
  void NextRound(TTourneyTable& Table, TTourneyPlayer* Winner) override;
  bool UnseatPlayers(std::vector<TTourneyPlayer*>& Finished, const std::function<bool()>& waitStored) override;
  bool ProcessNoShows(TTourneyTable& Table, std::vector<TTourneyPlayer*>& List,
                      const std::function<bool()>& waitStored) override;
  bool CanReenter(const std::string& Name) override;

  // --- Prize pool, payouts and chops
  // The pool, the prize of each place, the prize tickets and the automatic chop's count from the
  // entries, rebuys, add-ons and bonus; TakeLock false when the caller holds Lock.
  void ComputePrizes(bool TakeLock);
  bool StopByChop() override;
  void BountyKept(TMoney Amount) override;
  void UnderLock(const std::function<void()>& Change) override;
  bool ClaimBounty(TTourneyPlayer& P) override;
  bool AddRebuy() override;
  bool AddAddOn() override;
  TMoney PrizePool();
  int PrizePlaces();
  // The prize of a place (1 = first); 0 past the paid places.
  TMoney Prize(int Place);
  std::vector<std::string> TicketPrizes();
  int ChopCount();
  TourneyStatsValues StatsValues(const std::string& Player) override;
  bool CheckICMChop() override;
  bool ICMChopCalc(const std::string& TableID, std::vector<TTourneyPlayer*>& SeatList) override;
  // Bounty money the house kept in this run (no eliminator was entitled to it).
  TMoney BountiesKept();
  // For the benchmark: while on, each hand's time under the write lock (its balancing, finishes,
  // no-shows and chip update together) is kept, in nanoseconds; Take hands them over.
  void RecordLockTimes(bool on);
  std::vector<uint64_t> TakeLockTimes();

  // --- Levels, blinds and breaks
  void LoadBlinds();
  int MaxLevel();
  void GetCurrentBlinds(int& Lv, int& SB, int& BB, int& Ante, int& BI, std::string& CG) override;
  void GetNextBlinds(int& NextSB, int& NextBB, int& NextAnte) override;
  std::string CurrentGame() override;
  void NextMixedGame();
  int TourneyLevelTimer() override;
  bool AllTablesOnBreak();
  bool AllTablesOnPause();
  bool AllTablesOnSync();
  // One evaluation of the level and break clock (a play pass while playing).
  void LevelClock();
  void RunBreak(bool RebuyEnds);
  void RunAddOnBreak();
  // The clock's side of a break's end, done once and before the tables may play again: the level
  // start moves forward by the break (when one was due) and a level that ended takes its successor.
  void EndBreakClock();
  // The add-on period opens: every active table tells its players.
  void OfferAddOns();

  // --- The run
  // Decides a start and seats the entrants (a registration pass).
  void CheckStart();
  // The pause between runs; true when the tournament is still online afterwards.
  bool ResetWait(uint32_t ms);
  // The players still in when a run ends early: each gets his place, an equal share of the buy-ins
  // in play and his entry fee back when he paid one. With runEnds the run's end (its results) is
  // stored with them. Told once stored; false when the tournament went offline before the store
  // took it (nothing told).
  bool SettleRemaining(bool runEnds);
  // The run's results block (the finished players, then `also`), as it is now.
  RunEnd ResultsOfRun(const std::string& Start, const std::string& Stop,
                      const std::vector<std::unique_ptr<TTourneyPlayer>>* also = nullptr);
  // The run's end told: its results written and its finish callback queued, from the end stored with
  // its last money (FinishStoredRunEnd, which empties its row once the callback went out; nothing
  // while that end is not known to be stored: the next start finishes it), or as the run stands for
  // a run without one.
  void FinishRun();
  // What the tournament's thread queued, stored before it is told (AccountsManager's
  // WaitThreadQueuedStored): the tables told why while the store cannot take it; false once the
  // tournament is going offline meanwhile.
  bool WaitRunStored();
  // The system line of that wait, to the tournament's tables (and an event line).
  void TellStoreWait();
  // The system chat line to every table of the tournament (optionally into their hand histories).
  void SystemChat(const TLangVar* text, std::initializer_list<std::string_view> values = {}, bool history = false);

  // --- Command queue and registration
  void QueueAdd(const std::string& Packet) override;
  void QueueAdd(const std::string& Packet, const CommandOrigin& Origin) override;
  bool SessionCommandRuns() override { return sessionRuns_.load() > 0; }
  // The oldest record and who queued it; an empty record when none.
  std::string QueueNext(CommandOrigin* origin = nullptr);
  bool QueueEmpty();
  // Executes the oldest record; tournament thread only.
  void ProcessQueue();
  // How many records the thread has taken from the queue and finished (tests wait on it), and how
  // many were queued: the records queued before CommandsQueued was read are finished once
  // CommandsDone reaches it (the console's registrations are answered then).
  uint64_t CommandsDone() const { return commandsDone_.load(); }
  uint64_t CommandsQueued() const { return commandsQueued_.load(); }
  void ProcessRegister(const std::string& Player, bool Notify, bool Negative, bool IgnoreTicket, int Lang);
  // A late entry into the running tournament; true when the player was entered (seated and told
  // once its charge is stored; given back when the store does not take it).
  bool ProcessLateRegister(const std::string& Player, bool FromClient, bool Notify, bool Negative, bool IgnoreTicket,
                           int Lang);
  void ProcessStartNow(const std::string& Player, const std::string& Checked, int Lang);
  void ProcessUnregister(const std::string& Player, int Lang);
  // Unregisters and refunds every waiting player (one house debit and one callback for them all).
  void UnregisterPlayers() override;
  // Whether the player could enter now (the console's and the API's check before "Register").
  bool CanBuyIn(const std::string& Name, bool NegOk);
  // Gives the player's ticket back when his entry used one; the ticket, or empty.
  std::string ReturnTicket(const std::string& Name);
  void RetireTicketEntry(const std::string& Name);
  void PruneTicketPlayers();
  int WaitAdd(const std::string& Name, int Lang);
  int WaitCount() override;
  int WaitPosition(const std::string& name) override;
  int WaitLanguage(const std::string& name) override;
  int WaitStarters();
  bool PlayerPaid(const std::string& name) override;
  // The waiting list as stored: name=vote|lang lines.
  std::vector<std::string> Waiting();
  std::vector<std::string> TicketPlayers();
  // The registration crash list, name=amount lines, and its file.
  std::vector<std::pair<std::string, std::string>> CrashRegList();
  void SaveCrashRegList();
  // The running crash list: each player still in, name=share+fees(|ticket), the share being the
  // prizes of the places left and the bounties on the players still in, split equally in MinPrize
  // units. Written whole and renamed into place; deleted when nobody is left.
  void SaveCrashRunList() override;
  std::unique_lock<std::mutex> HoldCrashRunList() override;
  std::function<void(bool)> StakePurchase(const std::string& Player, TMoney Cost, TMoney Fee) override;
  void SaveCrashRunListHeld() override;
  std::vector<std::string> CrashRunLines();
  std::string CrashRunFile();

  // --- Prepared packets
  // Rebuilds the lobby row, the PlayerInfo and the Waiting packets (after a load or an edit).
  void UpdatePackets();
  // The information window (TableInfo) in every language slot; ALock false when the caller holds
  // Lock.
  void SetInfoPacket(bool ALock);
  std::string GetInfoPacket(const std::string& table, int lang) override;
  std::string GetLobbyPacket(int lang) override;
  void SetLobbyPacket() override;
  std::string GetPlayerPacket() override;
  std::string GetWaitPacket() override;
  void SetPlayerPacket() override;
  void SetWaitPacket() override;
  // The player-info and status texts of the API and the console's view, rebuilt first when a hand,
  // a purchase or a level change made them due; the status text's times are taken at the call.
  std::string GetPlayerInfo();
  std::string GetStatusInfo();

 protected:
  // A new table for a slot (a test gives tables of its own).
  virtual std::unique_ptr<TTourneyTable> MakeTable(int tableNum);
  // Stops the thread when it still runs and frees the tables, joining their threads: the
  // destructor's work, which a subclass whose tables or thread call into it does in its own
  // destructor first.
  void Shutdown();
  // How long (real milliseconds) the end of a run waits for each table's thread to end.
  virtual uint32_t TableCloseMs() { return 10000; }

 private:
  struct CrashLine {
    std::string Player, Value;
  };
  // One entry of the waiting list; its text is Name + "=" + Vote + "|" + Lang.
  struct WaitEntry {
    std::string Name, Vote;
    int Lang = 0;
  };
  // What a registration or a refund needs of the settings, read once.
  struct Terms {
    std::string GameID, Ticket;
    TMoney BuyIn, EntryFee;
    bool Primary = true, TicketRequired = false, TicketFunded = false;
    int MaxEntrants = 0;
  };
  Terms ReadTerms();
  // Whether the status is online (tsRegistering or later).
  static bool Online(TTrnyStatus s) { return s >= tsRegistering; }
  // One command's wait: at most ms of the game clock on CommandEvent.
  void WaitCommand(uint32_t ms);
  // A message (a language text with %1% = the GameID escaped) to the player, in lang.
  void Message(const std::string& player, const TLangVar* text, int lang, std::initializer_list<std::string> more);
  // The table message to every table of the tournament the player has open.
  void TableMessage(const std::string& player, const std::string& text);
  // Inside the caller's batch: takes the ticket and the price from the account (the house's side
  // booked); the refusal, or null when the entry is taken. amount: the callback's amount text.
  const TLangVar* TakeEntry(TAccountData& account, const Terms& t, bool IgnoreTicket, bool Negative,
                            std::string& amount, bool& holds, bool& paid);
  // Under Lock: the table of a slot, a new one made when the slot is empty (or holds a table whose
  // thread has not ended).
  TTourneyTable* TableForSlotLocked(int tableNum);
  // Under Lock: ActiveTables sorted by CompareTables.
  void SortActiveTablesLocked();
  void SortPlayersLocked();
  // The end of a run: tells every table to stop and joins the threads (at most 10 s each).
  void StopTables();
  // A player's preparation from his account (at the start and at a late entry), with his chips
  // before a bonus ticket's.
  void PreparePlayer(TTourneyPlayer& p, TAccountData& account, int chips);
  // A wait of the run: every queued command, then at most ms on CommandEvent (at least a real
  // millisecond, so that a fast clock never spins).
  void RunWait(uint32_t ms);
  // Under regLock_: the crash list with this player's line set (value non-empty) or removed.
  std::vector<CrashLine> CrashListWith(const std::string& player, const std::string& value) const;
  // Queues the stored crash list (inside the caller's batch).
  void QueueCrashRow(const std::vector<CrashLine>& list);
  // The same for the list of a crash file (the TReg or the TRun file): its row, "CrashStakes:" +
  // the file's name.
  static void QueueStakesRow(const std::string& path, const std::vector<CrashLine>& list);
  static std::string CrashRowName(const std::string& path);
  // Under Lock (read): the running crash list.
  // A buyer named: his line carries Cost and Fee more (a purchase charged but not yet counted).
  std::vector<CrashLine> CrashRunListLocked(const std::string& buyer = "", TMoney cost = {}, TMoney fee = {});
  // Writes the file of the list (or deletes it when empty): written whole, flushed and renamed.
  void WriteCrashRegFile(const std::vector<CrashLine>& list);
  // A crash file of the list (or its deletion when empty): written whole, flushed and renamed.
  static void WriteCrashFile(const std::string& path, const std::vector<CrashLine>& list);
  // Refund of one waiting entry inside the caller's batch; the amount text ("0", the price, "+"
  // ticket). Adds to the house totals the caller debits.
  std::string RefundEntry(TAccountData* account, const Terms& t, bool paid, bool ticket, TMoney& buyIns,
                          TMoney& fees);
  // RefundEntry with the house's side (name + " unreg " + GameID), inside the caller's batch: an
  // entry given back whole.
  std::string GiveBackEntry(TAccountData* account, const Terms& t, bool paid, bool ticket, const std::string& name);
  // Under regLock_: refunds the crash lines a failed online period left (its players no longer
  // wait), as the start's crash recovery would, before a new period writes the list again.
  void RefundLeftovers();
  // The same for the running list a failed run left (its stored row, else its file).
  void RefundRunLeftovers();
  // Refunds the lines (amount+fee|ticket) and empties the list's stored row, in one transaction.
  void RefundCrashLines(const std::vector<CrashLine>& lines, const std::string& path, const char* kind);
  // After UnregisterAll: the packets, and one callback naming everybody unregistered.
  void AnnounceUnregistered(const std::vector<std::string>& names, const std::vector<std::string>& amounts);
  // Under regLock_: removes every waiting entry, refunds it; the names and amounts.
  void UnregisterAll(std::vector<std::string>& names, std::vector<std::string>& amounts);
  bool PaidLocked(const std::string& name) const;
  int PositionLocked(const std::string& name) const;
  bool HasTicketEntryLocked(const std::string& name) const;
  std::string StatusRowText(int lang, int remaining);

  // Settings and run state (F + the property's name).
#define CARDHALL_TRNY_FIELD(Type, Name, GetOverride, SetOverride) Type F##Name{};
  CARDHALL_TRNY_PROPS(CARDHALL_TRNY_FIELD)
#undef CARDHALL_TRNY_FIELD
  // Written under Lock; read without it, as every table reads them at every hand or turn.
  std::atomic<TTrnyStatus> FGameStatus{tsClosed};
  std::atomic<bool> FEjectNoShows{false}, FICMChopOK{false}, FPauseAfterHand{false}, FShootout{false};
  TStartReason FStartReason = srNone;
  std::string FMixedList, FPayoutTickets;
  int FStackAverage = 0, FStackLargest = 0, FStackSmallest = 0;
  int FGameListIndex = 0;
  std::vector<std::string> FGameList;
  TMoney FMinPrize = TMoney::FromUnits(1);
  int FPreviousTickets = 0;
  // The prize table of the run (Lock): the pool, the prize of each place from first on, the prize
  // tickets, the automatic chop's count and the 50/50 chop's pool.
  TMoney FPrizePool;
  int FPrizePlaces = 0;
  std::vector<TMoney> FPrizes;
  std::vector<std::string> FTicketPrizes;
  int FChopCount = 0;
  int64_t FChopChips = 0;
  TMoney FChopPool, FChopRemaining, FBountyKept;
  // Counts the time from its making to its end as held by the calling table's current hand (made
  // right after the write lock is taken, so it ends just before it is released).
  struct HeldTime {
    HeldTime();
    ~HeldTime();
    HeldTime(const HeldTime&) = delete;
    HeldTime& operator=(const HeldTime&) = delete;
    uint64_t start;
  };
  // The end of a hand's work: its time under the lock becomes one sample while recording.
  void HandLockTimeDone();
  std::atomic<bool> recordLockTimes_{false};
  std::mutex lockTimesLock_;
  std::vector<uint64_t> lockTimes_;
  // Under Lock: the prize of the finishing player, R players remaining before he leaves.
  TMoney PrizeOfPlaceLocked(TTourneyPlayer& P, int R);
  bool StopByChopLocked(int remaining) const;
  // After Lock: pays a place (money against the house's tourney balance, and the prize ticket),
  // and closes the periods a first payout ends.
  // A prize and its ticket paid to the account against the house (inside the caller's batch).
  static void PayPrize(TAccountData& Account, const std::string& Ticket, TMoney Amount, const std::string& ID,
                       bool Primary);
  // The first prize ends the rebuy, add-on and late-registration periods.
  void PrizesBegin();
  // The end of late registration (by its time or by the first prize): the lobby, the final table's
  // image, the chat line and the waiting list.
  void LateRegistrationEnded(const TLangVar* text, bool history);
  // Under Lock (read side enough): whether balancing would break or move anything at the table.
  bool BalanceDueLocked(TTourneyTable& Table);
  // The player list is sorted by stacks when its order is next read (a hand's chip update only
  // marks it: the sort of a thousand players is not done at every hand of every table).
  std::atomic<bool> playersUnsorted_{false};
  void SortPlayersIfMarkedLocked();
  // A hand's chip update only marks the player list's packets due; the run rebuilds them at most
  // every kPlayerPacketMs of real time (a thousand players' packets rebuilt under the write lock at
  // every hand of every table kept the tables waiting on each other).
  static constexpr int kPlayerPacketMs = 250;
  std::atomic<bool> playerPacketDue_{false};
  std::chrono::steady_clock::time_point playerPacketAt_{};
  void RefreshPlayerPacket(bool Now);
  // SetPlayerPacket when due, whatever the time since the last (a reader asks now).
  void RefreshPlayerPacketIfDue();
  // Under Lock: the status text of GetStatusInfo with these times.
  std::string StatusInfoLocked(const std::string& elapsed, int levelSeconds);
  // Under Lock: the run's time "H:MM" at now, empty before the start.
  std::string ElapsedTextLocked(uint32_t now);
  // Under Lock: moves the player to a table's seating queue (the table he leaves cleared).
  void MovePlayerLocked(TTourneyTable& From, TTourneyTable& To, TTourneyPlayer* P);
  std::string FCrashRegFile, FCrashRunFile;

  // The waiting list and the players whose entry used the ticket (case-folded
  // names: no spelling of a name enters twice). Changed under regLock_ and Lock, read under either.
  std::vector<WaitEntry> FWaiting;
  std::vector<std::string> FTicketPlayers;
  std::vector<CrashLine> FCrashRegList;
  std::mutex regLock_;
  // Serialises the TRun file's rewrites (tables save it from their own threads): each computes the
  // list and writes it under it, so the last write holds the latest list.
  std::mutex runFileLock_;

  std::deque<std::pair<std::string, CommandOrigin>> GameQueue;
  std::atomic<uint64_t> commandsDone_{0};
  std::atomic<uint64_t> commandsQueued_{0};
  // As TRingGame's: the players' sessions' commands running now.
  std::atomic<int> sessionRuns_{0};
  TEvent CommandEvent{false, false};

  // The run: tables (slots 1..100, owned, kept until the tournament is freed), the tables in play,
  // the players still in and those out, in order of finishing. Under Lock.
  std::array<std::unique_ptr<TTourneyTable>, 101> FTable{};
  int FTables = 0;
  std::vector<TTourneyTable*> FActiveTables;
  std::vector<std::unique_ptr<TTourneyPlayer>> FPlayerList, FFinishedList;
  // Tables whose thread did not end in time, and the players they may still hold: kept until the
  // tournament is freed (its destructor joins them).
  std::vector<std::unique_ptr<TTourneyTable>> stuckTables_;
  std::vector<std::unique_ptr<TTourneyPlayer>> stuckPlayers_;
  // The blind schedule (entry i for level i + 1).
  std::vector<int> FSmallBlinds, FBigBlinds, FAntes;
  // The run's own state: the start text, the last break's end, the pause in progress (the last two
  // written by the run under Lock, read by the level timer).
  std::string startText_;
  // The run's end as queued with its last money, and whether the store is known to have taken it
  // (under Lock).
  RunEnd runEnd_;
  bool runEndStored_ = false;
  uint32_t lastBreakEnd_ = 0;
  // The pass of LevelClock running a break or an add-on break: its tick, whether the break was due
  // and whether the level ended; pending until EndBreakClock has run.
  struct BreakPass {
    uint32_t From = 0;
    bool Pending = false, BreakDue = false, LevelEnds = false;
  } breakPass_;
  bool pausing_ = false;
  uint32_t pauseStart_ = 0;
  // From a run's start to its first deal (the count-down, a pause in it): the first level's clock
  // has not begun, whatever FLevelStart says of the run before.
  bool levelClockWaits_ = false;
  std::array<std::string, kLanguageSlotCount> LobbyPacket_{}, InfoPacket_{};
  std::string PlayerPacket_, WaitPacket_, PlayerInfo_;

  // The thread of the online period: running from StartGame until its last step.
  std::mutex doneLock_;
  std::condition_variable doneCv_;
  bool threadRunning_ = false;
};
