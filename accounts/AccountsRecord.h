#pragma once
// One change queued for the accounts writer: its kind and the values bound, in order, to the kind's
// statement. Values travel as they are (line breaks and all); nothing is split or joined on the way
// to the file, so no value can shift another into the wrong column.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class AccountsRecordKind : uint8_t {
  PlayerUpdate,  // the 42 Players values in column order
  PlayerDelete,  // player name
  AdminUpdate,   // profile name, rights text
  AdminDelete,   // profile name
  HouseUpdate,   // House row name, value
  // date, player, currency, change, balance, source: a transaction for PlayerData.db, stored in the
  // same transaction as the balance change it records (PendingTransactions, which the player data's
  // writer takes over; accounts/TPlayerData.h)
  AddTransaction,
  // House row name, an amount to add to its balance: the balance rows change by these, which add
  // up in any order (the batches of several tables queue them side by side, AccountsBatch); the
  // writer keeps each row's stored balance and writes the sum (TAccountsManager).
  HouseAdd,
};
inline constexpr int kAccountsRecordKinds = 7;

struct AccountsRecord {
  AccountsRecordKind Kind = AccountsRecordKind::PlayerUpdate;
  std::vector<std::string> Values;
  // False while the next record belongs to the same group: a group (both sides of one money move)
  // is written in one transaction, never split between two.
  bool EndsGroup = true;
  // A player's balances alone (player, Balance, Balance2; "" for one that is not to change), for an
  // account whose latest row is still queued and differs from the account only in them
  // (TAccountsManager::RowEpoch): the queue writes them into that row. Never reaches the writer or
  // the recovery file as such.
  bool BalancesOnly = false;

  // As the writer's pass reads them.
  size_t ValueCount() const { return Values.size(); }
  std::string_view Value(size_t i) const { return Values[i]; }
};

inline constexpr int kPlayersColumnCount = 42;
// The places of Balance and Balance2 among the Players columns.
inline constexpr int kPlayersBalanceColumn = 9;
inline constexpr int kPlayersBalance2Column = 10;
// The Players columns in their order; the first is the key. The account property table's database
// list (TAcctSettings::DBList) is made from it.
extern const char* const kPlayersColumns[kPlayersColumnCount];
// The twelve House rows in the order a new file gets them.
inline constexpr int kHouseRowCount = 12;
extern const char* const kHouseRows[kHouseRowCount];

// "PlayerUpdate" ... "HouseUpdate".
const char* AccountsRecordKindName(AccountsRecordKind kind);
// Exact, case-sensitive; false for any other text.
bool AccountsRecordKindFromName(std::string_view name, AccountsRecordKind& kind);
// The number of values the kind's statement takes.
size_t AccountsRecordValueCount(AccountsRecordKind kind);
// The kind's statement.
std::string AccountsRecordStatement(AccountsRecordKind kind);
// The table a record's row belongs to (0 players, 1 rights profiles, 2 house rows, 3 pending
// transactions); with the first value, the key that tells the row apart.
int AccountsRecordTable(AccountsRecordKind kind);
// A record of a keyed row (a player, a rights profile, a house row), which a later record of the same
// row may take the place of; not a transaction, which is a row of its own.
bool AccountsRecordHasKey(AccountsRecordKind kind);
// An update (replaces its whole row), not a deletion nor an amount added.
bool AccountsRecordIsUpdate(AccountsRecordKind kind);
// A hash of a row's table and key.
size_t AccountsRecordRowHash(int table, std::string_view key);
