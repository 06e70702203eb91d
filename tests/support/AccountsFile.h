#pragma once
// Accounts written into a data folder's Accounts.db before a server starts there, through the
// server's own accounts store (the folder and the file are made when missing).
#include <functional>
#include <string>
#include <vector>

class TAccountData;

struct PresetAccount {
  std::string Player;
  std::string Password;                       // stored as a fresh salted hash; empty: no hash
  std::function<void(TAccountData&)> Edit;    // further fields, when given
};

void PresetAccounts(const std::string& dataFolder, const std::vector<PresetAccount>& accounts);
