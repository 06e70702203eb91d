#pragma once
// The end of player sessions that stayed disconnected or idle too long (KillInactiveSessions, the
// timer thread's sweep), the logout of every session at a game-server stop (LogoutAllSessions),
// and the routines that take a player out of the games and count the player's chips in play.
//
// Players leave the games through command records queued on each game ("Command=Unregister|..."
// and "Command=UnseatPlayer|..."); the games' threads act on them later. The walks go over a copy
// of the lists' keys, so a game removed meanwhile never makes another be skipped.
//
// Ending a connected session hands its notice to the session's own connection thread, which writes
// it and closes after a second's grace: the sweep and the logout of all never wait a second per
// session. LogoutAllSessions waits that second once, after every notice was handed over.
#include <cstdint>
#include <string>

#include "base/Money.h"

class TPlayerSession;

// One sweep: MaxDisconMinutes for disconnected sessions, MaxIdleMinutes (0: off) for connected ones.
void KillInactiveSessions();
// Who ends the sessions, which their notice tells: the administrator (the console's terminate and
// its game-server stop: MessageTerminated) or the service's own stop (Ctrl-C, SIGTERM).
enum class LogoutCause { Administrator, ServiceStop };
// No language text says that the server stopped; every language gets this one.
inline constexpr const char* kServiceStopNotice = "The server stopped. Reload this page once it runs again.";

// Logs every session out (the game-server stop). A failure with one session is logged and the walk
// goes on with the next.
void LogoutAllSessions(LogoutCause cause = LogoutCause::Administrator);
// Logs one session out as the stop does (and the console's terminate): the player out of the games
// and the logged-in list, the logout callback, "Del" for the consoles, the "Logout" event. A
// disconnected session is removed at once; a connected one gets the cause's notice, which its
// own thread writes before it closes (true then).
bool LogoutSession(TPlayerSession& ps, LogoutCause cause = LogoutCause::Administrator);

void RemoveFromRingGames(const std::string& Player);
// Force: also tournaments that keep registrations at logout (an account deletion).
void UnregisterFromTournaments(const std::string& Player, bool Force);
// The player's chips at cash tables of the currency that are not closed.
TMoney RingGameInPlay(const std::string& Player, bool Primary);
// Buy-ins and entry fees the player paid for tournaments of the currency he is registered for.
TMoney TournamentInPlay(const std::string& Player, bool Primary);

// The speed of the periodic threads' clock, by which the session limits are divided (tests of the
// real binary run that clock faster); 1 unless the service sets it.
void SetSessionClockSpeed(uint32_t speed);
// The grace LogoutAllSessions waits once for the notices to go out (tests shorten it).
inline constexpr int kLogoutGraceMs = 1000;
