#pragma once
// The cash-table and tournament grids and their property editors, one pattern over two kinds of
// game (the property-grid pattern of admin/PropertyGrid.h with a game list behind it). A kind
// is the game's store kind (RingStoreKind, TrnyStoreKind: types, list, notices, stored row, Noun,
// Closed) with its words and the session's parts added:
//
//   Fields ("RingFields"), Rights ("ring"), Command ("RingGames"), NewName ("Ring Game #"),
//   Lower ("ring game"), Several ("tables"), Series (member name "Tables");
//   static TGridLayout& Columns(session);
//   static std::mutex& Lock(session); static std::atomic<bool>& Ok(session);
//   static bool CanRead(session, creator), CanWrite(session, creator);
//   Plural ("Ring games"), Denied ("Non-creator access denied: "); static void SetView(session, id),
//   static void SendView(session, game) (the watched game's players and waiting list);
//   FileType ("RingGameSettings"), InvalidFile ("Invalid ring game import file"), Imported
//   ("Ring Games imported: ") for the export and import files; static void Action(session, packet)
//   (the kind's "...Action" command, for the Online asked for with an add); and optionally
//   static void Propose(settings), the values a new game gets beside the property table's defaults.
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "admin/ConsoleFiles.h"
#include "admin/GameStore.h"
#include "admin/PropertyGrid.h"
#include "admin/TAdminSession.h"
#include "base/DXObjectList.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "sessions/TPlayerSession.h"
#include "settings/TGlobalVar.h"

// The first free name of the series Prefix + "01", "02" ... "09", "10", "11" ... in the list.
std::string NextSeriesName(DXObjectList& List, const std::string& Prefix);

template <class K>
struct GameGrid : GameStore<K> {
  using Store = GameStore<K>;
  using Settings = typename K::Settings;
  using Game = typename K::Game;
  using Store::Notice;
  using Store::Open;

  static void EditOk(TAdminSession& Session) { SendEditOk(Session, (std::string(K::Command) + "EditOk").c_str()); }

  // Deletes the named offline games the administrator may change; one summary message.
  static void Delete(TAdminSession& Session, const TPacket& Packet) {
    if (!Session.AdminWrite(K::Rights + std::string("DeleteButton"))) {
      Session.AdminMessage("You do not have write access to the Delete feature");
      return;
    }
    const std::string admin = Session.UserName();
    int deleted = 0, missing = 0, online = 0, denied = 0;
    Notice("Pause", "*");
    for (const std::string& name : ParseJsonArray(Packet.Value("Tables"))) {
      const GameChange done =
          Store::Remove(name, admin, [&](Game& game) { return K::CanWrite(Session, game.Creator()); });
      switch (done) {
        case GameChange::Done: ++deleted; break;
        case GameChange::Missing: ++missing; break;
        case GameChange::Denied: ++denied; break;
        case GameChange::Online: ++online; break;
        default: break;
      }
    }
    Notice("Resume", "*");
    if (deleted > 0) RefreshDirectory();
    std::string lines = std::string(K::Plural) + " deleted: " + std::to_string(deleted);
    if (missing) lines += "\r\n" + std::string(K::Plural) + " not found: " + std::to_string(missing);
    if (online) lines += "\r\n" + std::string(K::Plural) + " not offline: " + std::to_string(online);
    if (denied) lines += "\r\n" + std::string(K::Denied) + std::to_string(denied);
    Session.AdminMessage(lines);
  }

  // Open: the console watches the game's players and waiting list; Close: it stops.
  static void View(TAdminSession& Session, const TPacket& Packet) {
    const std::string action = Packet.Value("Action");
    if (action == "Close") {
      K::SetView(Session, "");
      return;
    }
    if (action != "Open") return;
    if (!Session.AdminRead(K::Rights + std::string("ViewButton"))) {
      Session.AdminMessage("You do not have access rights to the View feature");
      return;
    }
    const std::string name = Packet.Value("Table");
    DXHold<Game> game = Open(name);
    if (!game) {
      Session.AdminMessage(std::string("Error locating ") + K::Lower + " player data for \"" + name + "\"");
      return;
    }
    if (!K::CanRead(Session, game->Creator())) return;
    K::SetView(Session, game->GameID());
    K::SendView(Session, *game);
  }

