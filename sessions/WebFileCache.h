#pragma once
// The web root's files held in memory: each asked-for path keeps its resolved file, that file's
// identity (device, inode, size, modification time) and its bytes, so that a request costs one
// stat of the resolved file instead of resolving the path and reading the file again. A file that
// changed, went or was replaced is resolved and read anew; a path that resolves to nothing is
// never kept (a file put there later is found).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/TMemFile.h"

class WebFileCache {
 public:
  // Files larger than maxFileBytes are not served; the kept ones total at most maxTotalBytes
  // (a file past that is served from a fresh read each time).
  WebFileCache(size_t maxFileBytes, size_t maxTotalBytes) : maxFileBytes_(maxFileBytes), maxTotalBytes_(maxTotalBytes) {}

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
  };
  // The identity of a regular file; false when it is gone or no regular file.
  static bool Look(const std::string& real, Identity& id);

  const size_t maxFileBytes_;
  const size_t maxTotalBytes_;
  std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;  // by web root, a NUL, and the path
  size_t bytes_ = 0;
};
