#pragma once
// Setting values written into a data folder's System.db before a server starts there (the file and
// the folder are made when missing), through the server's own settings store.
#include <string>
#include <utility>
#include <vector>

void PresetSystemSettings(const std::string& dataFolder, const std::vector<std::pair<std::string, std::string>>& values);
