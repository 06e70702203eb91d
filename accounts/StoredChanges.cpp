#include "accounts/StoredChanges.h"

#include "accounts/TAccountsManager.h"
#include "accounts/TPlayerData.h"

const char* const kChangesNotStored =
    "The change is made but not stored: the database cannot be written (see the error log)";

bool WaitThreadChangesStored() {
  // Both, even when the first fails: each clears the thread's note.
  const bool accounts = AccountsManager->WaitThreadQueuedWritten();
  const bool playerData = PlayerData->WaitThreadQueuedWritten();
  return accounts && playerData;
}
