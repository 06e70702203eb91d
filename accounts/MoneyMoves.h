#pragma once
// The money moves of the server, each one AccountsBatch: both sides are checked before either
// changes (a move that one side cannot take is refused whole, with an error line), both are
// logged as their operations log them, and both rows reach Accounts.db in the same transaction.
// Amounts below zero move nothing. Callers hold the accounts open (DXHold) and no account lock.
#include <string>

#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "base/Money.h"

// Takes from the account as allowNeg allows and adds what was taken to the house account; returns it.
// The house side is logged under houseSource when it is given, else under source. refused (when
// given) tells a move refused for the money range from one that found nothing to take.
TMoney MovePlayerToHouse(TAccountData& from, bool primary, TMoney amount, TAllowNegative allowNeg, THouseAccount to,
                         const std::string& source, const std::string& houseSource = {}, bool* refused = nullptr);
// Takes the amount from the house account (which may go below zero) and adds it to the account.
bool MoveHouseToPlayer(THouseAccount from, TAccountData& to, bool primary, TMoney amount, const std::string& source,
                       const std::string& houseSource = {});
// Takes from one account as allowNeg allows and adds what was taken to the other; returns it
// (0 for an account moving to itself).
TMoney MovePlayerToPlayer(TAccountData& from, TAccountData& to, bool primary, TMoney amount, TAllowNegative allowNeg,
                          const std::string& source);
// The same with a source text of each side's own (a transfer names the other player on each).
TMoney MovePlayerToPlayer(TAccountData& from, TAccountData& to, bool primary, TMoney amount, TAllowNegative allowNeg,
                          const std::string& fromSource, const std::string& toSource);
// Sets the account's balance to target and books minus the change on the house account, so that
// no money is made; the change (0, nothing booked, when the house account would leave the money
// range or the account refuses). The house side is logged under houseSource; refused (when given)
// tells such a refusal from a set that changed nothing.
TMoney SetPlayerAgainstHouse(TAccountData& account, bool primary, TMoney target, THouseAccount house,
                             const std::string& source, const std::string& houseSource, bool* refused = nullptr);
bool MoveHouseToHouse(THouseAccount from, THouseAccount to, bool primary, TMoney amount, const std::string& source);
// Deletes the account's record (TAccountData::DeleteRecord) and adds both balances it held to the
// house's Master accounts; bal and bal2 get them. False, and nothing done, when an account was
// already deleted or a Master account could not take its balance.
bool DeleteAccountToMaster(TAccountData& account, const std::string& source, TMoney& bal, TMoney& bal2);
