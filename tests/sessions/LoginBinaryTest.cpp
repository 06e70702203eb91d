// Session start, login, reconnect, logout, the logged-in list and lobby chat of the real server
// binary, with python3-websockets clients (tests/support/ws_clients.py) and accounts made through
// the accounts store.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "accounts/TAccountData.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/Json.h"
#include "base/PasswordHash.h"
#include "base/TSHAObject.h"
#include "settings/LangVarList.h"
#include "settings/LangVars.h"
#include "support/AccountsFile.h"
#include "support/DbFiles.h"
#include "support/LogFiles.h"
#include "support/PyWsClients.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempMachineRoot.h"
#include "support/TestWsClient.h"
#include "support/Waits.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The first packet of a connection. Its ID is empty because the server hands one out in its
// answer. The defaults are accepted; a test changes the number or the version to be refused.
std::string SessionText(int pnum = 1, const std::string& version = "7.33", const std::string& pc = "00000000") {
  return R"({"Response":"Session","ID":"","PNum":)" + std::to_string(pnum) + R"(,"PC":)" + JsonQuote(pc) +
         R"(,"Version":)" + JsonQuote(version) + R"(,"Language":0,"SitePassword":""})";
}

// Counts the texts the server puts into its Language packet: those marked to be sent, without the
// headings that only divide the list.
int SentTextCount() {
  int n = 0;
  for (const TLangSection& section : LangSections)
    for (const TLangVar& text : section.Texts)
      if (text.Send() && !text.IsHeader()) ++n;
  return n;
}

// One player's client: its own packet numbers, session ID and login secrets.
struct Player {
  // Only the connection's name is required. PC is the text the client reports about its machine,
  // which the server writes to its log.
  explicit Player(std::string client, std::string name = "", std::string password = "", std::string pc = "")
      : Client(std::move(client)), Name(std::move(name)), Password(std::move(password)), PC(std::move(pc)) {}
  std::string Client;  // the name of its connection in PyWsClients
  std::string Name, Password, PC;
  // Filled in by the fixture: Connect sets ID and ReconKey, Login sets Seed. Seed is the last
  // NextHash the server accepted, and a reconnect proves itself with the hash of Seed and ID.
  std::string ID, ReconKey, Seed;
  // The number of the last packet built, not of the next one.
  int PNum = 0;
  // Builds the next packet of the session. rest goes in before the closing brace, so it must be
  // empty or start with a comma. After Connect the number is 1, so Packet("Logout") carries
  // "PNum":2. Each call uses up a number, so packets should be sent in the order they are built.
  std::string Packet(const std::string& response, const std::string& rest = "") {
    std::string text = R"({"Response":)" + JsonQuote(response) + R"(,"ID":)" + JsonQuote(ID) + R"(,"PNum":)" +
                       std::to_string(++PNum);
    return text + rest + "}";
  }
};

// Each test runs a server process of its own in a temporary folder. A test calls Start first, then
// Connect for each player, then Login: Login needs the session ID that Connect stored in the
// Player.
class LoginBinary : public ::testing::Test {
 protected:
  // settings is taken by value because two entries are added to it. Settings and accounts are
  // written to the data folder before the process starts, so the server finds them when it reads
  // its files.
  void Start(Values settings = {}, const std::vector<PresetAccount>& accounts = {}) {
    settings.emplace_back("AutoStart", "Yes");
    settings.emplace_back("SiteName", "Test room");
    PresetSystemSettings(server.DefaultDataFolder(), settings);
    PresetAccounts(server.DefaultDataFolder(), accounts);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    // The port can be asked for only once the server runs, so the clients' address is put together
    // here.
    url = "ws://127.0.0.1:" + std::to_string(server.Port("WSPort")) + "/";
    // A running process does not yet serve players, so a client that connected earlier could be
    // turned away.
    ASSERT_TRUE(server.WaitGameServerOnline()) << "the game server did not come online";
  }
  std::string Log(const std::string& kind) { return LogFilePath(server.DefaultDataFolder(), kind, TodayText()); }
  std::string StoredHash(const std::string& player) {
    // Reads the database file itself instead of asking the server, so it shows what has really
    // been stored. A change may appear there a little after the server's answer.
    return ReadTextPairs(server.DefaultDataFolder() + "Accounts.db", "SELECT Player, PasswordHash FROM Players")[player];
  }

