#pragma once
// Accounts.db and its one writer. At start-up the manager opens (or creates) the file and loads the
// rights profiles, the house rows and every player into memory; after that it never reads the file
// again. The file changes only through the writer thread "DX_Accounts", which writes the queued
// records (AccountsRecord) in one transaction per pass, every 100 ms (at once again while a pass's
// worth is still waiting, and early when woken, WakeWriter). With nothing queued it sleeps; the
// first record queued wakes it to start its 100 ms (accounts/WriterSleep.h).
//
// Nothing queued is lost or dropped without a word:
//   - records leave the queue only after the transaction that wrote them committed; a failed pass
//     keeps every record of it;
//   - a failure stops the writer for good ("FATAL DATABASE ERROR - Restart Server: " + reason); from
//     then on each pass appends the queued records to the recovery file (Accounts.db-recovery) and
//     the service stop logs how many went there; the next start applies that file to Accounts.db
//     before it loads anything. While the recovery file cannot take them either (a full disk) they
//     stay queued and each pass tries again; the error log says once that they cannot be saved, and
//     once that they are saved again;
//   - a group of records (both sides of one money move, AccountsBatch) is never split between two
//     transactions.
//
// The transactions of the balance changes are stored with them: while the store is loaded, every
// transaction recorded (accounts/AccountTransactions.h) is queued here with the group of its change
// and written in the same transaction into PendingTransactions (Seq INTEGER PRIMARY KEY
// AUTOINCREMENT, Date, Player, Currency, Change, Balance, Source). They wait in slots of their own
// beside the records (PlayerDataRecord, refilled in place: a rebuy allocates nothing for its
// transaction), each marked with the count of records queued before it, so that it is written in
// the pass that writes its group; the recovery file keeps it inside that group. The player data's
// store copies them into its own Transactions in their order (accounts/TPlayerData.h) and says up to
// which Seq it has stored them; the writer's next pass deletes those. A kill at any moment therefore
// leaves every balance change with its transaction: in PlayerData.db, or here until the next start
// copies it.
//
// A missing file is created; a file of another version, or one without a version, is left exactly
// as it is and nothing is loaded: the service runs on (its console stays reachable), no record is
// queued or written, and the game server refuses to start (AccountsStartError in accounts/Accounts.h).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts/AccountsCoalescer.h"
#include "accounts/AccountsRecord.h"
#include "accounts/AccountsRowIndex.h"
#include "accounts/HeldEventLines.h"
#include "accounts/PlayerDataRecord.h"
#include "accounts/RecoveryFile.h"
#include "accounts/WriterSleep.h"
#include "base/TStoreFile.h"
#include "platform/AdaptiveMutex.h"

class TAccountsThread;
class TSQLite3Statement;
struct AccountTransactionView;

class TAccountsManager {
 public:
  // Records a pass writes in one transaction at most (a group is never cut); the passes follow one
  // another without the 100 ms wait while at least this many are queued.
  static constexpr size_t kMaxPassRecords = 50000;
  // The room the queue keeps between passes (records); beyond it a written block is freed.
  static constexpr size_t kKeptQueueRecords = 16 * kMaxPassRecords;

  TAccountsManager();
  ~TAccountsManager();
  TAccountsManager(const TAccountsManager&) = delete;
  TAccountsManager& operator=(const TAccountsManager&) = delete;

  // Opens or creates DataFolder + "Accounts.db" and loads it, then starts the writer. False (the
  // reason logged as an error and kept in LoadFailure) for a file of another version, one without a
  // version, or a missing file while a recovery file waits. A failure of the library raises
  // ESQLite3Error, and a recovery file that cannot be applied std::runtime_error: the start-up logs
  // "Error opening Accounts.db: " + message and ends.
  bool LoadAccounts();
  // The load succeeded (the writer runs, or ran until the service stop).
  bool DBReady() const;
  // Why nothing is loaded: "" once loaded.
  std::string LoadFailure() const;

