#include "accounts/AccountsBatch.h"

#include <mutex>

#include "accounts/TAccountsManager.h"

namespace {

std::recursive_mutex& MoneyLock() {
  static std::recursive_mutex lock;
  return lock;
}

thread_local int t_depth = 0;
thread_local std::vector<AccountsRecord> t_records;

}  // namespace

AccountsBatch::AccountsBatch() {
  MoneyLock().lock();
  ++t_depth;
}

AccountsBatch::~AccountsBatch() {
  // Queued before the money lock goes, so groups reach the queue in the order of their changes; the
  // thread keeps the group's buffer for its next batch.
  if (--t_depth == 0 && !t_records.empty()) AccountsManager->QueueGroupFrom(t_records);
  MoneyLock().unlock();
}

bool AccountsBatch::Collect(AccountsRecord& record) {
  if (t_depth == 0) return false;
  t_records.push_back(std::move(record));
  return true;
}

bool AccountsBatch::Active() { return t_depth > 0; }
