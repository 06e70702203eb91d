#include "service/GameServer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/TPlayerData.h"
#include "api/TCallbackThread.h"
#include "log/TCallbackManager.h"
#include "base/DXObject.h"
#include "base/DateText.h"
#include "base/ExceptionLog.h"
#include "base/LogSink.h"
#include "games/RingGameBase.h"
#include "games/TournamentBase.h"
#include "tournaments/RunEnd.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"
#include "tournaments/TournamentsDB.h"
#include "log/TLogData.h"
#include "net/InternetURL.h"
#include "service/DailyExpiry.h"
#include "service/ServiceSteps.h"
#include "service/TListingThread.h"
#include "service/TTimerThread.h"
#include "sessions/ClientFiles.h"
#include "sessions/MediaFiles.h"
#include "sessions/PlayerTransport.h"
#include "sessions/SessionSweeps.h"
#include "sessions/TGameListThread.h"
#include "sessions/TLoginsManager.h"
#include "sessions/TLoginsThread.h"
#include "settings/SysVarEditRules.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "tables/RingGamesDB.h"
#include "tables/TRingGame.h"
#include "tables/TRingSettings.h"

namespace {

std::mutex g_switchLock;
std::atomic<TDateTime> g_startTime{0};

// How long the stop waits for one closing table to pay its seats and end its thread.
constexpr uint32_t kTableCloseWaitMs = 30000;
constexpr const char* kSeatedRefusal = " has seated players. You must close it manually";
constexpr const char* kSeatedRefusalEnd = " before stopping the game server.";

std::string LanguageChainError() {
  using namespace SysVars;
  if (Language5->bValue() && !Language4->bValue())
    return "You cannot enable Language 5 unless Language 4 is also enabled.";
  if (Language4->bValue() && !Language3->bValue())
    return "You cannot enable Language 4 unless Language 3 is also enabled.";
  if (Language3->bValue() && !Language2->bValue())
    return "You cannot enable Language 3 unless Language 2 is also enabled.";
  if (Language2->bValue() && !Language1->bValue())
    return "You cannot enable Language 2 unless Language 1 is also enabled.";
  return std::string();
}

// Calls visit for each game of a list in index order, each opened for the call and released after
// it; visit returns false to end the walk.
template <class Game>
void WalkGames(DXObjectList* list, const std::function<bool(Game&)>& visit) {
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    DXHold<Game> game(list->GetIndexObject(i));
    if (!game) continue;
    if (!visit(*game)) return;
  }
}

// What a start has done so far, so that a failure can take exactly that back.
struct StartProgress {
  bool clientFiles = false;
  bool images = false;
  bool audio = false;
  bool logins = false;
  bool running = false;
  bool gameList = false;
  bool games = false;
  bool loginsThread = false;
  bool timer = false;
  bool callbacks = false;
};

void UndoStart(const StartProgress& done) {
  // Each undo step runs whatever an earlier one did; the start's own exception is what the caller
  // sees.
  auto guarded = [](const std::function<void()>& step) {
    try {
      step();
    } catch (...) {
      LogExceptionLines("Start Server undo", "StartServer undo", CurrentExceptionMessage());
    }
  };
  if (done.games) {
    guarded([] { StopRingGames(true); });
    guarded([] { StopTournaments(true); });
  }
  // The game threads of a later start step are stopped here, each only when its step ran: the
  // timer, the callback thread, the lobby-list thread.
  if (done.timer) guarded(StopTimerThread);
  if (done.callbacks) guarded(StopCallbackThread);
  if (done.gameList) guarded(StopGameListThread);
  if (done.running) guarded([] { GlobalVar->SetRunning(false); });
  if (done.loginsThread) guarded(StopLoginsThread);
  if (done.logins) guarded(FreeLoginsManager);
  // The player sessions made meanwhile are dropped here.
  if (done.running) guarded(DropAllSessions);
  if (done.clientFiles) guarded(FreeClientFiles);
  if (done.audio) guarded(FreeAudioFiles);
  if (done.images) guarded(FreeImageFiles);
}

// Each game opened under its kind's change lock and only while it is still listed, as the console
// and the API put games online: a game deleted while the walk held it is not opened.
template <class Game>
void StartListedGame(DXObjectList* list, std::mutex& changeLock, Game& game) {
  std::lock_guard<std::mutex> change(changeLock);
  DXHold<Game> listed(list->GetKeyObject(game.GameID()));
  if (listed.get() == &game) game.StartGame("*Auto*");
}

}  // namespace

