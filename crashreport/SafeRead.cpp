#include "crashreport/SafeRead.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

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
