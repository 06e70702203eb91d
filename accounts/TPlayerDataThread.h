#pragma once
// The player-data writer "DX_PlayerData": every 100 ms it writes what is queued for PlayerData.db.
#include "base/WorkerThread.h"

class TPlayerData;

class TPlayerDataThread : public WorkerThread {
 public:
  explicit TPlayerDataThread(TPlayerData& store);
  ~TPlayerDataThread() override;

 protected:
  void Execute() override;

 private:
  TPlayerData& store_;
};
