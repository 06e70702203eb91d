#pragma once
// The web root's files held in memory: each asked-for path keeps its resolved file, that file's
// identity (device, inode, size, modification time) and its bytes. The folders of the kept files
// are watched, so that a request for an unchanged file costs no look at the file system at all;
// after a change in one of them, and at the latest a second after the last look, the path is
// resolved again and the file looked at. Where folders cannot be watched, each request costs one
// stat of the resolved file. A file that changed, went or was replaced is resolved and read anew;
// a path that resolves to nothing is never kept (a file put there later is found).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/TMemFile.h"
#include "platform/FolderWatch.h"

class WebFileCache {
 public:
  // Files larger than maxFileBytes are not served; the kept ones total at most maxTotalBytes
  // (a file past that is served from a fresh read each time). At most maxWatchedFolders folders
  // are watched (0: none, every request looks at its file).
  WebFileCache(size_t maxFileBytes, size_t maxTotalBytes, size_t maxWatchedFolders = 256)
      : maxFileBytes_(maxFileBytes), maxTotalBytes_(maxTotalBytes), watch_(maxWatchedFolders) {}

  // The file that path (a web path, "\" or "/" separated) names under webRoot, as ResolveWebFile
  // finds it; null when there is none or it cannot be read.
  std::shared_ptr<const TMemFile> Find(const std::string& webRoot, const std::string& path);
  void Clear();
  size_t Count();
  size_t Bytes();

 private:
  struct Identity {
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const Identity&) const = default;
  };
  struct Entry {
    std::string real;
    Identity id;
    std::shared_ptr<const TMemFile> file;
    bool watched = false;  // the folders of its path and of its file are watched
    // When it was last found unchanged: the watch's count of changes then, and the time.
    std::atomic<uint64_t> seenChanges{0};
    std::atomic<int64_t> checkedMs{0};
  };
  // The identity of a regular file; false when it is gone or no regular file.
  static bool Look(const std::string& real, Identity& id);
  // Whether the kept entry still stands for the path, looking at the file system only as the watch
  // says it must.
  bool StillValid(Entry& entry, const std::string& webRoot, const std::string& path);
  void Forget(const std::string& key);
  void ForgetLocked(const std::string& key);  // under lock_

  const size_t maxFileBytes_;
  const size_t maxTotalBytes_;
  platform::FolderWatch watch_;
  std::mutex lock_;
  std::unordered_map<std::string, std::shared_ptr<Entry>> entries_;  // by web root, a NUL, and the path
  size_t bytes_ = 0;
};
