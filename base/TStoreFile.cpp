#include "base/TStoreFile.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"

namespace {

// False for a missing path and for an empty regular file.
bool HoldsSomething(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return !(S_ISREG(st.st_mode) && st.st_size == 0);
}

}  // namespace

TStoreFile::TStoreFile(TFormat format) : format_(std::move(format)) {}

TStoreFile::~TStoreFile() {
  TGuard g(mutex_);
  Close(g);
}

std::string TStoreFile::Load(const std::string& folder, const TLoad& load) {
  TGuard g(mutex_);
  if (ready_) return "";
  const std::string path = folder + format_.FileName;
  const bool created = !HoldsSomething(path);
  try {
    if (created) {
      // Made in the rollback journal and only then switched to WAL: until the commit the file
      // stays empty (a start that dies half-way leaves it so, or a hot journal that takes it back
      // there), and an empty file is made afresh next time. WAL first would write the header
      // at once and leave a database without Meta that no later start could use.
      db_.OpenUnchanged(path);
      CreateTables();
      db_.UseWAL();
    } else {
      // Read before changing anything: a file of another version stays as it is.
      db_.OpenUnchanged(path);
      const std::string refusal = CheckVersion();
      if (!refusal.empty()) {
        db_.Close();
        return refusal;
      }
      db_.UseWAL();
    }
    if (load) {
      const std::string error = load(db_, created);
      if (!error.empty()) {
        db_.Close();
        return error;
      }
    }
  } catch (...) {
    db_.Close();
    throw;
  }
  ready_ = true;
  return "";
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
  db_.BeginTransaction();
  db_.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
  db_.Execute(std::string("INSERT INTO Meta (Name, Value) VALUES('Version', '") + kVersion + "')");
  for (const std::string& sql : format_.CreateTables) db_.Execute(sql);
  db_.Commit();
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
