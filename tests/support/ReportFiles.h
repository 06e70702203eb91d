#pragma once
// Reading bug-report files (bugreport.txt) in tests.
#include <string>

// The reports a file holds: the first begins it, each further one follows a blank line.
inline int CountReports(const std::string& file) {
  int n = file.rfind("date/time", 0) == 0 ? 1 : 0;
  for (size_t at = file.find("\r\ndate/time"); at != std::string::npos; at = file.find("\r\ndate/time", at + 1)) ++n;
  return n;
}
