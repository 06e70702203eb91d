/*
 * Scans the accounts one by one until the first conflict; an empty Email conflicts with nobody,
 * and a key that no longer yields an account is skipped.
 */
#include "accounts/EmailInUse.h"

#include "accounts/TAccountData.h"
#include "base/UnicodeText.h"

bool EmailInUse(const std::string& Email, const std::string& Player) {
  if (Email.empty()) return false;
  for (const std::string& key : AccountList->GetKeys()) {
    DXHold<TAccountData> account(AccountList->GetKeyObject(key));
    if (!account) continue;
    const std::string email = account->Email();
    if (!email.empty() && SameText(email, Email) && !SameText(account->Player(), Player)) return true;
  }
  return false;
}
