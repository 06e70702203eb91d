#pragma once
// The house's side of every chip movement, in both currencies, and the two counters that number
// hands and tournament runs across restarts. One instance, HouseAccounts.
//   Master: the house bank.          Ring: the chips at cash tables.    Rake: rake collected.
//   Tourney: tournament buy-ins held. Fee: tournament entry fees.       Player: the sum of all player
//   balances, in memory only (every account balance change keeps it in step).
// Every balance but Player, and both counters, is a row of Accounts.db's House table, written
// through the accounts writer; every change of a stored balance is a "House" event.
//
// Each change of a balance queues the amount it added to its row (AccountsRecordKind::HouseAdd),
// which the writer adds to the row's stored balance: the changes of several tables' batches add up
// whatever order their groups reach the queue in. A counter queues its row while it still holds the
// counters' lock, so the last stored value is the last value. Balance changes take the money lock
// first (AccountsBatch): inside a batch the row joins the batch's group.
// A change whose result would leave the 64-bit money range is refused (an error line) rather than
// wrapped or cut; nothing else is checked: a house balance may go below zero.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/Money.h"

// The House rows that keep each cash table's crash list ("CrashStakes:" + the name of its crash file,
// the lines of the file as the value, "" when nobody has chips there). A table stores its row in the
// same group as the money move that changes it, so the row always matches the stored balances,
// whenever the process dies; the start's crash recovery refunds from the rows.
inline constexpr const char* kCrashStakesRowPrefix = "CrashStakes:";
// A row's value once a start with crash recovery off has handed its list to the table's file: the
// file is then the operator's, and the row stands for nothing until the table stores its list again.
inline constexpr const char* kCrashStakesHandedOver = "HandedToFile";

class TSQLite3Database;

enum class THouseAccount : uint8_t { Master, Ring, Rake, Tourney, Fee };

class THouseAccounts {
 public:
  THouseAccounts() = default;
  THouseAccounts(const THouseAccounts&) = delete;
  THouseAccounts& operator=(const THouseAccounts&) = delete;

  // Reads the House table (the Accounts.db load). A missing row gives 0; a value that is no amount
  // (no whole number for the counters) gives 0 and a line in warnings.
  void LoadAccounts(TSQLite3Database& db, std::vector<std::string>& warnings);
  // Everything back to 0 (before a new load).
  void Reset();

  TMoney MasterBalance() { return Balance(THouseAccount::Master, true); }
  TMoney MasterBalance2() { return Balance(THouseAccount::Master, false); }
  TMoney RingBalance() { return Balance(THouseAccount::Ring, true); }
  TMoney RingBalance2() { return Balance(THouseAccount::Ring, false); }
  TMoney RakeBalance() { return Balance(THouseAccount::Rake, true); }
  TMoney RakeBalance2() { return Balance(THouseAccount::Rake, false); }
  TMoney TourneyBalance() { return Balance(THouseAccount::Tourney, true); }
  TMoney TourneyBalance2() { return Balance(THouseAccount::Tourney, false); }
  TMoney FeeBalance() { return Balance(THouseAccount::Fee, true); }
  TMoney FeeBalance2() { return Balance(THouseAccount::Fee, false); }
  TMoney PlayerBalance();
  TMoney PlayerBalance2();
  void SetPlayerBalance(TMoney v);
  void SetPlayerBalance2(TMoney v);
  // The six balances of one currency under one read lock.
  void GetAll(TMoney& master, TMoney& ring, TMoney& rake, TMoney& tourney, TMoney& fee, TMoney& player);
  void GetAll2(TMoney& master2, TMoney& ring2, TMoney& rake2, TMoney& tourney2, TMoney& fee2, TMoney& player2);

