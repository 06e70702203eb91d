#pragma once
// The admin timer thread "DX_AdminTimer": asks the console-update thread for a status refresh
// every 10 seconds for the whole life of the service, on the periodic threads' clock
// (service/TimerTicks.h).
#include <atomic>
#include <cstdint>
#include <functional>

#include "base/WorkerThread.h"

class TAdminTimerThread : public WorkerThread {
 public:
  // request: raises the console-update thread's flag.
  explicit TAdminTimerThread(std::function<void()> request);
  ~TAdminTimerThread() override;

 protected:
  void Execute() override;

 private:
  std::function<void()> request_;
  uint64_t last_;
};
