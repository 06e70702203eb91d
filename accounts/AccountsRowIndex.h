#pragma once
// The latest record of each row (a player, a rights profile, a house row) among the records queued
// for Accounts.db, by its place in the queue, so that an update can take the place of the queued
// update of its row instead of queueing a second one. Rows are told apart by their table and their
// key text exactly as the statements' keys compare. Places only: the queue may move its records.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "accounts/AccountsRecord.h"

class AccountsRowIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The hash of record's row (the record has at least one value): computed before the queue's lock
  // is taken, so that the lookup under it only compares.
  static size_t Hash(const AccountsRecord& record);
  // The place of the latest queued record of record's row (kNone when none), a reference the caller
  // sets to the place of the row's record from now on. hash is Hash(record).
  uint32_t& Latest(const std::vector<AccountsRecord>& queue, const AccountsRecord& record, size_t hash);
  // Makes room for count more rows, so that the next count calls of Latest cannot fail.
  void Reserve(size_t count);
  // Forgets every row (the queue was emptied).
  void Clear();

 private:
  struct Slot {
    size_t Hash = 0;
    uint32_t Place = kNone;  // kNone: free
  };
  void Grow();

  std::vector<Slot> slots_;
  size_t used_ = 0;
};
