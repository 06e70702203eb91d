/*
 * Reads the settings table once into a list sorted by case-folded key, then answers lookups from
 * that list and writes changes straight to the file. LoadSettings must come first: it fills the
 * list and prepares the two statements SaveSetting uses. When the list lacks a key, ReadSetting
 * saves the default through SaveSetting. Lookups, saves and Close take the file's guard around the
 * list and the statements.
 */
#include "settings/TSystemDB.h"

#include <sqlite3.h>

#include <algorithm>

#include "base/LogSink.h"
#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/TGlobalVar.h"

namespace {
const char* const kReplace = "REPLACE INTO Settings (Property, Value) VALUES(?, ?)";
// A key is found in the file without regard to case, so it is written the same way: a row stored
// as "sitename" takes SiteName's new value in place, rather than a second row "SiteName" beside
// it, of which the next load might serve the old one.
const char* const kUpdate = "UPDATE Settings SET Value = ?2 WHERE Property = ?1 COLLATE NOCASE";
}  // namespace

TSystemDB::TSystemDB()
    : file_({.FileName = "System.db",
             .CreateTables = {"CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT)"},
             .EmptyVersionIsUnexpected = true}) {}
TSystemDB::~TSystemDB() { Close(); }

bool TSystemDB::DBReady() const { return file_.Ready(); }

std::string TSystemDB::LoadSettings() {
  created_ = false;
  return file_.Load(GlobalVar->DataFolder(), [this](TSQLite3Database& db, bool created) {
    created_ = created;
    std::vector<RawSetting> raw;
    if (!created) {
      auto rows = db.Prepare("SELECT Property, Value FROM Settings");
      int rc;
      while ((rc = rows->Step()) == SQLITE_ROW)
        raw.push_back({FoldCaseText(rows->ColumnText(0)), rows->ColumnText(1)});
      // A read that broke off must not pass for a short list: ReadSetting would then store
      // defaults over the values it had missed.
      if (rc != SQLITE_DONE) throw ESQLite3Error("SQLite3 error: " + db.ErrorMessage(), rc);
      // Of two rows whose keys differ only in case, the first in file order serves.
      std::stable_sort(raw.begin(), raw.end(), [](const RawSetting& a, const RawSetting& b) { return a.Fold < b.Fold; });
    }
    // Both statements are prepared before the list or the old statements are replaced, so a throw
    // here leaves those as they were.
    auto replace = db.Prepare(kReplace);
    auto update = db.Prepare(kUpdate);
    rawSettings_ = std::move(raw);
    replace_ = std::move(replace);
    update_ = std::move(update);
    return std::string();
  });
}

bool TSystemDB::LoadedOnly(const std::vector<std::string>& keys) const {
  auto g = file_.Guard();
  for (const RawSetting& row : rawSettings_) {
    bool listed = false;
    for (const std::string& key : keys) listed = listed || FoldCaseText(key) == row.Fold;
    if (!listed) return false;
  }
  return true;
}

bool TSystemDB::ChangedElsewhere() {
  auto g = file_.Guard();
  if (!file_.Ready()) return false;
  auto version = file_.DB(g).Prepare("PRAGMA data_version");
  if (version->Step() != SQLITE_ROW) return false;
  const int64_t now = version->ColumnInt64(0);
  // SQLite moves data_version only for commits by other connections, so SaveSetting's own writes
  // do not count as a change.
  const bool changed = now != dataVersion_;
  dataVersion_ = now;
  return changed;
}

std::optional<std::string> TSystemDB::StoredValue(const std::string& key) {
  auto g = file_.Guard();
  if (!file_.Ready()) return std::nullopt;
  auto row = file_.DB(g).Prepare("SELECT Value FROM Settings WHERE Property = ?1 COLLATE NOCASE");
  row->BindText(1, key);
  if (row->Step() != SQLITE_ROW) return std::nullopt;
  return row->ColumnText(0);
}

void TSystemDB::PauseUpdates() {
  auto g = file_.Guard();
  if (file_.Ready()) file_.DB(g).BeginTransaction();
}

void TSystemDB::ResumeUpdates() {
  auto g = file_.Guard();
  if (!file_.Ready()) return;
  int code = 0;
  const std::string error = file_.CommitOrRollback(g, "", &code);
  if (!error.empty()) throw ESQLite3Error(error, code);
}

std::string TSystemDB::ReadSetting(const std::string& key, const std::string& defaultValue) {
  {
    // The guard ends with this block, before SaveSetting takes the write guard on the same file.
    auto g = file_.Guard();
    const std::string fold = FoldCaseText(key);
    // With rows "SiteName" and "sitename" in that order, both keys fold alike and the stable sort
    // keeps their order, so lower_bound lands on the first row's value.
    auto it = std::lower_bound(rawSettings_.begin(), rawSettings_.end(), fold,
                               [](const RawSetting& r, const std::string& k) { return r.Fold < k; });
    if (it != rawSettings_.end() && it->Fold == fold) return it->Value;
  }
  const std::string error = SaveSetting(key, defaultValue);
  if (!error.empty()) LogError(error);
  return defaultValue;
}

std::string TSystemDB::SaveSetting(const std::string& key, const std::string& value) {
  if (key.empty()) return "";
  auto g = file_.WriteGuard();
  if (!file_.Ready() || !replace_ || !update_) return "";
  int rc;
  try {
    update_->BindText(1, key);
    update_->BindText(2, value);
    rc = update_->StepAndReset();
    // The update matches a row when the key is there in any letter case, even if the value is
    // unchanged, and the replace is skipped. Zero rows means a new key, which is then inserted.
    // The count is read only after a finished step, since a failed one may leave the count of an
    // earlier statement.
    if (rc == SQLITE_DONE && sqlite3_changes(file_.DB(g).Handle()) == 0) {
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

void TSystemDB::LockDatabase(bool dbLock) { file_.LockDatabase(dbLock); }

std::string TSystemDB::Vacuum() { return file_.Vacuum(); }

void TSystemDB::Close() {
  auto g = file_.Guard();
  // The statements belong to the file's connection, so they go before it closes.
  replace_.reset();
  update_.reset();
  rawSettings_.clear();
  created_ = false;
  dataVersion_ = -1;
  file_.Close(g);
}
