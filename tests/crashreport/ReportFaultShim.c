/* Preloaded (LD_PRELOAD) into a child of the fault-report tests, or into the server, to make the
   worst cases of a report happen for real:
   - the faults a scenario calls by name (dlsym): a heap broken inside the allocator (the arena's
     top chunk, so that the allocator aborts holding its lock), a heap whose next allocation faults
     (a freed chunk's link, which the handling thread's first allocation follows), and faults while
     the faulting thread holds the loader's lock or standard error's lock;
   - CARDHALL_TEST_FAULT_IN_THREAD=name: dl_iterate_phdr writes to address 0 when a thread whose
     system name begins so calls it (the handling thread faulting while it reports);
   - CARDHALL_TEST_FULL_DISK=path|path...: files whose paths begin so lie on a disk that has
     CARDHALL_TEST_DISK_FREE bytes left (0 when unset): a write past that writes what still fits,
     then fails with ENOSPC, as a full disk does.
   Built without the sanitizers: it breaks the C library's own heap, and a sanitized program calls
   the C library's dl_iterate_phdr and write through its own interceptors, which end here. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

typedef void* (*AllocateFunction)(size_t);
typedef void (*FreeFunction)(void*);
typedef int (*PhdrCallback)(struct dl_phdr_info*, size_t, void*);
typedef int (*IteratePhdrFunction)(PhdrCallback, void*);
typedef ssize_t (*WriteFunction)(int, const void*, size_t);
typedef ssize_t (*PwriteFunction)(int, const void*, size_t, off_t);

static IteratePhdrFunction g_iteratePhdr;
static WriteFunction g_write;
static PwriteFunction g_pwrite;
static PwriteFunction g_pwrite64;
static char g_faultThread[16];
static char g_fullDisk[4096];
static long long g_diskFree;

/* A write to address 0 that no compiler turns into anything else. */
static inline void WriteToAddressZero(void) { __asm__ volatile("movl $1, 0" ::: "memory"); }

/* Looked up before any fault (a lookup may allocate, and a signal handler writes through here),
   or at the first call when that comes earlier (a sanitizer's runtime writes before this
   library's constructors run). */
static void ResolveRealFunctions(void) {
  if (g_write) return;
  g_iteratePhdr = (IteratePhdrFunction)dlsym(RTLD_NEXT, "dl_iterate_phdr");
  g_write = (WriteFunction)dlsym(RTLD_NEXT, "write");
  g_pwrite = (PwriteFunction)dlsym(RTLD_NEXT, "pwrite");
  g_pwrite64 = (PwriteFunction)dlsym(RTLD_NEXT, "pwrite64");
}

/* The environment, read once the process has one (not during a sanitizer's own start). */
__attribute__((constructor)) static void ReadSettings(void) {
  ResolveRealFunctions();
  const char* thread = getenv("CARDHALL_TEST_FAULT_IN_THREAD");
  if (thread) snprintf(g_faultThread, sizeof g_faultThread, "%s", thread);
  const char* full = getenv("CARDHALL_TEST_FULL_DISK");
  if (full) snprintf(g_fullDisk, sizeof g_fullDisk, "%s", full);
  const char* room = getenv("CARDHALL_TEST_DISK_FREE");
  g_diskFree = room ? atoll(room) : 0;
}

__attribute__((noinline, visibility("default"))) void CorruptHeapTopAndAllocate(void) {
  /* The C library's own allocator, also where a sanitizer replaces malloc in the program. */
  AllocateFunction allocate = (AllocateFunction)dlsym(RTLD_NEXT, "malloc");
  char* block = allocate(100000);
  /* The block's chunk holds 100,016 bytes from 16 before it: the top chunk's size field lies
     100,008 bytes into the block. */
  *(volatile uint64_t*)(block + 100008) = 0xfffffffffffff001ULL;
  allocate(199000);
}

/* A freed chunk in the unsorted bin whose back link points at 0x10: the next allocation that sorts
   that bin (any too large for the thread's cache) reads through it and faults. */
__attribute__((noinline, visibility("default"))) void PoisonUnsortedBin(void) {
  AllocateFunction allocate = (AllocateFunction)dlsym(RTLD_NEXT, "malloc");
  FreeFunction release = (FreeFunction)dlsym(RTLD_NEXT, "free");
  char* freed = allocate(2000);  /* beyond the thread cache and the fast bins */
  char* guard = allocate(2000);  /* keeps it from the top chunk */
  release(freed);
  *(volatile uintptr_t*)(freed + sizeof(void*)) = 0x10;
  *(volatile char*)guard = 0;
}

