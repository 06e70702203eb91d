#include "crashreport/SafeRead.h"

#include <string>

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace {

// Asked every time (a cheap system call without a lock): a forked child reads its own copy.
pid_t OwnPid() { return static_cast<pid_t>(::syscall(SYS_getpid)); }

}  // namespace

bool SafeRead(uintptr_t source, void* destination, size_t count) {
  if (count == 0) return true;
  if (source == 0 || source + count < source) return false;
  const int saved = errno;
  iovec local{destination, count};
  iovec remote{reinterpret_cast<void*>(source), count};
  const ssize_t n = ::process_vm_readv(OwnPid(), &local, 1, &remote, 1, 0);
  errno = saved;
  return n == static_cast<ssize_t>(count);
}

bool IsBadReadRange(uintptr_t address, size_t count) {
  // A page at a time: the kernel copies whole pages anyway, and a range may be large.
  unsigned char buf[256];
  while (count > 0) {
    const size_t pageLeft = 4096 - (address & 4095);
    size_t step = count < pageLeft ? count : pageLeft;
    if (step > sizeof buf) step = sizeof buf;
    if (!SafeRead(address, buf, step)) return true;
    // The rest of this page is readable once one byte of it is.
    const size_t skip = count < pageLeft ? count : pageLeft;
    address += skip;
    count -= skip;
  }
  return false;
}

struct CodePageCache::Page {
  std::unordered_map<uintptr_t, std::string> pages;  // page address -> its bytes, empty = unreadable
};

namespace {
thread_local CodePageCache* t_cache = nullptr;
}

CodePageCache::CodePageCache() : pages_(new Page), outer_(t_cache) { t_cache = this; }
CodePageCache::~CodePageCache() {
  t_cache = outer_;
  delete pages_;
}

bool CodePageCache::Read(uintptr_t source, void* destination, size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  while (count > 0) {
    const uintptr_t page = source & ~uintptr_t(4095);
    auto it = pages_->pages.find(page);
    if (it == pages_->pages.end()) {
      std::string bytes(4096, '\0');
      if (!SafeRead(page, bytes.data(), 4096)) bytes.clear();
      it = pages_->pages.emplace(page, std::move(bytes)).first;
    }
    if (it->second.empty()) return false;
    const size_t offset = source - page;
    const size_t step = count < 4096 - offset ? count : 4096 - offset;
    std::memcpy(out, it->second.data() + offset, step);
    out += step;
    source += step;
    count -= step;
  }
  return true;
}

bool SafeReadCode(uintptr_t source, void* destination, size_t count) {
  return t_cache ? t_cache->Read(source, destination, count) : SafeRead(source, destination, count);
}
