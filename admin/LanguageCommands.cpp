/*
 * Serves the console's language grid from the shared LangVarList, which holds the texts in memory.
 * A changing command first tests the request and the administrator's rights, then alters the
 * entries, stores them through LanguageDB and tells the consoles. Copy, Delete and Import share
 * SetColumn for that last part, while LanguageEdit does it for its one text. Those three also
 * refuse an enabled language while the server runs; a single edit is let through. Export writes
 * the root element and key names that Import looks for, so the two must be changed together.
 */
#include "admin/LanguageCommands.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "admin/Broadcasts.h"
#include "admin/ConsoleFiles.h"
#include "admin/TAdminSession.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/XmlFile.h"
#include "base/XmlText.h"
#include "settings/LangVar.h"
#include "settings/LangVarList.h"
#include "settings/LanguageSlots.h"
#include "settings/TGlobalVar.h"
#include "settings/TLanguageDB.h"

namespace {

// The name of the right that guards a column: 3 gives "lang3". The number is not tested here, so a
// caller has to check the range itself before it touches a column.
std::string LangRight(int n) { return "lang" + std::to_string(n); }

// The texts a Copy or Delete names: ["*"] every entry in order, else each key found (headers and
// unknown keys skipped).
std::vector<TLangVar*> NamedTexts(const std::vector<std::string>& keys) {
  // The pointers are to LangVarList's own entries, so a change through them is a change of the
  // live texts. A key named twice is listed twice.
  std::vector<TLangVar*> texts;
  // The star counts as "all" when it stands alone; in ["*", "X"] it is looked up like an ordinary
  // key.
  if (keys.size() == 1 && keys[0] == "*") {
    for (TLangVar* v : LangVarList)
      if (!v->IsHeader()) texts.push_back(v);
    return texts;
  }
  for (const std::string& key : keys)
    if (TLangVar* v = LangVarList.FindText(key)) texts.push_back(v);
  return texts;
}

// Column n of every text set to value(text); stored in one transaction and told to the consoles.
template <class Value>
void SetColumn(const std::vector<TLangVar*>& texts, int n, Value&& value) {
  // Filled in step, so that values[i] is the text of keys[i] in the broadcast.
  std::vector<std::string> keys, values;
  for (TLangVar* v : texts) {
    // The callback runs before SetValue, so it still sees the entry as it was; a copy reads its
    // source column here.
    v->SetValue(n, value(*v));
    keys.push_back(v->Key());
    // Read back from the entry instead of reusing the callback's result: the consoles are told
    // what the entry now answers for this column.
    values.push_back(v->Value(n, true));
  }
  // Without a database the change still holds in memory and is still broadcast. An empty list is
  // not stopped here either.
  if (LanguageDB) LanguageDB->SaveSettingsList(texts);
  BroadcastLanguageUpdatePacket(keys, values, n);
}

// A GlobalVar that does not exist yet counts as a stopped server, so the commands that ask this
// are not blocked by it.
bool ServerRunning() { return GlobalVar && GlobalVar->Running(); }

}  // namespace

// Sends the grid as parallel arrays in list order: index i means the same entry in "Key", "Desc",
// "Help" and "Value0" to "Value5". Headers are sent too, so a row must be added to all of these
// arrays or to none.
void LanguageInit(TAdminSession& Session, const TPacket&) {
  std::vector<std::string> enable, keys, descs, helps;
  std::vector<std::string> columns[6];
  bool readable[6];
  for (int n = 0; n < 6; ++n) {
    enable.push_back(LanguageEnabled(n) ? "Yes" : "No");
    // Rights are asked once per column and not once per text. Column 0, the default, needs no read
    // right.
    readable[n] = n == 0 || Session.AdminRead(LangRight(n));
  }
  for (TLangVar* v : LangVarList) {
    keys.push_back(v->Key());
    descs.push_back(v->Desc());
    helps.push_back(v->Help());
    // An unreadable column still gets an entry for the row, "?" in place of the text, which keeps
    // the arrays equally long. Header rows are shown whatever the rights.
    for (int n = 0; n < 6; ++n)
      columns[n].push_back(readable[n] || v->IsHeader() ? v->Value(n, true) : std::string("?"));
  }
  TPacket answer;
  answer.AddText("Command", "LanguageInit");
  answer.AddInt("Count", LangVarList.Count());
  answer.Add("Enable", JsonArray(enable, true));
  answer.Add("Key", JsonArray(keys, true));
  answer.Add("Desc", JsonArray(descs, true));
  answer.Add("Help", JsonArray(helps, true));
  for (int n = 0; n < 6; ++n) answer.Add("Value" + std::to_string(n), JsonArray(columns[n], true));
  Session.SendPacket(answer);
}

