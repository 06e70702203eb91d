/*
 * Keeps one text per administrator name in a small SQLite file. A read, save or delete takes the
 * store's guard, checks that the file is ready, then prepares, binds and steps one statement. All
 * of that runs in a try block, so a library error ends as a log line and a fallback result. OpenDB
 * comes first: while the file is not ready, reads give "{}" and writes give false.
 */
#include "accounts/TAdminData.h"

#include <sqlite3.h>

#include "base/LogSink.h"
#include "base/TSQLite3Statement.h"
#include "settings/TGlobalVar.h"

TAdminData* AdminData = new TAdminData;

TAdminData::TAdminData()
    : file_({.FileName = "AdminData.db", .CreateTables = {"CREATE TABLE Settings (Admin TEXT PRIMARY KEY, Value TEXT)"}}) {}

TAdminData::~TAdminData() { Close(); }

bool TAdminData::OpenDB() {
  const std::string refusal = file_.Load(GlobalVar->DataFolder());
  if (refusal.empty()) return true;
  LogError(refusal);
  return false;
}

std::string TAdminData::GetSettings(const std::string& Admin) {
  try {
    auto g = file_.Guard();
    if (!file_.Ready()) return "{}";
    auto read = file_.DB(g).Prepare("SELECT Value FROM Settings WHERE Admin = ?");
    read->BindText(1, Admin);
    int rc = read->Step();
    if (rc == SQLITE_ROW) return read->ColumnText(0);
    // SQLITE_DONE means that the name has no row, which is a normal answer. Another code is thrown
    // to the catch below, so it is logged and still reads as "{}".
    if (rc != SQLITE_DONE) throw ESQLite3Error("SQLite3 error: " + file_.DB(g).ErrorMessage(), rc);
    return "{}";
  } catch (const std::exception& e) {
    LogError(std::string("AdminData.GetSettings error: ") + e.what());
    return "{}";
  }
}

bool TAdminData::SaveSettings(const std::string& Admin, const std::string& Value) {
  // Tested before the guard is taken: a value of 65536 bytes passes, one of 65537 is refused
  // without waiting for the lock and without a log line.
  if (Value.size() > kMaxValueBytes) return false;
  try {
    auto g = file_.WriteGuard();
    if (!file_.Ready()) return false;
    // REPLACE relies on Admin being the primary key: a second save of a name overwrites its row.
    auto write = file_.DB(g).Prepare("REPLACE INTO Settings (Admin, Value) VALUES(?, ?)");
    write->BindText(1, Admin);
    write->BindText(2, Value);
    int rc = write->Step();
    if (rc == SQLITE_OK || rc == SQLITE_DONE) return true;
    LogError("AdminData.SaveSettings error: " + file_.DB(g).ErrorMessage());
    return false;
  } catch (const std::exception& e) {
    LogError(std::string("AdminData.SaveSettings error: ") + e.what());
    return false;
  }
}

bool TAdminData::DeleteSettings(const std::string& Admin) {
  try {
    auto g = file_.WriteGuard();
    if (!file_.Ready()) return false;
    auto drop = file_.DB(g).Prepare("DELETE FROM Settings WHERE Admin = ?");
    drop->BindText(1, Admin);
    int rc = drop->Step();
    // A delete that matches no row also ends in SQLITE_DONE, so removing a name with nothing
    // stored reports true.
    if (rc == SQLITE_OK || rc == SQLITE_DONE) return true;
    LogError("AdminData.DeleteSettings error: " + file_.DB(g).ErrorMessage());
    return false;
  } catch (const std::exception& e) {
    LogError(std::string("AdminData.DeleteSettings error: ") + e.what());
    return false;
  }
}

void TAdminData::LockDatabase(bool DBLock) { file_.LockDatabase(DBLock); }

std::string TAdminData::Vacuum() { return file_.Vacuum(); }

void TAdminData::Close() {
  auto g = file_.Guard();
  file_.Close(g);
}
