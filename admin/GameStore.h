#pragma once
// Adding, changing and removing a cash table or tournament over its property table, for the
// console's grids, the remote API and the imports alike: the game list, the stored row, the lobby's
// notices and the event log move together. A kind gives:
//
//   using Settings, Game; static DXObjectList* List(); static TGUIUpdate* Updates();
//   static Game* Create(id, admin) (closed, not listed); static bool DeleteRow(id, admin);
//   static bool RenameRow(old, new, json, admin); static std::mutex& ChangeLock(); Noun; Closed(game).
//
// The settings come checked (Validate): what is refused before that is the caller's.
//
// Every change, of the settings as of the state (online, offline...), checks the list and changes
// it, the game and the database under the kind's one change lock:
// what a caller saw before it (the game under its name, closed, the new name free) is looked at
// again there, so that changes of one game sent at once leave the list and the stored rows agreeing.
// A row written after its game was taken off the list would bring the game back at the next start;
// a rename by a name another rename already took would leave both rows. Nothing else is called with
// the lock that could come back for it.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "base/DXObjectList.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"

// Why a change of a listed game was not made.
enum class GameChange {
  Done,
  Missing,  // no game is listed under the name (any more), or another one is
  Online,   // the game is not closed
  Taken,    // the new name is another game's
  Denied,   // the caller's own test refused the game
  Failed,   // a value could not be converted or the row could not be stored (the reason given)
};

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
      std::lock_guard<std::mutex> lk(K::ChangeLock());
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

  // The closed game listed under asked changed and stored, all under the change lock: edit gets its
  // settings as they are now, sets the caller's values on them and checks them ("" or the refusal,
  // which makes the change Failed with it in error). When the name edit leaves differs from the
  // game's ID the game is renamed (its new row and the old row's deletion stored together). stored
  // runs once the row is written. Anything but Done leaves the game as it was; Missing when no game
  // is listed under asked any more.
  static GameChange Replace(const std::string& asked, const std::string& admin, std::string& error,
                            const std::function<std::string(Settings&)>& edit,
                            const std::function<void()>& stored = {}) {
    error.clear();
    DXHold<Game> game;
    std::string oldName, id;
    {
      std::lock_guard<std::mutex> lk(K::ChangeLock());
      game = Open(asked);
      if (!game) return GameChange::Missing;
      if (!K::Closed(*game)) return GameChange::Online;
      oldName = game->GameID();
      Settings table, before;
      table.LoadFrom(*game);
      before.LoadFrom(*game);
      error = edit(table);
      if (!error.empty()) return GameChange::Failed;
      id = table.GameID.Value;
      // A new name only the letter case of the game's own is no clash.
      if (id != oldName && K::List()->IsObject(id) && Open(id).get() != game.get()) return GameChange::Taken;
      if (Write(table, *game, error)) {
        if (id == oldName ? table.SaveToDB() : K::RenameRow(oldName, id, table.SettingsJson(), admin)) {
          if (stored) stored();
          if (id != oldName) {
            K::List()->ResortObject(game.get(), id);
            Notice("Del", oldName);
            Notice("Add", id);
          } else {
            Notice("Ref", oldName);
          }
        } else {
          error = StoreError();
        }
      }
      if (!error.empty()) {
        std::string ignored;
        Write(before, *game, ignored);
        return GameChange::Failed;
      }
    }
    game->UpdatePackets();
    if (id != oldName)
      LogEvent("Table", id + " created from " + oldName + " (" + admin + ")");
    else
      LogEvent("Table", oldName + " edited (" + admin + ")");
    return GameChange::Done;
  }

  // A change of the state of the game listed under name (online, offline now or after the hand,
  // paused, resumed, started), made under the change lock with the game looked up there: no delete
  // or rename comes between what step looks at and what it does, and of two such changes sent at
  // once the second sees what the first did. A table put online after its delete had looked would
  // run on unlisted, out of reach of every command until the server stops. The game stepped, for
  // what the caller sends after the lock; empty when none is listed under the name (any more).
  static DXHold<Game> ChangeState(const std::string& name, const std::function<void(Game&)>& step) {
    std::lock_guard<std::mutex> lk(K::ChangeLock());
    DXHold<Game> game = Open(name);
    if (game) step(*game);
    return game;
  }

  // Before a change of its state, outside the change lock (no wait holds it): up to timeoutMs for
  // the thread of the closed game listed under name to end, so that a game just gone offline can be
  // put online again; no longer once another change put it online meanwhile (its new thread runs
  // on). The change then looks at the thread again under the lock.
  static void WaitThreadEnded(const std::string& name, uint32_t timeoutMs) {
    DXHold<Game> game = Open(name);
    if (!game) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (K::Closed(*game) && !game->WaitClosed(50) && std::chrono::steady_clock::now() < end) {
    }
  }

  // The closed game listed under name deleted from the store and taken off the list; allowed (when
  // given) may refuse it (Denied).
  static GameChange Remove(const std::string& name, const std::string& admin,
                           const std::function<bool(Game&)>& allowed = {}) {
    std::lock_guard<std::mutex> lk(K::ChangeLock());
    DXHold<Game> game = Open(name);
    if (!game) return GameChange::Missing;
    if (allowed && !allowed(*game)) return GameChange::Denied;
    if (!K::Closed(*game)) return GameChange::Online;
    const std::string exact = game->GameID();
    if (!K::DeleteRow(exact, admin)) return GameChange::Failed;
    K::List()->RemoveKey(exact);
    Notice("Del", exact);
    return GameChange::Done;
  }

 private:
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
