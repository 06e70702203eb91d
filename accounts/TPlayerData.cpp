/*
 * Stores player notes, settings and balance transactions in PlayerData.db. Calling threads only
 * put change records into a memory queue; a writer thread takes the queue as a block and writes it
 * in passes, while the Get methods read the file itself and so do not see a change still queued.
 * Transactions also arrive as rows of Accounts.db, copied behind a mark that is saved with them.
 * When a pass fails, or a change comes after Close, records go to a recovery file that the next
 * OpenDB applies first. queueLock_ guards the queue and the state, the file's guard the database.
 */
#include "accounts/TPlayerData.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <stdexcept>
#include <utility>

#include "accounts/AccountTransactions.h"
#include "accounts/StoreWritePass.h"
#include "accounts/TAccountsManager.h"
#include "accounts/TPlayerDataThread.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/Json.h"
#include "base/LogSink.h"
#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "crashreport/CallStack.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

// Constructed before closeAtExit further down and not deleted here, so the Close at process end
// still finds a live object.
TPlayerData* PlayerData = new TPlayerData;

namespace {

const char kFileName[] = "PlayerData.db";
// The Subject under which an author's label names are kept as one more row of Notes. With the key
// (Author, Subject) there is one such row per author. GetNotesAPI takes it out of the notes;
// GetNotes returns it among them.
const char kLabels[] = "*labels*";
const std::string kMissingWithRecovery =
    std::string("PlayerData.db is missing while ") + TPlayerData::kRecoveryFileName +
    " holds changes that were never written to it; restore PlayerData.db (or move the recovery file away) and restart";

// Name is what the recovery file stores for a record, so a renamed kind makes ApplyRecovery reject
// a file written under the old name. Values is the number of "?" in Statement.
struct KindInfo {
  const char* Name;
  size_t Values;
  const char* Statement;
};
// Indexed by the enum's value: the entries must stand in the order of PlayerDataRecordKind, or
// records run another kind's statement.
const KindInfo kKinds[kPlayerDataRecordKinds] = {
    {"AddTransaction", 6,
     "INSERT INTO Transactions (Date, Player, Currency, Change, Balance, Source) VALUES(?, ?, ?, ?, ?, ?)"},
    {"DeleteNotes", 1, "DELETE FROM Notes WHERE Author = ?"},
    {"DeleteNotesSubject", 2, "DELETE FROM Notes WHERE Author = ? OR Subject = ?"},
    {"DeleteSettings", 1, "DELETE FROM Settings WHERE Player = ?"},
    {"DeleteTransactions", 1, "DELETE FROM Transactions WHERE Player = ?"},
    {"ExpireTransactions", 1, "DELETE FROM Transactions WHERE Date < ?"},
    {"SaveNote", 5, "REPLACE INTO Notes (Author, Subject, Color, Chat, Note) VALUES(?, ?, ?, ?, ?)"},
    {"SaveNoteDelete", 2, "DELETE FROM Notes WHERE Author = ? AND Subject = ?"},
    {"SaveSettings", 2, "REPLACE INTO Settings (Player, Value) VALUES(?, ?)"},
};

// Exact, case-sensitive match. On false, kind is left as it was, so the caller must not read it.
bool KindFromName(const std::string& name, PlayerDataRecordKind& kind) {
  for (int k = 0; k < kPlayerDataRecordKinds; ++k)
    if (name == kKinds[k].Name) {
      kind = static_cast<PlayerDataRecordKind>(k);
      return true;
    }
  return false;
}


bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string QuotedArray(const std::vector<std::string>& items) { return JsonArray(items, true); }

// At process end the writer writes what is still queued before the program's objects go (the service
// stop has normally done so already).
struct CloseAtExit {
  // Does nothing after a normal service stop, because Close returns at once unless the state is
  // Ready.
  ~CloseAtExit() { PlayerData->Close(); }
} closeAtExit;

}  // namespace


const char* PlayerDataRecordKindName(PlayerDataRecordKind kind) { return kKinds[static_cast<int>(kind)].Name; }
const char* PlayerDataRecordStatement(PlayerDataRecordKind kind) { return kKinds[static_cast<int>(kind)].Statement; }
size_t PlayerDataRecordValueCount(PlayerDataRecordKind kind) { return kKinds[static_cast<int>(kind)].Values; }

// ---- notes' scrambled form

std::string NoteEncrypt(const std::string& Note) {
  // Each byte is XORed with its position counted from 1 (modulo 256, so byte 256 stays as it is),
  // then the whole is put into Base64. "AB" is 41 42 in hex; XOR 1 and 2 gives 40 40, stored as
  // "QEA=". The XOR is its own inverse, so NoteDecrypt applies the same one.
  if (Note.empty()) return "";
  std::string bytes = Note;
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ static_cast<unsigned char>((i + 1) % 256));
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock appends: 4 bytes need 4 * 2 + 1 = 9. The returned length leaves the NUL out,
  // and the resize drops it.
  std::string b64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  b64.resize(static_cast<size_t>(n));
  std::string out;
  out.reserve(b64.size() + b64.size() / 38 + 2);
  for (size_t i = 0; i < b64.size(); i += 76) {
    out.append(b64, i, 76);
    // A line break follows every full line of 76, the last one too: 76 characters end in a break,
    // 80 become 76, a break and 4 without one.
    if (i + 76 <= b64.size()) out += "\r\n";
  }
  return out;
}

