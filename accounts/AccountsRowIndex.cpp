/*
 * Finds the latest queued record of a row by open addressing with linear probing. A slot holds
 * only a hash and a place; keys are read from the queue, so the places must stay true to the queue
 * passed in.
 */
#include "accounts/AccountsRowIndex.h"

size_t AccountsRowIndex::Hash(const AccountsRecord& record) {
  return AccountsRecordRowHash(AccountsRecordTable(record.Kind), record.Values[0]);
}

uint32_t& AccountsRowIndex::Latest(const std::vector<AccountsRecord>& queue, const AccountsRecord& record,
                                   size_t hash) {
  // Grows beyond half full: 64 slots take 32 rows, and the 33rd doubles them.
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const int table = AccountsRecordTable(record.Kind);
  const std::string_view key = record.Values[0];
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.Place == kNone) {
      s.Hash = hash;
      ++used_;
      // Already counted in used_, so the place must be set before another call: Grow drops slots
      // still at kNone.
      return s.Place;  // the caller sets it
    }
    if (s.Hash != hash) continue;
    const AccountsRecord& held = queue[s.Place];
    if (AccountsRecordTable(held.Kind) == table && std::string_view(held.Values[0]) == key) return s.Place;
  }
}

void AccountsRowIndex::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.Place == kNone) continue;
    size_t i = s.Hash & mask;
    while (slots_[i].Place != kNone) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void AccountsRowIndex::Reserve(size_t count) {
  while ((used_ + count) * 2 > slots_.size()) Grow();
}

void AccountsRowIndex::Clear() {
  if (used_ == 0) return;
  for (Slot& s : slots_) s = Slot{};
  used_ = 0;
}