  // Queues a record: into the calling thread's open batch (AccountsBatch), else as a group of its own.
  // Never throws. Refused, with an error line, while nothing is loaded.
  void QueueAdd(AccountsRecord record);
  // Straight to the queue even inside a batch: the hand and tournament counters, which move no money
  // and must reach the queue in the order of their changes.
  void QueueNow(AccountsRecord record);
  // The same for a counter's row (row, value) whose value is the counter's as the queue takes it:
  // threads that change the counter without a lock of their own and queue its row afterwards queue
  // rising values, so the last row stored holds the last value.
  // With queued (the counter's own flag, false at first): while a row of the counter waits in the
  // queue, nothing more is queued; the writer gives that row the counter's value as it takes the
  // queue (and clears the flag first), so every value counted before the take is in it.
  void QueueCounter(AccountsRecord record, const std::atomic<int64_t>& counter, std::atomic<bool>* queued = nullptr);
  // A group, written in one transaction. Never throws.
  void QueueGroup(std::vector<AccountsRecord> group);
  // The same, moving the records out of group; its records are left to the caller to clear (moved
  // from, holding the older values of a row their update replaced in the queue, or an amount added
  // into the group's earlier one for its house row), best outside the caller's locks, and its
  // buffer is kept for the next group.
  void QueueGroupFrom(std::vector<AccountsRecord>& group);
  // The same with the group's transactions: the first `count` slots of
  // transactions are the group's transactions: they change places with free slots of the queue
  // (whose buffers the caller keeps for its next ones). And with the group's event lines (the log's
  // file lines, held back by the batch): written to the event log right before the commit that
  // stores the group (accounts/HeldEventLines.h).
  void QueueGroupFrom(std::vector<AccountsRecord>& group, std::vector<PlayerDataRecord>& transactions, size_t count,
                      std::string_view eventLines = {});
  // A transaction recorded outside a batch: queued as a group of its own.
  void QueueTransaction(const AccountTransactionView& t);
  // A number that stays the same while the rows queued since it was read are still in the queue:
  // 0 while nothing is loaded or after the service stop, and a new number whenever the writer takes
  // the queue (or the store is loaded or reset). It changes only under the money lock, so it holds
  // while the caller's batch (AccountsBatch) is open. An account whose latest row was queued under
  // the number read now, and whose values besides its balances have not changed since, queues only
  // its balances (AccountsRecord::BalancesOnly).
  uint64_t RowEpoch() const {
    return state_.load(std::memory_order_acquire) == State::Loaded ? rowEpoch_.load(std::memory_order_relaxed) : 0;
  }

  // Starts the writer's next pass now rather than at the end of its wait (nothing while it is not
  // running).
  void WakeWriter();
  // A mark for what this thread has queued so far, read after the queueing: once the mark is
  // written, all of it is in Accounts.db (or in the recovery file).
  uint64_t QueueMark() const { return queueTakes_.load(std::memory_order_acquire) + 1; }
  // Whether the mark is written. WaitMarkWritten wakes the writer and waits for it: false at once
  // while no writer runs or after it failed with the recovery file failing too (nothing would be
  // written), and when the service stops meanwhile.
  bool MarkWritten(uint64_t mark) const { return takesWritten_.load(std::memory_order_acquire) >= mark; }
  // Once it returns true, the log lines written before the call are in the log's files too.
  bool WaitMarkWritten(uint64_t mark);
  // QueueMark and WaitMarkWritten at once: waits until everything this thread has queued so far is
  // stored (the answer to a player about his money waits for it). False as WaitMarkWritten.
  bool WaitQueuedWritten();
  // Whether a store is in use: loaded, or loaded and closed by the service stop. Without one (never
  // loaded, or refused) nothing is stored, and nothing waits for a store: the game server does not
  // run then, only tests' tables do.
  bool InUse() const;
  // The answer to a player's move: WaitQueuedWritten, or true at once while no store is in use or
  // once the service stop closed it (from then on every change goes straight to the recovery file,
  // and a failure to save it marks the change as not queued).
  bool WaitQueuedStored();
  // The same for what the calling thread queued since its last call (true at once when nothing):
  // the console and the API answer once their command's changes are stored. False, too, when a
  // change of this thread could not be queued at all (nothing loaded, or saved nowhere after the
  // stop). The thread's note is cleared either way.
  bool WaitThreadQueuedWritten();
  // The same for a table or a tournament, whose players hear nothing of what it queued until it is
  // stored: while the store cannot take it (the writer stopped and the recovery file failing too, as
  // on a full disk) the wait goes on, the writer trying again, until it is stored (true) or giveUp
  // says to stop (false). waiting is called once, when the first try fails. False at once when it
  // can never be stored (a change not queued, or left unsaved by the service stop); true at once
  // while no store is in use, and once the service stop saved it.
  bool WaitThreadQueuedStored(const std::function<bool()>& giveUp, const std::function<void()>& waiting);
  bool QueueReady();
  size_t QueueCount();

