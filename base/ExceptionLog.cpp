/*
 * Writes a caught exception to the error log as a message line and a call stack line, and extracts
 * the text of the exception being handled.
 */
#include "base/ExceptionLog.h"

#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "crashreport/CallStack.h"

namespace {

void WriteError(const std::string& line) { LogError(line); }

}  // namespace

void LogExceptionLines(const std::string& place, const std::string& message) {
  LogExceptionLines(place, place, message);
}

void LogExceptionLines(const std::string& place, const std::string& stackPlace, const std::string& message) {
  WriteError(place + " error: " + message);
  WriteError(stackPlace + " stack trace 7.33: " + LineBreaksToDashes(CurrentCallstackText()));
}

std::string CurrentExceptionMessage() {
  try {
    // Rethrows the current exception to learn its type; with none being handled, this ends the
    // program.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}
