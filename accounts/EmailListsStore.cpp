/*
 * Carries the named e-mail lists between EmailLists in memory and the Emails table, with
 * RewrittenStore running the file work around the callbacks given to it. Loading collects the rows
 * first and touches EmailLists only once the store reports success; saving takes a snapshot of the
 * lists and replaces the table's rows with it. Both hold EmailListsLock from start to end.
 */
#include "accounts/EmailListsStore.h"

#include <sqlite3.h>

#include "accounts/RewrittenStore.h"
#include "accounts/TEMailData.h"
#include "base/Json.h"
#include "base/LogSink.h"
#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"

namespace {

RewrittenStore& Store() {
  // Built on first use and never deleted, so it stays valid while static objects are destroyed at
  // exit.
  static RewrittenStore* store =
      new RewrittenStore("EMailLists.db", "CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT)", EmailListsLock);
  return *store;
}

}  // namespace

std::string LoadEmailLists() {
  std::lock_guard<std::recursive_mutex> lk(EmailListsLock);
  std::vector<EmailListEntry> rows;
  const std::string result = Store().Load([&rows](TSQLite3Database& db) {
    auto st = db.Prepare("SELECT Name, List FROM Emails");
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) rows.push_back(EmailListEntry{st->ColumnText(0), ParseJsonArray(st->ColumnText(1))});
    // The loop ends on any result but a row, so an error halfway must throw here, or a partial
    // read would pass as the full set.
    if (rc != SQLITE_DONE) throw ESQLite3Error("SQLite3 error: " + db.ErrorMessage(), rc);
  });
  if (!result.empty()) return result;
  EmailLists->Clear(false);
  for (const EmailListEntry& r : rows) {
    std::string text;
    for (const std::string& line : r.Lines) text += line + "\r\n";
    // SQLite compares the Name key by case, EmailLists does not: rows "Staff" and "staff" can both
    // exist, and the second one read is refused here.
    if (!AddEmailList(r.Name, text)) LogError("EMailLists.db: list " + r.Name + " was not loaded: a list of that name came first");
  }
  return "";
}

std::string SaveEmailLists() {
  std::lock_guard<std::recursive_mutex> lk(EmailListsLock);
  const std::vector<EmailListEntry> lists = EmailListEntries();
  const std::string error = Store().Rewrite([&lists](TSQLite3Database& db) {
    db.Execute("DELETE FROM Emails");
    auto st = db.Prepare("INSERT INTO Emails (Name, List) VALUES (?, ?)");
    for (const EmailListEntry& e : lists) {
      st->BindText(1, e.Name);
      st->BindText(2, JsonArray(e.Lines, true));
      const int rc = st->StepAndReset();
      // An INSERT yields no rows, so success is SQLITE_DONE; returning a text instead of "" tells
      // the store that the rewrite failed.
      if (rc != SQLITE_DONE) return "SQLite code " + IntText(rc) + " (" + db.ErrorMessage() + ")";
    }
    return std::string();
  });
  if (error.empty()) return "";
  LogError("EMailLists.db not updated, its rows are as the last save left them: " + error);
  return "Error updating EMailLists.db";
}

std::string VacuumEmailLists() { return Store().Vacuum(); }

void LockEmailLists(bool Lock) {
  if (Lock)
    EmailListsLock.lock();
  else
    EmailListsLock.unlock();
}

bool AddEmailList(const std::string& Name, const std::string& EList) {
  auto* list = new TEMailData(Name, EList);
  if (EmailLists->AddKeyObject(Name, list)) return true;
  // EmailLists did not take the object, so it still belongs to this function.
  delete list;
  return false;
}

std::vector<EmailListEntry> EmailListEntries() {
  std::vector<EmailListEntry> out;
  for (int i = 0; i < EmailLists->Count(); ++i) {
    DXHold<TEMailData> list(EmailLists->GetIndexObject(i));
    if (!list) continue;
    out.push_back(EmailListEntry{list->ID(), list->Lines()});
  }
  return out;
}
