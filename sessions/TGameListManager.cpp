/*
 * Collects the IDs of lobby items that changed in four queues and hands them on for broadcast.
 * Reporting threads add an ID under the write lock, where Enqueue drops a duplicate. The consumer
 * asks whether a queue holds something, then takes it whole as text or pulls the IDs one at a time
 * and broadcasts with the lock released. The two refresh flags share the same lock.
 */
#include "sessions/TGameListManager.h"

#include "base/UnicodeText.h"
#include "sessions/LobbyPackets.h"

TGameListManager* const GameListManager = new TGameListManager;

bool TGameListManager::RefreshRingGameList() {
  TReadGuard guard(Lock);
  return FRefreshRingGameList;
}

void TGameListManager::SetRefreshRingGameList(bool value) {
  TWriteGuard guard(Lock);
  FRefreshRingGameList = value;
  // The queue is emptied for false as well as for true, so the flag has to be cleared before the
  // full list is built: a change reported after the clear is then queued for the next pass.
  RingGameQueue.clear();
}

bool TGameListManager::RefreshTournamentList() {
  TReadGuard guard(Lock);
  return FRefreshTournamentList;
}

void TGameListManager::SetRefreshTournamentList(bool value) {
  TWriteGuard guard(Lock);
  FRefreshTournamentList = value;
  TournamentQueue.clear();
}

// The caller holds Lock for writing. The first spelling queued stays: "Main" followed by "main"
// leaves "Main".
void TGameListManager::Enqueue(std::vector<std::string>& queue, const std::string& game) {
  for (const std::string& queued : queue)
    if (SameText(queued, game)) return;
  queue.push_back(game);
}

void TGameListManager::UpdateRingGame(const std::string& Game) {
  TWriteGuard guard(Lock);
  Enqueue(RingGameQueue, Game);
}

void TGameListManager::UpdateTournament(const std::string& Game) {
  TWriteGuard guard(Lock);
  Enqueue(TournamentQueue, Game);
}

void TGameListManager::UpdateTournamentPlayers(const std::string& Game) {
  TWriteGuard guard(Lock);
  Enqueue(TournamentPlayersQueue, Game);
}

void TGameListManager::UpdateTournamentWaiters(const std::string& Game) {
  TWriteGuard guard(Lock);
  Enqueue(TournamentWaitersQueue, Game);
}

bool TGameListManager::RingGamesQueued() {
  TReadGuard guard(Lock);
  return !RingGameQueue.empty();
}

bool TGameListManager::TournamentsQueued() {
  TReadGuard guard(Lock);
  return !TournamentQueue.empty();
}

bool TGameListManager::PlayersQueued() {
  TReadGuard guard(Lock);
  return !TournamentPlayersQueue.empty();
}

bool TGameListManager::WaitersQueued() {
  TReadGuard guard(Lock);
  return !TournamentWaitersQueue.empty();
}

std::string TGameListManager::TakeAll(std::vector<std::string>& queue) {
  std::string lines;
  for (const std::string& game : queue) lines += game + "\r\n";
  queue.clear();
  return lines;
}

// Reading and emptying happen under one write lock, so an ID reported meanwhile lands in this text
// or in the next one.
std::string TGameListManager::RingGameList() {
  TWriteGuard guard(Lock);
  return TakeAll(RingGameQueue);
}

std::string TGameListManager::TournamentList() {
  TWriteGuard guard(Lock);
  return TakeAll(TournamentQueue);
}

// Takes Lock itself, so the caller must not hold it; between two calls other threads can go on
// queueing.
bool TGameListManager::TakeFirst(std::vector<std::string>& queue, std::string& game) {
  TWriteGuard guard(Lock);
  if (queue.empty()) return false;
  game = std::move(queue.front());
  queue.erase(queue.begin());
  return true;
}

void TGameListManager::BroadcastTournamentPlayers() {
  std::string game;
  while (TakeFirst(TournamentPlayersQueue, game)) BroadcastPlayerInfoPacket(game, "T");
}

void TGameListManager::BroadcastTournamentWaiters() {
  std::string game;
  while (TakeFirst(TournamentWaitersQueue, game)) BroadcastWaitingPacket(game, "T");
}
