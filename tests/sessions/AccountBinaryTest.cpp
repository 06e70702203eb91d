// The account handlers and the session sweeps of the real server binary, with python3-websockets
// clients (tests/support/ws_clients.py, tests/sessions/many_clients.py) and an SMTP server of the
// test's own on loopback: new accounts and their refusals over the wire, the validation and reset
// mails, mail failures, expired and idle sessions, and a game-server stop with many clients.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/Json.h"
#include "sessions/SendMail.h"
#include "support/LogFiles.h"
#include "support/ServerProcess.h"
#include "support/SmtpSink.h"
#include "support/StoredTotals.h"
#include "support/SystemSettingsFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"
#include "support/PyWsClients.h"
#include "support/Waits.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Each client's first packet. Its PNum is 1, so the packets of the tests go on from 2, and its PC
// value comes back in the log lines of expired sessions.
const std::string kSession =
    R"({"Response":"Session","ID":"","PNum":1,"PC":"00000000","Version":"7.33","Language":0,"SitePassword":""})";
// A hash in the form the server accepts: 8 hexadecimal digits, a dash and 64 more, 73 characters
// in all. The refusal test sends "12345678-zz" to break that form.
const std::string kStoredHash = "0A1B2C3D-" + std::string(64, 'E');

// The fields follow Response, ID and PNum in the order given. PNum goes in through AddInt, all
// other values as text.
std::string Packet(const std::string& response, int pnum, const Values& fields) {
  TPacket p;
  p.AddText("Response", response);
  p.AddText("ID", "x");
  p.AddInt("PNum", pnum);
  for (const auto& [name, value] : fields) p.AddText(name, value);
  return p.Json();
}

// The hash can be replaced so that a test can send an empty or malformed one; the other fields
// hold values that the refusals here do not turn on.
std::string NewAccount(int pnum, const std::string& player, const std::string& email, const std::string& hash = kStoredHash) {
  return Packet("NewAccount", pnum,
                {{"Player", player}, {"RealName", ""}, {"Hash", hash}, {"Location", ""}, {"Email", email},
                 {"Avatar", "1"}, {"Gender", ""}});
}

// The "Text" of a probe line "TEXT {...}".
std::string TextOf(const std::string& line) {
  // Anything else comes back whole in angle brackets, so a failed comparison shows the line that
  // really arrived.
  if (line.rfind("TEXT ", 0) != 0) return "<" + line + ">";
  return ParseJsonObject(line.substr(5)).Value("Text");
}

