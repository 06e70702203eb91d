#pragma once
// The pattern the console's property grids share (accounts, cash tables, tournaments): the
// administrator's column layout (Config, and Grid to store it), the full reply (Init), the editor
// request's seven parallel arrays (EditRequest) and the pairing of an edit's keys and values. Each
// grid gives its property table, its stored layout member and its own checks; rights hide values
// ("?") and lock properties the same way in all three.
//
// A table's lists are vectors of {name, property} entries (pairs or the accounts' entries); the
// walks below take either.
#include <functional>
#include <string>
#include <vector>

#include "admin/TAdminSession.h"
#include "base/Json.h"
#include "settings/TPropType.h"

// The width of a column the stored layout does not give one.
inline constexpr const char* kGridDefaultWidth = "125";

// One stored layout item "key|show|width" (or "key|show": width 125; no "|": no key) split into its parts. A width
// that is not a whole number of pixels becomes 125: it goes into the reply unquoted.
struct TGridField {
  std::string Key, Show, Width;
};
TGridField ParseGridField(const std::string& item);

// The property of a list entry.
template <class Entry>
auto EntryProperty(const Entry& entry) {
  const auto& [name, prop] = entry;
  return prop;
}

// The property of that exact name in a table's list, or null.
template <class List>
auto GridProperty(const List& Grid, const std::string& key) -> decltype(EntryProperty(*Grid.begin())) {
  for (const auto& entry : Grid) {
    const auto& [name, prop] = entry;
    if (name == key) return prop;
  }
  return nullptr;
}

// The layout of one administrator's grid, rebuilt from the stored items and the table's grid list:
// stored columns the table no longer has are dropped, columns the layout lacks are appended in table
// order (shown where the administrator may read them, width 125).
template <class List>
void ConfigGrid(TAdminSession& Session, TGridLayout& Layout, const std::string& FieldsJson, const List& Grid) {
  TGridLayout stored;
  for (const std::string& item : ParseJsonArray(FieldsJson)) {
    TGridField f = ParseGridField(item);
    if (!GridProperty(Grid, f.Key)) continue;
    stored.Columns.push_back(f.Key);
    stored.Show.push_back(f.Show);
    stored.Width.push_back(f.Width);
  }
  for (const auto& entry : Grid) {
    const auto& [name, prop] = entry;
    bool present = false;
    for (const std::string& c : stored.Columns) present = present || c == name;
    if (present) continue;
    stored.Columns.push_back(name);
    stored.Show.push_back(Session.AdminRead(prop->AdminKey) ? "Yes" : "No");
    stored.Width.push_back(kGridDefaultWidth);
  }
  for (const std::string& c : stored.Columns) stored.Num.push_back(GridProperty(Grid, c)->isNum() ? "Yes" : "No");
  Layout = std::move(stored);
}

// "Fields", "Numbers", "Show" and "Widths" (bare numbers) of the layout.
void AddGridLayout(TPacket& Packet, const TGridLayout& Layout);

// The layout's columns resolved once against a table object that is loaded row after row: each
// column's value (a pointer into the table) and whether the administrator may read it.
struct TGridCell {
  const std::string* Value = nullptr;
  bool Readable = false;
};
template <class List>
std::vector<TGridCell> GridCells(TAdminSession& Session, const TGridLayout& Layout, const List& Grid) {
  std::vector<TGridCell> cells;
  cells.reserve(Layout.Columns.size());
  for (const std::string& c : Layout.Columns) {
    const auto* prop = GridProperty(Grid, c);
    cells.push_back({prop ? &prop->Value : nullptr, prop && Session.AdminRead(prop->AdminKey)});
  }
  return cells;
}

// One row of the full reply as the cells read now: the value, or "?" where the administrator may not
// read the column.
std::string GridRowJson(const std::vector<TGridCell>& Cells);

// The stored layout items of one grid ("AcctFields", "RingFields", "TrnyFields") of the
// administrator, as a JSON array text ("[]" when none).
std::string StoredGridFields(const std::string& Admin, const char* Member);
// Replaces that member of the administrator's stored console settings by the array.
void StoreGridFields(const std::string& Admin, const char* Member, const std::string& FieldsJson);

// How an editor shows one property besides its value: the label and the pick list (the accounts
// extend the custom fields' labels and list the rights profiles).
struct TEditorTexts {
  std::function<std::string(const std::string& key, const std::string& label)> Label;
  std::function<std::string(const std::string& key, const std::string& pick)> Pick;
};

// The editor request's seven arrays, one entry per property of the list but the skipped key:
// "Key", "Prop", "Val" ("?" without the read right), "Edit" ("Yes"/"No" of the write right),
// "Type", "Pick", "Help".
template <class List>
void AddEditorArrays(TPacket& Packet, TAdminSession& Session, const List& Editor, const std::string& Skip,
                     const TEditorTexts& Texts) {
  std::vector<std::string> keys, labels, values, edits, types, picks, helps;
  for (const auto& entry : Editor) {
    const auto& [name, prop] = entry;
    if (name == Skip) continue;
    keys.push_back(name);
    labels.push_back(Texts.Label ? Texts.Label(name, prop->PropLabel) : prop->PropLabel);
    values.push_back(Session.AdminRead(prop->AdminKey) ? prop->Value : std::string("?"));
    edits.push_back(Session.AdminWrite(prop->AdminKey) ? "Yes" : "No");
    types.push_back(PropTypeName(prop->PropType));
    picks.push_back(Texts.Pick ? Texts.Pick(name, prop->PickList) : prop->PickList);
    helps.push_back(prop->Help);
  }
  Packet.Add("Key", JsonArray(keys, true));
  Packet.Add("Prop", JsonArray(labels, true));
  Packet.Add("Val", JsonArray(values, true));
  Packet.Add("Edit", JsonArray(edits, true));
  Packet.Add("Type", JsonArray(types, true));
  Packet.Add("Pick", JsonArray(picks, true));
  Packet.Add("Help", JsonArray(helps, true));
}

// An edit's "Keys" and "Values" paired index by index into key=value lines (a value missing at the
// end is empty).
TPacket EditedValues(const TPacket& Packet);

// {"Command":Command}: the edit was stored; the console closes its editor.
void SendEditOk(TAdminSession& Session, const char* Command);
