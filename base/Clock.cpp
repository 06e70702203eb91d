#include "base/Clock.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

// 1899-12-30 is 25569 days before 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

std::atomic<double> g_offsetSeconds{0.0};
std::atomic<bool> g_frozen{false};
std::atomic<double> g_frozenValue{0.0};
std::once_flag g_envOnce;

void ReadEnvironmentOffset() {
  std::call_once(g_envOnce, [] {
    if (const char* text = std::getenv("CARDHALL_CLOCK_OFFSET")) {
      // from_chars, not strtod: the offset must not depend on the process locale.
      double v = 0;
      const char* end = text + std::strlen(text);
      auto [ptr, ec] = std::from_chars(text, end, v);
      if (ec == std::errc() && ptr == end && std::isfinite(v)) g_offsetSeconds.store(v);
    }
  });
}

double RealUnixNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Local offset from UTC in seconds at the given Unix time.
long LocalOffsetAt(time_t t) {
  tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace

TDateTime UnixToUtcDateTime(double unixSeconds) { return unixSeconds / kSecondsPerDay + kUnixEpochDays; }

double UtcDateTimeToUnix(TDateTime utc) { return (utc - kUnixEpochDays) * kSecondsPerDay; }

TDateTime UnixToLocalDateTime(double unixSeconds) {
  time_t whole = static_cast<time_t>(std::floor(unixSeconds));
  return UnixToUtcDateTime(unixSeconds + static_cast<double>(LocalOffsetAt(whole)));
}

time_t LocalMkTime(tm& parts) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  return mktime(&parts);
}

double LocalDateTimeToUnix(TDateTime local) {
  // Let mktime resolve the zone rules for the wall-clock time; keep the sub-second part.
  double secs = (local - kUnixEpochDays) * kSecondsPerDay;
  double whole = std::floor(secs);
  double frac = secs - whole;
  time_t asUtc = static_cast<time_t>(whole);
  tm parts{};
  gmtime_r(&asUtc, &parts);
  parts.tm_isdst = -1;
  time_t t = LocalMkTime(parts);
  return static_cast<double>(t) + frac;
}

TDateTime Now() {
  ReadEnvironmentOffset();
  if (g_frozen.load()) return g_frozenValue.load();
  return UnixToLocalDateTime(RealUnixNow() + g_offsetSeconds.load());
}

TDateTime UtcNowDateTime() {
  ReadEnvironmentOffset();
  if (g_frozen.load()) return UnixToUtcDateTime(LocalDateTimeToUnix(g_frozenValue.load()));
  return UnixToUtcDateTime(RealUnixNow() + g_offsetSeconds.load());
}

TDateTime Today() { return std::floor(Now()); }

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t TickCount32() { return static_cast<uint32_t>(MonotonicMs()); }

void SetClockOffset(double seconds) {
  ReadEnvironmentOffset();
  g_offsetSeconds.store(seconds);
}

double ClockOffset() {
  ReadEnvironmentOffset();
  return g_offsetSeconds.load();
}

void FreezeClock(TDateTime localValue) {
  g_frozenValue.store(localValue);
  g_frozen.store(true);
}

void UnfreezeClock() { g_frozen.store(false); }
