#include "accounts/TAccountsManager.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <span>
#include <utility>

#include "accounts/AccountTransactions.h"
#include "accounts/AccountsBatch.h"
#include "accounts/HeldEventLines.h"
#include "accounts/StoreWritePass.h"
#include "accounts/StoredMoney.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsThread.h"
#include "accounts/THouseAccounts.h"
#include "accounts/TPlayerData.h"
#include "base/LogSink.h"
#include "base/Money.h"
#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "crashreport/CallStack.h"
#include "log/TLogData.h"
#include "platform/ThreadFrame.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

TAccountsManager* AccountsManager = new TAccountsManager;

namespace {

const char kFileName[] = "Accounts.db";
// Garbage values of single players logged one by one up to this many, then counted.
constexpr size_t kMaxPlayerWarnings = 100;
// The transactions stored with their balance changes until PlayerData.db has them (Seq never
// used twice, so that the player data's store can say how far it got).
const char kPendingTransactionsTable[] =
    "CREATE TABLE PendingTransactions (Seq INTEGER PRIMARY KEY AUTOINCREMENT, Date TEXT, Player TEXT, Currency TEXT, "
    "Change TEXT, Balance TEXT, Source TEXT)";
const std::string kMissingWithRecovery =
    std::string("Accounts.db is missing while ") + RecoveryFile::kFileName +
    " holds changes that were never written to it; restore Accounts.db (or move the recovery file away) and restart";
// Tables of at least this many players are read by several threads.
constexpr int64_t kParallelLoadRows = 50000;
// SaveAccounts waits for the writer above this many queued records.
constexpr size_t kSaveBackpressure = 100000;

std::vector<std::string> CreateTables() {
  std::vector<std::string> sql = {"CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT)"};
  std::string players = "CREATE TABLE Players (";
  for (int i = 0; i < kPlayersColumnCount; ++i)
    players += i == 0 ? std::string(kPlayersColumns[i]) + " TEXT PRIMARY KEY" : std::string(", ") + kPlayersColumns[i] + " TEXT";
  sql.push_back(players + ")");
  sql.push_back("CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT)");
  for (const char* row : kHouseRows) sql.push_back(std::string("INSERT INTO House (Name, Value) VALUES('") + row + "', '0')");
  sql.push_back(kPendingTransactionsTable);
  return sql;
}

// A transaction recorded by a balance or ticket operation: into the operation's batch, so that it
// is stored with the change it records.
void QueueTransactionRecord(const AccountTransactionView& t) {
  if (!SysVars::DBTransLog->bValue()) return;
  if (AccountsBatch::CollectTransaction(t)) return;
  AccountsManager->QueueTransaction(t);
}

// What the calling thread queued and WaitThreadQueuedWritten has not yet waited for: the mark of
// the take that holds its latest record (0 for none), and whether a change of it was not queued.
thread_local uint64_t t_queuedMark = 0;
thread_local bool t_notQueued = false;

// Append works out the hashes of this many rows of a group before the queue's lock (of the rest,
// under it), and fills this many of the queue's slots with the group's transactions after the lock
// (the rest, under it): a table's groups are smaller.
constexpr size_t kHashedAhead = 32;
constexpr size_t kFilledAfter = 16;

// The most room for event lines the writer makes ahead for the queue: a pass's worth of groups of
// a few lines each.
constexpr size_t kAheadLineBytes = 256 * TAccountsManager::kMaxPassRecords;

// The transactions of a pass go into PendingTransactions this many a step.
constexpr size_t kTransactionsPerStep = 32;

// A House row's stored balance (0 for a missing row or a value that is no amount, as the load reads it).
TMoney StoredHouseBalance(TSQLite3Database& db, std::string_view row) {
  auto st = db.Prepare("SELECT Value FROM House WHERE Name = ?");
  st->BindText(1, std::string(row));
  TMoney value;
  if (st->Step() == SQLITE_ROW && !StoredTextToMoney(st->ColumnText(0), value)) value = TMoney();
  return value;
}

// text += amount (both stored money texts); false, and text untouched, when either is no amount or
// the sum leaves the money range.
bool AddStoredMoney(std::string& text, std::string_view amount) {
  TMoney a, b, sum;
  if (!StoredTextToMoney(text, a) || !StoredTextToMoney(amount, b) || !CheckedAdd(a, b, sum)) return false;
  AssignStoredMoneyText(text, sum);
  return true;
}

// The amounts a group adds to one house row, added up before the group is queued: the group is
// stored whole, so one record with their sum stores the same. An amount joins the one before it
// only when no other record of its row lies between them (a value set in between stays between),
// looking back a few records at most. The records joined go to the end, for the caller to clear with
// the rest; returns the count of those left.
size_t JoinHouseAmounts(AccountsRecord* records, size_t count) {
  constexpr size_t kLookBack = 32;
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    AccountsRecord& r = records[i];
    bool joined = false;
    if (r.Kind == AccountsRecordKind::HouseAdd && r.Values.size() == 2)
      for (size_t j = kept; j-- > 0 && kept - j <= kLookBack;) {
        AccountsRecord& before = records[j];
        if (before.Values.empty() || !AccountsRecordHasKey(before.Kind) ||
            AccountsRecordTable(before.Kind) != AccountsRecordTable(r.Kind) || before.Values[0] != r.Values[0])
          continue;
        joined = before.Kind == AccountsRecordKind::HouseAdd && AddStoredMoney(before.Values[1], r.Values[1]);
        break;
      }
    if (joined) continue;
    if (kept != i) std::swap(records[kept], r);
    ++kept;
  }
  return kept;
}

}  // namespace

struct TAccountsManager::Statements {
  std::unique_ptr<TSQLite3Statement> ByKind[kAccountsRecordKinds];
  std::unique_ptr<TSQLite3Statement> Transactions;  // kTransactionsPerStep rows
  TSQLite3Statement& For(AccountsRecordKind kind) { return *ByKind[static_cast<int>(kind)]; }
  // One record a step for every kind.
  size_t RowsPerStep(AccountsRecordKind) const { return 1; }
  size_t ValuesPerRow(AccountsRecordKind kind) const { return AccountsRecordValueCount(kind); }
  TSQLite3Statement& Rows(AccountsRecordKind kind) { return For(kind); }
  void ClearBindings() {
    for (auto& st : ByKind)
      if (st) st->ClearBindings();
    if (Transactions) Transactions->ClearBindings();
  }
  // Inside the pass's transaction: the transactions, in their order.
  std::string InsertTransactions(const std::deque<PlayerDataRecord>& rows, size_t begin, size_t end) {
    for (size_t i = begin; i < end;) {
      const bool many = i + kTransactionsPerStep <= end;
      TSQLite3Statement& st = many ? *Transactions : For(AccountsRecordKind::AddTransaction);
      const size_t n = many ? kTransactionsPerStep : 1;
      int param = 1;
      for (size_t j = i; j < i + n; ++j)
        for (size_t k = 0; k < rows[j].ValueCount(); ++k) st.BindTextStatic(param++, rows[j].Value(k));
      const int rc = st.StepAndReset();
      if (rc != SQLITE_OK && rc != SQLITE_DONE) return "Accounts.db write error, code " + IntText(rc);
      i += n;
    }
    return std::string();
  }
};

TAccountsManager::TAccountsManager()
    : file_({.FileName = kFileName, .CreateTables = CreateTables()}) {}

TAccountsManager::~TAccountsManager() { Close(); }

bool TAccountsManager::DBReady() const {
  const State state = state_.load(std::memory_order_acquire);
  return state == State::Loaded || state == State::Closed;
}

std::string TAccountsManager::LoadFailure() const {
  std::lock_guard lk(queueLock_);
  return state_ == State::Loaded || state_ == State::Closed ? std::string() : loadFailure_;
}