/* A callback whose very first instruction writes to address 0. */
__asm__(
    ".text\n"
    ".globl FaultAtEntry\n"
    ".type FaultAtEntry, @function\n"
    "FaultAtEntry:\n"
    "  movl $1, 0\n"
    "  xorl %eax, %eax\n"
    "  ret\n"
    ".size FaultAtEntry, .-FaultAtEntry\n");
int FaultAtEntry(struct dl_phdr_info*, size_t, void*);

/* The fault inside the loader's lock, which dl_iterate_phdr holds while it calls its callback. */
__attribute__((noinline, visibility("default"))) void FaultInsideLoaderLock(void) {
  g_iteratePhdr(&FaultAtEntry, NULL);
  __asm__ volatile("" ::: "memory");
}

/* The fault while standard error's lock is held, as inside a print to it. */
__attribute__((noinline, visibility("default"))) void FaultHoldingStderr(void) {
  flockfile(stderr);
  WriteToAddressZero();
  funlockfile(stderr);
}

__attribute__((visibility("default"))) int dl_iterate_phdr(PhdrCallback callback, void* data) {
  ResolveRealFunctions();
  if (g_faultThread[0]) {
    char self[17] = {0};
    prctl(PR_GET_NAME, self);
    if (strncmp(self, g_faultThread, strlen(g_faultThread)) == 0) WriteToAddressZero();
  }
  return g_iteratePhdr(callback, data);
}

/* Whether a descriptor's file lies on the full disk. */
static int OnFullDisk(int fd) {
  if (!g_fullDisk[0]) return 0;
  char link[32], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  for (const char* at = g_fullDisk; *at;) {
    const char* bar = strchr(at, '|');
    const size_t length = bar ? (size_t)(bar - at) : strlen(at);
    if (length > 0 && strncmp(path, at, length) == 0) return 1;
    if (!bar) break;
    at = bar + 1;
  }
  return 0;
}

/* How many of count bytes written at offset fit on the full disk (all of them elsewhere); -1 when
   none does (errno ENOSPC). The room they take is used up. */
static ssize_t Fitting(int fd, off_t offset, size_t count) {
  if (!OnFullDisk(fd)) return (ssize_t)count;
  struct stat st;
  if (fstat(fd, &st) != 0) return (ssize_t)count;
  const long long end = (long long)offset + (long long)count;
  long long growth = end - (long long)st.st_size;
  if (growth <= 0) return (ssize_t)count;
  if (growth > __atomic_load_n(&g_diskFree, __ATOMIC_SEQ_CST)) growth = __atomic_load_n(&g_diskFree, __ATOMIC_SEQ_CST);
  const long long fits = (long long)st.st_size + growth - (long long)offset;
  if (fits <= 0) {
    errno = ENOSPC;
    return -1;
  }
  __atomic_sub_fetch(&g_diskFree, growth, __ATOMIC_SEQ_CST);
  return (ssize_t)(fits < (long long)count ? fits : (long long)count);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t count) {
  ResolveRealFunctions();
  if (g_fullDisk[0] && count > 0) {
    const int flags = fcntl(fd, F_GETFL);
    struct stat st;
    const off_t at = flags >= 0 && (flags & O_APPEND) && fstat(fd, &st) == 0 ? st.st_size : lseek(fd, 0, SEEK_CUR);
    if (at >= 0) {
      const ssize_t fits = Fitting(fd, at, count);
      if (fits < 0) return -1;
      count = (size_t)fits;
    }
  }
  return g_write(fd, data, count);
}

static ssize_t WriteAt(PwriteFunction real, int fd, const void* data, size_t count, off_t offset) {
  if (g_fullDisk[0] && count > 0) {
    const ssize_t fits = Fitting(fd, offset, count);
    if (fits < 0) return -1;
    count = (size_t)fits;
  }
  return real(fd, data, count, offset);
}

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  ResolveRealFunctions();
  return WriteAt(g_pwrite, fd, data, count, offset);
}

__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* data, size_t count, off_t offset) {
  ResolveRealFunctions();
  return WriteAt(g_pwrite64, fd, data, count, offset);
}
