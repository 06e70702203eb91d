#pragma once
// The manager's settings file: UTF-8 with a byte-order mark, CR LF line ends, two lines:
//   {"FileType":"ManagerSettings","Version":"7.33"}
//   {"AdminPath":"admin",...}   the settings in their list order
// The administrator's stored hash is left out of it: the console's reconnect accepts that value
// itself, so a copy of the file would let its reader into the console. An import leaves the
// password as the machine has it (a file that does name AdminHash still sets it).
#include <string>

#include "manager/SettingList.h"

namespace hallkeeper {

// The file's whole text (byte-order mark included).
std::string ExportSettingsText(const SettingList& list);
// Writes it to the file, readable by its owner only (it holds the TLS key's password); the
// reason when it cannot be written, empty on success.
std::string ExportSettingsFile(const SettingList& list, const std::string& path);

enum class ImportResult { NotSettingsFile, NoneFound, Imported };

// Applies the file's text: each pair of the second line whose name is a setting's exactly replaces
// that value and is written to the registry at once (the last of a repeated name wins). Nothing is
// written unless the first line begins {"FileType":"ManagerSettings" and a second line exists.
ImportResult ImportSettingsText(const std::string& text, SettingList& list);

// The text of a file as UTF-8: a UTF-8 byte-order mark is dropped, a UTF-16 text (by its mark) is
// converted.
std::string DecodeTextFile(const std::string& bytes);

}  // namespace hallkeeper
