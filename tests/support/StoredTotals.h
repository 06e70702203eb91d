#pragma once
// What Accounts.db holds: the sums of the stored player and
// house balances of one currency (money is conserved when their total does not change).
#include <map>
#include <string>

#include "accounts/StoredMoney.h"
#include "base/Money.h"
#include "support/DbFiles.h"

// The stored rows of a table of two text columns (ReadTextPairs, under the accounts tests' name).
inline std::map<std::string, std::string> StoredPairs(const std::string& db, const std::string& sql) {
  return ReadTextPairs(db, sql);
}

// Sums of the stored player balances and the five stored house balances of one currency.
struct StoredTotals {
  TMoney Players, House;
  TMoney Total() const { return Players + House; }
  bool AllParsed = true;
};
inline StoredTotals ReadStoredTotals(const std::string& db, bool primary) {
  StoredTotals t;
  for (const auto& [player, value] :
       StoredPairs(db, primary ? "SELECT Player, Balance FROM Players" : "SELECT Player, Balance2 FROM Players")) {
    TMoney m;
    t.AllParsed &= StoredTextToMoney(value, m);
    t.Players += m;
  }
  const char* rows[5][2] = {{"MasterAccount", "MasterAccount2"}, {"RingAccount", "RingAccount2"},
                            {"RakeAccount", "RakeAccount2"},     {"TourneyAccount", "TourneyAccount2"},
                            {"EntryFeeAccount", "EntryFeeAccount2"}};
  auto house = StoredPairs(db, "SELECT Name, Value FROM House");
  for (auto& r : rows) {
    TMoney m;
    t.AllParsed &= StoredTextToMoney(house[r[primary ? 0 : 1]], m);
    t.House += m;
  }
  return t;
}