// ---- load

bool TAccountsManager::LoadAccounts() {
  {
    std::lock_guard lk(queueLock_);
    if (state_ == State::Loaded || state_ == State::Closed) return state_ == State::Loaded;
  }
  const std::string folder = GlobalVar->DataFolder();
  path_ = folder + kFileName;
  recovery_ = std::make_unique<RecoveryFile>(folder + RecoveryFile::kFileName);
  auto refuse = [this](const std::string& reason) {
    LogError(reason);
    std::lock_guard lk(queueLock_);
    state_ = State::Refused;
    loadFailure_ = reason;
    return false;
  };
  if (recovery_->Exists() && !TStoreFile::HoldsSomething(folder + kFileName)) return refuse(kMissingWithRecovery);

  std::vector<std::string> warnings, playerWarnings;
  std::string refusal;
  try {
    // The store file checks the file and makes a new one; what follows runs on the accepted file,
    // which is the only one ever written to: missing columns, the recovery file, then the load.
    bool created = false;
    refusal = file_.Load(folder, [&](TSQLite3Database&, bool isNew) {
      // A file made afresh has nothing the recovery file's changes could belong to.
      if (isNew && recovery_->Exists()) return kMissingWithRecovery;
      created = isNew;
      return std::string();
    });
    if (refusal.empty()) {
      TStoreFile::TGuard g = file_.Guard();
      LoadFile(file_.DB(g), created, warnings, playerWarnings);
    }
  } catch (const std::exception& e) {
    {
      TStoreFile::TGuard g = file_.Guard();
      statements_.reset();
      file_.Close(g);
    }
    AccountList->Clear(true);
    HouseAccounts->Reset();
    for (const std::string& w : warnings) LogError(w);
    std::lock_guard lk(queueLock_);
    state_ = State::Refused;
    loadFailure_ = std::string("Error opening Accounts.db: ") + e.what();
    throw;
  }
  if (!refusal.empty()) return refuse(refusal);
  for (const std::string& w : warnings) LogError(w);
  for (const std::string& w : playerWarnings) LogError(w);
  // Event lines of changes the last run wrote but never stored are told of now; from here on the
  // lines of the changes go to the event log with their commits.
  heldLines_.Open(folder, linesPassStored_);
  SetEventLineHold(&HoldEventLine);
  {
    AccountsBatch::MoneyHold money;
    std::lock_guard lk(queueLock_);
    ++rowEpoch_;
    takesWritten_.store(queueTakes_.load());
    state_ = State::Loaded;
    loadFailure_.clear();
    loadedPath_ = path_;
    writerSleep_.Forget();
    thread_ = std::make_unique<TAccountsThread>(*this);
    thread_->Start();
  }
  // From now on every transaction is stored with its change (those recorded before wait no more).
  SetAccountTransactionSink(&QueueTransactionRecord);
  return true;
}

void TAccountsManager::LoadFile(TSQLite3Database& db, bool created, std::vector<std::string>& warnings,
                                std::vector<std::string>& playerWarnings) {
  PrepareStatements(db, warnings);
  if (!created && recovery_->Exists()) ApplyRecovery(db);

  std::vector<std::pair<std::string, std::string>> profiles;
  {
    auto stmt = db.Prepare("SELECT Name, Value FROM Admin");
    int rc;
    while ((rc = stmt->Step()) == SQLITE_ROW) profiles.emplace_back(stmt->ColumnText(0), stmt->ColumnText(1));
    if (rc != SQLITE_DONE) throw ESQLite3Error("SQLite3 error: " + db.ErrorMessage(), rc);
  }
  HouseAccounts->LoadAccounts(db, warnings);
  TMoney master, ring, rake, tourney, fee, player;
  TMoney master2, ring2, rake2, tourney2, fee2, player2;
  HouseAccounts->GetAll(master, ring, rake, tourney, fee, player);
  HouseAccounts->GetAll2(master2, ring2, rake2, tourney2, fee2, player2);
  if (!ring.IsZero()) warnings.push_back("Unexpected balance (" + MoneyText(ring) + ") in House Ring account at startup");
  if (!ring2.IsZero())
    warnings.push_back("Unexpected balance (" + MoneyText(ring2) + ") in House Ring2 account at startup");
  if (tourney > TMoney())
    warnings.push_back("Unexpected balance (" + MoneyText(tourney) + ") in House Tourney account at startup");
  if (tourney2 > TMoney())
    warnings.push_back("Unexpected balance (" + MoneyText(tourney2) + ") in House Tourney2 account at startup");
  LoadPlayers(db, playerWarnings);
  int64_t written = 0;
  {
    auto seq = db.Prepare("SELECT seq FROM sqlite_sequence WHERE name = 'PendingTransactions'");
    if (seq->Step() == SQLITE_ROW) written = seq->ColumnInt64(0);
  }
  {
    auto pass = db.Prepare(std::string("SELECT Value FROM House WHERE Name = '") + HeldEventLines::kPassRow + "'");
    linesPassStored_ = pass->Step() == SQLITE_ROW
                           ? static_cast<uint64_t>(std::max<int64_t>(TextToInt64(pass->ColumnText(0), 0), 0))
                           : 0;
    linesPass_ = linesPassStored_;
  }
  {
    std::lock_guard lk(queueLock_);
    adminProfiles_ = std::move(profiles);
    transactionsWritten_.store(written, std::memory_order_release);
    transactionsDeleted_ = 0;
  }
  // The player data's writer copies what the last run left, should it sleep.
  if (written > 0) PlayerData->WakeForTransactions();
}

void TAccountsManager::PrepareStatements(TSQLite3Database& db, std::vector<std::string>& warnings) {
  // A Players table that lacks a column of ours (an older file) gets it, empty, so that every row
  // can be written whole; what it already holds stays.
  std::vector<std::string> have;
  {
    auto info = db.Prepare("PRAGMA table_info(Players)");
    while (info->Step() == SQLITE_ROW) have.push_back(info->ColumnText(1));
  }
  if (!have.empty()) {
    for (const char* column : kPlayersColumns) {
      bool found = false;
      for (const std::string& h : have) found |= SameText(h, column);
      if (found) continue;
      db.Execute(std::string("ALTER TABLE Players ADD COLUMN ") + column + " TEXT");
      warnings.push_back(std::string("Accounts.db: column ") + column + " added to Players");
    }
  }
  auto statements = std::make_unique<Statements>();
  // A file made before transactions were stored with their changes gets the table, empty.
  {
    auto table = db.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'PendingTransactions'");
    if (table->Step() != SQLITE_ROW) db.Execute(kPendingTransactionsTable);
  }
  for (int k = 0; k < kAccountsRecordKinds; ++k)
    statements->ByKind[k] = db.Prepare(AccountsRecordStatement(static_cast<AccountsRecordKind>(k)));
  statements->Transactions = db.Prepare(TransactionRowsStatement("PendingTransactions", kTransactionsPerStep));
  statements_ = std::move(statements);
}

