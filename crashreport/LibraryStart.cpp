#include "crashreport/LibraryStart.h"

#include <mutex>

#include "crashreport/ExceptionHooks.h"
#include "crashreport/ExceptionRouting.h"
#include "crashreport/ThreadNames.h"
#include "crashreport/ThreadWalk.h"

namespace {
std::mutex g_lock;
bool g_installed = false;
}  // namespace

void InstallExceptionLibrary() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_installed) return;
  g_installed = true;
  InstallThreadWalkSignal();
  StartExceptionThread();
  InstallExceptionHooks();
}

void UninstallExceptionLibrary() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_installed) return;
  g_installed = false;
  RemoveExceptionHooks();
  StopExceptionThread();
}

bool ExceptionLibraryInstalled() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_installed;
}
