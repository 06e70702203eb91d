/*
 * Asks both sides before it changes either. Where a player gives, the move opens a batch, works
 * out what the withdrawal would yield, has the receiving side say whether that fits, and then
 * withdraws and deposits. What is deposited is the amount the withdrawal reports, not the amount
 * asked, so a short withdrawal makes no money. A refusal leaves both sides as they were.
 */
#include "accounts/MoneyMoves.h"

#include "accounts/AccountsBatch.h"
#include "base/LogSink.h"

namespace {

// The amount logged is the one asked for, which can be more than the withdrawal would have taken.
void Refused(const std::string& what, TMoney amount, const std::string& source) {
  LogError(what + " of " + MoneyText(amount) + " refused: a balance would leave the money range (" + source + ")");
}

}  // namespace

TMoney MovePlayerToHouse(TAccountData& from, bool primary, TMoney amount, TAllowNegative allowNeg, THouseAccount to,
                         const std::string& source, const std::string& houseSource, bool* refused) {
  // Cleared before any return, so that an amount below zero or an empty balance reads as nothing
  // taken, not as refused.
  if (refused) *refused = false;
  if (amount < TMoney()) return TMoney();
  AccountsBatch batch;
  // The house side is asked about what would really be taken: with 8 asked of a balance of 5 under
  // negZero, CanAdd is asked about 5.
  const TMoney wouldTake = from.WouldTake(primary, amount, allowNeg);
  if (!HouseAccounts->CanAdd(to, primary, wouldTake)) {
    if (refused) *refused = true;
    Refused("Move from " + from.Player() + " to " + THouseAccounts::RowName(to, primary), amount, source);
    return TMoney();
  }
  const TMoney taken = from.DecBalanceFor(primary, amount, source, allowNeg);
  // A withdrawal that took nothing books nothing on the house account.
  if (taken > TMoney()) HouseAccounts->IncBalance(to, primary, taken, houseSource.empty() ? source : houseSource);
  return taken;
}

bool MoveHouseToPlayer(THouseAccount from, TAccountData& to, bool primary, TMoney amount, const std::string& source,
                       const std::string& houseSource) {
  if (amount < TMoney()) return false;
  AccountsBatch batch;
  // Tested apart from CanAdd, which also answers false for a deleted account, so that this case is
  // not logged as a balance leaving the money range.
  if (to.Deleted()) return false;
  if (!to.CanAdd(primary, amount) || !HouseAccounts->CanAdd(from, primary, -amount)) {
    Refused(std::string("Move from ") + THouseAccounts::RowName(from, primary) + " to " + to.Player(), amount, source);
    return false;
  }
  HouseAccounts->IncBalance(from, primary, -amount, houseSource.empty() ? source : houseSource);
  to.IncBalanceFor(primary, amount, source);
  return true;
}

TMoney MovePlayerToPlayer(TAccountData& from, TAccountData& to, bool primary, TMoney amount, TAllowNegative allowNeg,
                          const std::string& source) {
  return MovePlayerToPlayer(from, to, primary, amount, allowNeg, source, source);
}

TMoney MovePlayerToPlayer(TAccountData& from, TAccountData& to, bool primary, TMoney amount, TAllowNegative allowNeg,
                          const std::string& fromSource, const std::string& toSource) {
  const std::string& source = fromSource;
  if (amount < TMoney() || &from == &to) return TMoney();
  AccountsBatch batch;
  if (to.Deleted()) return TMoney();
  const TMoney wouldTake = from.WouldTake(primary, amount, allowNeg);
  if (!to.CanAdd(primary, wouldTake)) {
    Refused("Move from " + from.Player() + " to " + to.Player(), amount, source);
    return TMoney();
  }
  const TMoney taken = from.DecBalanceFor(primary, amount, fromSource, allowNeg);
  if (taken > TMoney()) to.IncBalanceFor(primary, taken, toSource);
  return taken;
}

TMoney SetPlayerAgainstHouse(TAccountData& account, bool primary, TMoney target, THouseAccount house,
                             const std::string& source, const std::string& houseSource, bool* refused) {
  AccountsBatch batch;
  const TMoney now = primary ? account.Balance() : account.Balance2();
  TMoney wanted;
  // wanted is what the house account would gain: from 30 to a target of 50 it is -20, from 50 to
  // 30 it is 20. CheckedSub fails when the difference itself is out of range.
  const bool fits = CheckedSub(now, target, wanted) && HouseAccounts->CanAdd(house, primary, wanted);
  if (refused) *refused = !fits;
  if (!fits) {
    Refused("Set of " + account.Player() + " against " + THouseAccounts::RowName(house, primary), target, source);
    return TMoney();
  }
  // A change of zero can mean a refusal or a balance already at target, so the balance is read
  // back below to tell the two apart.
  const TMoney change = account.SetBalanceFor(primary, target, source);
  // The account refuses only a deleted record or a change out of range (its lock is not held here).
  if (refused) *refused = (primary ? account.Balance() : account.Balance2()) != target;
  if (!change.IsZero()) HouseAccounts->IncBalance(house, primary, -change, houseSource);
  return change;
}

bool MoveHouseToHouse(THouseAccount from, THouseAccount to, bool primary, TMoney amount, const std::string& source) {
  if (amount < TMoney()) return false;
  AccountsBatch batch;
  if (!HouseAccounts->CanAdd(from, primary, -amount) || !HouseAccounts->CanAdd(to, primary, amount)) {
    Refused(std::string("Move from ") + THouseAccounts::RowName(from, primary) + " to " +
                THouseAccounts::RowName(to, primary),
            amount, source);
    return false;
  }
  HouseAccounts->IncBalance(from, primary, -amount, source);
  HouseAccounts->IncBalance(to, primary, amount, source);
  return true;
}

bool DeleteAccountToMaster(TAccountData& account, const std::string& source, TMoney& bal, TMoney& bal2) {
  AccountsBatch batch;
  // Zeroed first, so a caller that gets false holds no amounts left from before.
  bal = bal2 = TMoney();
  if (account.Deleted()) return false;
  const TMoney held = account.Balance(), held2 = account.Balance2();
  if (!HouseAccounts->CanAdd(THouseAccount::Master, true, held) ||
      !HouseAccounts->CanAdd(THouseAccount::Master, false, held2)) {
    LogError("Deletion of " + account.Player() + " refused: a Master balance would leave the money range (" + source +
             ")");
    return false;
  }
  // DeleteRecord hands out the balances it cleared, and these are what Master receives.
  account.DeleteRecord(bal, bal2);
  if (!bal.IsZero()) HouseAccounts->IncMasterBalance(bal, source);
  if (!bal2.IsZero()) HouseAccounts->IncMasterBalance2(bal2, source);
  return true;
}
