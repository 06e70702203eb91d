// The callback poster "DX_Callback" against the real server binary: the events of the lower floors
// arrive at a local listener as form posts; failed posts are retried once and dropped, with one
// error line per run of failures and one when they resume; HTTPS receivers are verified.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/ApiServer.h"
#include "base/UrlCoding.h"
#include "support/FormPostServer.h"
#include "support/LogFiles.h"
#include "support/TempDir.h"
#include "support/TestCertificate.h"

namespace {

// The fields of a posted form, in order.
std::vector<std::pair<std::string, std::string>> Fields(const std::string& body) {
  // An empty piece still gives a pair: "a=1&b" yields ("a","1") and ("b",""), and an empty body
  // yields one pair of empty strings, because the loop also runs when from equals the size.
  std::vector<std::pair<std::string, std::string>> out;
  size_t from = 0;
  while (from <= body.size()) {
    size_t end = body.find('&', from);
    if (end == std::string::npos) end = body.size();
    const std::string part = body.substr(from, end - from);
    // The split comes before the decoding, so an encoded "&" or "=" inside a value is not taken
    // for a separator. Only the first "=" divides; later ones stay in the value.
    const size_t eq = part.find('=');
    out.emplace_back(FormDecode(part.substr(0, eq)), eq == std::string::npos ? "" : FormDecode(part.substr(eq + 1)));
    from = end + 1;
  }
  return out;
}

// The first field of that name wins. "<absent>" keeps a missing field apart from one posted with
// an empty value, which would come back as "".
std::string Field(const std::vector<std::pair<std::string, std::string>>& f, const std::string& name) {
  for (const auto& [n, v] : f)
    if (n == name) return v;
  return "<absent>";
}

// The names of the posted fields joined by ",".
std::string Names(const std::vector<std::pair<std::string, std::string>>& f) {
  // Comparing this one string checks the set of fields and their order at once; an added, lost or
  // moved field changes it.
  std::string s;
  for (const auto& [n, v] : f) s += (s.empty() ? "" : ",") + n;
  return s;
}

// Lobby chat is not among the events switched on here, so a test that needs it appends its own
// setting before building the server.
ApiSettings CallbackSettings(const std::string& url) {
  ApiSettings s = {{"CallbackEnable", "Yes"}, {"CallbackURL", url}, {"CallbackPassword", "cbpw"},
                   {"CallbackFileSave", "Yes"}};
  for (const char* e : {"CallbackLogin", "CallbackLogout", "CallbackBalance", "CallbackNewAccount",
                        "CallbackRingGameJoin", "CallbackTourneyRegister"})
    s.emplace_back(e, "Yes");
  return s;
}

TEST(APICallbacks, EventsOfEveryFloorArriveAsFormPosts) {
  FormPostServer listener({HttpReply(200, "ok")});
  ApiServer api(CallbackSettings(listener.Url() + "/cb"),
                {{"alice", "pw-a", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(500)); }}});
  api.WithGames();
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  auto alice = api.LogIn("alice", "pw-a");
  ASSERT_TRUE(alice);
  // The account was preset to 500, so the answer must read 505; the callback is later expected to
  // carry the change, 5.
  ASSERT_EQ(api.Api("AccountsIncBalance", "Player=alice&Amount=5&Log=bonus"), "Result=Ok\r\nBalance=505\r\n");
  ASSERT_EQ(api.Api("AccountsAdd", "Player=zoe&PW=pw-z&Email=z%40x.org"), "Result=Ok\r\nBalance=0\r\nBalance2=0\r\n");
  alice->Send("OpenTable", R"("Table":"Open","Type":"R","Password":"")");
  alice->Send("RequestSeat", R"("Table":"Open","Type":"R","Password":"","Seat":"2")");
  // The seat is offered through this invitation, so the test waits for it before answering with
  // the buy-in.
  ASSERT_EQ(alice->UntilCommand("Invite").Value("Table"), "Open");
  alice->Send("RSVP", R"("Table":"Open","Type":"R","AutoRebuy":"No","BuyIn":"50")");
  alice->Send("GameSelected", R"("Table":"Cup","Type":"T")");
  alice->Send("Register", R"("Table":"Cup","Type":"T","Password":"","IgnoreTicket":"No")");
  // Waiting for the confirmation makes sure the registration has happened before the session is
  // terminated below, which is what brings about the Logout event.
  ASSERT_NE(alice->Until([](const TPacket& p) { return p.Value("Command") == "Message"; }).Value("Text").find(
                "registered for Cup"),
            std::string::npos);
  ASSERT_EQ(api.Api("ConnectionsTerminate", "SessionID=" + alice->id), "Result=Ok");

  std::map<std::string, std::vector<std::pair<std::string, std::string>>> byEvent;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const std::vector<std::string> wanted = {"Login", "Balance", "NewAccount", "RingGameJoin", "TourneyRegister",
                                           "Logout"};
  // Asks for presence alone: the events may arrive in any order and among others without upsetting
  // the test.
  auto allThere = [&] {
    for (const std::string& w : wanted)
      if (byEvent.count(w) == 0) return false;
    return true;
  };
  while (!allThere() && std::chrono::steady_clock::now() < deadline) {
    // Waits up to a second for one request more than the distinct events seen so far: with three
    // events known it asks for a fourth request. A timeout here is harmless, since the outer loop
    // goes on until its own deadline.
    listener.WaitFor(byEvent.size() + 1, 1000);
    // The listener hands back its requests from the beginning each time, so the map is rebuilt
    // rather than added to.
    byEvent.clear();
    for (const auto& r : listener.Requests()) {
      auto f = Fields(r.Body);
      // emplace leaves an existing key alone, which is what keeps the earliest post of an event
      // when a later one has the same name.
      byEvent.emplace(Field(f, "Event"), f);  // the first of each event
      EXPECT_EQ(r.Line(), "POST /cb HTTP/1.1");
      EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    }
  }
  // This must stand before the lookups below: operator[] on the map would create an empty entry
  // for a missing event and hide the real cause behind field mismatches.
  for (const std::string& w : wanted) ASSERT_EQ(byEvent.count(w), 1u) << w << " never arrived";
  EXPECT_EQ(Names(byEvent["Login"]), "Event,Player,SessionID,Time,Index,Password");
  EXPECT_EQ(Field(byEvent["Login"], "Player"), "alice");
  EXPECT_EQ(Field(byEvent["Login"], "SessionID"), alice->id);
  EXPECT_EQ(Field(byEvent["Login"], "Password"), "cbpw");
  EXPECT_EQ(Names(byEvent["Balance"]), "Event,Player,Change,Balance,Source,Time,Index,Password");
  EXPECT_EQ(Field(byEvent["Balance"], "Change"), "5");
  EXPECT_EQ(Field(byEvent["Balance"], "Source"), "API: bonus");
  EXPECT_EQ(Field(byEvent["NewAccount"], "Player"), "zoe");
  EXPECT_EQ(Field(byEvent["NewAccount"], "Source"), "API");
  EXPECT_EQ(Field(byEvent["RingGameJoin"], "Name"), "Open");
  EXPECT_EQ(Field(byEvent["RingGameJoin"], "Amount"), "50");
  EXPECT_EQ(Field(byEvent["TourneyRegister"], "Name"), "Cup");
  EXPECT_EQ(Field(byEvent["TourneyRegister"], "Amount"), "11");
  EXPECT_EQ(Field(byEvent["Logout"], "Player"), "alice");
  // Index is the record's line in the day's callback log, which the API reads back.
  const std::string log = api.Api("LogsCallback", "Date=" + TodayText() + "&Start=" +
                                                       Field(byEvent["Login"], "Index") + "&Count=1");
  EXPECT_NE(log.find("{\"Event\":\"Login\",\"Player\":\"alice\""), std::string::npos) << log;
}

