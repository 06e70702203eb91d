#pragma once
// The thread "DX_GameList": once a second it pushes the lobby changes that GameListManager
// collected: a full grid when one was asked for, else the rows of the games named; the waiting
// lists of tournaments; and, every fifth pass, their player lists. It runs while the game server
// runs.
#include "base/WorkerThread.h"

class TGameListThread : public WorkerThread {
 public:
  TGameListThread();
  ~TGameListThread() override;

 protected:
  void Execute() override;

 private:
  void Pass();
  int passes_ = 0;  // the thread's own
};

// The game server's steps.
void StartGameListThread();
void StopGameListThread();
