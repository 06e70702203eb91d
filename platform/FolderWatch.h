#pragma once
// Changes in a set of folders, seen without blocking and without a look at any file: Changes()
// takes in the events already queued and counts them, so that a caller who noted the count when it
// last looked at a file knows whether anything in the file's folder happened since. The events are
// queued by the very call that makes the change (a write, a rename, a removal), so a change that
// ended before Changes() is always counted in what it returns.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/UniqueFd.h"

namespace platform {

class FolderWatch {
 public:
  // At most maxFolders folders are watched at once (each costs the system a watch).
  explicit FolderWatch(size_t maxFolders);

  // Watches folder (a second call for the same folder costs nothing); false when it cannot be
  // watched: no such folder, no watch left, or no watching on this system.
  bool Add(const std::string& folder);

  // The number of changes seen so far in the watched folders (the folders themselves moved or
  // removed included; a lost queue counts as a change).
  uint64_t Changes();

 private:
  void TakeEvents();  // under lock_

  const size_t maxFolders_;
  UniqueFd fd_;
  std::mutex lock_;
  std::unordered_multimap<int, std::string> folderOf_;  // by watch (a folder may have two names)
  std::unordered_map<std::string, int> watchOf_;   // by folder
  uint64_t changes_ = 0;
};

}  // namespace platform
