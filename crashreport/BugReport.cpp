/*
 * Puts together the text report of the running process. AllThreadsReportText takes the list of
 * thread ids once, then writes a heading line and an indented call stack for each thread not
 * excluded. State and stack are read when the thread's turn comes, so one that has ended since the
 * listing still gets its section.
 */
#include "crashreport/BugReport.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "crashreport/CallStack.h"
#include "crashreport/ReportProgress.h"
#include "crashreport/StackWalker.h"
#include "crashreport/TIZEException.h"
#include "crashreport/TextTools.h"
#include "crashreport/ThreadWalk.h"
#include "crashreport/ThreadNames.h"
#include "platform/ShellFolders.h"
#include "platform/ThreadName.h"

namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The state letter of /proc/self/task/ID/stat (after the name in parentheses) as a word.
std::string ThreadState(uint32_t id) {
  // A thread that is gone has no stat file; FirstLine then gives an empty line, which reads as
  // "ended" below.
  std::string stat = FirstLine("/proc/self/task/" + std::to_string(id) + "/stat");
  // The name may itself hold parentheses, so the last one counts: in "12 (a) b) S 1" the letter
  // two places after it is S.
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return "ended";
  switch (stat[close + 2]) {
    case 'R': return "running";
    case 'S': return "waiting";
    case 'D': return "waiting (uninterruptible)";
    case 'T': return "stopped";
    case 't': return "stopped by a debugger";
    case 'Z': return "ended (zombie)";
    case 'X': return "ended";
    case 'I': return "idle";
    default: return std::string("state ") + stat[close + 2];
  }
}

}  // namespace

std::string AllThreadsReportText(const std::vector<uint32_t>& exclude) {
  std::string text = "Thread list:\r\n";
  const std::vector<uint32_t> ids = platform::ListThreadIds();
  const uint32_t self = CurrentThreadId();
  for (uint32_t id : ids) {
    bool skip = false;
    for (uint32_t e : exclude) skip = skip || e == id;
    if (skip) continue;
    NoteReportProgress();
    std::string name;
    // Brackets mark a name that came from the platform because no registered one was found.
    if (!TryThreadName(id, name, 50) || name.empty()) name = std::string("[").append(platform::ReadThreadName(id)).append("]");
    text.append("  ").append(name).append(" - id ").append(std::to_string(id)).append(" - ");
    text.append(id == self ? std::string("reporting") : ThreadState(id)).append("\r\n");
    TraceStackResult walk;
    if (WalkThread(id, walk)) {
      size_t start = 0;
      const std::string& stack = walk.Text;
      while (start < stack.size()) {
        size_t end = stack.find("\r\n", start);
        // A last line without CR LF runs to the end of the text; start then passes the size and
        // the loop ends.
        if (end == std::string::npos) end = stack.size();
        text += "    " + stack.substr(start, end - start) + "\r\n";
        start = end + 2;
      }
    } else {
      text += "    (no call stack: the thread did not answer)\r\n";
    }
  }
  return text;
}

std::string CreateBugReportText() {
  // A hidden exception object: the header without an exception, and every thread.
  TIZEException hidden;
  return hidden.GetBugReport(true);
}
