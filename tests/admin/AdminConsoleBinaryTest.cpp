// The console's login, reconnect, rights refusals, live views and web site on the real server
// binary, with python3-websockets clients (tests/support/ws_clients.py) and a raw WebSocket client
// where a source address or a malformed frame is needed.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "accounts/StoredMoney.h"
#include "accounts/TAccountData.h"
#include "admin/AdminCommands.h"
#include "base/Json.h"
#include "base/PasswordHash.h"
#include "base/TSHAObject.h"
#include "platform/Registry.h"
#include "support/AccountsFile.h"
#include "support/ConsoleLogin.h"
#include "support/DbFiles.h"
#include "support/LogFiles.h"
#include "support/PyWsClients.h"
#include "support/StoredTotals.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"
#include "support/TestWsClient.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;
const char* const kPassword = "Console pass \xC3\xA9";

std::string Cmd(const std::string& command, const std::string& session = "", const std::string& rest = "") {
  return ConsoleCommand(command, session, rest);
}

class AdminConsoleBinary : public ::testing::Test {
 protected:
  void Start(Values settings = {}, Values registry = {}) {
    settings.emplace_back("AutoStart", "Yes");
    settings.emplace_back("SiteName", "Test room");
    PresetSystemSettings(server.DefaultDataFolder(), settings);
    PresetAccounts(server.DefaultDataFolder(), {{"Alice", "alice pw", nullptr}});
    server.SetRegistryValue("AdminHash", NewPasswordHash(kPassword));
    for (const auto& [name, value] : registry) server.SetRegistryValue(name, value);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    ASSERT_TRUE(server.WaitGameServerOnline());
    adminUrl = "ws://127.0.0.1:" + std::to_string(server.Port("WSPort")) + "/admin";
    playerUrl = "ws://127.0.0.1:" + std::to_string(server.Port("WSPort")) + "/";
  }
  // Starts the server and logs the console client "c" in as the administrator; id gets the session.
  void StartLoggedIn(std::string& id, Values settings = {}) {
    ASSERT_NO_FATAL_FAILURE(Start(std::move(settings)));
    ASSERT_TRUE(ws.Open("c", adminUrl));
    ASSERT_EQ("AdminLogin", Login("c", kPassword, nullptr, &id).Value("Command"));
  }
  // A file of the data folder, as a JSON string for a command's "File".
  std::string DataFile(const std::string& name) { return JsonQuote(server.DefaultDataFolder() + name); }
  std::string Log(const std::string& kind) { return LogFilePath(server.DefaultDataFolder(), kind, TodayText()); }
  std::string RegistryAdminHash() {
    platform::RegistryKey key;
    if (!key.Open(platform::RegistryHive::LocalMachine, "Software\\Quellby\\Drovix 7", false)) return "";
    return key.ReadString("AdminHash").value_or("");
  }

  // AdminLoginRequest: the session ID and salt (both empty when refused); *answer gets the reply.
  std::pair<std::string, std::string> Salt(const std::string& client, const std::string& name = "administrator",
                                           std::string* answer = nullptr) {
    return ConsoleSalt(ws, client, name, answer);
  }
  // A whole login with the password; the reply packet, and the NextHash sent in *next.
  TPacket Login(const std::string& client, const std::string& password, std::string* next = nullptr,
                std::string* session = nullptr) {
    return ConsoleLogin(ws, client, password, next, session);
  }
  static std::string MessageText(const TPacket& p) {
    std::vector<std::string> lines = ParseJsonArray(p.Value("Message"));
    return lines.empty() ? std::string() : lines[0];
  }
  // Waits for a packet of the command that satisfies test.
  template <class Test>
  bool WaitFor(const std::string& client, const std::string& command, Test&& test, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      PyWsAnswer a = ws.Recv(client, command, 5);
      for (const std::string& m : a.Messages) {
        TPacket p = ParseJsonObject(m);
        if (p.Value("Command") == command && test(p)) return true;
      }
      if (a.Closed) return false;
    }
    return false;
  }
  // The first answer to a command that is no live-view update, log line or ping: the reply's
  // command, or for a message its lines joined by "|" (empty when none came).
  std::string Ask(const std::string& client, const std::string& session, const std::string& command,
                  const std::string& fields, TPacket* reply = nullptr) {
    ws.Send(client, Cmd(command, session, fields));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      PyWsAnswer a = ws.Recv(client, "", 10);
      for (const std::string& m : a.Messages) {
        TPacket p = ParseJsonObject(m);
        const std::string cmd = p.Value("Command");
        if (cmd.size() > 6 && cmd.compare(cmd.size() - 6, 6, "Update") == 0) continue;
        if (cmd == "EventLogAdd" || cmd == "ErrorLogAdd" || cmd == "Ping") continue;
        if (reply) *reply = p;
        if (cmd != "AdminMessage") return cmd;
        std::string lines;
        for (const std::string& line : ParseJsonArray(p.Value("Message"))) lines += (lines.empty() ? "" : "|") + line;
        return lines;
      }
      if (a.Closed) break;
    }
    return "";
  }
  // The client (not logged in, so sent nothing else) gets one "AdminLogout" with that message, and
  // the server closes the connection.
  void ExpectClosedAfterItsOneLogout(const std::string& client, const std::string& message) {
    PyWsAnswer end = ws.WaitClose(client);
    ASSERT_TRUE(end.Closed) << "the server left " << client << " open";
    ASSERT_EQ(1u, end.Messages.size());
    const TPacket logout = ParseJsonObject(end.Messages[0]);
    EXPECT_EQ("AdminLogout", logout.Value("Command"));
    EXPECT_EQ(message, logout.Value("Message"));
  }
  // The Status column of a game grid's row ("" when the game is not listed), from a fresh Init.
  std::string GridStatus(const std::string& session, const std::string& grid, const std::string& game) {
    TPacket init;
    if (Ask("c", session, grid + "Init", "", &init) != grid + "Init") return "no grid";
    const std::vector<std::string> fields = ParseJsonArray(init.Value("Fields"));
    const int count = std::stoi(init.Value("Count"));
    for (int row = 1; row <= count; ++row) {
      const std::vector<std::string> values = ParseJsonArray(init.Value("Values" + std::to_string(row)));
      std::string name, state;
      for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
        if (fields[i] == "Name") name = values[i];
        if (fields[i] == "Status") state = values[i];
      }
      if (name == game) return state;
    }
    return "";
  }
  TestHttpResponse Get(const std::string& target, const std::string& extra = "") {
    TestNetClient net;
    TestHttpResponse response;
    EXPECT_TRUE(net.Connect(server.Port("HTTPPort")));
    EXPECT_TRUE(net.Exchange("GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extra + "Connection: close\r\n\r\n",
                             &response, 20000));
    return response;
  }

  TempMachineRoot root;
  ServerProcess server{root.path()};
  PyWsClients ws;
  std::string adminUrl, playerUrl;
};

TEST_F(AdminConsoleBinary, LoginRotatesTheHashReconnectsWithItAndRefusesReplaysAndWrongHashes) {
  Start({{"BadPasswordMax", "3"}, {"BadPasswordWindow", "5"}});
  ASSERT_TRUE(ws.Open("a", adminUrl));
  std::string next, session;
  std::string refused;
  // A name that is neither the administrator nor an account.
  Salt("a", "  nobody ", &refused);
  EXPECT_EQ("User name nobody not found", MessageText(ParseJsonObject(refused)));
  // An account's name gets the same answer: the console does not tell which names exist.
  Salt("a", "Alice", &refused);
  EXPECT_EQ("User name Alice not found", MessageText(ParseJsonObject(refused)));
  Salt("a", "   ", &refused);
  EXPECT_EQ("No user name specified", MessageText(ParseJsonObject(refused)));
  // The name in capitals logs in as "Administrator"; the stored hash moves on to NextHash, in the
  // settings and in the manager's registry key.
  {
    auto [id, salt] = Salt("a", "ADMINISTRATOR");
    ASSERT_FALSE(salt.empty());
    EXPECT_EQ(0u, id.rfind("A-", 0));
    next = NewPasswordHash(kPassword);
    ws.Send("a", Cmd("AdminLogin", id,
                     R"(,"UserName":"ADMINISTRATOR","Hash":)" + JsonQuote(Sha256Text(kPassword + salt)) +
                         R"(,"NextHash":)" + JsonQuote(next)));
    TPacket p = ParseJsonObject(ws.Recv("a", "AdminLogin").Find("AdminLogin"));
    EXPECT_EQ("Administrator", p.Value("UserName"));
    session = id;
    // The login is a real one: a command needing it is answered.
    ws.Send("a", Cmd("AdminConnectionsInit", session));
    EXPECT_FALSE(ws.Recv("a", "AdminConnectionsInit").Find("AdminConnectionsInit").empty());
  }
  EXPECT_EQ(next, RegistryAdminHash());
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Administrator logged into session " + session + " from IP 127.0.0.1"));

  // Replaying the same login on another connection fails: the salt has rotated.
  ASSERT_TRUE(ws.Open("b", adminUrl));
  {
    auto [id, salt] = Salt("b");
    EXPECT_EQ(next.substr(0, 8), salt);
  }
  // Reconnects with the NextHash succeed any number of times.
  for (const char* client : {"c", "d"}) {
    ASSERT_TRUE(ws.Open(client, adminUrl));
    ws.Send(client, Cmd("AdminReconnect", "", R"(,"UserName":"administrator","Hash":)" + JsonQuote(next)));
    TPacket p = ParseJsonObject(ws.Recv(client, "AdminReconnect").Find("AdminReconnect"));
    EXPECT_EQ("Administrator", p.Value("UserName")) << client;
    EXPECT_FALSE(p.Value("SessionID").empty());
  }
  // A wrong one (a later login's, a password set anew) is answered with a logout that says why, so
  // that the console goes back to its login; the connection stays for that login, not logged in.
  ASSERT_TRUE(ws.Open("e", adminUrl));
  ws.Send("e", Cmd("AdminReconnect", "", R"(,"UserName":"administrator","Hash":"00000000-)" + std::string(64, 'A') + "\""));
  {
    PyWsAnswer refused = ws.Recv("e", "AdminLogout");
    EXPECT_EQ(std::vector<std::string>{"AdminLogout"}, refused.Commands());
    EXPECT_EQ("This console's login is no longer valid: the administrator has logged in since, or the password "
              "has changed. Please log in again.",
              ParseJsonObject(refused.Find("AdminLogout")).Value("Message"));
    EXPECT_EQ(0, refused.Closed);
    auto [id, salt] = Salt("e");
    EXPECT_EQ(next.substr(0, 8), salt);
    ws.Send("e", Cmd("AdminConnectionsInit", id));
    EXPECT_TRUE(ws.Quiet("e", 1.0).Messages.empty()) << "a command before login is dropped";
  }

  // Wrong passwords: refused, throttled with the player logins' limit (3 within the window; the
  // wrong reconnect above counted as one).
  std::vector<std::string> answers;
  for (int i = 0; i < 3; ++i) answers.push_back(MessageText(Login("b", "wrong")));
  EXPECT_EQ("Password is incorrect", answers[0]);
  EXPECT_EQ("Password is incorrect", answers[1]);
  EXPECT_EQ("Bad password maximum reached. Try again after 5 minutes.", answers[2]);
  // The right password too is refused now, and the stored hash did not move.
  EXPECT_EQ("Bad password maximum reached. Try again after 5 minutes.", MessageText(Login("b", kPassword)));
  EXPECT_EQ(next, RegistryAdminHash());
}

TEST_F(AdminConsoleBinary, WrongPasswordsSentTogetherAreCheckedOneAtATimeAgainstTheLimit) {
  Start({{"BadPasswordMax", "2"}, {"BadPasswordWindow", "5"}});
  constexpr int kConsoles = 6;
  std::vector<std::string> ids(kConsoles);
  for (int i = 0; i < kConsoles; ++i) {
    const std::string client = "g" + std::to_string(i);
    ASSERT_TRUE(ws.Open(client, adminUrl));
    ids[i] = Salt(client).first;
    ASSERT_FALSE(ids[i].empty());
  }
  // All the guesses go out before any answer is read: each is checked after the one before it
  // was counted, so only the limit's worth is ever compared.
  for (int i = 0; i < kConsoles; ++i)
    ws.Send("g" + std::to_string(i), Cmd("AdminLogin", ids[i],
                                         R"(,"UserName":"Administrator","Hash":)" + JsonQuote(Sha256Text("guess")) +
                                             R"(,"NextHash":)" + JsonQuote(NewPasswordHash("guess"))));
  int incorrect = 0, blocked = 0;
  for (int i = 0; i < kConsoles; ++i) {
    std::string text;
    for (int tries = 0; tries < 5 && text.empty(); ++tries)
      for (const std::string& m : ws.Recv("g" + std::to_string(i), "AdminMessage", 30).Messages)
        if (ParseJsonObject(m).Value("Command") == "AdminMessage") text = MessageText(ParseJsonObject(m));
    incorrect += text == "Password is incorrect";
    blocked += text == "Bad password maximum reached. Try again after 5 minutes.";
  }
  EXPECT_EQ(incorrect, 2);
  EXPECT_EQ(blocked, kConsoles - 2);
}

