#include "settings/TLanguageDB.h"

#include <sqlite3.h>

#include <cstdint>

#include "base/LogSink.h"
#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/LangVar.h"
#include "settings/TGlobalVar.h"

TLanguageDB* LanguageDB = new TLanguageDB;

namespace {

// Keys match without regard to case in the file as in memory: a text stored under "accountbanned"
// is AccountBanned's row, so a save updates it in place rather than adding a second row that the
// next load might not read.
const char* const kUpdate =
    "UPDATE Language SET Lang1 = ?2, Lang2 = ?3, Lang3 = ?4, Lang4 = ?5, Lang5 = ?6 WHERE Property = ?1 COLLATE NOCASE";
const char* const kInsert = "INSERT INTO Language (Property, Lang1, Lang2, Lang3, Lang4, Lang5) VALUES(?, ?, ?, ?, ?, ?)";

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
    auto update = db.Prepare(kUpdate);
    auto insert = db.Prepare(kInsert);
    update_ = std::move(update);
    insert_ = std::move(insert);
    return std::string();
  });
}

// Reads the Language table into the snapshot. A read that fails part-way uses nothing of it; rows
// without a key can belong to no text and are left out, with one line in the error log.
std::string TLanguageDB::ReadRows(TSQLite3Database& db) {
  std::vector<std::string> keys;
  std::array<std::vector<std::string>, 5> langs;
  std::unordered_map<std::string, size_t> index;
  std::unordered_map<std::string, size_t> exact;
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
    exact.emplace(key, keys.size());
    keys.push_back(std::move(key));
    for (int n = 0; n < 5; ++n) langs[static_cast<size_t>(n)].push_back(rows->ColumnText(n + 1));
  }
  if (rc != SQLITE_DONE)
    return "Language.db read error, SQLite code " + IntText(rc) + " (" + db.ErrorMessage() + ")";
  if (keyless > 0) LogError("Language.db: " + IntText(keyless) + " row(s) without a key ignored");
  keyList_ = std::move(keys);
  langList_ = std::move(langs);
  keyIndex_ = std::move(index);
  exactIndex_ = std::move(exact);
  return "";
}

void TLanguageDB::ReadSettings(TLangVar* Data) {
  if (!Data || Data->Key().empty()) return;
  bool found = false;
  {
    auto g = file_.Guard();
    // A row of exactly the text's key wins over one that differs only in case.
    size_t row = SIZE_MAX;
    if (auto exact = exactIndex_.find(Data->Key()); exact != exactIndex_.end()) {
      row = exact->second;
    } else if (auto folded = keyIndex_.find(FoldCaseText(Data->Key())); folded != keyIndex_.end()) {
      row = folded->second;
    }
    if (row != SIZE_MAX) {
      std::array<std::string_view, 5> texts;
      for (size_t n = 0; n < 5; ++n) texts[n] = langList_[n][row];
      Data->SetTranslations(texts);
      found = true;
    }
  }
  if (found) return;
  Data->SetTranslations(std::array<std::string_view, 5>{});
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

// Updates the text's row (whatever the letter case of its key in the file), or adds it when the
// file has none; "" or the error text. The statements are reset either way.
std::string TLanguageDB::WriteRow(TSQLite3Database& db, TLangVar& v, const char* stepError) {
  update_->BindText(1, v.Key());
  for (int n = 1; n <= 5; ++n) update_->BindText(n + 1, v.Value(n, true));
  int rc = update_->StepAndReset();
  if (StepOk(rc) && sqlite3_changes(db.Handle()) == 0) {
    insert_->BindText(1, v.Key());
    for (int n = 1; n <= 5; ++n) insert_->BindText(n + 1, v.Value(n, true));
    rc = insert_->StepAndReset();
  }
  if (StepOk(rc)) return "";
  return std::string(stepError) + IntText(rc);
}

std::string TLanguageDB::SaveSettings(TLangVar* Data) {
  if (!Data || Data->Key().empty()) return "";
  std::string error;
  {
    auto g = file_.WriteGuard();
    if (!file_.Ready() || !update_ || !insert_) return "";
    try {
      error = WriteRow(file_.DB(g), *Data, "Language.db step error, code ");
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
    if (!file_.Ready() || !update_ || !insert_) return "";
    try {
      file_.DB(g).BeginTransaction();
      for (TLangVar* v : DataList) {
        if (!v || v->Key().empty()) continue;  // a header entry never gets a row
        error = WriteRow(file_.DB(g), *v, "Language.db write error, code ");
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
  update_.reset();
  insert_.reset();
  keyList_.clear();
  for (auto& l : langList_) l.clear();
  keyIndex_.clear();
  exactIndex_.clear();
  file_.Close(g);
}
