#pragma once
// The commands that cash tables and tournaments share in the API (add, delete, edit, get, list,
// waiting), one pattern over the two kinds of game. A kind gives its types and words through a
// traits struct:
//
//   using Settings, Game; static DXObjectList* List(); static TGUIUpdate* Updates();
//   Noun ("Ring game"), CountKey ("RingGames"), DeleteMissing (the delete's not-found text);
//   static bool Closed(Game&); static Game* Create(id) (closed, not listed);
//   static bool DeleteRow(id) (the row's "*API*" deletion);
//   static std::vector<std::string> WaitNames(Game&) (the waiting list, in its order).
//
// Settings go only through the kind's property table (LoadFrom, the values sent, Validate strict,
// SaveTo, SaveToDB), as the console's grids do.
#include <exception>
#include <string>
#include <vector>

#include "api/APIReply.h"
#include "api/APIRequest.h"
#include "base/DXObjectList.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "sessions/TPlayerSession.h"

template <class K>
struct APIGames {
  using Settings = typename K::Settings;
  using Game = typename K::Game;

  static DXHold<Game> Open(const std::string& name) {
    return DXHold<Game>(K::List() ? K::List()->GetKeyObject(name) : nullptr);
  }
  static void Notice(const char* command, const std::string& key) {
    if (K::Updates()) K::Updates()->QueueAdd(command, key);
  }
  static std::string NotFound() { return std::string(K::Noun) + " not found"; }

  // Every API-list value the request names is set (the list's own names, any case).
  static void SetSent(const APIRequest& req, Settings& table) {
    for (const auto& [name, prop] : table.APIList)
      if (name != "Status" && req.Has(name)) prop->Value = req.Value(name);
  }

  // The settings written into the game; false (with the reason) when a value cannot be converted.
  static bool Copy(Settings& table, Game& game, std::string& error) {
    try {
      table.SaveTo(game);
      return true;
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
  }

  static void Add(const APIRequest& req, std::string& reply) {
    Settings table;
    table.ResetDefaults();
    SetSent(req, table);
    std::string error = table.Validate(true);
    if (!error.empty()) return APIErrorReply(req.Json, error, reply);
    const std::string id = table.GameID.Value;
    if (K::List()->IsObject(id)) return APIErrorReply(req.Json, std::string(K::Noun) + " already exists", reply);
    Game* game = K::Create(id);
    if (!Copy(table, *game, error)) {
      delete game;
      return APIErrorReply(req.Json, error, reply);
    }
    if (!K::List()->AddKeyObject(id, game)) {
      delete game;
      return APIErrorReply(req.Json, std::string(K::Noun) + " already exists", reply);
    }
    table.SaveToDB();
    Notice("Add", id);
    {
      DXHold<Game> listed = Open(id);
      if (listed) listed->UpdatePackets();
    }
    RefreshDirectory();
    LogAPICommand(req);
    APIOkReply(req.Json, nullptr, reply);
  }

  static void Delete(const APIRequest& req, std::string& reply) {
    std::string id;
    {
      DXHold<Game> game = Open(req.Value("Name"));
      if (!game) return APIErrorReply(req.Json, K::DeleteMissing, reply);
      if (!K::Closed(*game)) return APIErrorReply(req.Json, std::string(K::Noun) + " is online", reply);
      id = game->GameID();
    }
    if (!K::List()->RemoveKey(id))
      return APIErrorReply(req.Json, "Could not delete " + LowerCase(K::Noun), reply);
    Notice("Del", id);
    K::DeleteRow(id);
    RefreshDirectory();
    LogAPICommand(req);
    APIOkReply(req.Json, nullptr, reply);
  }

  static void Edit(const APIRequest& req, std::string& reply) {
    DXHold<Game> game = Open(req.Value("Name"));
    if (!game) return APIErrorReply(req.Json, NotFound(), reply);
    if (!K::Closed(*game)) return APIErrorReply(req.Json, std::string(K::Noun) + " is online", reply);
    const std::string oldID = game->GameID();
    const bool rename = req.Has("NewName");
    const std::string newName = req.Value("NewName");
    // A new name that only changes the letter case of the game's own is no clash.
    if (rename && !SameText(newName, oldID) && K::List()->IsObject(newName))
      return APIErrorReply(req.Json, std::string(K::Noun) + " already exists", reply);
    Settings table;
    table.LoadFrom(*game);
    SetSent(req, table);
    // Without NewName the game keeps its ID as it is written.
    table.GameID.Value = rename ? newName : oldID;
    std::string error = table.Validate(true);
    if (!error.empty()) return APIErrorReply(req.Json, error, reply);
    const std::string id = table.GameID.Value;
    Settings before;
    before.LoadFrom(*game);
    if (!Copy(table, *game, error)) {
      // A value that passed the rules but cannot be converted: the game keeps what it had.
      Copy(before, *game, error);
      return APIErrorReply(req.Json, error, reply);
    }
    table.SaveToDB();
    game->UpdatePackets();
    if (id != oldID) {
      K::List()->ResortObject(game.get(), id);
      K::DeleteRow(oldID);
      Notice("Del", oldID);
      Notice("Add", id);
      LogEvent("Table", id + " created from " + oldID + " (*API*)");
    } else {
      Notice("Ref", id);
      LogEvent("Table", id + " edited (*API*)");
    }
    LogAPICommand(req);
    APIOkReply(req.Json, nullptr, reply);
  }

  static void Get(const APIRequest& req, std::string& reply) {
    DXHold<Game> game = Open(req.Value("Name"));
    if (!game) return APIErrorReply(req.Json, NotFound(), reply);
    Settings table;
    table.LoadFrom(*game);
    APIReplyList list;
    for (const auto& [name, prop] : table.APIList) APIAddValue(name, prop->Value, req.Json && prop->isStr(), list);
    LogAPICommand(req);
    APIOkReply(req.Json, &list, reply);
  }

  static void List(const APIRequest& req, std::string& reply) {
    Settings table;
    std::vector<APIColumn> columns;
    for (const auto& [name, prop] : table.APIList) columns.push_back({name.c_str(), prop->isStr()});
    std::vector<std::vector<std::string>> rows;
    for (const std::string& key : K::List()->GetKeys()) {
      DXHold<Game> game = Open(key);
      if (!game) continue;
      table.LoadFrom(*game);
      std::vector<std::string> row;
      for (const auto& entry : table.APIList) row.push_back(entry.second->Value);
      rows.push_back(std::move(row));
    }
    APIListReply(req, K::CountKey, columns, rows, reply);
  }

  // Count, then Wait1..WaitN (JSON: the array Wait).
  static void Waiting(const APIRequest& req, std::string& reply) {
    DXHold<Game> game = Open(req.Value("Name"));
    if (!game) return APIErrorReply(req.Json, NotFound(), reply);
    const std::vector<std::string> names = K::WaitNames(*game);
    APIReplyList list;
    APIAddValue("Count", IntText(static_cast<int64_t>(names.size())), false, list);
    if (req.Json) {
      APIAddValue("Wait", JsonArray(names, true), false, list);
    } else {
      for (size_t i = 0; i < names.size(); ++i) APIAddValue("Wait" + IntText(static_cast<int64_t>(i + 1)), names[i], false, list);
    }
    LogAPICommand(req);
    APIOkReply(req.Json, &list, reply);
  }
};
