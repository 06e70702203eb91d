// Tournaments in the real server binary: a player registers, asks the price, votes to start now and
// unregisters over the player WebSocket and sees the lobby row follow; six players at a final table
// vote a break to its end; and a server killed (SIGKILL) with registrations taken, and killed again
// while its start refunds them, gives every stake and ticket back exactly once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "accounts/StoredMoney.h"
#include "accounts/TAccountData.h"
#include "base/Json.h"
#include "base/PasswordHash.h"
#include "base/TextHelpers.h"
#include "base/TSHAObject.h"
#include "support/AccountsFile.h"
#include "support/DbFiles.h"
#include "support/PlayerClient.h"
#include "support/PyWsClients.h"
#include "support/ServerProcess.h"
#include "support/StoredTotals.h"
#include "support/SystemSettingsFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"
#include "tournaments/TTrnySettings.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

struct Client {
  std::string Name, Player, Password, PC = "0000000A";
  std::string ID = "";
  int PNum = 0;
  std::string Packet(const std::string& response, const Values& fields = {}) {
    TPacket p;
    p.AddText("Response", response);
    p.AddText("ID", ID);
    p.AddInt("PNum", ++PNum);
    for (const auto& [name, value] : fields) p.AddText(name, value);
    return p.Json();
  }
};

std::string SqlText(std::string text) {
  for (size_t i = text.find('\''); i != std::string::npos; i = text.find('\'', i + 2)) text.insert(i, "'");
  return "'" + text + "'";
}

// Tournaments.db with one tournament of the given settings (over the defaults).
void PresetTournament(const std::string& dataFolder, const std::string& id, const Values& values) {
  TTrnySettings s;
  s.GameID.Value = id;
  for (const auto& [key, value] : values) TTrnySettings::Find(s.PropertyList, key)->Value = value;
  ASSERT_EQ(s.Validate(true), "");
  ExecuteSql(dataFolder + "Tournaments.db",
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
             "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
             "INSERT INTO Games VALUES(" + SqlText(id) + ", " + SqlText(s.SettingsJson()) + ");");
}

