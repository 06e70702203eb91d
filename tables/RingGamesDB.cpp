#include "tables/RingGamesDB.h"

#include <sqlite3.h>

#include <utility>
#include <vector>

#include "base/Json.h"
#include "base/LogSink.h"
#include "base/TSQLite3Statement.h"
#include "base/TStoreFile.h"
#include "base/TextHelpers.h"
#include "games/RingGameList.h"
#include "settings/TGlobalVar.h"
#include "tables/TRingGame.h"
#include "tables/TRingSettings.h"

namespace {

TStoreFile& File() {
  static TStoreFile file({.FileName = "RingGames.db",
                          .CreateTables = {"CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"}});
  return file;
}

bool StepOk(int rc) { return rc == SQLITE_OK || rc == SQLITE_DONE; }

bool HasControl(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The table of one stored row, or null (with an error-log line) when the row cannot be read.
TRingGame* TableOfRow(TRingSettings& settings, const std::string& id, const std::string& json) {
  if (Trim(id).empty() || HasControl(id) || id.size() > 400) {
    LogError("RingGames.db: a row with an unusable table name was skipped");
    return nullptr;
  }
  const TPacket members = ParseJsonObject(json);
  settings.ResetDefaults();
  for (const auto& [name, prop] : settings.PropertyList) {
    const int i = members.IndexOfName(name);
    if (i >= 0) prop->Value = std::string(LineValue(members[static_cast<size_t>(i)]));
  }
  // The row's key names the table, whatever its object says.
  settings.GameID.Value = id;
  auto* game = new TRingGame(id, "");
  try {
    settings.SaveTo(*game);
    game->UpdatePackets();
  } catch (const std::exception& e) {
    LogError("RingGames.db: table " + id + " skipped, its settings cannot be read: " + e.what());
    delete game;
    return nullptr;
  }
  return game;
}

}  // namespace

std::string OpenRingGamesDB() {
  std::vector<std::pair<std::string, std::string>> rows;
  const std::string error = File().Load(GlobalVar->DataFolder(), [&rows](TSQLite3Database& db, bool created) {
    if (created) return std::string();
    auto st = db.Prepare("SELECT GameID, Settings FROM Games");
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) rows.emplace_back(st->ColumnText(0), st->ColumnText(1));
    if (rc != SQLITE_DONE) return "RingGames.db read error, SQLite code " + IntText(rc) + " (" + db.ErrorMessage() + ")";
    return std::string();
  });
  if (!error.empty()) return error;
  TRingSettings settings;
  for (const auto& [id, json] : rows) {
    TRingGame* game = TableOfRow(settings, id, json);
    if (game && !RingGameList->AddKeyObject(id, game)) delete game;
  }
  return std::string();
}

bool SaveRingGameRow(const std::string& GameID, const std::string& SettingsJson) {
  try {
    TStoreFile::TGuard g = File().WriteGuard();
    if (!File().Ready()) return false;
    auto st = File().DB(g).Prepare("REPLACE INTO Games (GameID, Settings) VALUES (?, ?)");
    st->BindText(1, GameID);
    st->BindText(2, SettingsJson);
    return StepOk(st->Step());
  } catch (const std::exception&) {
    return false;
  }
}

bool DeleteRingGameRow(const std::string& GameID, const std::string& Source) {
  bool ok = false;
  try {
    TStoreFile::TGuard g = File().WriteGuard();
    if (File().Ready()) {
      auto st = File().DB(g).Prepare("DELETE FROM Games WHERE GameID = ?");
      st->BindText(1, GameID);
      ok = StepOk(st->Step());
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok) LogEvent("Table", GameID + " deleted (" + Source + ")");
  return ok;
}

std::string VacuumRingGamesDB() { return File().Vacuum(); }

void LockRingGamesDB(bool Lock) { File().LockDatabase(Lock); }

void CloseRingGamesDB() {
  TStoreFile::TGuard g = File().Guard();
  File().Close(g);
}

std::string StoredRingGameRow(const std::string& GameID) {
  TStoreFile::TGuard g = File().Guard();
  if (!File().Ready()) return std::string();
  auto st = File().DB(g).Prepare("SELECT Settings FROM Games WHERE GameID = ?");
  st->BindText(1, GameID);
  return st->Step() == SQLITE_ROW ? st->ColumnText(0) : std::string();
}
