#pragma once
// An exclusive lock on a file, held while the object (or the process) lives: one server per data
// folder. The lock is the system's (flock), so it goes with the process however that ends, and
// the file holds the holder's pid for the message of whoever finds it taken.
#include <string>

#include "platform/UniqueFd.h"

namespace platform {

class FileLock {
 public:
  enum class Result { Taken, Held, Failed };

  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on path (created owner-only when missing) without waiting. Held: another
  // process (or another lock object) has it, *detail is the pid it wrote; Failed: the file cannot
  // be opened, *detail is the reason. Taking a lock already held by this object does nothing.
  Result TryLock(const std::string& path, std::string* detail);
  void Release();
  bool Locked() const { return fd_.Valid(); }
  const std::string& Path() const { return path_; }

 private:
  UniqueFd fd_;
  std::string path_;
};

}  // namespace platform