  static void Config(TAdminSession& Session, const std::string& FieldsJson) {
    Settings table;
    ConfigGrid(Session, K::Columns(Session), FieldsJson, table.GridList);
  }

  static void Grid(TAdminSession& Session, const TPacket& Packet) {
    const std::string fields = JsonArray(ParseJsonArray(Packet.Value("Fields")), true);
    StoreGridFields(Session.UserName(), K::Fields, fields);
    Config(Session, fields);
    TPacket answer;
    answer.AddText("Command", std::string(K::Command) + "Grid");
    AddGridLayout(answer, K::Columns(Session));
    Session.SendPacket(answer);
  }

  static void Init(TAdminSession& Session, const TPacket&) {
    std::lock_guard<std::mutex> view(K::Lock(Session));
    TGridLayout& columns = K::Columns(Session);
    if (columns.Columns.empty()) Config(Session, StoredGridFields(Session.UserName(), K::Fields));
    TPacket answer;
    answer.AddText("Command", std::string(K::Command) + "Init");
    AddGridLayout(answer, columns);
    Settings table;
    const std::vector<TGridCell> cells = GridCells(Session, columns, table.GridList);
    int count = 0;
    if (K::List()) {
      for (const std::string& key : K::List()->GetKeys()) {
        {
          DXHold<Game> game = Open(key);
          if (!game) continue;
          table.LoadFrom(*game);
        }
        if (!K::CanRead(Session, table.Creator.Value)) continue;
        answer.Add("Values" + std::to_string(++count), GridRowJson(cells));
      }
    }
    answer.AddInt("Count", count);
    Session.SendPacket(answer);
    K::Ok(Session) = true;
  }

  static void EditRequest(TAdminSession& Session, const TPacket& Packet) {
    const std::string action = Packet.Value("Action");
    if (!Session.AdminRead(K::Rights + action + "Button")) {
      Session.AdminMessage("You do not have access rights to the " + action + " feature");
      return;
    }
    if (!K::List()) return;
    Settings table;
    table.ResetDefaults();
    std::vector<std::string> names;
    bool online = false;
    if (action == "Add" || action == "Clone") {
      if (action == "Clone") {
        const std::string name = Packet.Value("Table");
        DXHold<Game> game = Open(name);
        if (!game) {
          Session.AdminMessage(std::string(K::Noun) + " not found: " + name);
          return;
        }
        table.LoadFrom(*game);
        if (!K::CanRead(Session, table.Creator.Value)) return;
      }
      // A new game gets the kind's proposal for this room (a clone keeps its source's values).
      if constexpr (requires { K::Propose(table); })
        if (action == "Add") K::Propose(table);
      table.GameID.Value = NextSeriesName(*K::List(), K::NewName);
      table.Creator.Value = Session.UserName();
    } else if (action == "Edit") {
      names = ParseJsonArray(Packet.Value("Tables"));
      if (names.empty()) return;
      // One game: the form shows its values; several: the defaults, whose changed rows apply to all.
      Settings several;
      Settings& loaded = names.size() == 1 ? table : several;
      bool anyOnline = false;
      for (const std::string& name : names) {
        DXHold<Game> game = Open(name);
        if (!game) {
          Session.AdminMessage(std::string(K::Noun) + " not found: " + name);
          return;
        }
        loaded.LoadFrom(*game);
        if (!K::CanRead(Session, loaded.Creator.Value)) return;
        anyOnline = anyOnline || (GlobalVar && GlobalVar->Running() && !K::Closed(*game));
      }
      if (names.size() > 1 && anyOnline) {
        Session.AdminMessage(std::string("All selected ") + K::Several + " must be offline before editing");
        return;
      }
      if (names.size() == 1) online = anyOnline;
      else table.GameID.Value.clear();
    } else {
      return;
    }
    TPacket answer;
    answer.AddText("Command", std::string(K::Command) + "EditRequest");
    answer.AddText("Action", action);
    if (action == "Edit") answer.Add("Tables", JsonArray(names, true));
    answer.AddText("Online", online ? "Yes" : "No");
    AddEditorArrays(answer, Session, table.PropertyList, "", TEditorTexts{});
    Session.SendPacket(answer);
  }

