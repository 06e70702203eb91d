#pragma once
// The thread "DX_Logins": once a second, when a login or a logout was queued, one broadcast of the
// logged-in players list (TLoginsManager); with nothing queued it sleeps until something is. It
// runs while the game server runs.
#include <memory>

#include "base/WorkerThread.h"

class TLoginsManager;

class TLoginsThread : public WorkerThread {
 public:
  explicit TLoginsThread(std::shared_ptr<TLoginsManager> manager);
  ~TLoginsThread() override;

 protected:
  void Execute() override;
  uint32_t NextPassMs() override;

 private:
  std::shared_ptr<TLoginsManager> manager_;
};

// The game server's steps: the thread starts with the list that CreateLoginsManager made; the stop
// ends the thread (terminate, wake, wait) and then drops the list.
void StartLoginsThread();
void StopLoginsThread();
