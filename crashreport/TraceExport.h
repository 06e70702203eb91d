#pragma once
// Reports beyond one exception: the hidden report of every thread made on request, its export to
// another process, and the hand-over from a process that restarts itself to its successor.
//
// Another process asks for the trace with a signal (TraceSignal(), its value the size limit)
// after creating the shared-memory object TraceMappingName(pid) of at least that many bytes; the
// trace thread "zubExcept - TraceProcessThread" writes the report there as UTF-8 with a
// terminating NUL, its first byte last, so that a non-zero first byte means the text is whole.
#include <sys/types.h>

#include <cstdint>
#include <string>

// The complete report of the process's present state, made in the calling thread.
std::string HiddenBugReport();

// The trace: names the calling thread, makes the hidden report and writes it into the trace
// mapping (cut to sizeLimit - 1 bytes and a NUL; nothing below 1). Returns 0.
extern "C" int32_t zubTraceProcess(int32_t sizeLimit);

// Runs zubTraceProcess in a new thread (the handling thread does this on a trace request).
void StartTraceThread(int32_t sizeLimit);

int TraceSignal();
void InstallTraceSignal();
// "/zubTraceProcessMap$" + the process id in hexadecimal; the plain "/zubTraceProcessMap" is
// tried when that one does not exist.
std::string TraceMappingName(pid_t pid);

// The requesting side: creates the mapping, signals the process and waits for the text; empty
// when none came within the time.
std::string RequestProcessTrace(pid_t pid, int32_t sizeLimit, int timeoutMs);

// The restart hand-over: an 88-byte object "/zubExceptRestart$" + the new process's id in
// hexadecimal, holding the old process's id, a reserved 32-bit field and the times of the ten
// recent exceptions. The old process offers it before it ends; the new one takes it at start
// (waiting for the old one to end), removes it and counts its exceptions on from those times.
std::string RestartMappingName(pid_t pid);
bool OfferRestartHandover(pid_t newPid, pid_t oldPid);
void TakeRestartHandover();
