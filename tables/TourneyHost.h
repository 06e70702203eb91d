#pragma once
// What a tournament table asks of the tournament that owns it (`TTournament` implements it, a floor
// above the tables). Every member takes the tournament's own lock for its work; a table calls them
// holding no lock of its own (lock order: tournament, then table, then player).
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "base/Money.h"
#include "games/TournamentList.h"

class TTourneyTable;
class TTourneyPlayer;

// What the statistics boxes of a tournament table show of the whole tournament, in one read.
struct TourneyStatsValues {
  int RunningSeconds = 0;    // since the start of play
  int LevelSecondsLeft = 0;  // in the current level
  int BreakSeconds = -1;     // until the next break; -1: no break to come
  int Remaining = 0, Entrants = 0;
  int Largest = 0, Average = 0, Smallest = 0;  // stacks of the players still in
  int Rank = 0;                                // the asked player's among them (0: not in)
};

class TourneyHost {
 public:
  virtual ~TourneyHost() = default;

  virtual std::string GameID() = 0;
  virtual TTrnyStatus GameStatus() = 0;
  // Stores the status and wakes the tournament's thread and every table's.
  virtual void SetGameStatus(TTrnyStatus v) = 0;
  // The same only while the status is one of from (in one step: a stop set meanwhile stays); false
  // when it was another.
  virtual bool ChangeGameStatus(std::initializer_list<TTrnyStatus> from, TTrnyStatus to) = 0;
  virtual bool PauseAfterHand() = 0;
  virtual bool Shootout() = 0;
  virtual int PlayersRemaining() = 0;
  virtual int Level() = 0;
  virtual int TourneyNumber() = 0;
  virtual int SeatsPerTable() = 0;
  virtual std::string GraphicID() = 0;
  // The game being played (a mixed tournament's current game).
  virtual std::string CurrentGame() = 0;
  // The current level: its number, blinds, ante, bring-in and game.
  virtual void GetCurrentBlinds(int& Lv, int& SB, int& BB, int& Ante, int& BI, std::string& CG) = 0;
  virtual void GetNextBlinds(int& NextSB, int& NextBB, int& NextAnte) = 0;
  // Seconds left in the current level, never below 0.
  virtual int TourneyLevelTimer() = 0;
  // Entries of exactly this name among the players who finished in this run.
  virtual int AlreadyPlayed(const std::string& Name) = 0;

  // What a newly seated player's window is opened with.
  virtual std::string ShortMix() = 0;
  virtual std::string TableColorOn() = 0;
  virtual std::string TableColorOff() = 0;
  virtual bool IsSitnGo() = 0;
  virtual bool PrimaryCurrency() = 0;
  virtual bool CanResign() = 0;
  virtual TMoney RebuyCost() = 0;
  virtual TMoney RebuyFee() = 0;
  virtual int TurnClock() = 0;
  virtual int TurnWarning() = 0;
  virtual int BankClock() = 0;
  virtual int DisconBank() = 0;

  // Before every hand: moves players between the tables; List gets this table's players, those it
  // moved away included (their TableNum then names the table they go to).
  virtual void BalanceTables(TTourneyTable& Table, std::vector<TTourneyPlayer*>& List) = 0;
  // The table's thread ended by an error in the middle of a run (after its error lines).
  virtual void TableFailed(TTourneyTable& Table, const std::string& Message) = 0;