TEST_F(AdminConsoleBinary, WhitelistHoldsAtLoginAndReconnectAndBadInputIsRefusedWithoutHarm) {
  Start({}, {{"AdminWhitelist", "10.0.0.*"}});
  // From the local address the console always passes.
  ASSERT_TRUE(ws.Open("local", adminUrl));
  std::string next, session;
  ASSERT_EQ("AdminLogin", Login("local", kPassword, &next, &session).Value("Command"));

  // Another loopback address is outside the list: at login, and (mended) at reconnect.
  TestWsClient other;
  ASSERT_TRUE(other.Open(server.Port("WSPort"), false, "/admin", "127.0.0.1", std::string("http://127.0.0.1"),
                         TestWsClient::kSampleKey, {}, "127.0.0.2"));
  TestHttpResponse upgrade;
  ASSERT_TRUE(other.ReadUpgrade(&upgrade));
  ASSERT_EQ(101, upgrade.Status);
  other.SendText(Cmd("AdminLoginRequest", "", R"(,"UserName":"Administrator")"));
  TPacket p = ParseJsonObject(other.ReadText());
  EXPECT_EQ("Your IP (127.0.0.2) is not whitelisted for admin console access", MessageText(p));
  EXPECT_TRUE(WaitForLogLine(Log("ErrorLog"), "Failed Admin Console login attempt from 127.0.0.2 (not in whitelist)"));
  other.SendText(Cmd("AdminReconnect", "", R"(,"UserName":"Administrator","Hash":)" + JsonQuote(next)));
  p = ParseJsonObject(other.ReadText());
  EXPECT_EQ("AdminLogout", p.Value("Command"));
  EXPECT_EQ("Your IP (127.0.0.2) is not whitelisted for admin console access", p.Value("Message"));
  EXPECT_TRUE(WaitForLogLine(Log("ErrorLog"), "Failed Admin Console reconnect attempt from 127.0.0.2 (not in whitelist)"));

  // Commands before login are dropped; after login an unknown one is logged, not answered; the
  // session's own operations are no commands.
  ASSERT_TRUE(ws.Open("early", adminUrl));
  ws.Send("early", Cmd("ConnectionsInit", session));
  ws.Send("early", Cmd("adminlogin", "", R"(,"UserName":"Administrator","Hash":"x","NextHash":"y")"));
  EXPECT_TRUE(ws.Quiet("early", 1.0).Messages.empty());
  ws.Send("local", Cmd("NoSuchCommand", session));
  ws.Send("local", Cmd("KillDuplicates", session));
  ws.Send("local", "not json at all");
  ws.Send("local", "{\"Command\":");
  // A packet with another session's ID counts as before login.
  ws.Send("local", Cmd("ConnectionsInit", "A-FFFFFFFF"));
  // A NextHash of the wrong shape would lock the console out: refused.
  {
    auto [id, salt] = Salt("early");
    ws.Send("early", Cmd("AdminLogin", id, R"(,"UserName":"Administrator","Hash":)" + JsonQuote(Sha256Text(kPassword + salt)) +
                                                R"(,"NextHash":"no-hash")"));
    EXPECT_EQ("Invalid password hash", MessageText(ParseJsonObject(ws.Recv("early", "").Messages.at(0))));
  }
  // A flood of commands: each handled in turn, the session still answers afterwards.
  for (int i = 0; i < 300; ++i) ws.Send("local", Cmd("AdminRightsInit", session));
  ws.Send("local", Cmd("accountsinit", session));  // no handler yet: logged
  ws.Send("local", Cmd("adminconnectionsinit", session));  // any case
  PyWsAnswer a = ws.Recv("local", "AdminConnectionsInit", 60);
  ASSERT_TRUE(a.Found) << a.Error;
  int rightsInits = 0;
  for (const std::string& m : a.Messages) {
    TPacket packet = ParseJsonObject(m);
    EXPECT_NE("ConnectionsInit", packet.Value("Command"));
    if (packet.Value("Command") == "AdminRightsInit") {
      ++rightsInits;
      if (rightsInits == 1) {
        EXPECT_NE(std::string::npos, packet.Value("SysKey").find("sysAdminButton"));
        EXPECT_NE(std::string::npos, packet.Value("ConnKey").find("connIP"));
      }
    }
  }
  EXPECT_EQ(300, rightsInits);
  EXPECT_TRUE(WaitForLogLine(Log("ErrorLog"), "Administrator (" + session + ") unknown command: NoSuchCommand"));
  EXPECT_TRUE(WaitForLogLine(Log("ErrorLog"), "Administrator (" + session + ") unknown command: KillDuplicates"));

  // Malformed frames close the connection; the server goes on.
  struct BadFrame {
    const char* What;
    uint8_t Opcode;
    std::string Payload;
    bool Masked;
  };
  const BadFrame bad[] = {{"oversized", 1, std::string(65537, 'x'), true},
                          {"unmasked", 1, Cmd("AdminRightsInit"), false},
                          {"binary", 2, "abc", true},
                          {"ping", 9, "", true}};
  for (const BadFrame& f : bad) {
    TestWsClient raw;
    ASSERT_TRUE(raw.Open(server.Port("WSPort"), false, "/admin", "127.0.0.1", std::string("http://127.0.0.1")));
    ASSERT_TRUE(raw.ReadUpgrade(&upgrade));
    raw.SendFrame(f.Opcode, f.Payload, f.Masked);
    EXPECT_TRUE(raw.WaitClosed(15000)) << f.What;
  }
  // A close is answered with a close of the same code before the server ends the connection.
  {
    TestWsClient raw;
    ASSERT_TRUE(raw.Open(server.Port("WSPort"), false, "/admin", "127.0.0.1", std::string("http://127.0.0.1")));
    ASSERT_TRUE(raw.ReadUpgrade(&upgrade));
    raw.SendFrame(8, std::string("\x03\xE8", 2));
    EXPECT_TRUE(raw.WaitClosed(15000));
    ASSERT_EQ(1u, raw.Received().size());
    EXPECT_EQ(8, raw.Received()[0].Opcode);
    EXPECT_EQ(1000, raw.Received()[0].CloseCode());
  }
  // An exact 65536-byte frame is accepted (it is no command: nothing answers) and the connection stays.
  {
    TestWsClient raw;
    ASSERT_TRUE(raw.Open(server.Port("WSPort"), false, "/admin", "127.0.0.1", std::string("http://127.0.0.1")));
    ASSERT_TRUE(raw.ReadUpgrade(&upgrade));
    raw.SendFrame(1, std::string(65536, ' '));
    raw.SendText(Cmd("AdminLoginRequest", "", R"(,"UserName":"administrator")"));
    EXPECT_EQ("AdminLoginSalt", ParseJsonObject(raw.ReadText(15000)).Value("Command"));
  }
  ws.Send("local", Cmd("AdminRightsInit", session));
  EXPECT_TRUE(ws.Recv("local", "AdminRightsInit").Found);
}

// A client that sends its last packet and ends its side of the connection in one segment: the
// server notices the end at once, not at some later write (which a half-closed peer would even
// take; neither client here is sent anything before its keep-alive, 20 s on). The console's session
// ends (and with it any download key, as the site test shows); the player's is marked disconnected.
TEST_F(AdminConsoleBinary, AConsoleOrPlayerWhoseLastPacketCameWithItsCloseEndsAtOnce) {
  Start();
  auto endWithLast = [](TestWsClient& c, const std::string& last) {
    const int on = 1;
    ASSERT_EQ(0, ::setsockopt(c.Net().Fd(), IPPROTO_TCP, TCP_CORK, &on, sizeof on));
    ASSERT_TRUE(c.SendText(last));
    ASSERT_EQ(0, ::shutdown(c.Net().Fd(), SHUT_WR));
  };
  TestHttpResponse upgrade;
  TestWsClient console;
  ASSERT_TRUE(console.Open(server.Port("WSPort"), false, "/admin", "127.0.0.1", std::string("http://127.0.0.1")));
  ASSERT_TRUE(console.ReadUpgrade(&upgrade));
  console.SendText(Cmd("AdminLoginRequest", "", R"(,"UserName":"administrator")"));
  const std::string id = ParseJsonObject(console.ReadText(15000)).Value("SessionID");
  ASSERT_FALSE(id.empty());
  endWithLast(console, Cmd("ServerInfo", id));  // before a login: dropped unanswered
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), " disconnects/logged out session " + id, 10000));

  TestWsClient player;
  ASSERT_TRUE(player.Open(server.Port("WSPort"), false, "/", "127.0.0.1", std::string("http://127.0.0.1")));
  ASSERT_TRUE(player.ReadUpgrade(&upgrade));
  player.SendText(ClientPacket("Session", "", 1, {{"PC", "00000000"}, {"Version", "7.33"}, {"SitePassword", ""}}));
  std::string session;
  for (int i = 0; i < 20 && session.empty(); ++i) {
    const TPacket p = ParseJsonObject(player.ReadText(15000));
    if (p.empty()) break;
    if (p.Value("Command") == "Session") session = p.Value("ID");
  }
  ASSERT_FALSE(session.empty());
  endWithLast(player, ClientPacket("Pong", session, 2));  // answered by nothing
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "IP 127.0.0.1 disconnects session " + session, 10000));
}

// "AdminLogout" asks the console to close; the server does not count on it. A terminated session
// (another's or its own) and one idle past AdminTimeout get the packet and then nothing more: the
// server closes the connection, and the commands it sends meanwhile run no more.
TEST_F(AdminConsoleBinary, ATerminatedConsoleIsClosedByTheServerAfterItsLogout) {
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  ASSERT_TRUE(ws.Open("b", adminUrl));
  const std::string b = Salt("b").first;
  ASSERT_FALSE(b.empty());
  ws.Send("c", Cmd("AdminConnectionsTerminate", id, R"(,"Connections":[)" + JsonQuote(b) + "]"));
  ExpectClosedAfterItsOneLogout("b", "Your session has been terminated by Administrator");

  // Its own session: the logout is the last packet, and a command sent after it is not run.
  ws.Send("c", Cmd("AdminConnectionsTerminate", id, R"(,"Connections":[)" + JsonQuote(id) + "]"));
  ws.Send("c", Cmd("ServerInfo", id));
  PyWsAnswer end = ws.WaitClose("c");
  ASSERT_TRUE(end.Closed);
  ASSERT_FALSE(end.Messages.empty());
  EXPECT_EQ("AdminLogout", ParseJsonObject(end.Messages.back()).Value("Command"));
  for (const std::string& m : end.Messages) EXPECT_NE("ServerInfo", ParseJsonObject(m).Value("Command"));
}

TEST_F(AdminConsoleBinary, AConsoleIdlePastTheTimeOutIsClosedByTheServerAfterOneLogout) {
  // A minute of the game clock passes in a tenth of a real second.
  server.SetEnv("CARDHALL_GAME_SPEED", "600");
  ASSERT_NO_FATAL_FAILURE(Start({}, {{"AdminTimeout", "1"}}));  // a manager setting: the registry
  ASSERT_TRUE(ws.Open("idle", adminUrl));  // never logs in, never sends
  ExpectClosedAfterItsOneLogout("idle", "Session exceeded idle timeout limit");
}

TEST_F(AdminConsoleBinary, LiveViewsShowPlayersAndConsolesAndASecondLoginEndsTheFirst) {
  Start();
  ASSERT_TRUE(ws.Open("first", adminUrl));
  std::string session;
  ASSERT_EQ("AdminLogin", Login("first", kPassword, nullptr, &session).Value("Command"));
  // Before its Init a view gets nothing; after it, its updates.
  ws.Send("first", Cmd("ConnectionsInit", session));
  TPacket init = ParseJsonObject(ws.Recv("first", "ConnectionsInit").Find("ConnectionsInit"));
  EXPECT_EQ(R"(["SessionID","Status","Player","Lang","PC","IP","Proxy","Connect","Login","LastAct","PacketsIn","PacketsOut"])",
            init.Value("Headers"));
  EXPECT_EQ("0", init.Value("Count"));

  // A player connects and logs in: the view adds the session and then shows the player.
  ASSERT_TRUE(ws.Open("player", playerUrl));
  ws.Send("player", R"({"Response":"Session","ID":"","PNum":1,"PC":"PC-1","Version":"7.33","Language":0,"SitePassword":""})");
  TPacket started = ParseJsonObject(ws.Recv("player", "Session").Find("Session"));
  const std::string playerID = started.Value("ID");
  ASSERT_FALSE(playerID.empty());
  EXPECT_TRUE(WaitFor("first", "ConnectionsUpdate", [&](const TPacket& p) {
    return p.Value("ID") == playerID && p.Value("Action") == "Add";
  }));
  ws.Send("player", R"({"Response":"LoginRequest","ID":)" + JsonQuote(playerID) + R"(,"PNum":2,"Player":"Alice"})");
  const std::string salt = ParseJsonObject(ws.Recv("player", "LoginSalt").Find("LoginSalt")).Value("Salt");
  ws.Send("player", R"({"Response":"Login","ID":)" + JsonQuote(playerID) + R"(,"PNum":3,"Player":"Alice","Hash":)" +
                        JsonQuote(Sha256Text("alice pw" + salt)) + R"(,"NextHash":)" +
                        JsonQuote(NewPasswordHash("alice pw")) + R"(,"ValCode":""})");
  ASSERT_TRUE(ws.Recv("player", "Login").Found);
  EXPECT_TRUE(WaitFor("first", "ConnectionsUpdate", [&](const TPacket& p) {
    std::vector<std::string> cells = ParseJsonArray(p.Value("Values"));
    return p.Value("ID") == playerID && cells.size() == 12 && cells[2] == "Alice" && cells[4] == "PC-1";
  }));

  // The console connections view: a second console appears, and its login ends the first one's.
  ws.Send("first", Cmd("AdminConnectionsInit", session));
  ASSERT_TRUE(ws.Recv("first", "AdminConnectionsInit").Found);
  ASSERT_TRUE(ws.Open("second", adminUrl));
  std::string second;
  ASSERT_EQ("AdminLogin", Login("second", kPassword, nullptr, &second).Value("Command"));
  std::string logout;
  EXPECT_TRUE(WaitFor("first", "AdminLogout", [&](const TPacket& p) {
    logout = p.Value("Message");
    return true;
  }));
  EXPECT_EQ("Your session has been terminated. Another user with this ID (Administrator) has logged in from another "
            "location.",
            logout);
  // The server closes the first, as it closes a terminated or an idle console.
  EXPECT_TRUE(ws.WaitClose("first").Closed) << "the server left the first console open";
  // The player leaving reaches the second console's view once it is open.
  ws.Send("second", Cmd("ConnectionsInit", second));
  TPacket secondInit = ParseJsonObject(ws.Recv("second", "ConnectionsInit").Find("ConnectionsInit"));
  EXPECT_EQ("1", secondInit.Value("Count"));
  ws.Send("second", Cmd("AdminConnectionsInit", second));
  TPacket admins = ParseJsonObject(ws.Recv("second", "AdminConnectionsInit").Find("AdminConnectionsInit"));
  // The first is gone from the consoles' view, or its removal follows.
  if (admins.Value("Count") != "1") {
    EXPECT_EQ("2", admins.Value("Count"));
    EXPECT_TRUE(WaitFor("second", "AdminConnectionsUpdate", [&](const TPacket& p) {
      return p.Value("ID") == session && p.Value("Action") == "Del";
    }));
  }
}