// Changes one text in one column. An unknown key or a column outside 0 to 5 ends the command
// without a message; a missing write right is told to the administrator. A "Language" that is
// absent or no number counts as column 0.
void LanguageEdit(TAdminSession& Session, const TPacket& Packet) {
  TLangVar* text = LangVarList.FindText(Packet.Value("Key"));
  if (!text) return;
  const int n = TextToInt(Packet.Value("Language"), 0);
  if (!Session.AdminWrite(LangRight(n))) {
    Session.AdminMessage("You do not have write access to Language " + std::to_string(n) + " column");
    return;
  }
  if (n < 0 || n > 5) return;
  text->SetValue(n, Packet.Value("Value"));
  BroadcastLanguageUpdatePacket({text->Key()}, {text->Value(n, true)}, n);
  // An edit of column 0 stays in memory and reaches the consoles, but is not written to the
  // database from here.
  if (LanguageDB && n > 0) LanguageDB->SaveSettings(text);
}

// Copies the named texts from one column to another. Both numbers default to -1, so a missing
// source fails the first range test and is not taken for the default column.
void LanguageCopy(TAdminSession& Session, const TPacket& Packet) {
  const int source = TextToInt(Packet.Value("Source"), -1);
  const int destination = TextToInt(Packet.Value("Destination"), -1);
  if (source < 0 || source > 5) {
    Session.AdminMessage("Only items in the Default or Language columns can be copied");
    return;
  }
  if (source == destination) {
    Session.AdminMessage("Destination column must be different than source column");
    return;
  }
  // Reading the default column needs no right, as in LanguageInit; for the others the copy would
  // otherwise reveal texts that the grid shows as "?".
  if (source > 0 && !Session.AdminRead(LangRight(source))) {
    Session.AdminMessage("You do not have access rights to Language " + std::to_string(source) + " column");
    return;
  }
  if (!Session.AdminWrite(LangRight(destination))) {
    Session.AdminMessage("You do not have write access to Language " + std::to_string(destination) + " column");
    return;
  }
  // Both conditions must hold: a column that is not enabled may be overwritten while the server
  // runs, and an enabled one once it is stopped.
  if (ServerRunning() && LanguageEnabled(destination)) {
    Session.AdminMessage("You must take the server offline before copying over active language settings");
    return;
  }
  if (destination < 0 || destination > 5) return;
  // Source and destination differ by now, so writing one entry cannot alter a text that is still
  // to be copied.
  SetColumn(NamedTexts(ParseJsonArray(Packet.Value("Keys"))), destination,
            [source](const TLangVar& v) { return v.Value(source, true); });
}

// Clears the named texts of one custom column by setting them to the empty string; the entries
// themselves stay in the list. Column 0 is refused, and so is a missing number, which becomes -1.
void LanguageDelete(TAdminSession& Session, const TPacket& Packet) {
  const int n = TextToInt(Packet.Value("Language"), -1);
  if (n < 1 || n > 5) {
    Session.AdminMessage("Only items in the Language columns can be deleted");
    return;
  }
  if (!Session.AdminWrite(LangRight(n))) {
    Session.AdminMessage("You do not have write access to Language " + std::to_string(n) + " column");
    return;
  }
  if (ServerRunning() && LanguageEnabled(n)) {
    Session.AdminMessage("You must take the server offline before deleting active language settings");
    return;
  }
  const std::vector<std::string> keys = ParseJsonArray(Packet.Value("Keys"));
  SetColumn(NamedTexts(keys), n, [](const TLangVar&) { return std::string(); });
  // Counts what was asked for, not what was found: three keys of which one is unknown report 3.
  // For "*" it is the whole list's count.
  const size_t asked = keys.size() == 1 && keys[0] == "*" ? static_cast<size_t>(LangVarList.Count()) : keys.size();
  Session.AdminMessage("Items deleted: " + std::to_string(asked));
}