std::string NoteDecrypt(const std::string& ENote) {
  // Takes out the line breaks, checks the Base64, decodes and undoes the XOR. Text that is not
  // strict Base64, such as a note saved without Encrypt that holds spaces, is returned unchanged.
  if (ENote.empty()) return "";
  std::string b64;
  b64.reserve(ENote.size());
  for (char c : ENote)
    if (c != '\r' && c != '\n') b64 += c;
  if (b64.empty()) return "";
  // Strict Base64: whole groups of four, the alphabet, "=" only as the last one or two characters.
  bool ok = b64.size() % 4 == 0;
  size_t pad = 0;
  for (size_t i = 0; ok && i < b64.size(); ++i) {
    const char c = b64[i];
    if (c == '=') {
      // "=" is accepted at the last place, or at the one before it when another "=" follows:
      // "QQ==" passes, "Q=A=" stops at its second character.
      ok = i + 2 >= b64.size() && (i + 1 == b64.size() || b64[i + 1] == '=');
      ++pad;
    } else {
      ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    }
  }
  if (!ok || pad > 2) return ENote;
  std::string bytes(b64.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  if (n < 0) return ENote;
  // EVP_DecodeBlock counts padding as zero bytes and so returns a multiple of three. "QEA=" gives
  // 3, less one "=" leaves the 2 real bytes.
  bytes.resize(static_cast<size_t>(n) - pad);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ static_cast<unsigned char>((i + 1) % 256));
  return ToValidUtf8(bytes);
}

// ---- the store

namespace {

// Transactions come in long runs (every balance change records one): kTransactionsPerStep of them
// go into the table with one step of a statement of that many rows, in their order.
constexpr size_t kTransactionsPerStep = 32;


}  // namespace

// The statements of one open connection, prepared once and reused by the passes and by
// ApplyRecovery. They must be destroyed before the file is closed.
struct TPlayerData::Statements {
  std::unique_ptr<TSQLite3Statement> ByKind[kPlayerDataRecordKinds];
  std::unique_ptr<TSQLite3Statement> Transactions;  // kTransactionsPerStep rows
  explicit Statements(TSQLite3Database& db) {
    // SQLite compiles a statement against tables that exist, so this can only run once the file
    // has its tables; OpenDB builds it in Load's callback.
    for (int k = 0; k < kPlayerDataRecordKinds; ++k) ByKind[k] = db.Prepare(kKinds[k].Statement);
    Transactions = db.Prepare(TransactionRowsStatement("Transactions", kTransactionsPerStep));
  }
  TSQLite3Statement& For(PlayerDataRecordKind kind) { return *ByKind[static_cast<int>(kind)]; }
  // Must agree with Rows: both choose the many-row form for AddTransaction alone, where one step
  // takes 32 * 6 = 192 bound values. For always gives the one-row form, which a shorter run needs.
  size_t RowsPerStep(PlayerDataRecordKind kind) const {
    return kind == PlayerDataRecordKind::AddTransaction ? kTransactionsPerStep : 1;
  }
  size_t ValuesPerRow(PlayerDataRecordKind kind) const { return PlayerDataRecordValueCount(kind); }
  TSQLite3Statement& Rows(PlayerDataRecordKind kind) {
    return kind == PlayerDataRecordKind::AddTransaction ? *Transactions : For(kind);
  }
  // SQLite keeps a statement's bound values after a reset; without this the last rows' values
  // would stay held by the idle statements.
  void ClearBindings() {
    for (auto& st : ByKind)
      if (st) st->ClearBindings();
    if (Transactions) Transactions->ClearBindings();
  }
};

// Notes and Settings have primary keys, so their REPLACE statements can run twice with the same
// result. Transactions has none: a row stored twice shows twice, which is why the copy mark is
// committed together with the rows and an applied recovery file is removed. Dates are text, and
// both the expiry and the range reads compare them as text.
TPlayerData::TPlayerData()
    : file_({.FileName = kFileName,
             .CreateTables = {"CREATE TABLE Notes (Author TEXT, Subject TEXT, Color TEXT, Chat TEXT, Note TEXT, "
                              "PRIMARY KEY (Author, Subject))",
                              "CREATE TABLE Settings (Player TEXT PRIMARY KEY, Value TEXT)",
                              "CREATE TABLE Transactions (Date TEXT, Player TEXT, Currency TEXT, Change TEXT, "
                              "Balance TEXT, Source TEXT)",
                              "CREATE INDEX Date_Player ON Transactions (Date, Player)"},
             // Transactions only grow at their end: large pages take a pass's rows in few journal
             // frames (each a write, read back and written again by the checkpoint).
             .NewPageSize = kNewPageSize,
             // A pass (kMaxPassRecords transactions at most) is held until its commit, so its pages
             // are written once; between passes the cache keeps the library's default, not every
             // page of the file's growing end (a 16 MiB cache grew the server for hours).
             .HoldUntilCommit = true}) {}

TPlayerData::~TPlayerData() { Close(); }

// True from a successful OpenDB until Close. A failed writer does not change it, so reads go on
// after WriterFailed turns true.
bool TPlayerData::DBReady() const {
  std::lock_guard<std::mutex> lk(queueLock_);
  return state_ == State::Ready;
}

