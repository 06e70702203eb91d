#pragma once
// The game server's switch: online, players can use the site, games run and the game threads
// work; offline, the service keeps only its listeners, console and pipe. Start and stop are
// serialised by one lock (the service, two console commands or the API may ask at once), and a
// start that fails half-way is undone, so the server is then offline with nothing of it left.
#include <string>

#include "base/Clock.h"

inline constexpr const char* kExpiredStartTimeWarning =
    "Warning: you have an expired Start Time set in one or more tournaments.";

// "" on success; a refusal (the server stays offline) or kExpiredStartTimeWarning (online). An
// exception (a built-in file missing, a thread that cannot start) is raised after the start was
// undone. While online it refuses with "Server already running".
std::string StartServer();
// "" on success; "Server not running" when offline; a refusal naming the first game with seated
// players when not forced; "Error stopping server. See Error Log." after an exception (the stop
// then still runs its remaining steps and leaves the server offline).
std::string StopServer(bool Force);
// The forced stop of the service's own end (Ctrl-C, SIGTERM): the players are told that the server
// stopped, not that the administrator ended their connections.
std::string StopServerAtShutdown();

// UTC date and time of the last start.
TDateTime ServerStartTime();

// Walks over the games, in list order, each opened and released through its list.
// The number of games whose AutoStart is set; with Start, each is started with "*Auto*".
int AutoStartRingGames(bool Start);
int AutoStartTournaments(bool Start);
// The first validation error of an auto-start game, as "Error in ring game " + ID + ": " + error.
std::string ValidateAutoStartRingGames();
std::string ValidateAutoStartTournaments();
// Auto-start tournaments whose start time ("YYYY-MM-DD HH:MM", not "0000-00-00 00:00") lies
// before the present minute.
int HasExpiredStartTime();
// Stops each game with "*System*" when Force or nobody is seated; otherwise returns the game's
// refusal at once (the games before it stay stopped).
std::string StopRingGames(bool Force);
std::string StopTournaments(bool Force);
