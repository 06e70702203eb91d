#pragma once
// The places in the service's start and stop order that belong to later parts of the server
// (stores, threads, listeners, game server, pipe). Each function is the one call site of its step;
// the part that owns the step calls into its own folder from here. A part that does not exist yet
// is simply not started: these bodies then do nothing and report nothing.
#include <string>

// The upward calls of the lower layers, installed before anything runs: the log's live view to the
// console, the listeners' router to the console and player sites, and the WebSocket listeners'
// hand-off to the player and console sides.
void InstallHooks();

// Start-up, in order.
void StartConsoleThreads();              // step 10: console-update thread, then admin timer thread
void OpenStores();                       // step 11: Language.db ... AdminData.db
void FillRightsCatalogue();              // step 12
void RecoverCrashFilesIfEnabled();       // step 13
void StartListeners();                   // step 14: TLS handlers, HTTP and WebSocket listeners
void AutoStartGameServer(bool allowAutoStart);  // step 15
void StartPipeServer();                  // step 16
void RequestStatusRefresh();             // step 17
// Asks the console-update thread to post (online) or withdraw the directory listing; nothing while
// that thread does not run.
void RequestDirectoryRefresh(bool online);

// Shutdown, in order.
void StopGameServerForced();             // step 1
void FreeRingGames();                    // step 1, after the stop: the tables and tournaments freed, their files closed
void SaveAllAccounts();                  // step 2
void ClosePlayerRecords();               // step 2, after the accounts: PlayerData.db and its writer
void FreeListeners();                    // steps 3 and 4
void StopAdminTimerThread();             // step 6
void StopConsoleUpdateThread();          // step 7
void FreePipeServer();                   // step 8

// One store open of step 11: an exception is logged as "Error opening " + file + ": " + message
// and raised again (it ends the start); a returned warning text is logged as an error.
template <class Open>
void OpenStoreGuarded(const std::string& file, Open open);
void LogStoreOpenError(const std::string& file, const std::string& message);
void LogStoreWarning(const std::string& warning);

template <class Open>
void OpenStoreGuarded(const std::string& file, Open open) {
  std::string warning;
  try {
    warning = open();
  } catch (const std::exception& e) {
    LogStoreOpenError(file, e.what());
    throw;
  }
  if (!warning.empty()) LogStoreWarning(warning);
}