void TAccountsManager::ApplyRecovery(TSQLite3Database& db) {
  RecoveryFile::Contents contents = recovery_->Read();
  if (!contents.Records.empty()) {
    db.BeginTransaction();
    for (const AccountsRecord& rec : contents.Records) {
      TSQLite3Statement& st = statements_->For(rec.Kind);
      if (rec.Kind == AccountsRecordKind::HouseAdd) {
        // The amount goes onto the row's balance as it is stored now.
        TMoney amount, sum;
        const TMoney stored = StoredHouseBalance(db, rec.Values[0]);
        if (!StoredTextToMoney(rec.Values[1], amount) || !CheckedAdd(stored, amount, sum)) {
          db.Rollback();
          throw std::runtime_error(recovery_->Path() + " adds no amount to House " + rec.Values[0]);
        }
        st.BindText(1, rec.Values[0]);
        st.BindText(2, StoredMoneyText(sum));
      } else {
        for (size_t i = 0; i < rec.Values.size(); ++i) st.BindText(static_cast<int>(i) + 1, rec.Values[i]);
      }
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
  // Applied: the file must go now, or the next start would apply these older values again over
  // whatever this run writes.
  const std::string error = recovery_->Remove();
  if (!error.empty()) throw std::runtime_error(error);
  LogError("Accounts.db: " + IntText(static_cast<int64_t>(contents.Records.size())) +
           " changes not written by the last run applied from " + RecoveryFile::kFileName +
           (contents.CutShort ? " (the last group, cut short when the process ended, was left out)" : ""));
}

namespace {

// What one reader made of its rows, in their order.
struct PlayerRows {
  std::vector<DXKeyEntry> Entries;
  std::vector<std::string> Warnings;  // the first kMaxPlayerWarnings
  size_t MoreWarnings = 0;
  std::string Error;  // a failure of the library: message and code
  int Code = 0;
  PlayerRows() = default;
  PlayerRows(PlayerRows&&) = default;
  ~PlayerRows() {
    for (DXKeyEntry& e : Entries) delete e.Obj;
  }
  void Warn(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
      if (Warnings.size() < kMaxPlayerWarnings)
        Warnings.push_back(std::move(line));
      else
        ++MoreWarnings;
    }
    lines.clear();
  }
};

// Where each result column of "SELECT * FROM Players" goes (an index of kPlayersColumns, or -1).
std::vector<int> MapColumns(TSQLite3Statement& stmt) {
  const int columnCount = stmt.ColumnCount();
  std::vector<int> target(static_cast<size_t>(columnCount), -1);
  bool taken[kPlayersColumnCount] = {};
  for (int c = 0; c < columnCount; ++c) {
    const std::string name = stmt.ColumnName(c);
    for (int k = 0; k < kPlayersColumnCount; ++k)
      if (!taken[k] && SameText(name, kPlayersColumns[k])) {
        target[static_cast<size_t>(c)] = k;
        taken[k] = true;
        break;
      }
  }
  if (!taken[0]) throw ESQLite3Error("SQLite3 error: table Players has no column Player");
  return target;
}

// Makes an account of every row the statement gives.
void ReadPlayerRows(TSQLite3Statement& stmt, PlayerRows& out) {
  const std::vector<int> target = MapColumns(stmt);
  const int columnCount = static_cast<int>(target.size());
  std::vector<std::string> rowWarnings;
  std::string fixed[kPlayersColumnCount];
  std::string_view views[kPlayersColumnCount];
  const std::string_view* values[kPlayersColumnCount];
  sqlite3_stmt* h = stmt.Handle();
  int rc;
  while ((rc = stmt.Step()) == SQLITE_ROW) {
    for (auto& v : values) v = nullptr;
    for (int c = 0; c < columnCount; ++c) {
      const int k = target[static_cast<size_t>(c)];
      if (k < 0) continue;
      // A NULL is no value: the field keeps its default, as for a column the file lacks.
      const unsigned char* text = sqlite3_column_text(h, c);
      if (!text) continue;
      std::string_view v(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(h, c)));
      if (!IsValidUtf8(v)) {
        fixed[k] = ToValidUtf8(v);
        v = fixed[k];
      }
      views[k] = v;
      values[k] = &views[k];
    }
    if (!values[0] || views[0].empty()) {
      rowWarnings.push_back("Accounts.db: a Players row without a player name was not loaded");
      out.Warn(rowWarnings);
      continue;
    }
    auto account = std::make_unique<TAccountData>(std::string(views[0]));
    TMoney balances[2];
    for (int i = 0; i < 2; ++i) {
      const int k = 9 + i;  // Balance, Balance2
      if (values[k] && !StoredTextToMoney(*values[k], balances[i]))
        rowWarnings.push_back("Accounts.db: player " + std::string(views[0]) + ": " + kPlayersColumns[k] + " \"" +
                              std::string(*values[k]) + "\" is not valid; loaded as 0");
    }
    account->LoadRow(values, rowWarnings);
    account->LoadBalance(balances[0]);
    account->LoadBalance2(balances[1]);
    if (!rowWarnings.empty()) out.Warn(rowWarnings);
    out.Entries.push_back(DXKeyEntry{std::string(views[0]), account.release()});
  }
  if (rc != SQLITE_DONE) {
    out.Code = rc;
    out.Error = "SQLite3 error: " + std::string(sqlite3_errmsg(sqlite3_db_handle(h)));
  }
}

}  // namespace

void TAccountsManager::LoadPlayers(TSQLite3Database& db, std::vector<std::string>& warnings) {
  // A large table is read by several threads, each over its own range of rows through a read-only
  // connection of its own; the ranges are joined in row order, so the result is the one of a
  // single reader.
  int64_t rows = 0, first = 0, last = 0;
  {
    auto count = db.Prepare("SELECT count(*), min(rowid), max(rowid) FROM Players");
    if (count->Step() == SQLITE_ROW) {
      rows = count->ColumnInt64(0);
      first = count->ColumnInt64(1);
      last = count->ColumnInt64(2);
    }
  }
  const int readers =
      rows < kParallelLoadRows ? 1 : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
  std::vector<PlayerRows> parts(static_cast<size_t>(readers));
  if (readers == 1) {
    auto stmt = db.Prepare("SELECT * FROM Players");
    ReadPlayerRows(*stmt, parts[0]);
  } else {
    const int64_t span = (last - first) / readers + 1;
    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r)
      threads.push_back(platform::FramedThread([this, r, span, first, &parts] {
        PlayerRows& part = parts[static_cast<size_t>(r)];
        try {
          TSQLite3Database conn;
          conn.OpenUnchanged(path_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
          auto stmt = conn.Prepare("SELECT * FROM Players WHERE rowid >= ?1 AND rowid < ?2");
          stmt->BindInt64(1, first + r * span);
          stmt->BindInt64(2, first + (r + 1) * span);
          ReadPlayerRows(*stmt, part);
        } catch (const ESQLite3Error& e) {
          part.Error = e.what();
          part.Code = e.Code();
        } catch (const std::exception& e) {
          part.Error = e.what();
        }
      }));
    for (auto& t : threads) t.join();
  }

  std::vector<DXKeyEntry> entries;
  size_t skipped = 0;
  for (PlayerRows& part : parts) {
    if (!part.Error.empty()) throw ESQLite3Error(part.Error, part.Code);
    for (std::string& w : part.Warnings) {
      if (warnings.size() < kMaxPlayerWarnings)
        warnings.push_back(std::move(w));
      else
        ++skipped;
    }
    skipped += part.MoreWarnings;
  }
  size_t total = 0;
  for (PlayerRows& part : parts) total += part.Entries.size();
  entries.reserve(total);
  for (PlayerRows& part : parts) {
    for (DXKeyEntry& e : part.Entries) entries.push_back(std::move(e));
    part.Entries.clear();
  }

  std::vector<DXKeyEntry> refused = AccountList->AddKeyObjects(std::move(entries));
  std::vector<std::string> lines;
  for (DXKeyEntry& e : refused) {
    lines.push_back("Accounts.db: player " + e.Key + " was not loaded: a player of that name in other letter case came first");
    delete e.Obj;
  }
  for (std::string& line : lines) {
    if (warnings.size() < kMaxPlayerWarnings)
      warnings.push_back(std::move(line));
    else
      ++skipped;
  }
  if (skipped)
    warnings.push_back("Accounts.db: " + IntText(static_cast<int64_t>(skipped)) +
                       " more values of players could not be loaded as they were");
  // The house's player sums, from the accounts that were loaded.
  TMoney sum, sum2;
  for (int i = 0; i < AccountList->Count(); ++i) {
    DXHold<TAccountData> account(AccountList->GetIndexObject(i));
    if (!account) continue;
    sum += account->Balance();
    sum2 += account->Balance2();
  }
  HouseAccounts->IncPlayerBalance(sum);
  HouseAccounts->IncPlayerBalance2(sum2);
}

