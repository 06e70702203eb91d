/*
 * Each pass asks the manager whether a write is due; the destructor stops the loop first, while
 * Execute's object and its manager reference still exist.
 */
#include "accounts/TAccountsThread.h"

#include "accounts/TAccountsManager.h"

TAccountsThread::TAccountsThread(TAccountsManager& manager)
    : WorkerThread({.ThreadName = "DX_Accounts", .LoopName = "AccountsThread", .IntervalMs = 100}),
      manager_(manager) {}

TAccountsThread::~TAccountsThread() { Stop(); }

void TAccountsThread::Execute() {
  if (manager_.WriterPassDue()) manager_.WriteQueue(false);
}

uint32_t TAccountsThread::NextPassMs() { return manager_.WriterMaySleep() ? kUntilWoken : options().IntervalMs; }