// The order matters: the recovery file's changes go in before the state becomes Ready, so no newer
// change can be queued ahead of them, and the writer thread starts last. A refusal is logged and
// gives false; a failure while loading or recovering is thrown on. Both leave the state Refused,
// in which Queue drops changes. A second call on a ready store returns true and does nothing.
bool TPlayerData::OpenDB() {
  {
    std::lock_guard<std::mutex> lk(queueLock_);
    if (state_ == State::Ready) return true;
  }
  const std::string folder = GlobalVar->DataFolder();
  recovery_ = std::make_unique<JournalFile>(folder + kRecoveryFileName, "Cardhall player data recovery 1",
                                            "the player data");
  auto refuse = [this](const std::string& reason) {
    LogError(reason);
    std::lock_guard<std::mutex> lk(queueLock_);
    state_ = State::Refused;
    return false;
  };
  // Tested before Load because Load may create the database: a fresh empty file would then stand
  // where the operator is asked to restore the old one.
  if (recovery_->Exists() && !TStoreFile::HoldsSomething(folder + kFileName)) return refuse(kMissingWithRecovery);

  std::string refusal;
  try {
    bool created = false;
    refusal = file_.Load(folder, [&](TSQLite3Database& db, bool isNew) {
      // A file made afresh has nothing the recovery file's changes could belong to.
      if (isNew && recovery_->Exists()) return kMissingWithRecovery;
      created = isNew;
      // Prepared inside Load, before the recovery, because ApplyRecovery runs its records through
      // these statements.
      statements_ = std::make_unique<Statements>(db);
      return std::string();
    });
    if (refusal.empty() && !created && recovery_->Exists()) {
      TStoreFile::TGuard g = file_.Guard();
      ApplyRecovery(file_.DB(g));
    }
  } catch (...) {
    TStoreFile::TGuard g = file_.Guard();
    // Statements go before the connection they were prepared on, since SQLite cannot fully close a
    // connection that still has some.
    statements_.reset();
    file_.Close(g);
    // Here the queue lock is taken while the file's guard is held. No method here asks for the
    // guard while holding the queue lock; doing so could deadlock against this order.
    std::lock_guard<std::mutex> lk(queueLock_);
    state_ = State::Refused;
    throw;
  }
  if (!refusal.empty()) {
    TStoreFile::TGuard g = file_.Guard();
    statements_.reset();
    return refuse(refusal);
  }
  {
    std::lock_guard<std::mutex> lk(queueLock_);
    // From here on changes are accepted although no writer runs yet. They wait in the queue
    // without a wake-up while thread_ is null, and WriterMaySleep counts them once the thread is
    // running.
    state_ = State::Ready;
  }
  // What the last run stored with its balance changes but had not copied yet comes first.
  TakeOverPendingTransactions();
  {
    // Under the lock: the threads that queue wake the writer through it.
    std::lock_guard<std::mutex> lk(queueLock_);
    writerSleep_.Forget();
    thread_ = std::make_unique<TPlayerDataThread>(*this);
  }
  thread_->Start();
  return true;
}

bool TPlayerData::TransactionsPending() const {
  // Compares the highest transaction number written to Accounts.db with the highest copied here:
  // 120 written and 100 taken means that 101 to 120 are still to come. Nothing is read from either
  // file.
  return AccountsManager->TransactionsWritten() > transactionsTaken_.load(std::memory_order_acquire);
}

// Makes Accounts.db readable through this connection and loads the copy mark. The caller holds the
// file's guard and has no transaction open, because SQLite refuses to detach in the middle of one.
// False means that there is no accounts file to attach; the same path again costs nothing.
bool TPlayerData::AttachAccounts(TSQLite3Database& db) {
  const std::string path = AccountsManager->FilePath();
  if (path.empty()) return false;
  if (path == attached_) return true;
  if (!attached_.empty()) {
    db.Execute("DETACH DATABASE Accounts;");
    // Cleared before the new attach: if that throws, the empty name makes CopyPendingTransactions
    // copy nothing instead of querying a database that is no longer attached.
    attached_.clear();
  }
  auto attach = db.Prepare("ATTACH DATABASE ? AS Accounts");
  attach->BindText(1, path);
  if (attach->Step() != SQLITE_DONE) throw ESQLite3Error("SQLite3 error: " + db.ErrorMessage());
  attach.reset();
  attached_ = path;
  int64_t taken = 0, highest = 0;
  {
    auto meta = db.Prepare("SELECT Value FROM main.Meta WHERE Name = 'PendingTransactionsTaken'");
    if (meta->Step() == SQLITE_ROW) taken = TextToInt64(meta->ColumnText(0), 0);
  }
  {
    // sqlite_sequence keeps the highest number ever given even after rows are deleted, which
    // max(Seq) would not. With a mark of 500 and all rows removed it still says 500, and the mark
    // holds. A restored file that says 40 is below the mark, so copying starts again from 0.
    auto seq = db.Prepare("SELECT seq FROM Accounts.sqlite_sequence WHERE name = 'PendingTransactions'");
    if (seq->Step() == SQLITE_ROW) highest = seq->ColumnInt64(0);
  }
  // Numbers below the mark are another Accounts.db's (a new or restored file): every row it holds
  // is one this store has not seen.
  if (highest < taken) taken = 0;
  transactionsTaken_.store(taken, std::memory_order_release);
  AccountsManager->TransactionsTaken(taken);
  return true;
}

// Runs inside the caller's transaction and returns an error text, empty when all went well. The
// rows and the new mark go into the same commit, so a crash leaves both or neither and no
// transaction is copied twice. With the mark at 100 and a highest number of 103, rows 101 to 103
// are copied and "103" is stored. The caller may publish the number in to only after the commit;
// transactionsTaken_ is not changed here.
std::string TPlayerData::CopyPendingTransactions(TSQLite3Database& db, int64_t& to) {
  const int64_t from = transactionsTaken_.load(std::memory_order_relaxed);
  to = from;
  if (attached_.empty()) return std::string();
  auto last = db.Prepare("SELECT max(Seq) FROM Accounts.PendingTransactions");
  if (last->Step() != SQLITE_ROW) return "PlayerData.db write error: " + db.ErrorMessage();
  // max() of an empty table is one row holding NULL, which reads as 0, so there is nothing to
  // copy.
  const int64_t highest = last->ColumnInt64(0);
  last.reset();
  if (highest <= from) return std::string();
  // The upper bound limits the copy to the rows that the mark stored below will cover; anything
  // later waits for the next pass.
  auto copy = db.Prepare(
      "INSERT INTO main.Transactions (Date, Player, Currency, Change, Balance, Source) SELECT Date, Player, Currency, "
      "Change, Balance, Source FROM Accounts.PendingTransactions WHERE Seq > ?1 AND Seq <= ?2 ORDER BY Seq");
  copy->BindInt64(1, from);
  copy->BindInt64(2, highest);
  if (copy->Step() != SQLITE_DONE) return "PlayerData.db write error: " + db.ErrorMessage();
  auto mark = db.Prepare("REPLACE INTO main.Meta (Name, Value) VALUES('PendingTransactionsTaken', ?)");
  mark->BindText(1, IntText(highest));
  if (mark->Step() != SQLITE_DONE) return "PlayerData.db write error: " + db.ErrorMessage();
  to = highest;
  return std::string();
}

