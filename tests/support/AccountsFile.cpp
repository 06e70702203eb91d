/*
 * Fills an account store by pointing the process-wide GlobalVar at the target folder, loading the
 * store there, adding and saving each preset, then closing, unloading and putting the old folder
 * back.
 */
#include "support/AccountsFile.h"

#include <filesystem>
#include <stdexcept>

#include "accounts/Accounts.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "base/PasswordHash.h"
#include "settings/TGlobalVar.h"

void PresetAccounts(const std::string& dataFolder, const std::vector<PresetAccount>& accounts) {
  std::filesystem::create_directories(dataFolder);
  const std::string saved = GlobalVar->DataFolder();
  std::string folder = dataFolder;
  // "/tmp/a" becomes "/tmp/a/", and an empty name becomes "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  GlobalVar->SetDataFolder(folder);
  if (!AccountsManager->LoadAccounts()) throw std::runtime_error("Accounts.db: " + AccountsStartError());
  for (const PresetAccount& preset : accounts) {
    auto* account = new TAccountData(preset.Player);
    if (!AccountList->AddKeyObject(preset.Player, account)) {
      delete account;
      throw std::runtime_error("Accounts.db: " + preset.Player + " twice");
    }
    // The hash goes in before Edit runs, so Edit sees it and may replace it.
    if (!preset.Password.empty()) account->SetPasswordHash(NewPasswordHash(preset.Password));
    if (preset.Edit) preset.Edit(*account);
    account->SaveAccount();
  }
  SaveAndCloseAccounts();
  UnloadAccounts();
  GlobalVar->SetDataFolder(saved);
}