  // Add (amount may be negative): the new balance (the old one when refused).
  TMoney IncMasterBalance(TMoney amount, const std::string& source) { return IncBalance(THouseAccount::Master, true, amount, source); }
  TMoney IncMasterBalance2(TMoney amount, const std::string& source) { return IncBalance(THouseAccount::Master, false, amount, source); }
  TMoney IncRingBalance(TMoney amount, const std::string& source) { return IncBalance(THouseAccount::Ring, true, amount, source); }
  TMoney IncRingBalance2(TMoney amount, const std::string& source) { return IncBalance(THouseAccount::Ring, false, amount, source); }
  TMoney IncRakeBalance(TMoney amount, const std::string& source) { return IncBalance(THouseAccount::Rake, true, amount, source); }
  TMoney IncRakeBalance2(TMoney amount, const std::string& source) { return IncBalance(THouseAccount::Rake, false, amount, source); }
  TMoney IncTourneyBalance(TMoney amount, const std::string& source) { return IncBalance(THouseAccount::Tourney, true, amount, source); }
  TMoney IncTourneyBalance2(TMoney amount, const std::string& source) { return IncBalance(THouseAccount::Tourney, false, amount, source); }
  TMoney IncFeeBalance(TMoney amount, const std::string& source) { return IncBalance(THouseAccount::Fee, true, amount, source); }
  TMoney IncFeeBalance2(TMoney amount, const std::string& source) { return IncBalance(THouseAccount::Fee, false, amount, source); }
  // Set: the new balance minus the old (0 when refused).
  TMoney SetMasterBalance(TMoney amount, const std::string& source) { return SetBalance(THouseAccount::Master, true, amount, source); }
  TMoney SetMasterBalance2(TMoney amount, const std::string& source) { return SetBalance(THouseAccount::Master, false, amount, source); }
  TMoney SetRingBalance(TMoney amount, const std::string& source) { return SetBalance(THouseAccount::Ring, true, amount, source); }
  TMoney SetRingBalance2(TMoney amount, const std::string& source) { return SetBalance(THouseAccount::Ring, false, amount, source); }
  TMoney SetRakeBalance(TMoney amount, const std::string& source) { return SetBalance(THouseAccount::Rake, true, amount, source); }
  TMoney SetRakeBalance2(TMoney amount, const std::string& source) { return SetBalance(THouseAccount::Rake, false, amount, source); }
  TMoney SetTourneyBalance(TMoney amount, const std::string& source) { return SetBalance(THouseAccount::Tourney, true, amount, source); }
  TMoney SetTourneyBalance2(TMoney amount, const std::string& source) { return SetBalance(THouseAccount::Tourney, false, amount, source); }
  TMoney SetFeeBalance(TMoney amount, const std::string& source) { return SetBalance(THouseAccount::Fee, true, amount, source); }
  TMoney SetFeeBalance2(TMoney amount, const std::string& source) { return SetBalance(THouseAccount::Fee, false, amount, source); }

  // The members above by account and currency.
  TMoney Balance(THouseAccount account, bool primary);
  TMoney IncBalance(THouseAccount account, bool primary, TMoney amount, const std::string& source);
  TMoney SetBalance(THouseAccount account, bool primary, TMoney amount, const std::string& source);
  // SetBalance that tells a refusal from a set that changed nothing: false (an error line, nothing
  // changed) when the net change would leave the money range; change gets the net change.
  bool TrySetBalance(THouseAccount account, bool primary, TMoney amount, const std::string& source, TMoney& change);
  // Whether adding amount stays within the money range (the money moves check before they move).
  bool CanAdd(THouseAccount account, bool primary, TMoney amount);
  // IncBalance that refuses quietly: false, and nothing changed, when the balance would leave the
  // money range (the caller undoes its side of the move). One check and add, no read before it.
  bool TryIncBalance(THouseAccount account, bool primary, TMoney amount, const std::string& source);
  // The House row of a balance ("MasterAccount" ... "EntryFeeAccount2").
  static const char* RowName(THouseAccount account, bool primary);

  // The player sums: no record, no event.
  void IncPlayerBalance(TMoney amount);
  void IncPlayerBalance2(TMoney amount);

  // The next number, its row queued ("LastHandNumber", "LastTournamentNumber"). NextHandNumber is the
  // shuffles' hand-number source, called by every table's thread.
  int64_t NextHandNumber();
  // Runs before each shuffle: holds the shuffle back while the hand
  // numbers ran too far ahead of the counter Accounts.db holds (see kHandNumberSkip). Mostly two
  // loads.
  void PaceHandNumbers() {
    if (paced_.load(std::memory_order_relaxed) - storedFloor_.load(std::memory_order_relaxed) > kHandNumberPace)
      WaitForStoredHandNumber();
  }
  // How long shuffles have been held back by PaceHandNumbers, in nanoseconds, every table's waits
  // added up (the store writer falling behind the tables shows here).
  uint64_t HeldBackNs() const { return heldBackNs_.load(std::memory_order_relaxed); }
  int64_t NextTourneyNumber();
  int64_t HandNumber();
  int64_t TourneyNumber();