TEST(APICallbacks, ALobbyChatLineTypedOverSeveralLinesArrivesWithBlanksBetweenItsWords) {
  FormPostServer listener({HttpReply(200, "ok")});
  ApiSettings settings = CallbackSettings(listener.Url());
  settings.emplace_back("CallbackLobbyChat", "Yes");
  ApiServer api(settings);
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  auto alice = api.LogIn("alice", "pw-a");
  ASSERT_TRUE(alice);
  // In the raw string, \n and \t stay two characters each, so they travel as JSON escapes and
  // become a line break or tab when the server parses the packet.
  alice->Send("LobbyChat", R"("Text":"good\nluck\nall\tround")");
  // The line as the room reads it, and as the callback carries it.
  EXPECT_EQ(alice->Until([](const TPacket& p) { return p.Value("Command") == "LobbyChat"; }).Value("Text"),
            "good luck all round");
  std::string chat;
  // Other events, such as the login, may be posted first, so each round waits for one more request
  // and searches all of them again. If no further request comes within 60 seconds the loop ends
  // with chat empty and the comparison below fails.
  for (size_t seen = 1; chat.empty() && listener.WaitFor(seen, 60000); ++seen)
    for (const auto& r : listener.Requests())
      if (Field(Fields(r.Body), "Event") == "LobbyChat") chat = Field(Fields(r.Body), "Chat");
  EXPECT_EQ(chat, "good luck all round");
}