// Called by OpenDB before the writer thread exists. A failure is only logged and the store still
// opens, since the rows stay in Accounts.db behind the unchanged mark.
void TPlayerData::TakeOverPendingTransactions() {
  std::string error;
  int64_t to = 0;
  {
    TStoreFile::TGuard g = file_.WriteGuard();
    if (!file_.Ready()) return;
    TSQLite3Database& db = file_.DB(g);
    try {
      if (!AttachAccounts(db)) return;
      db.BeginTransaction();
      error = CopyPendingTransactions(db, to);
      error = file_.CommitOrRollback(g, error);
    } catch (const std::exception& e) {
      error = std::string("PlayerData.db: ") + e.what();
      // An exception from the rollback itself is swallowed, so that the log shows the first error,
      // the one that explains the failure.
      try {
        file_.CommitOrRollback(g, error);
      } catch (...) {
      }
    }
  }
  if (!error.empty()) {
    // Left in Accounts.db: the writer's passes try again.
    LogError("PlayerData.db: the transactions stored with the last run's balance changes were not copied (" + error +
             ")");
    return;
  }
  transactionsTaken_.store(to, std::memory_order_release);
  AccountsManager->TransactionsTaken(to);
}

// Reads and checks every record before the first is applied, so a file with an unknown kind or a
// wrong number of values changes nothing. The records then run in file order in one transaction,
// because a later one may undo an earlier one, such as a SaveNoteDelete after a SaveNote. On an
// error the transaction is rolled back, the file stays and OpenDB fails.
void TPlayerData::ApplyRecovery(TSQLite3Database& db) {
  JournalFile::Contents contents = recovery_->Read();
  std::vector<PlayerDataRecordKind> kinds;
  for (const JournalFile::ReadRecord& r : contents.Records) {
    PlayerDataRecordKind kind;
    if (!KindFromName(r.Kind, kind) || r.Values.size() != PlayerDataRecordValueCount(kind))
      throw std::runtime_error(recovery_->Path() + " holds a record that is not a change of the player data");
    kinds.push_back(kind);
  }
  // The list can be empty, for example when the only record was cut short. The transaction is then
  // skipped, but the file is still removed.
  if (!kinds.empty()) {
    db.BeginTransaction();
    for (size_t k = 0; k < kinds.size(); ++k) {
      const std::vector<std::string>& values = contents.Records[k].Values;
      TSQLite3Statement& st = statements_->For(kinds[k]);
      for (size_t i = 0; i < values.size(); ++i) st.BindText(static_cast<int>(i) + 1, values[i]);
      const int rc = st.StepAndReset();
      if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        db.Rollback();
        throw ESQLite3Error("SQLite3 error: " + std::string(sqlite3_errstr(rc)) + " while applying " +
                                recovery_->Path(),
                            rc);
      }
    }
    db.Commit();
  }
  // Applied: the file must go now, or the next start would apply these older changes again.
  const std::string error = recovery_->Remove();
  if (!error.empty()) throw std::runtime_error(error);
  LogError("PlayerData.db: " + IntText(static_cast<int64_t>(kinds.size())) +
           " changes not written by the last run applied from " + kRecoveryFileName +
           (contents.CutShort ? " (the last one, cut short when the process ended, was left out)" : ""));
}

// ---- queueing

namespace {

// What the calling thread queued and WaitThreadQueuedWritten has not yet waited for: the take that
// holds its latest record (0 for none), and whether a change of it was not queued.
thread_local uint64_t t_queuedMark = 0;
thread_local bool t_notQueued = false;

}  // namespace

// Call with queueLock_ held. Gives the slot at queued_ without counting it: the caller raises
// queued_ after filling it, so a Set that throws leaves no half-filled record in the queue. Slots
// past queued_ are old records kept for their buffers: with 5 slots and 3 queued, the fourth is
// reused and nothing is allocated for the slot itself.
PlayerDataRecord& TPlayerData::NextSlot() {
  if (queued_ == queue_.size()) {
    // A pass's worth of room at once (its pages taken only as slots fill): the queue does not move
    // its slots while it grows.
    if (queue_.capacity() < kMaxPassRecords) queue_.reserve(kMaxPassRecords);
    queue_.emplace_back();
  }
  return queue_[queued_];
}

// The state decides where a change goes: Ready puts it into the queue, Closed appends it to the
// recovery file at once, and anything else drops it. No exception leaves this method; a caller
// that must know whether its change was kept asks WaitThreadQueuedWritten.
void TPlayerData::Queue(PlayerDataRecordKind kind, std::vector<std::string> values) {
  try {
    std::unique_lock<std::mutex> lk(queueLock_);
    if (state_ == State::Ready) {
      NextSlot().Set(kind, values);  // into the slot's buffer
      ++queued_;
      // The record will leave with the next take. After 7 takes the mark is 8, and the thread's
      // wait ends when takesWritten_ reaches 8.
      t_queuedMark = queueTakes_ + 1;
      if (thread_) writerSleep_.Queued(thread_->PauseEvent);
      return;
    }
    t_notQueued = true;
    if (state_ != State::Closed || !recovery_) return;  // not ready: nothing is stored
    // After the service stop nothing writes the file any more: straight to the recovery file.
    const std::string error = recovery_->Append({{PlayerDataRecordKindName(kind), &values, true}});
    if (error.empty()) {
      t_notQueued = false;
      return;
    }
    // Unlocked first, so that writing the log does not hold up other threads that queue.
    lk.unlock();
    LogError("PlayerData.db: a change made after the service stop could not be saved (" + error + ")");
  } catch (...) {
    t_notQueued = true;
  }
}

