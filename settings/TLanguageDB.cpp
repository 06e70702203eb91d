#include "settings/TLanguageDB.h"

#include <sqlite3.h>

#include "base/LogSink.h"
#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/LangVar.h"
#include "settings/TGlobalVar.h"

TLanguageDB* LanguageDB = new TLanguageDB;

namespace {

const char* const kReplace =
    "REPLACE INTO Language (Property, Lang1, Lang2, Lang3, Lang4, Lang5) VALUES(?, ?, ?, ?, ?, ?)";

bool StepOk(int rc) { return rc == SQLITE_OK || rc == SQLITE_DONE; }

void LogIfError(const std::string& error) {
  if (!error.empty()) LogError(error);
}

}  // namespace

TLanguageDB::TLanguageDB()
    : file_({.FileName = "Language.db",
             .CreateTables = {"CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, "
                              "Lang4 TEXT, Lang5 TEXT)"},
             .NotOpenText = "Langauge.db not open"}) {}
TLanguageDB::~TLanguageDB() { Close(); }

bool TLanguageDB::DBReady() const { return file_.Ready(); }

std::string TLanguageDB::LoadSettings() {
  return file_.Load(GlobalVar->DataFolder(), [this](TSQLite3Database& db, bool created) {
    if (!created) {
      const std::string error = ReadRows(db);
      if (!error.empty()) return error;
    }
    replace_ = db.Prepare(kReplace);
    return std::string();
  });
}

// Reads the Language table into the snapshot. A read that fails part-way uses nothing of it; rows
// without a key can belong to no text and are left out, with one line in the error log.
std::string TLanguageDB::ReadRows(TSQLite3Database& db) {
  std::vector<std::string> keys;
  std::array<std::vector<std::string>, 5> langs;
  std::unordered_map<std::string, size_t> index;
  auto rows = db.Prepare("SELECT Property, Lang1, Lang2, Lang3, Lang4, Lang5 FROM Language");
  int rc;
  int keyless = 0;
  while ((rc = rows->Step()) == SQLITE_ROW) {
    std::string key = rows->ColumnText(0);
    if (key.empty()) {
      ++keyless;
      continue;
    }
    index.emplace(FoldCaseText(key), keys.size());
    keys.push_back(std::move(key));
    for (int n = 0; n < 5; ++n) langs[static_cast<size_t>(n)].push_back(rows->ColumnText(n + 1));
  }
  if (rc != SQLITE_DONE)
    return "Language.db read error, SQLite code " + IntText(rc) + " (" + db.ErrorMessage() + ")";
  if (keyless > 0) LogError("Language.db: " + IntText(keyless) + " row(s) without a key ignored");
  keyList_ = std::move(keys);
  langList_ = std::move(langs);
  keyIndex_ = std::move(index);
  return "";
}

void TLanguageDB::ReadSettings(TLangVar* Data) {
  if (!Data || Data->Key().empty()) return;
  bool found = false;
  {
    auto g = file_.Guard();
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
  auto g = file_.Guard();
  if (!file_.Ready() || file_.DB(g).TransactionOpen()) return;
  try {
    file_.DB(g).BeginTransaction();
  } catch (const ESQLite3Error& e) {
    LogError(std::string("Language.db write error: ") + e.what());
  }
}

void TLanguageDB::ResumeUpdates() {
  std::string error;
  {
    auto g = file_.Guard();
    if (!file_.Ready() || !file_.DB(g).TransactionOpen()) return;
    error = file_.CommitOrRollback(g);
  }
  LogIfError(error);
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
    auto g = file_.WriteGuard();
    if (!file_.Ready() || !replace_) return "";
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
    auto g = file_.WriteGuard();
    if (!file_.Ready() || !replace_) return "";
    try {
      file_.DB(g).BeginTransaction();
      for (TLangVar* v : DataList) {
        if (!v || v->Key().empty()) continue;  // a header entry never gets a row
        error = WriteRow(*v, "Language.db write error, code ");
        if (!error.empty()) break;
      }
    } catch (const ESQLite3Error& e) {
      error = std::string("Language.db write error: ") + e.what();
    }
    // Every row of the list, or none: a failure takes back what the list wrote before it.
    error = file_.CommitOrRollback(g, error);
  }
  LogIfError(error);
  return error;
}

std::string TLanguageDB::Vacuum() { return file_.Vacuum(); }

void TLanguageDB::LockDatabase(bool DBLock) { file_.LockDatabase(DBLock); }

void TLanguageDB::Close() {
  auto g = file_.Guard();
  replace_.reset();
  keyList_.clear();
  for (auto& l : langList_) l.clear();
  keyIndex_.clear();
  file_.Close(g);
}
