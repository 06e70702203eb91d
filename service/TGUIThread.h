#pragma once
// The console-update thread "DX_GUI": runs for the whole life of the service and is the only
// thread that runs the status refresh, so status reports never overlap. Any thread raises the
// request flag; the thread clears it when it acts (a request raised meanwhile may be merged with
// the one being served). Its first pass runs at once, then one pass a second.
//
// Its other duties (the live-view queues into console broadcasts, the directory listing requests
// and the idle administrators) come with the periodic threads.
#include <atomic>

#include "base/WorkerThread.h"

class TGUIThread : public WorkerThread {
 public:
  TGUIThread();
  ~TGUIThread() override;

  // Run a status refresh on the next pass.
  std::atomic<bool> RefreshStatus{false};

 protected:
  void Execute() override;
};