  static void Edit(TAdminSession& Session, const TPacket& Packet) {
    const std::string action = Packet.Value("Action");
    if (!Session.AdminWrite(K::Rights + action + "Button")) {
      Session.AdminMessage("You do not have write access to the " + action + " feature");
      return;
    }
    if (!K::List()) return;
    const TPacket edits = EditedValues(Packet);
    if (action == "Add" || action == "Clone") {
      Add(Session, edits, Packet.Value("Online") == "Yes");
      return;
    }
    if (action != "Edit") return;
    const std::vector<std::string> names = ParseJsonArray(Packet.Value("Tables"));
    if (names.empty()) return;
    if (names.size() == 1) {
      const std::string newName = edits.Value("GameID");
      // The list finds a game under any case of its name: only the game itself may answer to it.
      if (!SameText(newName, names[0]) && K::List()->IsObject(newName)) {
        Session.AdminMessage(std::string(K::Noun) + " already exists: " + newName);
        return;
      }
      const std::string error = EditOne(Session, names[0], newName, edits, true);
      if (!error.empty()) Session.AdminMessage(error);
      return;
    }
    std::string notes, errors;
    Notice("Pause", "*");
    for (const std::string& name : names) {
      const std::string error = EditOne(Session, name, name, edits, false);
      if (error.empty()) continue;
      // A missing game or a refused creator is a note; a failed check is an error.
      const bool note = error == name + " not found" || error == "NonCreator write access denied for: " + name;
      std::string& list = note ? notes : errors;
      list += (list.empty() ? "" : "\r\n") + error;
    }
    Notice("Resume", "*");
    if (!errors.empty()) {
      Session.AdminMessage(errors);
      return;
    }
    EditOk(Session);
    if (!notes.empty()) Session.AdminMessage(notes);
  }

  // The named games the administrator may read, one JSON line each, saved in one write.
  static void Export(TAdminSession& Session, const TPacket& Packet) {
    ExportNamedGames<Game>(
        Session, Packet, std::string(K::Rights) + "ExportButton", K::List(), K::FileType,
        std::string(K::Plural) + " exported: ",
        [](const std::string& id) { return std::string(K::Noun) + " not found: " + id; },
        [&](Game& game) {
          Settings table;
          table.LoadFrom(game);
          return K::CanRead(Session, table.Creator.Value) ? table.SettingsJson() : std::string();
        });
  }

  // Record by record: each good record makes its game (checked without the strict test, so table
  // graphics it names need not exist), each bad one adds its line, and the count ends the message.
  static void Import(TAdminSession& Session, const TPacket& Packet) {
    if (!Session.AdminWrite(std::string(K::Rights) + "ImportButton")) {
      Session.AdminMessage("You do not have write access to the Import feature");
      return;
    }
    if (!K::List()) return;
    const std::string admin = Session.UserName();
    size_t imported = 0;
    bool paused = false;
    std::vector<std::string> lines;
    const bool read = ImportFileRecords(
        Session, Packet.Value("File"), K::FileType, K::InvalidFile,
        [&](const TPacket& record) -> std::string {
          // The consoles apply the whole import's notices at once.
          if (!paused) Notice("Pause", "*");
          paused = true;
          Settings table;
          table.ResetDefaults();
          for (const auto& [name, prop] : table.PropertyList)
            if (record.HasName(name)) prop->Value = record.Value(name);
          table.Creator.Value = admin;
          std::string error;
          try {
            error = table.Validate(false);
          } catch (const std::exception& e) {
            error = e.what();
          }
          if (error.empty() && !Store::Add(table, admin, error) && error.empty())
            error = std::string(K::Noun) + " already exists";
          if (!error.empty()) return "Error importing \"" + table.GameID.Value + "\": " + error;
          ++imported;
          return "";
        },
        lines);
    if (paused) Notice("Resume", "*");
    if (!read) return;
    if (imported > 0) RefreshDirectory();
    lines.push_back(K::Imported + std::to_string(imported));
    Session.AdminMessage(JoinConsoleLines(lines));
  }