void TPlayerData::AddTransaction(const std::string& Player, const std::string& Currency, const std::string& Change,
                                 const std::string& Balance, const std::string& Source) {
  // Dated when the change is made, not when it is written, so a delay in the queue does not move
  // it.
  QueueTransaction(AccountTransaction{DateTimeText(19, Now()), Player, Currency, Change, Balance, Source});
}

void TPlayerData::QueueTransaction(AccountTransaction&& t) {
  // The views point into t, which lives until the call returns; the slot copies the text.
  QueueTransaction(AccountTransactionView{t.Date, t.Player, t.Currency, t.Change, t.Balance, t.Source});
}

// Does nothing while the DBTransLog setting is off. The Ready path does what Queue does without
// building six strings and a vector for each balance change. In any other state the call goes on
// to Queue, which looks at the state again because the lock was released in between.
void TPlayerData::QueueTransaction(const AccountTransactionView& t) {
  if (!SysVars::DBTransLog->bValue()) return;
  try {
    std::lock_guard<std::mutex> lk(queueLock_);
    if (state_ == State::Ready) {
      // Copied into the slot's buffer.
      NextSlot().Set(PlayerDataRecordKind::AddTransaction, t.Date, t.Player, t.Currency, t.Change, t.Balance,
                     t.Source);
      ++queued_;
      t_queuedMark = queueTakes_ + 1;
      if (thread_) writerSleep_.Queued(thread_->PauseEvent);
      return;
    }
  } catch (...) {
    return;
  }
  Queue(PlayerDataRecordKind::AddTransaction, {std::string(t.Date), std::string(t.Player), std::string(t.Currency),
                                               std::string(t.Change), std::string(t.Balance), std::string(t.Source)});
}

void TPlayerData::DeleteNotes(const std::string& Player, bool SubjectToo) {
  // The name is passed twice because the statement has two places: one removes the notes the
  // player wrote, the other the notes about the player. Either form also removes the player's own
  // labels row.
  if (SubjectToo)
    Queue(PlayerDataRecordKind::DeleteNotesSubject, {Player, Player});
  else
    Queue(PlayerDataRecordKind::DeleteNotes, {Player});
}

void TPlayerData::DeleteSettings(const std::string& Player) { Queue(PlayerDataRecordKind::DeleteSettings, {Player}); }

void TPlayerData::DeleteTransactions(const std::string& Player) {
  Queue(PlayerDataRecordKind::DeleteTransactions, {Player});
}

void TPlayerData::ExpireTransactions() {
  // A count below zero would put the cut-off in the future and take every row: only a positive
  // count of days expires anything.
  const int days = SysVars::DBTransDays->iValue();
  if (days <= 0) return;
  // Now() counts in days, so with 30 the cut-off is this time of day 30 days ago. A row dated
  // exactly at the cut-off stays.
  Queue(PlayerDataRecordKind::ExpireTransactions, {DateTimeText(19, Now() - days)});
}

void TPlayerData::SaveNote(const std::string& Author, const std::string& Subject, const std::string& Color,
                           const std::string& Chat, const std::string& Note, bool Encrypt) {
  // Colour "0", chat "Yes" and no text are the values of a player without a note, so the row is
  // deleted instead of stored. The texts must match exactly.
  if (Color == "0" && Chat == "Yes" && Note.empty()) {
    Queue(PlayerDataRecordKind::SaveNoteDelete, {Author, Subject});
    return;
  }
  Queue(PlayerDataRecordKind::SaveNote, {Author, Subject, Color, Chat, Encrypt ? NoteEncrypt(Note) : Note});
}

// No labels at all reach SaveNote as an empty default note, which deletes the row. Otherwise the
// list is filled up to ten names and an empty one is put in front: a single "Fish" is stored as
// "", "Fish" and nine empty names, eleven in all. A list longer than ten is not cut.
void TPlayerData::SaveLabels(const std::string& Author, std::vector<std::string> Labels, bool Encrypt) {
  if (Labels.empty()) {
    SaveNote(Author, kLabels, "0", "Yes", "", Encrypt);
    return;
  }
  while (Labels.size() < 10) Labels.emplace_back();
  Labels.insert(Labels.begin(), std::string());
  SaveNote(Author, kLabels, "0", "Yes", JsonArray(Labels, true), Encrypt);
}

void TPlayerData::SaveSettings(const std::string& Player, const std::string& Value) {
  Queue(PlayerDataRecordKind::SaveSettings, {Player, Value});
}

bool TPlayerData::QueueReady() {
  std::lock_guard<std::mutex> lk(queueLock_);
  return Unwritten() > 0;
}

// Includes the records that the writer has taken but not yet written, not just those still in the
// queue.
size_t TPlayerData::QueueCount() {
  std::lock_guard<std::mutex> lk(queueLock_);
  return Unwritten();
}

// ---- reading

