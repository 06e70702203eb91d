#pragma once
// PlayerData.db: the player records that are not part of the account: the notes each player keeps
// about other players (colour label, chat block, the note in the scrambled form NoteEncrypt makes),
// each player's client settings (one JSON object text), and the transaction history of both balances
// and of tickets. One global object, PlayerData, owns the file.
//
// Writes never touch the file in the caller's thread: each is queued as a record and written by the
// writer "DX_PlayerData", which writes the queue in one transaction every 100 ms (at once again
// while a pass's worth is still waiting). With nothing queued and no transaction to copy it sleeps;
// the first record queued, or Accounts.db's next stored transactions, wake it to start its 100 ms
// (accounts/WriterSleep.h). Reads run in the caller's thread under the file's lock
// (they see what the writer has committed).
//
// As with Accounts.db, nothing queued is dropped without a word: records leave the queue only after
// the transaction that wrote them committed; a failure stops the writer for good ("FATAL DATABASE
// ERROR - Restart Server: " + reason), and from then on what is queued goes to the recovery file
// "PlayerData.db-recovery", which the next start applies before the store is used.
//
// The transactions of the balance and ticket changes reach Accounts.db with their changes, in its
// PendingTransactions (accounts/TAccountsManager.h). The writer copies them from there (the file
// attached to its connection as "Accounts"), in their order, and stores in the same transaction the
// Seq it got to (Meta "PendingTransactionsTaken"), which it then tells the accounts store so that
// the copied rows go. The open copies what the last run left before anything else, so after any
// kill the transaction list agrees with the balances.
//
//   Meta (Name TEXT PRIMARY KEY, Value TEXT): "Version" = "7.00"
//   Notes (Author, Subject, Color, Chat, Note; PRIMARY KEY (Author, Subject)); the Subject "*labels*"
//     holds the author's eleven label names as a JSON array, stored like a note
//   Settings (Player TEXT PRIMARY KEY, Value TEXT)
//   Transactions (Date, Player, Currency, Change, Balance, Source), index Date_Player (Date, Player)
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/JournalFile.h"
#include "accounts/PlayerDataRecord.h"
#include "accounts/WriterSleep.h"
#include "base/TStoreFile.h"

struct AccountTransaction;
struct AccountTransactionView;
class TPlayerDataThread;
class TSQLite3Statement;

// "AddTransaction" ... "SaveSettings".
const char* PlayerDataRecordKindName(PlayerDataRecordKind kind);
// The kind's statement and the number of values it binds.
const char* PlayerDataRecordStatement(PlayerDataRecordKind kind);
size_t PlayerDataRecordValueCount(PlayerDataRecordKind kind);

// The scrambling of this system's own for stored notes (not a cipher): each UTF-8 byte i (from 0)
// exclusive-ored with (i + 1) mod 256, then Base64 with CR LF after every 76 characters (also after
// the last line when it is full). An empty note gives an empty text.
std::string NoteEncrypt(const std::string& Note);
// The reverse; line breaks are skipped and malformed UTF-8 comes back with U+FFFD. A text that is no
// Base64 at all (a labels row an import stored as a plain JSON array) comes back as it is.
std::string NoteDecrypt(const std::string& ENote);

class TPlayerData {
 public:
  static constexpr const char* kRecoveryFileName = "PlayerData.db-recovery";
  // Records a pass writes in one transaction at most; passes follow one another without the 100 ms
  // wait while at least this many are queued.
  static constexpr size_t kMaxPassRecords = 50000;
  // Page size of a PlayerData.db this store creates; an existing file keeps its own.
  static constexpr int kNewPageSize = 65536;

  TPlayerData();
  ~TPlayerData();
  TPlayerData(const TPlayerData&) = delete;
  TPlayerData& operator=(const TPlayerData&) = delete;

