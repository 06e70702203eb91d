#include "accounts/AccountsCoalescer.h"

#include <functional>
#include <string_view>

namespace {

// The table a record's key belongs to.
int TableOf(AccountsRecordKind kind) {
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

bool IsUpdate(AccountsRecordKind kind) {
  return kind == AccountsRecordKind::PlayerUpdate || kind == AccountsRecordKind::AdminUpdate ||
         kind == AccountsRecordKind::HouseUpdate;
}

}  // namespace

void AccountsCoalescer::Mark(std::span<const AccountsRecord> records, std::vector<bool>& skip) {
  skip.assign(records.size(), false);
  size_t capacity = 16;
  while (capacity < records.size() * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  const size_t mask = capacity - 1;
  for (size_t i = records.size(); i-- > 0;) {
    const AccountsRecord& r = records[i];
    if (r.Values.empty()) continue;
    const int table = TableOf(r.Kind);
    const std::string_view key = r.Values[0];
    size_t slot = (std::hash<std::string_view>{}(key) ^ (static_cast<size_t>(table) * 0x9e3779b97f4a7c15ull)) & mask;
    bool later = false;
    for (;; slot = (slot + 1) & mask) {
      const uint32_t held = slots_[slot];
      if (held == 0) {
        slots_[slot] = static_cast<uint32_t>(i + 1);
        break;
      }
      const AccountsRecord& other = records[held - 1];
      if (TableOf(other.Kind) == table && std::string_view(other.Values[0]) == key) {
        later = true;
        break;
      }
    }
    if (later && IsUpdate(r.Kind)) skip[i] = true;
  }
}
