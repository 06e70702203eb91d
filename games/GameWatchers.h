#pragma once
// The consoles that watch one game's seats and waiting list. The console installs its senders at
// start; a cash table or a tournament calls these when its seats (players and chips) or its waiting
// list change, outside its own locks, with a reader of the text: the seats' Name=Value lines, or
// one line per waiting player with the name first. A sender reads it only when a console watches
// that game. Before the senders are installed (and in tests below the console) nothing is sent.
#include <functional>
#include <string>

using GameWatchText = std::function<std::string()>;
using GameWatchSender = void (*)(const std::string& GameID, const GameWatchText& Text);

struct GameWatchSenders {
  GameWatchSender RingSeats = nullptr;
  GameWatchSender RingWaiting = nullptr;
  GameWatchSender TrnySeats = nullptr;
  GameWatchSender TrnyWaiting = nullptr;
};

// Installed once at the service start, before any game runs.
void SetGameWatchSenders(const GameWatchSenders& Senders);

void WatchedRingSeats(const std::string& GameID, const GameWatchText& Text);
void WatchedRingWaiting(const std::string& GameID, const GameWatchText& Text);
void WatchedTrnySeats(const std::string& GameID, const GameWatchText& Text);
void WatchedTrnyWaiting(const std::string& GameID, const GameWatchText& Text);
