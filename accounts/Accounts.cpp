#include "accounts/Accounts.h"

#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"

namespace {

// At process end the writer writes what is still queued before the program's objects go (the
// service stop has normally done so already).
struct CloseAtExit {
  ~CloseAtExit() { AccountsManager->Close(); }
} closeAtExit;

}  // namespace

void SaveAndCloseAccounts() {
  AccountsManager->SaveAccounts(false);
  AccountsManager->Close();
}

std::string AccountsStartError() {
  const std::string failure = AccountsManager->LoadFailure();
  if (failure.empty()) return "";
  return "Accounts are not loaded (" + failure + "); the game server does not start without them";
}

bool AccountsLoaded() { return AccountsStartError().empty(); }

void UnloadAccounts() {
  AccountsManager->Reset();
  AccountList->Clear(true);
  HouseAccounts->Reset();
}
