#pragma once
// The lobby's packets: the cash-game and tournament grids ("RingGameLobby", "TournamentLobby"),
// the player and waiting lists of the game a session selected ("PlayerInfo", "Waiting") and the
// lobby chat ("LobbyChat").
#include <string>

#include "base/Json.h"

// The grid packet in language slot Lang for the games named in Names (one ID per line; Clear No),
// or for every game when Names is empty (Clear Yes, in key order). Closed and unknown games are
// left out; a column a game's row lacks is an empty string, so every array has Count elements.
TPacket BuildRingGameLobbyPacket(int Lang, const std::string& Names);
TPacket BuildTournamentLobbyPacket(int Lang, const std::string& Names);
// Each session that sees the lobby (a logged-in one, or any while AllowLurkers is Yes) receives
// the packet of its language; each language's packet is built once.
void BroadcastRingGameLobbyPacket(const std::string& Names);
void BroadcastTournamentLobbyPacket(const std::string& Names);

// The game's prepared "PlayerInfo" / "Waiting" packet: Type "R" a cash game, any other a
// tournament; empty for an unknown game.
TPacket GetPlayerInfoPacket(const std::string& Game, const std::string& Type);
TPacket GetWaitingPacket(const std::string& Game, const std::string& Type);
// The packet, taken once, to every session that selected the game in its lobby: for "R" those
// whose CurrentRingGame is Game, for "T" those whose CurrentTournament or CurrentSitNGo is Game
// (exact text); nobody for another Type or an unknown game.
void BroadcastPlayerInfoPacket(const std::string& Game, const std::string& Type);
void BroadcastWaitingPacket(const std::string& Game, const std::string& Type);

// A lobby chat line to every logged-in session (never to a session without a player). The
// senders "*Admin*" and "*System*" are shown as ReservedAdmin and ReservedSystem of each
// receiver's language. With CallbackEnable, CallbackLobbyChat and a matching text, the LobbyChat
// callback record follows (the sender as given, the text's line breaks as blanks).
void BroadcastLobbyChatPacket(const std::string& Player, const std::string& Text, const std::string& Color,
                              const std::string& Title);
// Writes a lobby chat line to the day's LobbyChat log when LobbyChatSave is Yes.
void SaveLobbyChat(const std::string& Title, const std::string& Player, const std::string& Chat);
