#include "crashreport/BugReport.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "crashreport/CallStack.h"
#include "crashreport/ThreadNames.h"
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
  std::string stat = FirstLine("/proc/self/task/" + std::to_string(id) + "/stat");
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

std::string StatusValue(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size() + 1, key + ":") == 0) {
      size_t start = line.find_first_not_of(" \t", key.size() + 1);
      return start == std::string::npos ? std::string() : line.substr(start);
    }
  return std::string();
}

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("?");
}

std::string LocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

std::string CreateBugReportText() {
  std::vector<std::string> lines;
  lines.push_back("Date/time: " + LocalTimeText());
  lines.push_back("Executable: " + ExecutablePath());
  lines.push_back("Process ID: " + std::to_string(getpid()));
  lines.push_back("Working set: " + StatusValue("VmRSS"));
  std::vector<uint32_t> ids = platform::ListThreadIds();
  lines.push_back("Threads: " + std::to_string(ids.size()));
  lines.push_back("");
  lines.push_back("Thread list:");
  const uint32_t self = CurrentThreadId();
  for (uint32_t id : ids) {
    std::string name = ThreadName(id);
    std::string shown = name.empty() ? "[" + platform::ReadThreadName(id) + "]" : name;
    lines.push_back("  " + shown + " - id " + std::to_string(id) + " - " + (id == self ? "reporting" : ThreadState(id)));
  }
  lines.push_back("");
  lines.push_back("Call stack of " + DescribeThread(0) + ":");
  std::string stack = CallstackText(CurrentReturnAddresses());
  std::istringstream in(stack);
  std::string frame;
  while (std::getline(in, frame)) {
    if (!frame.empty() && frame.back() == '\r') frame.pop_back();
    lines.push_back("  " + frame);
  }
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}
