#pragma once
// What changed in the lobby since the last push: the games report their changes by ID (a cash
// game's or a tournament's lobby row, a tournament's player list or waiting list) or ask for a
// full list; the thread "DX_GameList" (TGameListThread) takes the queues once a second and pushes
// the lobby packets. The manager lives as long as the program, so the queues fill also while the
// game server is stopped; its next start sends what was queued.
#include <string>
#include <vector>

#include "base/TMREWLock.h"

class TGameListManager {
 public:
  TGameListManager() = default;
  TGameListManager(const TGameListManager&) = delete;
  TGameListManager& operator=(const TGameListManager&) = delete;

  // A full list is due. Setting either flag empties its queue: the full list makes the queued
  // rows pointless.
  bool RefreshRingGameList();
  void SetRefreshRingGameList(bool value);
  bool RefreshTournamentList();
  void SetRefreshTournamentList(bool value);

  // Each ID is queued once (compared without regard to case) until the next push.
  void UpdateRingGame(const std::string& Game);
  void UpdateTournament(const std::string& Game);
  void UpdateTournamentPlayers(const std::string& Game);
  void UpdateTournamentWaiters(const std::string& Game);

  bool RingGamesQueued();
  bool TournamentsQueued();
  bool PlayersQueued();
  bool WaitersQueued();

  // The queued IDs one per line (CR LF), and the queue emptied.
  std::string RingGameList();
  std::string TournamentList();

  // Pushes the player lists (or the waiting lists) of the queued tournaments to the sessions that
  // selected them, one ID at a time; IDs queued meanwhile go in the same call.
  void BroadcastTournamentPlayers();
  void BroadcastTournamentWaiters();

 private:
  static void Enqueue(std::vector<std::string>& queue, const std::string& game);
  static std::string TakeAll(std::vector<std::string>& queue);
  bool TakeFirst(std::vector<std::string>& queue, std::string& game);

  TMREWLock Lock;
  std::vector<std::string> RingGameQueue;
  std::vector<std::string> TournamentQueue;
  std::vector<std::string> TournamentPlayersQueue;
  std::vector<std::string> TournamentWaitersQueue;
  bool FRefreshRingGameList = false;
  bool FRefreshTournamentList = false;
};

// Made when the program loads and never freed (tables may report until the process ends).
extern TGameListManager* const GameListManager;
