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

// Puts every line logged so far into the log's files now (the log's writer otherwise does so within
// its interval). A store calls it before a commit, so that whatever a kill leaves stored has its log
// lines in the files. Nothing without a log.
using LogFlushHook = void (*)();
void SetLogFlush(LogFlushHook flush);
void FlushLog();

void LogEvent(const std::string& event, const std::string& description);
void LogError(const std::string& description);