  // Opens the player's connection and its session; the answers up to "Session".
  PyWsAnswer Connect(Player& p) {
    EXPECT_TRUE(ws.Open(p.Client, url));
    // SessionText is written by hand with number 1, so the counter is set to match and the next
    // Packet gets 2.
    p.PNum = 1;
    ws.Send(p.Client, SessionText(1, "7.33", p.PC));
    PyWsAnswer a = ws.Recv(p.Client, "Session");
    TPacket session = ParseJsonObject(a.Find("Session"));
    // Taken from the server's answer: later packets must name this ID, and a reconnect must also
    // show the key.
    p.ID = session.Value("ID");
    p.ReconKey = session.Value("ReconKey");
    return a;
  }
  // LoginRequest and Login with the password; the answers up to the "Login" packet.
  PyWsAnswer Login(Player& p, const std::string& password) {
    // The server answers with the salt of the stored hash. The client then sends the SHA-256 of
    // password and salt, so the password itself does not travel, together with a new hash under a
    // fresh salt that replaces the stored one once the login succeeds.
    ws.Send(p.Client, p.Packet("LoginRequest", R"(,"Player":)" + JsonQuote(p.Name)));
    const std::string salt = ParseJsonObject(ws.Recv(p.Client, "LoginSalt").Find("LoginSalt")).Value("Salt");
    const std::string next = NewPasswordHash(password);
    ws.Send(p.Client, p.Packet("Login", R"(,"Player":)" + JsonQuote(p.Name) + R"(,"Hash":)" +
                                            JsonQuote(Sha256Text(password + salt)) + R"(,"NextHash":)" +
                                            JsonQuote(next) + R"(,"ValCode":"")"));
    PyWsAnswer a = ws.Recv(p.Client, "Login");
    // Only an accepted login stores the new hash. After a refusal the old Seed still stands, and
    // overwriting it would spoil the proof for a later reconnect.
    if (!a.Find("Login", "Ok").empty()) p.Seed = next;
    return a;
  }
  // Waits for packets of the command, read as they come, until one satisfies test.
  template <class Test>
  bool WaitFor(Player& p, const std::string& command, Test&& test, double seconds = 30) {
    // The time limit is looked at between two receives, so the call can last a little longer than
    // seconds. Packets that do not satisfy the test are used up and cannot be read again.
    const auto start = std::chrono::steady_clock::now();
    while (ElapsedMs(start) < seconds * 1000) {
      PyWsAnswer a = ws.Recv(p.Client, command, 5);
      // An answer also holds the packets that arrived before the wanted command, so each one's
      // command is checked before test sees it.
      for (const std::string& m : a.Messages)
        if (ParseJsonObject(m).Value("Command") == command && test(ParseJsonObject(m))) return true;
      // Nothing more can come over a closed connection, so waiting out the rest of the time would
      // be pointless.
      if (a.Closed) return false;
    }
    return false;
  }

  // The order of these members matters: the server is built from root's path, and members are
  // destroyed in reverse, so the clients and the server are gone before the folder is removed.
  TempMachineRoot root;
  ServerProcess server{root.path()};
  PyWsClients ws;
  std::string url;
};

