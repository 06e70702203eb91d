#pragma once
// The server's start-up settings that the manager owns: the 15 values of the registry key
// "Software\Quellby\Drovix 7" (read by the server at every service start) and the data folder.
#include <string>
#include <vector>

namespace hallkeeper {

extern const char* const kRegistryKey;  // "Software\Quellby\Drovix 7"

// One setting: the registry value name, its label, its text, whether it is shown masked, its help.
struct TPropRec {
  std::string Name;
  std::string PropName;
  std::string Value;
  bool isPW = false;
  std::string Help;
};

// The 15 settings in their fixed order (the display order and the export file's).
class SettingList {
 public:
  // The records with their defaults (nothing read).
  static SettingList Defaults();

  // Reads the 15 values from the registry, each missing one as its default. False when the key
  // cannot be opened or read (the list then holds the defaults).
  bool Load();
  // Writes one value to the registry key; false when it cannot be written.
  static bool WriteSetting(const std::string& name, const std::string& value);

  std::vector<TPropRec>& Records() { return records_; }
  const std::vector<TPropRec>& Records() const { return records_; }
  size_t size() const { return records_.size(); }
  TPropRec* Find(const std::string& name);
  const TPropRec* Find(const std::string& name) const;
  // The value of a setting, empty when the list has none of that name.
  std::string Value(const std::string& name) const;
  // Stores a value in the record and writes it to the registry at once.
  bool Set(const std::string& name, const std::string& value);

 private:
  std::vector<TPropRec> records_;
};

// The default of a setting. On the real machine root the documented ones; in a per-user or test
// root the same as the server's there (HTTP 8000, HTTPS 4443, LocalIP 127.0.0.1), so the list
// shows what the server will use.
std::string DefaultValue(const std::string& name);

// The data folder from "DataFolder" with a trailing "/"; when it is empty or missing, the all-users
// documents folder + "Quellby/Drovix 7/", which is written back. Empty when the key cannot be read.
std::string LoadDataFolderPath();

// The console's address: "http://localhost" + (":" + HTTPPort unless it is exactly "80") + "/" +
// AdminPath.
std::string AdminConsoleUrl(const SettingList& list);

}  // namespace hallkeeper
