/*
 * Runs the store's queue writer: a pass writes only when one is due.
 */
#include "accounts/TPlayerDataThread.h"

#include "accounts/TPlayerData.h"

TPlayerDataThread::TPlayerDataThread(TPlayerData& store)
    : WorkerThread({.ThreadName = "DX_PlayerData", .LoopName = "PlayerDataThread", .IntervalMs = 100}),
      store_(store) {}

// Stopped here, while Execute and store_ still exist for the loop.
TPlayerDataThread::~TPlayerDataThread() { Stop(); }

void TPlayerDataThread::Execute() {
  if (store_.WriterPassDue()) store_.WriteQueue(false);
}

uint32_t TPlayerDataThread::NextPassMs() { return store_.WriterMaySleep() ? kUntilWoken : options().IntervalMs; }
