#include "settings/TLanguageDB.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "core/TLogData.h"
#include "core/TSQLite3Statement.h"
#include "core/TextHelpers.h"
#include "core/UnicodeText.h"
#include "settings/LangVar.h"
#include "settings/TGlobalVar.h"

TLanguageDB* LanguageDB = new TLanguageDB;

namespace {

const char* const kVersion = "7.00";
const char* const kReplace =
    "REPLACE INTO Language (Property, Lang1, Lang2, Lang3, Lang4, Lang5) VALUES(?, ?, ?, ?, ?, ?)";

bool StepOk(int rc) { return rc == SQLITE_OK || rc == SQLITE_DONE; }

void LogIfError(const std::string& error) {
  if (!error.empty()) LogError(error);
}

}  // namespace

TLanguageDB::TLanguageDB() = default;
TLanguageDB::~TLanguageDB() { Close(); }

bool TLanguageDB::DBReady() const {
  std::lock_guard g(mutex_);
  return dbReady_;
}

std::string TLanguageDB::LoadSettings() {
  std::unique_lock g(mutex_);
  if (dbReady_) return "";
  const std::string path = GlobalVar->DataFolder() + "Language.db";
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
        int rc;
        while ((rc = meta->Step()) == SQLITE_ROW) {
          if (!found && SameText(meta->ColumnText(0), "Version")) {
            version = meta->ColumnText(1);
            found = true;
          }
        }
        if (rc != SQLITE_DONE) {
          const std::string error = "Language.db read error, SQLite code " + IntText(rc) + " (" + db_.ErrorMessage() + ")";
          meta.reset();
          db_.Close();
          return error;
        }
      }
      if (version.empty()) {
        db_.Close();
        return "Unknown Language.db format found";
      }
      if (version != kVersion) {
        db_.Close();
        return "Unexpected Language.db version found: " + version;
      }
      db_.UseWAL();
      const std::string error = ReadRows();
      if (!error.empty()) {
        db_.Close();
        return error;
      }
    } else {
      // Made in one transaction, so a start that dies half-way never leaves a file without its version.
      db_.Open(path);
      db_.BeginTransaction();
      db_.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
      db_.Execute("INSERT INTO Meta (Name, Value) VALUES('Version', '7.00')");
      db_.Execute("CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, Lang4 TEXT, Lang5 TEXT)");
      db_.Commit();
    }
    replace_ = db_.Prepare(kReplace);
  } catch (...) {
    replace_.reset();
    keyList_.clear();
    for (auto& l : langList_) l.clear();
    keyIndex_.clear();
    db_.Close();
    throw;
  }
  dbReady_ = true;
  return "";
}

// Reads the Language table into the snapshot. A read that fails part-way uses nothing of it; rows
// without a key can belong to no text and are left out, with one line in the error log.
std::string TLanguageDB::ReadRows() {
  auto rows = db_.Prepare("SELECT Property, Lang1, Lang2, Lang3, Lang4, Lang5 FROM Language");
  int rc;
  int keyless = 0;
  while ((rc = rows->Step()) == SQLITE_ROW) {
    std::string key = rows->ColumnText(0);
    if (key.empty()) {
      ++keyless;
      continue;
    }
    keyIndex_.emplace(FoldCaseText(key), keyList_.size());
    keyList_.push_back(std::move(key));
    for (int n = 0; n < 5; ++n) langList_[static_cast<size_t>(n)].push_back(rows->ColumnText(n + 1));
  }
  if (rc != SQLITE_DONE) {
    keyList_.clear();
    for (auto& l : langList_) l.clear();
    keyIndex_.clear();
    return "Language.db read error, SQLite code " + IntText(rc) + " (" + db_.ErrorMessage() + ")";
  }
  if (keyless > 0) LogError("Language.db: " + IntText(keyless) + " row(s) without a key ignored");
  return "";
}

void TLanguageDB::ReadSettings(TLangVar* Data) {
  if (!Data || Data->Key().empty()) return;
  bool found = false;
  {
    std::lock_guard g(mutex_);
    auto it = keyIndex_.find(FoldCaseText(Data->Key()));
    if (it != keyIndex_.end()) {
      for (int n = 1; n <= 5; ++n) Data->SetValue(n, langList_[static_cast<size_t>(n - 1)][it->second]);
      found = true;
    }
  }
  if (found) return;
  for (int n = 1; n <= 5; ++n) Data->SetValue(n, "");
  SaveSettings(Data);
}

