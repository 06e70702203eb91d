/*
 * Turns Unix seconds into HTTP date text and reads three date forms back. Parsing tells the forms
 * apart by length and by the fixed places of their separators, cuts out the fields with small
 * digit and month helpers, and hands them to one range check that builds the seconds. Formatting
 * goes through a small cache held by each thread, so it needs no lock.
 */
#include "platform/HttpDate.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Months count from 1, so 0 is free to mean no match. Case matters.
int MonthIndex(std::string_view m) {
  for (int i = 0; i < 12; ++i)
    if (m == kMonths[i]) return i + 1;
  return 0;
}

bool Digits(std::string_view s, int* out) {
  // Four digits at most keep v at 9999 or below, so it cannot overflow.
  if (s.empty() || s.size() > 4) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// Checks the shape hh:mm:ss only; the ranges are left to Finish.
bool ReadClock(std::string_view s, int* h, int* mi, int* se) {
  return s.size() == 8 && s[2] == ':' && s[5] == ':' && Digits(s.substr(0, 2), h) && Digits(s.substr(3, 2), mi) &&
         Digits(s.substr(6, 2), se);
}

bool Finish(int year, int month, int day, int h, int mi, int se, int64_t* out) {
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Second 60 passes, as a leap second; timegm carries it into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] || h > 23 || mi > 59 || se > 60) return false;
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = se;
  *out = static_cast<int64_t>(timegm(&tm));
  return true;
}

std::string FormatHttpDate(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday % 7], tm.tm_mday,
                kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

std::string HttpDateText(int64_t unixSeconds) {
  // A response carries the time now and a file's time, both the same as the last response's most
  // of the time: the two last texts are kept on each thread.
  struct Kept {
    int64_t seconds = INT64_MIN;
    std::string text;
  };
  thread_local Kept kept[2];
  thread_local unsigned next = 0;
  for (const Kept& k : kept)
    if (k.seconds == unixSeconds) return k.text;
  // The low bit of the counter alternates between the two slots, so a miss replaces the older
  // text.
  Kept& slot = kept[next++ & 1];
  slot.seconds = unixSeconds;
  slot.text = FormatHttpDate(unixSeconds);
  return slot.text;
}

// The weekday is not compared with the date in any form.
bool ParseHttpDate(std::string_view s, int64_t* unixSeconds) {
  int day = 0, year = 0, h = 0, mi = 0, se = 0, month = 0;
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  if (s.size() == 29 && s[3] == ',' && s[4] == ' ' && s[7] == ' ' && s[11] == ' ' && s[16] == ' ' &&
      s.substr(25) == " GMT") {
    month = MonthIndex(s.substr(8, 3));
    if (month && Digits(s.substr(5, 2), &day) && Digits(s.substr(12, 4), &year) && ReadClock(s.substr(17, 8), &h, &mi, &se))
      return Finish(year, month, day, h, mi, se, unixSeconds);
    return false;
  }
  // "Sun Nov  6 08:49:37 1994"
  if (s.size() == 24 && s[3] == ' ' && s[7] == ' ' && s[10] == ' ' && s[19] == ' ') {
    month = MonthIndex(s.substr(4, 3));
    std::string_view d = s.substr(8, 2);
    // A one-digit day is padded with a blank, which Digits would refuse: " 6" becomes "6".
    if (d[0] == ' ') d.remove_prefix(1);
    if (month && Digits(d, &day) && ReadClock(s.substr(11, 8), &h, &mi, &se) && Digits(s.substr(20, 4), &year))
      return Finish(year, month, day, h, mi, se, unixSeconds);
    return false;
  }
  // "Sunday, 06-Nov-94 08:49:37 GMT"
  size_t comma = s.find(", ");
  // After the comma come 24 bytes counting itself: ", " 2, the date 9, a blank 1, the time 8, "
  // GMT" 4. The shortest weekday names have six letters.
  if (comma != std::string_view::npos && comma >= 6 && s.size() == comma + 24 && s.substr(s.size() - 4) == " GMT") {
    std::string_view r = s.substr(comma + 2);
    if (r[2] != '-' || r[6] != '-' || r[9] != ' ') return false;
    month = MonthIndex(r.substr(3, 3));
    if (month && Digits(r.substr(0, 2), &day) && Digits(r.substr(7, 2), &year) && ReadClock(r.substr(10, 8), &h, &mi, &se)) {
      // Two-digit years pivot at 70: 94 gives 1994, 69 gives 2069.
      year += year < 70 ? 2000 : 1900;
      return Finish(year, month, day, h, mi, se, unixSeconds);
    }
  }
  return false;
}

}  // namespace platform
