#pragma once
// The transaction history that every balance and ticket change records. Its store (PlayerData.db
// with its writer) installs itself as the sink when it exists; until then the records wait here,
// up to kMaxWaiting, and reach the sink in their order when it is installed. Beyond the bound a
// record is dropped and counted, and the first drop since the last accepted record logs one error
// line: history, not money, is what such a drop loses.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AccountTransaction {
  std::string Date;      // local date-time "YYYY-MM-DD HH:MM:SS" of the change
  std::string Player;
  std::string Currency;  // "Primary", "Secondary" or "Ticket"
  std::string Change;    // money text, or "+" / "-" and the ticket
  std::string Balance;   // money text; empty for a ticket
  std::string Source;
};

// The sink may move from the record it is handed.
using AccountTransactionSink = std::function<void(AccountTransaction&&)>;

inline constexpr size_t kMaxWaitingTransactions = 100000;

// Records one transaction, stamped with the local time now (within a TransactionStamp, with the
// time of the pass's first transaction).
void AddTransaction(const std::string& player, const std::string& currency, const std::string& change,
                    const std::string& balance, const std::string& source);
// The same, the amounts' texts moved into the record.
void AddTransaction(const std::string& player, const char* currency, std::string&& change, std::string&& balance,
                    const std::string& source);
// Installs the store's sink (null: records wait again) and hands it every waiting record first.
void SetAccountTransactionSink(AccountTransactionSink sink);
// The records waiting for a sink, oldest first (tests); and how many were dropped at the bound.
std::vector<AccountTransaction> WaitingTransactions();
uint64_t DroppedTransactions();
// Forgets the waiting records (tests).
void ClearWaitingTransactions();
