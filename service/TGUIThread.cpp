#include "service/TGUIThread.h"

#include "service/StatusReport.h"

TGUIThread::TGUIThread() : WorkerThread({"DX_GUI", "GUIThread", 1000, true, false}) {}

TGUIThread::~TGUIThread() { Stop(); }

void TGUIThread::Execute() {
  if (RefreshStatus.exchange(false)) ::RefreshStatus();
}
