#pragma once
// The status report: the server's figures gathered by each status refresh, shown by the console's
// status view and broadcast to every manager on the pipe as the "Status" message.
#include <cstdint>
#include <string>

#include "base/Clock.h"

// Gathers the figures into the global state (logins, seats, running games, memory, threads, CPU,
// up-time), then sends the console's status view and BroadcastStatus. Run only by the
// console-update thread; everyone else asks for it (RequestStatusRefresh).
void RefreshStatus();

// {"Command":"Status","Running":"Yes"|"No","Memory":kB,"Threads":n,"CPU":12.5,"UpTime":"..."}
// from the global state; CPU with one decimal and "." whatever the locale.
std::string StatusMessage();
// Sends StatusMessage() to every client of the pipe; nothing while there is no pipe server.
void BroadcastStatus();

// Whole seconds from startUtc to nowUtc. When the clock went back before startUtc, startUtc moves
// to nowUtc, so an up-time never turns negative.
int64_t UpTimeSeconds(TDateTime nowUtc, TDateTime& startUtc);
// d + " day(s)  " + h + " hr(s)  " + m + " min(s)" (two blanks between the parts; the plural "s"
// unless the number is 1): "1 day  1 hr  1 min", "2 days  0 hrs  0 mins".
std::string UpTimeText(int64_t seconds);
