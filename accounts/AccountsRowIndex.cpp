#include "accounts/AccountsRowIndex.h"

#include <functional>

int AccountsRowIndex::TableOf(AccountsRecordKind kind) {
  switch (kind) {
    case AccountsRecordKind::PlayerUpdate:
    case AccountsRecordKind::PlayerDelete:
      return 0;
    case AccountsRecordKind::AdminUpdate:
    case AccountsRecordKind::AdminDelete:
      return 1;
    case AccountsRecordKind::HouseUpdate:
      return 2;
  }
  return 3;
}

size_t AccountsRowIndex::HashOf(int table, std::string_view key) {
  return std::hash<std::string_view>{}(key) ^ (static_cast<size_t>(table) * 0x9e3779b97f4a7c15ull);
}

uint32_t& AccountsRowIndex::Latest(const std::vector<AccountsRecord>& queue, const AccountsRecord& record) {
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const int table = TableOf(record.Kind);
  const std::string_view key = record.Values[0];
  const size_t hash = HashOf(table, key);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.Place == kNone) {
      s.Hash = hash;
      ++used_;
      return s.Place;  // the caller sets it
    }
    if (s.Hash != hash) continue;
    const AccountsRecord& held = queue[s.Place];
    if (TableOf(held.Kind) == table && std::string_view(held.Values[0]) == key) return s.Place;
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
