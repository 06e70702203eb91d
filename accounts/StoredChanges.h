#pragma once
// The answer to the console or the API that says a change was made waits until the change is
// stored. A command runs on its connection's thread; whatever that thread queued for the stores
// that writer threads write (Accounts.db, PlayerData.db) is then in the writers' next commits,
// which answer every command waiting on them at once. The other stores (Blacklist.db, the games'
// files, System.db, AdminData.db) are written in the command's own thread before it answers.
//
// Changes a command hands to another thread (a table's or a tournament's command queue) are not
// waited for: those answers say that the request was queued.

// Waits until everything the calling thread queued for the written stores since its last call is
// stored; true at once when it queued nothing. False when some of it cannot be stored (the store
// is not loaded, or its writer and the recovery file both failed): the change is made in memory
// only, and the answer must say so.
bool WaitThreadChangesStored();

// What an answer adds when WaitThreadChangesStored returned false.
extern const char* const kChangesNotStored;

// The players' side of the same. A move the store did not take is answered with one of these in
// the place of its success text: kMoveNotStored where the move stands in memory (a restart before
// the store takes it undoes it), kMoveNotMade where it was taken back at once. A table or a
// tournament that waits for the store to take its last hand before it goes on tells its players
// kTableWaitsForStore.
extern const char* const kMoveNotStored;
extern const char* const kMoveNotMade;
extern const char* const kTableWaitsForStore;