TEST_F(LoginBinary, SessionStartSendsTheTextsThenTheSessionAndRefusesWrongVersionsAndNumbers) {
  // The blanks around the name are there to be trimmed; the Language packet below must carry
  // "Club".
  Start({{"CustomField1", "  Club  "}});
  Player p{"a"};
  PyWsAnswer a = Connect(p);
  ASSERT_GE(a.Messages.size(), 2u) << a.Error;
  EXPECT_EQ((std::vector<std::string>{"Language", "Session"}), a.Commands());
  TPacket language = ParseJsonObject(a.Messages[0]);
  // Four lines come on top of the counted texts, so the packet has 4 + 531 = 535.
  ASSERT_EQ(4u + SentTextCount(), language.size());
  // The count above comes from the same list the server is built with, so a text lost from that
  // list would go unnoticed there. The fixed number catches it.
  EXPECT_EQ(531, SentTextCount());
  EXPECT_EQ("Language=0", language[1]);
  EXPECT_EQ("Languages=0", language[2]);
  EXPECT_EQ("FontFamily", LineName(language[3]));
  EXPECT_EQ("Club", language.Value("AccountCustom1"));
  EXPECT_EQ("", language.Value("AccountCustom2"));
  EXPECT_EQ(20u, p.ReconKey.size());
  // The key consists of 20 upper-case hexadecimal digits.
  EXPECT_EQ(std::string::npos, p.ReconKey.find_first_not_of("0123456789ABCDEF"));
  // With lurkers the lobby and the logged-in list follow.
  PyWsAnswer lobby = ws.Recv("a", "Logins");
  // The receive collected everything up to "Logins", so this checks the order as well as the
  // presence of the three packets.
  EXPECT_EQ((std::vector<std::string>{"RingGameLobby", "TournamentLobby", "Logins"}), lobby.Commands());

  ASSERT_TRUE(ws.Open("old", url));
  ws.Send("old", SessionText(1, "7.32"));
  // Collects what the server still sends until it closes the connection. An outdated client gets
  // exactly one packet, which tells the player why.
  PyWsAnswer old = ws.WaitClose("old");
  ASSERT_EQ(1u, old.Messages.size());
  TPacket notice = ParseJsonObject(old.Messages[0]);
  EXPECT_EQ("Yes", notice.Value("Disconnect"));
  EXPECT_NE(std::string::npos, notice.Value("Text").find("version")) << notice.Value("Text");
  EXPECT_NE(0, old.Closed);
  EXPECT_TRUE(WaitForLogLine(Log("ErrorLog"), "due to client/server version mismatch (7.32/7.33)"));

  ASSERT_TRUE(ws.Open("two", url));
  // A session has to start with packet number 1. Unlike the wrong version, this is answered with
  // nothing but the close, and the reason goes to the event log instead of the error log.
  ws.Send("two", SessionText(2));
  PyWsAnswer two = ws.WaitClose("two");
  EXPECT_TRUE(two.Messages.empty());
  EXPECT_NE(0, two.Closed);
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "due to invalid packet number"));
  // A result other than 0 would mean that the server did not end normally, so the shutdown is part
  // of the test.
  EXPECT_EQ(0, server.Stop());
}

