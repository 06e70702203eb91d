#pragma once
// The two error lines that every thread loop and handler writes for a caught exception:
//   place + " error: " + message
//   stackPlace + " stack trace 7.33: " + the call stack, each line break replaced by " - "
#include <exception>
#include <string>

void LogExceptionLines(const std::string& place, const std::string& message);
void LogExceptionLines(const std::string& place, const std::string& stackPlace, const std::string& message);

// The message of the exception being handled (call inside a catch block only).
std::string CurrentExceptionMessage();
