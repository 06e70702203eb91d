#pragma once
// The clock-driven jobs of the timer thread ("DX_Timer") besides the daily expiry.

// The tournament clock, once per new minute: the end of pre-registration, the start time reached,
// and the count-down to the start decision of every tournament (each opened through
// TournamentList in turn). An exception ends the job for this minute without a line.
void TourneyMinuteJobs();
// Takes and zeroes the byte totals and logs the "System" traffic line.
void LogTraffic();
// The idle sweeps of the HTTP and WebSocket connections, then the rejection counters; a "Connect"
// event for each count that is not 0.
void SweepConnections();
