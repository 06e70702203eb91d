#pragma once
// The player-data writer "DX_PlayerData": every 100 ms it writes what is queued for PlayerData.db;
// while nothing is queued (and no transaction waits to be copied) it sleeps until something is.
#include "base/WorkerThread.h"

class TPlayerData;

class TPlayerDataThread : public WorkerThread {
 public:
  explicit TPlayerDataThread(TPlayerData& store);
  ~TPlayerDataThread() override;

 protected:
  void Execute() override;
  uint32_t NextPassMs() override;

 private:
  TPlayerData& store_;
};
