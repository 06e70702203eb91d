#pragma once
// How many games are open to players, for the status report and the directory listing. A game
// with a password counts as private, every other one as public.

// Cash tables that are paused, running or waiting for players.
void CountOpenRingGames(int& Public, int& Private);
// Tournaments that are neither closed nor closing.
void CountOpenTournaments(int& Public, int& Private);
