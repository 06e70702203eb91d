#include "settings/TSystemDB.h"

#include "core/UnicodeText.h"

std::string TSystemDB::ReadSetting(const std::string& key, const std::string& defaultValue) {
  for (const std::string& line : rawSettings_) {
    size_t eq = line.find('=');
    if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), key)) return line.substr(eq + 1);
  }
  SaveSetting(key, defaultValue);
  return defaultValue;
}

std::string TSystemDB::SaveSetting(const std::string& key, const std::string& value) {
  (void)value;
  if (key.empty() || !dbReady_) return "";
  return "";
}
