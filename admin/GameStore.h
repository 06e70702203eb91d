#pragma once
// Adding, changing and removing a cash table or tournament over its property table, for the
// console's grids and the remote API alike: the game list, the stored row, the lobby's notices and
// the event log move together. A kind gives:
//
//   using Settings, Game; static DXObjectList* List(); static TGUIUpdate* Updates();
//   static Game* Create(id, admin) (closed, not listed); static bool DeleteRow(id, admin).
//
// The settings come checked (Validate): what is refused before that is the caller's.
//
// The list and the database change together under one lock of the kind, so that two threads that
// add and delete one name at once leave them agreeing (a row written after its game was taken off
// the list would bring the game back at the next start; a row deleted after its name was listed
// again would lose it). Nothing else is called with the lock that could come back for it.
#include <exception>
#include <functional>
#include <mutex>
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

  // A new game made from the settings, stored and listed; stored runs once its row is written,
  // before the lobby hears of it. False when a value cannot be converted or the row cannot be
  // written (the reason in error), or when the name is taken (error empty): nothing is left behind.
  static bool Add(Settings& table, const std::string& admin, std::string& error,
                  const std::function<void()>& stored = {}) {
    const std::string id = table.GameID.Value;
    Game* created = K::Create(id, admin);
    if (!Write(table, *created, error)) {
      delete created;
      return false;
    }
    {
      std::lock_guard<std::mutex> lk(Lock());
      if (K::List()->IsObject(id)) {
        delete created;
        error.clear();
        return false;
      }
      if (!table.SaveToDB()) {
        delete created;
        error = StoreError();
        return false;
      }
      K::List()->AddKeyObject(id, created);
      if (stored) stored();
      Notice("Add", id);
    }
    if (DXHold<Game> game = Open(id)) game->UpdatePackets();
    return true;
  }

  // The closed game's settings replaced and stored; when their name is not oldName the game is
  // renamed and its old row goes. stored runs once the row is written. False (the reason in error)
  // when a value cannot be converted, the new name is another game's or the row cannot be written:
  // the game keeps what it had.
  static bool Replace(Game& game, Settings& table, const std::string& oldName, const std::string& admin,
                      std::string& error, const std::function<void()>& stored = {}) {
    Settings before;
    before.LoadFrom(game);
    const std::string id = table.GameID.Value;
    auto restore = [&] {
      std::string ignored;
      Write(before, game, ignored);
      return false;
    };
    {
      std::lock_guard<std::mutex> lk(Lock());
      // Another game may have taken the new name since the caller looked.
      if (id != oldName && K::List()->IsObject(id)) {
        DXHold<Game> holder = Open(id);
        if (!holder || holder.get() != &game) {
          error = std::string(K::Noun) + " already exists";
          return false;
        }
      }
      if (!Write(table, game, error)) return restore();
      if (!table.SaveToDB()) {
        error = StoreError();
        return restore();
      }
      if (stored) stored();
      if (id != oldName) {
        K::List()->ResortObject(&game, id);
        K::DeleteRow(oldName, admin);
        Notice("Del", oldName);
        Notice("Add", id);
      } else {
        Notice("Ref", oldName);
      }
    }
    game.UpdatePackets();
    if (id != oldName)
      LogEvent("Table", id + " created from " + oldName + " (" + admin + ")");
    else
      LogEvent("Table", oldName + " edited (" + admin + ")");
    return true;
  }

  // The game's stored row deleted and the game taken off the list; false when it was not listed or
  // its row could not be deleted (then it stays listed and stored).
  static bool Remove(const std::string& id, const std::string& admin) {
    std::lock_guard<std::mutex> lk(Lock());
    if (!K::List()->IsObject(id) || !K::DeleteRow(id, admin)) return false;
    K::List()->RemoveKey(id);
    Notice("Del", id);
    return true;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::string StoreError() { return std::string(K::Noun) + " could not be stored; see the server's error log"; }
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
