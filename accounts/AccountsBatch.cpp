#include "accounts/AccountsBatch.h"

#include "accounts/TAccountsManager.h"
#include "platform/AdaptiveMutex.h"

namespace {

// The money lock. Every rebuy of every table takes it for about a microsecond: a thread that finds
// it held spins a little before it sleeps. A thread takes it once for its outermost batch (t_depth
// counts the nesting), so it need not be recursive.
platform::AdaptiveMutex& MoneyLock() {
  // Never freed: threads may move money until the process ends.
  static platform::AdaptiveMutex* lock = new platform::AdaptiveMutex;
  return *lock;
}

thread_local int t_depth = 0;
thread_local std::vector<AccountsRecord> t_records;
// Player and house rows' values the queue gave back (a newer row of the same key took their place),
// and the balance texts a BalancesOnly record gave back.
thread_local std::vector<std::vector<std::string>> t_spareRows[3];
constexpr size_t kMaxSpareRows = 16;

std::vector<std::vector<std::string>>* SparesOf(AccountsRecordKind kind) {
  if (kind == AccountsRecordKind::PlayerUpdate) return &t_spareRows[0];
  if (kind == AccountsRecordKind::HouseUpdate) return &t_spareRows[1];
  return nullptr;
}

std::vector<std::vector<std::string>>* SparesOf(const AccountsRecord& r) {
  return r.BalancesOnly ? &t_spareRows[2] : SparesOf(r.Kind);
}

void TakeSpare(std::vector<std::vector<std::string>>* spares, std::vector<std::string>& out) {
  if (!spares || spares->empty() || !out.empty()) return;
  out.swap(spares->back());
  spares->pop_back();
}

}  // namespace

AccountsBatch::AccountsBatch() {
  if (t_depth == 0) MoneyLock().lock();
  ++t_depth;
}

AccountsBatch::~AccountsBatch() {
  // Queued before the money lock goes, so groups reach the queue in the order of their changes; the
  // thread keeps the group's buffer for its next batch, and frees the values its updates replaced
  // in the queue once the lock is free for the other tables.
  if (--t_depth > 0) return;
  const bool queued = !t_records.empty();
  if (queued) AccountsManager->QueueGroupFrom(t_records);
  MoneyLock().unlock();
  if (!queued) return;
  // A record the queue merged holds the values it replaced: kept for the thread's next rows.
  for (AccountsRecord& r : t_records) {
    std::vector<std::vector<std::string>>* spares = SparesOf(r);
    if (spares && !r.Values.empty() && spares->size() < kMaxSpareRows) spares->push_back(std::move(r.Values));
  }
  t_records.clear();
}

bool AccountsBatch::Collect(AccountsRecord& record) {
  if (t_depth == 0) return false;
  t_records.push_back(std::move(record));
  return true;
}

bool AccountsBatch::Active() { return t_depth > 0; }

void AccountsBatch::TakeSpareValues(AccountsRecordKind kind, std::vector<std::string>& out) {
  TakeSpare(SparesOf(kind), out);
}

void AccountsBatch::TakeSpareBalances(std::vector<std::string>& out) { TakeSpare(&t_spareRows[2], out); }

AccountsBatch::MoneyHold::MoneyHold() {
  if (t_depth == 0) MoneyLock().lock();
  ++t_depth;
}

AccountsBatch::MoneyHold::~MoneyHold() {
  if (--t_depth == 0) MoneyLock().unlock();
}