void SetPorts(ServerProcess& server) {
  for (const char* name : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"})
    server.SetRegistryValue(name, std::to_string(FreeLoopbackPort()));
}

class TournamentBinary : public ::testing::Test {
 protected:
  void Prepare(Values settings, const std::vector<PresetAccount>& accounts, const Values& tournament) {
    settings.emplace_back("AutoStart", "Yes");
    settings.emplace_back("SiteName", "Test room");
    PresetSystemSettings(server.DefaultDataFolder(), settings);
    PresetAccounts(server.DefaultDataFolder(), accounts);
    PresetTournament(server.DefaultDataFolder(), "Cup", tournament);
  }
  void Start() {
    ASSERT_TRUE(server.Start()) << server.Stderr();
    url = "ws://127.0.0.1:" + std::to_string(server.Port("WSPort")) + "/";
    ASSERT_TRUE(server.WaitGameServerOnline()) << "the game server did not come online";
  }
  // Connects, starts the session and logs in.
  void Open(Client& c) {
    ASSERT_TRUE(ws.Open(c.Name, url));
    c.PNum = 0;
    ws.Send(c.Name, c.Packet("Session", {{"PC", c.PC}, {"Version", "7.33"}, {"SitePassword", ""}}));
    c.ID = ParseJsonObject(ws.Recv(c.Name, "Session").Find("Session")).Value("ID");
    ASSERT_FALSE(c.ID.empty());
    ws.Send(c.Name, c.Packet("LoginRequest", {{"Player", c.Player}}));
    const std::string salt = ParseJsonObject(ws.Recv(c.Name, "LoginSalt").Find("LoginSalt")).Value("Salt");
    ws.Send(c.Name, c.Packet("Login", {{"Player", c.Player},
                                       {"Hash", Sha256Text(c.Password + salt)},
                                       {"NextHash", NewPasswordHash(c.Password)},
                                       {"ValCode", ""}}));
    ASSERT_FALSE(ws.Recv(c.Name, "Login").Find("Login", "Ok").empty()) << c.Player << " did not log in";
  }
  std::string NextMessage(Client& c) { return ParseJsonObject(ws.Recv(c.Name, "Message").Find("Message")).Value("Text"); }
  // The registration count of the next lobby row of the tournament (other packets skipped).
  std::string NextLobbyReg(Client& c) {
    for (int i = 0; i < 20; ++i) {
      PyWsAnswer a = ws.Recv(c.Name, "TournamentLobby");
      const TPacket row = ParseJsonObject(a.Find("TournamentLobby"));
      if (row.Value("ID").find("\"Cup\"") != std::string::npos) return row.Value("Reg");
      if (!a.Found) break;
    }
    return "(no lobby row)";
  }
  std::string Db() { return server.DefaultDataFolder() + "Accounts.db"; }
  TMoney StoredBalance(const std::string& player) {
    TMoney m;
    StoredTextToMoney(ReadTextPairs(Db(), "SELECT Player, Balance FROM Players")[player], m);
    return m;
  }
  TMoney StoredHouse(const std::string& row) {
    TMoney m;
    StoredTextToMoney(ReadTextPairs(Db(), "SELECT Name, Value FROM House")[row], m);
    return m;
  }
  std::string StoredTickets(const std::string& player) {
    return ReadTextPairs(Db(), "SELECT Player, Tickets FROM Players")[player];
  }
  static bool WaitUntil(const std::function<bool()>& condition, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  TempMachineRoot root;
  ServerProcess server{root.path()};
  PyWsClients ws;
  std::string url;
};

TEST_F(TournamentBinary, APlayerRegistersVotesAndUnregistersAndTheLobbyRowFollows) {
  Prepare({}, {{"alice", "pw-a", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(100)); }}},
          {{"BuyIn", "10"}, {"EntryFee", "1"}, {"StartMin", "2"}});
  Start();
  const TMoney total = ReadStoredTotals(Db(), true).Total();
  Client alice{"a", "alice", "pw-a"};
  Open(alice);
  EXPECT_EQ(NextLobbyReg(alice), "[0]");
  ws.Send("a", alice.Packet("GameSelected", {{"Table", "Cup"}, {"Type", "T"}}));

  ws.Send("a", alice.Packet("RegisterRequest", {{"Table", "Cup"}}));
  const TPacket price = ParseJsonObject(ws.Recv("a", "RegisterRequest").Find("RegisterRequest"));
  EXPECT_EQ(price.Value("BuyIn"), "11");
  EXPECT_EQ(price.Value("Balance"), "100");
  EXPECT_EQ(price.Value("Password"), "No");

  ws.Send("a", alice.Packet("Register", {{"Table", "Cup"}, {"Type", "T"}, {"Password", ""}, {"IgnoreTicket", "No"}}));
  EXPECT_EQ(NextMessage(alice), "You are registered for Cup in position 1 of 9.");
  EXPECT_EQ(NextLobbyReg(alice), "[1]");

  ws.Send("a", alice.Packet("StartNow", {{"Table", "Cup"}, {"Checked", "Yes"}}));
  bool voted = false;
  for (int i = 0; i < 10 && !voted; ++i) {
    const TPacket waiting = ParseJsonObject(ws.Recv("a", "Waiting").Find("Waiting"));
    voted = waiting.Value("Wait") == "[\"alice *\"]";
  }
  EXPECT_TRUE(voted) << "the waiting list marks the start-now vote";

  ws.Send("a", alice.Packet("Unregister", {{"Table", "Cup"}, {"Type", "T"}, {"Password", ""}}));
  EXPECT_EQ(NextLobbyReg(alice), "[0]");
  EXPECT_TRUE(WaitUntil([&] { return StoredBalance("alice") == TMoney::FromUnits(100); }));
  EXPECT_EQ(ReadStoredTotals(Db(), true).Total(), total);
  ASSERT_EQ(server.Stop(), 0);
  EXPECT_EQ(ReadStoredTotals(Db(), true).Total(), total);
}

