#pragma once
// The accounts in the service's start and stop, and the game server's check.
//   start (store step 11.6): AccountsManager->LoadAccounts(); the hand-number source is
//     HouseAccounts->NextHandNumber (installed with the service's hooks);
//   stop (step 2): SaveAndCloseAccounts().
#include <string>

// Queues every modified account, then ends the writer after it wrote everything (or saved it to the
// recovery file) and closes Accounts.db.
void SaveAndCloseAccounts();
// "" once Accounts.db is loaded; otherwise the error text with which the game server refuses to
// start: it never runs without the players' balances.
std::string AccountsStartError();
bool AccountsLoaded();
// Forgets the load (file closed, queue, accounts and house values gone), as before a start (tests).
void UnloadAccounts();
