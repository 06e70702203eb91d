#pragma once
// The cash-table and tournament grids and their property editors, one pattern over two kinds of
// game (the property-grid pattern of admin/PropertyGrid.h with a game list behind it). A kind
// gives its types, list, notices, stored row and words through a traits struct:
//
//   using Settings, Game; static DXObjectList* List(); static TGUIUpdate* Updates();
//   Fields ("RingFields"), Rights ("ring"), Command ("RingGames"), NewName ("Ring Game #"),
//   Noun ("Ring game"), Lower ("ring game"), Several ("tables"), Series (member name "Tables");
//   static bool Closed(Game&); static Game* Create(id, admin) (closed, not listed);
//   static bool DeleteRow(id, admin); static TGridLayout& Columns(session);
//   static std::mutex& Lock(session); static std::atomic<bool>& Ok(session);
//   static bool CanRead(session, creator), CanWrite(session, creator);
//   Plural ("Ring games"), Denied ("Non-creator access denied: "); static void SetView(session, id),
//   static void SendView(session, game) (the watched game's players and waiting list);
//   FileType ("RingGameSettings"), InvalidFile ("Invalid ring game import file"), Imported
//   ("Ring Games imported: ") for the export and import files.
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "admin/ConsoleFiles.h"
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
struct GameGrid {
  using Settings = typename K::Settings;
  using Game = typename K::Game;

