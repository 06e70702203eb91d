#pragma once
// "DX_Timer": the clock-driven work of the online game server, one pass a second: the timer
// callback, the traffic line, the tournament clock on each new minute, the daily expiry on each new
// date, the session and connection sweeps (and the free memory back to the system) every 60
// seconds and the directory listing every 180.
//
// Its clocks are the periodic threads' millisecond clock (service/TimerTicks.h), all started when
// the thread is made; each advances by whole intervals rather than being reset to now, so a late
// pass is followed by catch-up passes.
#include <atomic>
#include <cstdint>

#include "base/WorkerThread.h"

class TTimerThread : public WorkerThread {
 public:
  // Made and started by the game server's start; stopped and freed by its stop.
  TTimerThread();
  ~TTimerThread() override;
  // Passes run so far, failed ones included (tests wait for a pass through it).
  uint64_t PassCount() const { return passes_.load(); }

 protected:
  void Execute() override;

 private:
  uint64_t callbackClock_, trafficClock_, tenSecondClock_, sixtySecondClock_, listingClock_;
  int lastMinute_ = 60;  // no minute: the first check always sees a new one
  int64_t lastCallbackInterval_, lastTrafficInterval_;
  int faultsLeft_ = 0;  // passes that fail on purpose (tests of the real binary)
  std::atomic<uint64_t> passes_{0};
};

// The game server's timer thread; null while offline.
extern TTimerThread* TimerThread;
void StartTimerThread();
void StopTimerThread();
