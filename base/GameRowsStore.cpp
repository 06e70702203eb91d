/*
 * Stores one settings text per game in a SQLite table, through a store file object that supplies
 * the guard, the open connection and the commit step. Load must open the file first; until then
 * the writing methods return false and StoredRow returns an empty text. Each access takes a guard,
 * checks Ready and only then prepares its statement. The writing methods turn standard exceptions
 * into false, while Load and StoredRow let them through.
 */
#include "base/GameRowsStore.h"

#include <sqlite3.h>

#include <exception>

#include "base/LogSink.h"
#include "base/TSQLite3Statement.h"
#include "base/TextHelpers.h"

namespace {

bool StepOk(int rc) { return rc == SQLITE_OK || rc == SQLITE_DONE; }

}  // namespace

GameRowsStore::GameRowsStore(const std::string& fileName)
    : file_({.FileName = fileName, .CreateTables = {"CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"}}) {}

std::string GameRowsStore::Load(const std::string& folder, std::vector<std::pair<std::string, std::string>>& rows) {
  const std::string name = file_.FileName();
  return file_.Load(folder, [&rows, &name](TSQLite3Database& db, bool created) {
    // A file just created has an empty table, so there is nothing to read.
    if (created) return std::string();
    auto st = db.Prepare("SELECT GameID, Settings FROM Games");
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) rows.emplace_back(st->ColumnText(0), st->ColumnText(1));
    // The loop also ends on an error; rows read before it stay in rows, so the caller must check
    // the returned text.
    if (rc != SQLITE_DONE) return name + " read error, SQLite code " + IntText(rc) + " (" + db.ErrorMessage() + ")";
    return std::string();
  });
}

bool GameRowsStore::SaveRow(const std::string& GameID, const std::string& SettingsJson) {
  try {
    TStoreFile::TGuard g = file_.WriteGuard();
    if (!file_.Ready()) return false;
    auto st = file_.DB(g).Prepare("REPLACE INTO Games (GameID, Settings) VALUES (?, ?)");
    // Parameters are bound from 1, while result columns are read from 0.
    st->BindText(1, GameID);
    st->BindText(2, SettingsJson);
    return StepOk(st->Step());
  } catch (const std::exception&) {
    return false;
  }
}

bool GameRowsStore::DeleteRow(const std::string& GameID, const std::string& Source) {
  bool ok = false;
  try {
    TStoreFile::TGuard g = file_.WriteGuard();
    if (file_.Ready()) {
      auto st = file_.DB(g).Prepare("DELETE FROM Games WHERE GameID = ?");
      st->BindText(1, GameID);
      // A DELETE that matches no row still ends in SQLITE_DONE, so an unknown GameID counts as
      // success.
      ok = StepOk(st->Step());
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // Logged after the guard's scope has ended, so the store's lock is not held during logging.
  if (ok) LogEvent("Table", GameID + " deleted (" + Source + ")");
  return ok;
}

bool GameRowsStore::RenameRow(const std::string& OldID, const std::string& NewID, const std::string& SettingsJson,
                              const std::string& Source) {
  std::string error;
  try {
    TStoreFile::TGuard g = file_.WriteGuard();
    if (!file_.Ready()) return false;
    TSQLite3Database& db = file_.DB(g);
    db.BeginTransaction();
    try {
      auto save = db.Prepare("REPLACE INTO Games (GameID, Settings) VALUES (?, ?)");
      save->BindText(1, NewID);
      save->BindText(2, SettingsJson);
      if (!StepOk(save->Step())) error = "save";
      save.reset();
      // With equal names the delete would remove the row just written. Names differing only in
      // case are separate keys in SQLite's default comparison, so renaming Abc to abc does delete
      // the old row.
      if (error.empty() && OldID != NewID) {
        auto del = db.Prepare("DELETE FROM Games WHERE GameID = ?");
        del->BindText(1, OldID);
        if (!StepOk(del->Step())) error = "delete";
      }
    } catch (const std::exception&) {
      // Turned into an error text rather than left to escape, so that CommitOrRollback below still
      // runs and ends the transaction.
      error = "failed";
    }
    error = file_.CommitOrRollback(g, error);
  } catch (const std::exception&) {
    return false;
  }
  if (!error.empty()) return false;
  LogEvent("Table", OldID + " deleted (" + Source + ")");
  return true;
}

void GameRowsStore::Close() {
  TStoreFile::TGuard g = file_.Guard();
  file_.Close(g);
}

std::string GameRowsStore::StoredRow(const std::string& GameID) {
  TStoreFile::TGuard g = file_.Guard();
  if (!file_.Ready()) return std::string();
  auto st = file_.DB(g).Prepare("SELECT Settings FROM Games WHERE GameID = ?");
  st->BindText(1, GameID);
  // A failed step also gives an empty text, the same as a row that is absent or has empty
  // settings.
  return st->Step() == SQLITE_ROW ? st->ColumnText(0) : std::string();
}

bool GameRowsStore::UsableGameName(const std::string& GameID) {
  if (Trim(GameID).empty() || GameID.size() > 400) return false;
  // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and be refused
  // as below 0x20.
  for (unsigned char c : GameID)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}
