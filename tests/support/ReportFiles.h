#pragma once
// Reading bug-report files (bugreport.txt) in tests.
#include <string>

// The reports a file holds: the first begins it, each further one follows a blank line.
inline int CountReports(const std::string& file) {
  int n = file.rfind("date/time", 0) == 0 ? 1 : 0;
  for (size_t at = file.find("\r\ndate/time"); at != std::string::npos; at = file.find("\r\ndate/time", at + 1)) ++n;
  return n;
}

// The section of a report whose title begins so (a thread's: its name), up to the blank line that
// ends it; empty when there is none.
inline std::string SectionOf(const std::string& report, const std::string& titleStart) {
  const size_t at = report.find("\r\n\r\n" + titleStart);
  if (at == std::string::npos) return std::string();
  const size_t end = report.find("\r\n\r\n", at + 4);
  return report.substr(at + 4, (end == std::string::npos ? report.size() : end) - at - 4);
}
