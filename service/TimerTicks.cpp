/*
 * Supplies the periodic threads' millisecond count, from a replaceable source or from the
 * monotonic clock times a speed factor.
 */
#include "service/TimerTicks.h"

#include <atomic>
#include <cstdlib>

#include "base/Clock.h"
#include "base/TextHelpers.h"

namespace {

std::atomic<TimerTickSource> g_source{nullptr};

uint32_t ReadSpeed() {
  const char* text = std::getenv("CARDHALL_TIMER_SPEED");
  if (!text) return 1;
  // Unreadable text, 0 and 4000 all give 1, so the clock cannot be stopped by a bad setting.
  const int64_t v = TextToInt64(text, 1);
  return v >= 1 && v <= 3600 ? static_cast<uint32_t>(v) : 1;
}

}  // namespace

uint32_t TimerSpeed() {
  static const uint32_t speed = ReadSpeed();
  return speed;
}

uint64_t TimerTickMs() {
  // Loaded once, so that a reset on another thread cannot null the pointer between test and call.
  // The speed factor is not applied to a source's value.
  if (TimerTickSource source = g_source.load()) return source();
  return MonotonicMs() * TimerSpeed();
}

uint32_t TimerTick32() { return static_cast<uint32_t>(TimerTickMs()); }

void SetTimerTickSource(TimerTickSource source) { g_source.store(source); }
