// The room to play in of a first run (tools/run's CARDHALL_PLAY_ROOM), from outside: the real
// server binary in a machine root of the test's own, its stores read after each stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "service/PlayRoom.h"
#include "support/DbFiles.h"
#include "support/PyWsClients.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempMachineRoot.h"

namespace {

// Runs the real server on a machine root of its own and checks what a start with the play-room
// variable leaves behind, first through a client's packets and then in the SQLite stores. Server
// processes made on the same root share its files, so a second start meets what the first one
// left. The stores are read or edited only while no server runs: stop, then query or edit, then
// start again. The expected ring tables come from PlayRoomTables(), while settings and the
// sit-and-go are compared with literal values.
const std::string kSession =
    R"({"Response":"Session","ID":"","PNum":1,"PC":"00000000","Version":"7.33","Language":0,"SitePassword":""})";

// Sorted by GameID in the query, because the result is compared as a whole list with RoomIds(),
// which sorts too. A table without rows gives an empty list.
std::vector<std::string> StoredTables(const std::string& data) {
  std::vector<std::string> ids;
  for (const auto& row : ReadRows(data + "RingGames.db", "SELECT GameID FROM Games ORDER BY GameID")) ids.push_back(row[0]);
  return ids;
}

std::string Setting(const std::string& data, const std::string& key) {
  auto rows = ReadTextPairs(data + "System.db", "SELECT Property, Value FROM Settings WHERE Property = '" + key + "'");
  return rows.count(key) ? rows[key] : "<none>";
}

std::vector<std::string> RoomIds() {
  std::vector<std::string> ids;
  for (const PlayRoomTable& t : PlayRoomTables()) ids.push_back(t.GameID);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A new player through the client's own packets: the session (with the lobby) and the account.
struct NewPlayer {
  // Each member holds the packets gathered by one wait, from which a test picks one by name:
  // session has Session, RingGameLobby and TournamentLobby, created has ValidateAccount.
  PyWsAnswer session, created;
};

// The connection is named "p" and is still open on return, so the caller closes it. A failed open
// is recorded as a failure but does not end the function.
NewPlayer Join(PyWsClients& ws, const std::string& url) {
  NewPlayer p;
  EXPECT_TRUE(ws.Open("p", url));
  ws.Send("p", kSession);
  // Waits for the last packet the test needs, not for Session: the lobby packets are read from
  // this same answer later.
  p.session = ws.Recv("p", "TournamentLobby");
  ws.Send("p", R"({"Response":"NewAccount","ID":"x","PNum":2,"Player":"newbie","RealName":"","Location":"",)"
               R"("Hash":"0A1B2C3D-)" + std::string(64, 'E') + R"(","Email":"newbie@example.test","Avatar":"3","Gender":""})");
  p.created = ws.Recv("p", "ValidateAccount");
  return p;
}

TEST(PlayRoom, TheFirstStartOfANewRootFillsTheRoomAndLaterStartsKeepWhatTheOperatorChanged) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  server.SetEnv("CARDHALL_PLAY_ROOM", "Yes");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_TRUE(server.WaitGameServerOnline()) << "the room's first start switches the game server on";
  const std::string http = std::to_string(server.Port("HTTPPort"));
  EXPECT_NE(server.Stdout().find(" running (process " + std::to_string(server.pid()) +
                                 "): the player page is http://127.0.0.1:" + http + "/ (HTTP port " + http +
                                 ", WebSocket port " + std::to_string(server.Port("WSPort")) + ")"),
            std::string::npos)
      << server.Stdout();

  PyWsClients ws;
  const NewPlayer p = Join(ws, "ws://127.0.0.1:" + std::to_string(server.Port("WSPort")) + "/");
  const TPacket session = ParseJsonObject(p.session.Find("Session"));
  EXPECT_EQ(session.Value("Site"), "Cardhall");
  EXPECT_EQ(session.Value("BalanceResets"), "Yes") << "chip requests are on";
  EXPECT_EQ(session.Value("NewAccounts"), "Yes");
  const TPacket lobby = ParseJsonObject(p.session.Find("RingGameLobby"));
  EXPECT_EQ(lobby.Value("Count"), "3");
  // The ID field is the text of a JSON list, so each id is searched for inside it and the order of
  // the tables does not matter.
  for (const PlayRoomTable& t : PlayRoomTables()) EXPECT_NE(lobby.Value("ID").find(t.GameID), std::string::npos) << t.GameID;
  // The sit-and-go is online and open: six places, a buy-in a new account can pay.
  const TPacket tourneys = ParseJsonObject(p.session.Find("TournamentLobby"));
  // The tournament fields are lists with one element per tournament, so comparing the whole text
  // also shows that there is no second one.
  EXPECT_EQ(tourneys.Value("ID"), R"(["Sit-and-Go 6-Max"])");
  EXPECT_EQ(tourneys.Value("Running"), R"(["No"])") << "registering";
  EXPECT_EQ(tourneys.Value("Max"), "[6]");
  EXPECT_EQ(tourneys.Value("Buyin"), "[100]");
  EXPECT_EQ(tourneys.Value("EntryFee"), "[0]");
  EXPECT_FALSE(p.created.Find("ValidateAccount").empty()) << "a new account, no validation mail needed";
  ws.Close("p");
  ASSERT_EQ(server.Stop(), 0) << server.Stderr();

  const std::string data = server.DefaultDataFolder();
  EXPECT_EQ(StoredTables(data), RoomIds());
  EXPECT_EQ(Setting(data, "AutoStart"), "Yes");
  EXPECT_EQ(Setting(data, "BalanceStarting"), "1000");
  EXPECT_EQ(Setting(data, "AllowBalanceResets"), "Yes");
  // A player missing from the map reads as an empty string, which fails the comparison just as a
  // wrong balance does.
  EXPECT_EQ(ReadTextPairs(data + "Accounts.db", "SELECT Player, Balance FROM Players")["newbie"], "1000")
      << "a new account starts with play chips";
  // Each table's row is the property table's: whole chips, and the games asked for.
  const auto settings = ReadTextPairs(data + "RingGames.db", "SELECT GameID, Settings FROM Games");
  for (const auto& [id, json] : settings) {
    const TPacket row = ParseJsonObject(json);
    EXPECT_EQ(row.Value("SmallestChip"), "1") << id;
    EXPECT_EQ(row.Value("AutoStart"), "Yes") << id;
  }
  // at() throws when the table is missing, which ends the test as a failure instead of comparing
  // an empty value.
  EXPECT_EQ(ParseJsonObject(settings.at("Hold'em 6-Max")).Value("Seats"), "6");
  EXPECT_EQ(ParseJsonObject(settings.at("Omaha Pot Limit")).Value("GameType"), "Pot Limit Omaha");
  EXPECT_EQ(ParseJsonObject(settings.at("Seven Card Stud")).Value("GameType"), "Limit Stud");
  const auto trny = ReadTextPairs(data + "Tournaments.db", "SELECT GameID, Settings FROM Games");
  ASSERT_EQ(trny.size(), 1u);
  const TPacket sng = ParseJsonObject(trny.at("Sit-and-Go 6-Max"));
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"Seats", "6"}, {"MaxEntrants", "6"}, {"StartFull", "Yes"}, {"AutoStart", "Yes"}, {"BuyIn", "100"},
           {"EntryFee", "0"}, {"PayoutFractions", "No"}})
    EXPECT_EQ(sng.Value(key), value) << key;

  // The operator changes the starting balance and deletes a table: the next start keeps both.
  PresetSystemSettings(data, {{"BalanceStarting", "500"}, {"AllowBalanceResets", "No"}});
  ExecuteSql(data + "RingGames.db", "DELETE FROM Games WHERE GameID = 'Omaha Pot Limit'");
  // All tournaments go but the store stays: a start that took an empty list for a new room would
  // put the sit-and-go back, and the last check would see it.
  ExecuteSql(data + "Tournaments.db", "DELETE FROM Games");
  ServerProcess again(root.path());
  // The variable is set again on purpose: with it unset, the kept values would prove nothing about
  // a repeated request for the room.
  again.SetEnv("CARDHALL_PLAY_ROOM", "Yes");
  ASSERT_TRUE(again.Start()) << again.Stderr();
  ASSERT_EQ(again.Stop(), 0);
  EXPECT_EQ(Setting(data, "BalanceStarting"), "500");
  EXPECT_EQ(Setting(data, "AllowBalanceResets"), "No");
  EXPECT_EQ(StoredTables(data), (std::vector<std::string>{"Hold'em 6-Max", "Seven Card Stud"}));
  EXPECT_TRUE(ReadRows(data + "Tournaments.db", "SELECT GameID FROM Games").empty());
}

