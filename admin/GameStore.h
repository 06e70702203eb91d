#pragma once
// Adding, changing and removing a cash table or tournament over its property table, for the
// console's grids and the remote API alike: the game list, the stored row, the lobby's notices and
// the event log move together. A kind gives:
//
//   using Settings, Game; static DXObjectList* List(); static TGUIUpdate* Updates();
//   static Game* Create(id, admin) (closed, not listed); static bool DeleteRow(id, admin).
//
// The settings come checked (Validate): what is refused before that is the caller's.
#include <exception>
#include <functional>
#include <string>

#include "base/DXObjectList.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"

template <class K>
struct GameStore {
  using Settings = typename K::Settings;
  using Game = typename K::Game;

  static DXHold<Game> Open(const std::string& name) {
    return DXHold<Game>(K::List() ? K::List()->GetKeyObject(name) : nullptr);
  }
  static void Notice(const char* command, const std::string& key) {
    if (K::Updates()) K::Updates()->QueueAdd(command, key);
  }

  // A new game made from the settings and listed; stored runs once its row is written, before the
  // lobby hears of it. False when a value cannot be converted (its reason in error) or when the
  // name was taken meanwhile (error empty): nothing is left behind.
  static bool Add(Settings& table, const std::string& admin, std::string& error,
                  const std::function<void()>& stored = {}) {
    const std::string id = table.GameID.Value;
    Game* created = K::Create(id, admin);
    if (!Write(table, *created, error)) {
      delete created;
      return false;
    }
    if (!K::List()->AddKeyObject(id, created)) {
      delete created;
      error.clear();
      return false;
    }
    table.SaveToDB();
    if (stored) stored();
    Notice("Add", id);
    if (DXHold<Game> game = Open(id)) game->UpdatePackets();
    return true;
  }

  // The closed game's settings replaced and stored; when their name is not oldName the game is
  // renamed and its old row goes. stored runs once the row is written. False (the reason in error)
  // when a value cannot be converted: the game keeps what it had.
  static bool Replace(Game& game, Settings& table, const std::string& oldName, const std::string& admin,
                      std::string& error, const std::function<void()>& stored = {}) {
    Settings before;
    before.LoadFrom(game);
    if (!Write(table, game, error)) {
      std::string ignored;
      Write(before, game, ignored);
      return false;
    }
    table.SaveToDB();
    if (stored) stored();
    game.UpdatePackets();
    const std::string id = table.GameID.Value;
    if (id != oldName) {
      K::List()->ResortObject(&game, id);
      K::DeleteRow(oldName, admin);
      Notice("Del", oldName);
      Notice("Add", id);
      LogEvent("Table", id + " created from " + oldName + " (" + admin + ")");
    } else {
      Notice("Ref", oldName);
      LogEvent("Table", oldName + " edited (" + admin + ")");
    }
    return true;
  }

  // The game taken off the list with its stored row; false when it was not listed.
  static bool Remove(const std::string& id, const std::string& admin) {
    if (!K::List()->RemoveKey(id)) return false;
    K::DeleteRow(id, admin);
    Notice("Del", id);
    return true;
  }

 private:
  static bool Write(Settings& table, Game& game, std::string& error) {
    try {
      table.SaveTo(game);
      return true;
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
  }
};
