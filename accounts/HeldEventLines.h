#pragma once
// The event lines of the accounts' changes (a balance moved, a ticket given, an account deleted:
// whatever is logged inside an AccountsBatch) reach the event log with the commit that stores the
// changes: the accounts writer writes them right before it, so the log holds no such line of a
// change that was never stored, or says so.
//
// A kill can still come between the lines and the commit. So before a run of lines is written, it
// is noted with its place (the day's file and the offset it starts at) in "Accounts.db-eventlines"
// beside Accounts.db, under a pass number that the commit stores in the House row "EventLogPass"
// (the recovery file too, when the writer saves there). The next start compares the two: the noted
// runs of a pass Accounts.db never stored that the event log holds as noted are changes the kill
// undid, and it logs each line again, in its own category, as "Undone by the restart: " + the
// line's description + " (" + its time + ")".
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

class HeldEventLines {
 public:
  static constexpr const char* kFileName = "Accounts.db-eventlines";
  static constexpr const char* kPassRow = "EventLogPass";

  // At the load, folder being the data folder and storedPass the House row's value (0 when none):
  // reports the lines of a pass that was not stored, forgets the notes, and numbers the passes on.
  void Open(const std::string& folder, uint64_t storedPass);
  // Notes and writes the lines (whole event-file lines) to the event log; returns the pass number
  // that the store must store with the changes of these lines (and of those written since the last
  // Stored). Without a log the lines go nowhere and 0 comes back. Only lines that could be noted
  // first are written (a full disk may refuse the notes, or keep the log from saying where they
  // go): taken says how many bytes of them, and the caller writes the rest once their changes are
  // stored (the log then needs no note of them), or tries again with the next commit.
  uint64_t Write(std::string_view lines, size_t& taken);
  // The pass is stored: its notes are no longer needed.
  void Stored();
  void Close();

 private:
  // Writes the header and the notes over the file's start; false on failure (errno set).
  bool Note();

  std::string path_;
  platform::UniqueFd fd_;
  uint64_t pass_ = 0;
  // The notes since the last stored pass, after the file's header ("EventLogPass " + number + " " +
  // their length): per run its file name, offset and length on a line, and its bytes.
  std::string runs_;
  bool complained_ = false;
};
