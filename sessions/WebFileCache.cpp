#include "sessions/WebFileCache.h"

#include <sys/stat.h>

#include "platform/ReadFile.h"
#include "sessions/PlayerSite.h"

bool WebFileCache::Look(const std::string& real, Identity& id) {
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = static_cast<uint64_t>(st.st_size);
  id.mtimeSec = st.st_mtim.tv_sec;
  id.mtimeNsec = st.st_mtim.tv_nsec;
  return true;
}

std::shared_ptr<const TMemFile> WebFileCache::Find(const std::string& webRoot, const std::string& path) {
  std::string key = webRoot;
  key.push_back('\0');
  key += path;
  Entry kept;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (auto it = entries_.find(key); it != entries_.end()) kept = it->second;
  }
  Identity now;
  if (kept.file && Look(kept.real, now) && now == kept.id) return kept.file;

  // New, changed or gone: resolved and read as on a first request. The identity is taken before
  // the read, so a file that changes during it is read again next time.
  Entry fresh;
  fresh.real = ResolveWebFile(webRoot, path);
  std::string bytes;
  if (fresh.real.empty() || !Look(fresh.real, fresh.id) || fresh.id.size > maxFileBytes_ ||
      platform::ReadWholeFile(fresh.real, bytes, maxFileBytes_) != 0) {
    std::lock_guard<std::mutex> guard(lock_);
    if (auto it = entries_.find(key); it != entries_.end()) {
      bytes_ -= it->second.file->Size();
      entries_.erase(it);
    }
    return nullptr;
  }
  const TDateTime date = UnixToLocalDateTime(static_cast<double>(fresh.id.mtimeSec) + fresh.id.mtimeNsec / 1e9);
  fresh.file = std::make_shared<const TMemFile>(fresh.real.substr(fresh.real.find_last_of('/') + 1), std::move(bytes),
                                                date, std::string());
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    bytes_ -= it->second.file->Size();
    entries_.erase(it);
  }
  if (bytes_ + fresh.file->Size() <= maxTotalBytes_) {
    bytes_ += fresh.file->Size();
    std::shared_ptr<const TMemFile> file = fresh.file;
    entries_.emplace(std::move(key), std::move(fresh));
    return file;
  }
  return fresh.file;
}

void WebFileCache::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
  bytes_ = 0;
}

size_t WebFileCache::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

size_t WebFileCache::Bytes() {
  std::lock_guard<std::mutex> guard(lock_);
  return bytes_;
}