// ---- queue

void TAccountsManager::QueueAdd(AccountsRecord record) {
  if (AccountsBatch::Collect(record)) return;
  Append(&record, 1);
}

void TAccountsManager::QueueNow(AccountsRecord record) { Append(&record, 1); }

void TAccountsManager::QueueCounter(AccountsRecord record, const std::atomic<int64_t>& counter,
                                    std::atomic<bool>* queued) {
  // A row of this counter waits already: the take gives it the value this change made. (The take
  // clears the flag before it reads the counter, so a change it did not see queues a row anew.)
  if (queued && queued->exchange(true)) return;
  Append(&record, 1, nullptr, 0, &counter, queued);
}

void TAccountsManager::RefreshCounterRows() {
  for (const CounterRow& c : counterRows_) c.Queued->store(false);
  // Never below the value the row holds (a row queued with a floor of its own may have joined it).
  for (const CounterRow& c : counterRows_) {
    std::string& value = queue_[c.At].Values[1];
    const int64_t now = c.Counter->load();
    if (now > TextToInt64(value, 0)) value = IntText(now);
  }
  counterRows_.clear();
}

void TAccountsManager::QueueGroup(std::vector<AccountsRecord> group) { Append(group.data(), group.size()); }

void TAccountsManager::QueueGroupFrom(std::vector<AccountsRecord>& group) { Append(group.data(), group.size()); }

void TAccountsManager::QueueGroupFrom(std::vector<AccountsRecord>& group, std::vector<PlayerDataRecord>& transactions,
                                      size_t count, std::string_view eventLines) {
  Append(group.data(), group.size(), transactions.data(), count, nullptr, nullptr, eventLines);
}

void TAccountsManager::QueueTransaction(const AccountTransactionView& t) {
  thread_local PlayerDataRecord slot;
  slot.Set(PlayerDataRecordKind::AddTransaction, t.Date, t.Player, t.Currency, t.Change, t.Balance, t.Source);
  Append(nullptr, 0, &slot, 1);
}

std::vector<const AccountsRecord*> TAccountsManager::WithTransactions(
    std::span<const AccountsRecord> records, size_t transactionCount,
    const std::function<const PlayerDataRecord&(size_t)>& transaction, std::span<const size_t> marks,
    std::vector<AccountsRecord>& storage) {
  storage.clear();
  storage.reserve(transactionCount);  // never reallocated below: the pointers stay
  std::vector<const AccountsRecord*> out;
  out.reserve(records.size() + transactionCount);
  size_t t = 0;
  auto add = [&](bool endsGroup) {
    storage.push_back(AccountsRecord{AccountsRecordKind::AddTransaction, transaction(t).Values(), endsGroup});
    out.push_back(&storage.back());
    ++t;
  };
  for (size_t i = 0; i < records.size(); ++i) {
    // Right before the record its mark names (the last of its group when it was queued).
    while (t < transactionCount && marks[t] <= i + 1) add(false);
    out.push_back(&records[i]);
  }
  while (t < transactionCount) add(t + 1 == transactionCount);
  return out;
}

void TAccountsManager::Append(AccountsRecord* records, size_t count, PlayerDataRecord* transactions,
                              size_t transactionCount, const std::atomic<int64_t>* counter,
                              std::atomic<bool>* counterQueued, std::string_view eventLines) {
  if (count == 0 && transactionCount == 0 && eventLines.empty()) return;
  // Every table queues under the one lock: what needs no queue is done before it is taken.
  count = JoinHouseAmounts(records, count);
  for (size_t i = 0; i < count; ++i) records[i].EndsGroup = i + 1 == count;
  size_t hashes[kHashedAhead];
  for (size_t i = 0; i < count && i < kHashedAhead; ++i)
    if (!records[i].Values.empty() && AccountsRecordHasKey(records[i].Kind)) hashes[i] = AccountsRowIndex::Hash(records[i]);
  auto hashOf = [&](size_t i) { return i < kHashedAhead ? hashes[i] : AccountsRowIndex::Hash(records[i]); };
  PlayerDataRecord* slots[kFilledAfter];
  size_t filled = 0;
  std::vector<std::string> missing;  // players of BalancesOnly records whose row was not queued
  try {
    std::unique_lock lk(queueLock_);
    if (counter) records[0].Values[1] = IntText(counter->load());
    if (state_ == State::Loaded) {
      // All of the group or nothing (the room is made first), growing as push_back would.
      if (queue_.capacity() < queue_.size() + count)
        queue_.reserve(std::max({queue_.size() + count, 2 * queue_.capacity(), kMaxPassRecords}));
      const bool merge = queue_.size() + count <= kMaxPassRecords;
      queuedRows_.Reserve(count);
      size_t last = SIZE_MAX, lowest = SIZE_MAX;
      for (size_t i = 0; i < count; ++i) {
        AccountsRecord& r = records[i];
        if (r.BalancesOnly) {
          const size_t before = queue_.size();
          if (!QueueBalances(r, hashOf(i), merge, lowest))
            missing.push_back(r.Values[0]);
          else if (queue_.size() > before)
            last = queue_.size() - 1;
          continue;
        }
        if (!r.Values.empty() && AccountsRecordHasKey(r.Kind)) {
          uint32_t& latest = queuedRows_.Latest(queue_, r, hashOf(i));
          if (merge && latest != AccountsRowIndex::kNone && AccountsRecordIsUpdate(r.Kind) &&
              AccountsRecordIsUpdate(queue_[latest].Kind)) {
            queue_[latest].Values.swap(r.Values);
            lowest = std::min<size_t>(lowest, latest);
            if (counterQueued && i == 0) counterRows_.push_back({latest, counter, counterQueued});
            continue;
          }
          // An amount added to a balance row joins the amount queued for it (the two add up).
          if (merge && latest != AccountsRowIndex::kNone && r.Kind == AccountsRecordKind::HouseAdd &&
              queue_[latest].Kind == AccountsRecordKind::HouseAdd && AddStoredMoney(queue_[latest].Values[1], r.Values[1])) {
            lowest = std::min<size_t>(lowest, latest);
            continue;
          }
          latest = static_cast<uint32_t>(queue_.size());
        }
        r.EndsGroup = false;
        queue_.push_back(std::move(r));
        last = queue_.size() - 1;
        if (counterQueued && i == 0) counterRows_.push_back({last, counter, counterQueued});
      }
      if (last != SIZE_MAX) queue_[last].EndsGroup = true;
      if (lowest != SIZE_MAX) {
        mergeFrom_ = std::min(mergeFrom_, lowest);
        mergeEnd_ = queue_.size();
      }
      // The event lines: written with the records queued so far.
      if (!eventLines.empty()) {
        lines_.append(eventLines);
        lineMarks_.emplace_back(queue_.size(), lines_.size());
      }
      // The transactions likewise (their group's, or the merged run its group joined, ends with the
      // last of those records). They change places with free slots, but after the lock: here the
      // slots are only taken, and the take waits until they are filled (WaitFills).
      if (transactions_.size() < queuedTransactions_ + transactionCount) {
        transactions_.resize(queuedTransactions_ + transactionCount);
        if (transactionMarks_.capacity() < transactions_.size())
          transactionMarks_.reserve(std::max({transactions_.size(), 2 * transactionMarks_.capacity(), kMaxPassRecords}));
        transactionMarks_.resize(transactions_.size());
      }
      // The writer's next take holds them.
      t_queuedMark = queueTakes_.load(std::memory_order_relaxed) + 1;
      if (thread_) writerSleep_.Queued(thread_->PauseEvent);
      // Nothing below throws: the slots taken are filled.
      for (size_t k = 0; k < transactionCount; ++k) {
        PlayerDataRecord& slot = transactions_[queuedTransactions_];
        if (k < kFilledAfter)
          slots[filled++] = &slot;  // a deque's elements stay where they are
        else
          std::swap(slot, transactions[k]);
        transactionMarks_[queuedTransactions_] = queue_.size();
        ++queuedTransactions_;
      }
      // A batch holds the money lock, which every take holds alone: its slots are filled before the
      // next take starts, without counting.
      const bool counted = filled > 0 && !AccountsBatch::Active();
      if (counted) fills_.fetch_add(1, std::memory_order_relaxed);
      lk.unlock();
      for (size_t k = 0; k < filled; ++k) std::swap(*slots[k], transactions[k]);
      if (counted) fills_.fetch_sub(1, std::memory_order_release);
      if (missing.empty()) return;
    } else {
      // Not queued: the next change queues the counter's row again.
      if (counterQueued) counterQueued->store(false);
      if (state_ == State::Closed) {
        // After the service stop nothing writes the file any more: straight to the recovery file.
        // (No BalancesOnly record is made then: RowEpoch is 0.)
        std::vector<size_t> marks(transactionCount, count);
        std::vector<AccountsRecord> storage;
        std::vector<const AccountsRecord*> pointers =
            WithTransactions(std::span<const AccountsRecord>(records, count), transactionCount,
                             [transactions](size_t i) -> const PlayerDataRecord& { return transactions[i]; }, marks,
                             storage);
        std::vector<AccountsRecord> passRow;
        const size_t noted = SaveLinesForRecovery(eventLines, passRow, pointers);
        if (pointers.empty()) return;
        count = pointers.size();
        const std::string error = recovery_->Append(pointers);
        if (error.empty()) {
          savedForRecovery_ += count;
          if (!passRow.empty()) {
            linesPassStored_ = linesPass_;
            heldLines_.Stored();
          }
          // Lines that could not be noted go to the log now that their changes are saved.
          if (noted < eventLines.size() && LogData) LogData->WriteHeldEvents(eventLines.substr(noted), nullptr);
          return;
        }
        t_notQueued = true;
        lk.unlock();
        LogError("Accounts.db: " + IntText(static_cast<int64_t>(count)) +
                 " changes made after the service stop could not be saved (" + error + ")");
        return;
      }
    }
  } catch (...) {
    t_notQueued = true;
    // Rows of this group may be missing from the queue: no account may rely on its row being there.
    ++rowEpoch_;
    // Nor the counter on its row: the next change queues it again (a second note of a row queued
    // after all only refreshes it twice).
    if (counterQueued) counterQueued->store(false);
    return;
  }
  t_notQueued = true;
  if (!missing.empty()) {
    // Cannot be: the money lock kept the row in the queue since the account queued it.
    ++rowEpoch_;
    for (const std::string& player : missing)
      LogError("Accounts.db: the balances of " + player + " were not stored: the account's row was not queued");
    return;
  }
  // Nothing is loaded (or the file was refused): nothing may be written to it. (Lines are held only
  // while it is: these came all the same.)
  if (!eventLines.empty() && LogData) LogData->WriteHeldEvents(eventLines, nullptr);
  if (count == 0 && transactionCount == 0) return;
  LogError("Accounts.db is not loaded: changes of the accounts, the house and the rights are not stored");
}