TDateTime ServerStartTime() { return g_startTime.load(); }

int AutoStartRingGames(bool Start) {
  int count = 0;
  WalkGames<RingGameBase>(RingGameList, [&](RingGameBase& game) {
    if (game.AutoStart()) {
      ++count;
      if (Start) StartListedGame(RingGameList, RingGameChangeLock(), game);
    }
    return true;
  });
  return count;
}

int AutoStartTournaments(bool Start) {
  int count = 0;
  WalkGames<TournamentBase>(TournamentList, [&](TournamentBase& game) {
    if (game.AutoStart()) {
      ++count;
      if (Start) StartListedGame(TournamentList, TournamentChangeLock(), game);
    }
    return true;
  });
  return count;
}

// Each auto-start game's properties are loaded into a fresh property table and validated as a
// whole (TRingSettings.LoadFrom and Validate, tables/); the first error is returned as
// "Error in ring game " + game ID + ": " + error.
std::string ValidateAutoStartRingGames() {
  std::string error;
  WalkGames<RingGameBase>(RingGameList, [&](RingGameBase& base) {
    auto* game = dynamic_cast<TRingGame*>(&base);
    if (!game || !game->AutoStart()) return true;
    TRingSettings settings;
    settings.LoadFrom(*game);
    const std::string message = settings.Validate(true);
    if (message.empty()) return true;
    error = "Error in ring game " + game->GameID() + ": " + message;
    return false;
  });
  return error;
}

// The same for tournaments (TTrnySettings, tournaments/): "Error in tournament " + game ID + ": " + error.
std::string ValidateAutoStartTournaments() {
  std::string error;
  WalkGames<TournamentBase>(TournamentList, [&](TournamentBase& base) {
    auto* game = dynamic_cast<TTournament*>(&base);
    if (!game || !game->AutoStart()) return true;
    TTrnySettings settings;
    settings.LoadFrom(*game);
    const std::string message = settings.Validate(true);
    if (message.empty()) return true;
    error = "Error in tournament " + game->GameID() + ": " + message;
    return false;
  });
  return error;
}

int HasExpiredStartTime() {
  const std::string now = DateTimeText(16, Now());
  int count = 0;
  WalkGames<TournamentBase>(TournamentList, [&](TournamentBase& game) {
    if (game.AutoStart()) {
      const std::string start = game.StartTime();
      if (start != "0000-00-00 00:00" && start < now) ++count;
    }
    return true;
  });
  return count;
}

std::string StopRingGames(bool Force) {
  std::string result;
  std::vector<std::string> stopped;
  WalkGames<RingGameBase>(RingGameList, [&](RingGameBase& game) {
    if (Force || game.Players() == 0) {
      game.StopGameNow("*System*");
      stopped.push_back(game.GameID());
      return true;
    }
    result = game.GameID() + kSeatedRefusal + kSeatedRefusalEnd;
    return false;
  });
  // Every table told to close pays its seats before the stop goes on (the accounts are saved after it).
  for (const std::string& id : stopped) {
    DXHold<RingGameBase> game(RingGameList->GetKeyObject(id));
    if (game && !game->WaitClosed(kTableCloseWaitMs)) LogError("Ring game " + id + " did not close in time");
  }
  return result;
}

std::string StopTournaments(bool Force) {
  std::string result;
  std::vector<std::string> stopped;
  WalkGames<TournamentBase>(TournamentList, [&](TournamentBase& game) {
    if (Force || game.PlayersRemaining() == 0) {
      game.StopGame("*System*");
      stopped.push_back(game.GameID());
      return true;
    }
    result = game.GameID() + kSeatedRefusal + kSeatedRefusalEnd;
    return false;
  });
  // Every tournament told to stop has refunded its waiting list; its thread ends before the stop
  // goes on.
  for (const std::string& id : stopped) {
    DXHold<TournamentBase> game(TournamentList->GetKeyObject(id));
    if (game && !game->WaitClosed(kTableCloseWaitMs)) LogError("Tournament " + id + " did not close in time");
  }
  return result;
}

