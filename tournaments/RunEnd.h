#pragma once
// The end of a tournament run as Accounts.db keeps it: from the transaction that stores the run's
// last money (its last prize, or the shares of an early end) until its results are written and its
// finish callback posted, the House row "TourneyEnd:" + GameID holds the day of its results file
// and its results block (one line each, LF between). A kill in between leaves the row, and the next
// game-server start writes those results and posts that callback from it, once: a results file
// that holds the run's block already is not written again, and the row is emptied once the poster
// is done with the callback (a kill between that post and the stored row is the one way to post it
// twice).
#include <string>
#include <vector>

struct RunEnd {
  std::string GameID;
  int Number = 0;
  std::string Day;                 // "YYYY-MM-DD": the results file's day
  std::vector<std::string> Lines;  // the results block, without its closing empty line
  bool Empty() const { return Lines.empty(); }
};

inline constexpr const char* kRunEndRowPrefix = "TourneyEnd:";

// Queues the run's row (inside the batch of the run's last money move, so that both are stored
// together), or its emptied row once the end is told (end.Lines empty). Nothing while no store is
// loaded. The row's run is noted first (outside the batch): an emptying of an earlier run's row
// that comes late leaves it alone.
void QueueRunEndRow(const std::string& gameId, const RunEnd& end);
void NoteRunEndRow(const std::string& gameId, int number);
// The row's value read back; false for one that is no run's end.
bool ParseRunEnd(const std::string& gameId, const std::string& value, RunEnd& end);
// The results: the block into the recent results (for the API) and, with TourneySave on, appended to
// the day's file "TourneyResults/TR" + day + " " + the safe GameID + ".txt" (UTF-8 with a byte-order
// mark, CR LF); with once, not when that file holds the run's block already (a start finishing a run
// whose results a kill may have let through).
void WriteRunResults(const RunEnd& end, bool once = false);
// The TourneyFinish callback of the run, when callbacks and that event are on.
void QueueFinishCallback(const RunEnd& end);
// A stored run end told: its results written (once: see WriteRunResults), its finish callback
// queued, and its row emptied once the poster is done with the callback (at once when none goes).
void FinishStoredRunEnd(const RunEnd& end, bool once);
// The game server's start: each run end a kill left in Accounts.db gets its results and its finish
// callback now (FinishStoredRunEnd). The number of runs finished.
int FinishStoredRunEnds();