size_t TAccountsManager::SaveLinesForRecovery(std::string_view lines, std::vector<AccountsRecord>& storage,
                                              std::vector<const AccountsRecord*>& pointers) {
  if (lines.empty()) return 0;
  size_t noted = 0;
  const uint64_t pass = heldLines_.Write(lines, noted);
  if (pass == 0) return noted;
  linesPass_ = pass;
  // A group of its own after the records: the next start finds the pass stored with them.
  storage.push_back(AccountsRecord{AccountsRecordKind::HouseUpdate, {HeldEventLines::kPassRow, IntText(static_cast<int64_t>(pass))}, true});
  pointers.push_back(&storage.back());
  return noted;
}

void TAccountsManager::WriteHeldLines(size_t end) {
  if (end <= takenLinesWritten_) return;
  size_t noted = 0;
  const uint64_t pass =
      heldLines_.Write(std::string_view(takenLines_).substr(takenLinesWritten_, end - takenLinesWritten_), noted);
  takenLinesWritten_ += noted;
  if (pass != 0) linesPass_ = pass;
}

void TAccountsManager::WriteStoredLines(size_t end) {
  if (end <= takenLinesWritten_) return;
  if (LogData) LogData->WriteHeldEvents(std::string_view(takenLines_).substr(takenLinesWritten_, end - takenLinesWritten_), nullptr);
  takenLinesWritten_ = end;
}

bool TAccountsManager::HoldEventLine(std::string_view line) {
  return AccountsManager->DBReady() && AccountsBatch::CollectEventLine(line);
}

bool TAccountsManager::QueueBalances(AccountsRecord& r, size_t hash, bool merge, size_t& lowest) {
  uint32_t& latest = queuedRows_.Latest(queue_, r, hash);
  if (latest == AccountsRowIndex::kNone || queue_[latest].Kind != AccountsRecordKind::PlayerUpdate) {
    assert(false && "a BalancesOnly record without its queued row");
    return false;
  }
  // A balance given ("" is none) replaces the queued one (short texts: copied, not swapped).
  auto write = [&r](std::vector<std::string>& row) {
    if (!r.Values[1].empty()) row[kPlayersBalanceColumn].assign(r.Values[1]);
    if (!r.Values[2].empty()) row[kPlayersBalance2Column].assign(r.Values[2]);
  };
  if (merge) {
    // In its place, as a whole row would have been swapped in.
    write(queue_[latest].Values);
    lowest = std::min<size_t>(lowest, latest);
    return true;
  }
  // Past one pass a row is queued anew, as the whole row would have been.
  AccountsRecord row{AccountsRecordKind::PlayerUpdate, queue_[latest].Values};
  write(row.Values);
  row.EndsGroup = false;
  latest = static_cast<uint32_t>(queue_.size());
  queue_.push_back(std::move(row));
  return true;
}

void TAccountsManager::WakeWriter() {
  std::lock_guard lk(queueLock_);
  if (state_ == State::Loaded && thread_) writerSleep_.WakeNow(thread_->PauseEvent);
}

bool TAccountsManager::WriterMaySleep() {
  std::lock_guard lk(queueLock_);
  return writerSleep_.MaySleep(Unwritten() == 0);
}

bool TAccountsManager::WriterPassDue() {
  std::lock_guard lk(queueLock_);
  return writerSleep_.PassDue();
}

bool TAccountsManager::QueueReady() {
  std::lock_guard lk(queueLock_);
  return Unwritten() > 0;
}

size_t TAccountsManager::QueueCount() {
  std::lock_guard lk(queueLock_);
  return Unwritten();
}

// ---- writer

