#include "service/ServiceSteps.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "accounts/Accounts.h"
#include "accounts/BlacklistStore.h"
#include "accounts/EmailListsStore.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/TAcctSettings.h"
#include "accounts/TAdminData.h"
#include "accounts/TAdminRights.h"
#include "accounts/TPlayerData.h"
#include "accounts/THouseAccounts.h"
#include "admin/AdminConnection.h"
#include "admin/Broadcasts.h"
#include "admin/ServerCommands.h"
#include "admin/TConnSettings.h"
#include "api/ProcessAPI.h"
#include "base/Random.h"
#include "games/RingGameList.h"
#include "games/TournamentList.h"
#include "log/TLogData.h"
#include "net/HTTPServerEvents.h"
#include "net/TWebListeners.h"
#include "net/WSServerEvents.h"
#include "platform/Pipe.h"
#include "net/TConnectData.h"
#include "service/CrashRecovery.h"
#include "service/GameServer.h"
#include "service/NamedPipeEvents.h"
#include "sessions/PlayerPackets.h"
#include "sessions/PlayerSite.h"
#include "sessions/SessionSweeps.h"
#include "service/RequestRouter.h"
#include "service/ServiceShell.h"
#include "service/StatusReport.h"
#include "service/TAdminTimerThread.h"
#include "service/TGUIThread.h"
#include "service/TListingThread.h"
#include "service/TimerTicks.h"
#include "sessions/PlayerTransport.h"
#include "sessions/TPlayerSession.h"
#include "settings/LangVarList.h"
#include "settings/SysVarEditRules.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "tables/HandEval.h"
#include "tables/RingGamesDB.h"
#include "tournaments/TourneyClock.h"
#include "tournaments/TournamentsDB.h"
#include "tables/TRingSettings.h"

void InstallHooks() {
  SetLogBroadcast(&BroadcastEventLogAddPacket, &BroadcastErrorLogAddPacket);
  // The consoles that watch a game see its seats and waiting list change.
  SetGameWatchSenders({.RingSeats = &SendRingGamesPlayingPacket,
                       .RingWaiting = &SendRingGamesWaitingPacket,
                       .TrnySeats = &SendTournamentsPlayingPacket,
                       .TrnyWaiting = &SendTournamentsWaitingPacket});
  HTTPServerEvents::Router = &RouteRequest;
  HTTPServerEvents::BodyLimitHook = &RequestBodyLimit;
  // The player site's API path reaches the remote API.
  ProcessAPIHook = &ProcessAPI;
  WSServerEvents::Player = {&PlayerConnect, &PlayerExecute, &PlayerDisconnect};
  WSServerEvents::Admin = {&AdminConnect, &AdminExecute, &AdminDisconnect};
  // The console starts and stops the game server.
  SetServerControl({.Start = &StartServer, .Stop = &StopServer});
  // Every shuffled deck takes its hand number from the house counters, after waiting while the
  // numbers ran too far ahead of the stored counter.
  SetHandNumberSource([] { return HouseAccounts->NextHandNumber(); }, [] { HouseAccounts->PaceHandNumbers(); });
  // The avatar route reads the avatar file the player's account names.
  AvatarFileLookup = [](const std::string& player, std::string& avatarFile) {
    DXHold<TAccountData> account(AccountList->GetKeyObject(player));
    if (!account) return false;
    avatarFile = account->AvatarFile();
    return true;
  };
  // A deleted account's console settings go with it (a failure is logged, never raised).
  TAccountData::SetDeleteHooks(
      {.DeleteAdminSettings = [](const std::string& player) { return AdminData->DeleteSettings(player); }});
  // A stored change that the directory listing shows is posted (or the listing withdrawn) by the
  // console-update thread.
  SetListingRefreshHook(&RequestDirectoryRefresh);
  // Logins and logouts change the player count the listing shows. The console's debug request
  // goes back to the console session that asked.
  SetSessionHooks([] { RequestDirectoryRefresh(true); }, &SendConnectionsDebugPacket);
  // The connections' idle times run on the periodic threads' clock, so that the sweeps and the idle
  // limits keep one time (tests of the real binary speed it up).
  if (TimerSpeed() != 1) ConnectData->SetTickSource(&TimerTick32);
  // The player sessions' limits run on the same clock, and so do an HTTP connection's wait for
  // its first line and a WebSocket connection's for its upgrade request.
  SetSessionClockSpeed(TimerSpeed());
  HTTPServerEvents::FirstLineMs = HTTPServerEvents::kFirstLineMs / static_cast<int>(TimerSpeed());
  WSServerEvents::HeaderMs = WSServerEvents::kHeaderMs / static_cast<int>(TimerSpeed());
  // The game clock of the tables and tournaments (tests of the real binary speed it up).
  TourneyClock::ApplyEnvironmentSpeed();
  // The API's account view counts the chips in play from the games.
  SetAcctApiLookups({.RingGameInPlay = &RingGameInPlay,
                     .TournamentInPlay = &TournamentInPlay,
                     .GetPlayerSessionID = &GetPlayerSessionID});
}

