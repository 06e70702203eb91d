/*
 * Stores settings through TSystemDB by pointing the global data folder at the target, then puts
 * the earlier folder back.
 */
#include "support/SystemSettingsFile.h"

#include <filesystem>
#include <stdexcept>

#include "settings/TGlobalVar.h"
#include "settings/TSystemDB.h"

void PresetSystemSettings(const std::string& dataFolder, const std::vector<std::pair<std::string, std::string>>& values) {
  std::filesystem::create_directories(dataFolder);
  const std::string saved = GlobalVar->DataFolder();
  std::string folder = dataFolder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  GlobalVar->SetDataFolder(folder);
  {
    TSystemDB db;
    std::string warning = db.LoadSettings();
    // Both store calls report trouble as text, so an answer that isn't empty ends the preset with
    // an exception.
    if (!warning.empty()) throw std::runtime_error("System.db: " + warning);
    for (const auto& [key, value] : values) {
      std::string error = db.SaveSetting(key, value);
      if (!error.empty()) throw std::runtime_error("System.db: " + error);
    }
    db.Close();
  }
  GlobalVar->SetDataFolder(saved);
}
