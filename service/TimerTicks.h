#pragma once
// The millisecond clock of the periodic threads: monotonic, 64 bits (it never wraps), shared by the
// timer, the admin timer, the directory listing's 30-second guard and the connection sweeps.
//
// For tests of the real binary the environment variable CARDHALL_TIMER_SPEED (a whole number from
// 1 to 3600, read once) makes this clock run that many times faster than real time, so that the
// 60-second sweeps and the idle limits of minutes pass in seconds. The time of day (Now()) is not
// touched by it. Tests in the same process replace the clock with SetTimerTickSource.
#include <cstdint>

uint64_t TimerTickMs();
// The 32-bit form for the connection records (compared by unsigned difference).
uint32_t TimerTick32();
// Speed factor in force (1 unless the environment says otherwise).
uint32_t TimerSpeed();

using TimerTickSource = uint64_t (*)();
// Null restores the monotonic clock.
void SetTimerTickSource(TimerTickSource source);