// Lower case is refused on purpose: "0A1B2C3D" passes, "0a1b2c3d" does not.
bool IsUpperHex8(const std::string& s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Each test gets a server process, a data folder and a mail sink of its own. Start writes the
// settings and launches the server, Client speaks to it over a WebSocket, and the results are then
// looked for in three places: the answers, the sink's mails, and the database and logs on disk.
class AccountBinary : public ::testing::Test {
 protected:
  void Start(Values settings = {}) {
    settings.emplace_back("AutoStart", "Yes");
    // The site name has a letter outside ASCII, so the subject of a mail has to be encoded.
    settings.emplace_back("SiteName", "Tëst room");
    settings.emplace_back("SMTPHost", "127.0.0.1");
    // A port named by the test wins over the fixture's sink; the trusted TLS test relies on this
    // to send its mail to a second sink.
    bool port = false;
    for (const auto& [name, value] : settings) port = port || name == "SMTPPort";
    if (!port) settings.emplace_back("SMTPPort", std::to_string(sink.Port()));
    settings.emplace_back("SMTPFrom", "room@cardhall.test");
    // The settings must be on disk before the process starts, since it is launched with no other
    // word of them.
    PresetSystemSettings(server.DefaultDataFolder(), settings);
    ASSERT_TRUE(server.Start()) << server.Stderr();
    url = "ws://127.0.0.1:" + std::to_string(server.Port("WSPort")) + "/";
    // AutoStart brings the game server up by itself, but some time after the process; clients
    // connect only after that.
    ASSERT_TRUE(server.WaitGameServerOnline()) << "the game server did not come online";
  }
  // A new client: its session started (the texts, the lobbies and the lists that come with it are
  // skipped), then the packets; returns the first count answers of the account handlers ("Login",
  // "Message", "ValidateAccount") as "TEXT " + JSON, or fewer when 30 seconds pass first.
  std::vector<std::string> Client(const std::vector<std::string>& packets, int count) {
    // Names run c1, c2 and so on, and nothing here closes a client, so those of earlier calls stay
    // connected.
    const std::string name = "c" + std::to_string(++clients_);
    EXPECT_TRUE(ws.Open(name, url));
    ws.Send(name, kSession);
    // The session's answer is awaited before any packet goes out.
    EXPECT_FALSE(ws.Recv(name, "Session").Find("Session").empty());
    // All packets are sent before an answer is read, so the answers' order is the server's own.
    for (const std::string& p : packets) ws.Send(name, p);
    std::vector<std::string> out;
    const auto start = std::chrono::steady_clock::now();
    // With a count of 0 the loop is skipped and the client is merely left with an open session, as
    // the expiry test needs. All matching messages of one read are kept, so the result can hold
    // more than count, and the size checks of the tests then catch a surplus answer.
    while (static_cast<int>(out.size()) < count && ElapsedMs(start) < 30000) {
      PyWsAnswer a = ws.Recv(name, "", 5);
      for (const std::string& m : a.Messages) {
        const std::string command = ParseJsonObject(m).Value("Command");
        if (command == "Login" || command == "Message" || command == "ValidateAccount") out.push_back("TEXT " + m);
      }
      if (a.Closed) break;
    }
    // Kept so that a test can drop this connection or wait for its close.
    lastClient_ = name;
    return out;
  }
  std::string Log(const std::string& kind) { return LogFilePath(server.DefaultDataFolder(), kind, TodayText()); }
  // The day's event and error logs, for a failure's message.
  std::string Logs() {
    std::string out;
    for (const char* kind : {"EventLog", "ErrorLog"})
      for (const std::string& line : ReadLogFile(Log(kind)).Lines) out += line + "\n";
    return out;
  }
  // Polls Accounts.db (bounded) until the player's row holds the column's value.
  bool WaitStored(const std::string& player, const std::string& column, const std::string& value) {
    const auto start = std::chrono::steady_clock::now();
    const std::string db = server.DefaultDataFolder() + "Accounts.db";
    while (ElapsedMs(start) < 30000) {
      // A failed read counts as "not yet" and is tried again until the time is up.
      try {
        auto rows = ReadTextPairs(db, "SELECT Player, " + column + " FROM Players");
        if (rows.count(player) && rows[player] == value) return true;
      } catch (...) {
        // The file may be busy for a moment.
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TempMachineRoot root;
  TempDir certs;
  // The sink is up before Start runs, because its port goes into the settings. It is declared
  // after the folder it uses and before the server, so on the way out the server goes first, then
  // the sink, then the folder.
  SmtpSink sink{SmtpSink::Mode::Plain, certs.path()};
  ServerProcess server{root.path()};
  PyWsClients ws;
  std::string url;
  int clients_ = 0;
  std::string lastClient_;
};

}  // namespace

// The whole path of one account: created, mailed a validation code, its name refused to a second
// client, then mailed a reset code. Each code is read from the mail and compared with the stored
// one.
TEST_F(AccountBinary, ANewAccountIsValidatedByMailAndCanAskForAReset) {
  Start({{"ValidateEmails", "Yes"}});
  std::vector<std::string> lines = Client({NewAccount(2, "alice", "alice@example.test")}, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], R"(TEXT {"Command":"ValidateAccount"})");
  EXPECT_EQ(lines[1],
            R"(TEXT {"Command":"Message","Title":"Message","Text":"New account has been created for alice",)"
            R"("Table":"","Type":""})");
  EXPECT_EQ(TextOf(lines[2]),
            "A validation code has been sent and must be entered in the login dialog to validate your account.");
  EXPECT_TRUE(WaitStored("alice", "Email", "alice@example.test"));
  ASSERT_TRUE(sink.WaitMessages(1));
  SmtpSink::Message mail = sink.Messages()[0];
  EXPECT_EQ(mail.From, "room@cardhall.test");
  EXPECT_EQ(mail.Rcpts, std::vector<std::string>{"alice@example.test"});
  // The 2 keeps the line break of the last header, so that a search ending in a line break can
  // match that one too.
  const std::string headers = mail.Data.substr(0, mail.Data.find("\r\n\r\n") + 2);
  EXPECT_NE(headers.find("To: alice@example.test\r\n"), std::string::npos);
  EXPECT_NE(headers.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
  EXPECT_NE(headers.find("Subject: " + EncodeMailHeaderText("Tëst room - alice Account Validation") + "\r\n"),
            std::string::npos);
  EXPECT_EQ(headers.find("Bcc"), std::string::npos);
  const std::string marker = "Enter validation code ";
  const size_t at = mail.Data.find(marker);
  // Needed before the next line: a position of npos plus the marker's length would wrap round to a
  // wrong place in the mail.
  ASSERT_NE(at, std::string::npos);
  const std::string code = mail.Data.substr(at + marker.size(), 8);
  EXPECT_TRUE(IsUpperHex8(code)) << code;
  EXPECT_TRUE(WaitStored("alice", "ValCode", code));
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), "Validation code emailed to alice at alice@example.test"));

  // The same name in another case is taken.
  lines = Client({NewAccount(2, "ALICE", "other@example.test")}, 1);
  // One answer only: a refusal comes without ValidateAccount. Its text repeats the name as typed,
  // not as stored.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], R"(TEXT {"Command":"Login","Status":"Error","Text":"Player name already taken: ALICE",)"
                      R"("Redirect":"No"})");

  // A reset code: "P" and 8 hexadecimal digits, mailed and stored.
  lines = Client({Packet("ResetPassword", 2, {{"Player", "Alice"}})}, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(TextOf(lines[0]),
            "A validation code has been sent and must be entered in the login dialog to change your password.");
  ASSERT_TRUE(sink.WaitMessages(2));
  // The refused account sent no mail, so the second one is the reset mail.
  mail = sink.Messages()[1];
  // P is no hexadecimal digit, so this cannot match a validation code.
  const size_t p = mail.Data.find(marker + "P");
  ASSERT_NE(p, std::string::npos) << mail.Data;
  const std::string reset = mail.Data.substr(p + marker.size(), 9);
  EXPECT_TRUE(IsUpperHex8(reset.substr(1))) << reset;
  // The reset code takes the place of the earlier validation code in the same column.
  EXPECT_TRUE(WaitStored("alice", "ValCode", reset));
  EXPECT_EQ(0, server.Stop());
}

