#include "service/TGUIThread.h"

#include "admin/Broadcasts.h"
#include "base/NetHelpers.h"
#include "base/TGUIUpdate.h"
#include "service/TListingThread.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

TGUIThread* GUIThread = nullptr;

namespace {

std::atomic<StatusRefreshHook> g_statusHook{nullptr};

void DefaultStatusRefresh() {
  GlobalVar->SetThreads(ProcessThreadCount());
  GlobalVar->SetMemory(static_cast<uint32_t>(ProcessWorkingSet() / 1024));
  BroadcastStatusUpdatePacket();
}

void Drain(TGUIUpdate* queue, void (*broadcast)(const std::string&, const std::string&)) {
  if (!queue) return;
  std::string command, key;
  while (queue->QueueNext(command, key)) broadcast(key, command);
}

}  // namespace

TGUIThread::TGUIThread() : WorkerThread({.ThreadName = "DX_GUI", .LoopName = "GUIThread", .PassFirst = true}) {
  Start();
}

TGUIThread::~TGUIThread() { Stop(); }

void TGUIThread::Execute() {
  // 1.
  Drain(AccountUpdates, &BroadcastAccountsUpdatePacket);
  Drain(AdminSessionUpdates, &BroadcastAdminConnectionsUpdatePacket);
  Drain(SessionUpdates, &BroadcastConnectionsUpdatePacket);
  Drain(RingGameUpdates, &BroadcastRingGamesUpdatePacket);
  Drain(TournamentUpdates, &BroadcastTournamentsUpdatePacket);
  // 2.
  if (RefreshDirectoryOn.exchange(false)) RequestListing(true);
  if (RefreshDirectoryOff.exchange(false)) RequestListing(false);
  // 3.
  if (RefreshStatus.exchange(false)) {
    StatusRefreshHook hook = g_statusHook.load();
    (hook ? hook : &DefaultStatusRefresh)();
  }
  // 4.
  if (SysVars::AdminTimeout->iValue() > 0) SendIdleAdminLogoutPacket();
}

void RequestStatusRefreshFlag() {
  if (TGUIThread* gui = GUIThread) {
    gui->RefreshStatus.store(true);
    gui->PauseEvent.SetEvent();
  }
}

void RequestDirectoryRefresh(bool online) {
  if (TGUIThread* gui = GUIThread) {
    (online ? gui->RefreshDirectoryOn : gui->RefreshDirectoryOff).store(true);
    gui->PauseEvent.SetEvent();
  }
}

void SetStatusRefreshHook(StatusRefreshHook hook) { g_statusHook.store(hook); }