void LogStoreOpenError(const std::string& file, const std::string& message) {
  LogError("Error opening " + file + ": " + message);
}

void LogStoreWarning(const std::string& warning) { LogError(warning); }

namespace {

// The two console threads; the lock lets any thread ask for a status refresh while the service
// thread creates or frees them.
std::mutex ConsoleThreadsLock;
TGUIThread* GUIThread = nullptr;
TAdminTimerThread* AdminTimerThread = nullptr;

}  // namespace

// The console-update thread ("DX_GUI"), then the admin timer ("DX_AdminTimer").
void StartConsoleThreads() {
  auto gui = std::make_unique<TGUIThread>();
  auto timer = std::make_unique<TAdminTimerThread>(&RequestStatusRefresh);
  gui->Start();
  {
    std::lock_guard<std::mutex> lk(ConsoleThreadsLock);
    GUIThread = gui.release();
  }
  timer->Start();
  std::lock_guard<std::mutex> lk(ConsoleThreadsLock);
  AdminTimerThread = timer.release();
}

// In this order, each through OpenStoreGuarded: Language.db (settings/), RingGames.db (tables/),
// Tournaments.db (tournaments/), EmailLists.db, Blacklist.db, Accounts.db with its writer thread,
// PlayerData.db with its writer thread, AdminData.db (accounts/).
void OpenStores() {
  // 11.1: the language texts; a refused file leaves every text at its default and the start goes on.
  OpenStoreGuarded("Language.db", [] { return LoadLanguageTexts(); });
  // 11.2: every cash table of RingGames.db, closed, into RingGameList. A refused file (another
  // version) is logged and the service goes on without tables; a row that cannot be read is skipped
  // by the load with its own error line.
  OpenStoreGuarded("RingGames.db", [] { return OpenRingGamesDB(); });
  // 11.3: every tournament of Tournaments.db, closed, into TournamentList; as RingGames.db, and a row
  // that cannot be read or breaks a rule is listed offline with its own error line.
  OpenStoreGuarded("Tournaments.db", [] { return OpenTournamentsDB(); });
  // 11.4 and 11.5: the e-mail lists and the blacklist; a file refused is logged and the start goes on
  // with the list empty (the refused file is never written).
  OpenStoreGuarded("EmailLists.db", [] { return LoadEmailLists(); });
  OpenStoreGuarded("Blacklist.db", [] { return LoadBlacklist(); });
  // 11.6: the rights profiles, the house rows and every account, then the writer "DX_Accounts". A file
  // the store refuses (another version, or none) is logged by the store itself and the service goes
  // on without accounts, its console reachable; the game server then refuses to start
  // (AccountsStartError).
  OpenStoreGuarded("Accounts.db", [] {
    // The rights profiles come with the load; a refused file leaves none.
    if (AccountsManager->LoadAccounts()) AdminRights->LoadProfiles(AccountsManager->AdminProfiles());
    return std::string();
  });
  // 11.7: notes, client settings and transactions, and the writer "DX_PlayerData". A file the store
  // refuses is logged by the store itself; the service goes on without player data.
  OpenStoreGuarded("PlayerData.db", [] {
    PlayerData->OpenDB();
    return std::string();
  });
  // 11.8: the console settings; a file of another version is logged by the store and the start goes
  // on with none.
  OpenStoreGuarded("AdminData.db", [] {
    AdminData->OpenDB();
    return std::string();
  });
  // The hand evaluators' lookup tables, built here (some tens of milliseconds) so that the first
  // hand dealt does not pay for them.
  PrepareHandTables();
}

