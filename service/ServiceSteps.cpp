#include "service/ServiceSteps.h"

#include "accounts/Accounts.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "admin/AdminConnection.h"
#include "admin/Broadcasts.h"
#include "base/Random.h"
#include "log/TLogData.h"
#include "net/HTTPServerEvents.h"
#include "net/TWebListeners.h"
#include "net/WSServerEvents.h"
#include "net/TConnectData.h"
#include "service/CrashRecovery.h"
#include "service/GameServer.h"
#include "service/TAdminTimerThread.h"
#include "service/TGUIThread.h"
#include "service/TListingThread.h"
#include "service/TimerTicks.h"
#include "sessions/PlayerSite.h"
#include "service/RequestRouter.h"
#include "sessions/PlayerTransport.h"
#include "settings/LangVarList.h"
#include "settings/SysVarEditRules.h"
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
  // A stored change that the directory listing shows is posted (or the listing withdrawn) by the
  // console-update thread.
  SetListingRefreshHook(&RequestDirectoryRefresh);
  // The connections' idle times run on the periodic threads' clock, so that the sweeps and the idle
  // limits keep one time (tests of the real binary speed it up).
  if (TimerSpeed() != 1) ConnectData->SetTickSource(&TimerTick32);
}

void LogStoreOpenError(const std::string& file, const std::string& message) {
  LogError("Error opening " + file + ": " + message);
}

void LogStoreWarning(const std::string& warning) { LogError(warning); }

// The console-update thread ("DX_GUI"), then the admin timer ("DX_AdminTimer"); both run until the
// service stops.
void StartConsoleThreads() {
  if (!GUIThread) GUIThread = new TGUIThread;
  if (!AdminTimerThread) AdminTimerThread = new TAdminTimerThread;
}

// In this order, each through OpenStoreGuarded: Language.db (settings/), RingGames.db (tables/),
// Tournaments.db (tournaments/), EmailLists.db, Blacklist.db, Accounts.db with its writer thread,
// PlayerData.db, AdminData.db (accounts/).
void OpenStores() {
  // 11.1: the language texts; a refused file leaves every text at its default and the start goes on.
  OpenStoreGuarded("Language.db", [] { return LoadLanguageTexts(); });
  // 11.6: the rights profiles, the house rows and every account, then the writer "DX_Accounts". A file
  // the store refuses (another version, or none) is logged by the store itself and the service goes
  // on without accounts, its console reachable; the game server then refuses to start
  // (AccountsStartError).
  OpenStoreGuarded("Accounts.db", [] {
    AccountsManager->LoadAccounts();
    return std::string();
  });
  // The hand evaluators' lookup tables, built here (some tens of milliseconds) so that the first
  // hand dealt does not pay for them.
  PrepareHandTables();
}

// TAdminRights.InitKeys (accounts/).
void FillRightsCatalogue() {}

// With CrashRecovery No the files stay where they are, untouched.
void RecoverCrashFilesIfEnabled() {
  if (!SysVars::CrashRecovery->bValue()) return;
  if (RecoverCrashFiles() > 0) LogError("Crash recovery implemented, details in Event Log");
}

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

// Sets the console-update thread's RefreshStatus flag.
void RequestStatusRefresh() { RequestStatusRefreshFlag(); }

// Its result text is not used: a forced stop refuses nothing, and a failure is in the error log.
void StopGameServerForced() {
  if (GlobalVar->Running()) StopServer(true);
}

// The modified accounts are queued and written, the writer ends and Accounts.db is closed.
void SaveAllAccounts() { SaveAndCloseAccounts(); }

// HTTPServer, WSServer, HTTPSServer, WSSServer, then the two TLS handlers (net/).
void FreeListeners() {
  WebListeners.FreeListeners();
  WebListeners.FreeSSLHandlers();
}

void StopAdminTimerThread() {
  TAdminTimerThread* thread = AdminTimerThread;
  AdminTimerThread = nullptr;
  delete thread;  // terminate, wake, wait
}

// The listing posts it may have started end by themselves (each within the HTTP client's time-out);
// the stop waits for them, since they log and read the settings.
void StopConsoleUpdateThread() {
  TGUIThread* thread = GUIThread;
  GUIThread = nullptr;
  delete thread;
  if (!TListingThread::WaitAll(60000)) LogError("A directory listing post did not end within 60 seconds");
}

void FreePipeServer() {}
