#pragma once
// Reading the server's daily log files in tests.
#include <string>
#include <vector>

struct LogFileContents {
  bool Exists = false;
  bool HasBOM = false;        // begins with EF BB BF
  bool AllLinesCRLF = false;  // every line break is CR LF and the file ends with one
  std::vector<std::string> Lines;
};

// DataFolder (with or without a trailing "/") + "Logs/" + kind + date + ".txt".
std::string LogFilePath(const std::string& dataFolder, const std::string& kind, const std::string& date);
// Today's date "YYYY-MM-DD" from the settable clock.
std::string TodayText();
LogFileContents ReadLogFile(const std::string& path);
// Polls (bounded) until some line of the file contains `needle`; the writer thread flushes once
// a second, so callers wait rather than sleep.
bool WaitForLogLine(const std::string& path, const std::string& needle, int timeoutMs = 15000);