TEST_F(LoginBinary, APasswordLoginRotatesTheHashAndSendsTheAccountAndTheLobby) {
  // These settings decide which account fields the Login packet has: gender is switched off and
  // only the second custom field has a name, so Gender and Custom1 must be missing while Custom2
  // is sent.
  Start({{"BadPasswordMax", "3"}, {"GenderEnable", "No"}, {"CustomField2", "Club"}},
        {{"Ann", "pw-Ann", [](TAccountData& a) {
            a.SetEmail("ann@example.com");
            a.SetLocation("Oslo");
            a.SetCustom2("Chess");
          }},
         {"Bob", "pw-Bob", nullptr}});
  const std::string before = StoredHash("Ann");
  // A stored hash is 8 characters of salt, a dash and 64 hexadecimal digits: 8 + 1 + 64 = 73.
  ASSERT_EQ(73u, before.size());

  // The name in another case logs in as the account's spelling.
  Player ann{"a", "ann", "", "11111111"};
  Connect(ann);
  PyWsAnswer a = Login(ann, "pw-Ann");
  TPacket login = ParseJsonObject(a.Find("Login", "Ok"));
  ASSERT_FALSE(login.empty()) << ::testing::PrintToString(a.Messages);
  EXPECT_EQ("Ann", login.Value("Player"));
  EXPECT_EQ(20u, login.Value("PlayerKey").size());
  EXPECT_EQ("ann@example.com", login.Value("Email"));
  EXPECT_EQ("Oslo", login.Value("Location"));
  // HasName tells a missing field from an empty one, which Value alone would not show.
  EXPECT_FALSE(login.HasName("Gender"));
  EXPECT_EQ("Chess", login.Value("Custom2"));
  EXPECT_FALSE(login.HasName("Custom1"));
  EXPECT_EQ("00000000", login.Value("AvatarCrc"));
  PyWsAnswer after = ws.Recv("a", "TournamentLobby");
  // What follows a login, in this order: the player's own data first, then the tables, then the
  // lobby.
  EXPECT_EQ((std::vector<std::string>{"PlayerSettings", "PlayerNotes", "TablesSitting", "TablesWaiting",
                                      "RingGameLobby", "TournamentLobby"}),
            after.Commands());
  EXPECT_EQ(R"({"Command":"PlayerSettings","Settings":{}})", after.Messages[0]);
  EXPECT_EQ(R"({"Command":"TablesSitting","Tables":[]})", after.Messages[2]);
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Ann logged into session " + ann.ID + " from IP 127.0.0.1, PC 11111111"));

  // The stored hash is the NextHash sent; the next salt is its salt.
  const auto start = std::chrono::steady_clock::now();
  // The login's answer does not wait for the database, so the file is polled for up to 30 seconds
  // before the comparison.
  while (StoredHash("Ann") != ann.Seed && ElapsedMs(start) < 30000)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ann.Seed, StoredHash("Ann"));
  ws.Send("a", ann.Packet("LoginRequest", R"(,"Player":"Ann")"));
  // The first 8 characters of the stored hash are its salt, so a new request must already be
  // answered with the one from the last login.
  EXPECT_EQ(ann.Seed.substr(0, 8), ParseJsonObject(ws.Recv("a", "LoginSalt").Find("LoginSalt")).Value("Salt"));

  // An unknown player, and a malformed NextHash that must never be stored.
  Player bob{"b", "Bob", "", "22222222"};
  Connect(bob);
  ws.Send("b", bob.Packet("LoginRequest", R"(,"Player":"Nobody<1>")"));
  TPacket unknown = ParseJsonObject(ws.Recv("b", "Login").Find("Login", "Error"));
  // The name comes back inside a text that is shown as HTML, so its angle brackets must arrive
  // escaped.
  EXPECT_NE(std::string::npos, unknown.Value("Text").find("Nobody&lt;1&gt;")) << unknown.Value("Text");
  ws.Send("b", bob.Packet("LoginRequest", R"(,"Player":"Bob")"));
  const std::string salt = ParseJsonObject(ws.Recv("b", "LoginSalt").Find("LoginSalt")).Value("Salt");
  // The password proof is right here, so the refusal can only come from the malformed NextHash.
  ws.Send("b", bob.Packet("Login", R"(,"Player":"Bob","Hash":)" + JsonQuote(Sha256Text("pw-Bob" + salt)) +
                                       R"(,"NextHash":"garbage","ValCode":"")"));
  TPacket malformed = ParseJsonObject(ws.Recv("b", "Login").Find("Login", "Error"));
  EXPECT_EQ("No", malformed.Value("Redirect"));
  // The salt is unchanged, so the refused login did not replace Bob's hash, and his password still
  // works.
  EXPECT_EQ(salt, StoredHash("Bob").substr(0, 8));
  // Wrong passwords: BadPasswordMax of them, then the address is blocked even for the right one.
  for (int i = 0; i < 3; ++i) {
    // Each try asks for the salt again and sends a well-formed NextHash, so only the password is
    // wrong.
    PyWsAnswer wrong = Login(bob, "nope");
    EXPECT_FALSE(wrong.Find("Login", "Error").empty());
  }
  TPacket blocked = ParseJsonObject(Login(bob, "pw-Bob").Find("Login", "Error"));
  // The test program has the same default texts as the server, so the answer can be compared with
  // the variable instead of a copy of its wording.
  EXPECT_EQ(LangVars::MessageMaxLoginAttempts->Value(0), blocked.Value("Text"));
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Login denied to Bob due to bad password max from IP 127.0.0.1"));
  EXPECT_EQ(0, server.Stop());
}