// On the fast game clock (30 game seconds a real second) a level lasts 2 minutes and a break follows
// each; the break would last an hour. The six players vote: five votes leave it running, the sixth
// ends it at once, and play resumes with the next level's whole time (the break used none of it).
TEST_F(TournamentBinary, SixVotesAtTheFinalTableEndTheBreakAndTheLevelKeepsItsTime) {
  std::vector<PresetAccount> accounts;
  for (int i = 1; i <= 6; ++i)
    accounts.push_back({"v" + std::to_string(i), "pw", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(100)); }});
  Prepare({}, accounts,
          {{"BuyIn", "10"}, {"EntryFee", "1"}, {"Seats", "6"}, {"MaxEntrants", "6"}, {"StartFull", "Yes"},
           {"StartingChips", "100000"}, {"Blinds", "10/20/0, 20/40/0, 40/80/0, 80/160/0"}, {"LevelDuration", "2"},
           {"BreakTime", "60"}, {"BreakInterval", "1"}, {"BreakSync", "No"}, {"TurnClock", "10"},
           {"TurnWarning", "5"}, {"BankClock", "0"}, {"DisconBank", "0"}});
  constexpr double kSpeed = 30;
  server.SetEnv("CARDHALL_GAME_SPEED", "30");
  Start();
  const TMoney total = ReadStoredTotals(Db(), true).Total();
  std::vector<std::unique_ptr<PlayerClient>> players;
  for (int i = 1; i <= 6; ++i) {
    players.push_back(PlayerClient::LogIn(server.Port("WSPort"), "v" + std::to_string(i), "pw", "0000000" + std::to_string(i)));
    ASSERT_NE(players.back(), nullptr);
    players.back()->Send("Register", R"("Table":"Cup","Type":"T","Password":"")");
  }
  PlayerClient& watcher = *players[0];
  const std::string table = R"("Table":"Cup - Table 1")";
  auto vote = [&](int i) { players[static_cast<size_t>(i)]->Send("EndBreakRequest", table + R"(,"Checked":"Yes")"); };
  // What the first player's table shows: the vote box, the break's minutes, the level clock.
  std::string caption;
  int minutesLeft = 0;
  bool agreed = false;
  auto read = [&](const TPacket& p) {
    const std::string command = p.Value("Command");
    if (command == "EndBreak") caption = p.Value("Caption");
    if (command == "Chat") {
      const std::string text = p.Value("Text");
      const std::string minutes = "Minutes remaining in break: ";
      if (text.rfind(minutes, 0) == 0) minutesLeft = std::stoi(text.substr(minutes.size()));
      if (text == "Players agree to end break") agreed = true;
    }
  };
  ASSERT_FALSE(watcher.Until([&](const TPacket& p) {
    read(p);
    return caption == "End break early (0/6)";
  }).empty()) << "no break at the final table";
  for (int i = 0; i < 5; ++i) vote(i);
  // Five votes, and a minute of the break gone.
  ASSERT_FALSE(watcher.Until([&](const TPacket& p) {
    read(p);
    return caption == "End break early (5/6)" && minutesLeft > 0 && minutesLeft <= 59;
  }).empty()) << "caption " << caption << ", minutes left " << minutesLeft;
  EXPECT_FALSE(agreed) << "five of six";
  // The level's clock runs from the vote that ends the break; the hand that follows needs the game
  // clock to run to be dealt, so the test bounds the game time gone by the real time it saw go.
  const auto voted = std::chrono::steady_clock::now();
  vote(5);
  ASSERT_FALSE(watcher.Until([&](const TPacket& p) {
    read(p);
    return p.Value("Command") == "LevelTimer" && p.Value("Pause") == "No";
  }).empty()) << "the break did not end";
  EXPECT_TRUE(agreed);
  EXPECT_GE(minutesLeft, 30) << "ended by the vote, not by its time";
  // The first hand after the break: its header, then its level clock.
  ASSERT_FALSE(watcher.UntilCommand("TableHeader").empty());
  const TPacket clock = watcher.UntilCommand("LevelTimer");
  const double gone = kSpeed * std::chrono::duration<double>(std::chrono::steady_clock::now() - voted).count();
  if (gone < 118) {
    EXPECT_EQ(clock.Value("Level"), "2") << "the first hand after the break plays the next level";
    // A break charged to the level would have taken a minute and more of its 120 s.
    EXPECT_GE(TextToInt(clock.Value("Timer"), 0), 120 - static_cast<int>(std::ceil(gone)) - 2)
        << "of the level's 120 s, " << gone << " game seconds since the vote: the break took none of it";
  } else {
    std::printf("the machine took %.0f game seconds to deal after the break: the level's clock is not judged\n", gone);
  }
  players.clear();
  ASSERT_EQ(server.Stop(), 0);
  EXPECT_EQ(ReadStoredTotals(Db(), true).Total(), total);
}

