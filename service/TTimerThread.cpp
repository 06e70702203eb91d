#include "service/TTimerThread.h"

#include <cstdlib>
#include <stdexcept>

#include "base/Clock.h"
#include "base/DateText.h"
#include "base/TextHelpers.h"
#include "log/TCallbackManager.h"
#include "platform/ProcessLimits.h"
#include "service/DailyExpiry.h"
#include "service/ServiceShell.h"
#include "service/TListingThread.h"
#include "service/TimerJobs.h"
#include "service/TimerTicks.h"
#include "sessions/SessionSweeps.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

TTimerThread* TimerThread = nullptr;

namespace {

int64_t IntervalMs(TSysVar* seconds) { return static_cast<int64_t>(seconds->iValue()) * 1000; }

}  // namespace

TTimerThread::TTimerThread() : WorkerThread({.ThreadName = "DX_Timer", .LoopName = "TimerThread"}) {
  const uint64_t now = TimerTickMs();
  callbackClock_ = trafficClock_ = tenSecondClock_ = sixtySecondClock_ = listingClock_ = now;
  lastCallbackInterval_ = IntervalMs(SysVars::CallbackTimer);
  lastTrafficInterval_ = IntervalMs(SysVars::TrafficInterval);
  // CARDHALL_TIMER_FAULTS=n: the first n passes fail, so that tests can see the loop's error lines
  // and the loop going on.
  if (const char* faults = std::getenv("CARDHALL_TIMER_FAULTS")) faultsLeft_ = TextToInt(faults, 0);
  Start();
}

TTimerThread::~TTimerThread() { Stop(); }

void TTimerThread::Execute() {
  struct Counted {
    std::atomic<uint64_t>& passes;
    ~Counted() { ++passes; }
  } counted{passes_};
  if (faultsLeft_ > 0) {
    --faultsLeft_;
    throw std::runtime_error("Injected timer fault");
  }
  using namespace SysVars;
  const uint64_t now = TimerTickMs();
  // 1. The timer callback; a changed interval restarts its clock.
  const int64_t callbackInterval = IntervalMs(CallbackTimer);
  if (callbackInterval != lastCallbackInterval_) {
    lastCallbackInterval_ = callbackInterval;
    callbackClock_ = now;
  }
  if (callbackInterval > 0 && now - callbackClock_ >= static_cast<uint64_t>(callbackInterval)) {
    if (CallbackEnable->bValue()) CallbackManager->QueueAdd("Event=Timer");
    callbackClock_ += static_cast<uint64_t>(callbackInterval);
  }
  // 2. The traffic line.
  const int64_t trafficInterval = IntervalMs(TrafficInterval);
  if (trafficInterval != lastTrafficInterval_) {
    lastTrafficInterval_ = trafficInterval;
    trafficClock_ = now;
  }
  if (trafficInterval > 0 && now - trafficClock_ >= static_cast<uint64_t>(trafficInterval)) {
    LogTraffic();
    trafficClock_ += static_cast<uint64_t>(trafficInterval);
  }
  // 3. Every 10 seconds: the tournament clock on a new minute, the daily expiry on a new date.
  if (now - tenSecondClock_ > 9999) {
    TDateParts parts;
    DecodeDateTime(Now(), parts);
    if (parts.Minute != lastMinute_) {
      lastMinute_ = parts.Minute;
      TourneyMinuteJobs();
      const TDateTime today = Today();
      if (today != LastExpiryDate.load()) {
        RunDailyExpiry();
        LastExpiryDate.store(today);
      }
    }
    tenSecondClock_ += 10000;
  }
  // 4. Every 60 seconds: the sweeps, the inactive player sessions before the connections, then the
  // free memory back to the system.
  if (now - sixtySecondClock_ > 59999) {
    KillInactiveSessions();
    SweepConnections();
    platform::ReturnFreeMemory();
    sixtySecondClock_ += 60000;
  }
  // 5. Every 180 seconds: the directory listing.
  if (now - listingClock_ > 179999) {
    RequestListing(true);
    listingClock_ += 180000;
  }
}

void StartTimerThread() {
  if (!TimerThread) TimerThread = new TTimerThread;
}

void StopTimerThread() {
  TTimerThread* thread = TimerThread;
  TimerThread = nullptr;
  delete thread;  // terminate, wake, wait
}