TEST_F(LoginBinary, TheNewLoginWinsAndASuspensionShowsTheTimeLeft) {
  // The server's clock stands 58 seconds before the next whole minute but one, where the
  // suspension ends: less than a minute is left at the login, shown as one minute.
  const TDateTime now = Now();
  // A TDateTime counts days, so 1440 turns it into minutes. At 12:00:20 the floor gives 12:00 and
  // two more minutes give 12:02. A whole minute is needed because the Suspend text below ends with
  // the minutes.
  const TDateTime until = (std::floor(now * 1440.0) + 2) / 1440.0;
  // In the same example 100 seconds remain until 12:02, so the offset is 100 - 58 = 42 and the
  // server's clock shows 12:01:02.
  const int64_t offset = std::llround((until - now) * 86400.0) - 58;
  // A process gets its environment when it starts, so this has to come before Start.
  server.SetEnv("CARDHALL_CLOCK_OFFSET", std::to_string(offset));
  const std::string suspend = DateTimeText(16, until);
  Start({}, {{"Ann", "pw", nullptr}, {"Sus", "pw", [&](TAccountData& a) { a.SetSuspend(suspend); }},
             {"Ever", "pw", [](TAccountData& a) { a.SetSuspend("9999-99-99 99:99"); }},
             {"Odd", "pw", [](TAccountData& a) { a.SetSuspend("next tuesday"); }}});
  Player sus{"s", "Sus", "", "33333333"};
  Connect(sus);
  // Measured just before the login, on the server's shifted clock: starting the server has used up
  // part of the 58 seconds.
  const double secondsLeft = (until - Now()) * 86400.0 - static_cast<double>(offset);
  TPacket refused = ParseJsonObject(Login(sus, "pw").Find("Login", "Error"));
  // The margin of two seconds covers the login itself. On a slow machine the suspension may be
  // over by now, and then the text is not checked instead of failing the test.
  if (secondsLeft > 2) {
    EXPECT_NE(std::string::npos, refused.Value("Text").find("Days: 0<br>Hours: 0<br>Minutes: 1")) << refused.Value("Text");
  } else {
    std::printf("The server took too long to start: the suspension had ended before the login\n");
  }
  // Neither value gives a time left to show: one is no real date and the other no date at all.
  // Both must keep the account locked with the plain text, so an unreadable value does not open
  // it.
  for (const char* name : {"Ever", "Odd"}) {
    Player p{name, name, "", "44444444"};
    Connect(p);
    TPacket r = ParseJsonObject(Login(p, "pw").Find("Login", "Error"));
    EXPECT_EQ(LangVars::AccountSuspended->Value(0), r.Value("Text")) << name;
  }
  EXPECT_TRUE(WaitForLogLine(Log("ErrorLog"), "Unreadable Suspend value of Odd (next tuesday)"));

  Player first{"a1", "Ann", "", "11111111"};
  Connect(first);
  ASSERT_FALSE(Login(first, "pw").Find("Login", "Ok").empty());
  Player second{"a2", "Ann", "", "22222222"};
  // A second connection with a session and a PC of its own, while the first is still logged in.
  Connect(second);
  ASSERT_FALSE(Login(second, "pw").Find("Login", "Ok").empty());
  EXPECT_NE(0, ws.WaitClose("a1").Closed);
  // The log names the first session and its PC, so it was the old login that was ended, not the
  // new one.
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Ann logged out session " + first.ID + ", PC 11111111"));
  ws.Send("a2", second.Packet("LogoutRequest"));
  EXPECT_TRUE(ws.Recv("a2", "LogoutRequest").Found) << "the new login's session goes on";
  EXPECT_EQ(0, server.Stop());
}

