/*
 * Loads the stored cash tables into RingGameList and hands later row changes to one shared
 * GameRowsStore. At the start each row's JSON passes through a single reused TRingSettings into a
 * new TRingGame, listed under its row key. The save, rename and delete functions do not update the
 * list here, so a caller changes both while holding RingGameChangeLock, which none of them takes
 * itself.
 */
#include "tables/RingGamesDB.h"

#include <utility>
#include <vector>

#include "base/Json.h"
#include "base/LogSink.h"
#include "base/GameRowsStore.h"
#include "base/TextHelpers.h"
#include "games/RingGameList.h"
#include "settings/TGlobalVar.h"
#include "tables/TRingGame.h"
#include "tables/TRingSettings.h"

namespace {

GameRowsStore& File() {
  static GameRowsStore file("RingGames.db");
  return file;
}

// The table of one stored row, or null (with an error-log line) when the row cannot be read.
TRingGame* TableOfRow(TRingSettings& settings, const std::string& id, const std::string& json) {
  if (!GameRowsStore::UsableGameName(id)) {
    LogError("RingGames.db: a row with an unusable table name was skipped");
    return nullptr;
  }
  // The caller passes one settings object for all rows; without this reset a property absent from
  // this JSON could keep the previous table's value.
  settings.ResetDefaults();
  LoadPropertiesJson(settings.PropertyList, json);
  // The row's key names the table, whatever its object says.
  settings.GameID.Value = id;
  auto* game = new TRingGame(id, "");
  try {
    settings.SaveTo(*game);
    game->UpdatePackets();
  } catch (const std::exception& e) {
    LogError("RingGames.db: table " + id + " skipped, its settings cannot be read: " + e.what());
    // The table is not in the list yet, so it is freed here; null lets the load go on with the
    // next row.
    delete game;
    return nullptr;
  }
  return game;
}

}  // namespace

std::string OpenRingGamesDB() {
  std::vector<std::pair<std::string, std::string>> rows;
  const std::string error = File().Load(GlobalVar->DataFolder(), rows);
  if (!error.empty()) return error;
  TRingSettings settings;
  for (const auto& [id, json] : rows) {
    TRingGame* game = TableOfRow(settings, id, json);
    // The list keeps the table only when AddKeyObject accepts it; a refused one is still ours to
    // delete.
    if (game && !RingGameList->AddKeyObject(id, game)) delete game;
  }
  return std::string();
}

bool SaveRingGameRow(const std::string& GameID, const std::string& SettingsJson) {
  return File().SaveRow(GameID, SettingsJson);
}

bool DeleteRingGameRow(const std::string& GameID, const std::string& Source) { return File().DeleteRow(GameID, Source); }

bool RenameRingGameRow(const std::string& OldID, const std::string& NewID, const std::string& SettingsJson,
                     const std::string& Source) {
  return File().RenameRow(OldID, NewID, SettingsJson, Source);
}

std::mutex& RingGameChangeLock() {
  static std::mutex lock;
  return lock;
}

std::string VacuumRingGamesDB() { return File().Vacuum(); }

void LockRingGamesDB(bool Lock) { File().LockDatabase(Lock); }

void CloseRingGamesDB() { File().Close(); }

std::string StoredRingGameRow(const std::string& GameID) { return File().StoredRow(GameID); }