void LanguageExport(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("langExportButton")) {
    Session.AdminMessage("You do not have write access to Export function");
    return;
  }
  const int n = TextToInt(Packet.Value("Language"), 0);
  if (n < 0 || n > 5) return;
  const std::string name = n == 0 ? std::string("Default") : "Language " + std::to_string(n);
  if (n > 0 && !Session.AdminRead(LangRight(n))) {
    Session.AdminMessage("You do not have access rights to Language " + std::to_string(n) + " column");
    return;
  }
  // An empty name means that the export may not go on, and the command ends there.
  const std::string file = ExportFileAllowed(Session, Packet, "");
  if (file.empty()) return;
  std::string xml = "<?xml version=\"1.0\"?>\r\n<Drovix_Language_Settings>\r\n  <Version>7.33</Version>\r\n";
  for (TLangVar* v : LangVarList) {
    // An entry without a key has no element name to be written under. Keys go into the tags as
    // they are; the texts alone are escaped.
    if (v->Key().empty()) continue;
    xml += "  <" + v->Key() + ">" + XmlEscape(v->Value(n, true)) + "</" + v->Key() + ">\r\n";
  }
  xml += "</Drovix_Language_Settings>\r\n";
  if (SaveConsoleFile(file, xml, true))
    Session.AdminMessage(name + " settings saved to " + file);
  else
    Session.AdminMessage("Error saving " + name + " settings to file: " + file);
}

// Reads a language file into one custom column. All tests, those of the texts included, come
// before the first change, so a refused file leaves the column as it was.
void LanguageImport(TAdminSession& Session, const TPacket& Packet) {
  const int n = TextToInt(Packet.Value("Language"), 0);
  if (n < 1 || n > 5) return;
  if (!Session.AdminWrite("langImportButton") || !Session.AdminWrite(LangRight(n))) {
    // One of the two rights is missing here; if the Import right is present, it must be the
    // column's.
    Session.AdminMessage(Session.AdminWrite("langImportButton")
                             ? "You do not have write access to Language " + std::to_string(n) + " column"
                             : std::string("You do not have write access to Import function"));
    return;
  }
  if (ServerRunning() && LanguageEnabled(n)) {
    Session.AdminMessage("Cannot import into active language column while server is online");
    return;
  }
  const std::string file = Packet.Value("File");
  if (!FileFolderAllowed(Session, file)) return;
  std::vector<std::string> fileLines, lines;
  if (const std::string failed = LoadConsoleFile(file, fileLines); !failed.empty()) {
    // This command's own form of the line: "Error loading: " + the file.
    Session.AdminMessage("Error loading: " + failed.substr(std::string("Error loading ").size()));
    return;
  }
  std::string text;
  for (size_t i = 0; i < fileLines.size(); ++i) text += (i > 0 ? "\r\n" : "") + fileLines[i];
  // Swapping with an empty vector gives the memory back before the parser builds its own lines;
  // clear() would keep the capacity.
  std::vector<std::string>().swap(fileLines);
  if (!ParseXmlText(text, lines)) {
    Session.AdminMessage("Error loading: " + file);
    return;
  }
  // Lines "<root><Key>=text": the version and the texts of the root element only.
  const std::string root = "<Drovix_Language_Settings>";
  std::string version;
  std::unordered_map<std::string, std::string> texts;
  for (const std::string& line : lines) {
    // The character after the root must open a child element. In
    // "<Drovix_Language_Settings><Version>=7.33" the root takes 26 characters, so the test looks
    // at index 26.
    if (line.compare(0, root.size(), root) != 0 || line.size() <= root.size() || line[root.size()] != '<') continue;
    const size_t close = line.find('>', root.size());
    // A "=" must follow directly. For "<Version>=7.33" close is 34, the key is the 7 characters
    // from 27 and the text starts at 36. An element nested deeper has "<" in that place and is
    // skipped.
    if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != '=') continue;
    const std::string key = line.substr(root.size() + 1, close - root.size() - 1);
    const std::string text = line.substr(close + 2);
    if (key == "Version") version = text;
    else texts.emplace(key, text);
  }
  if (version.empty()) {
    Session.AdminMessage("Selected file is not a valid Drovix language settings file");
    return;
  }
  // Walking the list and not the file drops keys the list does not know; texts the file does not
  // mention keep their value.
  std::vector<TLangVar*> changed;
  for (TLangVar* v : LangVarList)
    if (!v->Key().empty() && texts.count(v->Key())) changed.push_back(v);
  // Every text is one the console would store (line breaks pass): one that is not and nothing changes.
  for (const TLangVar* v : changed) {
    if (const std::string fault = StoredTextFault(texts[v->Key()], true); !fault.empty()) {
      Session.AdminMessage(v->Key() + " " + fault + "\r\nNothing was imported");
      return;
    }
  }
  // The lookup cannot insert a blank text, because changed holds entries whose key was found in
  // the file.
  SetColumn(changed, n, [&texts](const TLangVar& v) { return texts[v.Key()]; });
  std::string message = "Language " + std::to_string(n) + " settings imported";
  // Another version is imported all the same; the administrator just gets the warning with the
  // result.
  if (version != "7.33") message += "\r\nWarning: version " + version + " file was imported";
  Session.AdminMessage(message);
}
