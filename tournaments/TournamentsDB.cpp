#include "tournaments/TournamentsDB.h"

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "base/LogSink.h"
#include "base/GameRowsStore.h"
#include "base/TextHelpers.h"
#include "games/TournamentList.h"
#include "settings/TGlobalVar.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"

namespace {

GameRowsStore& File() {
  static GameRowsStore file("Tournaments.db");
  return file;
}

// The tournament of one stored row, or null (with an error line) when its name is unusable. A row
// whose settings cannot be read or break a rule gives a tournament all the same, listed so that the
// operator can mend it, but left offline: its automatic start is off until it is edited.
TTournament* TournamentOfRow(TTrnySettings& settings, const std::string& id, const std::string& json) {
  if (!GameRowsStore::UsableGameName(id)) {
    LogError("Tournaments.db: a row with an unusable tournament name was skipped");
    return nullptr;
  }
  settings.ResetDefaults();
  LoadPropertiesJson(settings.PropertyList, json);
  // The row's key names the tournament, whatever its object says.
  settings.GameID.Value = id;
  const std::string object = Trim(json);
  std::string problem = object.size() >= 2 && object.front() == '{' && object.back() == '}'
                            ? settings.Validate(false)
                            : "its settings cannot be read: they are no JSON object";
  auto* game = new TTournament(id, "");
  try {
    settings.SaveTo(*game);
  } catch (const std::exception& e) {
    problem = std::string("its settings cannot be read: ") + e.what();
    // Every whole number that cannot be read takes its default; the rest is kept as stored.
    for (auto& [name, prop] : settings.PropertyList) {
      int value = 0;
      if (prop->PropType == ptInt && !TryPropertyInt(*prop, value)) prop->Value = prop->Default;
    }
    settings.SaveTo(*game);
  }
  if (!problem.empty()) {
    game->SetAutoStart(false);
    LogError("Tournaments.db: tournament " + id + " stays offline, " + problem);
  }
  game->UpdatePackets();
  return game;
}

}  // namespace

std::string OpenTournamentsDB() {
  std::vector<std::pair<std::string, std::string>> rows;
  const std::string error = File().Load(GlobalVar->DataFolder(), rows);
  if (!error.empty()) return error;
  TTrnySettings settings;
  for (const auto& [id, json] : rows) {
    TTournament* game = TournamentOfRow(settings, id, json);
    if (game && !TournamentList->AddKeyObject(id, game)) delete game;
  }
  return std::string();
}

bool SaveTournamentRow(const std::string& GameID, const std::string& SettingsJson) {
  return File().SaveRow(GameID, SettingsJson);
}

bool DeleteTournamentRow(const std::string& GameID, const std::string& Source) {
  return File().DeleteRow(GameID, Source);
}

bool RenameTournamentRow(const std::string& OldID, const std::string& NewID, const std::string& SettingsJson,
                     const std::string& Source) {
  return File().RenameRow(OldID, NewID, SettingsJson, Source);
}

std::mutex& TournamentChangeLock() {
  static std::mutex lock;
  return lock;
}

std::string VacuumTournamentsDB() { return File().Vacuum(); }

void LockTournamentsDB(bool Lock) { File().LockDatabase(Lock); }

void CloseTournamentsDB() { File().Close(); }

std::string StoredTournamentRow(const std::string& GameID) { return File().StoredRow(GameID); }