TEST_F(LoginBinary, AReconnectTakesTheSessionOverOnlyWithItsProof) {
  Start({}, {{"Ann", "pw", nullptr}});
  Player ann{"a", "Ann", "", "11111111"};
  Connect(ann);
  ASSERT_FALSE(Login(ann, "pw").Find("Login", "Ok").empty());
  // Reads away what the login brings, so the receives below see only the answers to their own
  // packets.
  ws.Recv("a", "TournamentLobby");
  auto reconnect = [&](const std::string& client, const std::string& pwHash) {
    EXPECT_TRUE(ws.Open(client, url));
    // A reconnect is the first packet on its connection, with no Session packet before it. It
    // continues the numbers of the old session and names its ID and key, so pwHash is the only
    // part the tests vary.
    ws.Send(client, ann.Packet("Reconnect", R"(,"ReconKey":)" + JsonQuote(ann.ReconKey) + R"(,"Player":"Ann","PWHash":)" +
                                                JsonQuote(pwHash)));
  };
  // A wrong proof: only the new connection is refused.
  reconnect("bad", Sha256Text("wrong" + ann.ID));
  PyWsAnswer bad = ws.WaitClose("bad");
  // One packet with the refusal, then the close; nothing about the session is given away.
  ASSERT_EQ(1u, bad.Messages.size());
  EXPECT_EQ("Yes", ParseJsonObject(bad.Messages[0]).Value("Disconnect"));
  EXPECT_TRUE(WaitForLogLine(Log("ErrorLog"), "Invalid reconnect attempt from 127.0.0.1"));
  // The refused attempt used up a number, so the session's next packet skips one, and the server
  // must accept the gap.
  ws.Send("a", ann.Packet("RingGameLobby"));
  EXPECT_TRUE(ws.Recv("a", "RingGameLobby").Found) << "the session stays on its connection";

  // The right proof while the old connection is still open: the new one takes over, the old
  // one is closed, and its close leaves the session on the new one.
  reconnect("new", Sha256Text(ann.Seed + ann.ID));
  PyWsAnswer taken = ws.Recv("new", "RefreshTables");
  EXPECT_TRUE(taken.Found) << ::testing::PrintToString(taken.Messages);
  EXPECT_NE(0, ws.WaitClose("a").Closed);
  // Sent after the old connection has closed: that late close must not end the session, which now
  // belongs to the new connection.
  ws.Send("new", ann.Packet("TournamentLobby"));
  EXPECT_TRUE(ws.Recv("new", "TournamentLobby").Found);
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Ann reconnects session " + ann.ID));

  // The connection drops; a reconnect with a higher packet number carries on.
  ws.Drop("new");
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Ann disconnects session " + ann.ID));
  reconnect("third", Sha256Text(ann.Seed + ann.ID));
  EXPECT_TRUE(ws.Recv("third", "RefreshTables").Found);
  // This packet only asks whether the player may leave. The session goes on until the Logout that
  // follows.
  ws.Send("third", ann.Packet("LogoutRequest"));
  EXPECT_EQ(R"({"Command":"LogoutRequest","Message":"Ok"})", ws.Recv("third", "LogoutRequest").Find("LogoutRequest"));
  ws.Send("third", ann.Packet("Logout"));
  EXPECT_NE(0, ws.WaitClose("third").Closed);
  // The same session ID and PC as at the start: both reconnects continued the session and made no
  // new one.
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Ann logged out session " + ann.ID + ", PC 11111111"));
  EXPECT_EQ(0, server.Stop());
}