  // --- After a hand
  // A shootout table whose round winner sits in Seat: the round ends once every table has one.
  virtual void NextRound(TTourneyTable& Table, TTourneyPlayer* Winner) = 0;
  // The players who finish now leave the run: places (worst first), prizes and tickets paid. Their
  // leaving is shown (the lobby, their tables) only once waitStored (the calling table's wait for
  // the store) says the places are stored; its false is returned.
  virtual bool UnseatPlayers(std::vector<TTourneyPlayer*>& Finished, const std::function<bool()>& waitStored) = 0;
  // While no-shows are due: this table's no-shows leave the run with their entry refunded. Their
  // leaving is shown only once waitStored says the refunds are stored (as UnseatPlayers); its false
  // is returned, and the table then announces nothing.
  virtual bool ProcessNoShows(TTourneyTable& Table, std::vector<TTourneyPlayer*>& List,
                              const std::function<bool()>& waitStored) = 0;
  virtual bool EjectNoShows() = 0;
  // An automatic chop is due (the players remaining all share the top prizes).
  virtual bool StopByChop() = 0;
  // Every listed player's LastChips := Chips; the ranking refreshed.
  virtual void UpdateChips(const std::vector<TTourneyPlayer*>& List) = 0;
  // A rebuy or add-on is on the player (his chips and his count): his stack and the tournament's
  // figures (players, statistics) show it from now on, not only after the next hand.
  virtual void PurchaseMade(TTourneyPlayer& P) = 0;
  // The bounty terms: the bounty per entrant, progressive, and the unit (0.01 or 1.00).
  virtual TMoney Bounty() = 0;
  virtual bool PKOBounty() = 0;
  virtual TMoney MinPrize() = 0;
  virtual TMoney BuyIn() = 0;
  virtual TMoney EntryFee() = 0;
  // A finisher may enter again (late registration open and re-entries left for him).
  virtual bool CanReenter(const std::string& Name) = 0;
  // Bounty money that nobody is entitled to stays with the house: recorded in the run.
  virtual void BountyKept(TMoney Amount) = 0;
  // Runs Change under the tournament's lock: a bust's change of its players' fields that the
  // tournament's lists (the running crash list) read from other tables' threads.
  virtual void UnderLock(const std::function<void()>& Change) = 0;
  // Takes the bounty on a player who is still in the run and whose bounty nobody has had yet
  // (true: now settled, to be paid by the table); false once the run settled him, as a stop does.
  virtual bool ClaimBounty(TTourneyPlayer& P) = 0;

  // --- Rebuys and add-ons (bought at the table, between the player's hands)
  virtual int MaxRebuys() = 0;
  virtual bool RebuyPeriod() = 0;
  virtual int RebuyThreshold() = 0;
  virtual int StartingChips() = 0;
  virtual int AddOnChips() = 0;
  // Counts one rebuy (add-on) into the prize pool while its period is open; false when it has
  // closed (the buyer is then refunded).
  virtual bool AddRebuy() = 0;
  virtual bool AddAddOn() = 0;
  // Rewrites the running crash list (what each player still in would get back).
  virtual void SaveCrashRunList() = 0;
  // A purchase holds the running list from its charge to its rewrite, so that no other change is
  // stored in between. StakePurchase, under the hold and before the charge's batch, prepares the
  // stored list that goes with the charge (charged: the buyer's line carries the price on top, so
  // that a kill before the purchase counts gives it back once) or with its refund (the list as it
  // is); the function it returns only queues it, inside that batch. SaveCrashRunListHeld is
  // SaveCrashRunList under the hold.
  virtual std::unique_lock<std::mutex> HoldCrashRunList() = 0;
  virtual std::function<void(bool charged)> StakePurchase(const std::string& Player, TMoney Cost, TMoney Fee) = 0;
  virtual void SaveCrashRunListHeld() = 0;

  // --- Statistics and the table state
  virtual TourneyStatsValues StatsValues(const std::string& Player) {
    (void)Player;
    return {};
  }
  // The tournament's password (the table state says whether there is one).
  virtual std::string Password() { return {}; }

  // --- Chops and break votes
  // Whether a player chop may be offered now (the players remaining no more than PlayerChopMax,
  // a pool above 0, late registration over); stores the answer as ICMChopOK.
  virtual bool CheckICMChop() { return false; }
  virtual bool ICMChopOK() { return false; }
  // Sorts SeatList by chips (most first), sets every ICMShare, clears every ICMResponse and sends
  // each player the offer; false (nothing offered) when no chop can be made.
  virtual bool ICMChopCalc(const std::string& TableID, std::vector<TTourneyPlayer*>& SeatList) {
    (void)TableID;
    (void)SeatList;
    return false;
  }
  virtual bool ICMChopAccepted() { return false; }
  virtual void SetICMChopAccepted(bool v) { (void)v; }
  // All remaining players voted: the break ends now.
  virtual void SetEndBreakEarly(bool v) { (void)v; }
};
