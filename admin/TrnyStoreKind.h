#pragma once
// What GameStore needs of the tournaments, shared by the console's grid and the API.
#include <cstdint>
#include <mutex>
#include <string>

#include "base/DXObjectList.h"
#include "base/TGUIUpdate.h"
#include "games/TournamentList.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"
#include "tournaments/TournamentsDB.h"

struct TrnyStoreKind {
  using Settings = TTrnySettings;
  using Game = TTournament;
  static DXObjectList* List() { return TournamentList; }
  static TGUIUpdate* Updates() { return TournamentUpdates; }
  static constexpr const char* Noun = "Tournament";
  static bool Closed(Game& game) { return game.GameStatus() == tsClosed; }
  static Game* Create(const std::string& id, const std::string& admin) { return new TTournament(id, admin); }
  static bool DeleteRow(const std::string& id, const std::string& admin) { return DeleteTournamentRow(id, admin); }
  static bool RenameRow(const std::string& oldID, const std::string& newID, const std::string& json,
                        const std::string& admin) {
    return RenameTournamentRow(oldID, newID, json, admin);
  }
  static std::mutex& ChangeLock() { return TournamentChangeLock(); }
  // How long an Online waits for the thread of the tournament's last online period, which ends its
  // last step after tsClosed: until it has, StartGame does nothing.
  static constexpr uint32_t kLastThreadWaitMs = 10000;
};
