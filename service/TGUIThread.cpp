/*
 * Each pass empties the live-view queues into console broadcasts, then serves the raised request
 * flags, and last logs out idle administrators if AdminTimeout is above 0.
 */
#include "service/TGUIThread.h"

#include <string>

#include "admin/Broadcasts.h"
#include "base/TGUIUpdate.h"
#include "service/StatusReport.h"
#include "service/TListingThread.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// Runs until the queue is empty; a queue that does not exist is skipped. The queue yields command
// before key, the broadcast takes key first.
void Drain(TGUIUpdate* queue, void (*broadcast)(const std::string&, const std::string&)) {
  if (!queue) return;
  std::string command, key;
  while (queue->QueueNext(command, key)) broadcast(key, command);
}

}  // namespace

TGUIThread::TGUIThread() : WorkerThread({"DX_GUI", "GUIThread", 1000, true, false}) {}

TGUIThread::~TGUIThread() { Stop(); }

void TGUIThread::Execute() {
  // 1. The live views, in this order.
  Drain(AccountUpdates, &BroadcastAccountsUpdatePacket);
  Drain(AdminSessionUpdates, &BroadcastAdminConnectionsUpdatePacket);
  Drain(SessionUpdates, &BroadcastConnectionsUpdatePacket);
  Drain(RingGameUpdates, &BroadcastRingGamesUpdatePacket);
  Drain(TournamentUpdates, &BroadcastTournamentsUpdatePacket);
  // 2.
  if (RefreshDirectoryOn.exchange(false)) RequestListing(true);
  // The exchange clears the flag before the work starts, so a request raised during it stays for
  // the next pass.
  if (RefreshDirectoryOff.exchange(false)) RequestListing(false);
  // 3.
  if (RefreshStatus.exchange(false)) ::RefreshStatus();
  // 4.
  if (SysVars::AdminTimeout->iValue() > 0) SendIdleAdminLogoutPacket();
}
