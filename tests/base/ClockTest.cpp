#include "base/Clock.h"

#include <gtest/gtest.h>

#include <cmath>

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
