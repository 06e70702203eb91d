#pragma once
// Within one write pass of Accounts.db only the last update of a row counts: an update of a player,
// a rights profile or a house row that a later record of the same row in the same pass replaces or
// deletes is needless and skipped. A deletion always runs. Rows are told apart by their table and
// their key text exactly as the statements' keys compare (case and all).
//
// Only ever within one transaction: a record skipped in one pass for a record of the next would
// leave its group half-stored should the process die between the two.
#include <cstdint>
#include <span>
#include <vector>

#include "accounts/AccountsRecord.h"

class AccountsCoalescer {
 public:
  // skip gets one flag per record. A record without values, and a transaction, neither skips nor is
  // skipped.
  void Mark(std::span<const AccountsRecord> records, std::vector<bool>& skip);

 private:
  // Open addressing over the records' rows, kept between passes: index + 1 of the latest record of
  // the row seen so far (from the end), 0 for a free slot.
  std::vector<uint32_t> slots_;
};
