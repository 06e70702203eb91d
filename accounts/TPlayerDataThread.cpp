#include "accounts/TPlayerDataThread.h"

#include "accounts/TPlayerData.h"

TPlayerDataThread::TPlayerDataThread(TPlayerData& store)
    : WorkerThread({.ThreadName = "DX_PlayerData", .LoopName = "PlayerDataThread", .IntervalMs = 100}),
      store_(store) {}

TPlayerDataThread::~TPlayerDataThread() { Stop(); }

void TPlayerDataThread::Execute() { store_.WriteQueue(false); }
