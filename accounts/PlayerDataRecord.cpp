/*
 * Packs a record's texts end to end into one buffer, with the end offset of each kept beside it,
 * and builds the SQL that inserts several rows. Set measures all values first, because Room picks
 * the place for the whole text before Put copies the pieces in.
 */
#include "accounts/PlayerDataRecord.h"

#include <algorithm>
#include <stdexcept>

void PlayerDataRecord::Set(PlayerDataRecordKind kind, const std::vector<std::string>& values) {
  if (values.size() > kMaxValues) throw std::length_error("PlayerData.db: a record of more values than any kind takes");
  size_t size = 0;
  for (const std::string& v : values) size += v.size();
  Kind = kind;
  count_ = 0;
  char* text = Room(size);
  for (const std::string& v : values) Put(text, v);
}

static_assert(sizeof(PlayerDataRecord) == 128, "a queue slot is two cache lines");

char* PlayerDataRecord::Room(size_t size) {
  if (size > UINT32_MAX) throw std::length_error("PlayerData.db: a record longer than any kind takes");
  onHeap_ = size > kInlineBytes;
  if (!onHeap_) return inline_;
  if (size > heapRoom_) {
    // At least doubles, so a slot that keeps getting longer texts allocates rarely: room 100 and
    // size 120 give 200. The old text is not carried over, since Set rewrites it whole.
    const size_t room = std::max<size_t>(size, 2 * size_t{heapRoom_});
    heap_ = std::make_unique_for_overwrite<char[]>(room);
    heapRoom_ = static_cast<uint32_t>(std::min<size_t>(room, UINT32_MAX));
  }
  return heap_.get();
}

std::vector<std::string> PlayerDataRecord::Values() const {
  std::vector<std::string> values;
  values.reserve(count_);
  for (size_t i = 0; i < count_; ++i) values.emplace_back(Value(i));
  return values;
}

std::string TransactionRowsStatement(const char* table, size_t rows) {
  std::string sql = std::string("INSERT INTO ") + table + " (Date, Player, Currency, Change, Balance, Source) VALUES";
  for (size_t i = 0; i < rows; ++i) sql += i ? ", (?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?)";
  return sql;
}
