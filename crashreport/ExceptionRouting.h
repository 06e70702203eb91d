#pragma once
// Every exception the library catches ends here: the raising thread fills a fixed-size request,
// writes it through a pipe to the one handling thread "zubExcept - HandleExceptionThread" and
// waits until that thread has written the report. The handling thread builds the report (the
// exception, the failing thread's call stack, every other thread), appends it to the bug-report
// file, calls the registered handlers and wakes the raising thread.
//
// The request is written from signal handlers too: filling and writing it allocates nothing and
// takes no lock, and the wait is a futex on the requester's own stack.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "crashreport/StackWalker.h"

enum class TExceptType : uint8_t { etNormal, etFrozen, etHidden };
enum class TExceptSource : uint8_t {
  esManual, esAntiFreezeCheck, esBcbAbnormalProgramTermination, esSysUtilsShowException,
  esApplicationShowException, esApplicationHandleException, esCGI, esISAPI, esHttpExtension, esIntraweb,
  esTThreadSynchronize, esRuntimeError, esInitializePackage, esExceptProc, esSystemExceptionHandler, esHidden,
  esThreadFrame, esTThreadExecute, esUnhandledFilter
};
enum class TExceptPhase : uint8_t { epNotHandledYet, epQuickFiltering, epMainPhase, epPostProcessing, epCompleteReport };
enum class TSyncType : uint8_t { stDontSync, stTrySyncCallOnSuccess, stTrySyncCallAlways };

// One request, written to the pipe as one block (below PIPE_BUF, so writes never interleave).
struct ExceptionRequest {
  std::atomic<uint32_t>* Done;  // set to 1 (and woken) when handled; null in the stop sentinel
  uint32_t CallingThreadId;
  TExceptType ExceptType;
  TExceptSource Source;
  bool CanContinue;
  int Signal;  // 0 for a C++ exception
  int SignalCode;
  uintptr_t ExceptAddr;  // the faulting instruction, or the throw's first return address
  uintptr_t FaultAddress;  // the address a fault touched
  uintptr_t Rip, Rsp, Rbp;
  // The general registers of a fault (kRegisterNames order); HasContext tells they are there.
  bool HasContext;
  uint64_t Registers[17];
  uint64_t ErrorCode;  // the page-fault error code (bit 1: a write)
  ThreadStackBounds Stack;  // the faulting thread's own stack, where its walk ends
  // A signal that a process sent (kill, sigqueue, tgkill) rather than a fault of the thread's
  // own: the sender, its user and its command name.
  bool Sent;
  int SenderPid;
  uint32_t SenderUid;
  char SenderName[16];
  const void* const* Frames;  // a C++ exception's recorded return addresses
  int FrameCount;
  char ClassName[128];
  // The class and its ancestors, comma-separated, for the settings' class filters.
  char Ancestry[512];
  char Message[480];
  std::string* ReportOut;  // receives the report text, or null
  bool TraceRequest;  // not an exception: start the trace of every thread (TraceExport.h)
  int32_t TraceLimit;
};
static_assert(sizeof(ExceptionRequest) <= 4096, "a request is written in one piece");

// The registers of a fault's context as the report lists them.
constexpr const char* kRegisterNames[17] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi", "r8",  "r9", "r10",
                                            "r11", "r12", "r13", "r14", "r15", "rip", "rsp", "rbp"};

// Hands a request to the handling thread and waits for its end (in place when the handling
// thread does not run). Async-signal-safe.
void RouteExceptionRequest(ExceptionRequest& request);

// Routes the C++ exception being handled in the calling thread (its class, message and throw
// stack), from the given place.
void RouteCurrentException(TExceptSource source, bool canContinue);

void StartExceptionThread();
void StopExceptionThread();
// The id of the handling thread, 0 when none runs.
uint32_t ExceptionThreadId();

// Where reports go: appended to this file (default: the "BugRepFile" setting, "bugreport.txt"
// beside the program; SetBugReportFallbackFolder names where they go when that folder cannot be
// written), and a line naming it on standard error.
void SetBugReportFile(const std::string& path);
std::string BugReportFile();
// Notes where the reports go for a fault whose report cannot allocate (after each change of the
// file, of the fallback folder or of the settings).
void RememberReportFiles();
// Called with the error log's line for each report of an exception the process survives ("An
// exception report was written to " + path, or "An exception report could not be written to " +
// each place tried and why) and for the library's other lines (a thread loop that throws again
// and again); the service logs them. A fault's line goes through the fault line writer instead
// (EmergencyReport.h), from the faulting thread: the process ends right after.
void SetReportLineHook(std::function<void(const std::string& line)> hook);
// Calls that hook (nothing when none is set).
void TellReportLine(const std::string& line);

class TIZEException;

// Handlers called by the handling thread for each exception in the phase they were registered
// for (the exception's GetPhase); a handler that sets handled ends the phase's calls. Handlers of
// epCompleteReport run once the report is complete. An exception whose filter says "no
// handlers" calls none.
using TExceptEvent = std::function<void(TIZEException& exception, bool& handled)>;
int RegisterExceptionHandler(TExceptEvent handler, TExceptPhase phase = TExceptPhase::epMainPhase);
void UnregisterExceptionHandler(int id);
// Runs the handlers of the exception's current phase (when it calls handlers); after the main
// phase handled goes back to false, so that later phases still run.
void FireRegisteredHandlers(TIZEException& exception, bool& handled);

// The UTC times (seconds since 1601-01-01) of the last ten exceptions, newest first.
void RecentExceptionTimes(int64_t out[10]);
// Taken over from the process that restarted into this one.
void SetRecentExceptionTimes(const int64_t times[10]);

// Asks the handling thread to start the trace thread with this size limit; does not wait.
// Async-signal-safe. False when no handling thread runs.
bool PostTraceRequest(int32_t sizeLimit);
// AutoRestart/AutoClose: 0 never, 1 always, above 1 when ten exceptions lie within that many seconds.
bool AutoActionDue(int value);
int64_t UtcSeconds();

// The out-of-memory reserve: address space given back before a report is made, taken again after.
void ReserveMemoryInsurance();
void ReleaseMemoryInsurance();
