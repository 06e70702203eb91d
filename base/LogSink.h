#pragma once
// Event and error lines from every layer. The log lies above the settings, which themselves report
// errors, so the layers below it write through this sink: the log installs itself when it is
// created. Until then, and in programs without a log (unit tests, command-line switches), lines go
// to standard error with their line breaks replaced.
#include <string>

using LogEventHook = void (*)(const std::string& event, const std::string& description);
using LogErrorHook = void (*)(const std::string& description);

// Null hooks restore standard error.
void SetLogSink(LogEventHook event, LogErrorHook error);

void LogEvent(const std::string& event, const std::string& description);
void LogError(const std::string& description);
