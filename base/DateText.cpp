#include "base/DateText.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

constexpr double kMinDate = -693593.0;  // 0001-01-01
constexpr double kMaxDate = 2958466.0;  // 10000-01-01, exclusive

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

// Field of 1-based positions [from, from+len): all ASCII digits gives its value, else 0.
int Field(std::string_view text, size_t from, size_t len) {
  if (text.size() < from - 1 + len) return 0;
  int v = 0;
  for (size_t i = from - 1; i < from - 1 + len; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDays);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999) return false;
  out = ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + ms) / kMsPerDay;
  return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms, TDateTime& out) {
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, ms, time)) return false;
  // Before day 0 the fraction still counts forward in time from midnight of the integer day.
  out = date >= 0 ? date + time : date - time;
  return true;
}

namespace {

// A value's calendar day and its time of day rounded to the millisecond, as the texts show them;
// false outside the years 1 to 9999. No library calls: a history header and every balance change
// stamp one. For the values inside the range a cast truncates as trunc() does, and the rounding
// takes the whole milliseconds and adds one when the rest is a half or more, as llround() does.
bool SplitDateTime(TDateTime value, int64_t& days, int64_t& ms) {
  if (!std::isfinite(value) || value <= kMinDate - 1 || value >= kMaxDate) return false;
  days = static_cast<int64_t>(value);
  const double scaled = std::fabs(value - static_cast<double>(days)) * kMsPerDay;
  ms = static_cast<int64_t>(scaled);
  if (scaled - static_cast<double>(ms) >= 0.5) ++ms;
  if (ms >= 86400000) {  // rounded up into the next calendar day (before day 0 too: the
    ms -= 86400000;      // fraction counts forward from midnight of the integer day)
    days += 1;
  }
  // 0001-01-01 and 9999-12-31 as day counts.
  return days >= -693593 && days <= 2958465;
}

}  // namespace

bool DecodeDateTime(TDateTime value, TDateParts& out) {
  out = TDateParts{};
  int64_t days = 0, ms = 0;
  if (!SplitDateTime(value, days, ms)) return false;
  int y, m, d;
  CivilFromDays(days - kUnixEpochDays, y, m, d);
  out.Year = y;
  out.Month = m;
  out.Day = d;
  out.Hour = static_cast<int>(ms / 3600000);
  out.Minute = static_cast<int>(ms / 60000 % 60);
  out.Second = static_cast<int>(ms / 1000 % 60);
  out.Millisecond = static_cast<int>(ms % 1000);
  // 1899-12-30 was a Saturday.
  out.DayOfWeek = static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
  return true;
}

int64_t DateTextDay(TDateTime value) {
  // Before the year 1000 the year is shorter than four digits and a cut at ten takes in the time.
  constexpr int64_t kYear1000 = DaysFromCivil(1000, 1, 1) + kUnixEpochDays;
  int64_t days = 0, ms = 0;
  return SplitDateTime(value, days, ms) && days >= kYear1000 ? days : kNoDateTextDay;
}

std::string TwoDigitText(int value) {
  std::string s = value < 10 && value >= 0 ? "0" : "";
  return s + std::to_string(value);
}

std::string ThreeDigitText(int value) {
  std::string s = value >= 0 && value < 10 ? "00" : (value >= 0 && value < 100 ? "0" : "");
  return s + std::to_string(value);
}

std::string DateTimeText(int length, TDateTime value) {
  // Written into a buffer in one pass: every balance change and history header stamps one. A
  // decoded date has a year of 1 to 9999 (no leading zeros) and every other field in its range.
  TDateParts p;
  char buf[24];
  size_t n = 0;
  if (!DecodeDateTime(value, p)) {
    static constexpr char kZero[] = "0000-00-00 00:00:00.000";
    n = sizeof(kZero) - 1;
    std::memcpy(buf, kZero, n);
  } else {
    auto digits = [&](int v, int width) {
      for (int i = width - 1; i >= 0; --i) {
        buf[n + static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
        v /= 10;
      }
      n += static_cast<size_t>(width);
    };
    digits(p.Year, p.Year >= 1000 ? 4 : p.Year >= 100 ? 3 : p.Year >= 10 ? 2 : 1);
    buf[n++] = '-';
    digits(p.Month, 2);
    buf[n++] = '-';
    digits(p.Day, 2);
    buf[n++] = ' ';
    digits(p.Hour, 2);
    buf[n++] = ':';
    digits(p.Minute, 2);
    buf[n++] = ':';
    digits(p.Second, 2);
    buf[n++] = '.';
    digits(p.Millisecond, 3);
  }
  if (length < 0) length = 0;
  if (static_cast<size_t>(length) < n) n = static_cast<size_t>(length);
  return std::string(buf, n);
}

TDateTime TextToDateTime(std::string_view text) {
  TDateTime v;
  if (!TryEncodeDateTime(Field(text, 1, 4), Field(text, 6, 2), Field(text, 9, 2), Field(text, 12, 2),
                         Field(text, 15, 2), Field(text, 18, 2), 0, v))
    return 0;
  return v;
}

std::string LocalToUTCText(std::string_view text, int length) {
  TDateTime local = TextToDateTime(text);
  TDateParts p;
  if (local == 0 || !DecodeDateTime(local, p)) {
    std::string s = "0000-00-00 00:00:00";
    if (length < 0) length = 0;
    if (static_cast<size_t>(length) < s.size()) s.resize(static_cast<size_t>(length));
    return s;
  }
  // Through the calendar fields, as the texts are written: before 1899-12-30 a TDateTime counts
  // its time of day forward from a negative day, which plain arithmetic on the value gets wrong.
  tm parts{};
  parts.tm_year = p.Year - 1900;
  parts.tm_mon = p.Month - 1;
  parts.tm_mday = p.Day;
  parts.tm_hour = p.Hour;
  parts.tm_min = p.Minute;
  parts.tm_sec = p.Second;
  parts.tm_isdst = -1;
  const time_t utc = LocalMkTime(parts);
  tm out{};
  TDateTime value;
  if (!gmtime_r(&utc, &out) ||
      !TryEncodeDateTime(out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec, 0, value))
    return LocalToUTCText("", length);
  return DateTimeText(length, value);
}

bool IsValidDateTimeText(std::string_view text) {
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return false;
  auto digits = [&](size_t from, size_t len, int max) {
    int v = 0;
    for (size_t i = from; i < from + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    return v <= max;
  };
  return digits(0, 4, 9999) && digits(5, 2, 12) && digits(8, 2, 31) && digits(11, 2, 23) && digits(14, 2, 59);
}

std::string MinutesSecondsText(int64_t seconds) {
  std::string sign = seconds < 0 ? "-" : "";
  uint64_t s = seconds < 0 ? uint64_t(0) - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
  uint64_t sec = s % 60;
  return sign + std::to_string(s / 60) + ":" + (sec < 10 ? "0" : "") + std::to_string(sec);
}

std::string MillisecondsText(int64_t milliseconds) {
  std::string sign = milliseconds < 0 ? "-" : "";
  uint64_t m = milliseconds < 0 ? uint64_t(0) - static_cast<uint64_t>(milliseconds) : static_cast<uint64_t>(milliseconds);
  uint64_t frac = m % 1000;
  std::string f = std::to_string(frac);
  return sign + std::to_string(m / 1000) + "." + std::string(3 - f.size(), '0') + f;
}