TEST_F(TournamentBinary, AKillAfterRegistrationsAndAgainDuringTheRecoveryRefundsEachStakeOnce) {
  auto funded = [](const char* tickets) {
    return [tickets](TAccountData& a) {
      a.LoadBalance(TMoney::FromUnits(100));
      a.SetTickets(tickets);
    };
  };
  Prepare({{"CrashRecovery", "Yes"}},
          {{"p1", "pw", funded("")}, {"p2", "pw", funded("")}, {"p3", "pw", funded("Gold")}},
          {{"BuyIn", "10"}, {"EntryFee", "1"}, {"Ticket", "Gold"}});
  Start();
  const std::string crashFile = server.DefaultDataFolder() + "CrashProtect/TReg-P-Cup.dat";
  const TMoney total = ReadStoredTotals(Db(), true).Total();
  int pc = 0;
  for (const char* name : {"p1", "p2", "p3"}) {
    Client c{name, name, "pw", "0000000" + std::to_string(++pc)};
    Open(c);
    ws.Send(name, c.Packet("Register", {{"Table", "Cup"}, {"Type", "T"}, {"Password", ""}}));
    EXPECT_EQ(NextMessage(c).substr(0, 31), "You are registered for Cup in p");
  }
  // The registrations are stored (the money moved) and the file written.
  ASSERT_TRUE(WaitUntil([&] {
    return StoredBalance("p1") == TMoney::FromUnits(89) && StoredBalance("p2") == TMoney::FromUnits(89) &&
           StoredTickets("p3").empty() && StoredHouse("TourneyAccount") == TMoney::FromUnits(20);
  }));
  EXPECT_EQ(ReadFileBytes(crashFile), "\xEF\xBB\xBF" "p1=10+1\r\np2=10+1\r\np3=0+0|Gold\r\n");
  EXPECT_EQ(ReadStoredTotals(Db(), true).Total(), total);
  EXPECT_EQ(server.Stop(SIGKILL), 128 + SIGKILL);

  // Killed again in each of a few starts, at a different moment of each (the refund is one
  // transaction: it is stored whole or not at all).
  std::mt19937 random(7);
  for (int i = 0; i < 4; ++i) {
    ServerProcess again(root.path());
    SetPorts(again);
    again.Launch({"--foreground"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 1300));
    again.Stop(SIGKILL);
  }
  auto check = [&](const char* when) {
    EXPECT_EQ(StoredBalance("p1"), TMoney::FromUnits(100)) << when;
    EXPECT_EQ(StoredBalance("p2"), TMoney::FromUnits(100)) << when;
    EXPECT_EQ(StoredBalance("p3"), TMoney::FromUnits(100)) << when;
    EXPECT_EQ(StoredTickets("p3"), "Gold") << when;
    EXPECT_EQ(StoredHouse("TourneyAccount"), TMoney()) << when;
    EXPECT_EQ(StoredHouse("EntryFeeAccount"), TMoney()) << when;
    EXPECT_EQ(ReadStoredTotals(Db(), true).Total(), total) << when;
    EXPECT_FALSE(PathExists(crashFile)) << when;
    EXPECT_EQ(ReadTextPairs(Db(), "SELECT Name, Value FROM House")["CrashStakes:TReg-P-Cup.dat"], "") << when;
  };
  for (const char* when : {"after the recovery", "after a second restart"}) {
    ServerProcess last(root.path());
    SetPorts(last);
    ASSERT_TRUE(last.Start({}, 180000)) << last.Stderr();
    ASSERT_EQ(last.Stop(), 0);
    check(when);
  }
}

