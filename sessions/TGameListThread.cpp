/*
 * Runs the periodic pass that turns the changes collected by GameListManager into lobby
 * broadcasts. A pass handles cash games, tournaments and waiting lists, and on every fifth run the
 * player lists too. The start and stop functions own the single thread object through a global
 * pointer with its own mutex.
 */
#include "sessions/TGameListThread.h"

#include <mutex>

#include "base/ExceptionLog.h"
#include "sessions/LobbyPackets.h"
#include "sessions/TGameListManager.h"

namespace {

std::mutex g_gameListThreadLock;
std::unique_ptr<TGameListThread> g_gameListThread;

}  // namespace

TGameListThread::TGameListThread() : WorkerThread({"DX_GameList", "GameListThread"}) {}

TGameListThread::~TGameListThread() { Stop(); }

void TGameListThread::Execute() {
  try {
    Pass();
  } catch (...) {
    LogExceptionLines("GameListThread", "GameListhread", CurrentExceptionMessage());
  }
}

void TGameListThread::Pass() {
  TGameListManager& m = *GameListManager;
  if (m.RefreshRingGameList()) {
    // Cleared before the list is built: a request that comes during the broadcast sets the flag
    // again and is served by the next pass instead of being wiped out.
    m.SetRefreshRingGameList(false);
    BroadcastRingGameLobbyPacket("");
  } else if (m.RingGamesQueued()) {
    // Empty when a full list was asked for meanwhile (which emptied the queue): the next pass.
    const std::string names = m.RingGameList();
    if (!names.empty()) BroadcastRingGameLobbyPacket(names);
  }
  if (m.RefreshTournamentList()) {
    m.SetRefreshTournamentList(false);
    BroadcastTournamentLobbyPacket("");
  } else if (m.TournamentsQueued()) {
    const std::string names = m.TournamentList();
    if (!names.empty()) BroadcastTournamentLobbyPacket(names);
  }
  if (m.WaitersQueued()) m.BroadcastTournamentWaiters();
  // passes_ reaches 1, 2, 3 and 4 and returns here; at 5 the player lists are due.
  if (++passes_ < 5) return;
  // The count starts again even when this push fails.
  passes_ = 0;
  if (m.PlayersQueued()) m.BroadcastTournamentPlayers();
}

void StartGameListThread() {
  std::lock_guard<std::mutex> guard(g_gameListThreadLock);
  if (g_gameListThread) return;
  g_gameListThread = std::make_unique<TGameListThread>();
  g_gameListThread->Start();
}

void StopGameListThread() {
  // The pointer is moved out under the mutex and destroyed after it, because the destructor calls
  // Stop, which can wait for a running pass.
  std::unique_ptr<TGameListThread> thread;
  {
    std::lock_guard<std::mutex> guard(g_gameListThreadLock);
    thread.swap(g_gameListThread);
  }
  thread.reset();
}
