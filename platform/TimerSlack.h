#pragma once
// How late the kernel may end the calling thread's timed waits. A little lateness lets it end the
// waits of many threads with one timer interrupt and run them back to back, instead of waking the
// processor once for each.
#include <cstdint>

namespace platform {

// Sets the calling thread's timer slack in nanoseconds; 0 gives it back its default.
void SetTimerSlack(uint64_t ns);
// The calling thread's timer slack in nanoseconds.
uint64_t TimerSlack();

}  // namespace platform
