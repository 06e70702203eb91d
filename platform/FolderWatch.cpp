#include "platform/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Everything that can change what a path in the folder names, or what the file holds.
constexpr uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatch::FolderWatch(size_t maxFolders)
    : maxFolders_(maxFolders), fd_(maxFolders ? ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1) {}

bool FolderWatch::Add(const std::string& folder) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!fd_) return false;
  TakeEvents();  // a watch the system dropped is taken off before its folder is looked up
  if (watchOf_.count(folder)) return true;
  if (watchOf_.size() >= maxFolders_) return false;
  const int wd = ::inotify_add_watch(fd_.Get(), folder.c_str(), kEvents);
  if (wd < 0) return false;
  // Two names of one folder share one watch: the second name is kept beside the first.
  folderOf_.emplace(wd, folder);
  watchOf_[folder] = wd;
  return true;
}

uint64_t FolderWatch::Changes() {
  if (!fd_) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  TakeEvents();
  return changes_;
}

void FolderWatch::TakeEvents() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nothing queued (EAGAIN)
    ++changes_;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (!(event->mask & (IN_IGNORED | IN_MOVE_SELF))) continue;
      // The folder went, or its names now name another folder or none: every name of it is
      // watched anew on its next Add (a moved folder's watch would follow it elsewhere).
      if (event->mask & IN_MOVE_SELF) ::inotify_rm_watch(fd_.Get(), event->wd);
      auto range = folderOf_.equal_range(event->wd);
      for (auto it = range.first; it != range.second; ++it) watchOf_.erase(it->second);
      folderOf_.erase(event->wd);
    }
  }
}

}  // namespace platform
