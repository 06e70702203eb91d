/*
 * Wraps one SQLite connection and tracks the statements and blob handles made on it. Opening
 * closes the old connection, prepares the file, opens it, sets the timeout and synchronous mode,
 * and then switches to WAL unless the caller defers that. The two lists hold non-owning pointers
 * that the objects enter and remove themselves, which lets Close detach those still alive before
 * the handle goes.
 */
#include "base/TSQLite3Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>

#include "base/TSQLite3BlobHandler.h"
#include "base/TSQLite3Statement.h"
#include "platform/UniqueFd.h"

namespace {

// A database file that does not exist yet is created readable by its owner only: the stores hold
// password hashes, secrets and balances. SQLite gives its -wal and -shm files the same mode.
void CreateOwnerOnly(const std::string& fileName, int flags) {
  // Flags without the create bit mean that a missing file must make the open fail, so none may be
  // made here.
  if (flags != 0 && !(flags & SQLITE_OPEN_CREATE)) return;
  // SQLite can give these names a meaning of their own (temporary, in memory, URI), so they are
  // not created as plain paths.
  if (fileName.empty() || fileName == ":memory:" || fileName.rfind("file:", 0) == 0) return;
  // O_EXCL leaves an existing file and its mode alone. A failure is not reported here, since the
  // SQLite open that follows decides whether the file is usable.
  platform::UniqueFd(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

}  // namespace

TSQLite3Database::~TSQLite3Database() { Close(); }

void TSQLite3Database::OpenConnection(const std::string& fileName, int flags) {
  Close();
  CreateOwnerOnly(fileName, flags);
  sqlite3* h = nullptr;
  int rc = flags == 0 ? sqlite3_open(fileName.c_str(), &h) : sqlite3_open_v2(fileName.c_str(), &h, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The text belongs to the handle, so it is copied before the close. SQLite usually hands out a
    // handle even when the open fails.
    std::string message = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
    sqlite3_close(h);
    throw ESQLite3Error("SQLite3 error: " + message, rc);
  }
  handle_ = h;
  // Another process (the manager, a copy tool) may hold the file's lock for a moment: wait for it
  // rather than fail the write at once with "database is locked".
  sqlite3_busy_timeout(h, kBusyTimeoutMs);
  try {
    Execute("PRAGMA synchronous=FULL;");
  } catch (...) {
    Close();
    throw;
  }
}

void TSQLite3Database::Open(const std::string& fileName, int flags) {
  OpenConnection(fileName, flags);
  try {
    UseWAL();
  } catch (...) {
    Close();
    throw;
  }
}

void TSQLite3Database::OpenUnchanged(const std::string& fileName, int flags) { OpenConnection(fileName, flags); }

void TSQLite3Database::UseWAL() { Execute("PRAGMA journal_mode=WAL;"); }

void TSQLite3Database::Close() {
  if (!handle_) return;
  // Each entry leaves the list before Detach, which clears the object's owner, so its destructor
  // later has nothing to remove.
  while (!statements_.empty()) {
    TSQLite3Statement* s = statements_.back();
    statements_.pop_back();
    s->Detach();
  }
  while (!blobs_.empty()) {
    TSQLite3BlobHandler* b = blobs_.back();
    blobs_.pop_back();
    b->Detach();
  }
  if (transactionOpen_) {
    // If SQLite has already rolled back by itself this only returns an error, which is ignored
    // because Close must not raise.
    sqlite3_exec(handle_, "ROLLBACK;", nullptr, nullptr, nullptr);
    transactionOpen_ = false;
  }
  // Unlike sqlite3_close, this does not refuse when something made directly on Handle() is still
  // open; the library then frees the connection once that is finalised.
  sqlite3_close_v2(handle_);
  handle_ = nullptr;
}

void TSQLite3Database::CheckConnected() const {
  if (!handle_) throw ESQLite3Error::NotConnected();
}

// The message describes the connection's latest call, so Raise has to follow the failed call
// directly.
void TSQLite3Database::Raise(int code) const {
  throw ESQLite3Error(std::string("SQLite3 error: ") + (handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(code)),
                      code);
}

void TSQLite3Database::Execute(const std::string& sql) {
  CheckConnected();
  char* error = nullptr;
  int rc = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(handle_);
    sqlite3_free(error);
    throw ESQLite3Error("SQLite3 error: " + message, rc);
  }
}

std::unique_ptr<TSQLite3Statement> TSQLite3Database::Prepare(const std::string& sql) {
  CheckConnected();
  return std::make_unique<TSQLite3Statement>(*this, sql);
}

std::unique_ptr<TSQLite3BlobHandler> TSQLite3Database::BlobOpen(const std::string& table, const std::string& column,
                                                                int64_t rowID, bool writeAccess) {
  CheckConnected();
  return std::make_unique<TSQLite3BlobHandler>(*this, table, column, rowID, writeAccess);
}

bool TSQLite3Database::TransactionOpen() const {
  // After BEGIN the autocommit state is 0. When a full disk makes SQLite roll back, it returns to
  // 1 and this gives false although transactionOpen_ is still true.
  return transactionOpen_ && handle_ && sqlite3_get_autocommit(handle_) == 0;
}

void TSQLite3Database::BeginTransaction() {
  if (TransactionOpen()) throw ESQLite3Error("Transaction is already opened.");
  Execute("BEGIN TRANSACTION;");
  transactionOpen_ = true;
}

void TSQLite3Database::Commit() {
  if (!TransactionOpen()) {
    transactionOpen_ = false;
    throw ESQLite3Error("No transaction is open");
  }
  // When COMMIT fails as busy, Execute throws before the flag is cleared, so the caller can still
  // retry or roll back.
  Execute("COMMIT;");
  transactionOpen_ = false;
}

void TSQLite3Database::Rollback() {
  if (!TransactionOpen()) {
    transactionOpen_ = false;
    throw ESQLite3Error("No transaction is open");
  }
  Execute("ROLLBACK;");
  transactionOpen_ = false;
}

void TSQLite3Database::EnterMutex() {
  CheckConnected();
  sqlite3_mutex_enter(sqlite3_db_mutex(handle_));  // null (nothing to do) when the library runs without locks
}

void TSQLite3Database::LeaveMutex() {
  if (handle_) sqlite3_mutex_leave(sqlite3_db_mutex(handle_));
}

int64_t TSQLite3Database::LastInsertRowID() {
  CheckConnected();
  return sqlite3_last_insert_rowid(handle_);
}

int TSQLite3Database::ErrorCode() const { return handle_ ? sqlite3_errcode(handle_) : 0; }

std::string TSQLite3Database::ErrorMessage() const { return handle_ ? sqlite3_errmsg(handle_) : ""; }
