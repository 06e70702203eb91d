/*
 * Maps a registry key to one key-value file and works on it through file_, which is set only while
 * a key is open. Values are not cached: each read loads the file again, and each change runs
 * inside Update, whose callback returns true to have the values stored and false to leave them. A
 * KeyValueFileError ends up in error_ in Open and the writing methods, but passes through the
 * reading ones.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <cstdlib>

#include "platform/MachineRoot.h"

namespace platform {

// Turns "A\B" under LocalMachine into a path ending in HKLM/A/B.reg. Leading separators and one
// trailing separator are accepted; an empty part in the middle makes the path invalid. Refusing
// "." and ".." keeps the file below the hive's folder.
std::string RegistryKey::KeyFilePath(RegistryHive hive, const std::string& keyPath) {
  std::string path = MachinePath("etc/cardhall/registry/");
  path += hive == RegistryHive::LocalMachine ? "HKLM" : "HKCU";
  std::string part;
  size_t parts = 0;
  auto flush = [&]() -> bool {
    if (part.empty() && parts == 0) return true;  // a leading separator
    if (part.empty() || part == "." || part == "..") return false;
    path += '/';
    path += part;
    part.clear();
    ++parts;
    return true;
  };
  for (char c : keyPath) {
    if (c == '\\' || c == '/') {
      if (!flush()) return std::string();
    } else if (c == '\0') {
      return std::string();
    } else {
      part += c;
    }
  }
  if (!part.empty() && !flush()) return std::string();
  if (parts == 0) return std::string();
  return path + ".reg";
}

bool RegistryKey::Open(RegistryHive hive, const std::string& keyPath, bool create, uint32_t /*access*/) {
  Close();
  std::string path = KeyFilePath(hive, keyPath);
  if (path.empty()) {
    error_ = "Invalid registry key \"" + keyPath + "\"";
    return false;
  }
  KeyValueFile file(path);
  try {
    if (!file.Exists()) {
      if (!create) {
        error_ = "Registry key \"" + keyPath + "\" does not exist";
        return false;
      }
      file.Update([](KeyValues&) { return true; });
    } else {
      file.Read();  // proves the key can be read now, rather than at the first value
    }
  } catch (const KeyValueFileError& e) {
    error_ = e.what();
    return false;
  }
  file_.emplace(std::move(file));
  error_.clear();
  return true;
}

void RegistryKey::Close() { file_.reset(); }

std::optional<std::string> RegistryKey::ReadString(const std::string& name) const {
  if (!file_) return std::nullopt;
  KeyValues values = file_->Read();
  int i = FindValue(values, name);
  if (i < 0) return std::nullopt;
  return values[i].second;
}

std::optional<int64_t> RegistryKey::ReadInteger(const std::string& name) const {
  auto text = ReadString(name);
  if (!text || text->empty()) return std::nullopt;
  // strtoll would skip leading blanks and take a plus sign; both are refused here, so " 7" and
  // "+7" give nothing while "-7" gives -7.
  char first = (*text)[0];
  if (!(first == '-' || (first >= '0' && first <= '9'))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text->c_str(), &end, 10);
  // errno reports a number out of range, and *end any text after the digits, such as the x in
  // "12x".
  if (errno != 0 || end == text->c_str() || *end != '\0') return std::nullopt;
  return static_cast<int64_t>(v);
}

std::vector<std::string> RegistryKey::GetValueNames() const {
  std::vector<std::string> names;
  if (!file_) return names;
  for (auto& entry : file_->Read()) names.push_back(entry.first);
  return names;
}

bool RegistryKey::WriteString(const std::string& name, const std::string& value) {
  // Without an expected value the write cannot end as Changed, so false means Failed.
  return WriteStringIf(name, std::nullopt, value) == WriteResult::Written;
}

RegistryKey::WriteResult RegistryKey::WriteStringIf(const std::string& name,
                                                    const std::optional<std::string>& expected,
                                                    const std::string& value, std::optional<std::string>* found) {
  if (!file_) {
    error_ = "Registry key is not open";
    return WriteResult::Failed;
  }
  if (!ValidValueName(name)) {
    error_ = "Invalid registry value name \"" + name + "\"";
    return WriteResult::Failed;
  }
  bool written = false;
  try {
    file_->Update([&](KeyValues& values) {
      int i = FindValue(values, name);
      if (found) *found = i >= 0 ? std::optional<std::string>(values[i].second) : std::nullopt;
      // If the caller expects "1" and the file holds "2", nothing is stored, written stays false
      // and the result is Changed. Comparing inside the callback keeps the comparison and the
      // write under one lock.
      if (expected && i >= 0 && values[i].second != *expected) return false;
      if (i >= 0)
        values[i].second = value;  // the stored name keeps its spelling
      else
        values.emplace_back(name, value);
      written = true;
      return true;
    });
  } catch (const KeyValueFileError& e) {
    error_ = e.what();
    return WriteResult::Failed;
  }
  return written ? WriteResult::Written : WriteResult::Changed;
}

// An absent value also gives false, and then error_ is left as it was.
bool RegistryKey::DeleteValue(const std::string& name) {
  if (!file_) return false;
  bool found = false;
  try {
    file_->Update([&](KeyValues& values) {
      int i = FindValue(values, name);
      if (i < 0) return false;
      values.erase(values.begin() + i);
      found = true;
      return true;
    });
  } catch (const KeyValueFileError& e) {
    error_ = e.what();
    return false;
  }
  return found;
}

}  // namespace platform