int TPlayerData::GetNotes(const std::string& Author, std::string& Subject, std::string& Color, std::string& Chat,
                          std::string& Note) {
  // Fills four JSON arrays in step: entry i of each belongs to the same note, with its text
  // unscrambled. If the store is not ready the arrays are empty and the result is 0; after a read
  // error they hold what was read before it.
  std::vector<std::string> subjects, colors, chats, notes;
  if (DBReady()) {
    try {
      TStoreFile::TGuard g = file_.Guard();
      if (file_.Ready()) {
        auto st = file_.DB(g).Prepare("SELECT Subject, Color, Chat, Note FROM Notes WHERE Author = ?");
        st->BindText(1, Author);
        while (st->Step() == SQLITE_ROW) {
          subjects.push_back(st->ColumnText(0));
          colors.push_back(st->ColumnText(1));
          chats.push_back(st->ColumnText(2));
          notes.push_back(NoteDecrypt(st->ColumnText(3)));
        }
      }
    } catch (const std::exception& e) {
      LogError(std::string("PlayerData.GetNotes error: ") + e.what());
    }
  }
  Subject = QuotedArray(subjects);
  Color = QuotedArray(colors);
  Chat = QuotedArray(chats);
  Note = QuotedArray(notes);
  return static_cast<int>(subjects.size());
}

int TPlayerData::GetNotesAPI(const std::string& Author, std::vector<std::string>& Subject,
                             std::vector<std::string>& Color, std::vector<std::string>& Chat,
                             std::vector<std::string>& Note, std::vector<std::string>& Labels) {
  // Appends to the caller's vectors without clearing them. Unlike GetNotes, it hands out the note
  // text as stored, and the labels row goes to Labels and is not counted.
  int count = 0;
  if (!DBReady()) return 0;
  try {
    TStoreFile::TGuard g = file_.Guard();
    if (!file_.Ready()) return 0;
    auto st = file_.DB(g).Prepare("SELECT Subject, Color, Chat, Note FROM Notes WHERE Author = ?");
    st->BindText(1, Author);
    while (st->Step() == SQLITE_ROW) {
      const std::string subject = st->ColumnText(0);
      if (subject == kLabels) {
        // The player client stores its labels scrambled like a note, an import as the plain JSON
        // array: both read as the eleven names.
        std::string text = st->ColumnText(3);
        // "[" is not in the Base64 alphabet, so a text that begins with it cannot be the scrambled
        // form.
        if (!text.empty() && text[0] != '[') text = NoteDecrypt(text);
        if (!text.empty()) Labels = ParseJsonArray(text);
        continue;
      }
      Subject.push_back(subject);
      Color.push_back(st->ColumnText(1));
      Chat.push_back(st->ColumnText(2));
      Note.push_back(st->ColumnText(3));
      ++count;
    }
  } catch (const std::exception& e) {
    LogError(std::string("PlayerData.GetNotesAPI error: ") + e.what());
  }
  return count;
}

std::string TPlayerData::GetSettings(const std::string& Player) {
  // An empty JSON object stands for every case without a value: store not ready, no row, or a read
  // error. Callers can therefore always parse the result.
  if (!DBReady()) return "{}";
  try {
    TStoreFile::TGuard g = file_.Guard();
    if (!file_.Ready()) return "{}";
    auto st = file_.DB(g).Prepare("SELECT Value FROM Settings WHERE Player = ?");
    st->BindText(1, Player);
    if (st->Step() == SQLITE_ROW) return st->ColumnText(0);
  } catch (const std::exception& e) {
    LogError(std::string("PlayerData.GetSettings error: ") + e.what());
  }
  return "{}";
}

int TPlayerData::GetTransactions(const std::string& DateStart, const std::string& DateEnd, const std::string& Account,
                                 bool UTC, std::string& Date, std::string& Player, std::string& Currency,
                                 std::string& Change, std::string& Balance, std::string& Source) {
  // Both date bounds are inclusive and compared as text with the stored local dates; UTC changes
  // only the dates returned, not the bounds. An empty account gives every player's rows. The six
  // arrays run in step.
  std::vector<std::string> cols[6];
  if (DBReady()) {
    try {
      const std::string account = Trim(Account);
      // The database folds the case of ASCII letters only: a name with other letters is compared
      // here, by the same case fold as every player name.
      const bool inQuery = !account.empty() && IsAscii(account);
      std::string sql = "SELECT Date, Player, Currency, Change, Balance, Source FROM Transactions WHERE Date >= ? AND Date <= ?";
      if (inQuery) sql += " AND lower(Player) = ?";
      TStoreFile::TGuard g = file_.Guard();
      if (file_.Ready()) {
        auto st = file_.DB(g).Prepare(sql);
        st->BindText(1, DateStart);
        st->BindText(2, DateEnd);
        if (inQuery) st->BindText(3, LowerCase(account));
        while (st->Step() == SQLITE_ROW) {
          // Filters only names with letters outside ASCII. For those the query returns every
          // player's rows in the date range, so such a lookup reads more than one by a plain name.
          if (!account.empty() && !inQuery && !SameText(st->ColumnText(1), account)) continue;
          for (int c = 0; c < 6; ++c) cols[c].push_back(st->ColumnText(c));
          if (UTC) cols[0].back() = LocalToUTCText(cols[0].back(), 19);
        }
      }
    } catch (const std::exception& e) {
      LogError(std::string("PlayerData.GetTransactions error: ") + e.what());
    }
  }
  Date = QuotedArray(cols[0]);
  Player = QuotedArray(cols[1]);
  Currency = QuotedArray(cols[2]);
  Change = QuotedArray(cols[3]);
  Balance = QuotedArray(cols[4]);
  Source = QuotedArray(cols[5]);
  return static_cast<int>(cols[0].size());
}

// ---- the writer

bool TPlayerData::WriterMaySleep() {
  // A failed writer no longer copies from Accounts.db, so pending transactions must not count
  // then: they would keep it awake for ever.
  std::lock_guard<std::mutex> lk(queueLock_);
  return writerSleep_.MaySleep(Unwritten() == 0 && (failed_ || !TransactionsPending()));
}

bool TPlayerData::WriterPassDue() {
  std::lock_guard<std::mutex> lk(queueLock_);
  return writerSleep_.PassDue();
}