  // Queues every account (saveAll) or every modified one. Waits for the writer while very many are
  // queued, so that saving a million accounts does not hold a million rows in memory at once.
  void SaveAccounts(bool saveAll);
  // "" on success, "Accounts.db not open", or the vacuum error text.
  std::string Vacuum();
  // True holds every write back until the matching false (the console copies the file meanwhile);
  // records go on being queued.
  void LockDatabase(bool dbLock);

  // The service stop: ends the writer, writes what is queued (or saves it to the recovery file after
  // a failure) and closes the file. Records queued afterwards go straight to the recovery file.
  void Close();
  // Waits (at most timeoutMs) until nothing is queued; true when so.
  bool WaitWritten(int timeoutMs);
  // The writer stopped for a database failure.
  bool WriterFailed();
  // Records committed to Accounts.db, and records saved to the recovery file, since the load (an
  // update that took the place of a queued one of its row is not counted again).
  uint64_t RecordsWritten();
  uint64_t RecordsSavedForRecovery();
  // The value of a House row as Accounts.db holds it now (committed writes only); "" when the row is
  // missing or nothing is loaded. Rows of the server's own beside the balances (a crash recovery's
  // mark) are read this way; the load reads only the balances and counters.
  std::string StoredHouseValue(const std::string& row);
  // Every stored House row whose name begins with `prefix` (name and value, by name); empty when
  // nothing is loaded.
  std::vector<std::pair<std::string, std::string>> StoredHouseRows(const std::string& prefix);
  // True when Accounts.db holds the row (whatever its value).
  bool HasStoredHouseRow(const std::string& row);
  // The Admin rows read by the load (profile name, rights text), for the rights catalogue.
  std::vector<std::pair<std::string, std::string>> AdminProfiles();

  // The pending transactions (above): the highest Seq committed so far (0 before the first), the
  // store's path (empty while nothing is loaded), and what the player data's store has taken over,
  // which the writer's next pass deletes.
  int64_t TransactionsWritten() const { return transactionsWritten_.load(std::memory_order_acquire); }
  std::string FilePath();
  void TransactionsTaken(int64_t seq);

  // Closes the file (Close) and forgets everything of the load and the queue, so that a test can
  // load again as a new start would (accounts/Accounts.h UnloadAccounts).
  void Reset();

  // Passes until nothing is queued; the writer thread stops between passes when asked to end, the
  // service stop (untilEmpty) does not.
  void WriteQueue(bool untilEmpty);
  // The writer thread's questions (WriterSleep): before its wait, whether nothing is queued (it then
  // sleeps until a record is); at its pass, whether the pass writes.
  bool WriterMaySleep();
  bool WriterPassDue();

 private:
  // Closed by the service stop with nothing known lost: what was queued is stored or saved.
  bool ClosedAndSaved();
  enum class State { Created, Loaded, Refused, Closed };
  struct Statements;

