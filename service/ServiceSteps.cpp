#include "service/ServiceSteps.h"

#include "accounts/Accounts.h"
#include "accounts/BlacklistStore.h"
#include "accounts/EmailListsStore.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/TPlayerData.h"
#include "accounts/THouseAccounts.h"
#include "admin/AdminConnection.h"
#include "admin/Broadcasts.h"
#include "base/Random.h"
#include "log/TLogData.h"
#include "net/HTTPServerEvents.h"
#include "net/TWebListeners.h"
#include "net/WSServerEvents.h"
#include "service/GameServer.h"
#include "sessions/PlayerSite.h"
#include "service/RequestRouter.h"
#include "sessions/PlayerTransport.h"
#include "settings/LangVarList.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "tables/HandEval.h"

void InstallHooks() {
  SetLogBroadcast(&BroadcastEventLogAddPacket, &BroadcastErrorLogAddPacket);
  HTTPServerEvents::Router = &RouteRequest;
  HTTPServerEvents::BodyLimitHook = &RequestBodyLimit;
  WSServerEvents::Player = {&PlayerConnect, &PlayerExecute, &PlayerDisconnect};
  WSServerEvents::Admin = {&AdminConnect, &AdminExecute, &AdminDisconnect};
  // Every shuffled deck takes its hand number from the house counters, inside the generator's lock.
  SetHandNumberSource([] { return HouseAccounts->NextHandNumber(); });
  // The avatar route reads the avatar file the player's account names.
  AvatarFileLookup = [](const std::string& player, std::string& avatarFile) {
    DXHold<TAccountData> account(AccountList->GetKeyObject(player));
    if (!account) return false;
    avatarFile = account->AvatarFile();
    return true;
  };
}

void LogStoreOpenError(const std::string& file, const std::string& message) {
  LogError("Error opening " + file + ": " + message);
}

void LogStoreWarning(const std::string& warning) { LogError(warning); }

// The console-update ("DX_GUI") and admin-timer ("DX_AdminTimer") threads come with the periodic
// threads (service/).
void StartConsoleThreads() {}

// In this order, each through OpenStoreGuarded: Language.db (settings/), RingGames.db (tables/),
// Tournaments.db (tournaments/), EmailLists.db, Blacklist.db, Accounts.db with its writer thread,
// PlayerData.db with its writer thread, AdminData.db (accounts/).
void OpenStores() {
  // 11.1: the language texts; a refused file leaves every text at its default and the start goes on.
  OpenStoreGuarded("Language.db", [] { return LoadLanguageTexts(); });
  // 11.4 and 11.5: the e-mail lists and the blacklist; a file refused is logged and the start goes on
  // with the list empty (the refused file is never written).
  OpenStoreGuarded("EmailLists.db", [] { return LoadEmailLists(); });
  OpenStoreGuarded("Blacklist.db", [] { return LoadBlacklist(); });
  // 11.6: the rights profiles, the house rows and every account, then the writer "DX_Accounts". A file
  // the store refuses (another version, or none) is logged by the store itself and the service goes
  // on without accounts, its console reachable; the game server then refuses to start
  // (AccountsStartError).
  OpenStoreGuarded("Accounts.db", [] {
    AccountsManager->LoadAccounts();
    return std::string();
  });
  // 11.7: notes, client settings and transactions, and the writer "DX_PlayerData". A file the store
  // refuses is logged by the store itself; the service goes on without player data.
  OpenStoreGuarded("PlayerData.db", [] {
    PlayerData->OpenDB();
    return std::string();
  });
  // The hand evaluators' lookup tables, built here (some tens of milliseconds) so that the first
  // hand dealt does not pay for them.
  PrepareHandTables();
}

// TAdminRights.InitKeys (accounts/).
void FillRightsCatalogue() {}

// With CrashRecovery Yes: RecoverCrashFiles (service/), then "Crash recovery implemented, details in
// Event Log" as an error when it refunded anything.
void RecoverCrashFilesIfEnabled() {}

// The TLS handlers and the four listeners with their threads (net/ over platform/).
void StartListeners() {
  WebListeners.CreateSSLHandlers();
  WebListeners.CreateHTTPServers();
  WebListeners.CreateWSServers();
  WebListeners.StartListeners();
  WebListeners.NameListenerThreads();
}

// A refusal or warning is logged and the service runs on (offline after a refusal); an exception
// ends the service start, the game server's half-done start undone.
void AutoStartGameServer(bool allowAutoStart) {
  if (!allowAutoStart || !SysVars::AutoStart->bValue()) return;
  const std::string result = StartServer();
  if (!result.empty()) LogError("Autostart error: " + result);
}

// The named-pipe server "Drovix7Pipe" (service/).
void StartPipeServer() {}

// Sets the console-update thread's RefreshStatus flag (service/).
void RequestStatusRefresh() {}

// Its result text is not used: a forced stop refuses nothing, and a failure is in the error log.
void StopGameServerForced() {
  if (GlobalVar->Running()) StopServer(true);
}

// The modified accounts are queued and written, the writer ends and Accounts.db is closed.
void SaveAllAccounts() { SaveAndCloseAccounts(); }

// After the accounts, whose last changes record transactions: the player-data writer writes its queue
// and ends, and PlayerData.db is closed. Blacklist.db and EMailLists.db are open only during their
// own operations.
void ClosePlayerRecords() { PlayerData->Close(); }

// HTTPServer, WSServer, HTTPSServer, WSSServer, then the two TLS handlers (net/).
void FreeListeners() {
  WebListeners.FreeListeners();
  WebListeners.FreeSSLHandlers();
}

void StopAdminTimerThread() {}
void StopConsoleUpdateThread() {}

void FreePipeServer() {}