void TLanguageDB::PauseUpdates() {
  std::lock_guard g(mutex_);
  if (!dbReady_ || db_.TransactionOpen()) return;
  try {
    db_.BeginTransaction();
  } catch (const ESQLite3Error& e) {
    LogError(std::string("Language.db write error: ") + e.what());
  }
}

void TLanguageDB::ResumeUpdates() {
  std::string error;
  {
    std::lock_guard g(mutex_);
    if (!dbReady_ || !db_.TransactionOpen()) return;
    error = CommitOrRollback();
  }
  LogIfError(error);
}

// Commits the open transaction; when that fails, or when failed is not empty, nothing of it stays.
// Returns failed, or the commit's error text.
std::string TLanguageDB::CommitOrRollback(const std::string& failed) {
  std::string error = failed;
  if (error.empty()) {
    try {
      db_.Commit();
    } catch (const ESQLite3Error&) {
      error = "Language.db commit error, SQLite code " + IntText(db_.ErrorCode()) + " (" + db_.ErrorMessage() + ")";
    }
  }
  if (db_.TransactionOpen()) {
    try {
      db_.Rollback();
    } catch (const ESQLite3Error&) {
    }
  }
  return error;
}

void TLanguageDB::WaitUnlocked(std::unique_lock<std::mutex>& g) {
  unlocked_.wait(g, [this] { return holds_ == 0; });
}

// Binds and steps the REPLACE for one text; "" or the error text. The statement is reset either way.
std::string TLanguageDB::WriteRow(TLangVar& v, const char* stepError) {
  replace_->BindText(1, v.Key());
  for (int n = 1; n <= 5; ++n) replace_->BindText(n + 1, v.Value(n, true));
  const int rc = replace_->StepAndReset();
  if (StepOk(rc)) return "";
  return std::string(stepError) + IntText(rc);
}

std::string TLanguageDB::SaveSettings(TLangVar* Data) {
  if (!Data || Data->Key().empty()) return "";
  std::string error;
  {
    std::unique_lock g(mutex_);
    WaitUnlocked(g);
    if (!dbReady_ || !replace_) return "";
    try {
      error = WriteRow(*Data, "Language.db step error, code ");
    } catch (const ESQLite3Error& e) {
      error = std::string("Language.db write error: ") + e.what();
    }
  }
  LogIfError(error);
  return error;
}

std::string TLanguageDB::SaveSettingsList(std::span<TLangVar* const> DataList) {
  if (DataList.empty()) return "";
  std::string error;
  {
    std::unique_lock g(mutex_);
    WaitUnlocked(g);
    if (!dbReady_ || !replace_) return "";
    try {
      db_.BeginTransaction();
      for (TLangVar* v : DataList) {
        if (!v || v->Key().empty()) continue;  // a header entry never gets a row
        error = WriteRow(*v, "Language.db write error, code ");
        if (!error.empty()) break;
      }
    } catch (const ESQLite3Error& e) {
      error = std::string("Language.db write error: ") + e.what();
    }
    // Every row of the list, or none: a failure takes back what the list wrote before it.
    error = CommitOrRollback(error);
  }
  LogIfError(error);
  return error;
}

std::string TLanguageDB::Vacuum() {
  std::unique_lock g(mutex_);
  if (!dbReady_) return "Langauge.db not open";
  WaitUnlocked(g);
  try {
    db_.Execute("VACUUM");
  } catch (const ESQLite3Error& e) {
    if (e.Code() != 0)
      return "Language.db vacuum error, SQLite code " + IntText(e.Code()) + " (" + db_.ErrorMessage() + ")";
    return std::string("Language.db vacuum error: ") + e.what();
  }
  return "";
}

void TLanguageDB::LockDatabase(bool DBLock) {
  std::unique_lock g(mutex_);
  if (DBLock) {
    // The file alone must hold every change while it is copied: fold the WAL journal back into it.
    if (holds_++ == 0 && dbReady_) {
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

void TLanguageDB::Close() {
  std::unique_lock g(mutex_);
  replace_.reset();
  keyList_.clear();
  for (auto& l : langList_) l.clear();
  keyIndex_.clear();
  db_.Close();
  dbReady_ = false;
}
