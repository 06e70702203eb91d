/*
 * Writes an error as two log lines: the message, then the call stack flattened to one line.
 */
#include "core/ExceptionLog.h"

#include "core/TLogData.h"
#include "crashreport/CallStack.h"

namespace {

std::string OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // A CRLF pair counts as one break: "a\r\nb" becomes "a - b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " - ";
    } else {
      out += c;
    }
  }
  return out;
}

void WriteError(const std::string& line) { LogError(line); }

}  // namespace

void LogExceptionLines(const std::string& place, const std::string& message) {
  LogExceptionLines(place, place, message);
}

void LogExceptionLines(const std::string& place, const std::string& stackPlace, const std::string& message) {
  WriteError(place + " error: " + message);
  WriteError(stackPlace + " stack trace 7.33: " + OneLine(CurrentCallstackText()));
}

// Rethrows the exception being handled to reach its type, so call it only inside a catch block:
// with none active, the bare throw ends in std::terminate.
std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}
