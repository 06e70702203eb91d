#pragma once
// The console-update thread "DX_GUI": runs for the whole life of the service. Each pass (the first
// at once, then one a second) it turns the five live-view queues into console broadcasts, posts or
// withdraws the directory listing when asked, runs a requested status refresh and logs idle
// administrators out. It is the only thread that runs the status refresh and the console's
// broadcasts, so status reports never overlap. Any thread raises a request flag; the thread clears
// it when it acts (a request raised meanwhile may be merged with the one being served).
#include <atomic>

#include "base/WorkerThread.h"

class TGUIThread : public WorkerThread {
 public:
  TGUIThread();
  ~TGUIThread() override;

  // Run a status refresh on the next pass.
  std::atomic<bool> RefreshStatus{false};
  // Post the directory listing (RequestListing true) / withdraw it (false) on the next pass.
  std::atomic<bool> RefreshDirectoryOn{false};
  std::atomic<bool> RefreshDirectoryOff{false};

 protected:
  void Execute() override;
};
