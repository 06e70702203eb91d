#pragma once
// Reads of this process's memory that never fault: an address that is not mapped or not readable
// makes the read fail instead. They go through the kernel (process_vm_readv on our own pid), so
// they take no lock and allocate nothing and may be used in a signal handler.
#include <cstddef>
#include <cstdint>

// Copies count bytes from source to destination; false (and nothing promised of destination) when
// any byte of the source range cannot be read.
bool SafeRead(uintptr_t source, void* destination, size_t count);

// True unless every byte of the range can be read.
bool IsBadReadRange(uintptr_t address, size_t count);

// A readable 8-byte value, or false.
inline bool SafeReadWord(uintptr_t address, uint64_t& value) { return SafeRead(address, &value, sizeof value); }

// While one exists on a thread, reads of code through SafeReadCode are served from whole pages
// read once (a walk decodes the same functions many times; code does not change meanwhile).
class CodePageCache {
 public:
  CodePageCache();
  ~CodePageCache();
  CodePageCache(const CodePageCache&) = delete;
  CodePageCache& operator=(const CodePageCache&) = delete;
  bool Read(uintptr_t source, void* destination, size_t count);

 private:
  struct Page;
  Page* pages_;
  CodePageCache* outer_;
};

// SafeRead, through the thread's CodePageCache when there is one.
bool SafeReadCode(uintptr_t source, void* destination, size_t count);