  static DXHold<Game> Open(const std::string& name) {
    return DXHold<Game>(K::List() ? K::List()->GetKeyObject(name) : nullptr);
  }
  static void Notice(const char* command, const std::string& key) {
    if (K::Updates()) K::Updates()->QueueAdd(command, key);
  }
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
      std::string id;
      {
        DXHold<Game> game = Open(name);
        int* refused = !game ? &missing : !K::CanWrite(Session, game->Creator()) ? &denied
                                        : !K::Closed(*game)                      ? &online
                                                                                 : nullptr;
        if (refused) {
          ++*refused;
          continue;
        }
        id = game->GameID();
      }
      if (!K::List()->RemoveKey(id)) continue;
      K::DeleteRow(id, admin);
      Notice("Del", id);
      ++deleted;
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
      Add(Session, edits);
      return;
    }
    if (action != "Edit") return;
    const std::vector<std::string> names = ParseJsonArray(Packet.Value("Tables"));
    if (names.empty()) return;
    if (names.size() == 1) {
      const std::string newName = edits.Value("GameID");
      // The list finds a game under any case of its name: only the game itself may answer to it.
      if (newName != names[0] && K::List()->IsObject(newName)) {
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
    if (!Session.AdminWrite(std::string(K::Rights) + "ExportButton")) {
      Session.AdminMessage("You do not have write access to the Export feature");
      return;
    }
    const std::string file = Packet.Value("File");
    if (!FileFolderAllowed(Session, file)) return;
    const std::string refusal = CheckOverwrite(file, Packet.Value("Overwrite"));
    if (!refusal.empty()) {
      Session.AdminMessage(refusal);
      return;
    }
    std::string lines;
    std::vector<std::string> records;
    for (const std::string& id : ParseJsonArray(Packet.Value("Tables"))) {
      DXHold<Game> game = Open(id);
      if (!game) {
        lines += std::string(K::Noun) + " not found: " + id + "\r\n";
        continue;
      }
      Settings table;
      table.LoadFrom(*game);
      if (!K::CanRead(Session, table.Creator.Value)) continue;
      records.push_back(table.SettingsJson());
    }
    if (SaveConsoleFile(file, JsonLinesText(K::FileType, records), true))
      lines += std::string(K::Plural) + " exported: " + std::to_string(records.size());
    else
      lines += "Error saving " + file;
    Session.AdminMessage(lines);
  }

  // The whole file is checked before anything is made: one bad line (not an object, a refused
  // value, a name taken in the list or earlier in the file) names its line and nothing is imported.
  static void Import(TAdminSession& Session, const TPacket& Packet) {
    if (!Session.AdminWrite(std::string(K::Rights) + "ImportButton")) {
      Session.AdminMessage("You do not have write access to the Import feature");
      return;
    }
    if (!K::List()) return;
    const std::string file = Packet.Value("File");
    if (!FileFolderAllowed(Session, file)) return;
    std::vector<std::string> lines;
    if (!LoadConsoleFile(file, lines)) {
      Session.AdminMessage("Error loading " + file);
      return;
    }
    if (JsonLinesFileType(lines) != K::FileType) {
      Session.AdminMessage(K::InvalidFile);
      return;
    }
    const std::string admin = Session.UserName();
    std::vector<std::unique_ptr<Settings>> tables;
    std::vector<std::string> errors, ids;
    for (size_t i = 1; i < lines.size(); ++i) {
      if (Trim(lines[i]).empty()) continue;
      if (!IsJsonObject(lines[i])) {
        errors.push_back(BadLine(i, "not a JSON object"));
        continue;
      }
      const TPacket record = ParseJsonObject(lines[i]);
      auto table = std::make_unique<Settings>();
      table->ResetDefaults();
      for (const auto& [name, prop] : table->PropertyList)
        if (record.HasName(name)) prop->Value = record.Value(name);
      table->Creator.Value = admin;
      const std::string id = table->GameID.Value;
      std::string error;
      try {
        error = table->Validate(false);
      } catch (const std::exception& e) {
        error = e.what();
      }
      bool repeated = false;
      for (const std::string& earlier : ids) repeated = repeated || SameText(earlier, id);
      if (error.empty() && (repeated || K::List()->IsObject(id))) error = std::string(K::Noun) + " already exists";
      if (!error.empty()) {
        errors.push_back(BadLine(i, "\"" + id + "\": " + error));
        continue;
      }
      ids.push_back(id);
      tables.push_back(std::move(table));
    }
    if (!errors.empty()) {
      errors.push_back("Nothing was imported");
      Session.AdminMessage(JoinLines(errors));
      return;
    }
    size_t imported = 0;
    Notice("Pause", "*");
    for (const auto& table : tables) {
      const std::string id = table->GameID.Value;
      Game* created = K::Create(id, admin);
      std::string error;
      try {
        table->SaveTo(*created);
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (error.empty() && !K::List()->AddKeyObject(id, created)) error = std::string(K::Noun) + " already exists";
      if (!error.empty()) {
        delete created;
        errors.push_back("Error importing \"" + id + "\": " + error);
        continue;
      }
      table->SaveToDB();
      Notice("Add", id);
      if (DXHold<Game> game = Open(id)) game->UpdatePackets();
      ++imported;
    }
    Notice("Resume", "*");
    if (imported > 0) RefreshDirectory();
    errors.push_back(K::Imported + std::to_string(imported));
    Session.AdminMessage(JoinLines(errors));
  }

 private:
  static std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    return text;
  }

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

  static void Add(TAdminSession& Session, const TPacket& edits) {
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
    const std::string id = table.GameID.Value;
    Game* created = K::Create(id, admin);
    try {
      table.SaveTo(*created);
    } catch (const std::exception& e) {
      delete created;
      Session.AdminMessage(e.what());
      return;
    }
    if (!K::List()->AddKeyObject(id, created)) {
      delete created;
      Session.AdminMessage(std::string(K::Noun) + " already exists: " + id);
      return;
    }
    table.SaveToDB();
    EditOk(Session);
    Notice("Add", id);
    if (DXHold<Game> game = Open(id)) game->UpdatePackets();
    RefreshDirectory();
  }

  // One closed game's settings replaced by the edit: "" when stored, else the refusal (several
  // games' note and error lines when !single).
  static std::string EditOne(TAdminSession& Session, const std::string& name, const std::string& newName,
                             const TPacket& edits, bool single) {
    const std::string admin = Session.UserName();
    DXHold<Game> game = Open(name);
    if (!game) return single ? std::string("Error locating ") + K::Lower + " data for " + name : name + " not found";
    if (!K::CanWrite(Session, game->Creator())) return "NonCreator write access denied for: " + name;
    if (!K::Closed(*game)) return single ? std::string(K::Noun) + " is online: " + name : name + " is online";
    Settings table;
    table.LoadFrom(*game);
    Apply(Session, table, edits, single);
    if (single) table.GameID.Value = newName;
    const std::string error = Check(table);
    if (!error.empty()) return single ? error : name + ": " + error;
    if (single) EditOk(Session);
    table.SaveTo(*game);
    table.SaveToDB();
    game->UpdatePackets();
    if (single && newName != name) {
      K::List()->ResortObject(game.get(), newName);
      K::DeleteRow(name, admin);
      Notice("Del", name);
      Notice("Add", newName);
      LogEvent("Table", newName + " created from " + name + " (" + admin + ")");
    } else {
      Notice("Ref", name);
      LogEvent("Table", name + " edited (" + admin + ")");
    }
    return "";
  }
};
