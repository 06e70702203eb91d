/*
 * Keeps the blacklist in memory and in Blacklist.db, and decides whether a visitor matches one of
 * its entries. Loading reads all rows first and replaces the list in memory only if that
 * succeeded; saving copies the list and rewrites the whole table from the copy. Ids live in memory
 * only: the table has no column for them, so each load draws new ones.
 */
#include "accounts/BlacklistStore.h"

#include <sqlite3.h>

#include "accounts/RewrittenStore.h"
#include "accounts/TBlacklistData.h"
#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/TGlobalVar.h"

namespace {

RewrittenStore& Store() {
  static RewrittenStore* store = new RewrittenStore(
      "Blacklist.db", "CREATE TABLE Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, Note TEXT)",
      BlacklistLock);
  return *store;
}

}  // namespace

std::string LoadBlacklist() {
  std::lock_guard<std::recursive_mutex> lk(BlacklistLock);
  std::vector<BlacklistEntry> rows;
  const std::string result = Store().Load([&rows](TSQLite3Database& db) {
    auto st = db.Prepare("SELECT Date, Player, IP, PC, Match, Note FROM Blacklist");
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW)
      rows.push_back(BlacklistEntry{"", st->ColumnText(0), st->ColumnText(1), st->ColumnText(2), st->ColumnText(3),
                                    st->ColumnText(4), st->ColumnText(5)});
    // Step also ends the loop on an error, which must not pass for the end of the table: otherwise
    // a partly read list would replace the one in memory.
    if (rc != SQLITE_DONE) throw ESQLite3Error("SQLite3 error: " + db.ErrorMessage(), rc);
  });
  if (!result.empty()) return result;
  BlacklistList->Clear(false);
  for (const BlacklistEntry& r : rows) AddBlacklistEntry(r.Date, r.Player, r.IP, r.PC, r.Match, r.Note);
  return "";
}

std::string SaveBlacklist() {
  std::lock_guard<std::recursive_mutex> lk(BlacklistLock);
  const std::vector<BlacklistEntry> entries = BlacklistEntries();
  const std::string error = Store().Rewrite([&entries](TSQLite3Database& db) {
    db.Execute("DELETE FROM Blacklist");
    auto st = db.Prepare("INSERT INTO Blacklist (Date, Player, IP, PC, Match, Note) VALUES (?, ?, ?, ?, ?, ?)");
    for (const BlacklistEntry& e : entries) {
      st->BindText(1, e.Date);
      st->BindText(2, e.Player);
      st->BindText(3, e.IP);
      st->BindText(4, e.PC);
      st->BindText(5, e.Match);
      st->BindText(6, e.Note);
      const int rc = st->StepAndReset();
      // The first row that fails ends the rewrite with its error text; an empty text reports
      // success.
      if (rc != SQLITE_DONE) return "SQLite code " + IntText(rc) + " (" + db.ErrorMessage() + ")";
    }
    return std::string();
  });
  if (error.empty()) return "";
  // The log gets the cause, the caller only a general text.
  LogError("Blacklist.db not updated, its rows are as the last save left them: " + error);
  return "Error updating Blacklist.db";
}

std::string VacuumBlacklist() { return Store().Vacuum(); }

// Each call with true needs one with false from the same thread, as the mutex is recursive and
// belongs to the thread that locked it.
void LockBlacklist(bool Lock) {
  if (Lock)
    BlacklistLock.lock();
  else
    BlacklistLock.unlock();
}

std::string AddBlacklistEntry(const std::string& Date, const std::string& Player, const std::string& IP,
                              const std::string& PC, const std::string& Match, const std::string& Note) {
  for (;;) {
    const std::string id = GlobalVar->NextBlackListKey();
    auto* entry = new TBlacklistData(id, Date, Player, IP, PC, Match, Note);
    if (BlacklistList->AddKeyObject(id, entry)) return id;
    delete entry;  // a key taken already (the counter wrapped): draw the next one
  }
}

std::vector<BlacklistEntry> BlacklistEntries() {
  std::vector<BlacklistEntry> out;
  for (int i = 0; i < BlacklistList->Count(); ++i) {
    DXHold<TBlacklistData> e(BlacklistList->GetIndexObject(i));
    if (!e) continue;
    out.push_back(BlacklistEntry{e->ID(), e->Date(), e->Player(), e->IP(), e->PC(), e->Match(), e->Note()});
  }
  return out;
}

// Counts the fields the entry fills in and how many of them match. If an entry names a player and
// an IP and only the IP matches, filled is 2 and matched is 1: "Any" matches, "All" does not. Any
// other Match text matches nobody.
bool BlacklistEntryMatches(const BlacklistEntry& entry, std::string_view Player, std::string_view IP,
                           std::string_view PC) {
  int filled = 0, matched = 0;
  if (!entry.Player.empty()) {
    ++filled;
    matched += SameText(entry.Player, Player) ? 1 : 0;
  }
  if (!entry.IP.empty()) {
    ++filled;
    // A visitor without an IP fails this field, yet it stays counted as filled, so an "All" entry
    // that names an IP cannot match them.
    matched += !IP.empty() && MatchIPWhitelist(IP, entry.IP, false) ? 1 : 0;
  }
  if (!entry.PC.empty()) {
    ++filled;
    // Compared exactly, case included; a visitor with an empty PC cannot match, since the entry's
    // is not empty here.
    matched += entry.PC == PC ? 1 : 0;
  }
  // An entry that names nothing bars nobody (it would otherwise bar every visitor as an "All").
  if (filled == 0) return false;
  if (entry.Match == "All") return matched == filled;
  if (entry.Match == "Any") return matched > 0;
  return false;
}

bool MatchesBlacklist(std::string_view Player, std::string_view IP, std::string_view PC) {
  for (int i = 0; i < BlacklistList->Count(); ++i) {
    BlacklistEntry entry;
    {
      // The fields are copied in a scope of their own, so that the hold on the entry ends before
      // the comparison starts.
      DXHold<TBlacklistData> e(BlacklistList->GetIndexObject(i));
      if (!e) continue;
      entry.Player = e->Player();
      entry.IP = e->IP();
      entry.PC = e->PC();
      entry.Match = e->Match();
    }
    if (BlacklistEntryMatches(entry, Player, IP, PC)) return true;
  }
  return false;
}
