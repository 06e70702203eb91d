// Preloaded into the server binary by the full-disk drills (LD_PRELOAD) where no tmpfs can be
// mounted for its data folder: the data folder "fills up" whenever the drill says so. While the
// first byte of the file CARDHALL_FULL_DISK_FLAG is '1', every write to a file under the folder
// CARDHALL_FULL_DISK_DIR fails with ENOSPC (write, pwrite, writev, pwritev, fwrite, fallocate), as
// a full file system fails it; otherwise they are the C library's own. The flag is mapped into
// memory once, so a write costs nothing more while the disk is not full.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Full {
  const volatile char* flag = nullptr;
  std::string folder;  // ends in "/"

  Full() {
    const char* dir = std::getenv("CARDHALL_FULL_DISK_DIR");
    const char* path = std::getenv("CARDHALL_FULL_DISK_FLAG");
    if (!dir || !path || !*dir) return;
    char real[PATH_MAX];
    folder = ::realpath(dir, real) ? real : dir;
    if (folder.back() != '/') folder += '/';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    void* map = ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map != MAP_FAILED) flag = static_cast<const volatile char*>(map);
  }

  // Whether a write to fd must fail now: the disk is full and fd is a file of the folder.
  bool Refuses(int fd) const {
    if (!flag || *flag != '1') return false;
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = 0;
    return std::strncmp(target, folder.c_str(), folder.size()) == 0;
  }
};

const Full& State() {
  static const Full full;
  return full;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// A write of something to fd that a full disk refuses: errno is ENOSPC then.
bool Refused(int fd, bool something) {
  if (!something || !State().Refuses(fd)) return false;
  errno = ENOSPC;
  return true;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return Refused(fd, size > 0) ? -1 : real(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return Refused(fd, size > 0) ? -1 : real(fd, data, size, at);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  return Refused(fd, size > 0) ? -1 : real(fd, data, size, at);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  return Refused(fd, count > 0) ? -1 : real(fd, parts, count);
}

ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t at) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  return Refused(fd, count > 0) ? -1 : real(fd, parts, count, at);
}

int fallocate(int fd, int mode, off_t at, off_t size) {
  static auto real = Next<int (*)(int, int, off_t, off_t)>("fallocate");
  return Refused(fd, true) ? -1 : real(fd, mode, at, size);
}

int posix_fallocate(int fd, off_t at, off_t size) {
  static auto real = Next<int (*)(int, off_t, off_t)>("posix_fallocate");
  return Refused(fd, true) ? ENOSPC : real(fd, at, size);
}

// The C library's streams write through its own internal write, which no preload replaces.
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  static auto real = Next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  return Refused(::fileno(stream), size > 0 && count > 0) ? 0 : real(data, size, count, stream);
}

}  // extern "C"
