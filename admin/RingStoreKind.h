/*
 * Supplies GameStore's table-specific types and operations as static members, so the template is
 * bound to them when it is compiled and needs no object of this type.
 */
#pragma once
// What GameStore needs of the cash tables, shared by the console's grid and the API.
#include <mutex>
#include <string>

#include "base/DXObjectList.h"
#include "base/TGUIUpdate.h"
#include "games/RingGameList.h"
#include "tables/RingGamesDB.h"
#include "tables/TRingGame.h"
#include "tables/TRingSettings.h"

struct RingStoreKind {
  using Settings = TRingSettings;
  using Game = TRingGame;
  static DXObjectList* List() { return RingGameList; }
  static TGUIUpdate* Updates() { return RingGameUpdates; }
  static constexpr const char* Noun = "Ring game";
  // Only rsClosed counts; a table that is still closing, at once or after its hand, does not.
  static bool Closed(Game& game) { return game.GameStatus() == rsClosed; }
  // Returns a bare new object, so the caller has to take ownership.
  static Game* Create(const std::string& id, const std::string& admin) { return new TRingGame(id, admin); }
  static bool DeleteRow(const std::string& id, const std::string& admin) { return DeleteRingGameRow(id, admin); }
  static bool RenameRow(const std::string& oldID, const std::string& newID, const std::string& json,
                        const std::string& admin) {
    return RenameRingGameRow(oldID, newID, json, admin);
  }
  static std::mutex& ChangeLock() { return RingGameChangeLock(); }
};