void TAccountsManager::WriteQueue(bool untilEmpty) {
  for (;;) {
    bool failed;
    {
      std::lock_guard lk(queueLock_);
      if (Unwritten() == 0) return;
      failed = failed_;
    }
    const Pass pass = failed ? Pass::Failed : WritePass();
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

void TAccountsManager::WaitFills() {
  // Each is a few copies away from done: spin a little, then let its thread run.
  for (int spins = 0; fills_.load(std::memory_order_acquire) != 0; ++spins) {
    if (spins >= 100) {
      std::this_thread::yield();
      continue;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

void TAccountsManager::TakeQueue() {
  WaitFills();
  RefreshCounterRows();
  ++rowEpoch_;
  queueTakes_.fetch_add(1, std::memory_order_release);
  size_t offset = 0;
  if (takenDone_ == taken_.size()) {
    taken_.clear();
    takenDone_ = 0;
    taken_.swap(queue_);
  } else {
    offset = taken_.size();
    for (AccountsRecord& r : queue_) taken_.push_back(std::move(r));
    queue_.clear();
  }
  for (size_t i = offset + (mergeFrom_ == SIZE_MAX ? mergeEnd_ : mergeFrom_); i + 1 < offset + mergeEnd_; ++i)
    taken_[i].EndsGroup = false;
  mergeFrom_ = SIZE_MAX;
  mergeEnd_ = 0;
  queuedRows_.Clear();
  takenLeft_ = taken_.size() - takenDone_;
  // The transactions go with them, their marks counted from the block's start (the slots change
  // places too, so both sides keep their buffers).
  size_t first = takenTransactionsUsed_;
  if (takenTransactionsDone_ == takenTransactionsUsed_) {
    takenTransactionsDone_ = takenTransactionsUsed_ = first = 0;
    takenTransactions_.swap(transactions_);
    takenTransactionMarks_.swap(transactionMarks_);
    std::swap(takenTransactionsUsed_, queuedTransactions_);
  } else {
    for (size_t i = 0; i < queuedTransactions_; ++i) {
      if (takenTransactionsUsed_ == takenTransactions_.size()) {
        takenTransactions_.emplace_back();
        takenTransactionMarks_.push_back(0);
      }
      std::swap(takenTransactions_[takenTransactionsUsed_], transactions_[i]);
      takenTransactionMarks_[takenTransactionsUsed_++] = transactionMarks_[i];
    }
    queuedTransactions_ = 0;
  }
  // (Behind a block still being written only: a take that swaps leaves the lock at once.)
  if (offset != 0)
    for (size_t i = first; i < takenTransactionsUsed_; ++i) takenTransactionMarks_[i] += offset;
  takenTransactionsLeft_ = takenTransactionsUsed_ - takenTransactionsDone_;
  // And the event lines, their marks counted the same way.
  if (takenLinesStored_ == takenLines_.size()) {
    takenLines_.clear();
    takenLineMarks_.clear();
    takenLineMarksDone_ = takenLinesWritten_ = takenLinesStored_ = 0;
    takenLines_.swap(lines_);
    takenLineMarks_.swap(lineMarks_);
    if (offset != 0)
      for (auto& mark : takenLineMarks_) mark.first += offset;
  } else {
    const size_t bytes = takenLines_.size();
    takenLines_.append(lines_);
    for (const auto& mark : lineMarks_) takenLineMarks_.emplace_back(mark.first + offset, mark.second + bytes);
    lines_.clear();
    lineMarks_.clear();
  }
  takenLinesBytes_ = takenLines_.size();
}

void TAccountsManager::ReserveAhead() {
  peakTransactions_ = std::max(peakTransactions_, takenTransactionsUsed_);
  peakLineBytes_ = std::max(peakLineBytes_, takenLines_.size());
  peakLineMarks_ = std::max(peakLineMarks_, takenLineMarks_.size());
  auto ahead = [](size_t peak, size_t most) { return std::min(peak + peak / 2, most); };
  if (taken_.capacity() < kMaxPassRecords) taken_.reserve(kMaxPassRecords);
  const size_t slots = ahead(peakTransactions_, kMaxPassRecords);
  if (takenTransactions_.size() < slots) takenTransactions_.resize(slots);
  if (takenTransactionMarks_.size() < takenTransactions_.size()) takenTransactionMarks_.resize(takenTransactions_.size());
  takenLines_.reserve(ahead(peakLineBytes_, kAheadLineBytes));
  takenLineMarks_.reserve(ahead(peakLineMarks_, kMaxPassRecords));
}

TAccountsManager::Pass TAccountsManager::WritePass() {
  // (A block's transactions and event lines are all written with its last records.)
  if (takenDone_ == taken_.size() && takenTransactionsDone_ == takenTransactionsUsed_ &&
      takenLinesStored_ == takenLines_.size()) {
    // The last block is written: its records are freed here, off the lock, and the queue becomes
    // the next block.
    taken_.clear();
    takenDone_ = 0;
    // Kept at the size busy passes take (the queue and this block change places at every take:
    // growing one again moves every record queued, under the money lock); freed after a backlog.
    if (taken_.capacity() > kKeptQueueRecords) taken_.shrink_to_fit();
    ReserveAhead();
    AccountsBatch::MoneyHold money;
    std::lock_guard lk(queueLock_);
    TakeQueue();
  }
  // At most kMaxPassRecords, and whole groups.
  size_t end = takenDone_;
  while (end < taken_.size()) {
    ++end;
    if (end - takenDone_ >= kMaxPassRecords && taken_[end - 1].EndsGroup) break;
  }
  // The transactions queued with these records (and before them).
  size_t transactionsEnd = takenTransactionsDone_;
  while (transactionsEnd < takenTransactionsUsed_ && takenTransactionMarks_[transactionsEnd] <= end) ++transactionsEnd;
  // The event lines queued with them (and before them).
  size_t linesEnd = takenLinesStored_;
  while (takenLineMarksDone_ < takenLineMarks_.size() && takenLineMarks_[takenLineMarksDone_].first <= end)
    linesEnd = takenLineMarks_[takenLineMarksDone_++].second;
  const int64_t taken = transactionsTaken_.load(std::memory_order_acquire);
  const bool deleting = taken > transactionsDeleted_;
  if (end == takenDone_ && transactionsEnd == takenTransactionsDone_ && !deleting && linesEnd == takenLinesStored_)
    return Pass::Done;
  const std::span<const AccountsRecord> records(taken_.data() + takenDone_, end - takenDone_);
  const size_t transactions = transactionsEnd - takenTransactionsDone_;

  coalescer_.Mark(records, skip_);
  // The amounts added to balance rows are not bound as they are: each row gets its stored balance
  // plus the pass's amounts (and values set before them), written after the records.
  struct HouseSum {
    std::string_view Row;
    TMoney Value;
    bool Added = false;  // written after the records only when an amount came
  };
  std::vector<HouseSum> sums;
  bool adds = false;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].Kind == AccountsRecordKind::HouseAdd) {
      skip_[i] = true;
      adds = true;
    }
  auto houseSums = [&](TSQLite3Database& db) -> std::string {
    sums.clear();
    for (const AccountsRecord& r : records) {
      if (r.Kind != AccountsRecordKind::HouseAdd && r.Kind != AccountsRecordKind::HouseUpdate) continue;
      auto it = std::find_if(sums.begin(), sums.end(), [&](const HouseSum& h) { return h.Row == r.Values[0]; });
      TMoney value;
      if (r.Kind == AccountsRecordKind::HouseUpdate) {
        // A value set: what later amounts add to.
        const TMoney set = StoredTextToMoney(r.Values[1], value) ? value : TMoney();
        if (it == sums.end())
          sums.push_back(HouseSum{r.Values[0], set});
        else
          it->Value = set;
        continue;
      }
      if (it == sums.end()) {
        sums.push_back(HouseSum{r.Values[0], StoredHouseBalance(db, r.Values[0])});
        it = sums.end() - 1;
      }
      TMoney sum;
      if (!StoredTextToMoney(r.Values[1], value) || !CheckedAdd(it->Value, value, sum))
        return "Accounts.db write error: House " + r.Values[0] + " cannot take " + r.Values[1];
      it->Value = sum;
      it->Added = true;
    }
    return std::string();
  };
  // Every log line of these changes was written before they were queued: into the files with them.
  FlushLog();
  // Their held lines into the event log now, before the commit (a kill in between leaves them noted
  // for the next start, which says they were undone).
  WriteHeldLines(linesEnd);
  const uint64_t linesPass = linesPass_ > linesPassStored_ ? linesPass_ : 0;
  int64_t written = 0;
  const std::string error = WriteStorePass(
      file_, statements_, "Accounts.db", records, skip_, adds ? StorePassStep(houseSums) : StorePassStep{},
      [&](TSQLite3Database& db) -> std::string {
        for (const HouseSum& h : sums) {
          if (!h.Added) continue;
          TSQLite3Statement& st = statements_->For(AccountsRecordKind::HouseUpdate);
          st.BindTextStatic(1, h.Row);
          const std::string text = StoredMoneyText(h.Value);
          st.BindText(2, text);
          const int rc = st.StepAndReset();
          if (rc != SQLITE_OK && rc != SQLITE_DONE) return "Accounts.db write error, code " + IntText(rc);
        }
        if (transactions > 0) {
          const std::string failed =
              statements_->InsertTransactions(takenTransactions_, takenTransactionsDone_, transactionsEnd);
          if (!failed.empty()) return failed;
        }
        if (deleting) {
          auto del = db.Prepare("DELETE FROM PendingTransactions WHERE Seq <= ?");
          del->BindInt64(1, taken);
          const int rc = del->Step();
          if (rc != SQLITE_DONE) return "Accounts.db write error, code " + IntText(rc);
        }
        if (transactions > 0) {
          auto seq = db.Prepare("SELECT seq FROM sqlite_sequence WHERE name = 'PendingTransactions'");
          if (seq->Step() == SQLITE_ROW) written = seq->ColumnInt64(0);
        }
        if (linesPass != 0) {
          TSQLite3Statement& st = statements_->For(AccountsRecordKind::HouseUpdate);
          st.BindTextStatic(1, HeldEventLines::kPassRow);
          st.BindText(2, IntText(static_cast<int64_t>(linesPass)));
          const int rc = st.StepAndReset();
          if (rc != SQLITE_OK && rc != SQLITE_DONE) return "Accounts.db write error, code " + IntText(rc);
        }
        return std::string();
      });
  if (error.empty()) {
    if (deleting) transactionsDeleted_ = taken;
    if (written > 0) {
      transactionsWritten_.store(written, std::memory_order_release);
      PlayerData->WakeForTransactions();
    }
    if (linesPass != 0) {
      linesPassStored_ = linesPass;
      heldLines_.Stored();
    }
    WriteStoredLines(linesEnd);
  }
  Pass pass = Pass::Failed;
  {
    std::lock_guard lk(queueLock_);
    if (error.empty()) {
      takenDone_ = end;
      takenLeft_ = taken_.size() - takenDone_;
      takenTransactionsDone_ = transactionsEnd;
      takenTransactionsLeft_ = takenTransactionsUsed_ - takenTransactionsDone_;
      takenLinesStored_ = linesEnd;
      if (takenLeft_ == 0 && takenTransactionsLeft_ == 0 && takenLinesStored_ == takenLines_.size())
        takesWritten_.store(queueTakes_.load(), std::memory_order_release);
      written_ += records.size() + transactions;
      pass = Unwritten() >= kMaxPassRecords ? Pass::Backlog : Pass::Done;
    } else {
      failed_ = true;  // every record of the pass stays queued
    }
  }
  if (pass != Pass::Failed) {
    // The waiters are woken once the lock is free for them (and for the tables).
    queueChanged_.notify_all();
    return pass;
  }
  LogError("FATAL DATABASE ERROR - Restart Server: " + error);
  return Pass::Failed;
}

bool TAccountsManager::SaveToRecovery() {
  {
    // Every record not yet written into the writer's block, oldest first.
    AccountsBatch::MoneyHold money;
    std::lock_guard lk(queueLock_);
    TakeQueue();
  }
  if (takenDone_ == taken_.size() && takenTransactionsDone_ == takenTransactionsUsed_ &&
      takenLinesStored_ == takenLines_.size()) {
    std::lock_guard lk(queueLock_);
    takesWritten_.store(queueTakes_.load(), std::memory_order_release);
    return true;
  }
  // The transactions inside their groups, as the records were queued.
  std::vector<size_t> marks;
  for (size_t i = takenTransactionsDone_; i < takenTransactionsUsed_; ++i)
    marks.push_back(takenTransactionMarks_[i] - std::min(takenTransactionMarks_[i], takenDone_));
  std::vector<AccountsRecord> storage;
  std::vector<const AccountsRecord*> records =
      WithTransactions(std::span<const AccountsRecord>(taken_.data() + takenDone_, taken_.size() - takenDone_),
                       takenTransactionsUsed_ - takenTransactionsDone_,
                       [this](size_t i) -> const PlayerDataRecord& { return takenTransactions_[takenTransactionsDone_ + i]; },
                       marks, storage);
  // The held event lines into the event log first, and their pass with the records (a group of its
  // own after them: the next start finds it stored with them).
  WriteHeldLines(takenLines_.size());
  std::vector<AccountsRecord> passRow;
  if (linesPass_ > linesPassStored_) {
    passRow.push_back(AccountsRecord{AccountsRecordKind::HouseUpdate,
                                     {HeldEventLines::kPassRow, IntText(static_cast<int64_t>(linesPass_))}, true});
    records.push_back(&passRow.back());
  }
  const std::string error = recovery_->Append(records);
  if (!error.empty()) {
    bool first;
    {
      std::lock_guard lk(queueLock_);
      first = !recoveryErrorLogged_;
      recoveryErrorLogged_ = true;
    }
    if (first)
      LogError("Accounts.db: changes not written cannot be saved to " + recovery_->Path() + " (" + error +
               "); they stay in memory and are tried again");
    return false;
  }
  if (!passRow.empty()) {
    linesPassStored_ = linesPass_;
    heldLines_.Stored();
  }
  WriteStoredLines(takenLines_.size());
  bool recovered;
  {
    std::lock_guard lk(queueLock_);
    takenDone_ = taken_.size();
    takenLeft_ = 0;
    takenTransactionsDone_ = takenTransactionsUsed_;
    takenTransactionsLeft_ = 0;
    takenLinesStored_ = takenLines_.size();
    takesWritten_.store(queueTakes_.load(), std::memory_order_release);
    savedForRecovery_ += records.size();
    recovered = std::exchange(recoveryErrorLogged_, false);
  }
  queueChanged_.notify_all();
  // The operator read that the changes could not be saved: he reads as plainly that they are again.
  if (recovered)
    LogError("Accounts.db: the changes not written are saved to " + recovery_->Path() +
             " again (the next start applies them); what waited for them goes on");
  return true;
}

bool TAccountsManager::WaitMarkWritten(uint64_t mark) {
  {
    std::unique_lock lk(queueLock_);
    while (!MarkWritten(mark)) {
      if (state_ != State::Loaded) return false;
      // Nothing left unwritten: what this thread queued is stored, even when the writer took it
      // before the mark was read (the mark would wait for a take that nothing queued ever brings).
      if (Unwritten() == 0) break;
      if (!thread_ || (failed_ && recoveryErrorLogged_)) return false;
      writerSleep_.WakeNow(thread_->PauseEvent);
      queueChanged_.wait_for(lk, std::chrono::milliseconds(100));
    }
  }
  FlushLog();
  return true;
}

bool TAccountsManager::WaitQueuedWritten() { return WaitMarkWritten(QueueMark()); }

bool TAccountsManager::WaitThreadQueuedWritten() {
  const uint64_t mark = std::exchange(t_queuedMark, 0);
  const bool queued = !std::exchange(t_notQueued, false);
  return (mark == 0 || WaitMarkWritten(mark)) && queued;
}

bool TAccountsManager::InUse() const {
  const State state = state_.load(std::memory_order_acquire);
  return state == State::Loaded || state == State::Closed;
}

bool TAccountsManager::ClosedAndSaved() {
  std::lock_guard lk(queueLock_);
  return state_ == State::Closed && Unwritten() == 0;
}

bool TAccountsManager::WaitQueuedStored() { return !InUse() || ClosedAndSaved() || WaitQueuedWritten(); }

bool TAccountsManager::WaitThreadQueuedStored(const std::function<bool()>& giveUp,
                                              const std::function<void()>& waiting) {
  const uint64_t mark = std::exchange(t_queuedMark, 0);
  const bool unqueued = std::exchange(t_notQueued, false);
  if (!InUse()) return true;
  if (unqueued) return false;
  if (mark == 0) return true;
  for (bool told = false;; told = true) {
    if (WaitMarkWritten(mark)) return true;
    // Closed by the service stop meanwhile: what was queued is saved (or its loss logged).
    if (ClosedAndSaved()) return true;
    {
      std::lock_guard lk(queueLock_);
      if (state_ != State::Loaded || !thread_) return false;
    }
    if (!told && waiting) waiting();
    if (giveUp && giveUp()) return false;
    // The writer tries the recovery file again at each of its passes; one that takes it wakes us.
    std::unique_lock lk(queueLock_);
    queueChanged_.wait_for(lk, std::chrono::milliseconds(100),
                           [&] { return MarkWritten(mark) || state_ != State::Loaded; });
  }
}

std::string TAccountsManager::FilePath() {
  std::lock_guard lk(queueLock_);
  return state_ == State::Loaded || state_ == State::Closed ? loadedPath_ : std::string();
}

void TAccountsManager::TransactionsTaken(int64_t seq) {
  int64_t was = transactionsTaken_.load(std::memory_order_relaxed);
  while (seq > was && !transactionsTaken_.compare_exchange_weak(was, seq, std::memory_order_release)) {
  }
}

bool TAccountsManager::WaitWritten(int timeoutMs) {
  std::unique_lock lk(queueLock_);
  return queueChanged_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return Unwritten() == 0; });
}

std::string TAccountsManager::StoredHouseValue(const std::string& row) {
  TStoreFile::TGuard g = file_.Guard();
  if (!file_.Ready()) return std::string();
  auto stmt = file_.DB(g).Prepare("SELECT Value FROM House WHERE Name = ?");
  stmt->BindText(1, row);
  return stmt->Step() == SQLITE_ROW ? stmt->ColumnText(0) : std::string();
}

std::vector<std::pair<std::string, std::string>> TAccountsManager::StoredHouseRows(const std::string& prefix) {
  std::vector<std::pair<std::string, std::string>> rows;
  TStoreFile::TGuard g = file_.Guard();
  if (!file_.Ready()) return rows;
  auto stmt = file_.DB(g).Prepare("SELECT Name, Value FROM House WHERE substr(Name, 1, ?) = ? ORDER BY Name");
  stmt->BindInt64(1, static_cast<int64_t>(prefix.size()));
  stmt->BindText(2, prefix);
  while (stmt->Step() == SQLITE_ROW) rows.emplace_back(stmt->ColumnText(0), stmt->ColumnText(1));
  return rows;
}

bool TAccountsManager::HasStoredHouseRow(const std::string& row) {
  TStoreFile::TGuard g = file_.Guard();
  if (!file_.Ready()) return false;
  auto stmt = file_.DB(g).Prepare("SELECT 1 FROM House WHERE Name = ?");
  stmt->BindText(1, row);
  return stmt->Step() == SQLITE_ROW;
}

bool TAccountsManager::WriterFailed() {
  std::lock_guard lk(queueLock_);
  return failed_;
}

uint64_t TAccountsManager::RecordsWritten() {
  std::lock_guard lk(queueLock_);
  return written_;
}

uint64_t TAccountsManager::RecordsSavedForRecovery() {
  std::lock_guard lk(queueLock_);
  return savedForRecovery_;
}

std::vector<std::pair<std::string, std::string>> TAccountsManager::AdminProfiles() {
  std::lock_guard lk(queueLock_);
  return adminProfiles_;
}

// ---- service actions

void TAccountsManager::SaveAccounts(bool saveAll) {
  for (int i = 0; i < AccountList->Count(); ++i) {
    {
      DXHold<TAccountData> account(AccountList->GetIndexObject(i));
      if (account && (saveAll || account->Modified())) account->SaveAccount();
    }
    std::unique_lock lk(queueLock_);
    if (Unwritten() > kSaveBackpressure && state_ == State::Loaded && !failed_ && thread_)
      queueChanged_.wait_for(lk, std::chrono::seconds(10), [this] { return Unwritten() < kSaveBackpressure / 2 || failed_; });
  }
}

std::string TAccountsManager::Vacuum() { return file_.Vacuum(); }

void TAccountsManager::LockDatabase(bool dbLock) { file_.LockDatabase(dbLock); }

void TAccountsManager::Close() {
  {
    std::lock_guard lk(queueLock_);
    if (state_ != State::Loaded) return;
  }
  if (thread_) thread_->Stop();
  WriteQueue(true);
  size_t left;
  bool failed;
  uint64_t saved;
  {
    AccountsBatch::MoneyHold money;
    std::lock_guard lk(queueLock_);
    ++rowEpoch_;
    state_ = State::Closed;
    writerSleep_.Forget();
    left = Unwritten();
    failed = failed_;
    saved = savedForRecovery_;
  }
  std::unique_ptr<TAccountsThread> thread;
  {
    std::lock_guard lk(queueLock_);
    thread = std::move(thread_);
  }
  thread.reset();
  if (failed)
    LogError("Accounts.db: " + IntText(static_cast<int64_t>(saved)) + " changes not written to the database were saved to " +
             RecoveryFile::kFileName + "; the next start applies them");
  if (left)
    LogError("Accounts.db: " + IntText(static_cast<int64_t>(left)) + " changes could be neither written nor saved to " +
             RecoveryFile::kFileName + " and are lost");
  TStoreFile::TGuard g = file_.Guard();
  statements_.reset();
  file_.Close(g);
}

void TAccountsManager::Reset() {
  Close();
  SetAccountTransactionSink(nullptr);
  AccountsBatch::MoneyHold money;
  std::lock_guard lk(queueLock_);
  WaitFills();
  ++rowEpoch_;
  RefreshCounterRows();
  queue_.clear();
  taken_.clear();
  takenDone_ = takenLeft_ = 0;
  transactions_.clear();
  transactionMarks_.clear();
  takenTransactions_.clear();
  takenTransactionMarks_.clear();
  queuedTransactions_ = takenTransactionsUsed_ = takenTransactionsDone_ = takenTransactionsLeft_ = 0;
  lines_.clear();
  lineMarks_.clear();
  takenLines_.clear();
  takenLineMarks_.clear();
  takenLineMarksDone_ = takenLinesWritten_ = takenLinesStored_ = takenLinesBytes_ = 0;
  heldLines_.Close();
  linesPass_ = linesPassStored_ = 0;
  peakTransactions_ = peakLineBytes_ = peakLineMarks_ = 0;
  queuedRows_.Clear();
  mergeFrom_ = SIZE_MAX;
  mergeEnd_ = 0;
  state_ = State::Created;
  loadFailure_ = "Accounts.db has not been loaded";
  failed_ = false;
  recoveryErrorLogged_ = false;
  written_ = savedForRecovery_ = 0;
  takesWritten_.store(queueTakes_.load());
  adminProfiles_.clear();
  loadedPath_.clear();
  transactionsWritten_.store(0);
  transactionsTaken_.store(0);
  transactionsDeleted_ = 0;
}
