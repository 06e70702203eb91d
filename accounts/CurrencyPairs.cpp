/*
 * Lets code that handles both currencies take the currency as a flag: true reads the account's
 * first field, false its second.
 */
#include "accounts/CurrencyPairs.h"

TMoney BalanceFor(TAccountData& account, bool primary) { return primary ? account.Balance() : account.Balance2(); }

bool ChipsTransferFor(TAccountData& account, bool primary) {
  return primary ? account.ChipsTransfer() : account.ChipsTransfer2();
}

bool ChipsAcceptFor(TAccountData& account, bool primary) {
  return primary ? account.ChipsAccept() : account.ChipsAccept2();
}
