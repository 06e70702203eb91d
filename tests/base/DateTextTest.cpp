#include "base/DateText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, ms, v));
  return v;
}

TEST(DateText, EncodesKnownDayCounts) {
  EXPECT_DOUBLE_EQ(DT(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(DT(1970, 1, 1), 25569.0);
  EXPECT_DOUBLE_EQ(DT(2000, 2, 29), 36585.0);
  EXPECT_DOUBLE_EQ(DT(2026, 12, 12, 18), 46368.75);
  TDateTime v;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
}

TEST(DateText, DateTimeTextCuts) {
  TDateTime v = DT(2026, 3, 7, 9, 5, 4, 7);
  struct {
    int len;
    const char* text;
  } cases[] = {{10, "2026-03-07"}, {16, "2026-03-07 09:05"}, {19, "2026-03-07 09:05:04"},
               {23, "2026-03-07 09:05:04.007"}, {99, "2026-03-07 09:05:04.007"}, {0, ""}};
  for (const auto& c : cases) EXPECT_EQ(DateTimeText(c.len, v), c.text);
  EXPECT_EQ(DateTimeText(19, DT(2026, 12, 31)), "2026-12-31 00:00:00");
  EXPECT_EQ(DateTimeText(23, DT(33, 1, 2)), "33-01-02 00:00:00.000");  // year not padded
  // A value a hair below midnight rounds to the next day, not to "24:00".
  EXPECT_EQ(DateTimeText(23, DT(2026, 1, 1) - 1e-10), "2026-01-01 00:00:00.000");
  // Before day 0 the time still runs forward from the integer day's midnight: 23:59:59.9999 of
  // 1899-12-29 (-1.99999...) rounds to the 30th, and half a day before day 0 reads 12:00.
  EXPECT_EQ(DateTimeText(23, -2 + 1e-10), "1899-12-30 00:00:00.000");
  EXPECT_EQ(DateTimeText(23, -1 + 1e-10), "1899-12-31 00:00:00.000");  // 23:59:59.9999 of day 0
  EXPECT_EQ(DateTimeText(23, -1.5), "1899-12-29 12:00:00.000");
  EXPECT_EQ(DateTimeText(19, DT(1850, 6, 1, 18, 30)), "1850-06-01 18:30:00");
  for (double bad : {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()})
    EXPECT_EQ(DateTimeText(19, bad), "0000-00-00 00:00:00");
}

TEST(DateText, TextToDateTime) {
  struct {
    const char* text;
    TDateTime v;
  } cases[] = {
      {"2026-03-07 09:05:04", DT(2026, 3, 7, 9, 5, 4)},
      {"2026-03-07 09:05", DT(2026, 3, 7, 9, 5)},
      {"2026-03-07", DT(2026, 3, 7)},
      {"2026-02-30 10:00:00", 0},
      {"2026-13-01", 0},
      {"2026-00-10", 0},
      {"2026-01-01 24:00", 0},
      {"2026-01-01 xx:30", DT(2026, 1, 1, 0, 30)},  // a non-numeric field counts 0
      {"", 0},
      {"garbage", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToDateTime(c.text), c.v) << c.text;
  // Round trip through the text at every cut.
  TDateTime v = DT(2024, 2, 29, 23, 59, 58);
  EXPECT_DOUBLE_EQ(TextToDateTime(DateTimeText(19, v)), v);
}

TEST(DateText, IsValidDateTimeText) {
  struct {
    const char* text;
    bool ok;
  } cases[] = {{"2026-12-12 18:30", true},  {"2026-00-00 00:59", true},  {"2026-02-31 23:59", true},
               {"2026-12-12 24:00", false}, {"2026-12-12 8:30", false},  {"2026-12-12 18:60", false},
               {"2026-13-12 18:30", false}, {"2026-12-32 18:30", false}, {"2026/12/12 18:30", false},
               {"2026-12-12 18:30:00", false}, {"-026-12-12 18:30", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidDateTimeText(c.text), c.ok) << c.text;
}

TEST(DateText, SmallTimeTexts) {
  EXPECT_EQ(TwoDigitText(7), "07");
  EXPECT_EQ(TwoDigitText(12), "12");
  EXPECT_EQ(ThreeDigitText(7), "007");
  EXPECT_EQ(ThreeDigitText(42), "042");
  EXPECT_EQ(ThreeDigitText(420), "420");
  EXPECT_EQ(MinutesSecondsText(125), "2:05");
  EXPECT_EQ(MinutesSecondsText(0), "0:00");
  EXPECT_EQ(MinutesSecondsText(3600), "60:00");
  EXPECT_EQ(MillisecondsText(5), "0.005");
  EXPECT_EQ(MillisecondsText(12345), "12.345");
  EXPECT_EQ(MillisecondsText(1000), "1.000");
}

TEST(DateText, DayOfWeek) {
  TDateParts p;
  ASSERT_TRUE(DecodeDateTime(DT(2026, 12, 12), p));
  EXPECT_EQ(p.DayOfWeek, 7);  // a Saturday
  ASSERT_TRUE(DecodeDateTime(DT(2026, 12, 13), p));
  EXPECT_EQ(p.DayOfWeek, 1);
}

// DecodeDateTime against the calendar of the C library (gmtime_r), with the rounding to the
// millisecond written out: month and year ends, leap days and centuries, the halves of a
// millisecond, the days before day 0, the first and last years, and a sweep over the whole range.
// DateTimeText and DateTextDay show the same date.
bool ReferenceDecode(TDateTime value, TDateParts& p) {
  p = TDateParts{};
  if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0) return false;
  const double day = std::trunc(value);
  int64_t ms = std::llround(std::fabs(value - day) * kMsPerDay);
  int64_t days = static_cast<int64_t>(day);
  if (ms >= 86400000) {
    ms -= 86400000;
    days += 1;
  }
  const time_t t = static_cast<time_t>((days - 25569) * 86400);
  tm g{};
  if (!gmtime_r(&t, &g) || g.tm_year + 1900 < 1 || g.tm_year + 1900 > 9999) return false;
  p.Year = g.tm_year + 1900;
  p.Month = g.tm_mon + 1;
  p.Day = g.tm_mday;
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Millisecond = static_cast<int>(ms % 1000);
  p.DayOfWeek = g.tm_wday + 1;
  return true;
}

void ExpectDecodesAsTheReference(TDateTime v) {
  TDateParts got, want;
  const bool ok = DecodeDateTime(v, got);
  ASSERT_EQ(ok, ReferenceDecode(v, want)) << std::hexfloat << v;
  EXPECT_TRUE(got.Year == want.Year && got.Month == want.Month && got.Day == want.Day && got.Hour == want.Hour &&
              got.Minute == want.Minute && got.Second == want.Second && got.Millisecond == want.Millisecond &&
              got.DayOfWeek == want.DayOfWeek)
      << std::hexfloat << v << ": " << DateTimeText(23, v);
  char text[40] = "0000-00-00 00:00:00.000";
  if (ok)
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d.%03d", want.Year, want.Month, want.Day, want.Hour,
                  want.Minute, want.Second, want.Millisecond);
  EXPECT_EQ(DateTimeText(23, v), text) << std::hexfloat << v;
  const int64_t day = DateTextDay(v);
  if (!ok || want.Year < 1000) {
    EXPECT_EQ(day, kNoDateTextDay);
  } else {
    EXPECT_EQ(DateTimeText(10, static_cast<double>(day)), DateTimeText(10, v)) << std::hexfloat << v;
    EXPECT_EQ(DateTextDay(static_cast<double>(day)), day);
  }
}

TEST(DateText, DecodeEqualsTheCalendarOverATableOfCases) {
  const int years[] = {1, 2, 99, 100, 999, 1000, 1600, 1700, 1899, 1900, 1970, 1999, 2000, 2023, 2024, 2026, 2100, 2400, 9998, 9999};
  const double nearMidnight[] = {0.0, 1e-10, -1e-10, 0.5 / 86400000, -0.5 / 86400000, 1.0 / 86400000,
                                 0.4999999 / 86400000, -0.4999999 / 86400000};
  for (const int y : years)
    for (int m = 1; m <= 12; ++m) {
      TDateTime first = 0;
      ASSERT_TRUE(TryEncodeDate(y, m, 1, first));
      const TDateTime last = first + DaysInMonth(y, m) - 1;
      for (const TDateTime d : {first, last, first + 0.5, last + 0.999999})
        for (const double e : nearMidnight) ExpectDecodesAsTheReference(d + e);
    }
  for (const TDateTime v : {DT(2024, 2, 29, 23, 59, 59, 999), DT(2000, 2, 29, 12), DT(1900, 2, 28, 23, 59, 59, 999),
                            DT(9999, 12, 31, 23, 59, 59, 999), DT(9999, 12, 31, 23, 59, 59, 999) + 0.6 / 86400000,
                            DT(1, 1, 1), -693593.5, -693593.99999999, -693594.0, 2958465.99999999, 2958466.0, -1.5,
                            -1.0, -0.75, -0.0, 1e-300, std::nan(""), std::numeric_limits<double>::infinity()})
    ExpectDecodesAsTheReference(v);
  // Whole milliseconds and their halves (x.5 rounds up) on an ordinary day and before day 0.
  for (const TDateTime d : {DT(2026, 12, 13), -10.0})
    for (int64_t ms : {0, 1, 499, 500, 999, 1000, 59999, 3599999, 43200000, 86399499, 86399500, 86399999})
      for (const double half : {0.0, 0.4999, 0.5, 0.5001}) ExpectDecodesAsTheReference(d + (ms + half) / kMsPerDay);
  // A sweep of the whole range (a fixed sequence, so a failure repeats).
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const double unit = static_cast<double>(x >> 11) / 9007199254740992.0;
    ExpectDecodesAsTheReference(-693594.0 + unit * (2958466.0 + 693594.0));
  }
}

class LocalToUtc : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  bool had_ = false;
  std::string old_;
};

