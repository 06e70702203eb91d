#include "tournaments/TournamentsDB.h"

#include <sqlite3.h>

#include <exception>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "base/LogSink.h"
#include "base/TSQLite3Statement.h"
#include "base/TStoreFile.h"
#include "base/TextHelpers.h"
#include "games/TournamentList.h"
#include "settings/TGlobalVar.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"

namespace {

TStoreFile& File() {
  static TStoreFile file({.FileName = "Tournaments.db",
                          .CreateTables = {"CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"}});
  return file;
}

bool StepOk(int rc) { return rc == SQLITE_OK || rc == SQLITE_DONE; }

bool HasControl(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The tournament of one stored row, or null (with an error line) when its name is unusable. A row
// whose settings cannot be read or break a rule gives a tournament all the same, listed so that the
// operator can mend it, but left offline: its automatic start is off until it is edited.
TTournament* TournamentOfRow(TTrnySettings& settings, const std::string& id, const std::string& json) {
  if (Trim(id).empty() || HasControl(id) || id.size() > 400) {
    LogError("Tournaments.db: a row with an unusable tournament name was skipped");
    return nullptr;
  }
  const TPacket members = ParseJsonObject(json);
  settings.ResetDefaults();
  for (const auto& [name, prop] : settings.PropertyList) {
    const int i = members.IndexOfName(name);
    if (i >= 0) prop->Value = std::string(LineValue(members[static_cast<size_t>(i)]));
  }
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
  const std::string error = File().Load(GlobalVar->DataFolder(), [&rows](TSQLite3Database& db, bool created) {
    if (created) return std::string();
    auto st = db.Prepare("SELECT GameID, Settings FROM Games");
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) rows.emplace_back(st->ColumnText(0), st->ColumnText(1));
    if (rc != SQLITE_DONE)
      return "Tournaments.db read error, SQLite code " + IntText(rc) + " (" + db.ErrorMessage() + ")";
    return std::string();
  });
  if (!error.empty()) return error;
  TTrnySettings settings;
  for (const auto& [id, json] : rows) {
    TTournament* game = TournamentOfRow(settings, id, json);
    if (game && !TournamentList->AddKeyObject(id, game)) delete game;
  }
  return std::string();
}

bool SaveTournamentRow(const std::string& GameID, const std::string& SettingsJson) {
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

bool DeleteTournamentRow(const std::string& GameID, const std::string& Source) {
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

std::string VacuumTournamentsDB() { return File().Vacuum(); }

void LockTournamentsDB(bool Lock) { File().LockDatabase(Lock); }

void CloseTournamentsDB() {
  TStoreFile::TGuard g = File().Guard();
  File().Close(g);
}

std::string StoredTournamentRow(const std::string& GameID) {
  TStoreFile::TGuard g = File().Guard();
  if (!File().Ready()) return std::string();
  auto st = File().DB(g).Prepare("SELECT Settings FROM Games WHERE GameID = ?");
  st->BindText(1, GameID);
  return st->Step() == SQLITE_ROW ? st->ColumnText(0) : std::string();
}
