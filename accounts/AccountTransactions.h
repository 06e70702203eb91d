#pragma once
// The transaction history that every balance and ticket change records. The accounts store installs
// itself as the sink once loaded (a transaction is stored in the group of the change it records and
// reaches PlayerData.db from there, accounts/TAccountsManager.h); until then the records wait here,
// up to kMaxWaiting, and reach the sink in their order when it is installed. Beyond the bound a
// record is dropped and counted, and the first drop since the last accepted record logs one error
// line: history, not money, is what such a drop loses.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct AccountTransaction {
  std::string Date;      // local date-time "YYYY-MM-DD HH:MM:SS" of the change
  std::string Player;
  std::string Currency;  // "Primary", "Secondary" or "Ticket"
  std::string Change;    // money text, or "+" / "-" and the ticket
  std::string Balance;   // money text; empty for a ticket
  std::string Source;
};

// A transaction as the sink is handed it: views of texts that live until the sink returns (the
// sink copies what it keeps), so recording one builds no strings of its own.
struct AccountTransactionView {
  std::string_view Date, Player, Currency, Change, Balance, Source;
};

using AccountTransactionSink = std::function<void(const AccountTransactionView&)>;

inline constexpr size_t kMaxWaitingTransactions = 100000;

// Records one transaction, stamped with the local time now (within a TransactionStamp, with the
// time of the pass's first transaction).
void AddTransaction(std::string_view player, std::string_view currency, std::string_view change,
                    std::string_view balance, std::string_view source);
// Installs the store's sink (null: records wait again) and hands it every waiting record first.
void SetAccountTransactionSink(AccountTransactionSink sink);
// The records waiting for a sink, oldest first (tests); and how many were dropped at the bound.
std::vector<AccountTransaction> WaitingTransactions();
uint64_t DroppedTransactions();
// Forgets the waiting records (tests).
void ClearWaitingTransactions();
