/*
 * Opens the file, tries the lock without waiting and keeps the descriptor only on success; on the
 * other paths the local descriptor closes as it leaves scope.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

FileLock::Result FileLock::TryLock(const std::string& path, std::string* detail) {
  if (fd_ && path == path_) return Result::Taken;
  // A different path gives up the old lock first, so a failed attempt leaves none held.
  Release();
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) {
    if (detail) *detail = std::strerror(errno);
    return Result::Failed;
  }
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err != EWOULDBLOCK) {
      if (detail) *detail = std::strerror(err);
      return Result::Failed;
    }
    if (detail) {
      char buf[32] = {0};
      ssize_t n = ::pread(fd.Get(), buf, sizeof buf - 1, 0);
      std::string pid(buf, n > 0 ? static_cast<size_t>(n) : 0);
      while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\r')) pid.pop_back();
      *detail = pid;
    }
    return Result::Held;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Emptied first: 412 written over a longer 98765 would otherwise leave a stray 5 on a second
  // line.
  if (::ftruncate(fd.Get(), 0) == 0) {
    [[maybe_unused]] ssize_t w = ::pwrite(fd.Get(), pid.data(), pid.size(), 0);
  }
  fd_ = std::move(fd);
  path_ = path;
  return Result::Taken;
}

void FileLock::Release() {
  fd_.Reset();
  path_.clear();
}

}  // namespace platform
