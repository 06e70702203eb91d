/*
 * Converts game-clock durations to real milliseconds once, before blocking, and can take the
 * clock's speed from the environment.
 */
#include "tournaments/TourneyClock.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

bool TourneyClock::Wait(TEvent& event, uint32_t ms) {
  const uint32_t real = RealMsFor(ms);
  if (real == 0) return event.WaitFor(0);
  return event.WaitFor(real);
}

void TourneyClock::Sleep(uint32_t ms) {
  const uint32_t real = RealMsFor(ms);
  if (real > 0) std::this_thread::sleep_for(std::chrono::milliseconds(real));
}

void TourneyClock::ApplyEnvironmentSpeed() {
  const char* text = std::getenv("CARDHALL_GAME_SPEED");
  if (!text) return;
  double speed = 0;
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, speed);
  // The whole text must parse: "10x" stops short of end and is ignored. from_chars also accepts
  // "inf", hence the isfinite test.
  if (ec == std::errc() && ptr == end && std::isfinite(speed) && speed > 1.0) SetClockSpeed(speed);
}
