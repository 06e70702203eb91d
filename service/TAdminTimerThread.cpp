#include "service/TAdminTimerThread.h"

#include "service/TimerTicks.h"

TAdminTimerThread::TAdminTimerThread(std::function<void()> request)
    : WorkerThread({"DX_AdminTimer", "AdminTimerThread", 1000, false, false}),
      request_(std::move(request)),
      last_(TimerTickMs()) {}

TAdminTimerThread::~TAdminTimerThread() { Stop(); }

void TAdminTimerThread::Execute() {
  // Advanced by whole periods, so the requests keep their rhythm after a late pass.
  if (TimerTickMs() - last_ >= 10000) {
    last_ += 10000;
    request_();
  }
}
