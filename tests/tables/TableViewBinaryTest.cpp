// Table windows over the real server binary with a WebSocket test client: the
// packets of an opened cash table in the order the client relies on, and the private table's
// password refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/TAccountData.h"
#include "base/Json.h"
#include "base/PasswordHash.h"
#include "base/TSHAObject.h"
#include "support/AccountsFile.h"
#include "support/TempDir.h"
#include "support/DbFiles.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"
#include "support/TestWsClient.h"

namespace {

// Runs every test against its own server process, with settings, two cash tables and one account
// written to disk before the start. A test opens a WebSocket session with this text, logs in if it
// needs a seat, and then alternates Send with ReadUntil. The session ID from the server's answer
// and a rising packet number are the state that Connect, Login and the test body share through
// Client. ReadUntil leaves out side traffic, so the remaining commands can be compared as an exact
// list.
const std::string kSession =
    R"({"Response":"Session","ID":"","PNum":1,"PC":"00000000","Version":"7.33","Language":0,"SitePassword":""})";

class TableViewBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    // All three data files are written before Start, so the process finds them when it comes up.
    PresetSystemSettings(server.DefaultDataFolder(), {{"AutoStart", "Yes"}, {"SiteName", "Test room"}});
    // Open has six seats, which the seat arrays in the tests rely on. Secret carries the password
    // that its test first misses and then gives.
    ExecuteSql(server.DefaultDataFolder() + "RingGames.db",
               "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
               "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
               "INSERT INTO Games VALUES('Open', '{\"GameID\":\"Open\",\"AutoStart\":\"Yes\",\"Seats\":\"6\"}');"
               "INSERT INTO Games VALUES('Secret', "
               "'{\"GameID\":\"Secret\",\"AutoStart\":\"Yes\",\"Password\":\"pw\",\"Private\":\"Yes\"}');");
    PresetAccounts(server.DefaultDataFolder(),
                   {{"alice", "pw-alice", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(1000)); }}});
    ASSERT_TRUE(server.Start()) << server.Stderr();
    const auto start = std::chrono::steady_clock::now();
    // A started process may not be serving yet: a failed connect, a failed exchange or a 503 all
    // mean another try after 100 ms. Each pass takes a new client because the request asks for the
    // connection to be closed. After 30 seconds the fatal assertion leaves SetUp, and the test
    // body is not run.
    for (;;) {
      TestNetClient c;
      TestHttpResponse r;
      if (c.Connect(server.Port("HTTPPort")) &&
          c.Exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &r, 5000) && r.Status != 503)
        break;
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "not online";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  void TearDown() override { EXPECT_EQ(0, server.Stop()) << server.Stderr(); }

  // A client with its session: packets go out with the session's ID and rising numbers.
  struct Client {
    TestWsClient ws;
    std::string id;
    // The session text has already used number 1, so the increment before use gives the first Send
    // number 2.
    int pnum = 1;
    // fields is raw JSON, name and value pairs without braces, and goes in unchecked; callers
    // quote their own values. Empty fields also drop the comma, which keeps the object valid.
    void Send(const std::string& response, const std::string& fields) {
      ws.SendText("{\"Response\":\"" + response + "\",\"ID\":\"" + id + "\",\"PNum\":" + std::to_string(++pnum) +
                  (fields.empty() ? "" : "," + fields) + "}");
    }
    // The texts up to and including the first with that Command (all of them in order).
    std::vector<std::string> ReadUntil(const std::string& command) {
      std::vector<std::string> texts;
      // The deadline is looked at only between reads, so it does not cut short a read in progress.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < end) {
        const std::string text = ws.ReadText(30000);
        // An empty text ends the wait, and the caller gets what came so far. Only a list whose
        // last text has the command shows that it arrived.
        if (text.empty()) break;
        const std::string c = ParseJsonObject(text).Value("Command");
        // What the session start and the login send besides (texts, lobbies, players).
        if (c == "Ping" || c == "RingGameLobby" || c == "TournamentLobby" || c == "Logins" || c == "Language" ||
            c == "PlayerSettings" || c == "PlayerNotes" || c == "News")
          continue;
        texts.push_back(text);
        // The skipped commands never get here, so waiting for one of them, such as News, could not
        // succeed.
        if (c == command) break;
      }
      return texts;
    }
  };
  std::unique_ptr<Client> Connect() {
    auto c = std::make_unique<Client>();
    TestHttpResponse r;
    // These are EXPECTs because the fatal ASSERT macros need a function returning void. After a
    // failure the client is still returned, possibly with an empty ID.
    EXPECT_TRUE(c->ws.Open(server.Port("WSPort"), false, "/", "127.0.0.1", std::string("http://127.0.0.1")));
    EXPECT_TRUE(c->ws.ReadUpgrade(&r));
    c->ws.SendText(kSession);
    const std::vector<std::string> first = c->ReadUntil("Session");
    EXPECT_FALSE(first.empty());
    if (!first.empty()) c->id = ParseJsonObject(first.back()).Value("ID");
    return c;
  }
  // Logs the client's session in as the player.
  bool Login(Client& c, const std::string& player, const std::string& password) {
    c.Send("LoginRequest", "\"Player\":" + JsonQuote(player));
    const std::vector<std::string> salted = c.ReadUntil("LoginSalt");
    if (salted.empty()) return false;
    const std::string salt = ParseJsonObject(salted.back()).Value("Salt");
    // The proof is the hash of password and salt joined in that order: for a salt of S it is taken
    // over pw-aliceS.
    c.Send("Login", "\"Player\":" + JsonQuote(player) + ",\"Hash\":" + JsonQuote(Sha256Text(password + salt)) +
                        ",\"NextHash\":" + JsonQuote(NewPasswordHash(password)) + ",\"ValCode\":\"\"");
    const std::vector<std::string> answer = c.ReadUntil("Login");
    return !answer.empty() && answer.back().find("\"Status\":\"Ok\"") != std::string::npos;
  }
  static std::vector<std::string> Commands(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& t : texts) out.push_back(ParseJsonObject(t).Value("Command"));
    return out;
  }

  // root must stay declared before server: server is built from its path, and destruction in
  // reverse order ends server while root still exists.
  TempMachineRoot root;
  ServerProcess server{root.path()};
};