 private:
  // Strict validation; an integer that is not a number is reported rather than thrown.
  static std::string Check(Settings& table) {
    try {
      return table.Validate(true);
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // The submitted values the administrator may write set on the settings; the name too when keepName
  // (one game's edit may rename it, several keep theirs).
  static void Apply(TAdminSession& Session, Settings& table, const TPacket& edits, bool keepName) {
    for (const std::string& line : edits) {
      auto* prop = Settings::Find(table.PropertyList, LineName(line));
      if (!prop || (!keepName && prop == &table.GameID) || !Session.AdminWrite(prop->AdminKey)) continue;
      prop->Value = std::string(LineValue(line));
    }
  }

  // A new game, put online at once when the administrator asked for it with the add ("Online"
  // "Yes"): the kind's Online action, with its rights, its checks and its answer.
  static void Add(TAdminSession& Session, const TPacket& edits, bool online) {
    const std::string admin = Session.UserName();
    Settings table;
    table.ResetDefaults();
    for (const auto& [name, prop] : table.PropertyList) {
      if (!Session.AdminWrite(prop->AdminKey) && prop != &table.Creator) continue;
      prop->Value = edits.Value(name);
    }
    const std::string error = Check(table);
    if (!error.empty()) {
      Session.AdminMessage(error);
      return;
    }
    std::string refusal;
    if (!Store::Add(table, admin, refusal, [&] { EditOk(Session); })) {
      Session.AdminMessage(refusal.empty() ? std::string(K::Noun) + " already exists: " + table.GameID.Value : refusal);
      return;
    }
    RefreshDirectory();
    if (!online) return;
    TPacket action;
    action.Add("Action", "Online");  // as a request's members arrive: the text itself
    action.Add("Tables", JsonArray(std::vector<std::string>{table.GameID.Value}, true));
    K::Action(Session, action);
  }

  // The refusals of a game that is not there and of one online, for one game's edit or several.
  static std::string Locating(const std::string& name, bool single) {
    return single ? std::string("Error locating ") + K::Lower + " data for " + name : name + " not found";
  }
  static std::string Online(const std::string& name, bool single) {
    return single ? std::string(K::Noun) + " is online: " + name : name + " is online";
  }

  // One closed game's settings replaced by the edit: "" when stored, else the refusal (several
  // games' note and error lines when !single).
  static std::string EditOne(TAdminSession& Session, const std::string& name, const std::string& newName,
                             const TPacket& edits, bool single) {
    const std::string admin = Session.UserName();
    DXHold<Game> game = Open(name);
    if (!game) return Locating(name, single);
    if (!K::CanWrite(Session, game->Creator())) return "NonCreator write access denied for: " + name;
    if (!K::Closed(*game)) return Online(name, single);
    game.reset();
    // Looked at again, changed and stored as one step: the game may have changed since.
    std::string error;
    const GameChange done = Store::Replace(
        name, admin, error,
        [&](Settings& table) {
          Apply(Session, table, edits, single);
          // Several games keep their names: only one game's edit may rename it.
          if (single) table.GameID.Value = newName;
          return Check(table);
        },
        [&] {
          if (single) EditOk(Session);
        });
    switch (done) {
      case GameChange::Done: return "";
      case GameChange::Missing: return Locating(name, single);
      case GameChange::Online: return Online(name, single);
      case GameChange::Taken: return std::string(K::Noun) + " already exists: " + newName;
      default: break;
    }
    return single ? error : name + ": " + error;
  }
};