// A rebuy bought at the table of a running tournament, the server killed the moment its charge is
// stored (before or after the running list counts it) and killed again during the recovery: after
// the restart the two players hold what the run's abort gives at one of those two moments (the
// rebuy given back whole, or counted in the pool that both share), the house holds nothing of the
// run, the total is unchanged and the stored list is empty.
TEST_F(TournamentBinary, AKillRightAfterARebuyAndDuringTheRecoveryGivesEachStakeBackOnce) {
  auto funded = [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(100)); };
  Prepare({{"CrashRecovery", "Yes"}}, {{"p1", "pw", funded}, {"p2", "pw", funded}},
          {{"BuyIn", "10"},
           {"EntryFee", "1"},
           {"Seats", "2"},
           {"MaxEntrants", "2"},
           {"StartFull", "Yes"},
           {"RebuyCost", "10"},
           {"RebuyFee", "1"},
           {"RebuyLevels", "5"},
           {"MaxRebuys", "1"},
           {"StartingChips", "1500"},
           // Any stack of the two may rebuy: on a slow machine the blinds move before the ask.
           {"Threshold", "3000"}});
  Start();
  const TMoney total = ReadStoredTotals(Db(), true).Total();
  Client p1{"p1", "p1", "pw", "00000001"}, p2{"p2", "p2", "pw", "00000002"};
  for (Client* c : {&p1, &p2}) {
    Open(*c);
    ws.Send(c->Name, c->Packet("Register", {{"Table", "Cup"}, {"Type", "T"}, {"Password", ""}}));
  }
  // The run has started once the running list is stored; then p1 asks for chips until his rebuy
  // is charged (a request made while he holds cards waits for the hand's end).
  const std::string runRow = "CrashStakes:TRun-P-Cup.dat";
  ASSERT_TRUE(WaitUntil([&] { return !ReadTextPairs(Db(), "SELECT Name, Value FROM House")[runRow].empty(); }, 30))
      << "the run did not start";
  // Asked again while not charged (an ask before his seat is taken is refused); one rebuy at most.
  bool charged = false;
  for (int ask = 0; ask < 12 && !charged; ++ask) {
    ws.Send("p1", p1.Packet("AddChips", {{"Table", "Cup - Table 1"}, {"Type", "T"}}));
    charged = WaitUntil([&] { return StoredBalance("p1") == TMoney::FromUnits(78); }, 10);
  }
  ASSERT_TRUE(charged) << "the rebuy was not charged";
  EXPECT_EQ(server.Stop(SIGKILL), 128 + SIGKILL);
  const std::string stored = ReadTextPairs(Db(), "SELECT Name, Value FROM House")[runRow];

  std::mt19937 random(11);
  for (int i = 0; i < 3; ++i) {
    ServerProcess again(root.path());
    SetPorts(again);
    again.Launch({"--foreground"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 1300));
    again.Stop(SIGKILL);
  }
  ServerProcess last(root.path());
  SetPorts(last);
  ASSERT_TRUE(last.Start({}, 180000)) << last.Stderr();
  ASSERT_EQ(last.Stop(), 0);
  // Given back whole: 100 each; counted: the pool of 30 shared, 15 each, and each his own fees.
  const std::pair<TMoney, TMoney> got{StoredBalance("p1"), StoredBalance("p2")};
  const std::pair<TMoney, TMoney> whole{TMoney::FromUnits(100), TMoney::FromUnits(100)};
  const std::pair<TMoney, TMoney> counted{TMoney::FromUnits(78 + 15 + 2), TMoney::FromUnits(89 + 15 + 1)};
  EXPECT_TRUE(got == whole || got == counted)
      << "p1 " << MoneyText(got.first) << ", p2 " << MoneyText(got.second) << " from the stored list " << stored;
  EXPECT_EQ(StoredHouse("TourneyAccount"), TMoney());
  EXPECT_EQ(StoredHouse("EntryFeeAccount"), TMoney());
  EXPECT_EQ(ReadStoredTotals(Db(), true).Total(), total);
  EXPECT_EQ(ReadTextPairs(Db(), "SELECT Name, Value FROM House")[runRow], "");
  EXPECT_FALSE(PathExists(server.DefaultDataFolder() + "CrashProtect/TRun-P-Cup.dat"));
}

}  // namespace
