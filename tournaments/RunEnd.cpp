/*
 * Carries the end of a tournament run from its stored row to its results and finish callback. A
 * RunEnd is flattened into one text for the row and parsed back at the next start, while the same
 * lines form the block for the cache and the day's file. FinishStoredRunEnd writes the results
 * first, then queues the callback, and has the row emptied last. That emptying relies on a map
 * from game ID to run number, so NoteRunEndRow has to run before it.
 */
#include "tournaments/RunEnd.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "accounts/AccountsRecord.h"
#include "accounts/TAccountsManager.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "log/TCallbackManager.h"
#include "platform/Folders.h"
#include "platform/ReadFile.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "tournaments/TRCache.h"

namespace {

// The run whose end each tournament's row holds (game ID, number), as far as this process stored it.
std::mutex g_rowsLock;
std::map<std::string, int> g_rows;

// Empties the tournament's row if it still holds that run's end.
void ClearRunEndRow(const std::string& gameId, int number) {
  // Held from the check to the queued emptying, so that no newer run can be noted in between. If
  // run 8 is noted before run 7's callback is done, the numbers differ and the row is left to run
  // 8.
  std::lock_guard<std::mutex> g(g_rowsLock);
  auto it = g_rows.find(gameId);
  if (it == g_rows.end() || it->second != number) return;
  g_rows.erase(it);
  QueueRunEndRow(gameId, RunEnd());
  if (AccountsManager) AccountsManager->WakeWriter();
}

// The block as the results file and the cache hold it: every line and a closing empty one, CR LF.
std::string BlockText(const RunEnd& end) {
  std::string block;
  for (const std::string& line : end.Lines) block += line + "\r\n";
  return block + "\r\n";
}

}  // namespace

void QueueRunEndRow(const std::string& gameId, const RunEnd& end) {
  if (!AccountsManager || !AccountsManager->DBReady()) return;
  std::string value;
  // An end without lines leaves the value empty, which FinishStoredRunEnds skips as already told.
  if (!end.Empty()) {
    value = end.Day;
    for (const std::string& line : end.Lines) value += "\n" + line;
  }
  AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {kRunEndRowPrefix + gameId, value}});
}

void NoteRunEndRow(const std::string& gameId, int number) {
  std::lock_guard<std::mutex> g(g_rowsLock);
  g_rows[gameId] = number;
}

bool ParseRunEnd(const std::string& gameId, const std::string& value, RunEnd& end) {
  end = RunEnd();
  end.GameID = gameId;
  size_t start = 0;
  bool first = true;
  // The bound includes value.size(), so the text after the last LF counts as a line even when it
  // is empty; start then becomes size + 1 and the loop ends.
  while (start <= value.size()) {
    size_t lf = value.find('\n', start);
    if (lf == std::string::npos) lf = value.size();
    std::string line = value.substr(start, lf - start);
    if (first) end.Day = std::move(line);
    else end.Lines.push_back(std::move(line));
    first = false;
    start = lf + 1;
  }
  for (const std::string& line : end.Lines)
    if (line.rfind("Number=", 0) == 0) end.Number = TextToInt(std::string_view(line).substr(7), 0);
  // Without a number line Number is still 0 and the value is refused, as is a block whose first
  // line names another tournament than the row's key.
  return end.Day.size() == 10 && !end.Lines.empty() && end.Lines[0] == "Tournament=" + gameId && end.Number > 0;
}

void WriteRunResults(const RunEnd& end, bool once) {
  const std::string block = BlockText(end);
  // The cache gets the block whether the file is kept (or could be written) or not.
  AddTourneyResult(IntText(end.Number), block);
  if (!SysVars::TourneySave->bValue()) return;
  const std::string folder = GlobalVar->DataFolder() + "TourneyResults/";
  const std::string made = platform::MakeFolders(folder, 0700);
  if (!made.empty()) LogError("Tournament " + end.GameID + ": " + made);
  const std::string path = folder + "TR" + end.Day + " " + FileNameEncode(end.GameID) + ".txt";
  struct stat st {};
  const bool fresh = ::stat(path.c_str(), &st) != 0 || st.st_size == 0;
  std::string held;
  // Written before a kill cut the run's end short: the start that finishes it writes it no more.
  if (once && !fresh && platform::ReadWholeFile(path, held) == 0 &&
      held.find("Tournament=" + end.GameID + "\r\nNumber=" + IntText(end.Number) + "\r\n") != std::string::npos)
    return;
  const std::string text = fresh ? "\xEF\xBB\xBF" + block : block;
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size())
    LogError("Tournament " + end.GameID + ": cannot write " + path);
  if (f) std::fclose(f);
}

namespace {
std::string FinishRecord(const RunEnd& end) {
  return CallbackRecord("TourneyFinish", {{"Name", end.GameID}, {"Number", IntText(end.Number)}});
}
}  // namespace

void QueueFinishCallback(const RunEnd& end) {
  if (CallbackManager && SysVars::CallbackOn(SysVars::CallbackTourneyFinish))
    CallbackManager->QueueAdd(FinishRecord(end));
}

void FinishStoredRunEnd(const RunEnd& end, bool once) {
  WriteRunResults(end, once);
  // Copies the ID and number, because the callback may be done with only after the caller's RunEnd
  // is gone.
  auto done = [id = end.GameID, number = end.Number] { ClearRunEndRow(id, number); };
  if (CallbackManager && SysVars::CallbackOn(SysVars::CallbackTourneyFinish))
    CallbackManager->QueueAdd(FinishRecord(end), done);
  else
    done();
}

int FinishStoredRunEnds() {
  if (!AccountsManager || !AccountsManager->DBReady()) return 0;
  int finished = 0;
  for (const auto& [row, value] : AccountsManager->StoredHouseRows(kRunEndRowPrefix)) {
    if (value.empty()) continue;
    const std::string id = row.substr(std::string(kRunEndRowPrefix).size());
    RunEnd end;
    if (!ParseRunEnd(id, value, end)) {
      LogError("Tournament " + id + ": the stored end of a run cannot be read; it is dropped");
      // Emptied so that the next start does not meet the same unreadable row again.
      QueueRunEndRow(id, RunEnd());
      continue;
    }
    LogEvent("Table", "Tournament " + id + ": the results and the finish of run " + IntText(end.Number) +
                          ", stored before the server stopped, are given now");
    // The map starts empty in a new process: without this note ClearRunEndRow would find no entry
    // and leave the row, and the next start would post the callback again.
    NoteRunEndRow(id, end.Number);
    FinishStoredRunEnd(end, true);
    ++finished;
  }
  return finished;
}
