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
  // thread keeps the group's buffer for its next batch, and frees the values its updates replaced
  // in the queue once the lock is free for the other tables.
  const bool queued = --t_depth == 0 && !t_records.empty();
  if (queued) AccountsManager->QueueGroupFrom(t_records);
  MoneyLock().unlock();
  if (queued) t_records.clear();
}

bool AccountsBatch::Collect(AccountsRecord& record) {
  if (t_depth == 0) return false;
  t_records.push_back(std::move(record));
  return true;
}

bool AccountsBatch::Active() { return t_depth > 0; }