  // Opens (or creates) DataFolder + "PlayerData.db", applies a recovery file left by the last run,
  // starts the writer and takes over the accounts' transaction records. False (the reason logged as
  // an error) for a file of another version or without one, or a missing file while a recovery file
  // waits: the store then stays not ready and the file untouched. A failure of the library raises
  // (the start-up logs "Error opening PlayerData.db: " + message and ends).
  bool OpenDB();
  bool DBReady() const;
  // The service stop: ends the writer after it wrote what is queued (or saved it to the recovery
  // file) and closes the file. Records queued afterwards go straight to the recovery file.
  void Close();

  // ---- queueing (each returns at once; nothing while the store is not ready)
  // Only when DBTransLog is Yes; stamped with the local time now.
  void AddTransaction(const std::string& Player, const std::string& Currency, const std::string& Change,
                      const std::string& Balance, const std::string& Source);
  // A transaction recorded by a balance or ticket operation, with its own time (DBTransLog applies).
  void QueueTransaction(AccountTransaction&& t);
  void QueueTransaction(const AccountTransactionView& t);
  // The notes the player wrote; with SubjectToo also the notes about the player.
  void DeleteNotes(const std::string& Player, bool SubjectToo);
  void DeleteSettings(const std::string& Player);
  void DeleteTransactions(const std::string& Player);
  // Only when DBTransDays is not 0: the transactions older than DBTransDays x 24 hours.
  void ExpireTransactions();
  // A note with Color "0", Chat "Yes" and no text is removed; otherwise stored, scrambled by
  // NoteEncrypt when Encrypt (else Note is taken as already scrambled).
  void SaveNote(const std::string& Author, const std::string& Subject, const std::string& Color,
                const std::string& Chat, const std::string& Note, bool Encrypt);
  // The author's label names as the "*labels*" note: padded with empty names to ten, after the
  // empty first entry the stored list begins with; no names at all removes the note.
  void SaveLabels(const std::string& Author, std::vector<std::string> Labels, bool Encrypt);
  void SaveSettings(const std::string& Player, const std::string& Value);

  // ---- reading (an exception is logged as "PlayerData.X error: " + message; what was read so far
  // is returned)
  // The author's notes: four JSON arrays, row by row (the "*labels*" row too), the notes unscrambled.
  // Returns the number of rows; "[]" four times and 0 while not ready.
  int GetNotes(const std::string& Author, std::string& Subject, std::string& Color, std::string& Chat,
               std::string& Note);
  // The same for the API and the export: the rows other than "*labels*" as lists, notes in their
  // stored (scrambled) form; Labels gets the label names one per line.
  int GetNotesAPI(const std::string& Author, std::vector<std::string>& Subject, std::vector<std::string>& Color,
                  std::vector<std::string>& Chat, std::vector<std::string>& Note, std::vector<std::string>& Labels);
  // The player's client settings; "{}" when none.
  std::string GetSettings(const std::string& Player);
  // The transactions from DateStart to DateEnd (texts "YYYY-MM-DD HH:MM:SS", both ends included), of
  // one player (Account trimmed, any case) or of all when it is empty; six JSON arrays row by row,
  // the dates as UTC when UTC. Returns the number of rows.
  int GetTransactions(const std::string& DateStart, const std::string& DateEnd, const std::string& Account, bool UTC,
                      std::string& Date, std::string& Player, std::string& Currency, std::string& Change,
                      std::string& Balance, std::string& Source);

  // ---- other
  bool QueueReady();
  size_t QueueCount();
  // True holds every write back until the matching false (the console copies the file meanwhile).
  void LockDatabase(bool DBLock);
  // "", "PlayerData.db not open", or the vacuum error text.
  std::string Vacuum();

  // Waits (at most timeoutMs) until nothing is queued, here or in Accounts.db's queue, and every
  // transaction Accounts.db holds is copied; true when so.
  bool WaitWritten(int timeoutMs);
  // Waits until what the calling thread queued since its last call is stored (true at once when
  // nothing): the console and the API answer once their command's changes are. False when the
  // writer cannot store it (failed, with the recovery file failing too), when the service stops
  // meanwhile, or when a change of this thread could not be queued (the store not ready).
  bool WaitThreadQueuedWritten();
  // The writer stopped for a database failure.
  bool WriterFailed();
  // Closes the file and forgets everything of the last open, so that a test can open again as a new
  // start would.
  void Reset();