  void LoadFile(TSQLite3Database& db, bool created, std::vector<std::string>& warnings,
                std::vector<std::string>& playerWarnings);
  void ApplyRecovery(TSQLite3Database& db);
  void LoadPlayers(TSQLite3Database& db, std::vector<std::string>& warnings);
  void PrepareStatements(TSQLite3Database& db, std::vector<std::string>& warnings);
  enum class Pass { Done, Backlog, Failed };
  // One transaction: Failed after a failure (the writer has stopped), Backlog when a pass's worth
  // of records is still waiting.
  Pass WritePass();
  // Appends count records to the queue (or, after the service stop, to the recovery file), the
  // last one ending their group, with the group's transactions and event lines. Never throws.
  // With counter, the first record's value is the counter's, read under the queue's lock (QueueCounter).
  void Append(AccountsRecord* records, size_t count, PlayerDataRecord* transactions = nullptr,
              size_t transactionCount = 0, const std::atomic<int64_t>* counter = nullptr,
              std::atomic<bool>* counterQueued = nullptr, std::string_view eventLines = {});
  // The records as the recovery file must keep them: each transaction inside the group it was
  // queued with (before the record its mark names), made records of their own in `storage`.
  static std::vector<const AccountsRecord*> WithTransactions(
      std::span<const AccountsRecord> records, size_t transactionCount,
      const std::function<const PlayerDataRecord&(size_t)>& transaction, std::span<const size_t> marks,
      std::vector<AccountsRecord>& storage);
  // Under the money lock (AccountsBatch::MoneyHold) and queueLock_: puts the queue behind the
  // writer's block (as the block when that is written), each run of merged groups made one group.
  void TakeQueue();
  // Under queueLock_: waits until the transactions of every Append that took slots are in them.
  void WaitFills();
  // Under queueLock_, in Append: writes a BalancesOnly record into the latest queued row of its
  // player (in its place when merge, else into a copy queued anew); false when that row is missing.
  bool QueueBalances(AccountsRecord& r, size_t hash, bool merge, size_t& lowest);
  // Records and transactions queued and not yet written, and 1 for each block of event lines not
  // yet stored (under queueLock_).
  size_t Unwritten() const {
    return queue_.size() + takenLeft_ + queuedTransactions_ + takenTransactionsLeft_ + !lines_.empty() +
           (takenLinesStored_ < takenLinesBytes_);
  }
  // The writing thread's, off the locks, once its block is written: makes the block (the queue's
  // buffers from the next take on) roomy enough for half as much again as the busiest take brought
  // so far, up to a pass's worth, so that queueing allocates nothing under queueLock_ while the
  // takes stay below that.
  void ReserveAhead();
  // The log's EventLineHold while the store is loaded: a line logged inside a batch joins its group.
  static bool HoldEventLine(std::string_view line);
  // The writing thread's: writes the held event lines of the taken block up to `end` (bytes) that
  // are not written yet, as far as they can be noted first; then pass_ names the pass that must be
  // stored with them.
  void WriteHeldLines(size_t end);
  // Once the block is stored up to `end`: its lines that could not be noted before go to the log.
  void WriteStoredLines(size_t end);
  // After the service stop: the lines of a group saved to the recovery file, with their pass row;
  // how many bytes of them were noted and written (the rest goes once the group is saved).
  size_t SaveLinesForRecovery(std::string_view lines, std::vector<AccountsRecord>& storage,
                              std::vector<const AccountsRecord*>& pointers);
  // Appends everything queued to the recovery file; false when that failed.
  bool SaveToRecovery();

  TStoreFile file_;
  std::string path_;  // of the file last loaded
  std::string loadedPath_;  // the same, once loaded (under queueLock_)
  std::unique_ptr<Statements> statements_;  // under file_'s lock
  std::unique_ptr<RecoveryFile> recovery_;
  std::unique_ptr<TAccountsThread> thread_;