TEST(APICallbacks, FailedPostsAreRetriedOnceDroppedAndTheirRecoveryIsLogged) {
  // Two events fail twice each (500), the third is taken.
  FormPostServer listener({HttpReply(500, "no"), HttpReply(500, "no"), HttpReply(500, "no"), HttpReply(500, "no"),
                           HttpReply(200, "ok")});
  ApiServer api(CallbackSettings(listener.Url()));
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  // The count waited for is the running total of posts: 2 after the first amount, 4 after the
  // second, and 5 after the third, which needs a single post because its reply is the 200.
  for (const char* amount : {"1", "2", "3"}) {
    ASSERT_EQ(api.Api("AccountsIncBalance", std::string("Player=alice&Amount=") + amount).rfind("Result=Ok", 0), 0u);
    // One at a time, so that each record meets its own replies.
    ASSERT_TRUE(listener.WaitFor(amount[0] == '3' ? 5 : 2 * static_cast<size_t>(amount[0] - '0'), 60000));
  }
  // The listener sees the fifth post before the server has dealt with its reply, so the log line
  // is awaited before the requests and the error log are examined.
  ASSERT_TRUE(WaitForLogLine(api.ErrorLog(), "|Callback events resumed"));
  const auto requests = listener.Requests();
  // Exactly five shows that neither failed record was tried a third time, nor sent again after the
  // recovery.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(Field(Fields(requests[0].Body), "Change"), "1");
  EXPECT_EQ(Field(Fields(requests[1].Body), "Change"), "1") << "the same record once more";
  EXPECT_EQ(Field(Fields(requests[2].Body), "Change"), "2");
  EXPECT_EQ(Field(Fields(requests[4].Body), "Change"), "3");
  const std::string errors = ReadFileBytes(api.ErrorLog());
  size_t count = 0;
  // Stepping one past each match lets the next search go on from there; without it the same match
  // would be found forever.
  for (size_t at = 0; (at = errors.find("Callback event error: ", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 1u) << "one line per run of failures";
}

// An HTTPS endpoint on loopback with the given certificate that answers every request 200.
class TlsFormServer {
 public:
  // address: the loopback address to listen on (host order).
  explicit TlsFormServer(const TestCertificate& cert, uint32_t address = INADDR_LOOPBACK) {
    // A client that refuses the certificate closes at once; the session tickets written after the
    // handshake must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx_, cert.CertFile.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, cert.KeyFile.c_str(), SSL_FILETYPE_PEM);
    // Listen also fills in port_. Both the socket and the context have to be ready before the
    // thread starts, as Serve uses them without a lock.
    fd_ = FormPostServer::Listen(address, port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TlsFormServer() {
    // The order matters: the flag is set first so that the loop ends once it wakes, and the join
    // comes before the socket is closed and the context freed, because Serve may still be using
    // both.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
    SSL_CTX_free(ctx_);
  }
  int Port() const { return port_; }
  // Counts requests that were read up to the end of their header and answered; a connection given
  // up during or after the handshake adds nothing.
  int Served() const { return served_.load(); }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 100 ms limit makes the loop look at stop_ again even when nobody connects.
      if (poll(&p, 1, 100) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // Connections are served one at a time on this thread, so a client that falls silent could
      // hold up the others and the destructor's join; after 10 seconds without data a read gives
      // up.
      timeval tv{10, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, c);
      if (SSL_accept(ssl) == 1) {
        std::string data;
        char buf[4096];
        int n;
        while (data.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, buf, sizeof buf)) > 0) data.append(buf, n);
        // A client that refused the certificate after the handshake sends no request.
        if (data.find("\r\n\r\n") != std::string::npos) {
          const std::string reply = HttpReply(200, "ok");
          SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
          ++served_;
        }
      }
      // SSL_set_fd does not hand over ownership of the socket, so freeing the SSL object leaves it
      // open and it is closed separately.
      SSL_free(ssl);
      close(c);
    }
  }
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1, port_ = 0;
  // Shared between the serving thread and the test's thread, hence atomic, as is the counter
  // below.
  std::atomic<bool> stop_{false};
  std::atomic<int> served_{0};
  std::thread thread_;
};

TEST(APICallbacks, AnHttpsReceiverIsVerifiedAgainstTheTrustFile) {
  TempDir certs;
  const TestCertificate cert = TestCertificate::Chain(certs.path());
  TlsFormServer tls(cert);
  ApiServer api(CallbackSettings("https://localhost:" + std::to_string(tls.Port()) + "/cb"));
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  // Unknown root: refused, nothing served.
  ASSERT_EQ(api.Api("AccountsIncBalance", "Player=alice&Amount=1").rfind("Result=Ok", 0), 0u);
  ASSERT_TRUE(WaitForLogLine(api.ErrorLog(), "|Callback event error: "));
  EXPECT_EQ(tls.Served(), 0);
  // The operator trusts the receiver's root: the next event goes through.
  std::filesystem::create_directories(api.Data() + "SSL");
  // The file is put in place while the server is running, so the test also requires that a new
  // trust file takes effect without a restart.
  std::filesystem::copy_file(cert.RootFile, api.Data() + "SSL/CallbackCA.pem");
  ASSERT_EQ(api.Api("AccountsIncBalance", "Player=alice&Amount=1").rfind("Result=Ok", 0), 0u);
  ASSERT_TRUE(WaitForLogLine(api.ErrorLog(), "|Callback events resumed"));
  // One, not two: the event refused earlier was dropped and is not delivered once the receiver is
  // trusted.
  EXPECT_EQ(tls.Served(), 1);
}

TEST(APICallbacks, AReceiverWhoseCertificateNamesAnotherHostIsRefused) {
  TempDir certs;
  const TestCertificate cert = TestCertificate::Chain(certs.path());
  // The certificate names "localhost" and 127.0.0.1; the receiver listens at 127.0.0.2.
  TlsFormServer tls(cert, INADDR_LOOPBACK + 1);
  ApiServer api(CallbackSettings("https://127.0.0.2:" + std::to_string(tls.Port()) + "/cb"));
  std::filesystem::create_directories(api.Data() + "SSL");
  // The root is trusted from the start here, so an unknown issuer cannot be the reason for the
  // refusal and the host name is left as the thing under test.
  std::filesystem::copy_file(cert.RootFile, api.Data() + "SSL/CallbackCA.pem");
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  ASSERT_EQ(api.Api("AccountsIncBalance", "Player=alice&Amount=1").rfind("Result=Ok", 0), 0u);
  ASSERT_TRUE(WaitForLogLine(api.ErrorLog(), "|Callback event error: "));
  // The error line alone could come from a failed reply; zero served shows that the event's data
  // never reached the receiver as a request.
  EXPECT_EQ(tls.Served(), 0);
}

}  // namespace