// Each command of the grids, accounts, house, logs, lists and language, driven as the console does,
// with its exact reply; then a balance edit killed right after its reply keeps the stored total.
TEST_F(AdminConsoleBinary, CommandsAnswerExactlyAndAKilledBalanceEditKeepsTheStoredTotal) {
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  // The stored total once the room is written (nothing moves money but the console here).
  const std::string db = server.DefaultDataFolder() + "Accounts.db";
  const TMoney total = ReadStoredTotals(db, true).Total();

  struct Case {
    std::string command, fields, reply;  // reply: the answer's command, or the message's first line
    std::string member, value;           // a member of the answer and its value (JSON as sent)
    Case(std::string c, std::string f, std::string r, std::string m = "", std::string v = "")
        : command(std::move(c)), fields(std::move(f)), reply(std::move(r)), member(std::move(m)), value(std::move(v)) {}
  } cases[] = {
      {"AccountsBalance", R"(,"Action":"Set","Primary":"Yes","Amount":"500","Accounts":["Alice","Nobody"])",
       "Unknown account: Nobody"},
      {"AccountsCalcTotal", R"(,"Accounts":["Alice"])", "Selected players: 1"},
      {"AccountsLogBalance", R"(,"Accounts":["Alice"])", "Balance recorded to event log for Alice"},
      {"AccountsPermission", R"(,"Action":"Add","Permission":"VIP","Accounts":["Alice"])", "Accounts affected: 1 of 1"},
      {"AccountsPermission", R"(,"Action":"Find","Permission":"VIP")", "AccountsPermission", "Accounts", R"(["Alice"])"},
      {"AccountsTicket", R"(,"Action":"Add","Ticket":"bad token!","Accounts":["Alice"])",
       "Ticket token \"bad token!\" is invalid (15 alphanumeric characters max)"},
      {"AccountsTransactions", R"(,"DateStart":"2000-01-01 00:00:00","DateEnd":"2999-01-01 00:00:00","Player":"Nobody")",
       "AccountsTransactions", "Count", "0"},
      {"AccountsGrid", R"(,"Fields":["Balance|Yes|90","Player|Yes|100"])", "AccountsGrid", "Widths", "[90,100"},
      {"AccountsInit", "", "AccountsInit", "Count", "1"},
      {"AccountsEditRequest", R"(,"Action":"Edit","Accounts":["Nobody"])", "Account not found: Nobody"},
      {"AccountsEdit", R"(,"Action":"Edit","Accounts":["Alice"],"Keys":["Player","Email"],"Values":["Alice","bad"])",
       "Email address is invalid or incomplete"},
      {"AccountsDelete", R"(,"Accounts":["Nobody"])", "Nobody account not found (delete failed)"},
      {"HouseAction", R"(,"Action":"IncRakeBalance","Amount":"abc","Primary":"Yes")", "Amount is invalid: abc"},
      {"HouseAction", R"(,"Action":"UpdateBalances","Amount":"0","Primary":"Yes")", "HouseAction", "Players", R"("500.00")"},
      {"EventLogInit", "", "EventLogInit"},
      {"ErrorLogInit", "", "ErrorLogInit"},
      {"BlacklistAction", R"(,"Action":"Edit","BLID":"none")", "Blacklist entry not found for ID \"none\""},
      {"BlacklistInit", "", "BlacklistInit", "PC", "[]"},
      {"BlacklistAction", R"(,"Action":"Add","Date":"2026-01-01 00:00","Player":"","IP":"","PC":"PC-BAD","Match":"Any","Note":"x")",
       "BlacklistUpdate", "PC", R"("PC-BAD")"},
      {"EMailListsAction", R"(,"Action":"Del","Name":"None","List":[])", "Error: EMail list \"None\" not found"},
      {"EMailListsInit", "", "EMailListsInit", "Names", "[]"},
      {"LanguageEdit", R"(,"Key":"AccountBanned","Value":"Gone for good","Language":"0")", "LanguageUpdate", "Values",
       R"(["Gone for good"])"},
      {"LanguageCopy", R"(,"Source":"1","Destination":"1","Keys":["*"])",
       "Destination column must be different than source column"},
      {"ConnectionsDebug", R"(,"Connection":"P-none")", "Session ID not found: P-none"},
      {"ConnectionsMessage", R"(,"Connections":["P-none"],"Message":"hi")", "Message sent"},
      {"AdminConnectionsMessage", R"(,"Connections":[],"Message":"hi")", "Message sent"},
  };
  for (const Case& c : cases) {
    ws.Send("c", Cmd(c.command, id, c.fields));
    PyWsAnswer a = ws.Recv("c", "", 10);
    // The live views opened above send their updates too: the first answer that is no update counts.
    TPacket p;
    // Until the answer or a generous deadline: the log view's lines may come first, many of them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& m : a.Messages) {
        TPacket q = ParseJsonObject(m);
        const std::string cmd = q.Value("Command");
        if (cmd == "AccountsUpdate" && c.reply != "AccountsUpdate") continue;
        if (cmd == "EventLogAdd" || cmd == "ErrorLogAdd" || cmd == "StatusUpdate" || cmd == "AdminConnectionsUpdate" ||
            cmd == "Ping")
          continue;
        p = q;
        break;
      }
      if (!p.empty() || a.Closed) break;
      a = ws.Recv("c", "", 10);
    }
    ASSERT_FALSE(p.empty()) << c.command;
    const std::string got = p.Value("Command") == "AdminMessage" ? MessageText(p) : p.Value("Command");
    EXPECT_EQ(c.reply, got) << c.command << c.fields;
    if (!c.member.empty()) {
      // Values come back unquoted from the parse: compare with the reply's own JSON text.
      std::string text;
      for (const std::string& m : a.Messages)
        if (ParseJsonObject(m).Value("Command") == p.Value("Command")) text = m;
      const std::string key = "\"" + c.member + "\":" + c.value;
      EXPECT_NE(std::string::npos, text.find(key)) << c.command << ": " << text.substr(0, 400);
    }
  }
  EXPECT_EQ(total, ReadStoredTotals(db, true).Total());

  // A player from the blacklisted computer is refused with the banned text as just edited.
  ASSERT_TRUE(ws.Open("banned", playerUrl));
  ws.Send("banned", R"({"Response":"Session","ID":"","PNum":1,"PC":"PC-BAD","Version":"7.33","Language":0,"SitePassword":""})");
  PyWsAnswer refused = ws.Recv("banned", "", 20);
  std::string all;
  for (const std::string& m : refused.Messages) all += m;
  EXPECT_NE(std::string::npos, all.find("Gone for good")) << all;

  // A live player connection terminated: it gets the notice and is closed.
  ASSERT_TRUE(ws.Open("p", playerUrl));
  ws.Send("p", R"({"Response":"Session","ID":"","PNum":1,"PC":"PC-2","Version":"7.33","Language":0,"SitePassword":""})");
  const std::string playerID = ParseJsonObject(ws.Recv("p", "Session").Find("Session")).Value("ID");
  ASSERT_FALSE(playerID.empty());
  ws.Send("c", Cmd("ConnectionsTerminate", id, R"(,"Connections":[)" + JsonQuote(playerID) + "]"));
  PyWsAnswer ended = ws.WaitClose("p", 30);
  std::string notice;
  for (const std::string& m : ended.Messages) notice += m;
  EXPECT_NE(std::string::npos, notice.find("Connection terminated by Administrator")) << notice;
  EXPECT_NE(0, ended.Closed);

  // The console's own account first (the Add form's defaults filled in), then the balance edit of
  // the property editor, and the process killed at once after its reply.
  auto edit = [&](const std::string& fields) {
    ws.Send("c", Cmd("AccountsEdit", id, fields));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline)
      for (const std::string& m : ws.Recv("c", "", 10).Messages) {
        TPacket p = ParseJsonObject(m);
        if (p.Value("Command") == "AccountsEditOk") return std::string("ok");
        if (p.Value("Command") == "AdminMessage") return MessageText(p);
      }
    return std::string("no answer");
  };
  ws.Send("c", Cmd("AccountsEditRequest", id, R"(,"Action":"Add")"));
  TPacket form = ParseJsonObject(ws.Recv("c", "AccountsEditRequest").Find("AccountsEditRequest"));
  std::vector<std::string> keys = ParseJsonArray(form.Value("Key")), vals = ParseJsonArray(form.Value("Val"));
  ASSERT_EQ(keys.size(), vals.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == "Player") vals[i] = "Bruno";
    if (keys[i] == "Email") vals[i] = "bruno@example.com";
    if (keys[i] == "PasswordHash") vals[i] = NewPasswordHash("bruno pw");
  }
  ASSERT_EQ("ok", edit(R"(,"Action":"Add","Keys":)" + JsonArray(keys, true) + R"(,"Values":)" + JsonArray(vals, true)));
  EXPECT_EQ("Player Bruno already exists",
            edit(R"(,"Action":"Add","Keys":)" + JsonArray(keys, true) + R"(,"Values":)" + JsonArray(vals, true)));
  ASSERT_EQ("ok", edit(R"(,"Action":"Edit","Accounts":["Bruno"],"Keys":["Player","Balance"],"Values":["Bruno","1234.5"])"));
  server.Stop(9);
  EXPECT_EQ(total, ReadStoredTotals(db, true).Total());
}