// The catalogue from the settings and the property tables that exist: the account table's edit list
// and LoggedIn (accounts/), the connections view's columns (admin/), the cash-game table's stored
// properties and its Status (tables/); the tournament table adds its own as it comes.
void FillRightsCatalogue() {
  TAdminRights::TSources sources;
  TRingSettings ring;
  for (const auto& [name, prop] : ring.PropertyList) sources.Ring.emplace_back(prop->AdminKey, prop->PropLabel);
  sources.Ring.emplace_back(ring.Status.AdminKey, ring.Status.PropLabel);
  TAcctSettings acct;
  for (const TAcctListEntry& e : acct.EditList) sources.Acct.emplace_back(e.Prop->AdminKey, e.Prop->PropLabel);
  sources.Acct.emplace_back(acct.LoggedIn.AdminKey, acct.LoggedIn.PropLabel);
  TConnSettings conn;
  for (const auto& [column, prop] : conn.GridList) sources.Conn.emplace_back(prop->AdminKey, column);
  AdminRights->InitKeys(sources);
}

// With CrashRecovery No the files stay where they are for the operator; the tables' stored lists
// join them there.
void RecoverCrashFilesIfEnabled() {
  if (!SysVars::CrashRecovery->bValue()) {
    HandCrashRowsToFiles();
    return;
  }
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

// The named-pipe server "Drovix7Pipe", its events run by the service thread's queue. A server that
// cannot start is logged with its reason and the service runs without the manager connection.
void StartPipeServer() {
  try {
    if (!ServiceQueue) throw std::runtime_error("the service thread has no message queue");
    platform::MarkPipeThread();
    auto server = std::make_unique<TPipeServer>(*ServiceQueue);
    server->SetPipeName("Drovix7Pipe");
    server->SetMustBeFirstInstance(true);
    server->OnPipeMessage = &NamedPipeEvents::OnPipeMessage;
    // A manager that connects sees the status at once rather than at the next 10-second refresh.
    server->OnPipeConnect = [](TPipeServer&, TPipeHandle) { RequestStatusRefresh(); };
    server->SetActive(true);
    if (!server->Active()) {
      LogError("Named Pipe server could not be started");
      LogError(server->StartError());
    }
    PipeServer = server.release();
  } catch (const std::exception& e) {
    LogError("Named Pipe server could not be started");
    LogError(e.what());
  }
}

// Sets the console-update thread's RefreshStatus flag; nothing while that thread does not run.
void RequestStatusRefresh() {
  std::lock_guard<std::mutex> lk(ConsoleThreadsLock);
  if (GUIThread) GUIThread->RefreshStatus = true;
}

void RequestDirectoryRefresh(bool online) {
  std::lock_guard<std::mutex> lk(ConsoleThreadsLock);
  if (GUIThread) (online ? GUIThread->RefreshDirectoryOn : GUIThread->RefreshDirectoryOff) = true;
}

// Its result text is not used: a forced stop refuses nothing, and a failure is in the error log.
void StopGameServerForced() {
  if (GlobalVar->Running()) StopServerAtShutdown();
}

// The stop closed every table (and paid its seats); deleting them ends their threads while the accounts
// are still open, and before the program's exit, whose static lists must find nothing left to free.
void FreeRingGames() {
  RingGameList->Clear(true);
  CloseRingGamesDB();
  // A tournament thread in its last step frees its tournament itself.
  TournamentList->Clear(false);
  CloseTournamentsDB();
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

void StopAdminTimerThread() {
  TAdminTimerThread* timer;
  {
    std::lock_guard<std::mutex> lk(ConsoleThreadsLock);
    timer = std::exchange(AdminTimerThread, nullptr);
  }
  delete timer;  // stops and waits for it
}

void StopConsoleUpdateThread() {
  TGUIThread* gui;
  {
    std::lock_guard<std::mutex> lk(ConsoleThreadsLock);
    gui = std::exchange(GUIThread, nullptr);
  }
  delete gui;
  // The listing posts it may have started end by themselves (each within the HTTP client's
  // time-out); the stop waits for them, since they log and read the settings.
  if (!TListingThread::WaitAll(60000)) LogError("A directory listing post did not end within 60 seconds");
}

// Every client is closed and the socket file removed.
void FreePipeServer() { delete PipeServer.exchange(nullptr); }
