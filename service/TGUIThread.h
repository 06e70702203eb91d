#pragma once
// "DX_GUI", the console-update thread, from the service's start to its stop: each pass (the first
// at once, then one a second or when woken) it turns the five live-view queues into console
// broadcasts, posts or withdraws the directory listing when asked, runs a requested status refresh
// and logs idle administrators out. It is the only caller of the console's broadcasts and of the
// status refresh, so no two reports ever overlap.
#include <atomic>

#include "base/WorkerThread.h"

class TGUIThread : public WorkerThread {
 public:
  TGUIThread();  // starts at once
  ~TGUIThread() override;

  // Requests any thread may raise; this thread clears each when it acts on it (a request raised
  // while it is being served may merge with it).
  std::atomic<bool> RefreshStatus{false};
  std::atomic<bool> RefreshDirectoryOn{false};
  std::atomic<bool> RefreshDirectoryOff{false};

 protected:
  void Execute() override;
};

extern TGUIThread* GUIThread;

// Raise a request on the console-update thread when it exists (the thread is then woken, so that
// the request is served at once rather than within the second).
void RequestStatusRefreshFlag();
void RequestDirectoryRefresh(bool online);

// The status refresh that the pipe's status report provides; until it is installed, the refresh
// records the process's thread count and memory (the traffic line shows them) and tells the consoles.
using StatusRefreshHook = void (*)();
void SetStatusRefreshHook(StatusRefreshHook hook);
