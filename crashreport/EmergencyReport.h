#pragma once
// The report of a fault that the handling thread cannot make: the allocator is unusable (the
// thread faulted inside malloc and holds its lock, on which the handling thread would wait for
// ever), the handling thread faulted itself, or its report stood still. The faulting thread
// composes it in memory set aside at load, with system calls only (no allocation, no lock): the
// header with the exception, the thread's return addresses with their modules and symbols, the
// registers and the modules. What needs memory (the other threads, source files and lines,
// demangled names, the checksums) is left out, and the report says so. It is appended to the
// report file, or to the fallback file when that cannot be written whole (a full disk: a part
// written is cut off again), and a line goes to the error log saying where, or why nowhere.
#include <cstdint>
#include <string>

struct ExceptionRequest;

// Where reports go (the file, and the one used when that cannot be opened), remembered ahead of a
// fault that cannot allocate.
void SetEmergencyReportFiles(const std::string& file, const std::string& fallbackFile);
// The error log's writer for such a fault: it must neither allocate nor lock. Null removes it.
using FaultLineWriter = void (*)(const char* line);
void SetFaultLineWriter(FaultLineWriter writer);
FaultLineWriter CurrentFaultLineWriter();

// Notes the local time's offset from UTC, where localtime may still be called (at start and
// after each report): the report's date and the log's line are written without it.
void NoteLocalTimeOffset();
int64_t LocalTimeOffsetSeconds();
// The civil date and time of seconds since 1970 (no time zone applied).
struct CivilTime {
  int year, month, day, hour, minute, second;
};
CivilTime CivilTimeOf(int64_t seconds);

// Composes and writes the report of the fault in the request, in the faulting thread; reason
// tells why it is short. The path it went to, or null. Async-signal-safe; one at a time.
const char* WriteEmergencyReport(const ExceptionRequest& request, const char* reason);

// The report's class name of a fault signal ("EAccessViolation (SIGSEGV)").
const char* FaultClass(int signal);