TEST_F(TableViewBinary, AnOpenedTableSendsItsPacketsInOrder) {
  auto c = Connect();
  c->Send("OpenTable", R"("Table":"Open","Type":"R","Password":"")");
  const std::vector<std::string> texts = c->ReadUntil("TableHeader");
  EXPECT_EQ(Commands(texts),
            (std::vector<std::string>{"OpenTable", "Table", "TableInfo", "TableBanners", "TableMessage", "TableHeader"}));
  // The comparison above does not stop the test, so this guards the indexing below.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_NE(texts[0].find("\"Table\":\"Open\""), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("\"Player\":[\"\",\"\",\"\",\"\",\"\",\"\"]"), std::string::npos) << texts[1];
  EXPECT_NE(texts[2].find("\"Target\":\"Table\""), std::string::npos) << texts[2];
  EXPECT_NE(texts[4].find("Click an empty seat"), std::string::npos) << texts[4];
}

TEST_F(TableViewBinary, APrivateTableAsksForItsPassword) {
  auto c = Connect();
  c->Send("OpenTable", R"("Table":"Secret","Type":"R","Password":"guess")");
  std::vector<std::string> texts = c->ReadUntil("BadPassword");
  ASSERT_EQ(Commands(texts), (std::vector<std::string>{"BadPassword"}));
  EXPECT_NE(texts[0].find("\"Local\":\"No\""), std::string::npos) << texts[0];
  // An unknown table answers nothing: the next answer is the one to the next request.
  c->Send("OpenTable", R"("Table":"Nowhere\r\nX","Type":"R")");
  c->Send("OpenTable", R"("Table":"Secret","Type":"R","Password":"pw")");
  // Any other unskipped answer to the unknown table would come first here and break the
  // one-element list.
  texts = c->ReadUntil("OpenTable");
  ASSERT_EQ(Commands(texts), (std::vector<std::string>{"OpenTable"}));
}

TEST_F(TableViewBinary, APlayerTakesASeatAndBuysIn) {
  auto c = Connect();
  ASSERT_TRUE(Login(*c, "alice", "pw-alice"));
  // Selecting the table in the lobby is what brings the PlayerInfo packets awaited at the end.
  c->Send("GameSelected", R"("Table":"Open","Type":"R")");
  c->ReadUntil("Waiting");
  c->Send("OpenTable", R"("Table":"Open","Type":"R","Password":"")");
  c->ReadUntil("TableHeader");
  c->Send("RequestSeat", R"("Table":"Open","Type":"R","Password":"","Seat":"3")");
  std::vector<std::string> texts = c->ReadUntil("Invite");
  ASSERT_FALSE(texts.empty());
  const std::string invite = texts.back();
  for (const char* part : {"\"Timer\":30", "\"MinBuyIn\":", "\"MaxBuyIn\":", "\"DefBuyIn\":", "\"Balance\":1000",
                           "\"Rathole\":\"No\""})
    EXPECT_NE(invite.find(part), std::string::npos) << part << " in " << invite;
  const std::vector<std::string> reserved = Commands(texts);
  EXPECT_NE(std::find(reserved.begin(), reserved.end(), "Reserve"), reserved.end());
  // The buy-in is taken from the invitation because SetUp sets no limits for this table.
  const TMoney minimum = TextToMoney(ParseJsonObject(invite).Value("MinBuyIn"), TMoney());
  const std::string buyIn = MoneyText(minimum);

  c->Send("RSVP", R"("Table":"Open","Type":"R","AutoRebuy":"No","BuyIn":")" + buyIn + "\"");
  texts = c->ReadUntil("TablesSitting");
  const std::vector<std::string> commands = Commands(texts);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "TablesSitting");
  EXPECT_NE(texts.back().find("Open"), std::string::npos);
  // The table and the lobby's player list show her with her chips.
  std::string table, info;
  // The two packets may come before or after TablesSitting, so the texts already read are searched
  // first. Further reads wait for whichever is missing, Table first, and each batch is searched
  // for both. Packets without her name, sent before she sat down, do not count.
  for (int i = 0; i < 20 && (table.empty() || info.empty()); ++i) {
    for (const std::string& t : texts) {
      const std::string command = ParseJsonObject(t).Value("Command");
      if (command == "Table" && t.find("\"alice\"") != std::string::npos) table = t;
      if (command == "PlayerInfo" && t.find("\"alice\"") != std::string::npos) info = t;
    }
    if (table.empty() || info.empty()) texts = c->ReadUntil(table.empty() ? "Table" : "PlayerInfo");
  }
  // Two empty entries stand for seats 1 and 2, which puts her chips in seat 3. The lobby's list
  // below has entries for players only, so hers is the sole one.
  EXPECT_NE(table.find("\"Chips\":[\"\",\"\"," + buyIn + ","), std::string::npos) << table;
  EXPECT_NE(info.find("\"Chips\":[" + buyIn + "]"), std::string::npos) << info;
  // The literal is split after the byte order mark because the a of alice is a hex digit and would
  // be read into the last escape.
  EXPECT_EQ(ReadFileBytes(server.DefaultDataFolder() + "CrashProtect/Ring-P-Open.dat"),
            "\xEF\xBB\xBF" "alice=" + buyIn + "\r\n");
}

}  // namespace
