#include "sessions/WebFileCache.h"

#include <sys/stat.h>

#include <chrono>

#include "platform/ReadFile.h"
#include "sessions/PlayerSite.h"

namespace {

// A watched file is resolved and looked at again at least this often: the watch sees changes in
// the folders of the path and of the file, not a folder above them renamed.
constexpr int64_t kRecheckMs = 1000;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string FolderOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file.substr(0, slash);
}

}  // namespace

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

bool WebFileCache::StillValid(Entry& entry, const std::string& webRoot, const std::string& path) {
  Identity now;
  if (!entry.watched) return Look(entry.real, now) && now == entry.id;
  // The count is taken before anything is looked at: a change after it is counted next time.
  const uint64_t changes = watch_.Changes();
  const int64_t ms = SteadyMs();
  if (changes == entry.seenChanges.load(std::memory_order_relaxed) &&
      ms - entry.checkedMs.load(std::memory_order_relaxed) < kRecheckMs)
    return true;
  // Something changed in a watched folder (maybe another file), or a second went by: the path may
  // now lead elsewhere (a link pointed anew), so it is resolved again.
  if (ResolveWebFile(webRoot, path) != entry.real || !Look(entry.real, now) || !(now == entry.id)) return false;
  entry.seenChanges.store(changes, std::memory_order_relaxed);
  entry.checkedMs.store(ms, std::memory_order_relaxed);
  return true;
}

void WebFileCache::ForgetLocked(const std::string& key) {
  if (auto it = entries_.find(key); it != entries_.end()) {
    bytes_ -= it->second->file->Size();
    entries_.erase(it);
  }
}

void WebFileCache::Forget(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  ForgetLocked(key);
}

std::shared_ptr<const TMemFile> WebFileCache::Find(const std::string& webRoot, const std::string& path) {
  // One key buffer a thread: a request for a kept file allocates nothing here.
  thread_local std::string key;
  key.assign(webRoot);
  key.push_back('\0');
  key += path;
  std::shared_ptr<Entry> kept;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (auto it = entries_.find(key); it != entries_.end()) kept = it->second;
  }
  if (kept && StillValid(*kept, webRoot, path)) return kept->file;

  // New, changed or gone: resolved and read as on a first request. The watch's count and the
  // identity are taken before the read, so a file that changes during it is read again next time.
  auto fresh = std::make_shared<Entry>();
  const uint64_t changes = watch_.Changes();
  const int64_t ms = SteadyMs();
  fresh->real = ResolveWebFile(webRoot, path);
  std::string bytes;
  if (fresh->real.empty()) {
    Forget(key);
    return nullptr;
  }
  // The folder the path names and the folder the file lies in (two where a link leads elsewhere).
  std::string named = webRoot;
  for (char c : "/" + path) {
    if (c == '\\') c = '/';
    if (c != '/' || named.empty() || named.back() != '/') named.push_back(c);
  }
  fresh->watched = watch_.Add(FolderOf(fresh->real)) && watch_.Add(FolderOf(named));
  if (!Look(fresh->real, fresh->id) || fresh->id.size > maxFileBytes_ ||
      platform::ReadWholeFile(fresh->real, bytes, maxFileBytes_) != 0) {
    Forget(key);
    return nullptr;
  }
  fresh->seenChanges.store(changes, std::memory_order_relaxed);
  fresh->checkedMs.store(ms, std::memory_order_relaxed);
  const TDateTime date = UnixToLocalDateTime(static_cast<double>(fresh->id.mtimeSec) + fresh->id.mtimeNsec / 1e9);
  fresh->file = std::make_shared<const TMemFile>(fresh->real.substr(fresh->real.find_last_of('/') + 1),
                                                 std::move(bytes), date, std::string());
  std::shared_ptr<const TMemFile> file = fresh->file;
  std::lock_guard<std::mutex> guard(lock_);
  ForgetLocked(key);
  if (bytes_ + file->Size() <= maxTotalBytes_) {
    bytes_ += file->Size();
    entries_.emplace(key, std::move(fresh));
  }
  return file;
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
