/*
 * Drives the logins manager from one thread and ties their lifetimes together: starting makes a
 * manager if there is none yet, stopping ends the thread before the manager is dropped. Execute
 * broadcasts when a pass is due and a queue holds something; NextPassMs chooses between the usual
 * interval and sleeping until woken.
 */
#include "sessions/TLoginsThread.h"

#include <mutex>

#include "sessions/TLoginsManager.h"

namespace {

std::mutex g_loginsThreadLock;
std::unique_ptr<TLoginsThread> g_loginsThread;

}  // namespace

TLoginsThread::TLoginsThread(std::shared_ptr<TLoginsManager> manager)
    : WorkerThread({"DX_Logins", "LoginsThread"}), manager_(std::move(manager)) {}

TLoginsThread::~TLoginsThread() {
  Stop();
  // The manager keeps a pointer to this thread's PauseEvent. It has to forget it here, or a later
  // login would set an event that is gone.
  if (manager_) manager_->ForgetThread();
}

void TLoginsThread::Execute() {
  if (manager_ && manager_->ThreadPassDue() && manager_->QueueReady()) manager_->BroadcastLogins();
}

uint32_t TLoginsThread::NextPassMs() {
  return manager_ && manager_->ThreadMaySleep(PauseEvent) ? kUntilWoken : options().IntervalMs;
}

void StartLoginsThread() {
  std::lock_guard<std::mutex> guard(g_loginsThreadLock);
  if (g_loginsThread) return;
  std::shared_ptr<TLoginsManager> manager = LoginsManager();
  if (!manager) {
    CreateLoginsManager();
    manager = LoginsManager();
  }
  g_loginsThread = std::make_unique<TLoginsThread>(std::move(manager));
  g_loginsThread->Start();
}

void StopLoginsThread() {
  std::unique_ptr<TLoginsThread> thread;
  {
    std::lock_guard<std::mutex> guard(g_loginsThreadLock);
    thread.swap(g_loginsThread);
  }
  thread.reset();  // terminate, wake, wait
  FreeLoginsManager();
}
