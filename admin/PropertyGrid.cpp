/*
 * Holds the parts of the property grids that do not depend on a grid's table type: splitting
 * stored column items, writing layouts and rows as JSON, and pairing an edit's keys and values.
 * Layouts are kept in the administrator's settings object, which StoredGridFields reads and
 * StoreGridFields rebuilds whole.
 */
#include "admin/PropertyGrid.h"

#include "accounts/TAdminData.h"

TGridField ParseGridField(const std::string& item) {
  TGridField f;
  const size_t bar = item.find('|');
  f.Width = kGridDefaultWidth;
  // An item without "|" names no key (the layout then drops it).
  if (bar == std::string::npos) return f;
  f.Key = item.substr(0, bar);
  const std::string rest = item.substr(bar + 1);
  const size_t bar2 = rest.find('|');
  // "Name|Yes|80" gives Name, Yes and 80. Without a second bar bar2 is npos, and substr takes all
  // that is left.
  f.Show = rest.substr(0, bar2);
  if (bar2 != std::string::npos) f.Width = rest.substr(bar2 + 1);
  // One to six digits pass; "", "-5" and "80px" fall back to the default.
  const bool digits = !f.Width.empty() && f.Width.size() <= 6 &&
                      f.Width.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) f.Width = kGridDefaultWidth;
  return f;
}

void AddGridLayout(TPacket& Packet, const TGridLayout& Layout) {
  Packet.Add("Fields", JsonArray(Layout.Columns, true));
  Packet.Add("Numbers", JsonArray(Layout.Num, true));
  Packet.Add("Show", JsonArray(Layout.Show, true));
  // Unquoted, which relies on ParseGridField having let nothing but digits through.
  Packet.Add("Widths", JsonArray(Layout.Width, false));
}

std::string GridRowJson(const std::vector<TGridCell>& Cells) {
  std::string json = "[";
  for (const TGridCell& cell : Cells) {
    if (json.size() > 1) json += ',';
    // A column without a property is tested first and gives "", not "?".
    AppendJsonQuoted(json, !cell.Value ? std::string_view() : cell.Readable ? std::string_view(*cell.Value) : "?");
  }
  return json + "]";
}

std::string StoredGridFields(const std::string& Admin, const char* Member) {
  if (!AdminData) return "[]";
  const TPacket members = ParseJsonObject(AdminData->GetSettings(Admin));
  const std::string fields = members.Value(Member);
  return fields.empty() ? "[]" : fields;
}

void StoreGridFields(const std::string& Admin, const char* Member, const std::string& FieldsJson) {
  if (!AdminData) return;
  TPacket members = ParseJsonObject(AdminData->GetSettings(Admin));
  // Only the three layouts are kept, each an array of strings written anew (never raw text that a
  // console sent, which could break the stored object).
  std::vector<std::string> lines;
  for (const char* name : {"AcctFields", "RingFields", "TrnyFields"}) {
    const std::string value = name == std::string(Member) ? FieldsJson : members.Value(name);
    // An emptied layout is still written, as "[]", for the member being stored; another member
    // without a value is left out.
    if (value.empty() && name != std::string(Member)) continue;
    lines.push_back(std::string(name) + "=" + JsonArray(ParseJsonArray(value), true));
  }
  AdminData->SaveSettings(Admin, JsonObject(lines));
}

TPacket EditedValues(const TPacket& Packet) {
  const std::vector<std::string> keys = ParseJsonArray(Packet.Value("Keys"));
  const std::vector<std::string> values = ParseJsonArray(Packet.Value("Values"));
  TPacket lines;
  // Values beyond the last key are ignored.
  for (size_t i = 0; i < keys.size(); ++i) lines.push_back(keys[i] + "=" + (i < values.size() ? values[i] : ""));
  return lines;
}

void SendEditOk(TAdminSession& Session, const char* Command) {
  TPacket packet;
  packet.AddText("Command", Command);
  Session.SendPacket(packet);
}
