#include "base/TStoreFile.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"

bool TStoreFile::HoldsSomething(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

TStoreFile::TStoreFile(TFormat format) : format_(std::move(format)) {}

TStoreFile::~TStoreFile() {
  TGuard g(mutex_);
  Close(g);
}

std::string TStoreFile::Load(const std::string& folder, const TLoad& load) {
  TGuard g(mutex_);
  if (ready_) return "";
  const std::string path = folder + format_.FileName;
  try {
    // Opened first and read once: a hot journal beside the file (a start that died while
    // creating it) is rolled back by that read, which may take the file back to empty. Only then
    // does it count as new or existing.
    // The library keeps its own lock on the connection: statements the stores keep are stepped
    // without a guard argument, so nothing proves every use is under mutex_.
    db_.OpenUnchanged(path);
    const bool created = IsEmptyDatabase();
    if (created) {
      // Made in the rollback journal and only then switched to WAL: until the commit the file
      // stays empty (a start that dies half-way leaves it so, or a hot journal that takes it back
      // there), and an empty file is made afresh next time. WAL first would write the header
      // at once and leave a database without Meta that no later start could use.
      CreateTables();
    } else {
      // Read before changing anything: a file of another version stays as it is.
      const std::string refusal = CheckVersion();
      if (!refusal.empty()) {
        db_.Close();
        return refusal;
      }
    }
    // The store reads its own tables before anything is written to the file: a file it refuses
    // (a table missing, a row it cannot read) is left exactly as it was.
    if (load) {
      const std::string error = load(db_, created);
      if (!error.empty()) {
        db_.Close();
        return error;
      }
    }
    db_.UseWAL();
    SetCheckpointInterval();
    // Set once the page size is settled: set before a new file's pages were chosen, the writers'
    // passes measured twice as slow.
    if (format_.CacheKiB > 0) db_.Execute("PRAGMA cache_size=-" + IntText(format_.CacheKiB) + ";");
    if (format_.HoldUntilCommit) db_.Execute("PRAGMA cache_spill=OFF;");
  } catch (...) {
    db_.Close();
    throw;
  }
  ready_ = true;
  return "";
}

bool TStoreFile::IsEmptyDatabase() {
  // Any read starts a read transaction, which rolls back a hot journal first.
  auto count = db_.Prepare("SELECT count(*) FROM sqlite_master");
  const int rc = count->Step();
  if (rc != SQLITE_ROW) throw ESQLite3Error("SQLite3 error: " + db_.ErrorMessage(), rc);
  count.reset();
  auto pages = db_.Prepare("PRAGMA page_count");
  if (pages->Step() != SQLITE_ROW) throw ESQLite3Error("SQLite3 error: " + db_.ErrorMessage(), db_.ErrorCode());
  return pages->ColumnInt64(0) == 0;
}

std::string TStoreFile::CheckVersion() {
  std::string version;
  bool found = false;
  auto meta = db_.Prepare("SELECT Name, Value FROM Meta");
  int rc;
  while ((rc = meta->Step()) == SQLITE_ROW) {
    if (!found && SameText(meta->ColumnText(0), "Version")) {
      version = meta->ColumnText(1);
      found = true;
    }
  }
  // A row that cannot be read is a damaged file, not a finding about its format.
  if (rc != SQLITE_DONE) throw ESQLite3Error("SQLite3 error: " + db_.ErrorMessage(), rc);
  if (!found || (version.empty() && !format_.EmptyVersionIsUnexpected))
    return "Unknown " + format_.FileName + " format found";
  if (version != kVersion) return "Unexpected " + format_.FileName + " version found: " + version;
  return "";
}

void TStoreFile::CreateTables() {
  // Takes effect with the first write below; the file has no page yet.
  if (format_.NewPageSize > 0) db_.Execute("PRAGMA page_size=" + IntText(format_.NewPageSize) + ";");
  db_.BeginTransaction();
  db_.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
  db_.Execute(std::string("INSERT INTO Meta (Name, Value) VALUES('Version', '") + kVersion + "')");
  for (const std::string& sql : format_.CreateTables) db_.Execute(sql);
  db_.Commit();
}

void TStoreFile::SetCheckpointInterval() {
  // The library's interval counts pages (1000 by default): with larger pages the journal is folded
  // back after the same number of bytes as with the default 4 KiB pages, not sixteen times more.
  auto size = db_.Prepare("PRAGMA page_size");
  if (size->Step() != SQLITE_ROW) throw ESQLite3Error("SQLite3 error: " + db_.ErrorMessage(), db_.ErrorCode());
  const int64_t pageSize = size->ColumnInt64(0);
  size.reset();
  if (pageSize > kDefaultPageSize)
    db_.Execute("PRAGMA wal_autocheckpoint=" + IntText(std::max<int64_t>(1, kCheckpointBytes / pageSize)) + ";");
}

void TStoreFile::CheckHeld(const TGuard& guard) const {
  if (guard.mutex() != &mutex_ || !guard.owns_lock())
    throw std::logic_error(format_.FileName + ": the store's file used without its lock");
}

TStoreFile::TGuard TStoreFile::WriteGuard() {
  TGuard g(mutex_);
  unlocked_.wait(g, [this] { return holds_ == 0; });
  return g;
}

TSQLite3Database& TStoreFile::DB(const TGuard& guard) {
  CheckHeld(guard);
  return db_;
}

std::string TStoreFile::CommitOrRollback(const TGuard& guard, const std::string& failed, int* code) {
  CheckHeld(guard);
  std::string error = failed;
  if (error.empty()) {
    try {
      db_.Commit();
    } catch (const ESQLite3Error&) {
      if (code) *code = db_.ErrorCode();
      error = format_.FileName + " commit error, SQLite code " + IntText(db_.ErrorCode()) + " (" +
              db_.ErrorMessage() + ")";
    }
  }
  if (db_.TransactionOpen()) {
    try {
      db_.Rollback();
    } catch (const ESQLite3Error&) {
      // Closing the connection rolls back what is still open.
    }
  }
  // The pages the transaction held above the cache's size stay allocated after it (the library
  // trims only when it needs a page): setting the size again gives them back.
  if (format_.HoldUntilCommit) {
    try {
      db_.Execute("PRAGMA cache_size=-" + IntText(format_.CacheKiB > 0 ? format_.CacheKiB : kDefaultCacheKiB) + ";");
    } catch (const ESQLite3Error&) {
      // Kept until the next time: the transaction's outcome stands.
    }
  }
  return error;
}

void TStoreFile::LockDatabase(bool hold) {
  TGuard g(mutex_);
  if (hold) {
    if (holds_++ == 0 && ready_) {
      try {
        db_.Execute("PRAGMA wal_checkpoint(TRUNCATE);");
      } catch (const ESQLite3Error&) {
        // A checkpoint that cannot run now leaves the journal beside the file; the hold still stands.
      }
    }
  } else if (holds_ > 0) {
    if (--holds_ == 0) unlocked_.notify_all();
  }
}

std::string TStoreFile::Vacuum() {
  TGuard g(mutex_);
  const std::string notOpen = format_.NotOpenText.empty() ? format_.FileName + " not open" : format_.NotOpenText;
  if (!ready_) return notOpen;
  unlocked_.wait(g, [this] { return holds_ == 0; });
  if (!ready_) return notOpen;  // closed while it waited
  try {
    db_.Execute("VACUUM");
  } catch (const ESQLite3Error& e) {
    if (e.Code() != 0)
      return format_.FileName + " vacuum error, SQLite code " + IntText(e.Code()) + " (" + db_.ErrorMessage() + ")";
    return format_.FileName + " vacuum error: " + e.what();
  }
  return "";
}

void TStoreFile::Close(const TGuard& guard) {
  CheckHeld(guard);
  db_.Close();
  ready_ = false;
}
