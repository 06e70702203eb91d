#pragma once
// Live-view broadcasts of the administration console. Every broadcast walks a copy of the console
// sessions' keys, opens each session on its own, and offers the packet to logged-in sessions only,
// through the view's gate (which drops it until the console has asked for the view's contents).
// Values that rights can hide are computed per receiver; otherwise one packet serves all.
//
// The lower layers reach these through hooks that the service installs at start, and the
// console-update thread ("DX_GUI") calls the five queue broadcasts.
#include <string>
#include <vector>

#include "base/Json.h"
#include "games/GameWatchers.h"

class TSysVar;

// A new event-log / error-log line to every logged-in console whose log view is open. Called by the
// log after its lock is released.
void BroadcastEventLogAddPacket(const std::string& line);
void BroadcastErrorLogAddPacket(const std::string& line);

// One live-view change ("Add", "Ref", "Del", "Pause", "Resume") of an account (player name), a
// console connection, a player connection (session ID), a cash table or a tournament (game ID).
void BroadcastAccountsUpdatePacket(const std::string& key, const std::string& command);
void BroadcastAdminConnectionsUpdatePacket(const std::string& key, const std::string& command);
void BroadcastConnectionsUpdatePacket(const std::string& key, const std::string& command);
void BroadcastRingGamesUpdatePacket(const std::string& key, const std::string& command);
void BroadcastTournamentsUpdatePacket(const std::string& key, const std::string& command);
// A blacklist entry's or an e-mail list's change ("Add", "Ref", "Del"); one packet serves every
// logged-in console whose view is open (the gate checks the rights).
void BroadcastBlacklistUpdatePacket(const std::string& ID, const std::string& Action);
void BroadcastEMailListsUpdatePacket(const std::string& Name, const std::string& Action);
// Texts of one language column changed: to every logged-in console that may read the column.
void BroadcastLanguageUpdatePacket(const std::vector<std::string>& Keys, const std::vector<std::string>& Values,
                                   int Language);

// A stored setting's shown value, to every logged-in console that may read it ("sys" + key).
void BroadcastSystemUpdatePacket(const TSysVar* Setting);
// Which of the six language columns are in use, to every logged-in console.
void BroadcastLanguageStatusPacket();

// {"Command":"StatusUpdate",...} from the global state.
TPacket BuildStatusUpdatePacket();
// Sends it to every logged-in console; called by the status report after each refresh.
void BroadcastStatusUpdatePacket();
// Sends "AdminLogout" to every session idle longer than AdminTimeout minutes.
void SendIdleAdminLogoutPacket();
// A player client's debug lines for the console session that asked (logged in or not); false when
// that session is gone.
bool SendConnectionsDebugPacket(const std::string& AdminID, const std::string& ID, const std::string& Info);

// The watched-game packets: to every logged-in console whose RingView / TrnyView is the game,
// built once for all.
TPacket BuildRingGamesPlayingPacket(const std::string& GameID, const std::string& Seats);
TPacket BuildRingGamesWaitingPacket(const std::string& GameID, const std::string& Waiting);
TPacket BuildTournamentsPlayingPacket(const std::string& GameID, const std::string& Players);
TPacket BuildTournamentsWaitingPacket(const std::string& GameID, const std::string& Waiting);
// The senders the games call (games/GameWatchers.h): the text is read, outside every console
// lock, only when a console watches the game.
void SendRingGamesPlayingPacket(const std::string& GameID, const GameWatchText& Seats);
void SendRingGamesWaitingPacket(const std::string& GameID, const GameWatchText& Waiting);
void SendTournamentsPlayingPacket(const std::string& GameID, const GameWatchText& Players);
void SendTournamentsWaitingPacket(const std::string& GameID, const GameWatchText& Waiting);
