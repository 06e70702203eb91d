#include "settings/TSystemDB.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/TLogData.h"
#include "core/TSQLite3Statement.h"
#include "core/TextHelpers.h"
#include "core/UnicodeText.h"
#include "settings/TGlobalVar.h"

namespace {
const char* const kVersion = "7.00";
const char* const kReplace = "REPLACE INTO Settings (Property, Value) VALUES(?, ?)";
// A key is found in the file without regard to case, so it is written the same way: a row stored
// as "sitename" takes SiteName's new value in place, rather than a second row "SiteName" beside
// it, of which the next load might serve the old one.
const char* const kUpdate = "UPDATE Settings SET Value = ?2 WHERE Property = ?1 COLLATE NOCASE";
}  // namespace

TSystemDB::TSystemDB() = default;
TSystemDB::~TSystemDB() { Close(); }

bool TSystemDB::DBReady() const {
  std::lock_guard g(mutex_);
  return dbReady_;
}

std::string TSystemDB::LoadSettings() {
  std::unique_lock g(mutex_);
  if (dbReady_) return "";
  const std::string path = GlobalVar->DataFolder() + "System.db";
  struct stat st {};
  // An empty file holds nothing: it is what a start that died while creating the file leaves.
  const bool exists = ::stat(path.c_str(), &st) == 0 && !(S_ISREG(st.st_mode) && st.st_size == 0);
  try {
    if (exists) {
      // Read before changing anything: a file of another version stays as it is.
      db_.OpenUnchanged(path);
      std::string version;
      bool found = false;
      {
        auto meta = db_.Prepare("SELECT Name, Value FROM Meta");
        while (meta->Step() == SQLITE_ROW) {
          if (!found && SameText(meta->ColumnText(0), "Version")) {
            version = meta->ColumnText(1);
            found = true;
          }
        }
      }
      if (!found) {
        db_.Close();
        return "Unknown System.db format found";
      }
      if (version != kVersion) {
        db_.Close();
        return "Unexpected System.db version found: " + version;
      }
      db_.UseWAL();
      auto rows = db_.Prepare("SELECT Property, Value FROM Settings");
      int rc;
      while ((rc = rows->Step()) == SQLITE_ROW)
        rawSettings_.push_back({FoldCaseText(rows->ColumnText(0)), rows->ColumnText(1)});
      if (rc != SQLITE_DONE) throw ESQLite3Error("SQLite3 error: " + db_.ErrorMessage(), rc);
      // Of two rows whose keys differ only in case, the first in file order serves.
      std::stable_sort(rawSettings_.begin(), rawSettings_.end(),
                       [](const RawSetting& a, const RawSetting& b) { return a.Fold < b.Fold; });
    } else {
      // Made in one transaction, so a start that dies half-way never leaves a file without its version.
      db_.Open(path);
      db_.BeginTransaction();
      db_.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
      db_.Execute("INSERT INTO Meta (Name, Value) VALUES('Version', '7.00')");
      db_.Execute("CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT)");
      db_.Commit();
    }
    replace_ = db_.Prepare(kReplace);
    update_ = db_.Prepare(kUpdate);
  } catch (...) {
    replace_.reset();
    update_.reset();
    rawSettings_.clear();
    db_.Close();
    throw;
  }
  dbReady_ = true;
  return "";
}

void TSystemDB::PauseUpdates() {
  std::unique_lock g(mutex_);
  if (dbReady_) db_.BeginTransaction();
}

void TSystemDB::ResumeUpdates() {
  std::unique_lock g(mutex_);
  if (!dbReady_) return;
  try {
    db_.Commit();
  } catch (const ESQLite3Error&) {
    const int code = db_.ErrorCode();
    const std::string error = "System.db commit error, SQLite code " + IntText(code) + " (" + db_.ErrorMessage() + ")";
    if (db_.TransactionOpen()) {
      try {
        db_.Rollback();
      } catch (const ESQLite3Error&) {
      }
    }
    throw ESQLite3Error(error, code);
  }
}

std::string TSystemDB::ReadSetting(const std::string& key, const std::string& defaultValue) {
  {
    std::unique_lock g(mutex_);
    const std::string fold = FoldCaseText(key);
    auto it = std::lower_bound(rawSettings_.begin(), rawSettings_.end(), fold,
                               [](const RawSetting& r, const std::string& k) { return r.Fold < k; });
    if (it != rawSettings_.end() && it->Fold == fold) return it->Value;
  }
  const std::string error = SaveSetting(key, defaultValue);
  if (!error.empty()) LogError(error);
  return defaultValue;
}

void TSystemDB::WaitUnlocked(std::unique_lock<std::mutex>& g) {
  unlocked_.wait(g, [this] { return holds_ == 0; });
}

std::string TSystemDB::SaveSetting(const std::string& key, const std::string& value) {
  if (key.empty()) return "";
  std::unique_lock g(mutex_);
  WaitUnlocked(g);
  if (!dbReady_ || !replace_ || !update_) return "";
  int rc;
  try {
    update_->BindText(1, key);
    update_->BindText(2, value);
    rc = update_->StepAndReset();
    if (rc == SQLITE_DONE && sqlite3_changes(db_.Handle()) == 0) {
      replace_->BindText(1, key);
      replace_->BindText(2, value);
      rc = replace_->StepAndReset();
    }
  } catch (const ESQLite3Error& e) {
    return std::string("System.db write error (") + key + "): " + e.what();
  }
  if (rc == SQLITE_OK || rc == SQLITE_DONE) return "";
  return "System.db step error, code " + IntText(rc) + " (" + key + "): " + sqlite3_errstr(rc);
}

void TSystemDB::LockDatabase(bool dbLock) {
  std::unique_lock g(mutex_);
  if (dbLock) {
    // The file alone must hold every change while it is copied: fold the WAL journal back into it.
    if (holds_++ == 0 && dbReady_) {
      try {
        db_.Execute("PRAGMA wal_checkpoint(TRUNCATE);");
      } catch (const ESQLite3Error&) {
        // A checkpoint that cannot run now leaves the journal beside the file; the hold still stands.
      }
    }
  } else if (holds_ > 0) {
    --holds_;
    if (holds_ == 0) unlocked_.notify_all();
  }
}

std::string TSystemDB::Vacuum() {
  std::unique_lock g(mutex_);
  if (!dbReady_) return "System.db not open";
  WaitUnlocked(g);
  try {
    db_.Execute("VACUUM");
  } catch (const ESQLite3Error& e) {
    return std::string("System.db vacuum error: ") + e.what();
  }
  return "";
}

void TSystemDB::Close() {
  std::unique_lock g(mutex_);
  replace_.reset();
  update_.reset();
  rawSettings_.clear();
  db_.Close();
  dbReady_ = false;
}
