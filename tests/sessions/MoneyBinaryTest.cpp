// The money handlers and the session sweeps of the real server binary with logged-in players
// (python3-websockets clients, tests/support/ws_clients.py): balance, transfers in two steps with
// the recipient told and both transactions stored, the totals of Accounts.db unchanged, and expired
// sessions leaving the logged-in list with their logout callback.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "accounts/TAccountData.h"
#include "base/Json.h"
#include "base/PasswordHash.h"
#include "base/TSHAObject.h"
#include "support/AccountsFile.h"
#include "support/DbFiles.h"
#include "support/LogFiles.h"
#include "support/PyWsClients.h"
#include "support/ServerProcess.h"
#include "support/StoredTotals.h"
#include "support/SystemSettingsFile.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"
#include "support/Waits.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// One player as the tests drive him. Name is the key under which ws knows the connection, Player
// the account; an empty Player makes Open stop after the session. ID is empty until Open reads it
// from the server's Session answer.
struct Client {
  std::string Name, Player, Password, PC;
  std::string ID = "";
  int PNum = 0;
  // Response, ID and PNum come first, then the fields in the order given. Each call uses up a
  // packet number, 1 being the first after Open resets the count, so build a packet once for each
  // send.
  std::string Packet(const std::string& response, const Values& fields = {}) {
    TPacket p;
    p.AddText("Response", response);
    p.AddText("ID", ID);
    p.AddInt("PNum", ++PNum);
    for (const auto& [name, value] : fields) p.AddText(name, value);
    return p.Json();
  }
};

class MoneyBinary : public ::testing::Test {
 protected:
  // Settings and accounts go into the data folder before the process is launched. url is valid
  // only after this, since the port is asked of the started server.
  void Start(Values settings, const std::vector<PresetAccount>& accounts) {
    settings.emplace_back("AutoStart", "Yes");
    settings.emplace_back("SiteName", "Test room");
    PresetSystemSettings(server.DefaultDataFolder(), settings);
    PresetAccounts(server.DefaultDataFolder(), accounts);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    url = "ws://127.0.0.1:" + std::to_string(server.Port("WSPort")) + "/";
    ASSERT_TRUE(server.WaitGameServerOnline()) << "the game server did not come online";
  }
  // Connects, starts the session and, with a player, logs in.
  void Open(Client& c) {
    ASSERT_TRUE(ws.Open(c.Name, url));
    // The Session packet therefore goes out as number 1, with the ID still empty on a first Open.
    c.PNum = 0;
    ws.Send(c.Name, c.Packet("Session", {{"PC", c.PC}, {"Version", "7.33"}, {"SitePassword", ""}}));
    PyWsAnswer session = ws.Recv(c.Name, "Session");
    c.ID = ParseJsonObject(session.Find("Session")).Value("ID");
    ASSERT_FALSE(c.ID.empty()) << session.Error << " " << session.Messages.size() << " " << session.Closed;
    if (c.Player.empty()) return;
    ws.Send(c.Name, c.Packet("LoginRequest", {{"Player", c.Player}}));
    // The password itself is not sent: the server's salt is appended to it and the SHA-256 of both
    // goes into Hash, so Login can only be built once LoginSalt has arrived.
    const std::string salt = ParseJsonObject(ws.Recv(c.Name, "LoginSalt").Find("LoginSalt")).Value("Salt");
    ws.Send(c.Name, c.Packet("Login", {{"Player", c.Player},
                                       {"Hash", Sha256Text(c.Password + salt)},
                                       {"NextHash", NewPasswordHash(c.Password)},
                                       {"ValCode", ""}}));
    // A refused login is also a packet with the Command "Login", differing in its Status, so the
    // answer is asked for with "Ok".
    ASSERT_FALSE(ws.Recv(c.Name, "Login").Find("Login", "Ok").empty()) << c.Player << " did not log in";
  }
  // The next "Message" packet's text (other packets skipped).
  std::string NextMessage(Client& c) {
    return ParseJsonObject(ws.Recv(c.Name, "Message").Find("Message")).Value("Text");
  }
  std::string Log(const std::string& kind) { return LogFilePath(server.DefaultDataFolder(), kind, TodayText()); }
  TMoney StoredTotal() {
    return ReadStoredTotals(server.DefaultDataFolder() + "Accounts.db", true).Total();
  }

  // Declared before server, which is built from its path; destruction runs the other way round, so
  // the server object goes before the folder it works in.
  TempMachineRoot root;
  ServerProcess server{root.path()};
  PyWsClients ws;
  std::string url;
};

}  // namespace

