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

std::atomic<double> g_offsetSeconds{0.0};
std::atomic<bool> g_frozen{false};
std::atomic<double> g_frozenValue{0.0};
std::once_flag g_envOnce;
// Set once the environment's offset is read: every reading of the clock asks, and call_once costs a
// library call each time.
std::atomic<bool> g_envRead{false};

// The game clock's speed and the moment it was last set: real and game milliseconds then, and the
// real Unix time then (Now() runs from there at the speed).
struct SpeedAnchor {
  double Speed = 1.0;  // 0 while a test holds the clock
  uint64_t RealNs = 0;
  uint64_t GameMs = 0;
  double RealUnix = 0;
  double GameUnix = 0;
};
std::atomic<bool> g_fast{false};
std::mutex g_speedLock;
SpeedAnchor g_anchor;  // the writers' copy (under g_speedLock)
// The speed set last: the pace of the waits, also while the clock is held (the waiting loops then
// look at the clock as often as before and find it where it stood).
double g_setSpeed = 1.0;  // under g_speedLock

// The readers' copy, published by a sequence count (odd while a writer changes it): a fast clock
// is read at every wait of every table, so its readers take no lock.
std::atomic<uint64_t> g_seq{0};
// g_pubSpeed is the set speed (the waits' pace), g_pubRate the clock's rate now (0 while held).
std::atomic<double> g_pubSpeed{1.0}, g_pubRate{1.0}, g_pubRealUnix{0}, g_pubGameUnix{0};
std::atomic<uint64_t> g_pubRealNs{0}, g_pubGameMs{0};
// The least wait in game milliseconds that lasts a real millisecond or more at the published speed
// (RealMsFor is 0 below it): the flow's waits at a fast clock are all below it, and this way they
// cost a comparison instead of a division.
std::atomic<uint64_t> g_pubFirstRealMs{1};

// The thread checker neither models fences nor builds with them quietly; every value read here is
// an atomic, so it sees no race without them, and its instrumented atomic calls keep the order.
inline void SequenceFence(std::memory_order order) {
#if defined(__SANITIZE_THREAD__)
  (void)order;
#else
  std::atomic_thread_fence(order);
#endif
}

