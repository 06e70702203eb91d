#pragma once
// The registry: each key of a hive is a file of values under the machine root,
//   HKEY_LOCAL_MACHINE "Software\Quellby\Drovix 7" ->
//   <root>/etc/cardhall/registry/HKLM/Software/Quellby/Drovix 7.reg
// All values are text. Every write rewrites the key file atomically under a lock, so the server
// and the manager can share a key. Value names are matched without regard to ASCII case.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyValueFile.h"

namespace platform {

enum class RegistryHive { LocalMachine, CurrentUser };

// Access flags of the original interface; accepted and ignored (there is no 32/64-bit view here).
constexpr uint32_t KEY_ALL_ACCESS_64 = 0xF013F;

class RegistryKey {
 public:
  RegistryKey() = default;

  // Opens a key ("A\B\C", "\" or "/" separated); with `create` a missing key is made. False with
  // LastError() set when the path is invalid, the key is missing (without create), or its file
  // cannot be read or created.
  bool Open(RegistryHive hive, const std::string& keyPath, bool create, uint32_t access = KEY_ALL_ACCESS_64);
  void Close();
  bool IsOpen() const { return file_.has_value(); }
  const std::string& LastError() const { return error_; }
  // The key's file (for messages and tests).
  std::string FilePath() const { return file_ ? file_->path() : std::string(); }

  // The value, or nothing when absent. Throws KeyValueFileError when the file cannot be read.
  std::optional<std::string> ReadString(const std::string& name) const;
  // The value as a whole number; nothing when absent or not a number.
  std::optional<int64_t> ReadInteger(const std::string& name) const;
  bool ValueExists(const std::string& name) const { return ReadString(name).has_value(); }
  std::vector<std::string> GetValueNames() const;
  // False with LastError() set when the name is invalid or the file cannot be written.
  bool WriteString(const std::string& name, const std::string& value);
  // A write that holds only while nobody else changed the value: under the key's lock, the value
  // is written when it is absent or still `expected` (always when `expected` is empty). Changed
  // leaves the file as it was; `found` gets the value as it stood (nothing when absent).
  enum class WriteResult { Written, Changed, Failed };
  WriteResult WriteStringIf(const std::string& name, const std::optional<std::string>& expected,
                            const std::string& value, std::optional<std::string>* found = nullptr);
  bool WriteInteger(const std::string& name, int64_t value) { return WriteString(name, std::to_string(value)); }
  // True when the value existed and is gone.
  bool DeleteValue(const std::string& name);

  // The key file of a hive and key path under the machine root; empty for an invalid path
  // (empty component, "." or "..").
  static std::string KeyFilePath(RegistryHive hive, const std::string& keyPath);

 private:
  std::optional<KeyValueFile> file_;
  std::string error_;
};

}  // namespace platform
