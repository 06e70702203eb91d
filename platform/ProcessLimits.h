#pragma once
// The process's own resource limits.
#include <optional>
#include <string>

namespace platform {

// Raises the soft limit of open descriptors to the hard limit: every connection holds one (a
// player's WebSocket connection two: its socket and its wake-up), and the usual soft limit (1024)
// would refuse connections long before the server is busy. Failures
// are ignored (the limit stays as it was).
void RaiseDescriptorLimit();

// The server runs a thread per connection, and the C library gives every thread a cache of freed
// small blocks (up to 7 of each size to 1 KB, some 240 KB a thread). A connection's thread frees
// the packets the tables built for it, so with hundreds of connections these caches keep growing
// for hours before they level off (a soak of 650 connections: +50 MB in the first three minutes
// and still climbing). The caches can only be switched off through the environment, which the
// library reads when the process starts: so the server, when the operator has not chosen, starts
// itself again once with them off, before any thread exists. Same process id, arguments and
// environment otherwise. Returns when no new start was needed or it failed.
void LimitThreadCaches(char** argv);

// Bounds the C library's heaps (arenas) to HeapLimit(processors), unless the operator chose their
// count (glibc.malloc.arena_max in GLIBC_TUNABLES, or MALLOC_ARENA_MAX). By default the library
// makes up to eight heaps per processor, one for each new thread while there are fewer, and
// tables, tournaments' tables and connection workers start and end threads all the time: each heap
// keeps the free gaps its threads left between blocks still in use, which no trim hands back. A
// soak with tournaments ran on 64 heaps whose memory in use stayed at 19.5 to 20 MB while their
// free gaps grew from 12.5 to 17 MB in twenty minutes (the resident size with them); on four heaps
// the gaps stayed near 2.5 MB at the same CPU cost. Call before the second thread starts.
void LimitHeaps();
// The heaps' count for this many processors: half of them, 2 to 8.
int HeapLimit(unsigned processors);
// Whether the operator chose the heaps' count: `tunables` is GLIBC_TUNABLES' value and
// `arenaMax` MALLOC_ARENA_MAX's (each null when unset).
bool HeapCountChosen(const char* tunables, const char* arenaMax);

// Hands the memory the C library holds free back to the system (malloc_trim). Each thread takes its
// blocks from one of the library's heaps (up to eight per processor), and a heap gives back only
// the free memory at its end: with a thread per connection and tables that come and go, the
// blocks freed inside them stay resident, and a long run's resident size grows by what each heap
// held at its busiest. The timer thread calls this once a minute.
void ReturnFreeMemory();

// The GLIBC_TUNABLES value that switches the caches off on top of `current` (the variable's value,
// or null when unset); nothing when `current` already sets the cache count (the operator's choice).
std::optional<std::string> TunablesWithoutThreadCaches(const char* current);

}  // namespace platform
