#pragma once
// A room to play in from the first run: tools/run starts the server with CARDHALL_PLAY_ROOM=Yes,
// and the start that makes a new data folder's System.db fills it in through the server's own
// stores: the game server starts by itself under a site name, new accounts get play chips and may
// ask for more, a few cash tables of different games wait in RingGames.db and a sit-and-go for six
// in Tournaments.db. A data folder whose System.db existed before the start is never touched:
// those settings are an operator's.
#include <string>
#include <utility>
#include <vector>

// True when the environment asks for the room (CARDHALL_PLAY_ROOM "Yes" or "1").
bool PlayRoomWanted();
// Called once the stores are open (RingGames.db and Tournaments.db loaded); does nothing unless the
// room is wanted and this start made System.db. Returns the number of games added.
int FillPlayRoom();
// A game of the room: its ID and the settings that differ from the property table's defaults.
struct PlayRoomGame {
  const char* GameID;
  std::vector<std::pair<const char*, const char*>> Settings;
};
using PlayRoomTable = PlayRoomGame;
// The cash tables of the room, and its tournaments (a sit-and-go for six).
const std::vector<PlayRoomGame>& PlayRoomTables();
const std::vector<PlayRoomGame>& PlayRoomTourneys();
// The line the foreground start prints once the service runs: where the player page and the console
// are and on which ports the server listens.
std::string PlayerPageLine();
// While the console has no password (AdminHash without "-"), the line that says so and gives the
// command that sets it (with CARDHALL_ROOT when this server's root is not the default); else "".
std::string ConsolePasswordHint();