// Most rows carry more than one error, and the answer names the one that is checked first: with
// the address "bad", the name and then the hash are complained of before it.
TEST_F(AccountBinary, NewAccountRefusalsArriveInTheirOrder) {
  // These two settings give rows their refusals: "abc" is one short of the minimum of 4, and
  // "darnit" contains the filtered "darn".
  Start({{"ChatFilter", "darn"}, {"PlayerNameMin", "4"}});
  // The rows are one conversation and cannot be reordered. The ninth creates bobby; the last two
  // then fail on his address and his name, each written in another case. The long address has 300
  // + 7 = 307 characters, over the limit of 254.
  struct Case {
    std::string packet, text;
  } cases[] = {
      {NewAccount(2, "abc", "bad", ""), "Player name must from 4 to 12 characters in length"},
      {NewAccount(3, "ab-c d", "bad", ""), "Player name may only contain letters, numbers, dashes, and underscores"},
      {NewAccount(4, "System", "bad", ""), "System is a reserved player name"},
      {NewAccount(5, "bobby", "bad", ""), "Password hash cannot be blank"},
      {NewAccount(6, "bobby", "bad", "12345678-zz"), "Password hash cannot be blank"},
      {NewAccount(7, "bobby", std::string(300, 'a') + "@x.test"), "Email address cannot exceed 254 characters in length"},
      {NewAccount(8, "bobby", "bobby@x"), "Email address is invalid or incomplete"},
      {NewAccount(9, "darnit", "d@x.test"),
       "Player name contains a term in our profanity filter. Please select a different name."},
      {NewAccount(10, "bobby", "bobby@x.test"), "New account has been created for bobby"},
      {NewAccount(11, "robby", "BOBBY@x.test"), "Email address BOBBY@x.test is already associated with another account."},
      {NewAccount(12, "Bobby", "b2@x.test"), "Player name already taken: Bobby"},
  };
  std::vector<std::string> packets;
  for (const Case& c : cases) packets.push_back(c.packet);
  // The created account's answer comes with its ValidateAccount first.
  std::vector<std::string> lines = Client(packets, static_cast<int>(std::size(cases)) + 1);
  // Eleven rows give twelve lines, since the one that succeeds is answered twice.
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  size_t line = 0;
  for (const Case& c : cases) {
    if (c.text.rfind("New account", 0) == 0) {
      EXPECT_EQ(lines[line++], R"(TEXT {"Command":"ValidateAccount"})");
    }
    EXPECT_EQ(TextOf(lines[line++]), c.text);
  }
  EXPECT_EQ(0, server.Stop());
}

