#include "sessions/TGameListThread.h"

#include <mutex>

#include "base/ExceptionLog.h"
#include "sessions/LobbyPackets.h"
#include "sessions/TGameListManager.h"

namespace {

std::mutex g_threadLock;
std::unique_ptr<TGameListThread> g_thread;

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
  if (++passes_ < 5) return;
  // The count starts again even when this push fails.
  passes_ = 0;
  if (m.PlayersQueued()) m.BroadcastTournamentPlayers();
}

void StartGameListThread() {
  std::lock_guard<std::mutex> guard(g_threadLock);
  if (g_thread) return;
  g_thread = std::make_unique<TGameListThread>();
  g_thread->Start();
}

void StopGameListThread() {
  std::unique_ptr<TGameListThread> thread;
  {
    std::lock_guard<std::mutex> guard(g_threadLock);
    thread.swap(g_thread);
  }
  thread.reset();
}
