#pragma once
// The server's one source of the time of day, and the monotonic tick count.
//
// Every time stamp, schedule and time-out reads Now(). Tests move it: in-process with
// SetClockOffset/FreezeClock, and for a server binary under test through the environment
// variable CARDHALL_CLOCK_OFFSET (seconds to add to the real clock, may be fractional or negative),
// read once at the first call.
#include <cstdint>
#include <ctime>

// A date-time as a floating day count: days since 1899-12-30 in the integer part, the time of
// day in the fraction. Local time unless a name says otherwise.
using TDateTime = double;

constexpr double kSecondsPerDay = 86400.0;
constexpr double kMsPerDay = 86400000.0;
// The day count of 1970-01-01, the start of Unix time.
constexpr int kUnixEpochDays = 25569;

// The local date and time now.
TDateTime Now();
// The UTC date and time now (same offset or freeze applied).
TDateTime UtcNowDateTime();
// Today's date at midnight (local).
TDateTime Today();

// Milliseconds from an unspecified start, never going back (CLOCK_MONOTONIC). The 32-bit form
// wraps like a Windows tick count; compare with an unsigned difference.
uint64_t MonotonicMs();
uint32_t TickCount32();

// Test controls. The offset is added to the real clock; a frozen clock returns a fixed value
// (local) until unfrozen. Both are process-wide and thread-safe.
void SetClockOffset(double seconds);
double ClockOffset();
void FreezeClock(TDateTime localValue);
void UnfreezeClock();

// The game clock: the one time source of the tables' waits, turn clocks and expiries. ClockMs()
// counts milliseconds and never goes back; RealMsFor converts a wait in game-clock milliseconds into
// the real milliseconds to block. At speed 1 (always, outside tests) ClockMs() is MonotonicMs() and
// a wait is as long as it says. A test sets a higher speed: from that moment ClockMs() and Now() run
// that many times faster than the real clock, and every wait is that much shorter, so hours of
// table time pass in seconds while every step still runs in its order. Process-wide, thread-safe.
uint64_t ClockMs();
uint32_t ClockTick32();
uint32_t RealMsFor(uint32_t clockMs);
void SetClockSpeed(double speed);  // 1 or more; values below 1 count as 1
double ClockSpeed();
// A test holds the game clock while it looks at a table (screenshots, a slow page): ClockMs() and
// Now() stand still, and every wait keeps its real length at the set speed, so the polling loops
// of the turn clocks and levels go round and find no time gone. Released, both run on from where
// they stood.
void HoldClock(bool held);
bool ClockHeld();

// Conversions between Unix time (seconds since 1970-01-01 UTC) and TDateTime.
TDateTime UnixToUtcDateTime(double unixSeconds);
double UtcDateTimeToUnix(TDateTime utc);
// mktime(&parts), one call at a time in the process: the C library re-reads the time zone at every
// call under a lock of its own that the thread checker cannot see, so concurrent callers are
// serialised here where it can.
time_t LocalMkTime(tm& parts);

// Local <-> UTC through the machine's time zone rules (daylight saving included). Each thread keeps
// the local offset of the quarter hour it converted last while the zone (tzset, LocalMkTime) stays.
TDateTime UnixToLocalDateTime(double unixSeconds);
double LocalDateTimeToUnix(TDateTime local);
