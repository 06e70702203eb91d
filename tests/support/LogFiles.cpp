/*
 * Builds log file paths and reads a log into lines while checking its byte order mark and line
 * breaks. WaitForLogLine reads the whole file again on each poll, and a missing file simply has no
 * lines, so waiting may begin before the log exists.
 */
#include "support/LogFiles.h"

#include <chrono>
#include <thread>

#include "base/Clock.h"
#include "base/DateText.h"
#include "support/TempDir.h"

std::string LogFilePath(const std::string& dataFolder, const std::string& kind, const std::string& date) {
  std::string folder = dataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "Logs/" + kind + date + ".txt";
}

std::string TodayText() { return DateTimeText(10, Now()); }

LogFileContents ReadLogFile(const std::string& path) {
  LogFileContents c;
  if (!PathExists(path)) return c;
  c.Exists = true;
  std::string bytes = ReadFileBytes(path);
  c.HasBOM = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
  if (c.HasBOM) bytes.erase(0, 3);
  // Sets the flag from the file's end; the loop can only lower it. An empty file, or one with just
  // the mark, counts as true.
  c.AllLinesCRLF = bytes.empty() || (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) {
      c.Lines.push_back(bytes.substr(start));
      c.AllLinesCRLF = false;
      break;
    }
    if (lf == start || bytes[lf - 1] != '\r') c.AllLinesCRLF = false;
    size_t end = (lf > start && bytes[lf - 1] == '\r') ? lf - 1 : lf;
    std::string line = bytes.substr(start, end - start);
    // Only the CR right before the LF is cut off, so "a\r\r\n" yields "a\r" and lowers the flag.
    if (line.find('\r') != std::string::npos) c.AllLinesCRLF = false;
    c.Lines.push_back(line);
    start = lf + 1;
  }
  return c;
}

bool WaitForLogLine(const std::string& path, const std::string& needle, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (const auto& line : ReadLogFile(path).Lines)
      if (line.find(needle) != std::string::npos) return true;
    // Tested after the read, so even a zero timeout looks at the file once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