TEST_F(LoginBinary, TwoPlayersSeeEachOtherInTheListAndInTheLobbyChat) {
  // Two chat lines are allowed within the period, so the third one sent below sets off the flood
  // limit. The blanks around Ann's title are there to be trimmed.
  Start({{"ChatFloodMax", "2"}, {"ChatFloodPeriod", "60"}, {"ChatFloodPenalty", "60"}, {"ChatTitle", "Yes"}},
        {{"Ann", "pw", [](TAccountData& a) { a.SetTitle(" Host "); }}, {"Bob", "pw", nullptr}});
  Player ann{"a", "Ann", "", "11111111"};
  Player bob{"b", "Bob", "", "22222222"};
  Connect(ann);
  ASSERT_FALSE(Login(ann, "pw").Find("Login", "Ok").empty());
  // The list's thread sends Ann the whole list once it has her.
  EXPECT_TRUE(WaitFor(ann, "Logins", [](const TPacket& p) {
    return p.Value("Clear") == "Yes" && p.Value("Player") == R"(["Ann"])";
  }));
  Connect(bob);
  ASSERT_FALSE(Login(bob, "pw").Find("Login", "Ok").empty());
  // Ann already has the list, so she gets only the change: Bob is added and nobody removed. Total
  // still counts both players. Bob, who has no list yet, gets the whole one.
  EXPECT_TRUE(WaitFor(ann, "Logins", [](const TPacket& p) {
    return p.Value("Remove") == "[]" && p.Value("Player") == R"(["Bob"])" && p.Value("Total") == "2";
  }));
  EXPECT_TRUE(WaitFor(bob, "Logins", [](const TPacket& p) {
    return p.Value("Clear") == "Yes" && p.Value("Total") == "2";
  }));

  // Lobby chat reaches both, cut to 250 characters without splitting the emoji at the cut.
  const std::string emoji = "\xF0\x9F\x98\x80";
  // The emoji is the 250th character, and the 50 letters after it are cut off. It takes four bytes
  // in UTF-8, so a cut at 250 bytes would split it. The blanks around the line must be trimmed
  // before the cut, or they would use up two of the 250.
  const std::string line = std::string(249, 'x') + emoji + std::string(50, 'y');
  ws.Send("a", ann.Packet("LobbyChat", R"(,"Text":)" + JsonQuote("  " + line + "  ")));
  // The sender gets the line back from the server as well, so both connections must show the same
  // packet.
  for (Player* p : {&ann, &bob}) {
    TPacket chat = ParseJsonObject(ws.Recv(p->Client, "LobbyChat").Find("LobbyChat"));
    EXPECT_EQ(std::string(249, 'x') + emoji, chat.Value("Text")) << p->Name;
    EXPECT_EQ("Ann", chat.Value("Player"));
    EXPECT_EQ("Host", chat.Value("Title"));
    EXPECT_EQ("#0000FF", chat.Value("Color"));
  }
  EXPECT_TRUE(WaitForLogLine(Log("LobbyChat"), std::string(249, 'x') + emoji));
  // Blanks only send nothing (and count as the second line of the flood limit).
  ws.Send("a", ann.Packet("LobbyChat", R"(,"Text":"      ")"));
  // Checks Bob's connection, not Ann's: a line that went out would reach him too.
  EXPECT_TRUE(ws.Quiet("b", 2).Messages.empty());
  // The third line within the period is the system's flood line.
  ws.Send("a", ann.Packet("LobbyChat", R"(,"Text":"third")"));
  // The line "third" itself must not appear: the first chat packet Bob reads after the quiet time
  // is already the notice about the limit.
  TPacket flood = ParseJsonObject(ws.Recv("b", "LobbyChat").Find("LobbyChat"));
  EXPECT_EQ("Ann exceeded chat flood limit", flood.Value("Text"));
  // The system's line has its own colour and no title, although the player it is about has one.
  EXPECT_EQ("#C000C0", flood.Value("Color"));
  EXPECT_EQ("", flood.Value("Title"));

  // Bob logs out: Ann's list removes him.
  ws.Send("b", bob.Packet("Logout"));
  EXPECT_TRUE(WaitFor(ann, "Logins", [](const TPacket& p) { return p.Value("Remove") == R"(["Bob"])"; }));
  EXPECT_EQ(0, server.Stop());
}