TEST_F(AdminConsoleBinary, RingGamesAreCreatedOpenedListedRenamedClosedAndDeletedFromTheConsole) {
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  const std::string db = server.DefaultDataFolder() + "RingGames.db";
  auto rows = [&] { return ReadTextPairs(db, "SELECT GameID, Settings FROM Games"); };
  auto status = [&](const std::string& table) { return GridStatus(id, "RingGames", table); };

  // The Add form proposes the first free name of the series, offline, with the defaults.
  TPacket form;
  ASSERT_EQ("RingGamesEditRequest", Ask("c", id, "RingGamesEditRequest", R"(,"Action":"Add")", &form));
  std::vector<std::string> keys = ParseJsonArray(form.Value("Key")), vals = ParseJsonArray(form.Value("Val"));
  ASSERT_EQ(keys.size(), vals.size());
  EXPECT_EQ("No", form.Value("Online"));
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == "GameID") {
      EXPECT_EQ("Ring Game #01", vals[i]);
    }
    if (keys[i] == "Description") vals[i] = "Console table";
  }
  const std::string add = R"(,"Action":"Add","Keys":)" + JsonArray(keys, true) + R"(,"Values":)" + JsonArray(vals, true);
  ASSERT_EQ("RingGamesEditOk", Ask("c", id, "RingGamesEdit", add));
  ASSERT_EQ(1u, rows().count("Ring Game #01"));
  EXPECT_NE(std::string::npos, rows()["Ring Game #01"].find("Console table"));
  EXPECT_EQ("Ring game already exists: Ring Game #01", Ask("c", id, "RingGamesEdit", add));
  // A broken value is refused with the validation's own words and nothing is stored.
  std::vector<std::string> bad = vals;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == "GameID") bad[i] = " Spaced";
  EXPECT_EQ("Table name cannot have leading or trailing spaces",
            Ask("c", id, "RingGamesEdit",
                R"(,"Action":"Add","Keys":)" + JsonArray(keys, true) + R"(,"Values":)" + JsonArray(bad, true)));
  EXPECT_EQ(1u, rows().size());
  ASSERT_EQ("RingGamesEditRequest", Ask("c", id, "RingGamesEditRequest", R"(,"Action":"Add")", &form));
  EXPECT_NE(std::string::npos, form.Value("Val").find("Ring Game #02"));
  EXPECT_EQ("Offline", status("Ring Game #01"));

  // Opened: its thread plays, players find it in the lobby, and while it runs it cannot be edited
  // nor deleted.
  EXPECT_EQ("Ring game Nobody not found",
            Ask("c", id, "RingGamesAction", R"(,"Action":"online","Tables":["Ring Game #01","Nobody"])"));
  // Open: playing, or waiting for players once its thread finds the table empty.
  auto open = [&] {
    const std::string s = status("Ring Game #01");
    return s.rfind("Playing: 0", 0) == 0 || s.rfind("Waiting: 0", 0) == 0;
  };
  EXPECT_TRUE(open()) << status("Ring Game #01");
  ASSERT_TRUE(ws.Open("p", playerUrl));
  ws.Send("p", R"({"Response":"Session","ID":"","PNum":1,"PC":"PC-1","Version":"7.33","Language":0,"SitePassword":""})");
  const std::string player = ParseJsonObject(ws.Recv("p", "Session").Find("Session")).Value("ID");
  ASSERT_FALSE(player.empty());
  ws.Send("p", R"({"Response":"RingGameLobby","ID":)" + JsonQuote(player) + R"(,"PNum":2})");
  EXPECT_NE(std::string::npos, ws.Recv("p", "RingGameLobby").Find("RingGameLobby").find("Ring Game #01"));
  EXPECT_EQ("Ring game is online: Ring Game #01",
            Ask("c", id, "RingGamesEdit", R"(,"Action":"Edit","Tables":["Ring Game #01"],"Keys":["GameID"],"Values":["Ring Game #01"])"));
  EXPECT_EQ("Ring games deleted: 0|Ring games not offline: 1",
            Ask("c", id, "RingGamesDelete", R"(,"Tables":["Ring Game #01"])"));
  // A command that succeeds answers nothing: the grid read next shows its effect (the console's
  // commands run in order).
  ws.Send("c", Cmd("RingGamesAction", id, R"(,"Action":"PauseNow","Tables":["Ring Game #01"])"));
  EXPECT_EQ("Paused: 0", status("Ring Game #01"));
  EXPECT_EQ("Ring game is paused: Ring Game #01",
            Ask("c", id, "RingGamesAction", R"(,"Action":"Online","Tables":["Ring Game #01"])"));
  EXPECT_EQ("Ring game is already paused: Ring Game #01",
            Ask("c", id, "RingGamesAction", R"(,"Action":"PauseNow","Tables":["Ring Game #01"])"));
  ws.Send("c", Cmd("RingGamesAction", id, R"(,"Action":"Resume","Tables":["Ring Game #01"])"));
  EXPECT_TRUE(open()) << status("Ring Game #01");
  EXPECT_EQ("Ring game is not paused: Ring Game #01",
            Ask("c", id, "RingGamesAction", R"(,"Action":"Resume","Tables":["Ring Game #01"])"));

  // Closed, renamed (the old row goes, the new one comes) and deleted.
  ws.Send("c", Cmd("RingGamesAction", id, R"(,"Action":"OfflineNow","Tables":["Ring Game #01"])"));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (status("Ring Game #01") != "Offline" && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ("Offline", status("Ring Game #01"));
  ASSERT_EQ("RingGamesEditOk",
            Ask("c", id, "RingGamesEdit",
                R"(,"Action":"Edit","Tables":["Ring Game #01"],"Keys":["GameID","Seats"],"Values":["Console Two","6"])"));
  EXPECT_EQ(0u, rows().count("Ring Game #01"));
  ASSERT_EQ(1u, rows().count("Console Two"));
  EXPECT_NE(std::string::npos, rows()["Console Two"].find(R"("Seats":"6")"));
  EXPECT_NE(std::string::npos, rows()["Console Two"].find("Console table"));
  EXPECT_EQ("Ring games deleted: 1|Ring games not found: 1",
            Ask("c", id, "RingGamesDelete", R"(,"Tables":["Console Two","Nobody"])"));
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ("", status("Console Two"));
}

// Add proposes a buy-in that the room's new accounts can pay (the property table's 1,500 where they
// start with nothing) and cash-table stakes they can sit with, and a new game goes online with its OK only when the administrator asks.
TEST_F(AdminConsoleBinary, AddProposesWhatNewAccountsCanPayAndPutsTheGameOnlineWhenAsked) {
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id, {{"BalanceStarting", "1000"}}));
  // The Add form's keys and values.
  auto form = [&](const char* grid) {
    TPacket reply;
    EXPECT_EQ(std::string(grid) + "EditRequest", Ask("c", id, std::string(grid) + "EditRequest", R"(,"Action":"Add")", &reply));
    return std::make_pair(ParseJsonArray(reply.Value("Key")), ParseJsonArray(reply.Value("Val")));
  };
  auto proposed = [&](const char* grid, std::vector<std::string> keys) {
    const auto [k, v] = form(grid);
    for (std::string& key : keys)
      for (size_t i = 0; i < k.size() && i < v.size(); ++i)
        if (k[i] == key) key = v[i];
    return keys;
  };
  // The form sent back as it came but for its name, with the Online member given.
  auto add = [&](const char* grid, const std::string& name, const std::string& online) {
    auto [k, v] = form(grid);
    v[0] = name;
    return Ask("c", id, std::string(grid) + "Edit",
               R"(,"Action":"Add","Keys":)" + JsonArray(k, true) + R"(,"Values":)" + JsonArray(v, true) + online);
  };
  EXPECT_EQ(proposed("Tournaments", {"BuyIn", "EntryFee"}), (std::vector<std::string>{"100", "0"}));
  // A cash table: whole chips, and buy-ins a new account can sit with (the table's 400 to 2,000,
  // default 1,200, in cents, where they start with 1,000).
  EXPECT_EQ(proposed("RingGames", {"SmallestChip", "BuyInMin", "BuyInMax", "BuyInDef"}),
            (std::vector<std::string>{"1", "400", "1000", "500"}));

  struct Case {
    const char* Grid;
    std::string Name, Online, Status;
  };
  const Case cases[] = {
      {"Tournaments", "Listed Cup", R"(,"Online":"Yes")", "Registered: 0 of 9"},
      {"Tournaments", "Quiet Cup", "", "Offline"},
      {"Tournaments", "Asked No", R"(,"Online":"No")", "Offline"},
      {"RingGames", "Listed Table", R"(,"Online":"Yes")", "Playing: 0"},
      {"RingGames", "Quiet Table", "", "Offline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(std::string(c.Grid) + "EditOk", add(c.Grid, c.Name, c.Online));
    EXPECT_EQ(c.Status, GridStatus(id, c.Grid, c.Name));
  }

  // Where new accounts start with nothing, the table's own defaults stand.
  ws.Send("c", Cmd("SystemEdit", id, R"(,"Key":"BalanceStarting","Value":"0")"));
  ASSERT_TRUE(WaitFor("c", "SystemUpdate", [](const TPacket&) { return true; }));
  EXPECT_EQ(proposed("Tournaments", {"BuyIn"}), std::vector<std::string>{"1500"});

  // With the game server stopped the new game stays offline, and the operator is told why.
  ws.Send("c", Cmd("ServerStop", id));
  ASSERT_EQ("Poker server is already offline", Ask("c", id, "ServerStop", ""));
  ASSERT_EQ("TournamentsEditOk", add("Tournaments", "Later Cup", R"(,"Online":"Yes")"));
  ws.Send("c", Cmd("TournamentsPick", id));  // answered after the add's own message
  PyWsAnswer told = ws.Recv("c", "TournamentsPick");
  EXPECT_NE(told.Find("AdminMessage").find("Game server is not running"), std::string::npos) << told.Find("AdminMessage");
  EXPECT_EQ("Offline", GridStatus(id, "Tournaments", "Later Cup"));
}

TEST_F(AdminConsoleBinary, TournamentsAreCreatedPutOnlineRefusedWhereTheirStateSaysAndDeletedFromTheConsole) {
  PresetAccounts(server.DefaultDataFolder(),
                 {{"Carol", "carol pw", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(10000)); }}});
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  const std::string db = server.DefaultDataFolder() + "Tournaments.db";
  auto rows = [&] { return ReadTextPairs(db, "SELECT GameID, Settings FROM Games"); };
  auto status = [&] { return GridStatus(id, "Tournaments", "Tournament #01"); };
  auto action = [&](const std::string& name) {
    return Ask("c", id, "TournamentsAction", R"(,"Action":)" + JsonQuote(name) + R"(,"Tables":["Tournament #01"])");
  };

  TPacket form;
  ASSERT_EQ("TournamentsEditRequest", Ask("c", id, "TournamentsEditRequest", R"(,"Action":"Add")", &form));
  const std::vector<std::string> keys = ParseJsonArray(form.Value("Key")), vals = ParseJsonArray(form.Value("Val"));
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ("GameID", keys[0]);
  EXPECT_EQ("Tournament #01", vals[0]);
  ASSERT_EQ("TournamentsEditOk",
            Ask("c", id, "TournamentsEdit",
                R"(,"Action":"Add","Keys":)" + JsonArray(keys, true) + R"(,"Values":)" + JsonArray(vals, true)));
  ASSERT_EQ(1u, rows().count("Tournament #01"));
  ASSERT_EQ("TournamentsEditRequest",
            Ask("c", id, "TournamentsEditRequest", R"(,"Action":"Clone","Table":"Tournament #01")", &form));
  EXPECT_EQ("Tournament #02", ParseJsonArray(form.Value("Val"))[0]);
  TPacket pick;
  ASSERT_EQ("TournamentsPick", Ask("c", id, "TournamentsPick", "", &pick));
  EXPECT_EQ(std::vector<std::string>{"Tournament #01"}, ParseJsonArray(pick.Value("Tournaments")));
  EXPECT_EQ("Offline", status());
  EXPECT_EQ("Tournament #01 is not online", action("Start"));

  // Online: registering; it cannot start nor pause with nobody registered, nor be edited or deleted.
  ws.Send("c", Cmd("TournamentsAction", id, R"(,"Action":"Online","Tables":["Tournament #01"])"));
  EXPECT_EQ(0u, status().rfind("Registered: 0", 0)) << status();
  EXPECT_EQ("Tournament #01 is already running", action("online"));
  EXPECT_EQ("Tournament #01 cannot be manually started until it has at least 2 registered players", action("Start"));
  EXPECT_EQ("Tournament #01 cannot be paused during registration", action("PauseNow"));
  EXPECT_EQ("Tournament #01 is not paused", action("Resume"));
  EXPECT_EQ("Player cannot meet the buy-in requirement: Nobody|Players registered: 0",
            Ask("c", id, "TournamentsRegister", R"(,"Tournament":"Tournament #01","Accounts":["Nobody"])"));
  // The registrations file, record by record: an unknown player and a tournament that is not there
  // are reported, the others are registered.
  const std::string regs = server.DefaultDataFolder() + "regs.txt";
  std::ofstream(regs, std::ios::binary) << "{\"FileType\":\"TournamentRegistrations\",\"Version\":\"7.33\"}\r\n"
                                           "{\"GameID\":\"Tournament #01\",\"Registrations\":[\"Nobody\",\"Carol\"]}\r\n"
                                           "{\"GameID\":\"Nowhere\",\"Registrations\":[\"Carol\"]}\r\n";
  auto loadRegs = [&](const std::string& file) {
    return Ask("c", id, "TournamentsAction", R"(,"Action":"LoadRegs","File":)" + JsonQuote(file));
  };
  auto registered = [&](int count) {
    const std::string want = "Registered: " + std::to_string(count);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (status().rfind(want, 0) != 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return status().rfind(want, 0) == 0;
  };
  EXPECT_EQ("Player account not found: Nobody: Tournament #01|Tournament not found: Nowhere|"
            "Tournaments affected: 1|Total registrations: 1",
            loadRegs(regs));
  ASSERT_TRUE(registered(1)) << status();
  // Saved as the player names alone, and read back: the file round-trips.
  const std::string saved = server.DefaultDataFolder() + "saved-regs.txt";
  EXPECT_EQ("Nobody not found|Tournaments with registrations saved: 1",
            Ask("c", id, "TournamentsAction",
                R"(,"Action":"SaveRegs","File":)" + JsonQuote(saved) + R"(,"Tables":["Nobody","Tournament #01"])"));
  EXPECT_EQ("\xEF\xBB\xBF{\"FileType\":\"TournamentRegistrations\",\"Version\":\"7.33\"}\r\n"
            "{\"GameID\":\"Tournament #01\",\"Registrations\":[\"Carol\"]}\r\n",
            ReadFileBytes(saved));
  EXPECT_EQ("Player already registered: Carol: Tournament #01|Tournaments affected: 0|Total registrations: 0",
            loadRegs(saved));
  ws.Send("c", Cmd("TournamentsUnregister", id, R"(,"Table":"Tournament #01","Players":["Carol"])"));
  ASSERT_TRUE(registered(0)) << status();
  EXPECT_EQ("Tournaments affected: 1|Total registrations: 1", loadRegs(saved));
  ASSERT_TRUE(registered(1)) << status();
  // A file of whole waiting-list lines, as SaveRegs once wrote them, reads as the names.
  std::ofstream(regs, std::ios::binary) << "{\"FileType\":\"TournamentRegistrations\",\"Version\":\"7.33\"}\r\n"
                                           "{\"GameID\":\"Tournament #01\",\"Registrations\":[\"Carol=No|0\"]}\r\n";
  EXPECT_EQ("Player already registered: Carol: Tournament #01|Tournaments affected: 0|Total registrations: 0",
            loadRegs(regs));
  EXPECT_EQ("Tournament is online: Tournament #01",
            Ask("c", id, "TournamentsEdit",
                R"(,"Action":"Edit","Tables":["Tournament #01"],"Keys":["GameID"],"Values":["Tournament #01"])"));
  EXPECT_EQ("Tournaments deleted: 0|Tournaments not offline: 1",
            Ask("c", id, "TournamentsDelete", R"(,"Tables":["Tournament #01"])"));

  ws.Send("c", Cmd("TournamentsAction", id, R"(,"Action":"OfflineNow","Tables":["Tournament #01"])"));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (status() != "Offline" && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ("Offline", status());
  EXPECT_EQ("Tournament #01 is already offline", action("OfflineAfter"));
  EXPECT_EQ("Tournaments deleted: 1|Tournaments not found: 1",
            Ask("c", id, "TournamentsDelete", R"(,"Tables":["Tournament #01","Nobody"])"));
  EXPECT_TRUE(rows().empty());
}

// Registrations loaded from a file answer what they made: a player named twice, one already
// registered (by the console, or by the API a moment before), one who cannot pay, an unknown one
// and records without a list of names are each told, a tournament named by two records counts once,
// and the counts are the registrations the tournaments hold and the buy-ins Accounts.db charged.
TEST_F(AdminConsoleBinary, RegistrationsLoadedFromAFileCountWhatTheTournamentsAndTheStoreHold) {
  auto funded = [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(100)); };
  PresetAccounts(server.DefaultDataFolder(),
                 {{"ann", "pw", funded}, {"ben", "pw", funded}, {"cat", "pw", funded}, {"dan", "pw", funded},
                  {"poor", "pw", nullptr}});
  ExecuteSql(server.DefaultDataFolder() + "Tournaments.db",
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
             "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
             "INSERT INTO Games VALUES('Cup', '{\"GameID\":\"Cup\",\"AutoStart\":\"Yes\",\"BuyIn\":\"10\"}');"
             "INSERT INTO Games VALUES('Plate', '{\"GameID\":\"Plate\",\"AutoStart\":\"Yes\",\"BuyIn\":\"10\"}');");
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id, {{"EnableAPI", "Yes"}, {"APIHash", NewPasswordHash("secret")}}));
  auto api = [&](const std::string& params) {
    const std::string body = "Command=TournamentsRegister&Password=secret&" + params;
    TestNetClient net;
    TestHttpResponse response;
    EXPECT_TRUE(net.Connect(server.Port("HTTPPort")));
    EXPECT_TRUE(net.Exchange("POST /api HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                             &response, 20000));
    return response.Body;
  };
  const std::string db = server.DefaultDataFolder() + "Accounts.db";
  auto balances = [&] {
    std::map<std::string, std::string> out;
    for (const auto& [player, value] : ReadTextPairs(db, "SELECT Player, Balance FROM Players")) {
      TMoney m;
      EXPECT_TRUE(StoredTextToMoney(value, m)) << value;
      out[player] = MoneyText(m);
    }
    return out;
  };
  EXPECT_EQ("Players registered: 1",
            Ask("c", id, "TournamentsRegister", R"(,"Tournament":"Cup","Accounts":["ben"])"));
  // Answered once queued: the tournament's thread has not necessarily registered dan yet.
  EXPECT_EQ("Result=Ok", api("Name=Cup&Player=dan"));
  const std::string file = server.DefaultDataFolder() + "regs.txt";
  std::ofstream(file, std::ios::binary)
      << "{\"FileType\":\"TournamentRegistrations\",\"Version\":\"7.33\"}\r\n"
         "{\"GameID\":\"Cup\",\"Registrations\":[\"ann\",\"ben\",\"ann\",\"dan\",\"poor\",\"nobody\"]}\r\n"
         "{\"GameID\":\"Cup\",\"Registrations\":[\"cat\",\"ANN\"]}\r\n"
         "{\"GameID\":\"Plate\",\"Registrations\":\"ann\"}\r\n"
         "{\"GameID\":\"Plate\"}\r\n"
         "{\"GameID\":\"Plate\",\"Registrations\":[\"ann\",5]}\r\n"
         "{\"GameID\":\"Nowhere\",\"Registrations\":[\"ann\"]}\r\n";
  EXPECT_EQ("Player already registered: ben|Player listed twice in the file: ann|Player already registered: dan|"
            "Player cannot meet the buy-in requirement: poor|Player account not found: nobody: Cup|"
            "Player listed twice in the file: ANN: Cup|"
            "Error importing \"Plate\": Registrations is not a list of player names|"
            "Error importing \"Plate\": no Registrations|"
            "Error importing \"Plate\": Registrations is not a list of player names|"
            "Tournament not found: Nowhere|"
            "Tournaments affected: 1|Total registrations: 2",
            Ask("c", id, "TournamentsAction", R"(,"Action":"LoadRegs","File":)" + JsonQuote(file)));
  // The answer came once the registrations were made and their buy-ins stored.
  EXPECT_EQ(0u, GridStatus(id, "Tournaments", "Cup").rfind("Registered: 4 ", 0)) << GridStatus(id, "Tournaments", "Cup");
  EXPECT_EQ(0u, GridStatus(id, "Tournaments", "Plate").rfind("Registered: 0 ", 0)) << GridStatus(id, "Tournaments", "Plate");
  const std::map<std::string, std::string> charged = {
      {"Alice", "0"}, {"ann", "90"}, {"ben", "90"}, {"cat", "90"}, {"dan", "90"}, {"poor", "0"}};
  EXPECT_EQ(charged, balances());
  // The same file again makes nothing and says so for each of them.
  const std::string again = Ask("c", id, "TournamentsAction", R"(,"Action":"LoadRegs","File":)" + JsonQuote(file));
  EXPECT_NE(std::string::npos, again.find("Player already registered: ann|")) << again;
  EXPECT_NE(std::string::npos, again.find("Player already registered: cat|")) << again;
  EXPECT_NE(std::string::npos, again.find("|Tournaments affected: 0|Total registrations: 0")) << again;
  EXPECT_EQ(charged, balances());
}

// A tournament made in the console's editor, put online, filled and started from the console plays
// to its winner: two entrants who never act are forced all in by blinds that outgrow their stacks
// on the fast game clock. The results file names both places and no money is lost.
TEST_F(AdminConsoleBinary, ATournamentMadeInTheEditorPlaysToItsWinner) {
  PresetAccounts(server.DefaultDataFolder(),
                 {{"Carol", "carol pw", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(50)); }},
                  {"Dave", "dave pw", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(40)); }}});
  server.SetEnv("CARDHALL_GAME_SPEED", "200");
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id, {{"TourneySave", "Yes"}}));
  const std::string data = server.DefaultDataFolder();
  const TMoney totalBefore = ReadStoredTotals(data + "Accounts.db", true).Total();

  TPacket form;
  ASSERT_EQ("TournamentsEditRequest", Ask("c", id, "TournamentsEditRequest", R"(,"Action":"Add")", &form));
  std::vector<std::string> keys = ParseJsonArray(form.Value("Key")), vals = ParseJsonArray(form.Value("Val"));
  const std::vector<std::pair<std::string, std::string>> changes = {
      {"BuyIn", "10"},     {"EntryFee", "1"},     {"StartingChips", "100"}, {"LevelDuration", "1"},
      {"Seats", "2"},      {"MaxEntrants", "10"}, {"TurnClock", "10"},      {"TurnWarning", "5"},
      {"BankClock", "0"},  {"DisconBank", "0"},   {"BreakTime", "0"},       {"ResetSeconds", "10"}};
  for (const auto& [key, value] : changes) {
    const auto at = std::find(keys.begin(), keys.end(), key);
    ASSERT_NE(keys.end(), at) << key;
    vals[static_cast<size_t>(at - keys.begin())] = value;
  }
  ASSERT_EQ("TournamentsEditOk", Ask("c", id, "TournamentsEdit",
                                     R"(,"Action":"Add","Keys":)" + JsonArray(keys, true) + R"(,"Values":)" + JsonArray(vals, true)));
  auto status = [&] { return GridStatus(id, "Tournaments", "Tournament #01"); };
  ws.Send("c", Cmd("TournamentsAction", id, R"(,"Action":"Online","Tables":["Tournament #01"])"));
  EXPECT_EQ(0u, status().rfind("Registered: 0", 0)) << status();
  EXPECT_EQ("Players registered: 2", Ask("c", id, "TournamentsRegister",
                                          R"(,"Tournament":"Tournament #01","Accounts":["Carol","Dave"])"));
  const auto until = [&](auto test) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!test() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return test();
  };
  ASSERT_TRUE(until([&] { return status().rfind("Registered: 2", 0) == 0; })) << status();
  ws.Send("c", Cmd("TournamentsAction", id, R"(,"Action":"Start","Tables":["Tournament #01"])"));

  // The results block of the finished game, from the day's results file.
  std::string results;
  ASSERT_TRUE(until([&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data + "TourneyResults", ec)) {
      std::ifstream in(entry.path(), std::ios::binary);
      results.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (results.find("Stop=") != std::string::npos) return true;
    }
    return false;
  })) << status();
  EXPECT_NE(std::string::npos, results.find("Tournament=Tournament #01")) << results;
  const bool carolWon = results.find("Place1=Carol") != std::string::npos;
  EXPECT_NE(std::string::npos, results.find(carolWon ? "Place2=Dave" : "Place2=Carol")) << results;
  EXPECT_NE(std::string::npos, results.find(carolWon ? "Place1=Carol" : "Place1=Dave")) << results;

  ws.Send("c", Cmd("TournamentsAction", id, R"(,"Action":"OfflineNow","Tables":["Tournament #01"])"));
  ASSERT_TRUE(until([&] { return status() == "Offline"; })) << status();
  server.Stop();
  EXPECT_EQ(totalBefore, ReadStoredTotals(data + "Accounts.db", true).Total());
}

TEST_F(AdminConsoleBinary, ServerStopAnswers503UntilServerStartAndTheLobbyMessageVacuumAndSettingsEditorAnswer) {
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  // The room's page while the game server runs, 503 while it is stopped (waits on the condition).
  auto pageStatus = [&](bool online) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      status = Get("/").Status;
      if ((status == 503) != online) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
  };
  ASSERT_NE(503, pageStatus(true));
  EXPECT_EQ("Poker server is already online", Ask("c", id, "ServerStart", ""));
  EXPECT_EQ("Error: No message specified", Ask("c", id, "LobbyMessage", R"(,"Message":"  ")"));
  EXPECT_EQ("Message broadcast to lobby chat", Ask("c", id, "LobbyMessage", R"(,"Message":"Doors close at ten")"));
  EXPECT_EQ("RingGames.db successfully vacuumed|Unknown database: ringgames.db|Accounts.db successfully vacuumed",
            Ask("c", id, "VacuumDatabases", R"(,"Databases":["RingGames.db","ringgames.db","Accounts.db"])"));
  EXPECT_EQ("No databases specified", Ask("c", id, "VacuumDatabases", R"(,"Databases":[])"));
  // The settings editor's reading side: the list with its headers, one setting's editor, and the
  // refusals of an unknown setting and of one that cannot change while the games run.
  TPacket init;
  ASSERT_EQ("SystemInit", Ask("c", id, "SystemInit", "", &init));
  const std::vector<std::string> keys = ParseJsonArray(init.Value("Key"));
  EXPECT_EQ(std::to_string(keys.size()), init.Value("Count"));
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ("", keys[0]) << "a section header first";
  EXPECT_EQ(keys.size(), ParseJsonArray(init.Value("Value")).size());
  TPacket edit;
  ASSERT_EQ("SystemEdit", Ask("c", id, "SystemEditRequest", R"(,"Key":"sitename")", &edit));
  EXPECT_EQ("SiteName", edit.Value("Key"));
  EXPECT_EQ("Test room", edit.Value("Value"));
  EXPECT_EQ("Text", edit.Value("Type"));
  ASSERT_EQ("SystemEdit", Ask("c", id, "SystemEditRequest", R"(,"Key":"PSPreFlopButton1")", &edit));
  EXPECT_EQ(11u, ParseJsonArray(edit.Value("Pick")).size());
  EXPECT_EQ("System setting not found", Ask("c", id, "SystemEditRequest", R"(,"Key":"NoSuchSetting")"));
  EXPECT_EQ("System setting not found", Ask("c", id, "SystemEdit", R"(,"Key":"","Value":"x")"));
  // The writing side: refusals, the check of a value while the games run, the 500-character cut,
  // and the broadcast that is the only answer.
  EXPECT_EQ("This property can only be changed in the service manager",
            Ask("c", id, "SystemEdit", R"(,"Key":"HTTPPort","Value":"81")"));
  EXPECT_EQ("This property cannot be changed while game server is online",
            Ask("c", id, "SystemEdit", R"(,"Key":"SecondaryCurrency","Value":"Yes")"));
  EXPECT_EQ("Value for Player chop seconds must be from 10 to 60",
            Ask("c", id, "SystemEdit", R"(,"Key":"ChopSeconds","Value":"61")"));
  ws.Send("c", Cmd("SystemEdit", id, R"(,"Key":"SiteDescription","Value":)" + JsonQuote(std::string(600, 'd'))));
  EXPECT_TRUE(WaitFor("c", "SystemUpdate", [](const TPacket& p) {
    return p.Value("Key") == "SiteDescription" && p.Value("Value") == "Chars: 500";
  }));
  ASSERT_EQ("SystemEdit", Ask("c", id, "SystemEditRequest", R"(,"Key":"SiteDescription")", &edit));
  EXPECT_EQ(std::string(500, 'd'), edit.Value("Value"));
  // The colour theme: a Set of the values read back changes nothing; one changed colour is stored
  // and broadcast.
  TPacket theme;
  ASSERT_EQ("SystemColorTheme", Ask("c", id, "SystemColorTheme", R"(,"Action":"Get")", &theme));
  std::vector<std::string> colors = ParseJsonArray(theme.Value("Color"));
  ASSERT_EQ(16u, colors.size());
  EXPECT_EQ("16", theme.Value("Count"));
  colors[7] = "#123456";
  ws.Send("c", Cmd("SystemColorTheme", id, R"(,"Action":"Set","Color":)" + JsonArray(colors, true)));
  EXPECT_TRUE(WaitFor("c", "SystemUpdate", [](const TPacket& p) {
    return p.Value("Key") == "ChatColorAdmin" && p.Value("Value") == "#123456";
  }));
  ASSERT_EQ("SystemColorTheme", Ask("c", id, "SystemColorTheme", R"(,"Action":"Get")", &theme));
  EXPECT_EQ(colors, ParseJsonArray(theme.Value("Color")));
  // The thread list names the server's own threads in full.
  TPacket threads;
  ASSERT_EQ("SystemThreads", Ask("c", id, "SystemThreads", "", &threads));
  const std::vector<std::string> names = ParseJsonArray(threads.Value("Name"));
  EXPECT_EQ(std::to_string(names.size()), threads.Value("Count"));
  EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "DX_GUI"));
  ws.Send("c", Cmd("ServerStop", id));
  EXPECT_EQ(503, pageStatus(false));
  EXPECT_EQ("Poker server is already offline", Ask("c", id, "ServerStop", ""));
  EXPECT_EQ("Error: Game server is not running", Ask("c", id, "LobbyMessage", R"(,"Message":"hi")"));
  // Stopped, a setting is stored unchecked (the start checks every setting).
  ws.Send("c", Cmd("SystemEdit", id, R"(,"Key":"SecondaryCurrency","Value":"Yes")"));
  EXPECT_TRUE(WaitFor("c", "SystemUpdate", [](const TPacket& p) {
    return p.Value("Key") == "SecondaryCurrency" && p.Value("Value") == "Yes";
  }));
  ws.Send("c", Cmd("ServerStart", id));
  EXPECT_NE(503, pageStatus(true));
  EXPECT_EQ("Poker server is already online", Ask("c", id, "ServerStart", ""));
}

TEST_F(AdminConsoleBinary, ExportsAClearAndTheImportsBringBackTheSameRows) {
  // An account is imported as a new one is made: it needs its e-mail address and an avatar; its
  // creator becomes the importing administrator.
  PresetAccounts(server.DefaultDataFolder(), {{"Carol", "carol pw", [](TAccountData& a) {
                                                 a.SetEmail("carol@example.test");
                                                 a.SetAvatar(3);
                                                 // As an account made by the room reads.
                                                 a.SetCreator("Administrator");
                                                 a.SetGender("Unspecified");
                                                 a.SetLastReset("0000-00-00 00:00");
                                                 a.SetLastReset2("0000-00-00 00:00");
                                               }}});
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  const std::string data = server.DefaultDataFolder();
  auto waitRows = [](auto read, size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read().size() != count && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read().size() == count;
  };
  // A tournament with a description of its own, made through the editor.
  TPacket form;
  ASSERT_EQ("TournamentsEditRequest", Ask("c", id, "TournamentsEditRequest", R"(,"Action":"Add")", &form));
  std::vector<std::string> keys = ParseJsonArray(form.Value("Key")), vals = ParseJsonArray(form.Value("Val"));
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == "Description") vals[i] = "Exported \"quoted\" and\r\nbroken";
  ASSERT_EQ("TournamentsEditOk", Ask("c", id, "TournamentsEdit", R"(,"Action":"Add","Keys":)" + JsonArray(keys, true) +
                                                                    R"(,"Values":)" + JsonArray(vals, true)));

  // Tournaments the same way; a name the list already holds is a bad line.
  const std::string trnyDb = data + "Tournaments.db";
  auto tournaments = [&] { return ReadRows(trnyDb, "SELECT * FROM Games ORDER BY GameID"); };
  const auto trnyBefore = tournaments();
  ASSERT_EQ(1u, trnyBefore.size());
  EXPECT_EQ("Tournaments exported: 1",
            Ask("c", id, "TournamentsExport", R"(,"File":)" + DataFile("trny.txt") + R"(,"Tables":["Tournament #01"])"));
  EXPECT_EQ("Error importing \"Tournament #01\": Tournament already exists|Tournaments imported: 0",
            Ask("c", id, "TournamentsImport", R"(,"File":)" + DataFile("trny.txt")));
  EXPECT_EQ("Tournaments deleted: 1", Ask("c", id, "TournamentsDelete", R"(,"Tables":["Tournament #01"])"));
  EXPECT_TRUE(waitRows(tournaments, 0));
  // A line that is no record is reported by its number; the others are imported.
  WriteFileBytes(data + "trny-bad.txt", ReadFileBytes(data + "trny.txt") + "{\"GameID\":\"Second\",\r\n");
  EXPECT_EQ("Error importing line 3: not a JSON object|Tournaments imported: 1",
            Ask("c", id, "TournamentsImport", R"(,"File":)" + DataFile("trny-bad.txt")));
  EXPECT_EQ(trnyBefore, tournaments());

  // Language texts: column 1 exported, cleared, imported back.
  const std::string langDb = data + "Language.db";
  auto texts = [&] { return ReadRows(langDb, "SELECT * FROM Language ORDER BY Property"); };
  ws.Send("c", Cmd("LanguageEdit", id, R"(,"Key":"DialogMessage","Value":"<Note> & \"more\"","Language":"1")"));
  EXPECT_TRUE(WaitFor("c", "LanguageUpdate", [](const TPacket&) { return true; }));
  const auto textsBefore = texts();
  EXPECT_EQ("Language 1 settings saved to " + data + "lang1.xml",
            Ask("c", id, "LanguageExport", R"(,"File":)" + DataFile("lang1.xml") + R"(,"Language":"1")"));
  EXPECT_NE(std::string::npos, ReadFileBytes(data + "lang1.xml").find("  <DialogMessage>&lt;Note&gt; &amp; &quot;more&quot;</DialogMessage>\r\n"));
  EXPECT_EQ("Items deleted: 1", Ask("c", id, "LanguageDelete", R"(,"Language":"1","Keys":["DialogMessage"])"));
  EXPECT_NE(textsBefore, texts());
  EXPECT_EQ("Language 1 settings imported",
            Ask("c", id, "LanguageImport", R"(,"File":)" + DataFile("lang1.xml") + R"(,"Language":"1")"));
  EXPECT_EQ(textsBefore, texts());

  // A blind schedule goes out one level a line and comes back joined.
  EXPECT_EQ("Blinds saved to " + data + "blinds.txt",
            Ask("c", id, "BlindsExport", R"(,"File":)" + DataFile("blinds.txt") + R"(,"Blinds":"10/20/0, 20/40/5")"));
  EXPECT_EQ("10/20/0\r\n20/40/5\r\n", ReadFileBytes(data + "blinds.txt"));
  TPacket blinds;
  ASSERT_EQ("BlindsImport", Ask("c", id, "BlindsImport", R"(,"File":)" + DataFile("blinds.txt"), &blinds));
  EXPECT_EQ("10/20/0, 20/40/5", blinds.Value("Blinds"));
  EXPECT_EQ("Blinds loaded from " + data + "blinds.txt",
            MessageText(ParseJsonObject(ws.Recv("c", "AdminMessage").Find("AdminMessage"))));
  // Accounts: export, delete, a file with a bad record imports the others, which restore the account.
  const std::string accountsDb = data + "Accounts.db";
  auto players = [&] { return ReadRows(accountsDb, "SELECT * FROM Players ORDER BY Player"); };
  const auto accountsBefore = players();
  ASSERT_EQ(2u, accountsBefore.size());
  const TMoney totalBefore = ReadStoredTotals(accountsDb, true).Total();
  EXPECT_EQ("Player account not found: Nobody|Accounts exported: 1",
            Ask("c", id, "AccountsExport", R"(,"File":)" + DataFile("accounts.txt") + R"(,"Accounts":["Carol","Nobody"])"));
  const std::string exported = ReadFileBytes(data + "accounts.txt");
  EXPECT_EQ(0u, exported.rfind("\xEF\xBB\xBF{\"FileType\":\"AccountSettings\",\"Version\":\"7.33\"}\r\n{\"Player\":\"Carol\"", 0));
  EXPECT_EQ("You did not give permission to overwrite existing file",
            Ask("c", id, "AccountsExport", R"(,"File":)" + DataFile("accounts.txt") + R"(,"Overwrite":"yes","Accounts":[])"));
  EXPECT_EQ("Cannot overwrite database (.db) files",
            Ask("c", id, "AccountsExport", R"(,"File":)" + DataFile("Accounts.db") + R"(,"Overwrite":"Yes","Accounts":[])"));
  EXPECT_EQ("Account deleted: 1", Ask("c", id, "AccountsDelete", R"(,"Accounts":["Carol"])"));
  EXPECT_TRUE(waitRows(players, 1));
  WriteFileBytes(data + "bad.txt", "\xEF\xBB\xBF{\"FileType\":\"AccountSettings\",\"Version\":\"7.33\"}\r\n"
                                   "{\"Player\":\"Bob\",\"PasswordHash\":\"not a hash\"}\r\n" +
                                       exported.substr(exported.find("\r\n") + 2) + "{\"Player\":\r\n");
  EXPECT_EQ("Error importing \"Bob\": Invalid password hash|Error importing line 4: not a JSON object|"
            "Accounts imported: 1",
            Ask("c", id, "AccountsImport", R"(,"File":)" + DataFile("bad.txt")));
  EXPECT_EQ("Invalid account settings import file",
            Ask("c", id, "AccountsImport", R"(,"File":)" + DataFile("trny.txt")));
  EXPECT_EQ("Error loading " + data + "Accounts.db", Ask("c", id, "AccountsImport", R"(,"File":)" + DataFile("Accounts.db")));
  EXPECT_EQ("Error importing \"Carol\": Account already exists|Accounts imported: 0",
            Ask("c", id, "AccountsImport", R"(,"File":)" + DataFile("accounts.txt")));
  // New rows reach the file on the writer's round; the stop writes everything.
  server.Stop();
  const auto accountsAfter = players();
  ASSERT_EQ(accountsBefore.size(), accountsAfter.size());
  for (size_t row = 0; row < accountsBefore.size(); ++row)
    for (size_t col = 0; col < accountsBefore[row].size() && col < accountsAfter[row].size(); ++col)
      EXPECT_EQ(accountsBefore[row][col], accountsAfter[row][col]) << "row " << row << " column " << col;
  EXPECT_EQ(totalBefore, ReadStoredTotals(accountsDb, true).Total());
}

// The console's changes past the money limit on the real server: each is refused and named, none
// is counted, and nothing of one is stored (no account made of half an import record or a form).
TEST_F(AdminConsoleBinary, ChangesPastTheMoneyLimitAreRefusedAndNothingOfThemIsStored) {
  PresetAccounts(server.DefaultDataFolder(), {{"Rich", "rich pw", [](TAccountData& a) {
                                                 a.LoadBalance(TextToMoney("900000000000010", TMoney()));
                                                 a.SetEmail("rich@example.test");
                                                 a.SetAvatar(3);
                                               }}});
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  const std::string data = server.DefaultDataFolder();
  const std::string limit = "the balance would pass the money limit";
  EXPECT_EQ("Rich not updated: " + limit + "|Accounts updated: 0",
            Ask("c", id, "AccountsBalance",
                R"(,"Action":"Inc","Primary":"Yes","Amount":"900000000000000","Accounts":["Rich"])"));
  auto house = [&](const std::string& action, const std::string& amount) {
    return Ask("c", id, "HouseAction",
               R"(,"Action":)" + JsonQuote(action) + R"(,"Amount":)" + JsonQuote(amount) + R"(,"Primary":"Yes")");
  };
  // The editor's form, filled in for a new account.
  TPacket form;
  ASSERT_EQ("AccountsEditRequest", Ask("c", id, "AccountsEditRequest", R"(,"Action":"Add")", &form));
  const std::vector<std::string> keys = ParseJsonArray(form.Value("Key"));
  auto addForm = [&](const std::string& player, const std::string& balance) {
    std::vector<std::string> vals = ParseJsonArray(form.Value("Val"));
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == "Player") vals[i] = player;
      if (keys[i] == "Email") vals[i] = player + "@example.test";
      if (keys[i] == "PasswordHash") vals[i] = NewPasswordHash("pw");
      if (keys[i] == "Balance") vals[i] = balance;
    }
    return Ask("c", id, "AccountsEdit",
               R"(,"Action":"Add","Keys":)" + JsonArray(keys, true) + R"(,"Values":)" + JsonArray(vals, true));
  };
  ASSERT_EQ("AccountsEditOk", addForm("Fourth", "0"));

  EXPECT_EQ("HouseAction", house("SetRakeBalance", "922337203685470"));
  EXPECT_EQ("Rake balance not changed: " + limit, house("IncRakeBalance", "100"));
  EXPECT_EQ("HouseAction", house("SetMasterBalance", "-922337203685470"));

  // The house's Master cannot fund a starting balance of 10: the record is refused whole, the
  // other imported.
  ASSERT_EQ("Accounts exported: 1",
            Ask("c", id, "AccountsExport", R"(,"File":)" + DataFile("rich.txt") + R"(,"Accounts":["Rich"])"));
  const std::string exported = ReadFileBytes(data + "rich.txt");
  const size_t at = exported.find("\r\n") + 2;
  auto record = [&](const std::string& player, const std::string& balance) {
    std::string line = exported.substr(at);
    line.replace(line.find("\"Rich\""), 6, "\"" + player + "\"");
    line.replace(line.find("\"900000000000010\""), 17, "\"" + balance + "\"");
    return line;
  };
  WriteFileBytes(data + "new.txt", exported.substr(0, at) + record("Newbie", "10") + record("Other", "0"));
  EXPECT_EQ("Error importing \"Newbie\": Balance cannot be set: the house's Master account would pass the money "
            "limit|Accounts imported: 1",
            Ask("c", id, "AccountsImport", R"(,"File":)" + DataFile("new.txt")));
  // The editor's Add and Edit the same.
  const std::string refused = "Balance cannot be set: the house's Master account would pass the money limit";
  EXPECT_EQ(refused, addForm("Third", "10"));
  EXPECT_EQ(refused, Ask("c", id, "AccountsEdit",
                         R"(,"Action":"Edit","Accounts":["Fourth"],"Keys":["Player","Email","Balance"],)"
                         R"("Values":["Fourth","changed@example.test","10"])"));

  server.Stop();
  const std::string db = data + "Accounts.db";
  std::map<std::string, TMoney> balances;
  for (const auto& [player, text] : ReadTextPairs(db, "SELECT Player, Balance FROM Players"))
    ASSERT_TRUE(StoredTextToMoney(text, balances[player])) << player << " " << text;
  const std::map<std::string, TMoney> want = {{"Alice", TMoney()},
                                              {"Fourth", TMoney()},
                                              {"Other", TMoney()},
                                              {"Rich", TextToMoney("900000000000010", TMoney())}};
  EXPECT_EQ(want, balances);
  EXPECT_EQ("Fourth@example.test", ReadTextPairs(db, "SELECT Player, Email FROM Players")["Fourth"]);
  auto rows = ReadTextPairs(db, "SELECT Name, Value FROM House");
  TMoney rake, master;
  ASSERT_TRUE(StoredTextToMoney(rows["RakeAccount"], rake));
  ASSERT_TRUE(StoredTextToMoney(rows["MasterAccount"], master));
  EXPECT_EQ(TextToMoney("922337203685470", TMoney()), rake);
  EXPECT_EQ(TextToMoney("-922337203685470", TMoney()), master);
}

// Every import reads a regular file of at most 64 MB and nothing else, answering at once: a
// folder, a FIFO nobody writes to (its open would wait), an endless device and a file over the
// limit (sparse: it costs no disk) are refused before a byte is read. An export without a file
// name is answered too, and one never replaces what is not a file.
TEST_F(AdminConsoleBinary, ImportsReadAndExportsReplaceOnlyRegularFilesAndEveryRefusalIsAnswered) {
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  const std::string data = server.DefaultDataFolder();
  const std::string fifo = data + "pipe.txt", big = data + "big.txt";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  std::ofstream(big).close();
  std::filesystem::resize_file(big, 64u * 1024 * 1024 + 1);
  struct Refused {
    std::string File, Why;
  };
  const Refused files[] = {{data, "not a regular file"},
                           {fifo, "not a regular file"},
                           {"/dev/zero", "not a regular file"},
                           {big, "larger than 64 MB, the import limit"}};
  const std::pair<const char*, const char*> imports[] = {
      {"AccountsImport", ""}, {"AccountsImportNotes", ""}, {"RingGamesImport", ""}, {"TournamentsImport", ""},
      {"BlindsImport", ""},   {"PayoutImport", ""},        {"LanguageImport", R"(,"Language":"1")"},
      {"TournamentsAction", R"(,"Action":"LoadRegs")"}};
  for (const auto& [command, extra] : imports) {
    for (const Refused& f : files) {
      const std::string want = std::string(command) == "LanguageImport" ? "Error loading: " + f.File + ": " + f.Why
                                                                         : "Error loading " + f.File + ": " + f.Why;
      EXPECT_EQ(want, Ask("c", id, command, R"(,"File":)" + JsonQuote(f.File) + extra)) << command;
    }
  }
  // Exports: a file is named, it is no folder, and what it replaces is a file (a save renames its
  // file into place: it would replace a FIFO, a folder, a device node or a link, even one to a file).
  const std::string folder = data + "Logs", link = data + "link.txt", dangling = data + "dangling.txt";
  WriteFileBytes(data + "target.txt", "kept");
  ASSERT_EQ(0, ::symlink((data + "target.txt").c_str(), link.c_str()));
  ASSERT_EQ(0, ::symlink((data + "none.txt").c_str(), dangling.c_str()));
  for (const char* command : {"AccountsExport", "TournamentsExport", "BlindsExport", "LanguageExport"}) {
    const std::string rest = R"(,"Overwrite":"Yes","Accounts":[],"Tables":[])";
    EXPECT_EQ("Error saving: no file named", Ask("c", id, command, R"(,"File":"")" + rest)) << command;
    EXPECT_EQ("Error saving " + data + ": a folder, not a file", Ask("c", id, command, R"(,"File":)" + JsonQuote(data) + rest))
        << command;
    for (const std::string& file : {fifo, folder, link, dangling})
      EXPECT_EQ("Cannot overwrite " + file + ": not a regular file",
                Ask("c", id, command, R"(,"File":)" + JsonQuote(file) + rest))
          << command;
  }
  struct stat st {};
  ASSERT_EQ(0, ::stat(fifo.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(0, ::stat(folder.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  for (const std::string& file : {link, dangling}) {
    ASSERT_EQ(0, ::lstat(file.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << file;
  }
  EXPECT_EQ("kept", ReadFileBytes(data + "target.txt"));
  EXPECT_FALSE(std::filesystem::exists(data + "none.txt"));
}

// What the console stores is valid UTF-8 without control characters or direction overrides,
// checked in one place for every command and every import record: a terminal escape, a C1 control,
// an override, or a line break in what names a thing, is refused, naming the field, and nothing is
// stored. Line breaks pass in texts of several lines.
TEST_F(AdminConsoleBinary, StoredTextsHoldNoControlsNorOverridesWhereverTheyComeFrom) {
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  const std::string data = server.DefaultDataFolder();
  auto trnyRows = [&] { return ReadTextPairs(data + "Tournaments.db", "SELECT GameID, Settings FROM Games"); };
  TPacket form;
  ASSERT_EQ("TournamentsEditRequest", Ask("c", id, "TournamentsEditRequest", R"(,"Action":"Add")", &form));
  const std::vector<std::string> keys = ParseJsonArray(form.Value("Key")), defaults = ParseJsonArray(form.Value("Val"));
  auto addTournament = [&](const std::string& key, const std::string& value) {
    std::vector<std::string> vals = defaults;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) vals[i] = value;
    return Ask("c", id, "TournamentsEdit", R"(,"Action":"Add","Keys":)" + JsonArray(keys, true) + R"(,"Values":)" +
                                              JsonArray(vals, true));
  };
  struct Case {
    const char* Key;
    std::string Value;
    std::string Answer;
  };
  const Case editorCases[] = {
      {"GameID", "Cup \x1B[31mred", "GameID holds a control character (U+001B)"},
      {"GameID", "Cup\r\nTwo", "GameID holds a control character (U+000D)"},
      {"Description", "abc \xE2\x80\xAE" "cba", "Description holds a direction override (U+202E)"},
      {"Description", "next \xC2\x85line", "Description holds a control character (U+0085)"},
      {"Note", std::string("nul \0 here", 10), "Note holds a control character (U+0000)"},
  };
  for (const Case& c : editorCases) EXPECT_EQ(c.Answer, addTournament(c.Key, c.Value)) << c.Key;
  EXPECT_TRUE(trnyRows().empty());
  EXPECT_EQ("TournamentsEditOk", addTournament("Description", "two\r\nlines"));
  EXPECT_EQ(1u, trnyRows().size());

  // The other commands that store a text, and an item of a list.
  struct Command {
    const char* Name;
    const char* Fields;
    const char* Answer;
  };
  const Command commands[] = {
      {"BlacklistAction", R"(,"Action":"Add","Player":"","IP":"10.0.0.1","PC":"","Match":"Any","Note":"\u001B]0;x\u0007")",
       "Note holds a control character (U+001B)"},
      {"EMailListsAction", R"(,"Action":"Add","Name":"list\u202E","List":["a@example.test"])",
       "Name holds a direction override (U+202E)"},
      {"EMailListsAction", R"(,"Action":"Add","Name":"list","List":["a@example.test","b\u001B@example.test"])",
       "List holds a control character (U+001B)"},
      {"LanguageEdit", R"(,"Key":"DialogMessage","Value":"say \u001B[2J","Language":"1")",
       "Value holds a control character (U+001B)"},
      {"SystemEdit", R"(,"Key":"SiteName","Value":"Room \u2066x\u2069")", "Value holds a direction override (U+2066)"},
      {"AdminRightsSet", R"(,"Profile":"p\r\nq","Rights":"{}")", "Profile holds a control character (U+000D)"},
  };
  for (const Command& c : commands) EXPECT_EQ(c.Answer, Ask("c", id, c.Name, c.Fields)) << c.Name;
  EXPECT_TRUE(ReadTextPairs(data + "Blacklist.db", "SELECT IP, Note FROM Blacklist").empty());
  EXPECT_TRUE(ReadTextPairs(data + "EMailLists.db", "SELECT Name, List FROM Emails").empty());

  // An import record: the same check, by its member.
  EXPECT_EQ("Tournaments exported: 1",
            Ask("c", id, "TournamentsExport", R"(,"File":)" + DataFile("t.txt") + R"(,"Tables":["Tournament #01"])"));
  std::string file = ReadFileBytes(data + "t.txt");
  const size_t at = file.find(R"("Description":")");
  ASSERT_NE(std::string::npos, at);
  file.insert(at + 15, "\\u001b[1m");
  const size_t name = file.find("Tournament #01");
  file.replace(name, 14, "Tournament #02");
  WriteFileBytes(data + "t.txt", file);
  EXPECT_EQ("Error importing line 2: Description holds a control character (U+001B)|Tournaments imported: 0",
            Ask("c", id, "TournamentsImport", R"(,"File":)" + DataFile("t.txt")));
  EXPECT_EQ(1u, trnyRows().size());
}

// A game import takes record by record: each good record makes its game, offline and created by
// the importing administrator; each bad one (a name taken in the list or earlier in the file, a
// value the rules refuse, a line that is no record) adds its line, and the count ends the message.
TEST_F(AdminConsoleBinary, GameImportsMakeEachGoodRecordAndReportEachBadOne) {
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  const std::string data = server.DefaultDataFolder();
  struct Kind {
    std::string Command, FileType, Noun, Imported, Db;
  };
  const Kind kinds[] = {{"RingGames", "RingGameSettings", "Ring game", "Ring Games imported: ", "RingGames.db"},
                        {"Tournaments", "TournamentSettings", "Tournament", "Tournaments imported: ", "Tournaments.db"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.Command);
    TPacket form;
    ASSERT_EQ(k.Command + "EditRequest", Ask("c", id, k.Command + "EditRequest", R"(,"Action":"Add")", &form));
    std::vector<std::string> keys = ParseJsonArray(form.Value("Key")), vals = ParseJsonArray(form.Value("Val"));
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == "GameID") vals[i] = "Kept";
    ASSERT_EQ(k.Command + "EditOk", Ask("c", id, k.Command + "Edit", R"(,"Action":"Add","Keys":)" + JsonArray(keys, true) +
                                                                      R"(,"Values":)" + JsonArray(vals, true)));
    const std::string file = k.Command + "-import.txt";
    WriteFileBytes(data + file, "\xEF\xBB\xBF{\"FileType\":\"" + k.FileType + "\",\"Version\":\"7.33\"}\r\n"
                                "{\"GameID\":\"First\",\"Creator\":\"someone\"}\r\n"
                                "{\"GameID\":\"Kept\"}\r\n"
                                "{\"GameID\":\"Bad game\",\"GameType\":\"No such game\"}\r\n"
                                "{\"GameID\":\"Broken\",\r\n"
                                "\r\n"
                                "{\"GameID\":\"Second\",\"Description\":\"two\"}\r\n"
                                "{\"GameID\":\"first\"}\r\n");
    EXPECT_EQ("Error importing \"Kept\": " + k.Noun + " already exists|Error importing \"Bad game\": Invalid Game Type specified|"
              "Error importing line 5: not a JSON object|Error importing \"first\": " + k.Noun + " already exists|" +
                  k.Imported + "2",
              Ask("c", id, k.Command + "Import", R"(,"File":)" + DataFile(file)));
    const auto rows = ReadTextPairs(data + k.Db, "SELECT GameID, Settings FROM Games");
    ASSERT_EQ((std::vector<std::string>{"First", "Kept", "Second"}), [&] {
      std::vector<std::string> names;
      for (const auto& [name, json] : rows) names.push_back(name);
      return names;
    }());
    EXPECT_EQ("Administrator", ParseJsonObject(rows.at("First")).Value("Creator"));
    EXPECT_EQ("two", ParseJsonObject(rows.at("Second")).Value("Description"));
    EXPECT_EQ("Offline", GridStatus(id, k.Command, "Second"));
    // A file whose every record fails imports nothing and says so.
    WriteFileBytes(data + file, "{\"FileType\":\"" + k.FileType + "\",\"Version\":\"7.33\"}\r\n{\"GameID\":\"Kept\"}\r\n");
    EXPECT_EQ("Error importing \"Kept\": " + k.Noun + " already exists|" + k.Imported + "0",
              Ask("c", id, k.Command + "Import", R"(,"File":)" + DataFile(file)));
  }
}

TEST_F(AdminConsoleBinary, NotesGoOutAndComeBackAsTheyWereRecordByRecordAndEmailsAreListed) {
  PresetAccounts(server.DefaultDataFolder(), {{"Carol", "carol pw", [](TAccountData& a) { a.SetEmail("carol@example.test"); }}});
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  const std::string data = server.DefaultDataFolder();
  auto notes = [&] { return ReadRows(data + "PlayerData.db", "SELECT * FROM Notes ORDER BY Author, Subject"); };
  // The subjects of the stored notes, once the writer has stored what the test waits for.
  auto subjects = [&] {
    std::string list;
    for (const auto& row : notes()) list += row[1] + ";";
    return list;
  };
  auto waitSubjects = [&](const std::string& wanted) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (subjects() != wanted && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return subjects() == wanted;
  };
  auto importNotes = [&](const std::string& name, const std::string& replace) {
    return Ask("c", id, "AccountsImportNotes", R"(,"File":)" + DataFile(name) + R"(,"Replace":)" + JsonQuote(replace));
  };
  const std::string header = "{\"FileType\":\"AccountNotes\",\"Version\":\"7.33\"}\r\n";

  // A file without "Encrypted" holds plain notes: they are scrambled on the way in, under the
  // account's exact name.
  WriteFileBytes(data + "plain.txt", header +
                                         "{\"Player\":\"alice\",\"Count\":2,\"Label\":[\"Fish\",\"Shark\"],\"Subject\":[\"Carol\",\"Bob\"],"
                                         "\"Color\":[\"1\",\"2\"],\"Chat\":[\"Yes\",\"No\"],\"Note\":[\"Calls too much\",\"Bluffs\"]}\r\n");
  EXPECT_EQ("Accounts affected: 1", importNotes("plain.txt", "No"));
  ASSERT_TRUE(waitSubjects("*labels*;Bob;Carol;")) << subjects();
  for (const auto& row : notes()) {
    EXPECT_EQ("Alice", row[0]);
    EXPECT_EQ(std::string::npos, row[4].find("Calls too much")) << "stored scrambled";
  }

  EXPECT_EQ("Player account not found: Nobody|Accounts exported: 1",
            Ask("c", id, "AccountsExportNotes", R"(,"File":)" + DataFile("notes.txt") + R"(,"Accounts":["Alice","Nobody"])"));
  const std::string exported = ReadFileBytes(data + "notes.txt");
  EXPECT_EQ(0u, exported.rfind("\xEF\xBB\xBF{\"FileType\":\"AccountNotes\",\"Version\":\"7.33\",\"Encrypted\":\"Yes\"}\r\n"
                               "{\"Player\":\"Alice\",\"Count\":2,\"Label\":[\"Fish\",\"Shark\",",
                               0))
      << exported;
  EXPECT_EQ("You did not give permission to overwrite existing file",
            Ask("c", id, "AccountsExportNotes", R"(,"File":)" + DataFile("notes.txt") + R"(,"Accounts":["Alice"])"));

  // Record by record: the failing records are reported, the good one is imported.
  WriteFileBytes(data + "bad.txt", header + "{\"Player\":\"Nobody\",\"Count\":0}\r\n" +
                                       "{\"Player\":\"Carol\",\"Count\":1,\"Subject\":[\"x\"],\"Color\":[],\"Chat\":[\"Yes\"],\"Note\":[\"y\"]}\r\n" +
                                       "{\"Player\":\"Carol\",\"Count\":1,\"Label\":[],\"Subject\":[\"Eve\"],\"Color\":[\"1\"],"
                                       "\"Chat\":[\"Yes\"],\"Note\":[\"Quiet\"]}\r\n");
  EXPECT_EQ("Error importing notes for \"Nobody\": Account not found|"
            "Error importing notes for \"Carol\": Array count mismatch|Accounts affected: 1",
            importNotes("bad.txt", "Yes"));
  ASSERT_TRUE(waitSubjects("*labels*;Bob;Carol;Eve;")) << subjects();
  const auto before = notes();
  WriteFileBytes(data + "other.txt", "{\"FileType\":\"AccountSettings\",\"Version\":\"7.33\"}\r\n");
  EXPECT_EQ("Invalid player notes import file", importNotes("other.txt", "No"));
  // A live database is never opened as an import (its store's locks would be lost with it).
  EXPECT_EQ("Error loading " + data + "PlayerData.db", importNotes("PlayerData.db", "No"));
  EXPECT_EQ("Error loading " + data + "Accounts.db", Ask("c", id, "BlindsImport", R"(,"File":)" + DataFile("Accounts.db")));
  EXPECT_EQ("Error loading " + data + "none.txt", importNotes("none.txt", "No"));
  EXPECT_EQ(before, notes());

  // A note added since and the labels gone; the export read back with Replace=Yes leaves the
  // labels and notes as they were.
  WriteFileBytes(data + "more.txt", header + "{\"Player\":\"Alice\",\"Count\":1,\"Label\":[],\"Subject\":[\"Dave\"],"
                                             "\"Color\":[\"3\"],\"Chat\":[\"No\"],\"Note\":[\"Tight\"]}\r\n");
  EXPECT_EQ("Accounts affected: 1", importNotes("more.txt", "No"));
  ASSERT_TRUE(waitSubjects("Bob;Carol;Dave;Eve;")) << "the labels row goes, Dave's note comes: " << subjects();
  EXPECT_EQ("Accounts affected: 1", importNotes("notes.txt", "Yes"));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (notes() != before && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(before, notes());

  // E-mail addresses, one a line; an account without one gives an empty line.
  EXPECT_EQ("Player account not found: Nobody|Emails exported: 2",
            Ask("c", id, "AccountsExportEmails",
                R"(,"File":)" + DataFile("emails.txt") + R"(,"Names":"Yes","Accounts":["Alice","Carol","Nobody"])"));
  EXPECT_EQ("\xEF\xBB\xBF\r\nCarol <carol@example.test>\r\n", ReadFileBytes(data + "emails.txt"));
  EXPECT_EQ("Emails exported: 1", Ask("c", id, "AccountsExportEmails",
                                      R"(,"File":)" + DataFile("emails.txt") + R"(,"Overwrite":"Yes","Accounts":["Carol"])"));
  EXPECT_EQ("\xEF\xBB\xBF" "carol@example.test\r\n", ReadFileBytes(data + "emails.txt"));
}

// The console vocabulary, all 88 commands: each has its handler, and the page's script (as the
// server serves it) sends each one from some control of the page.
TEST_F(AdminConsoleBinary, ThePageSendsEveryConsoleCommand) {
  const char* const commands[] = {
      "AdminLoginRequest", "AdminLogin", "AdminReconnect", "AdminRightsInit", "AdminRightsProfiles", "AdminRightsSet",
      "AdminConnectionsInit", "AdminConnectionsMessage", "AdminConnectionsTerminate", "ConnectionsDebug",
      "ConnectionsInit", "ConnectionsMessage", "ConnectionsSearch", "ConnectionsTerminate", "AccountsBalance",
      "AccountsCalcTotal", "AccountsDelete", "AccountsEdit", "AccountsEditRequest", "AccountsGrid", "AccountsInit",
      "AccountsLogBalance", "AccountsPermission", "AccountsTicket", "AccountsTransactions", "BlacklistAction",
      "BlacklistInit", "EMailListsAction", "EMailListsInit", "EMailListsSend", "ErrorLogInit", "EventLogInit",
      "HouseAction", "LanguageCopy", "LanguageDelete", "LanguageEdit", "LanguageInit", "RingGamesAction",
      "RingGamesDelete", "RingGamesEdit", "RingGamesEditRequest", "RingGamesGrid", "RingGamesInit", "RingGamesMessage",
      "RingGamesUnregister", "RingGamesUnseat", "RingGamesView", "TournamentsAction", "TournamentsDelete",
      "TournamentsEdit", "TournamentsEditRequest", "TournamentsGrid", "TournamentsInit", "TournamentsMessage",
      "TournamentsPick", "TournamentsRegister", "TournamentsRemoveNoShows", "TournamentsUnregister", "TournamentsView",
      "LobbyMessage", "ServerInfo", "ServerStart", "ServerStop", "StatusUpdate", "SystemBrowseDownload",
      "SystemBrowseStart", "SystemColorTheme", "SystemEdit", "SystemEditBrowse", "SystemEditRequest", "SystemInit",
      "SystemThreads", "VacuumDatabases", "AccountsExport", "AccountsExportEmails", "AccountsExportNotes",
      "AccountsImport", "AccountsImportNotes", "BlindsExport", "BlindsImport", "LanguageExport", "LanguageImport",
      "PayoutExport", "PayoutImport", "RingGamesExport", "RingGamesImport", "TournamentsExport", "TournamentsImport"};
  ASSERT_EQ(88u, std::size(commands));
  Start();
  TestHttpResponse script = Get("/AdminSource?Name=AdminMinJs");
  ASSERT_EQ(200, script.Status);
  for (const char* command : commands) {
    EXPECT_NE(nullptr, FindAdminCommand(command)) << command;
    // Sent as a packet's command, or named where the page builds one (the editors, the house).
    EXPECT_NE(std::string::npos, script.Body.find(std::string("\"") + command + "\"")) << command << " is never sent";
  }
}

TEST_F(AdminConsoleBinary, SiteServesThePageFilesImagesAndDownloadsWithTheirTypes) {
  Start();
  TestHttpResponse page = Get("/Admin");
  EXPECT_EQ(200, page.Status);
  EXPECT_EQ("text/html; charset=utf-8", page.Header("Content-Type"));
  EXPECT_EQ("no-cache, no-store, must-revalidate", page.Header("Cache-Control"));
  EXPECT_FALSE(page.Header("Last-Modified").empty());
  EXPECT_NE(std::string::npos, page.Body.find("params.wsPort = " + std::to_string(server.Port("WSPort")) + ";"));
  EXPECT_NE(std::string::npos, page.Body.find("params.useSSL = \"No\";"));
  EXPECT_NE(std::string::npos, page.Body.find("AdminSource?Name=AdminMinJs&amp;Ver=7.33&amp;Crc="));

  struct Case {
    const char* Target;
    int Status;
    const char* Type;
  };
  const Case cases[] = {
      {"/AdminImage?Name=loader", 200, "image/png"},
      {"/AdminImage?Name=Drive", 200, "image/png"},
      {"/AdminSource?Name=AdminMinJs", 200, "application/javascript; charset=utf-8"},
      {"/AdminSource?Name=AJQueryMinJs", 200, "application/javascript; charset=utf-8"},
      {"/AdminSource?Name=AdminMinCss", 200, "text/css; charset=utf-8"},
      {"/AdminSource?Name=AdminHtm", 200, "text/html; charset=utf-8"},
      {"/AdminSource?Name=AManifest", 200, "application/manifest+json; charset=utf-8"},
      {"/AdminImage?Name=..%2F..%2Fetc%2Fpasswd", 404, ""},
      {"/AdminSource?Name=ClientHtm", 404, ""},
      {"/AdminDownload?Key=0123456789ABCDEF0123", 404, ""},
      {"/admin/x", 404, "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    TestHttpResponse r = Get(c.Target);
    EXPECT_EQ(c.Status, r.Status) << c.Target;
    if (*c.Type) {
      EXPECT_EQ(c.Type, r.Header("Content-Type")) << c.Target;
    }
    if (c.Status == 200) {
      EXPECT_EQ("public, max-age=31536000, immutable", r.Header("Cache-Control")) << c.Target;
      EXPECT_FALSE(r.Body.empty()) << c.Target;
    }
  }
  EXPECT_EQ("Invalid admin command: \\admin\\x", Get("/admin/x").Body);
  TestHttpResponse image = Get("/AdminImage?Name=Checked");
  EXPECT_EQ(0u, image.Body.rfind("\x89PNG", 0));
  EXPECT_EQ(304, Get("/AdminImage?Name=Checked", "If-Modified-Since: " + image.Header("Last-Modified") + "\r\n").Status);

  // A download: prepared by a logged-in console, fetched by its key, a copy of the live database.
  ASSERT_TRUE(ws.Open("a", adminUrl));
  std::string session;
  ASSERT_EQ("AdminLogin", Login("a", kPassword, nullptr, &session).Value("Command"));
  const std::string folder = server.DefaultDataFolder();
  ws.Send("a", Cmd("SystemBrowseDownload", session, R"(,"Path":)" + JsonQuote(folder + "Logs/..") + R"(,"Name":"Accounts.db")"));
  ws.Send("a", Cmd("SystemBrowseDownload", session, R"(,"Path":)" + JsonQuote(folder) + R"(,"Name":"../x")"));
  ws.Send("a", Cmd("SystemBrowseDownload", session, R"(,"Path":)" + JsonQuote(folder) + R"(,"Name":"None.db")"));
  EXPECT_EQ("File not found: " + folder + "None.db", MessageText(ParseJsonObject(ws.Recv("a", "AdminMessage").Find("AdminMessage"))));
  ws.Send("a", Cmd("SystemBrowseDownload", session, R"(,"Path":)" + JsonQuote(folder) + R"(,"Name":"Accounts.db")"));
  TPacket prepared = ParseJsonObject(ws.Recv("a", "SystemBrowseDownload").Find("SystemBrowseDownload"));
  const std::string href = prepared.Value("HRef");
  ASSERT_EQ(0u, href.rfind("AdminDownload?Key=", 0));
  {
    TestHttpResponse file = Get("/" + href);
    EXPECT_EQ(200, file.Status);
    EXPECT_EQ("application/octet-stream", file.Header("Content-Type").substr(0, 24));
    EXPECT_EQ("no-cache, no-store, must-revalidate", file.Header("Cache-Control"));
    ASSERT_EQ(0u, file.Body.rfind("SQLite format 3", 0));
    const std::string copy = root.Path("copy.db");
    std::ofstream(copy, std::ios::binary) << file.Body;
    EXPECT_EQ("Alice", ReadTextPairs(copy, "SELECT Player, Player FROM Players")["Alice"]);
  }
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Administrator downloaded " + folder + "Accounts.db"));
  EXPECT_EQ(404, Get("/" + href).Status) << "a key serves one fetch";
  // A pending key dies with its session.
  ws.Send("a", Cmd("SystemBrowseDownload", session, R"(,"Path":)" + JsonQuote(folder) + R"(,"Name":"Accounts.db")"));
  const std::string pending = ParseJsonObject(ws.Recv("a", "SystemBrowseDownload").Find("SystemBrowseDownload")).Value("HRef");
  ASSERT_EQ(0u, pending.rfind("AdminDownload?Key=", 0));
  ws.Close("a");
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = Get("/" + pending).Status == 404;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone);
}

}  // namespace

namespace {

// What the console answers as done is stored before the answer: the process killed 0, 10 or 50 ms
// after the last answer keeps every change answered, of every kind the console makes, in every
// store it goes to (imports included).
class AdminConsoleAnsweredKill : public AdminConsoleBinary, public ::testing::WithParamInterface<int> {};

TEST_P(AdminConsoleAnsweredKill, EveryChangeAnsweredIsStoredWhenAKillFollows) {
  PresetAccounts(server.DefaultDataFolder(), {{"Dora", "dora pw", nullptr}});
  // A tournament that registers from the start.
  ExecuteSql(server.DefaultDataFolder() + "Tournaments.db",
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
             "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
             "INSERT INTO Games VALUES('Cup', '{\"GameID\":\"Cup\",\"AutoStart\":\"Yes\",\"BuyIn\":\"10\",\"EntryFee\":\"1\"}');");
  std::string id;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn(id));
  const std::string data = server.DefaultDataFolder();
  const std::string header = "{\"FileType\":\"AccountNotes\",\"Version\":\"7.33\"}\r\n";
  WriteFileBytes(data + "notes.txt", header +
                                         "{\"Player\":\"Alice\",\"Count\":1,\"Subject\":[\"Dora\"],\"Color\":[\"3\"],"
                                         "\"Chat\":[\"Yes\"],\"Note\":[\"tight\"]}\r\n");
  WriteFileBytes(data + "accounts.txt", "{\"FileType\":\"AccountSettings\",\"Version\":\"7.33\"}\r\n"
                                        "{\"Player\":\"Erin\",\"PasswordHash\":" + JsonQuote(NewPasswordHash("erin pw")) +
                                            ",\"Email\":\"erin@example.test\",\"Avatar\":\"3\",\"Balance\":\"12\"}\r\n");
  TPacket form;
  ASSERT_EQ("RingGamesEditRequest", Ask("c", id, "RingGamesEditRequest", R"(,"Action":"Add")", &form));
  const std::string ringAdd = R"(,"Action":"Add","Keys":)" + JsonArray(ParseJsonArray(form.Value("Key")), true) +
                              R"(,"Values":)" + JsonArray(ParseJsonArray(form.Value("Val")), true);

  struct Change {
    std::string Command, Fields, Answer;
    std::string File, Query, Stored;  // File under the data folder; Query's first value must read Stored
  } changes[] = {
      {"AccountsBalance", R"(,"Action":"Inc","Primary":"Yes","Amount":"5","Accounts":["Alice"])", "Accounts updated: 1",
       "Accounts.db", "SELECT Balance FROM Players WHERE Player='Alice'", "5"},
      {"AccountsBalance", R"(,"Action":"Inc","Primary":"No","Amount":"2","Accounts":["Alice"])", "Accounts updated: 1",
       "Accounts.db", "SELECT Balance2 FROM Players WHERE Player='Alice'", "2"},
      {"HouseAction", R"(,"Action":"IncRakeBalance","Amount":"7","Primary":"Yes")", "HouseAction", "Accounts.db",
       "SELECT Value FROM House WHERE Name='RakeAccount'", "7"},
      {"HouseAction", R"(,"Action":"SetFeeBalance","Amount":"4","Primary":"No")", "HouseAction", "Accounts.db",
       "SELECT Value FROM House WHERE Name='EntryFeeAccount2'", "4"},
      {"AccountsPermission", R"(,"Action":"Add","Permission":"VIP","Accounts":["Alice"])", "Accounts affected: 1 of 1",
       "Accounts.db", "SELECT Permissions FROM Players WHERE Player='Alice'", "VIP"},
      {"AccountsTicket", R"(,"Action":"Add","Ticket":"T1","Accounts":["Alice"])", "Accounts affected: 1 of 1",
       "Accounts.db", "SELECT Tickets FROM Players WHERE Player='Alice'", "T1"},
      {"AccountsDelete", R"(,"Accounts":["Dora"])", "Account deleted: 1", "Accounts.db",
       "SELECT count(*) FROM Players WHERE Player='Dora'", "0"},
      {"BlacklistAction", R"(,"Action":"Add","Date":"2026-01-01 00:00","Player":"","IP":"","PC":"PC-BAD","Match":"Any","Note":"x")",
       "BlacklistUpdate", "Blacklist.db", "SELECT count(*) FROM Blacklist WHERE PC='PC-BAD'", "1"},
      {"RingGamesEdit", ringAdd, "RingGamesEditOk", "RingGames.db", "SELECT count(*) FROM Games", "1"},
      {"AccountsImport", R"(,"File":)" + DataFile("accounts.txt"), "Accounts imported: 1", "Accounts.db",
       "SELECT count(*) FROM Players WHERE Player='Erin'", "1"},
      {"AccountsImportNotes", R"(,"File":)" + DataFile("notes.txt") + R"(,"Replace":"No")", "Accounts affected: 1",
       "PlayerData.db", "SELECT Color FROM Notes WHERE Author='Alice' AND Subject='Dora'", "3"},
      {"AccountsBalance", R"(,"Action":"Inc","Primary":"Yes","Amount":"1","Accounts":["Erin"])", "Accounts updated: 1",
       "Accounts.db", "SELECT Balance FROM Players WHERE Player='Erin'", "2"},
      // The last answer before the kill: a registration the tournament's thread makes, answered once
      // it has and the buy-in is stored.
      {"TournamentsRegister", R"(,"Tournament":"Cup","Accounts":["Erin"])", "Players registered: 1", "Accounts.db",
       "SELECT Value FROM House WHERE Name='TourneyAccount'", "10"},
  };
  // A blacklist entry made is answered by the view's update alone (to the consoles that opened it).
  ASSERT_EQ("BlacklistInit", Ask("c", id, "BlacklistInit", ""));
  for (const Change& c : changes) {
    if (c.Answer == "BlacklistUpdate") {
      ws.Send("c", Cmd(c.Command, id, c.Fields));
      ASSERT_TRUE(WaitFor("c", c.Answer, [](const TPacket&) { return true; })) << c.Command << c.Fields;
      continue;
    }
    ASSERT_EQ(c.Answer, Ask("c", id, c.Command, c.Fields)) << c.Command << c.Fields;
  }
  if (GetParam() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
  server.Stop(SIGKILL);
  for (const Change& c : changes) {
    const auto rows = ReadRows(data + c.File, c.Query);
    EXPECT_EQ(c.Stored, rows.empty() ? std::string("(none)") : rows[0][0]) << c.Command << c.Fields;
  }
}

INSTANTIATE_TEST_SUITE_P(KilledAfterMs, AdminConsoleAnsweredKill, ::testing::Values(0, 10, 50));

}  // namespace