TEST_F(LocalToUtc, AppliesTheOffsetInForceAtThatMoment) {
  EXPECT_EQ(LocalToUTCText("2026-01-15 12:00:00", 19), "2026-01-15 11:00:00");  // winter: +1
  EXPECT_EQ(LocalToUTCText("2026-07-15 12:00", 16), "2026-07-15 10:00");        // summer: +2
  EXPECT_EQ(LocalToUTCText("2026-01-01 00:30", 10), "2025-12-31");
  EXPECT_EQ(LocalToUTCText("not a date", 19), "0000-00-00 00:00:00");
  EXPECT_EQ(LocalToUTCText("2026-02-30", 10), "0000-00-00");
}

// Before 1899-12-30 the date texts count a day's time forward from midnight as they do after it;
// the conversion subtracts the zone's offset there too (Berlin: one hour from 1893, its local mean
// time, 53 minutes 28 seconds ahead, before).
TEST_F(LocalToUtc, SubtractsTheOffsetBeforeDayZeroToo) {
  EXPECT_EQ(LocalToUTCText("1899-12-29 06:00:00", 19), "1899-12-29 05:00:00");
  EXPECT_EQ(LocalToUTCText("1899-12-30 06:00:00", 19), "1899-12-30 05:00:00");
  EXPECT_EQ(LocalToUTCText("1850-06-01 00:30:00", 19), "1850-05-31 23:36:32");
  setenv("TZ", "<+02>-2", 1);
  tzset();
  EXPECT_EQ(LocalToUTCText("1899-12-29 06:00:00", 19), "1899-12-29 04:00:00");
  EXPECT_EQ(LocalToUTCText("1800-03-01 01:00", 16), "1800-02-28 23:00");
}

}  // namespace
