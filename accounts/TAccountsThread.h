#pragma once
// The accounts writer "DX_Accounts": every 100 ms it writes what is queued for Accounts.db; while
// nothing is queued it sleeps until something is.
#include "base/WorkerThread.h"

class TAccountsManager;

class TAccountsThread : public WorkerThread {
 public:
  explicit TAccountsThread(TAccountsManager& manager);
  ~TAccountsThread() override;

 protected:
  void Execute() override;
  uint32_t NextPassMs() override;

 private:
  TAccountsManager& manager_;
};
