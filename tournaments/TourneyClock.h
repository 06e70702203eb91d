#pragma once
// The one clock of the tournament code: every wait, tick and time of day a tournament reads. It is
// the game clock of the tables (base/Clock.h): at speed 1 the real clock; a test or a benchmark
// sets a higher speed (SetClockSpeed in the process, CARDHALL_GAME_SPEED for the server binary),
// and then registration periods, countdowns, reset pauses and level times pass that many times
// faster while every step still runs in its order.
#include <cstdint>

#include "base/Clock.h"
#include "base/TEvent.h"

class TourneyClock {
 public:
  // Milliseconds of the game clock, wrapping at 32 bits (compare by unsigned difference).
  static uint32_t Tick() { return ClockTick32(); }
  // Game milliseconds since an earlier Tick().
  static uint32_t Since(uint32_t tick) { return Tick() - tick; }
  // The local date and time of the game clock.
  static TDateTime LocalNow() { return Now(); }
  // Waits at most ms of the game clock for the event; true when it was set. A wait that is shorter
  // than a real millisecond only looks at the event.
  static bool Wait(TEvent& event, uint32_t ms);
  // Sleeps ms of the game clock.
  static void Sleep(uint32_t ms);
  // The speed given to the server binary by CARDHALL_GAME_SPEED (a number of 1 or more), set once
  // at the service start; nothing without it.
  static void ApplyEnvironmentSpeed();
};
