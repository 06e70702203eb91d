#pragma once
// Calendar arithmetic on TDateTime and the server's date-time texts ("YYYY-MM-DD HH:MM:SS.zzz"
// and its cuts). Local time unless a name says otherwise; nothing here reads the C locale.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Clock.h"

struct TDateParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int DayOfWeek = 0;  // 1 = Sunday .. 7 = Saturday
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
// Encodes a calendar date (years 1 to 9999) as a day count; false for an impossible date.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
// Encodes a time of day (0..23, 0..59, 0..59, 0..999) as a day fraction; false when impossible.
bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms, TDateTime& out);
// Splits a date-time rounded to the millisecond. False (all parts 0) for a value that is not
// finite or lies outside the years 1 to 9999.
bool DecodeDateTime(TDateTime value, TDateParts& out);
// The day count of the date a value's text shows (DecodeDateTime's date), or kNoDateTextDay for a
// value without one or before the year 1000 (whose text cut at ten takes in the time): two values
// with the same day have the same DateTimeText(10, ...), so a caller that only wants to see the
// date change compares this and formats on a change.
constexpr int64_t kNoDateTextDay = INT64_MIN;
int64_t DateTextDay(TDateTime value);

// A leading "0" below 10 / "00" below 10 and "0" below 100.
std::string TwoDigitText(int value);
std::string ThreeDigitText(int value);

// "YYYY-MM-DD HH:MM:SS.zzz" cut to its first `length` characters (10 date, 16 minutes, 19
// seconds). A value outside the years 1 to 9999 gives "0000-00-00 00:00:00.000" cut alike.
std::string DateTimeText(int length, TDateTime value);
// Reads year (chars 1-4), month (6-7), day (9-10), hour (12-13), minute (15-16), second
// (18-19); a missing or non-numeric field counts 0; an impossible date or time gives 0.
TDateTime TextToDateTime(std::string_view text);
// The local date-time text as UTC, cut to `length`; an invalid text gives
// "0000-00-00 00:00:00" cut to `length`.
std::string LocalToUTCText(std::string_view text, int length);
// The current UTC date-time (the settable clock).
inline TDateTime UtcNow() { return UtcNowDateTime(); }
// Exactly "YYYY-MM-DD HH:MM" with each field within range (checked one by one, not as a
// calendar date).
bool IsValidDateTimeText(std::string_view text);
// "2:05" for 125 seconds.
std::string MinutesSecondsText(int64_t seconds);
// "12.345" for 12345 milliseconds.
std::string MillisecondsText(int64_t milliseconds);