// Alice starts with 100 and sends 60 twice. The first leaves her 40, so the second is refused and
// bob ends with 60.
TEST_F(MoneyBinary, BalanceAndATransferInTwoStepsWithTheRecipientTold) {
  Start({{"AllowTransfers", "Yes"}},
        {{"alice", "pw-a", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(100)); }},
         {"bob", "pw-b", nullptr}});
  const TMoney total = StoredTotal();
  Client alice{"a", "alice", "pw-a", "0000000A"}, bob{"b", "bob", "pw-b", "0000000B"};
  Open(alice);
  Open(bob);
  ws.Send("a", alice.Packet("Balance"));
  // Compared as raw text, which also pins the order of the members and that amounts are bare
  // numbers without quotes.
  EXPECT_EQ(ws.Recv("a", "Balance").Find("Balance"),
            R"({"Command":"Balance","Available":100,"Available2":0,"InPlay":0,"InPlay2":0,"Total":100,"Total2":0})");
  // Confirm only asks back and moves nothing. The recipient is typed in capitals on purpose:
  // prompt and event log repeat "BOB", while the stored transactions name the account "bob".
  ws.Send("a", alice.Packet("Transfer", {{"Action", "Confirm"}, {"Amount", "60"}, {"Recipient", "BOB"}}));
  TPacket prompt = ParseJsonObject(ws.Recv("a", "Transfer").Find("Transfer"));
  EXPECT_EQ(prompt.Value("Message"), "Transfer 60 chips from your account to BOB ( from ) ?");
  // Finish twice for more than half: the second finds too little.
  for (int i = 0; i < 2; ++i)
    ws.Send("a", alice.Packet("Transfer", {{"Action", "Finish"}, {"Amount", "60"}, {"Recipient", "BOB"}}));
  EXPECT_EQ(NextMessage(alice), "Transfer complete");
  EXPECT_EQ(NextMessage(alice), "Specified amount exceeds your account balance");
  EXPECT_EQ(NextMessage(bob), "alice transferred 60 chips to your account");
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "alice transfers 60 to BOB"));
  // Both rows in PlayerData.db, the totals of Accounts.db as before.
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::vector<std::string>> rows;
  // The rows may reach PlayerData.db after the players have been told, so it is polled every 20 ms
  // for up to 30 seconds. On a timeout the comparison below shows whatever was found.
  while (ElapsedMs(start) < 30000) {
    rows = ReadRows(server.DefaultDataFolder() + "PlayerData.db",
                    "SELECT Player, Change, Source FROM Transactions WHERE Source LIKE 'Transfer%' ORDER BY Player");
    if (rows.size() >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"alice", "-60", "Transfer to bob"},
                                                          {"bob", "60", "Transfer from alice"}}));
  // Stopped first, so that the last two checks read what the ended process left on disk.
  EXPECT_EQ(0, server.Stop());
  EXPECT_EQ(StoredTotal(), total);
  EXPECT_EQ(ReadTextPairs(server.DefaultDataFolder() + "Accounts.db", "SELECT Player, Balance FROM Players"),
            (std::map<std::string, std::string>{{"alice", "40"}, {"bob", "60"}}));
}

// The periodic clock sixty times faster: a minute of the session limits is a second.
TEST_F(MoneyBinary, ADroppedPlayerExpiresLeavesTheListAndTheCallbackIsWritten) {
  // Must come before Start, because a process gets its environment when it is launched.
  // MaxDisconMinutes of 2 then passes in about 2 seconds, well within the 30 second waits below.
  server.SetEnv("CARDHALL_TIMER_SPEED", "60");
  Start({{"MaxDisconMinutes", "2"}, {"CallbackEnable", "Yes"}, {"CallbackLogout", "Yes"},
         {"CallbackFileSave", "Yes"}},
        {{"ann", "pw", nullptr}, {"bob", "pw", nullptr}});
  Client ann{"a", "ann", "pw", "0000000A"}, bob{"b", "bob", "pw", "0000000B"};
  Open(ann);
  Open(bob);
  const std::string annID = ann.ID;
  ws.Drop("a");
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Connection " + annID + " expired for ann, PC 0000000A", 30000));
  // The others' lists lose the player.
  bool removed = false;
  const auto start = std::chrono::steady_clock::now();
  // A Logins packet need not be the one that removes ann, so reading goes on until one does or the
  // time is up.
  while (!removed && ElapsedMs(start) < 30000) {
    PyWsAnswer a = ws.Recv("b", "Logins", 5);
    for (const std::string& m : a.Messages) {
      TPacket p = ParseJsonObject(m);
      // The quotes are part of the search, so that a longer name ending or starting with "ann"
      // does not count.
      if (p.Value("Command") == "Logins" && p.Value("Remove").find("\"ann\"") != std::string::npos) removed = true;
    }
  }
  EXPECT_TRUE(removed);
  // The record as the callback log keeps it: one JSON object a line.
  EXPECT_TRUE(WaitForLogLine(Log("Callback"), R"({"Event":"Logout","Player":"ann",)"));
  EXPECT_EQ(0, server.Stop());
}
