#pragma once
// One money move, stored as one: every account row and house row that changes inside an
// AccountsBatch reaches Accounts.db in the same transaction, so a kill at any moment leaves the
// stored balances of the players and the house adding up to what they did before the move.
//
//   {
//     AccountsBatch batch;
//     TMoney taken = account->DecBalance(buyIn, source, negSkip);
//     HouseAccounts->IncRingBalance(taken, source);
//   }   // the player's row and the Ring row are queued here, together
//
// A batch also holds the money lock, which every balance change of an account or the house takes,
// so that no save of another thread catches one side of a move without the other. The lock is the
// first one taken: open a batch before touching any account or house lock, never while holding one,
// and inside it call only account and house operations (which themselves take only the log's, the
// queues' and the settings' locks), never wait for a lock of a table, a tournament or a session.
// Batches nest on one thread; the outermost one queues the group.
//
// A batch that names the accounts it moves money of (a table's top-ups, its rake) shares the money
// lock with other such batches, so the tables book their moves side by side: it takes the named
// accounts' locks (in one order, so two such batches never wait for each other in a circle) and keeps
// them until its group is queued, so that no other thread's save or move of those accounts reaches
// the queue before it; the house rows change by deltas (HouseAdd), which add up in any order. It
// may change no other account. Every other batch holds the money lock alone.
#include <span>
#include <string_view>
#include <vector>

#include "accounts/AccountTransactions.h"
#include "accounts/AccountsRecord.h"

class TAccountData;

class AccountsBatch {
 public:
  // The money lock alone.
  AccountsBatch();
  // The money lock shared with other batches of named accounts; the named accounts' locks (nils
  // skipped) until the group is queued. Nested in another batch, it joins that one.
  explicit AccountsBatch(std::span<TAccountData* const> accounts);
  ~AccountsBatch();
  AccountsBatch(const AccountsBatch&) = delete;
  AccountsBatch& operator=(const AccountsBatch&) = delete;

  // Takes the record into the calling thread's open batch; false (record untouched) when none is open.
  static bool Collect(AccountsRecord& record);
  // The same for a transaction, into a slot of the thread's own, refilled in place (queued with the
  // batch's group, accounts/TAccountsManager.h).
  static bool CollectTransaction(const AccountTransactionView& t);
  // The same for an event line of the log (its file line, CR LF included): written to the event log
  // by the writer right before the commit that stores the group (the log's EventLineHold, which the
  // store installs). False while no batch is open.
  static bool CollectEventLine(std::string_view line);
  // True while the calling thread holds a batch.
  static bool Active();
  // Hands out (into an empty out) the values of a row of the kind (a player's or a house row) that
  // a later row of the same key replaced in the queue, kept by this thread for their strings'
  // buffers: a row queued at every balance change refills them instead of allocating its texts
  // again. Nothing when none is kept.
  static void TakeSpareValues(AccountsRecordKind kind, std::vector<std::string>& out);
  // The same for a BalancesOnly record's values.
  static void TakeSpareBalances(std::vector<std::string>& out);

  // What the money lock cost while measured (benchmarks): the outermost holds taken, the time they
  // were held and the time their threads waited to take them.
  struct LockTimes {
    uint64_t Holds = 0, HeldNs = 0, WaitedNs = 0;
  };
  // Starts (again from zero) or stops measuring; what was measured since the start.
  static void MeasureMoneyLock(bool on);
  static LockTimes MoneyLockTimes();

  // The money lock alone, for the accounts writer: it takes the queue (and the manager changes its
  // state) under it, so that nothing queued leaves the queue while a batch is open. Nests with
  // batches; nothing may be queued into it.
  class MoneyHold {
   public:
    MoneyHold();
    ~MoneyHold();
    MoneyHold(const MoneyHold&) = delete;
    MoneyHold& operator=(const MoneyHold&) = delete;
  };
};
