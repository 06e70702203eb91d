#pragma once
// What the settings editor accepts and how it shows a setting: pure routines, so the checks are
// the same whichever dialog asked.
#include <string>
#include <vector>

#include "manager/SettingList.h"

namespace hallkeeper {

// The administrator's password as the server stores it: 8 upper-case hexadecimal digits of salt,
// "-", and the upper-case hexadecimal SHA-256 of the upper-case hexadecimal SHA-256 of the UTF-8
// password followed by the salt (73 characters). A fresh salt from the system's random source.
std::string MakeAdminHash(const std::string& password);
// The same with a given salt (for tests and checks).
std::string AdminHashWithSalt(const std::string& password, const std::string& salt);
// Sha256 of the UTF-8 bytes as 64 upper-case hexadecimal digits.
std::string Sha256Text(const std::string& text);

// A typed value for one of the prompted settings (AdminPath, AdminTimeout, the four ports,
// SSLPassword): the error text to show, empty when accepted; `stored` is what to store then.
std::string CheckPromptedValue(const std::string& name, const std::string& typed, std::string& stored);

// The list texts: entries joined by ", " for the registry, one a line for the list editor.
std::string ListToLines(const std::string& value);
std::string LinesToList(const std::string& text);

// The choices of the Local IP picker: "All", "127.0.0.1" and the machine's addresses, with the ones
// checked that the current value names.
struct PickChoice {
  std::string Text;
  bool Checked = false;
};
std::vector<PickChoice> LocalIPChoices(const std::string& value, const std::vector<std::string>& localAddresses);
// The value of the checked choices: "All" when the first is checked, else the checked ones joined
// by ", "; empty with `error` set when nothing is checked.
std::string LocalIPFromChoices(const std::vector<PickChoice>& choices, std::string& error);

// The value column of a row: ten asterisks for a non-empty masked value; LocalIP "All" with the
// addresses it binds; else the value.
std::string DisplayValue(const TPropRec& rec, const std::vector<std::string>& localAddresses);

// "Yes" when the text is "yes" in any case, else "No".
bool IsYes(const std::string& value);

// HTTPPort, WSPort, HTTPSPort and WSSPort are pairwise different as texts.
bool PortsUnique(const SettingList& list);

}  // namespace hallkeeper
