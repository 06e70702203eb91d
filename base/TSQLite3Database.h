#pragma once
// One SQLite database file, through the SQLite C library. Failures that can only be faults raise
// ESQLite3Error ("SQLite3 error: " + the library's message); step results ("row", "done", "busy") are
// left to the caller. Statements and blob handles are tied to their connection: closing it finalises
// whatever is still open, and those objects then refuse further work without touching freed memory.
//
// Every open sets synchronous FULL and the WAL journal: these files hold money. A missing file is
// created readable by its owner only. A lock held by another connection or process is waited for
// up to kBusyTimeoutMs before a statement fails as busy. The object holds no lock; each store serialises its own use.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ESQLite3Error.h"

struct sqlite3;
class TSQLite3Statement;
class TSQLite3BlobHandler;

class TSQLite3Database {
 public:
  static constexpr int kBusyTimeoutMs = 5000;

  TSQLite3Database() = default;
  ~TSQLite3Database();
  TSQLite3Database(const TSQLite3Database&) = delete;
  TSQLite3Database& operator=(const TSQLite3Database&) = delete;

  sqlite3* Handle() const { return handle_; }
  // A transaction begun here and still open in the library: a failure that makes SQLite roll back
  // by itself (a full disk, an I/O error, RAISE(ROLLBACK)) ends it too.
  bool TransactionOpen() const;

  // Closes any open connection first. Flags 0: read and write, created when missing; otherwise the
  // library's open flags. Then synchronous FULL and journal mode WAL.
  void Open(const std::string& fileName, int flags = 0);
  // The same without the switch to WAL, which rewrites the file's header: for a store that checks an
  // existing file's version before it changes anything. UseWAL() completes the open.
  void OpenUnchanged(const std::string& fileName, int flags = 0);
  void UseWAL();
  // Rolls back an open transaction, finalises every remaining statement (newest first) and blob
  // handle, closes. Never raises.
  void Close();

  // Runs one or more statements without results.
  void Execute(const std::string& sql);
  std::unique_ptr<TSQLite3Statement> Prepare(const std::string& sql);
  std::unique_ptr<TSQLite3BlobHandler> BlobOpen(const std::string& table, const std::string& column, int64_t rowID,
                                                bool writeAccess);

  // "BEGIN TRANSACTION;", "COMMIT;", "ROLLBACK;"; the flag changes only after the statement succeeded.
  // Commit and Rollback of a transaction the library already rolled back raise "No transaction is open".
  void BeginTransaction();
  void Commit();
  void Rollback();

  // The library's own lock of the connection, held by this thread until the matching LeaveMutex:
  // every call on the connection meanwhile re-enters it, which costs no atomic operation, rather than
  // taking it afresh (a writer's pass makes thousands of calls). Nested holds count.
  void EnterMutex();
  void LeaveMutex();

  int64_t LastInsertRowID();
  // The connection's last result code and message (0 and "" while closed).
  int ErrorCode() const;
  std::string ErrorMessage() const;

 private:
  friend class TSQLite3Statement;
  friend class TSQLite3BlobHandler;
  void OpenConnection(const std::string& fileName, int flags);
  void CheckConnected() const;
  [[noreturn]] void Raise(int code) const;
  template <class T>
  static void Forget(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
  }

  sqlite3* handle_ = nullptr;
  std::vector<TSQLite3Statement*> statements_;
  std::vector<TSQLite3BlobHandler*> blobs_;
  bool transactionOpen_ = false;
};