TEST_F(AccountBinary, AMailServerThatIsDownGivesValCodeErrorAndTheAccountStands) {
  // Stopped before the server starts, so the port written into the settings has nobody listening.
  sink.Stop();
  Start({{"ValidateEmails", "Yes"}});
  std::vector<std::string> lines = Client({NewAccount(2, "bobby", "bobby@example.test")}, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(TextOf(lines[1]), "New account has been created for bobby");
  EXPECT_EQ(TextOf(lines[2]), "An error occurred attempting to send the validation code");
  // The text sought begins with the bracket that closes the error's details, which are left out of
  // the comparison.
  EXPECT_TRUE(WaitForLogLine(Log("ErrorLog"), ") sending validation code to bobby at bobby@example.test"));
  // The account is stored although its mail failed.
  EXPECT_TRUE(WaitStored("bobby", "Email", "bobby@example.test"));
  EXPECT_EQ(0, server.Stop());
}

TEST_F(AccountBinary, ImplicitTlsAgainstAPlainServerClaimsNothing) {
  Start({{"ValidateEmails", "Yes"}, {"SMTPSecure", "Yes"}});
  std::vector<std::string> lines = Client({NewAccount(2, "carol", "carol@example.test")}, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(TextOf(lines[2]), "An error occurred attempting to send the validation code");
  EXPECT_TRUE(WaitForLogLine(Log("ErrorLog"), ") sending validation code to carol at carol@example.test"));
  // The failed handshake must not be followed by a second try in plain text, which this sink would
  // have accepted.
  EXPECT_TRUE(sink.Messages().empty());
  EXPECT_EQ(0, server.Stop());
}

TEST_F(AccountBinary, ImplicitTlsWithATrustedCertificateDelivers) {
  TempDir tlsCerts;
  // A second sink that speaks TLS from the first byte, with a certificate from its own folder.
  SmtpSink tls(SmtpSink::Mode::ImplicitTls, tlsCerts.path());
  // The environment is handed over when the process is launched, so this has to come before Start.
  server.SetEnv("CARDHALL_SMTP_CA_FILE", tls.CaFile());
  Start({{"ValidateEmails", "Yes"}, {"SMTPSecure", "Yes"}, {"SMTPPort", std::to_string(tls.Port())}});
  std::vector<std::string> lines = Client({NewAccount(2, "dave", "dave@example.test")}, 3);
  ASSERT_EQ(lines.size(), 3u);
  // The text streamed after a check is only evaluated when the check fails, so the wait for the
  // log costs nothing in a good run.
  EXPECT_EQ(TextOf(lines[2]),
            "A validation code has been sent and must be entered in the login dialog to validate your account.")
      << (WaitForLogLine(Log("ErrorLog"), "Email failure") ? Logs() : "");
  ASSERT_TRUE(tls.WaitMessages(1));
  EXPECT_TRUE(tls.Messages()[0].Tls);
  EXPECT_EQ(0, server.Stop());
}

// The periodic clock sixty times faster: a minute of the limits is a second.
TEST_F(AccountBinary, ADroppedSessionExpiresAfterTheLimitAndASilentOneIsTold) {
  server.SetEnv("CARDHALL_TIMER_SPEED", "60");
  // The idle limit well after the dropped one's: a sweep that a loaded machine holds back past
  // both would name the session idle.
  Start({{"MaxDisconMinutes", "2"}, {"MaxIdleMinutes", "6"}});
  // Dropped: the connection ends without a word after the session's answer.
  Client({}, 0);
  // The client is cut off without a closing handshake, so the limit for dropped sessions applies:
  // 2 minutes, here 2 seconds.
  ws.Drop(lastClient_);
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), " expired for IP 127.0.0.1, PC 00000000", 30000))
      << Logs();
  // Silent: the notice, then the close.
  Client({}, 0);
  // This client stays connected and sends nothing more, so the idle limit of 6 minutes, here 6
  // seconds, ends its session.
  PyWsAnswer silent = ws.WaitClose(lastClient_, 40);
  ASSERT_FALSE(silent.Messages.empty());
  // The notice has to be the last message before the close.
  EXPECT_EQ(silent.Messages.back(), R"({"Command":"Message","Text":"Session expired. Refresh your browser page and login )"
                                    R"(again.","Disconnect":"Yes"})");
  EXPECT_NE(silent.Closed, 0);
  EXPECT_TRUE(WaitForLogLine(Log("EventLog"), " expired (max idle) for IP 127.0.0.1, PC 00000000"));
  EXPECT_EQ(0, server.Stop());
}

