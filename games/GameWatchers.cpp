/*
 * Passes a game's seat and waiting-list changes to whichever sender is installed for that kind of
 * change. Text is handed on uncalled, so its string is built only if the sender asks for it.
 */
#include "games/GameWatchers.h"

namespace {

GameWatchSenders g_watchSenders;

void SendWatched(GameWatchSender sender, const std::string& GameID, const GameWatchText& Text) {
  if (sender) sender(GameID, Text);
}

}  // namespace

// Replaces all four senders together, without a lock; a field left null silences its kind.
void SetGameWatchSenders(const GameWatchSenders& Senders) { g_watchSenders = Senders; }

void WatchedRingSeats(const std::string& GameID, const GameWatchText& Text) {
  SendWatched(g_watchSenders.RingSeats, GameID, Text);
}
void WatchedRingWaiting(const std::string& GameID, const GameWatchText& Text) {
  SendWatched(g_watchSenders.RingWaiting, GameID, Text);
}
void WatchedTrnySeats(const std::string& GameID, const GameWatchText& Text) {
  SendWatched(g_watchSenders.TrnySeats, GameID, Text);
}
void WatchedTrnyWaiting(const std::string& GameID, const GameWatchText& Text) {
  SendWatched(g_watchSenders.TrnyWaiting, GameID, Text);
}
