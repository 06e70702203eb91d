#pragma once
// Small "Name=Value" text files shared between processes: the registry keys, the service
// database and the service state files.
//
// One entry a line, UTF-8, LF line ends; in values "\" is written "\\", LF "\n" and CR "\r".
// A name holds no "=", CR or LF. Lines without "=" are ignored when reading (the files are
// outside input). Every rewrite goes to a temporary file that is then renamed over the old one,
// under an exclusive flock on a lock file beside it; reads take the shared lock. Files and lock
// files are created owner-only (0600), missing folders 0700.
#include "platform/UniqueFd.h"
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// I/O failures (unreadable file, unwritable folder) carry the path and the system's reason.
class KeyValueFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string EscapeValue(const std::string& value);
std::string UnescapeValue(const std::string& text);
// Parses file contents; the first of two entries with the same name (any case) wins.
KeyValues ParseKeyValues(const std::string& text);
std::string FormatKeyValues(const KeyValues& values);
bool ValidValueName(const std::string& name);

// Index of `name` in `values` compared without regard to ASCII case, or -1.
int FindValue(const KeyValues& values, const std::string& name);


class KeyValueFile {
 public:
  explicit KeyValueFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  bool Exists() const;
  // Reads under the shared lock; a missing file gives no entries. Throws KeyValueFileError.
  KeyValues Read() const;
  // Under the exclusive lock: reads, lets `change` edit the entries, writes them back atomically.
  // `change` returns false to leave the file as it is. Creates the file when missing.
  // Throws KeyValueFileError.
  template <class F>
  void Update(F change) const {
    Locked lock(*this, true);
    KeyValues values = ReadUnlocked(true);
    if (change(values)) WriteUnlocked(values);
  }
  // Writes the entries (replacing the file) under the exclusive lock.
  void Write(const KeyValues& values) const;
  // Removes the file (the lock file stays for processes waiting on it); true when it existed.
  bool Remove() const;

 private:
  class Locked {
   public:
    Locked(const KeyValueFile& file, bool exclusive);
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    UniqueFd fd_;
  };
  KeyValues ReadUnlocked(bool missingOk) const;
  void WriteUnlocked(const KeyValues& values) const;
  std::string LockPath() const { return path_ + ".lock"; }

  std::string path_;
};

}  // namespace platform
