#pragma once
// The results of the last 100 tournament runs in memory, by tournament number, for the remote API:
// each entry is number + "=" + the run's results block. The writers are the tournaments' threads,
// the readers the API's; every call is safe from any thread.
#include <string>

// Stores the block; once 100 are held, the oldest entry is overwritten.
void AddTourneyResult(const std::string& Number, const std::string& Text);
// The block of the first entry of that number; empty when none is held.
std::string GetTourneyResult(const std::string& Number);
// Forgets every entry (tests).
void ClearTourneyResults();