// A writer (under g_speedLock) opens the change before it reads the real clocks for the new
// anchor, and closes it once published; a reader retries while a change is open or when one
// happened during its reading.
void BeginAnchorChange() {
  g_seq.store(g_seq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  SequenceFence(std::memory_order_release);
}

// RealMsFor's rule; floor(x / speed) grows with x, so its first x giving 1 or more is a bound.
uint32_t RealMsAt(uint32_t clockMs, double speed) {
  return static_cast<uint32_t>(std::floor(static_cast<double>(clockMs) / speed));
}

uint64_t FirstRealMs(double speed) {
  const double guess = std::ceil(speed);
  uint64_t x = guess > 4294967296.0 ? 4294967296u : static_cast<uint64_t>(guess);
  while (x > 0 && RealMsAt(static_cast<uint32_t>(x - 1), speed) >= 1) --x;
  while (x <= 0xFFFFFFFFu && RealMsAt(static_cast<uint32_t>(x), speed) < 1) ++x;
  return x;
}

void PublishAnchor() {
  g_pubSpeed.store(g_setSpeed, std::memory_order_relaxed);
  g_pubRate.store(g_anchor.Speed, std::memory_order_relaxed);
  g_pubFirstRealMs.store(FirstRealMs(g_setSpeed), std::memory_order_relaxed);
  g_pubRealNs.store(g_anchor.RealNs, std::memory_order_relaxed);
  g_pubGameMs.store(g_anchor.GameMs, std::memory_order_relaxed);
  g_pubRealUnix.store(g_anchor.RealUnix, std::memory_order_relaxed);
  g_pubGameUnix.store(g_anchor.GameUnix, std::memory_order_relaxed);
  g_seq.store(g_seq.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// The anchor, and the real time read inside the same window (ReadNow: none).
template <class ReadNow>
SpeedAnchor ReadAnchor(ReadNow readNow) {
  for (;;) {
    const uint64_t seq = g_seq.load(std::memory_order_acquire);
    if (seq & 1) continue;
    SpeedAnchor a;
    a.Speed = g_pubRate.load(std::memory_order_relaxed);
    a.RealNs = g_pubRealNs.load(std::memory_order_relaxed);
    a.GameMs = g_pubGameMs.load(std::memory_order_relaxed);
    a.RealUnix = g_pubRealUnix.load(std::memory_order_relaxed);
    a.GameUnix = g_pubGameUnix.load(std::memory_order_relaxed);
    readNow();
    SequenceFence(std::memory_order_acquire);
    if (g_seq.load(std::memory_order_relaxed) == seq) return a;
  }
}

uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t MonotonicNow() { return MonotonicNs() / 1000000u; }

// Game milliseconds since the anchor, from the real nanoseconds since then (the speed would
// magnify a rounding to whole real milliseconds).
uint64_t GameMsSince(const SpeedAnchor& a, uint64_t realNs) {
  return static_cast<uint64_t>(static_cast<double>(realNs - a.RealNs) / 1e6 * a.Speed);
}

void ReadEnvironmentOffset() {
  if (g_envRead.load(std::memory_order_acquire)) return;
  std::call_once(g_envOnce, [] {
    if (const char* text = std::getenv("CARDHALL_CLOCK_OFFSET")) {
      // from_chars, not strtod: the offset must not depend on the process locale.
      double v = 0;
      const char* end = text + std::strlen(text);
      auto [ptr, ec] = std::from_chars(text, end, v);
      if (ec == std::errc() && ptr == end && std::isfinite(v)) g_offsetSeconds.store(v);
    }
  });
  g_envRead.store(true, std::memory_order_release);
}

double RealUnixNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Local offset from UTC in seconds at the given Unix time (0 where the library cannot tell).
long LocalOffsetAt(time_t t, bool* known = nullptr) {
  tm local{};
  const bool ok = localtime_r(&t, &local) != nullptr;
  if (known) *known = ok;
  return local.tm_gmtoff;
}

// --- The local offset of the clock's readings, kept for a quarter of an hour
//
// A zone conversion is the dearest part of reading the local time, and the offset changes a few
// times a year. A thread keeps the offset of the quarter hour it last read (of Unix time, so of the
// game clock with any offset or speed) when the offset is the same at both ends of it: no zone
// changes its offset and back within fifteen minutes, so it holds for every second in between.
// A quarter hour with a change in it is converted second by second.
//
// The zone itself may change under a running process: a test sets TZ and calls tzset(), or
// mktime() (LocalMkTime) re-reads TZ and the zone file. tzset() leaves its mark in tzname,
// timezone and daylight, so the kept offset is tied to them and to a count LocalMkTime raises.
constexpr int64_t kOffsetSpanSeconds = 900;

struct ZoneMark {
  const char* StdName = nullptr;
  const char* DstName = nullptr;
  long West = 0;
  int Daylight = 0;
  bool operator==(const ZoneMark&) const = default;
};

ZoneMark CurrentZoneMark() { return {tzname[0], tzname[1], timezone, daylight}; }

std::atomic<uint64_t> g_zoneCount{0};

// The zone is read at load, in the main thread before any other: a thread's first conversion would
// read it otherwise, and the next mktime() frees what that read kept, both under the library's own
// lock, which the thread checker cannot see (it saw the free race the first read).
const bool g_zoneReadAtLoad = [] {
  tzset();
  return true;
}();

struct OffsetSpan {
  int64_t From = 0, To = 0;  // [From, To) in Unix seconds; empty while From == To
  long Offset = 0;
  bool Changes = false;  // the offset changes within the span: every second is converted
  ZoneMark Zone;
  uint64_t ZoneCount = 0;
};
thread_local OffsetSpan t_offsetSpan;

long KeptLocalOffsetAt(int64_t t) {
  OffsetSpan& span = t_offsetSpan;
  const uint64_t count = g_zoneCount.load(std::memory_order_acquire);
  const ZoneMark zone = CurrentZoneMark();
  if (t >= span.From && t < span.To && span.ZoneCount == count && span.Zone == zone)
    return span.Changes ? LocalOffsetAt(static_cast<time_t>(t)) : span.Offset;
  span.To = span.From;
  const int64_t from = (t >= 0 ? t : t - (kOffsetSpanSeconds - 1)) / kOffsetSpanSeconds * kOffsetSpanSeconds;
  bool firstKnown = false, lastKnown = false;
  const long first = LocalOffsetAt(static_cast<time_t>(from), &firstKnown);
  const long last = LocalOffsetAt(static_cast<time_t>(from + kOffsetSpanSeconds - 1), &lastKnown);
  // The mark read before the conversions is the library's default until its first one; a zone
  // changed in between is not kept either.
  if (!firstKnown || !lastKnown || !(CurrentZoneMark() == zone)) return LocalOffsetAt(static_cast<time_t>(t));
  span.From = from;
  span.To = from + kOffsetSpanSeconds;
  span.Offset = first;
  span.Changes = first != last;
  span.Zone = zone;
  span.ZoneCount = count;
  return span.Changes ? LocalOffsetAt(static_cast<time_t>(t)) : first;
}

}  // namespace

TDateTime UnixToUtcDateTime(double unixSeconds) { return unixSeconds / kSecondsPerDay + kUnixEpochDays; }

double UtcDateTimeToUnix(TDateTime utc) { return (utc - kUnixEpochDays) * kSecondsPerDay; }

TDateTime UnixToLocalDateTime(double unixSeconds) {
  if (!(std::fabs(unixSeconds) < 9e15)) {
    const time_t whole = static_cast<time_t>(std::floor(unixSeconds));
    return UnixToUtcDateTime(unixSeconds + static_cast<double>(LocalOffsetAt(whole)));
  }
  int64_t whole = static_cast<int64_t>(unixSeconds);
  if (static_cast<double>(whole) > unixSeconds) --whole;  // floor, without a library call
  return UnixToUtcDateTime(unixSeconds + static_cast<double>(KeptLocalOffsetAt(whole)));
}

time_t LocalMkTime(tm& parts) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  const time_t t = mktime(&parts);
  // mktime re-reads TZ: a zone changed without tzset() takes effect here, so kept offsets go.
  g_zoneCount.fetch_add(1, std::memory_order_release);
  return t;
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

namespace {

// The Unix time of the game clock: the real one, or at a set speed the anchor's time moved on by
// the real time since then times the speed.
double GameUnixNow() {
  if (!g_fast.load()) return RealUnixNow();
  double now = 0;
  const SpeedAnchor a = ReadAnchor([&] { now = RealUnixNow(); });
  return a.GameUnix + (now - a.RealUnix) * a.Speed;
}

}  // namespace

TDateTime Now() {
  ReadEnvironmentOffset();
  if (g_frozen.load()) return g_frozenValue.load();
  return UnixToLocalDateTime(GameUnixNow() + g_offsetSeconds.load());
}

TDateTime UtcNowDateTime() {
  ReadEnvironmentOffset();
  if (g_frozen.load()) return UnixToUtcDateTime(LocalDateTimeToUnix(g_frozenValue.load()));
  return UnixToUtcDateTime(GameUnixNow() + g_offsetSeconds.load());
}

TDateTime Today() { return std::floor(Now()); }

uint64_t MonotonicMs() { return MonotonicNow(); }

uint64_t ClockMs() {
  if (!g_fast.load()) return MonotonicNow();
  // The anchor before the real time: a reading never goes before the anchor it is counted from.
  uint64_t realNs = 0;
  const SpeedAnchor a = ReadAnchor([&] { realNs = MonotonicNs(); });
  return a.GameMs + GameMsSince(a, realNs < a.RealNs ? a.RealNs : realNs);
}

uint32_t ClockTick32() { return static_cast<uint32_t>(ClockMs()); }

uint32_t RealMsFor(uint32_t clockMs) {
  if (!g_fast.load()) return clockMs;
  // Rounded down: a wait below a real millisecond is none, so at the speeds of the hand tests and
  // benchmarks the flow's pauses vanish (a loop waiting for a moment sees the fast clock pass it).
  // Only the speed is read, so no anchor: the bound and the speed each belong to a speed that was
  // in force during the call.
  if (clockMs < g_pubFirstRealMs.load(std::memory_order_acquire)) return 0;
  return RealMsAt(clockMs, g_pubSpeed.load(std::memory_order_acquire));
}

namespace {

// Moves the anchor to now (both clocks go on from where they stand, read under the same lock as
// every reader, so neither jumps nor goes back) and gives the game clock its new rate.
void Reanchor(double rate) {
  BeginAnchorChange();
  const uint64_t realNs = MonotonicNs();
  const double realUnix = RealUnixNow();
  if (g_fast.load()) {
    g_anchor.GameMs += GameMsSince(g_anchor, realNs);
    g_anchor.GameUnix += (realUnix - g_anchor.RealUnix) * g_anchor.Speed;
  } else {
    g_anchor.GameMs = realNs / 1000000u;
    g_anchor.GameUnix = realUnix;
  }
  g_anchor.RealNs = realNs;
  g_anchor.RealUnix = realUnix;
  g_anchor.Speed = rate;
  PublishAnchor();
  // Once moved, the game clock stays on its own line (at speed 1 it then runs at real pace from
  // where it stands).
  g_fast.store(true);
}

bool g_held = false;  // under g_speedLock

}  // namespace

void SetClockSpeed(double speed) {
  if (!(speed >= 1.0) || !std::isfinite(speed)) speed = 1.0;
  std::lock_guard<std::mutex> g(g_speedLock);
  g_setSpeed = speed;
  Reanchor(g_held ? 0.0 : speed);
}

void HoldClock(bool held) {
  std::lock_guard<std::mutex> g(g_speedLock);
  if (held == g_held) return;
  g_held = held;
  Reanchor(held ? 0.0 : g_setSpeed);
}

bool ClockHeld() {
  std::lock_guard<std::mutex> g(g_speedLock);
  return g_held;
}

double ClockSpeed() {
  if (!g_fast.load()) return 1.0;
  return g_pubSpeed.load(std::memory_order_acquire);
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
