#include "accounts/AccountsBatch.h"

#include <time.h>

#include <atomic>

#include <algorithm>

#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "base/TMREWLock.h"

namespace {

// The money lock: shared by the batches of named accounts, held alone by every other batch (and by
// the writer when it takes the queue); a waiting sole holder goes before newly arriving sharers. A
// thread takes it once for its outermost batch (t_depth counts the nesting).
TMREWLock& MoneyLock() {
  // Never freed: threads may move money until the process ends.
  static TMREWLock* lock = new TMREWLock;
  return *lock;
}

thread_local int t_depth = 0;
// MoneyHolds among them (the writer's, which queue nothing).
thread_local int t_holds = 0;
thread_local bool t_shared = false;
// The accounts a shared batch holds, in the order their locks were taken.
thread_local std::vector<TAccountData*> t_held;

// The measuring (MeasureMoneyLock): one relaxed load per hold while off.
std::atomic<bool> g_measure{false};
std::atomic<uint64_t> g_holds{0}, g_heldNs{0}, g_waitedNs{0};
thread_local uint64_t t_lockedAt = 0;

uint64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void TakeMoneyLock(bool shared) {
  if (shared)
    MoneyLock().BeginRead();
  else
    MoneyLock().BeginWrite();
}

void LockMoney(bool shared) {
  t_shared = shared;
  if (!g_measure.load(std::memory_order_relaxed)) {
    TakeMoneyLock(shared);
    t_lockedAt = 0;
    return;
  }
  const uint64_t asked = NowNs();
  TakeMoneyLock(shared);
  t_lockedAt = NowNs();
  g_waitedNs.fetch_add(t_lockedAt - asked, std::memory_order_relaxed);
}

void UnlockMoney() {
  if (t_lockedAt != 0) {
    g_heldNs.fetch_add(NowNs() - t_lockedAt, std::memory_order_relaxed);
    g_holds.fetch_add(1, std::memory_order_relaxed);
  }
  if (t_shared)
    MoneyLock().EndRead();
  else
    MoneyLock().EndWrite();
}
thread_local std::vector<AccountsRecord> t_records;
// The batch's transactions: the first t_transactionCount slots (the queue gives back free slots in
// their places, so they keep their buffers).
thread_local std::vector<PlayerDataRecord> t_transactions;
thread_local size_t t_transactionCount = 0;
// The batch's event lines, as the event file will hold them (the buffer keeps its room).
thread_local std::string t_lines;
// Player and house rows' values the queue gave back (a newer row of the same key took their place),
// and the balance texts a BalancesOnly record gave back.
thread_local std::vector<std::vector<std::string>> t_spareRows[3];
constexpr size_t kMaxSpareRows = 16;

std::vector<std::vector<std::string>>* SparesOf(AccountsRecordKind kind) {
  if (kind == AccountsRecordKind::PlayerUpdate) return &t_spareRows[0];
  if (kind == AccountsRecordKind::HouseUpdate || kind == AccountsRecordKind::HouseAdd) return &t_spareRows[1];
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
  if (t_depth == 0) LockMoney(false);
  ++t_depth;
}

AccountsBatch::AccountsBatch(std::span<TAccountData* const> accounts) {
  if (t_depth++ > 0) return;
  LockMoney(true);
  t_held.clear();
  for (TAccountData* a : accounts)
    if (a) t_held.push_back(a);
  std::sort(t_held.begin(), t_held.end());
  t_held.erase(std::unique(t_held.begin(), t_held.end()), t_held.end());
  for (TAccountData* a : t_held) a->Lock.BeginWrite();
}

AccountsBatch::~AccountsBatch() {
  // Queued before the money lock goes, so groups reach the queue in the order of their changes; the
  // thread keeps the group's buffer for its next batch, and frees the values its updates replaced
  // in the queue once the lock is free for the other tables.
  if (--t_depth > 0) return;
  const bool queued = !t_records.empty();
  if (queued || t_transactionCount > 0 || !t_lines.empty())
    AccountsManager->QueueGroupFrom(t_records, t_transactions, t_transactionCount, t_lines);
  t_transactionCount = 0;
  t_lines.clear();
  // Queued: the accounts may change again, elsewhere too.
  for (auto it = t_held.rbegin(); it != t_held.rend(); ++it) (*it)->Lock.EndWrite();
  t_held.clear();
  UnlockMoney();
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

bool AccountsBatch::CollectTransaction(const AccountTransactionView& t) {
  if (t_depth == 0) return false;
  if (t_transactionCount == t_transactions.size()) t_transactions.emplace_back();
  t_transactions[t_transactionCount++].Set(PlayerDataRecordKind::AddTransaction, t.Date, t.Player, t.Currency,
                                           t.Change, t.Balance, t.Source);
  return true;
}

bool AccountsBatch::CollectEventLine(std::string_view line) {
  if (t_depth == 0 || t_holds > 0) return false;
  t_lines.append(line);
  return true;
}

bool AccountsBatch::Active() { return t_depth > 0; }

void AccountsBatch::TakeSpareValues(AccountsRecordKind kind, std::vector<std::string>& out) {
  TakeSpare(SparesOf(kind), out);
}

void AccountsBatch::TakeSpareBalances(std::vector<std::string>& out) { TakeSpare(&t_spareRows[2], out); }

AccountsBatch::MoneyHold::MoneyHold() {
  if (t_depth == 0) LockMoney(false);
  ++t_depth;
  ++t_holds;
}

AccountsBatch::MoneyHold::~MoneyHold() {
  --t_holds;
  if (--t_depth == 0) UnlockMoney();
}

void AccountsBatch::MeasureMoneyLock(bool on) {
  g_holds.store(0);
  g_heldNs.store(0);
  g_waitedNs.store(0);
  g_measure.store(on);
}

AccountsBatch::LockTimes AccountsBatch::MoneyLockTimes() {
  return LockTimes{g_holds.load(), g_heldNs.load(), g_waitedNs.load()};
}