// Wakes the writer without queueing a record here; the writer finds the work through
// TransactionsPending.
void TPlayerData::WakeForTransactions() {
  std::lock_guard<std::mutex> lk(queueLock_);
  if (state_ == State::Ready && thread_) writerSleep_.Queued(thread_->PauseEvent);
}

// Runs on the writer's thread, and on the closing thread once that has stopped. Without untilEmpty
// it makes one pass and goes on only while a backlog remains; with it, it loops until nothing is
// left. Once a pass has failed, no call writes to the database again and the queue goes to the
// recovery file instead.
void TPlayerData::WriteQueue(bool untilEmpty) {
  for (;;) {
    bool failed, records;
    {
      std::lock_guard<std::mutex> lk(queueLock_);
      records = Unwritten() > 0;
      if (!records && (failed_ || !TransactionsPending())) return;
      failed = failed_;
    }
    // Kept to see whether the pass moved the mark. With no records and no accounts file attached,
    // WritePass would return Done each time and the untilEmpty loop of Close would never end.
    const int64_t copied = transactionsTaken_.load(std::memory_order_relaxed);
    const Pass pass = failed ? Pass::Failed : WritePass();
    // A pass that found transactions to copy but could not (no accounts store attached) waits for
    // the next one.
    if (!records && pass == Pass::Done && transactionsTaken_.load(std::memory_order_relaxed) == copied) return;
    if (pass == Pass::Failed) {
      // Stopped for good: from now on the queue goes to the recovery file.
      SaveToRecovery();
      return;
    }
    if (untilEmpty) continue;
    // Otherwise the next pass waits for the writer's interval, unless a backlog is waiting.
    if (pass != Pass::Backlog || (thread_ && thread_->Terminated())) return;
  }
}

// Writes at most kMaxPassRecords of the current block, and takes a new block only when the last is
// finished, so records keep their order. The slots from takenDone_ to takenUsed_ belong to the
// writer alone and are read without the lock; takenLeft_ repeats their number under the lock for
// other threads. A block of two and a half times the limit needs three passes.
TPlayerData::Pass TPlayerData::WritePass() {
  if (takenDone_ == takenUsed_) {
    // The last block is written: its slots become the queue's free ones (beyond a bound they are
    // freed, off the lock), and the queue becomes the next block.
    takenDone_ = takenUsed_ = 0;
    if (taken_.size() > 4 * kMaxPassRecords) {
      taken_.resize(kMaxPassRecords);
      taken_.shrink_to_fit();
    }
    std::lock_guard<std::mutex> lk(queueLock_);
    taken_.swap(queue_);
    // takenUsed_ was set to 0 above, so the swap also empties the queue's count. Only counts and
    // buffers change hands, so queueing threads wait very briefly whatever the block's size.
    std::swap(takenUsed_, queued_);
    takenLeft_ = takenUsed_;
    // Numbers the block, an empty one too. Its records carry this number or a lower one as their
    // mark, and records queued from now on get the next.
    ++queueTakes_;
  }
  const size_t end = std::min(takenUsed_, takenDone_ + kMaxPassRecords);
  const bool pending = TransactionsPending();
  if (end == takenDone_ && !pending) return Pass::Done;
  const std::span<const PlayerDataRecord> records(taken_.data() + takenDone_, end - takenDone_);

  std::string error;
  // Attached in a step of its own, before WriteStorePass begins its transaction. An error here
  // fails the whole pass, the queued records included.
  if (pending) {
    try {
      TStoreFile::TGuard g = file_.WriteGuard();
      if (file_.Ready()) AttachAccounts(file_.DB(g));
    } catch (const std::exception& e) {
      error = std::string("PlayerData.db write error: ") + e.what();
    }
  }
  // The copy works on a local number, published below only after the pass has succeeded, so a
  // failed pass leaves the old mark in force.
  int64_t copied = transactionsTaken_.load(std::memory_order_relaxed);
  if (error.empty())
    error = WriteStorePass(file_, statements_, "PlayerData.db", records, {},
                           [&](TSQLite3Database& db) { return CopyPendingTransactions(db, copied); }, {});
  if (error.empty() && copied > transactionsTaken_.load(std::memory_order_relaxed)) {
    transactionsTaken_.store(copied, std::memory_order_release);
    AccountsManager->TransactionsTaken(copied);
  }
  {
    std::lock_guard<std::mutex> lk(queueLock_);
    if (error.empty()) {
      takenDone_ = end;
      takenLeft_ = takenUsed_ - takenDone_;
      // Raised only with the block's last pass: a thread waiting for a record in the first pass of
      // a long block waits for all of it.
      if (takenLeft_ == 0) takesWritten_ = queueTakes_;
      queueChanged_.notify_all();
      return Unwritten() >= kMaxPassRecords ? Pass::Backlog : Pass::Done;
    }
    // Stays set until Reset, so the writer does not try the database again in this run.
    failed_ = true;  // every record of the pass stays queued
    queueChanged_.notify_all();
  }
  LogError("FATAL DATABASE ERROR - Restart Server: " + error);
  return Pass::Failed;
}

