#pragma once
// The commands that cash tables and tournaments share in the API (add, delete, edit, get, list,
// waiting), one pattern over the two kinds of game. A kind is the game's store kind
// (RingStoreKind, TrnyStoreKind) with the API's words added:
//
//   CountKey ("RingGames"), DeleteMissing (the delete's not-found text);
//   static std::vector<std::string> WaitNames(Game&) (the waiting list, in its order).
//
// Settings go only through the kind's property table (LoadFrom, the values sent, Validate strict),
// then through the console's GameStore, as the console's grids do; the API acts as "*API*".
#include <string>
#include <vector>

#include "admin/GameStore.h"
#include "api/APIReply.h"
#include "api/APIRequest.h"
#include "base/DXObjectList.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "sessions/TPlayerSession.h"

template <class K>
struct APIGames : GameStore<K> {
  using Store = GameStore<K>;
  using Settings = typename K::Settings;
  using Game = typename K::Game;
  using Store::Open;
  static constexpr const char* kAdmin = "*API*";

  static std::string NotFound() { return std::string(K::Noun) + " not found"; }
  static std::string Online() { return std::string(K::Noun) + " is online"; }
  static std::string Exists() { return std::string(K::Noun) + " already exists"; }

  // Every API-list value the request names is set (the list's own names, any case).
  static void SetSent(const APIRequest& req, Settings& table) {
    for (const auto& [name, prop] : table.APIList)
      if (name != "Status" && req.Has(name)) prop->Value = req.Value(name);
  }

  // The refusal of a name that is no property of the API's list (nor NewName for an edit).
  static std::string UnknownParameter(const APIRequest& req, bool edit) {
    Settings table;
    return APIUnknownParameter(
        req,
        [&](std::string_view name) {
          if (edit && SameText(name, "NewName")) return true;
          for (const auto& entry : table.APIList)
            if (SameText(entry.first, name)) return true;
          return false;
        },
        [&](std::string_view name) {
          for (const auto& [key, prop] : table.PropertyList)
            if (SameText(key, name))
              for (const auto& [apiName, same] : table.APIList)
                if (same == prop) return apiName;
          return std::string();
        });
  }

  static void Add(const APIRequest& req, std::string& reply) {
    if (std::string unknown = UnknownParameter(req, false); !unknown.empty())
      return APIErrorReply(req.Json, unknown, reply);
    Settings table;
    table.ResetDefaults();
    SetSent(req, table);
    std::string error = table.Validate(true);
    if (!error.empty()) return APIErrorReply(req.Json, error, reply);
    const std::string id = table.GameID.Value;
    if (K::List()->IsObject(id)) return APIErrorReply(req.Json, Exists(), reply);
    if (!Store::Add(table, kAdmin, error))
      return APIErrorReply(req.Json, error.empty() ? Exists() : error, reply);
    RefreshDirectory();
    LogAPICommand(req);
    APIOkReply(req.Json, nullptr, reply);
  }

  static void Delete(const APIRequest& req, std::string& reply) {
    switch (Store::Remove(req.Value("Name"), kAdmin)) {
      case GameChange::Done: break;
      case GameChange::Missing: return APIErrorReply(req.Json, K::DeleteMissing, reply);
      case GameChange::Online: return APIErrorReply(req.Json, Online(), reply);
      default: return APIErrorReply(req.Json, "Could not delete " + LowerCase(K::Noun), reply);
    }
    RefreshDirectory();
    LogAPICommand(req);
    APIOkReply(req.Json, nullptr, reply);
  }

  static void Edit(const APIRequest& req, std::string& reply) {
    if (std::string unknown = UnknownParameter(req, true); !unknown.empty())
      return APIErrorReply(req.Json, unknown, reply);
    const bool rename = req.Has("NewName");
    const std::string newName = req.Value("NewName");
    {
      DXHold<Game> game = Open(req.Value("Name"));
      if (!game) return APIErrorReply(req.Json, NotFound(), reply);
      if (!K::Closed(*game)) return APIErrorReply(req.Json, Online(), reply);
      // A new name that only changes the letter case of the game's own is no clash.
      if (rename && !SameText(newName, game->GameID()) && K::List()->IsObject(newName))
        return APIErrorReply(req.Json, Exists(), reply);
    }
    // Looked at again, changed and stored as one step: another request may have changed it since.
    std::string error;
    const GameChange done = Store::Replace(req.Value("Name"), kAdmin, error, [&](Settings& table) {
      // Without NewName the game keeps its ID as it is written.
      const std::string id = table.GameID.Value;
      SetSent(req, table);
      table.GameID.Value = rename ? newName : id;
      return table.Validate(true);
    });
    switch (done) {
      case GameChange::Done: break;
      // Deleted or renamed by a request answered first.
      case GameChange::Missing: return APIErrorReply(req.Json, NotFound(), reply);
      case GameChange::Online: return APIErrorReply(req.Json, Online(), reply);
      case GameChange::Taken: return APIErrorReply(req.Json, Exists(), reply);
      default: return APIErrorReply(req.Json, error, reply);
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
