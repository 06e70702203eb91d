#pragma once
// Waiting on a word without a lock: what a signal handler may do (both calls are plain system
// calls, safe in a handler).
#include <atomic>
#include <cstdint>

namespace platform {

// Sleeps while word holds value, at most ms milliseconds (a wake, a signal or a change ends it).
void FutexWait(std::atomic<uint32_t>& word, uint32_t value, int ms);
// Wakes one thread waiting on word.
void FutexWake(std::atomic<uint32_t>& word);

}  // namespace platform
