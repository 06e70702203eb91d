#include "service/TAdminTimerThread.h"

#include "service/TGUIThread.h"
#include "service/TimerTicks.h"

TAdminTimerThread* AdminTimerThread = nullptr;

TAdminTimerThread::TAdminTimerThread()
    : WorkerThread({.ThreadName = "DX_AdminTimer", .LoopName = "AdminTimerThread"}), clock_(TimerTickMs()) {
  Start();
}

TAdminTimerThread::~TAdminTimerThread() { Stop(); }

void TAdminTimerThread::Execute() {
  if (TimerTickMs() - clock_ < 10000) return;
  if (TGUIThread* gui = GUIThread) gui->RefreshStatus.store(true);
  clock_ += 10000;
}