  // Every balance change of every table appends under it, for a moment: adaptive. On a cache line
  // of its own (threads waiting read it), and what every append changes on the lines after it, apart
  // from what the writer and the lock-free readers use.
  alignas(64) mutable platform::AdaptiveMutex queueLock_;
  std::condition_variable_any queueChanged_;
  // Every thread appends to queue_. The writer takes the whole queue at once as its block (taken_,
  // swapping the two buffers, so neither is allocated again) and writes it from takenDone_ on; the
  // written records are freed on the writer's side of the lock when the block is done. Only the
  // thread that writes (the writer, or the service stop once the writer has ended) touches taken_
  // and takenDone_; takenLeft_ (what of the block is not yet written) is kept under queueLock_ for
  // the counts.
  alignas(64) std::vector<AccountsRecord> queue_;
  // The rows of flagged counters in queue_ (QueueCounter): their place, counter and flag.
  struct CounterRow {
    size_t At;
    const std::atomic<int64_t>* Counter;
    std::atomic<bool>* Queued;
  };
  std::vector<CounterRow> counterRows_;
  // Under queueLock_: clears the flags of counterRows_ (first), then gives the rows their counters'
  // values, and forgets them.
  void RefreshCounterRows();
  // An update whose row already has a queued update takes that record's place (its values swapped
  // in; the older ones go back to the caller, who frees them): rows saved again and again between
  // two passes are queued once. Both places are then written in the same transaction, so this is
  // done only while the whole queue fits in one pass, and the groups from the taken place to the
  // new record's group are stored as one group from then on (mergeFrom_ up to mergeEnd_, applied
  // when the writer takes the queue), as the recovery file must see them. The index follows every
  // record queued even past one pass (a BalancesOnly record needs its row's latest record then
  // too). Under queueLock_.
  AccountsRowIndex queuedRows_;
  size_t mergeFrom_ = SIZE_MAX;
  size_t mergeEnd_ = 0;
  WriterSleep writerSleep_;  // under queueLock_
  // The event lines held with their groups, as the transactions are: lines_ (every thread appends,
  // under queueLock_) with, per group, the count of records queued up to its end and the lines'
  // end; the writer takes them with the records. takenLinesWritten_ bytes of the taken block are in
  // the event log, takenLinesStored_ of them stored with their pass (the writing thread's;
  // takenLinesStored_ is changed under queueLock_ too, for Unwritten).
  std::string lines_;
  std::vector<std::pair<size_t, size_t>> lineMarks_;
  // The transactions, in slots as the player data's queue keeps them, queued_ of them in use; each
  // with its mark, the number of records of its block queued before it. A group's slots are taken
  // under queueLock_ and filled right after it (fills_). The writer takes them with the records (the
  // two blocks change places), written from takenTransactionsDone_ on.
  // (Slots in blocks, which a growing queue never moves.)
  using TransactionSlots = std::deque<PlayerDataRecord>;
  TransactionSlots transactions_;
  std::vector<size_t> transactionMarks_;
  size_t queuedTransactions_ = 0;
  // The Appends outside a batch whose transactions are going into the slots they took (after
  // queueLock_, which they took the slots under): the writer takes the slots only once they are
  // filled.
  std::atomic<int> fills_{0};
  alignas(64) std::vector<AccountsRecord> taken_;
  size_t takenDone_ = 0;
  size_t takenLeft_ = 0;
  AccountsCoalescer coalescer_;
  std::vector<bool> skip_;
  TransactionSlots takenTransactions_;
  std::vector<size_t> takenTransactionMarks_;
  size_t takenTransactionsUsed_ = 0;
  size_t takenTransactionsDone_ = 0;
  size_t takenTransactionsLeft_ = 0;  // under queueLock_, for the counts
  // Written under queueLock_; DBReady reads it without the lock (every balance change asks). Set to
  // Loaded or from Loaded under the money lock too (RowEpoch).
  alignas(64) std::atomic<State> state_{State::Created};
  // Raised under the money lock and queueLock_.
  std::atomic<uint64_t> rowEpoch_{1};
  // The times the writer took the queue, and how many of those blocks are wholly written (or saved
  // for recovery); both written under queueLock_.
  std::atomic<uint64_t> queueTakes_{0};
  std::atomic<uint64_t> takesWritten_{0};
  std::string loadFailure_ = "Accounts.db has not been loaded";
  bool failed_ = false;              // the writer stopped for a failure
  bool recoveryErrorLogged_ = false;
  uint64_t written_ = 0;
  uint64_t savedForRecovery_ = 0;
  std::atomic<int64_t> transactionsWritten_{0};
  std::atomic<int64_t> transactionsTaken_{0};
  int64_t transactionsDeleted_ = 0;  // the writer's own
  std::vector<std::pair<std::string, std::string>> adminProfiles_;
  // The writing thread's own (ReserveAhead grows its room off the lock); its size is kept in
  // takenLinesBytes_ under queueLock_ for the counts.
  std::string takenLines_;
  size_t takenLinesBytes_ = 0;
  std::vector<std::pair<size_t, size_t>> takenLineMarks_;
  size_t takenLineMarksDone_ = 0;
  size_t takenLinesWritten_ = 0;
  size_t takenLinesStored_ = 0;
  HeldEventLines heldLines_;
  // The pass of the lines written last, and the last one stored (the writing thread's).
  uint64_t linesPass_ = 0;
  uint64_t linesPassStored_ = 0;
  // The most a take brought so far (the writing thread's, for ReserveAhead).
  size_t peakTransactions_ = 0;
  size_t peakLineBytes_ = 0;
  size_t peakLineMarks_ = 0;
};

// Created when the program loads; never freed (threads may queue until the process ends).
extern TAccountsManager* AccountsManager;