TEST(PlayRoom, NoRoomUnlessAskedOrOverSettingsThatExist) {
  {
    SCOPED_TRACE("not asked for");
    TempMachineRoot root;
    ServerProcess server(root.path());
    ASSERT_TRUE(server.Start()) << server.Stderr();
    EXPECT_NE(server.Stdout().find("the game server is stopped, so the page answers 503 until it starts"),
              std::string::npos)
        << server.Stdout();
    ASSERT_EQ(server.Stop(), 0);
    EXPECT_EQ(StoredTables(server.DefaultDataFolder()), std::vector<std::string>{});
    // The contrast to the first test: without the room the starting balance is 0, not 1000.
    EXPECT_EQ(Setting(server.DefaultDataFolder(), "BalanceStarting"), "0");
  }
  {
    SCOPED_TRACE("a System.db that was there before the start");
    TempMachineRoot root;
    ServerProcess server(root.path());
    server.SetEnv("CARDHALL_PLAY_ROOM", "Yes");
    // Only System.db is written before this first start. Its presence alone has to hold the room
    // back, although no ring table has been stored yet.
    PresetSystemSettings(server.DefaultDataFolder(), {{"SiteName", "Operator's room"}});
    ASSERT_TRUE(server.Start()) << server.Stderr();
    ASSERT_EQ(server.Stop(), 0);
    EXPECT_EQ(StoredTables(server.DefaultDataFolder()), std::vector<std::string>{});
    EXPECT_EQ(Setting(server.DefaultDataFolder(), "SiteName"), "Operator's room");
    EXPECT_EQ(Setting(server.DefaultDataFolder(), "AutoStart"), "No");
  }
}

}  // namespace
