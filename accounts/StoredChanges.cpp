/*
 * Holds the answer texts for changes that could not be stored, and waits for the writers of the
 * two stores in turn; the result is true only when both report the calling thread's changes
 * written.
 */
#include "accounts/StoredChanges.h"

#include "accounts/TAccountsManager.h"
#include "accounts/TPlayerData.h"

const char* const kChangesNotStored =
    "The change is made but not stored: the database cannot be written (see the error log)";
const char* const kMoveNotStored =
    "Not stored: the server cannot write its database now, and a restart of the server may undo this change";
const char* const kMoveNotMade = "Not done: the server cannot write its database now; please try again later";
const char* const kTableWaitsForStore = "The table waits: the server cannot store the last hand";

bool WaitThreadChangesStored() {
  // Both, even when the first fails: each clears the thread's note.
  const bool accounts = AccountsManager->WaitThreadQueuedWritten();
  const bool playerData = PlayerData->WaitThreadQueuedWritten();
  return accounts && playerData;
}
