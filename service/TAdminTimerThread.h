#pragma once
// "DX_AdminTimer": asks the console-update thread for a status refresh every 10 seconds, from the
// service's start to its stop.
#include <cstdint>

#include "base/WorkerThread.h"

class TAdminTimerThread : public WorkerThread {
 public:
  TAdminTimerThread();  // starts at once
  ~TAdminTimerThread() override;

 protected:
  void Execute() override;

 private:
  uint64_t clock_;
};

extern TAdminTimerThread* AdminTimerThread;
