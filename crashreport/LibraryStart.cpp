/*
 * Switches the process's exception handling on and off, with one mutex and one flag making
 * repeated calls harmless no-ops.
 */
#include "crashreport/LibraryStart.h"

#include <mutex>

#include "crashreport/ExceptionHooks.h"
#include "crashreport/ExceptionRouting.h"
#include "crashreport/FreezeWatch.h"
#include "crashreport/ProcessTools.h"
#include "crashreport/SystemInfo.h"
#include "crashreport/ThreadNames.h"
#include "crashreport/TraceExport.h"
#include "crashreport/ThreadWalk.h"

namespace {
std::mutex g_libraryLock;
bool g_libraryInstalled = false;
}  // namespace

// The lock is held through every step, so a second caller returns only once setup has ended, and
// no step may call these functions on the same thread. The hooks go in last.
void InstallExceptionLibrary() {
  std::lock_guard<std::mutex> lock(g_libraryLock);
  if (g_libraryInstalled) return;
  g_libraryInstalled = true;
  RecordProgramStart();
  NameMainThread();
  // A predecessor that restarted into this process hands over its exception times first.
  TakeRestartHandover();
  ClearReportTempFolder();
  InstallThreadWalkSignal();
  StartExceptionThread();
  InstallTraceSignal();
  InstallExceptionHooks();
}

// Takes the hooks out before the exception thread stops, the reverse of their start.
void UninstallExceptionLibrary() {
  std::lock_guard<std::mutex> lock(g_libraryLock);
  if (!g_libraryInstalled) return;
  g_libraryInstalled = false;
  StopFreezeWatch();
  RemoveExceptionHooks();
  StopExceptionThread();
}

bool ExceptionLibraryInstalled() {
  std::lock_guard<std::mutex> lock(g_libraryLock);
  return g_libraryInstalled;
}