std::string StartServer() {
  std::lock_guard<std::mutex> lock(g_switchLock);
  if (GlobalVar->Running()) return "Server already running";
  // Never without the players' balances: a missing or refused Accounts.db keeps the server offline.
  std::string accounts = AccountsStartError();
  if (!accounts.empty()) return accounts;

  // 1.
  std::string error = LanguageChainError();
  if (!error.empty()) return error;
  // 2. A failed lookup is logged by the lookup and leaves InternetURL as it was.
  if (SysVars::AutoLookup->bValue()) LookupAndStoreInternetURL();
  // 3.
  error = ValidateAllSysVars();
  if (!error.empty()) return error;
  // 4. and 5.
  error = ValidateAutoStartRingGames();
  if (!error.empty()) return error;
  error = ValidateAutoStartTournaments();
  if (!error.empty()) return error;
  // 6.
  std::string result;
  if (HasExpiredStartTime() > 0) result = kExpiredStartTimeWarning;

  StartProgress done;
  try {
    // 7.
    LoadClientFiles();
    done.clientFiles = true;
    LoadImageFiles();
    done.images = true;
    LoadAudioFiles();
    done.audio = true;
    // 8.
    g_startTime.store(UtcNowDateTime());
    // 9. Sessions left from before are dropped (never freed under a connection that holds one).
    DropAllSessions();
    // 10. The callback queue (CallbackManager, log/: it exists for the life of the process, its
    // poster comes with the API) and the logged-in players list are made ready here, before the
    // flag that lets everyone use them.
    if (CallbackManager) CallbackManager->Clear();
    CreateLoginsManager();
    done.logins = true;
    GlobalVar->SetRunning(true);
    done.running = true;
    // 11. Hand histories, tournament results, logs, callback logs, lobby-chat logs, transactions.
    RunDailyExpiry();
    // 12.
    LogEvent("System", "Game server started");
    // 13.
    StartGameListThread();
    done.gameList = true;
    // 14. Tournament runs whose last money a kill left stored without their results and finish
    // callback get them first (the callback queue is ready, its poster starts below).
    FinishStoredRunEnds();
    done.games = true;
    AutoStartRingGames(true);
    AutoStartTournaments(true);
    // 15.
    BuildInternetURL();
    GlobalVar->SetLastRefresh(0);
    RequestListing(true);
    // 16. LoginsThread, then CallbackThread "DX_Callback" and TimerThread
    // "DX_Timer", in this order.
    StartLoginsThread();
    done.loginsThread = true;
    StartCallbackThread();
    done.callbacks = true;
    StartTimerThread();
    done.timer = true;
  } catch (...) {
    UndoStart(done);
    throw;
  }
  // 17.
  RequestStatusRefresh();
  return result;
}

namespace {

std::string StopServerFor(bool Force, LogoutCause cause) {
  std::lock_guard<std::mutex> lock(g_switchLock);
  // 1.
  if (!GlobalVar->Running()) return "Server not running";
  // 2. and 3.
  std::string result = StopRingGames(Force);
  if (!result.empty()) return result;
  result = StopTournaments(Force);
  if (!result.empty()) return result;

  // 4. to 13.: a failing step is logged and the steps after it still run, so the server always ends
  // offline with its threads stopped and its files freed.
  bool failed = false;
  auto step = [&failed](const std::function<void()>& run) {
    try {
      run();
    } catch (...) {
      if (!failed) LogExceptionLines("Stop Server", "StopServer", CurrentExceptionMessage());
      failed = true;
    }
  };
  // 4.
  step(StopTimerThread);
  // 5.
  step([] {
    GlobalVar->ResetBytesIn();
    GlobalVar->ResetBytesOut();
  });
  // 6. Posts only while still online and listed.
  step([] { RequestListing(false); });
  // 7.
  step(StopGameListThread);
  // 8.
  step([] { GlobalVar->SetRunning(false); });
  // 9. Every session logged out (its notice handed to its connection, one grace for all of them),
  // then a short wait for the logouts' packets and callbacks.
  step([cause] { LogoutAllSessions(cause); });
  step([] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); });
  // 10. CallbackThread through the callback queue's pause event, then LoginsThread; the
  // logged-in players list goes with it.
  step(StopCallbackThread);
  step(StopLoginsThread);
  // 11. Every session dropped, its connection ended (never freed under a connection that holds one).
  step(DropAllSessions);
  // 12.
  step(FreeClientFiles);
  step(FreeAudioFiles);
  step(FreeImageFiles);
  // 13.
  step([] { LogEvent("System", "Game server stopped"); });
  if (failed) result = "Error stopping server. See Error Log.";
  // 14.
  if (LogData) LogData->CloseLogFiles();
  RequestStatusRefresh();
  return result;
}

}  // namespace

std::string StopServer(bool Force) { return StopServerFor(Force, LogoutCause::Administrator); }

std::string StopServerAtShutdown() { return StopServerFor(true, LogoutCause::ServiceStop); }
