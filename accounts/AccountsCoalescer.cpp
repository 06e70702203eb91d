/*
 * Walks one pass's records from last to first, so the first record met of a row is its latest, and
 * flags each earlier update of that row to be skipped.
 */
#include "accounts/AccountsCoalescer.h"

#include <string_view>

void AccountsCoalescer::Mark(std::span<const AccountsRecord> records, std::vector<bool>& skip) {
  skip.assign(records.size(), false);
  // At most half the slots fill, so a probe always ends: 9 records get 32 slots.
  size_t capacity = 16;
  while (capacity < records.size() * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  const size_t mask = capacity - 1;
  for (size_t i = records.size(); i-- > 0;) {
    const AccountsRecord& r = records[i];
    if (r.Values.empty() || !AccountsRecordHasKey(r.Kind)) continue;
    const int table = AccountsRecordTable(r.Kind);
    const std::string_view key = r.Values[0];
    size_t slot = AccountsRecordRowHash(table, key) & mask;
    bool later = false;
    for (;; slot = (slot + 1) & mask) {
      const uint32_t held = slots_[slot];
      if (held == 0) {
        slots_[slot] = static_cast<uint32_t>(i + 1);
        break;
      }
      const AccountsRecord& other = records[held - 1];
      if (AccountsRecordTable(other.Kind) == table && std::string_view(other.Values[0]) == key) {
        later = true;
        break;
      }
    }
    // Only updates are flagged; an earlier PlayerDelete, AdminDelete or HouseAdd still runs.
    if (later && AccountsRecordIsUpdate(r.Kind)) skip[i] = true;
  }
}
