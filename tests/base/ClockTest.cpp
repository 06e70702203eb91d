#include "base/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

TEST(Clock, UnixEpochIsDay25569) {
  EXPECT_DOUBLE_EQ(UnixToUtcDateTime(0), 25569.0);
  EXPECT_DOUBLE_EQ(UtcDateTimeToUnix(25569.5), 43200.0);
}

TEST(Clock, OffsetAndFreezeMoveNow) {
  const double base = ClockOffset();  // CARDHALL_CLOCK_OFFSET may have set one
  TDateTime before = Now();
  SetClockOffset(base + 86400.0);
  TDateTime shifted = Now();
  SetClockOffset(base);
  EXPECT_NEAR(shifted - before, 1.0, 0.01);

  FreezeClock(46000.25);
  EXPECT_DOUBLE_EQ(Now(), 46000.25);
  EXPECT_DOUBLE_EQ(Today(), 46000.0);
  UnfreezeClock();
  EXPECT_GT(Now(), 46000.0);
}

TEST(Clock, LocalRoundTripThroughZoneRules) {
  double unix = 1781000000.0;
  EXPECT_NEAR(LocalDateTimeToUnix(UnixToLocalDateTime(unix)), unix, 1e-3);
}

TEST(Clock, MonotonicNeverGoesBack) {
  uint64_t a = MonotonicMs();
  uint64_t b = MonotonicMs();
  EXPECT_LE(a, b);
}

namespace {

// TZ for the scope (tzset both ways), as the program would see a changed zone.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    Set(zone);
  }
  ~ZoneScope() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static void Set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// The library's own conversion of the same instant, which the kept offset must equal.
TDateTime FullLocal(double unixSeconds) {
  const time_t whole = static_cast<time_t>(std::floor(unixSeconds));
  tm local{};
  localtime_r(&whole, &local);
  return UnixToUtcDateTime(unixSeconds + static_cast<double>(local.tm_gmtoff));
}

long OffsetAt(time_t t) {
  tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

// The seconds in [from, to) at which the zone's offset changes (scanned by the hour, then halved).
std::vector<time_t> OffsetChanges(time_t from, time_t to) {
  std::vector<time_t> changes;
  for (time_t t = from; t + 3600 <= to; t += 3600) {
    if (OffsetAt(t) == OffsetAt(t + 3600)) continue;
    time_t lo = t, hi = t + 3600;  // offset(lo) != offset(hi)
    while (hi - lo > 1) {
      const time_t mid = lo + (hi - lo) / 2;
      (OffsetAt(mid) == OffsetAt(lo) ? lo : hi) = mid;
    }
    changes.push_back(hi);
  }
  return changes;
}

// Every second (and a fraction after it) for twenty minutes around each change, forwards, backwards
// and leaping across: the kept offset never serves a second the other side of a change.
void ExpectKeptEqualsFull(const char* zone, time_t from, time_t to, size_t expectedChanges) {
  ZoneScope scope(zone);
  const std::vector<time_t> changes = OffsetChanges(from, to);
  ASSERT_EQ(changes.size(), expectedChanges) << zone;
  for (const time_t change : changes) {
    std::vector<double> instants;
    for (time_t t = change - 1200; t <= change + 1200; ++t) instants.push_back(static_cast<double>(t));
    for (time_t t = change + 1200; t >= change - 1200; --t) instants.push_back(static_cast<double>(t) + 0.75);
    for (int k = 0; k < 400; ++k) instants.push_back(static_cast<double>(change + (k % 2 ? k : -k)) + 0.5);
    for (const double u : instants) ASSERT_EQ(UnixToLocalDateTime(u), FullLocal(u)) << zone << " at " << u;
  }
}

}  // namespace

TEST(ClockZone, KeptOffsetEqualsTheFullConversionAroundEveryChange) {
  const time_t y2026 = 1767225600, y2027 = 1798761600;  // 2026-01-01 and 2027-01-01 UTC
  struct {
    const char* zone;
    time_t from, to;
    size_t changes;
  } cases[] = {
      {"Europe/Berlin", y2026, y2027, 2},
      {"America/New_York", y2026, y2027, 2},
      {"Australia/Lord_Howe", y2026, y2027, 2},  // half an hour of daylight saving
      {"America/St_Johns", y2026, y2027, 2},     // three and a half hours behind
      // Changes at odd seconds, inside a quarter hour: the local mean time of 1893 and a rule.
      {"Europe/Berlin", -2422224000, -2421964800, 1},  // 1893-03-30 to 04-02
      {"<XST>-1<XDT>,M3.5.0/2:07:13,M10.5.0/3:00:29", y2026, y2027, 2},
      {"UTC", y2026, y2027, 0},
  };
  for (const auto& c : cases) ExpectKeptEqualsFull(c.zone, c.from, c.to, c.changes);
}

