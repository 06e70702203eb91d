#include "admin/StoredTextCheck.h"

#include <string_view>
#include <vector>

#include "base/UnicodeText.h"

namespace {

// Fields whose value names a thing: a line break there would split the log lines, command records
// and files that carry the name.
bool NamesAThing(std::string_view field) {
  for (const char* name : {"GameID", "Player", "Name", "Profile", "Table", "Tournament", "Account", "UserName", "File",
                           "Path", "Key", "IP", "PC", "Match", "Date"})
    if (SameText(field, name)) return true;
  return false;
}

// The fault of one value: its own text, and, for the JSON text of an array or an object, each item
// or member within (their escapes are decoded only there). Depth-bounded: the frames are.
std::string ValueFault(const std::string& value, bool lineBreaks, int depth) {
  if (std::string fault = StoredTextFault(value, lineBreaks); !fault.empty()) return fault;
  if (depth >= 8 || value.empty()) return "";
  if (value.front() == '[') {
    for (const std::string& item : ParseJsonArray(value))
      if (std::string fault = ValueFault(item, lineBreaks, depth + 1); !fault.empty()) return fault;
  } else if (value.front() == '{') {
    for (const std::string& line : ParseJsonObject(value)) {
      const size_t eq = line.find('=');
      if (std::string fault = ValueFault(line.substr(0, eq), false, depth + 1); !fault.empty()) return fault;
      if (eq != std::string::npos)
        if (std::string fault = ValueFault(line.substr(eq + 1), lineBreaks, depth + 1); !fault.empty()) return fault;
    }
  }
  return "";
}

}  // namespace

std::string PacketTextFault(const TPacket& Packet) {
  // An editor's rows: the value of each key is checked as that property (the key names it).
  const std::vector<std::string> keys = ParseJsonArray(Packet.Value("Keys"));
  const std::vector<std::string> values = ParseJsonArray(Packet.Value("Values"));
  for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    if (std::string fault = StoredTextFault(keys[i]); !fault.empty()) return "A property name " + fault;
    if (std::string fault = ValueFault(values[i], !NamesAThing(keys[i]), 1); !fault.empty()) return keys[i] + " " + fault;
  }
  for (const std::string& line : Packet) {
    const size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    if (std::string fault = StoredTextFault(name); !fault.empty()) return "A field name " + fault;
    if (eq == std::string::npos) continue;
    if (std::string fault = ValueFault(line.substr(eq + 1), !NamesAThing(name), 0); !fault.empty())
      return name + " " + fault;
  }
  return "";
}