// The service's stop (SIGTERM) tells each that the server stopped: the administrator ended nothing.
TEST_F(AccountBinary, StoppingWithFiftyClientsTellsEachAndWaitsOneGraceForAll) {
  Start();
  // The script's error output is joined to its normal output, so a Python error turns up among the
  // lines and upsets their count.
  const std::string cmd = "/usr/bin/python3 " + std::string(CARDHALL_SOURCE_DIR) +
                          "/tests/sessions/many_clients.py '" + url + "' --count 50 --timeout 60 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> lines;
  // Appends one line without its line break, and returns false at the end of the output, leaving
  // the last line in place.
  auto next = [&]() -> bool {
    char buf[4096];
    if (!fgets(buf, sizeof buf, p)) return false;
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
    return true;
  };
  ASSERT_TRUE(next());
  ASSERT_EQ(lines.back(), "READY");
  // The clock starts after READY, so connecting the fifty clients is not part of the time
  // measured.
  const auto start = std::chrono::steady_clock::now();
  // The signal is sent directly, so the test is free to read the clients' output while the server
  // stops; the exit code is collected at the end.
  ASSERT_EQ(kill(server.pid(), SIGTERM), 0);
  // Also ends when the script quits early; the check for DONE then fails.
  while (next() && lines.back() != "DONE") {
  }
  // Taken before pclose, which waits for the script to exit.
  const int64_t ms = ElapsedMs(start);
  pclose(p);
  ASSERT_EQ(lines.back(), "DONE");
  // READY, fifty clients and DONE; the clients' lines are therefore 1 to 50.
  ASSERT_EQ(lines.size(), 52u);
  for (size_t i = 1; i <= 50; ++i)
    EXPECT_NE(lines[i].find(" \"The server stopped. Reload this page once it runs again.\" "), std::string::npos)
        << lines[i];
  // One grace for all of them: a second each, one after the other, would take fifty. The bound is
  // loose for loaded machines.
  EXPECT_LT(ms, 20000);
  EXPECT_EQ(0, server.WaitExit());
}
