/* Preloaded into a child of the fault-report tests: breaks the C library's heap as an overrun does
   (the size of the arena's top chunk, right after a block), then allocates, so that the allocator
   aborts ("malloc(): corrupted top size") while it holds its arena's lock. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>

typedef void* (*AllocateFunction)(size_t);

__attribute__((noinline, visibility("default"))) void CorruptHeapTopAndAllocate(void) {
  /* The C library's own allocator, also where a sanitizer replaces malloc in the program. */
  AllocateFunction allocate = (AllocateFunction)dlsym(RTLD_NEXT, "malloc");
  char* block = allocate(100000);
  /* The block's chunk holds 100,016 bytes from 16 before it: the top chunk's size field lies
     100,008 bytes into the block. */
  *(volatile uint64_t*)(block + 100008) = 0xfffffffffffff001ULL;
  allocate(199000);
}