TEST_F(LoginBinary, HostileFieldsGetTheirAnswerOrNothing) {
  Start({}, {{"Ann", "pw", nullptr}});
  // A language out of range takes the default; texts of odd forms are taken as texts.
  ASSERT_TRUE(ws.Open("x", url));
  // PC is an array here where a text belongs, and it contains an escaped line break, which the log
  // check at the end relies on.
  ws.Send("x", R"({"Response":"Session","ID":"","PNum":1,"PC":["a\nb"],"Version":"7.33","Language":99,"SitePassword":""})");
  PyWsAnswer session = ws.Recv("x", "Session");
  ASSERT_TRUE(session.Found) << session.Error;
  EXPECT_EQ("Language=0", ParseJsonObject(session.Messages[0])[1]);
  Player p{"x", "Ann", "", ""};
  // This session was opened without Connect, so the number and the ID are filled in by hand before
  // Packet can be used.
  p.PNum = 1;
  p.ID = ParseJsonObject(session.Find("Session")).Value("ID");
  const std::string control = "An\r\nn\u0000";
  // Three kinds of bad login: an array and an object in place of the hashes, texts that are no
  // hashes, and a very long hash. The last NextHash has the right length, 8 + 1 + 64 = 73, but a G
  // in its salt, so checking the length alone would let it through.
  for (const std::string& rest :
       {R"(,"Player":")" + control + R"(","Hash":[1,2],"NextHash":{"a":1})", std::string(R"(,"Player":"Ann","Hash":"zz","NextHash":"")"),
        std::string(R"(,"Player":"Ann","Hash":")") + std::string(60000, 'F') + R"(","NextHash":"0000000G-)" +
            std::string(64, '0') + "\""}) {
    ws.Send("x", p.Packet("Login", rest));
    TPacket refused = ParseJsonObject(ws.Recv("x", "Login").Find("Login"));
    // Each gets an ordinary error packet, and the connection stays open for the next one.
    EXPECT_EQ("Error", refused.Value("Status"));
  }
  // Chat without a login sends nothing; after it, chat of 64 KiB arrives cut.
  ws.Send("x", p.Packet("LobbyChat", R"(,"Text":"hi")"));
  // The same session can still log in after the three refusals, so they left nothing behind that
  // stands in its way.
  ASSERT_FALSE(Login(p, "pw").Find("Login", "Ok").empty());
  ws.Recv("x", "Logins");  // the last of what a login brings
  ws.Send("x", p.Packet("LobbyChat", R"(,"Text":")" + std::string(65000, 'a') + "\""));
  PyWsAnswer chat = ws.Recv("x", "LobbyChat");
  EXPECT_EQ((std::vector<std::string>{"LobbyChat"}), chat.Commands()) << "the line before the login sent nothing";
  EXPECT_EQ(std::string(250, 'a'), ParseJsonObject(chat.Find("LobbyChat")).Value("Text"));
  // Arrays where texts belong, unknown packets, a debug answer that is no array: nothing, and the
  // session still answers.
  ws.Send("x", p.Packet("Chat", R"(,"Table":["R"],"Type":{},"Text":"hi")"));
  ws.Send("x", p.Packet("NoSuchThing"));
  ws.Send("x", p.Packet("Debug", R"(,"AdminID":"1","Info":"not an array")"));
  ws.Send("x", p.Packet("LogoutRequest"));
  PyWsAnswer last = ws.Recv("x", "LogoutRequest");
  // The receive returns whatever came before the answer as well, so a single command here shows
  // that the three packets above were not answered.
  EXPECT_EQ((std::vector<std::string>{"LogoutRequest"}), last.Commands());
  // No log line carries a raw line break.
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Connection " + p.ID + " accepted from IP 127.0.0.1, PC ["));
  for (const char* kind : {"EventLog", "ErrorLog"}) {
    LogFileContents log = ReadLogFile(Log(kind));
    if (!log.Exists) continue;  // no error at all
    EXPECT_TRUE(log.AllLinesCRLF) << kind << ": " << ::testing::PrintToString(log.Lines);
    // The lines were split at their CRLF ends, so a bare line feed that got in through a field
    // would still be found inside one of them.
    for (const std::string& line : log.Lines) EXPECT_EQ(std::string::npos, line.find('\n')) << line;
  }
  EXPECT_EQ(0, server.Stop());
}

}  // namespace
