/*
 * Gives each kind of record its name, value count, table and SQL statement, so that the code which
 * queues, merges and writes records shares one description of them. The kind's number is the index
 * into kKinds for the name and the count, while the way back from a name searches the table. A
 * record's table number and first value together tell its row apart.
 */
#include "accounts/AccountsRecord.h"

#include <functional>

// The PlayerUpdate statement names its columns in this order, so a record's values must follow it
// too. Balance stands at index 9 and Balance2 at 10, which kPlayersBalanceColumn and
// kPlayersBalance2Column must keep matching.
const char* const kPlayersColumns[kPlayersColumnCount] = {
    "Player",      "Creator",     "AdminProfile", "Title",       "Level",       "RealName",     "PasswordHash",
    "Gender",      "Location",    "Balance",      "Balance2",    "LastReset",   "LastReset2",   "Permissions",
    "Tickets",     "ChipsTransfer", "ChipsTransfer2", "ChipsAccept", "ChipsAccept2", "Suspend",  "Chat",
    "ChatColor1",  "ChatColor2",  "FirstLogin",   "LastLogin",   "Logins",      "Email",        "ValCode",
    "Avatar",      "AvatarFile",  "Custom1",      "Custom2",     "Custom3",     "Custom4",      "Custom5",
    "Note",        "ERake",       "ERake2",       "PRake",       "PRake2",      "TFees",        "TFees2",
};

const char* const kHouseRows[kHouseRowCount] = {
    "MasterAccount",   "MasterAccount2",   "RingAccount",    "RingAccount2",   "TourneyAccount", "TourneyAccount2",
    "RakeAccount",     "RakeAccount2",     "EntryFeeAccount", "EntryFeeAccount2", "LastHandNumber", "LastTournamentNumber",
};

namespace {

struct KindInfo {
  AccountsRecordKind Kind;
  const char* Name;
  size_t Values;
};
// Entries stand in the order of the enum, because lookups index by the kind's number: HouseAdd is
// 6 and so comes seventh.
const KindInfo kKinds[] = {
    {AccountsRecordKind::PlayerUpdate, "PlayerUpdate", kPlayersColumnCount},
    {AccountsRecordKind::PlayerDelete, "PlayerDelete", 1},
    {AccountsRecordKind::AdminUpdate, "AdminUpdate", 2},
    {AccountsRecordKind::AdminDelete, "AdminDelete", 1},
    {AccountsRecordKind::HouseUpdate, "HouseUpdate", 2},
    {AccountsRecordKind::AddTransaction, "AddTransaction", 6},
    {AccountsRecordKind::HouseAdd, "HouseAdd", 2},
};

}  // namespace

const char* AccountsRecordKindName(AccountsRecordKind kind) { return kKinds[static_cast<int>(kind)].Name; }

// When no name matches, kind keeps the value the caller gave it.
bool AccountsRecordKindFromName(std::string_view name, AccountsRecordKind& kind) {
  for (const KindInfo& k : kKinds)
    if (name == k.Name) {
      kind = k.Kind;
      return true;
    }
  return false;
}

size_t AccountsRecordValueCount(AccountsRecordKind kind) { return kKinds[static_cast<int>(kind)].Values; }

// Kinds with the same number here act on the same rows: a PlayerDelete and a PlayerUpdate of one
// name both give table 0, so the later one is found to concern the earlier one's row.
int AccountsRecordTable(AccountsRecordKind kind) {
  switch (kind) {
    case AccountsRecordKind::PlayerUpdate:
    case AccountsRecordKind::PlayerDelete:
      return 0;
    case AccountsRecordKind::AdminUpdate:
    case AccountsRecordKind::AdminDelete:
      return 1;
    case AccountsRecordKind::HouseUpdate:
    case AccountsRecordKind::HouseAdd:
      return 2;
    case AccountsRecordKind::AddTransaction:
      return 3;
  }
  return 4;
}

bool AccountsRecordHasKey(AccountsRecordKind kind) { return kind != AccountsRecordKind::AddTransaction; }

bool AccountsRecordIsUpdate(AccountsRecordKind kind) {
  return kind == AccountsRecordKind::PlayerUpdate || kind == AccountsRecordKind::AdminUpdate ||
         kind == AccountsRecordKind::HouseUpdate;
}

// The table number is mixed in so that a player and a rights profile of the same name start from
// different hashes. Equal hashes do not prove the same row: callers still compare table and key.
size_t AccountsRecordRowHash(int table, std::string_view key) {
  return std::hash<std::string_view>{}(key) ^ (static_cast<size_t>(table) * 0x9e3779b97f4a7c15ull);
}

std::string AccountsRecordStatement(AccountsRecordKind kind) {
  switch (kind) {
    case AccountsRecordKind::PlayerUpdate: {
      std::string names, params;
      for (int i = 0; i < kPlayersColumnCount; ++i) {
        names += i ? ", " : "";
        names += kPlayersColumns[i];
        // One placeholder per column, 42 in all, with a comma before each but the first.
        params += i ? ", ?" : "?";
      }
      return "REPLACE INTO Players (" + names + ") VALUES(" + params + ")";
    }
    case AccountsRecordKind::PlayerDelete:
      return "DELETE FROM Players WHERE Player = ?";
    case AccountsRecordKind::AdminUpdate:
      return "REPLACE INTO Admin (Name, Value) VALUES(?, ?)";
    case AccountsRecordKind::AdminDelete:
      return "DELETE FROM Admin WHERE Name = ?";
    case AccountsRecordKind::HouseUpdate:
      return "REPLACE INTO House (Name, Value) VALUES(?, ?)";
    case AccountsRecordKind::AddTransaction:
      return "INSERT INTO PendingTransactions (Date, Player, Currency, Change, Balance, Source) VALUES(?, ?, ?, ?, ?, ?)";
    case AccountsRecordKind::HouseAdd:
      // Bound with the sum, never with the amount itself (the writer adds it to the row's balance).
      return "REPLACE INTO House (Name, Value) VALUES(?, ?)";
  }
  return "";
}