  // Passes until nothing is queued; the writer stops between passes when asked to end, the service
  // stop (untilEmpty) does not.
  void WriteQueue(bool untilEmpty);
  // The writer thread's questions (WriterSleep): before its wait, whether it has nothing to do (it
  // then sleeps until woken); at its pass, whether the pass writes.
  bool WriterMaySleep();
  bool WriterPassDue();
  // Accounts.db stored transactions for this store to copy: wakes a sleeping writer.
  void WakeForTransactions();

 private:
  enum class State { Created, Ready, Refused, Closed };
  struct Statements;

  void Queue(PlayerDataRecordKind kind, std::vector<std::string> values);
  enum class Pass { Done, Backlog, Failed };
  // One transaction: Failed after a failure (the writer has stopped), Backlog when a pass's worth
  // of records is still waiting.
  Pass WritePass();
  bool SaveToRecovery();
  // Records queued and not yet written (under queueLock_).
  size_t Unwritten() const { return queued_ + takenLeft_; }
  // Accounts.db holds transactions this store has not yet copied.
  bool TransactionsPending() const;
  // Attaches the loaded Accounts.db when it is not (or another one is) attached; under the file's
  // lock, outside a transaction. False when no accounts store is loaded.
  bool AttachAccounts(TSQLite3Database& db);
  // Inside the pass's transaction: copies the pending transactions after transactionsTaken_ and
  // stores how far it got; `to` gets that Seq.
  std::string CopyPendingTransactions(TSQLite3Database& db, int64_t& to);
  // The open's copy of what the last run left, in a transaction of its own.
  void TakeOverPendingTransactions();
  // Under queueLock_: the queue's next free slot (its texts kept from an earlier record, for their
  // buffers); the caller fills it and counts it in queued_.
  PlayerDataRecord& NextSlot();
  void ApplyRecovery(TSQLite3Database& db);

  TStoreFile file_;
  std::unique_ptr<Statements> statements_;  // under file_'s lock
  std::unique_ptr<JournalFile> recovery_;
  std::unique_ptr<TPlayerDataThread> thread_;

  mutable std::mutex queueLock_;
  std::condition_variable queueChanged_;
  // Every thread fills the slots of queue_ in turn (queued_ of them in use); the writer takes the
  // whole queue at once as its block (taken_, the two swapped: takenUsed_ records, written from
  // takenDone_ on). Written slots are not freed but filled again once the block is the queue
  // again: the records' texts are copied into buffers that stay, so neither side allocates or frees
  // them once the slots are warm (a thread that frees what another allocated contends for the
  // other's heap). taken_, takenUsed_ and takenDone_ are the writing thread's only; takenLeft_ is
  // kept under queueLock_ for the counts.
  std::vector<PlayerDataRecord> queue_;
  size_t queued_ = 0;
  std::vector<PlayerDataRecord> taken_;
  size_t takenUsed_ = 0;
  size_t takenDone_ = 0;
  size_t takenLeft_ = 0;
  State state_ = State::Created;
  bool failed_ = false;
  bool recoveryErrorLogged_ = false;
  WriterSleep writerSleep_;  // under queueLock_
  // The times the writer took the queue, and how many of those blocks are wholly written (or saved
  // for recovery); both written under queueLock_.
  uint64_t queueTakes_ = 0;
  uint64_t takesWritten_ = 0;
  // The Seq of Accounts.db's pending transactions copied so far (written under the file's lock, by
  // the writing thread), and the attached file's path.
  std::atomic<int64_t> transactionsTaken_{0};
  std::string attached_;
};

// Created when the program loads; never freed (threads may queue until the process ends).
extern TPlayerData* PlayerData;
