#pragma once
// How many games are open to players, for the status report and the directory listing. A game
// with a password counts as private, every other one as public.

// Cash tables that are paused, running or waiting for players.
void CountOpenRingGames(int& Public, int& Private);
// Tournaments that are neither closed nor closing.
void CountOpenTournaments(int& Public, int& Private);

// The status report's figures: the seats taken at cash tables (their Players) and in tournaments
// (their PlayersRemaining), the cash tables that play (rsRunning, or rsCloseHand finishing a hand)
// and the tournaments under way (tsStarting, tsSync, tsBreak, tsPlaying). All 0 while the game
// server is offline.
void CountStatus(int& FilledSeats, int& RunningRing, int& RunningTrny);