 private:
  static constexpr int kAccounts = 5;
  std::atomic<int64_t>& Field(THouseAccount account, bool primary) {
    return balances_[static_cast<int>(account)][primary ? 0 : 1];
  }
  TMoney Load(THouseAccount account, bool primary) {
    return TMoney::FromRaw(Field(account, primary).load(std::memory_order_relaxed));
  }
  // The checked add of IncBalance and TryIncBalance: false (balance = the unchanged one) when refused.
  bool Add(THouseAccount account, bool primary, TMoney amount, const std::string& source, bool logRefusal,
           TMoney& balance);
  int64_t NextCounter(int64_t& counter, const char* row);
  void WaitForStoredHandNumber();
  // Under counterLock_: the checkpoints written raise the floor.
  void DropWrittenCheckpoints();
  static int64_t SkippedHandNumber(int64_t counter);
  // The stored hand counter is written behind the hands (the writer's queue): a start continues
  // kHandNumberSkip above it, so no hand number is ever dealt twice after a crash, provided no
  // number runs further ahead of the stored counter than that. So every kHandNumberWake numbers
  // the writer is woken and a checkpoint noted (the number and the queue's mark), and a shuffle
  // waits while the dealt numbers are more than kHandNumberPace past the last checkpoint written:
  // the rest of the skip is room for the tables that passed the pace at once. The first shuffle
  // after a load waits for a row a skip past the loaded counter. The writer keeps far ahead at any
  // speed the tables deal; only a stalled disk holds them back.
  static constexpr int64_t kHandNumberSkip = 100000;
  static constexpr int64_t kHandNumberWake = 10000;
  static constexpr int64_t kHandNumberPace = kHandNumberSkip - kHandNumberWake;
  struct HandCheckpoint {
    int64_t number;  // stored in Accounts.db, or a larger one, once the mark is written
    uint64_t mark;
  };

  // The balances are single words changed by one atomic check-and-add each: every table books its
  // rebuys and rake here, side by side, under the shared money lock. The house rows change by
  // deltas (HouseAdd), which add up in whatever order the tables queue them, and the accounts
  // writer takes the queue only while no batch is open, so a stored delta is always one that the
  // balance took. A sum of several balances read outside an exclusive money hold may catch a move
  // half done (as it always could between a player's debit and the house's credit).
  std::atomic<int64_t> balances_[kAccounts][2] = {};
  std::atomic<int64_t> player_[2] = {};
  // The counters have a lock of their own: every table takes a hand number at every hand, and the
  // money moves, which hold the money lock, must not wait behind them for the balances.
  // The hand number itself takes no lock: every table draws one a hand (QueueCounter keeps its stored
  // row the last number). The lock guards the rest: the skip, the checkpoints, the tournaments.
  std::mutex counterLock_;
  std::atomic<int64_t> handNumber_{0};
  // A row of the hand number waits in the accounts queue (QueueCounter): the hands dealt meanwhile
  // queue nothing.
  std::atomic<bool> handQueued_{false};
  // Set by a load that found hands already dealt: the first number drawn afterwards jumps ahead.
  // Cleared under counterLock_ once the counter has jumped.
  std::atomic<bool> handSkipPending_{false};
  // The pacing: the last number dealt (or the number the next one follows; tables storing at once
  // may leave it a few numbers low, which the room past kHandNumberPace covers), a number the
  // stored counter holds at least, the checkpoints not yet known written (under counterLock_), and the row
  // a load owes before the first shuffle.
  std::atomic<int64_t> paced_{0};
  std::atomic<int64_t> storedFloor_{0};
  std::atomic<uint64_t> heldBackNs_{0};
  std::deque<HandCheckpoint> checkpoints_;
  bool loadRowPending_ = false;
  int64_t loadRowFloor_ = 0;
  int64_t tourneyNumber_ = 0;
};

// Created when the program loads; never freed.
extern THouseAccounts* HouseAccounts;