// Saves everything unwritten, oldest first, and runs where WriteQueue runs, since it uses the
// writer's block without the lock. With 10 records in the block, 4 of them written, and 3 in the
// queue, the 3 are moved behind the block and 9 are saved. False means that the append failed; the
// records stay in the block for the next try.
bool TPlayerData::SaveToRecovery() {
  {
    // Every record not yet written into the writer's block, oldest first.
    std::lock_guard<std::mutex> lk(queueLock_);
    ++queueTakes_;
    if (takenDone_ == takenUsed_) {
      takenDone_ = takenUsed_ = 0;
      taken_.swap(queue_);
      std::swap(takenUsed_, queued_);
    } else {
      for (size_t i = 0; i < queued_; ++i) {
        if (takenUsed_ == taken_.size()) taken_.emplace_back();
        std::swap(taken_[takenUsed_++], queue_[i]);
      }
      queued_ = 0;
    }
    takenLeft_ = takenUsed_ - takenDone_;
    if (takenLeft_ == 0) takesWritten_ = queueTakes_;
  }
  if (takenDone_ == takenUsed_ || !recovery_) return true;
  // The journal records hold pointers into this vector, so it is filled completely before the
  // first pointer is taken.
  std::vector<std::vector<std::string>> values;
  values.reserve(takenUsed_ - takenDone_);
  for (size_t i = takenDone_; i < takenUsed_; ++i) values.push_back(taken_[i].Values());
  std::vector<JournalFile::Record> records;
  for (size_t i = takenDone_; i < takenUsed_; ++i)
    records.push_back({PlayerDataRecordKindName(taken_[i].Kind), &values[i - takenDone_], true});
  const std::string error = recovery_->Append(records);
  if (!error.empty()) {
    bool first;
    {
      std::lock_guard<std::mutex> lk(queueLock_);
      // The writer tries again and again, so only the first failure of a series is logged. A
      // success clears the flag and logs that saving works again.
      first = !recoveryErrorLogged_;
      recoveryErrorLogged_ = true;
    }
    if (first)
      LogError("PlayerData.db: changes not written cannot be saved to " + recovery_->Path() + " (" + error +
               "); they stay in memory and are tried again");
    return false;
  }
  bool recovered;
  {
    std::lock_guard<std::mutex> lk(queueLock_);
    // A record in the recovery file counts as written: it survives the process, and waiting
    // threads are told so.
    takenDone_ = takenUsed_;
    takenLeft_ = 0;
    takesWritten_ = queueTakes_;
    recovered = std::exchange(recoveryErrorLogged_, false);
    queueChanged_.notify_all();
  }
  if (recovered)
    LogError("PlayerData.db: the changes not written are saved to " + recovery_->Path() +
             " again (the next start applies them)");
  return true;
}

// Waits for the calling thread's own changes since its last call, and clears both notes so the
// next call starts afresh. False means that a change was not queued, the store closed during the
// wait, or neither the database nor the recovery file takes the records.
bool TPlayerData::WaitThreadQueuedWritten() {
  const uint64_t mark = std::exchange(t_queuedMark, 0);
  const bool queued = !std::exchange(t_notQueued, false);
  if (mark == 0) return queued;
  std::unique_lock<std::mutex> lk(queueLock_);
  while (takesWritten_ < mark) {
    if (state_ != State::Ready) return false;
    // Nothing left unwritten: the writer took and wrote it.
    if (Unwritten() == 0) break;
    if (!thread_ || (failed_ && recoveryErrorLogged_)) return false;
    writerSleep_.WakeNow(thread_->PauseEvent);
    // The time limit makes the loop look again at changes that come without a notice, such as
    // Close setting the state.
    queueChanged_.wait_for(lk, std::chrono::milliseconds(100));
  }
  return queued;
}

bool TPlayerData::WaitWritten(int timeoutMs) {
  // The deadline is fixed before the accounts store is waited for, so both waits share timeoutMs.
  // Accounts.db comes first because its writes are what raise the number of transactions still to
  // copy.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The transactions come through Accounts.db: its queue first.
  if (!AccountsManager->WaitWritten(timeoutMs)) return false;
  std::unique_lock<std::mutex> lk(queueLock_);
  return queueChanged_.wait_until(lk, end, [this] {
    return Unwritten() == 0 && (state_ != State::Ready || failed_ || !TransactionsPending());
  });
}

bool TPlayerData::WriterFailed() {
  std::lock_guard<std::mutex> lk(queueLock_);
  return failed_;
}

// ---- service actions

void TPlayerData::LockDatabase(bool DBLock) { file_.LockDatabase(DBLock); }

std::string TPlayerData::Vacuum() { return file_.Vacuum(); }

void TPlayerData::Close() {
  {
    std::lock_guard<std::mutex> lk(queueLock_);
    if (state_ != State::Ready) return;
  }
  // The thread must have stopped before WriteQueue runs here: the block's slots have no lock and
  // allow one writer at a time.
  if (thread_) thread_->Stop();
  WriteQueue(true);
  size_t left;
  bool failed;
  {
    std::lock_guard<std::mutex> lk(queueLock_);
    state_ = State::Closed;
    writerSleep_.Forget();
    left = Unwritten();
    failed = failed_;
  }
  // Destroyed only after the state has left Ready. The threads that queue touch thread_ under the
  // lock and in the Ready state alone, so none can still be using it.
  thread_.reset();
  if (failed)
    LogError(std::string("PlayerData.db: changes not written to the database were saved to ") + kRecoveryFileName +
             "; the next start applies them");
  if (left)
    LogError("PlayerData.db: " + IntText(static_cast<int64_t>(left)) + " changes could be neither written nor saved to " +
             kRecoveryFileName + " and are lost");
  TStoreFile::TGuard g = file_.Guard();
  statements_.reset();
  file_.Close(g);
}

// Brings the object back to its first state after a full Close, so that OpenDB can load a store
// again.
void TPlayerData::Reset() {
  Close();
  std::lock_guard<std::mutex> lk(queueLock_);
  queue_.clear();
  taken_.clear();
  queued_ = takenUsed_ = takenDone_ = takenLeft_ = 0;
  transactionsTaken_.store(0);
  // Must be forgotten with the old connection. Otherwise AttachAccounts would find the same path,
  // take the database as attached on the new connection and never read the stored mark.
  attached_.clear();
  state_ = State::Created;
  failed_ = false;
  recoveryErrorLogged_ = false;
}
