/*
 * Passes log lines to hooks held in atomic pointers, or to standard error when none is set. Each
 * hook is stored and read separately, so installing a log is not one atomic step.
 */
#include "base/LogSink.h"

#include <atomic>
#include <cstdio>

#include "base/TextHelpers.h"

namespace {

std::atomic<LogEventHook> eventHook{nullptr};
std::atomic<LogErrorHook> errorHook{nullptr};
std::atomic<LogFlushHook> flushHook{nullptr};

}  // namespace

void SetLogSink(LogEventHook event, LogErrorHook error) {
  eventHook.store(event);
  errorHook.store(error);
}

void LogEvent(const std::string& event, const std::string& description) {
  // The pointer is loaded once, so the hook tested is the hook called, even if another thread
  // replaces it meanwhile.
  if (LogEventHook hook = eventHook.load())
    hook(event, description);
  else
    std::fprintf(stderr, "%s\n", (event + "|" + LineBreaksToDashes(description)).c_str());
}

void LogError(const std::string& description) {
  if (LogErrorHook hook = errorHook.load())
    hook(description);
  else
    std::fprintf(stderr, "%s\n", ("Error: " + LineBreaksToDashes(description)).c_str());
}

void SetLogFlush(LogFlushHook flush) { flushHook.store(flush); }

void FlushLog() {
  if (LogFlushHook hook = flushHook.load()) hook();
}