// A zone changed with tzset() (or re-read by LocalMkTime) is used at the next conversion, on this
// thread and on one that converted before the change.
TEST(ClockZone, AChangedZoneIsNotServedFromTheKeptOffset) {
  const double summer = 1784116800.5;  // 2026-07-15 12:00:00.5 UTC
  ZoneScope scope("Europe/Berlin");
  EXPECT_EQ(UnixToLocalDateTime(summer), UnixToUtcDateTime(summer + 7200));

  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  TDateTime seenBefore = 0, seenAfter = 0;
  std::thread other([&] {
    seenBefore = UnixToLocalDateTime(summer);
    std::unique_lock<std::mutex> lock(m);
    step = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return step == 2; });
    seenAfter = UnixToLocalDateTime(summer + 1);
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return step == 1; });
  }
  struct {
    const char* zone;
    long offset;
  } zones[] = {
      {"<+05>-5", 5 * 3600},
      {"EST5", -5 * 3600},
      {"EST6", -6 * 3600},  // the same name, another offset
      {"Asia/Kathmandu", 5 * 3600 + 45 * 60},
      {"UTC", 0},
  };
  for (const auto& z : zones) {
    ZoneScope::Set(z.zone);
    EXPECT_EQ(UnixToLocalDateTime(summer), UnixToUtcDateTime(summer + static_cast<double>(z.offset))) << z.zone;
  }
  ZoneScope::Set("Asia/Kathmandu");
  {
    std::lock_guard<std::mutex> lock(m);
    step = 2;
  }
  cv.notify_all();
  other.join();
  EXPECT_EQ(seenBefore, UnixToUtcDateTime(summer + 7200));
  EXPECT_EQ(seenAfter, UnixToUtcDateTime(summer + 1 + 5 * 3600 + 45 * 60));

  // TZ changed without tzset(): the library keeps the old zone until mktime re-reads it.
  ZoneScope::Set("Europe/Berlin");
  EXPECT_EQ(UnixToLocalDateTime(summer), UnixToUtcDateTime(summer + 7200));
  setenv("TZ", "<-03>3", 1);
  EXPECT_EQ(UnixToLocalDateTime(summer), FullLocal(summer));
  tm parts{};
  parts.tm_year = 126;
  parts.tm_mday = 1;
  parts.tm_isdst = -1;
  LocalMkTime(parts);
  EXPECT_EQ(UnixToLocalDateTime(summer), UnixToUtcDateTime(summer - 3 * 3600));
}

// Now() itself across a change inside a quarter hour: the game clock five seconds before and after.
TEST(ClockZone, NowFollowsAChangeWithinAQuarterHour) {
  ZoneScope scope("<XST>-1<XDT>,M3.5.0/2:07:13,M10.5.0/3:00:29");
  const std::vector<time_t> changes = OffsetChanges(1767225600, 1798761600);
  ASSERT_EQ(changes.size(), 2u);
  const double base = ClockOffset();
  for (const time_t change : changes)
    for (const double from : {-5.0, 5.0, -5.0}) {
      const double realNow = UtcDateTimeToUnix(UtcNowDateTime()) - ClockOffset();
      SetClockOffset(static_cast<double>(change) + from - realNow);
      const TDateTime local = Now(), utc = UtcNowDateTime();
      const double expected = static_cast<double>(OffsetAt(change + static_cast<time_t>(from))) / kSecondsPerDay;
      EXPECT_NEAR(local - utc, expected, 0.5 / kSecondsPerDay) << change << " " << from;
    }
  SetClockOffset(base);
}

// A wait in game milliseconds becomes floor(ms / speed) real ones at every speed, whichever way
// RealMsFor gets there; the game clock's speed reads back.
TEST(ClockSpeedTest, RealMsForIsTheWaitDividedBySpeedRoundedDown) {
  const double speeds[] = {1.0, 1.5, 2.0, 3.0, 7.3, 999.9999, 1000.0, 1000.5, 1e6, 4294967295.5, 1e9 * 7};
  for (const double speed : speeds) {
    SetClockSpeed(speed);
    EXPECT_EQ(ClockSpeed(), speed);
    const double around[] = {std::floor(speed), std::ceil(speed), 2 * speed, 100.0 * speed};
    std::vector<uint32_t> waits = {0, 1, 2, 99, 100, 1000, 4294967294u, 4294967295u};
    for (const double a : around)
      for (int d = -2; d <= 2; ++d)
        if (a + d >= 0 && a + d <= 4294967295.0) waits.push_back(static_cast<uint32_t>(a + d));
    for (const uint32_t ms : waits)
      EXPECT_EQ(RealMsFor(ms), static_cast<uint32_t>(std::floor(static_cast<double>(ms) / speed)))
          << ms << " at " << speed;
  }
  SetClockSpeed(0.5);  // below 1 counts as 1
  EXPECT_EQ(ClockSpeed(), 1.0);
  EXPECT_EQ(RealMsFor(1234), 1234u);
  // Going on at speed 1 from where it stands, the game clock never went back.
  const uint64_t a = ClockMs();
  EXPECT_LE(a, ClockMs());
}

// A held game clock stands still (the tables' clocks, Now()) while real time passes, its waits keep
// the set speed's pace, and released it runs on from where it stood, without the held time.
TEST(ClockSpeedTest, AHeldClockStandsStillAndRunsOnFromWhereItStood) {
  SetClockSpeed(4.0);
  HoldClock(true);
  EXPECT_TRUE(ClockHeld());
  const uint64_t held = ClockMs();
  const TDateTime heldNow = Now();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ClockMs(), held);
  EXPECT_EQ(Now(), heldNow);
  EXPECT_EQ(ClockSpeed(), 4.0);
  EXPECT_EQ(RealMsFor(100), 25u);
  SetClockSpeed(8.0);  // a new speed while held keeps it held
  EXPECT_EQ(ClockMs(), held);
  EXPECT_EQ(RealMsFor(100), 12u);
  const uint64_t realBefore = MonotonicMs();
  HoldClock(false);
  EXPECT_FALSE(ClockHeld());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const uint64_t after = ClockMs();
  const uint64_t realGone = MonotonicMs() - realBefore;
  EXPECT_GE(after, held);
  EXPECT_LE(after - held, (realGone + 1) * 8) << "the held time does not count";
  SetClockSpeed(1.0);
}
