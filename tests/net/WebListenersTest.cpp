// The four web listeners, the connection gate and the router of the real server binary, from the
// outside on loopback.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "platform/ConnectionLoop.h"
#include "platform/TcpListener.h"
#include "support/LogFiles.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestCertificate.h"
#include "support/TestNetClient.h"
#include "support/TestWsClient.h"
#include "support/Waits.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// A literal with its NUL bytes.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

bool HasThreadStarting(const std::set<std::string>& names, const std::string& prefix) {
  for (const std::string& n : names)
    if (n.rfind(prefix, 0) == 0) return true;
  return false;
}

// "openssl s_client" against a port with one protocol version; true when the handshake succeeded.
bool OpensslHandshake(uint16_t port, const std::string& versionFlag) {
  std::string cmd = "timeout 20 openssl s_client -connect 127.0.0.1:" + std::to_string(port) + " " + versionFlag +
                    " -cipher DEFAULT@SECLEVEL=0 </dev/null >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The process's open sockets (connections and listeners; the log files open as they please).
size_t SocketCount(pid_t pid) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    if (std::filesystem::read_symlink(e.path(), ec).string().rfind("socket:", 0) == 0) ++n;
  return n;
}

// The entries of a folder of /proc for a process ("task": its threads, "fd": its descriptors).
size_t ProcEntries(pid_t pid, const char* folder) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/" + folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}
size_t ThreadCountOf(pid_t pid) { return ProcEntries(pid, "task"); }

// A socket of the test's own, closed with it.
struct UniqueSocket {
  int fd = -1;
  UniqueSocket() = default;
  explicit UniqueSocket(int f) : fd(f) {}
  UniqueSocket(UniqueSocket&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  UniqueSocket& operator=(UniqueSocket&& o) noexcept {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(o.fd, -1);
    return *this;
  }
  ~UniqueSocket() {
    if (fd >= 0) ::close(fd);
  }
};

// As many clients of a connect storm as the descriptor limit lets this process and the server hold,
// up to `most` (the limit is raised to its hard limit first; a server started after inherits it);
// 0 when that is under 1,000.
size_t StormSize(size_t most) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  const size_t clients = static_cast<size_t>(std::min<rlim_t>(most, limit.rlim_cur > 512 ? limit.rlim_cur - 256 : 0));
  return clients < 1000 ? 0 : clients;
}

// Opens `clients` connections to a loopback port without sending a byte. They connect in bursts of
// 1,000 (a burst never fills the system's queue of arrivals, whose overflow would only delay a
// client), each burst taken in whole by the server before the next: its descriptors grow from
// `descriptors` (the count before, the connections aside; a look at the count alone costs less than
// naming 10,000 of them).
void ConnectStorm(pid_t server, uint16_t port, size_t clients, size_t descriptors, std::vector<UniqueSocket>* storm) {
  storm->reserve(storm->size() + clients);
  const size_t first = storm->size();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  size_t held = 0;
  while (storm->size() - first < clients) {
    const size_t burst = std::min<size_t>(1000, clients - (storm->size() - first));
    for (size_t i = 0; i < burst; ++i) {
      UniqueSocket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      ASSERT_GE(s.fd, 0) << storm->size();
      const int rc = ::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
      ASSERT_TRUE(rc == 0 || errno == EINPROGRESS) << storm->size() << ": " << std::strerror(errno);
      storm->push_back(std::move(s));
    }
    // The count before may hold a few descriptors that were on their way out (the probe's
    // connection, a log file): a burst counts as taken within that margin.
    const size_t margin = 8, want = descriptors + storm->size() - first;
    const int64_t until = SteadyMs() + 60000;
    while ((held = ProcEntries(server, "fd")) + margin < want && SteadyMs() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GE(held + margin, want) << "descriptors before: " << descriptors;
  }
}

// Sends the request (nothing when it is empty) on the sockets storm[from, to) and waits until each
// has the first bytes of its answer or its end, closing each then. How many answers began with
// `status` (the rest ended without one).
size_t AnswersBeginningWith(std::vector<UniqueSocket>& storm, size_t from, size_t to, const std::string& request,
                            const std::string& status) {
  UniqueSocket poll(::epoll_create1(EPOLL_CLOEXEC));
  for (size_t i = from; i < to; ++i) {
    if (!request.empty()) {
      EXPECT_EQ(static_cast<ssize_t>(request.size()), ::send(storm[i].fd, request.data(), request.size(), MSG_NOSIGNAL))
          << i;
    }
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = i;
    EXPECT_EQ(0, ::epoll_ctl(poll.fd, EPOLL_CTL_ADD, storm[i].fd, &e));
  }
  size_t answered = 0, ended = 0;
  std::vector<epoll_event> events(256);
  const int64_t deadline = SteadyMs() + 120000;
  while (answered + ended < to - from && SteadyMs() < deadline) {
    const int n = ::epoll_wait(poll.fd, events.data(), static_cast<int>(events.size()), 1000);
    for (int k = 0; k < n; ++k) {
      UniqueSocket& s = storm[events[k].data.u64];
      char head[16];
      const ssize_t got = ::recv(s.fd, head, sizeof head, 0);
      if (got < 0 && errno == EAGAIN) continue;
      if (got >= static_cast<ssize_t>(status.size()) && std::string(head, status.size()) == status)
        ++answered;
      else
        ++ended;
      ::epoll_ctl(poll.fd, EPOLL_CTL_DEL, s.fd, nullptr);
      s = UniqueSocket();
    }
  }
  return answered;
}

class WebServer : public ::testing::Test {
 protected:
  // Starts the server with registry values and System.db settings.
  void Start(const Values& registry = {}, const Values& settings = {}) {
    for (const auto& [k, v] : registry) server.SetRegistryValue(k, v);
    if (!settings.empty()) PresetSystemSettings(server.DefaultDataFolder(), settings);
    ASSERT_TRUE(server.Start()) << server.Stderr();
  }
  void UseCertificate(const std::string& password = "") {
    cert = TestCertificate::SelfSigned(certs.path(), password);
    server.SetRegistryValue("SSL", "Yes");
    server.SetRegistryValue("SSLKey", cert.KeyFile);
    server.SetRegistryValue("SSLCert", cert.CertFile);
    server.SetRegistryValue("SSLPassword", password);
  }
  std::string ErrorLog() { return LogFilePath(server.DefaultDataFolder(), "ErrorLog", TodayText()); }
  TestHttpResponse Get(uint16_t port, const std::string& request, const std::string& source = "") {
    TestNetClient c;
    TestHttpResponse r;
    EXPECT_TRUE(c.Connect(port, source));
    EXPECT_TRUE(c.Exchange(request, &r, 10000)) << request;
    return r;
  }

  TempMachineRoot root;
  TempDir certs;
  TestCertificate cert;
  ServerProcess server{root.path()};
};

}  // namespace

TEST_F(WebServer, WithoutTlsOnlyThePlainPairListens) {
  Start();
  const uint16_t http = server.Port("HTTPPort"), ws = server.Port("WSPort");
  TestHttpResponse r = Get(http, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(503, r.Status);  // the game server is stopped
  r = Get(http, "GET /admin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(200, r.Status);  // the console's page, game server or not
  EXPECT_NE(std::string::npos, r.Body.find("Admin</title>"));
  r = Get(http, "GET /admin/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(404, r.Status);
  EXPECT_EQ("Invalid admin command: \\admin\\x", r.Body);
  TestNetClient wsClient;
  EXPECT_TRUE(wsClient.Connect(ws));
  TestNetClient none;
  EXPECT_FALSE(none.Connect(server.Port("HTTPSPort")));
  EXPECT_FALSE(none.Connect(server.Port("WSSPort")));

  std::set<std::string> threads = ThreadNamesOf(server.pid());
  EXPECT_TRUE(threads.count("HTTP Listening "));  // "HTTP Listening #1" cut to the system's 15 bytes
  EXPECT_TRUE(threads.count("WS Listening #1"));
  EXPECT_FALSE(HasThreadStarting(threads, "HTTPS Listening"));
  EXPECT_FALSE(HasThreadStarting(threads, "WSS Listening"));
  EXPECT_EQ(0, server.Stop());
}

TEST_F(WebServer, WithTlsAllFourListenAndOnlyCurrentVersionsShakeHands) {
  UseCertificate("key pass");
  Start({{"LocalIP", "127.0.0.1, 127.0.0.2"}});
  const uint16_t https = server.Port("HTTPSPort"), wss = server.Port("WSSPort");
  for (uint16_t port : {https, wss}) {
    EXPECT_FALSE(OpensslHandshake(port, "-tls1_1")) << port;
    EXPECT_TRUE(OpensslHandshake(port, "-tls1_2")) << port;
    EXPECT_TRUE(OpensslHandshake(port, "-tls1_3")) << port;
  }
  // Both bindings of the TLS HTTP listener serve.
  for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(https, "", address));
    ASSERT_TRUE(c.StartTls());
    TestHttpResponse r;
    ASSERT_TRUE(c.Exchange("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &r, 10000));
    EXPECT_EQ(503, r.Status) << address;
  }
  TestHttpResponse plain = Get(server.Port("HTTPPort"), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "");
  EXPECT_EQ(503, plain.Status);

  std::set<std::string> threads = ThreadNamesOf(server.pid());
  for (const char* name : {"HTTPS Listening", "WS Listening #1", "WS Listening #2", "WSS Listening #"})
    EXPECT_TRUE(HasThreadStarting(threads, name)) << name;
  EXPECT_EQ(0, server.Stop());
}

TEST_F(WebServer, StartFailuresAreLoggedAndTheServiceRuns) {
  // The HTTP port is taken: nothing listens (HTTP fails first), the error is logged.
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof in;
  ASSERT_EQ(0, ::bind(blocker, reinterpret_cast<sockaddr*>(&in), sizeof in));
  ASSERT_EQ(0, ::listen(blocker, 1));
  getsockname(blocker, reinterpret_cast<sockaddr*>(&in), &len);
  const uint16_t taken = ntohs(in.sin_port);
  Start({{"HTTPPort", std::to_string(taken)}});
  EXPECT_TRUE(WaitForLogLine(ErrorLog(), "|Error starting game server: ")) << server.Stderr();
  EXPECT_TRUE(WaitForLogLine(ErrorLog(), std::to_string(taken)));
  TestNetClient c;
  EXPECT_FALSE(c.Connect(server.Port("WSPort")));
  EXPECT_EQ(0, server.Stop()) << server.Stderr();
  ::close(blocker);
}

TEST_F(WebServer, AMissingCertificateStopsOnlyTheTlsPair) {
  server.SetRegistryValue("SSL", "Yes");
  server.SetRegistryValue("SSLKey", certs.Path("none.key"));
  server.SetRegistryValue("SSLCert", certs.Path("none.crt"));
  Start();
  EXPECT_TRUE(WaitForLogLine(ErrorLog(), "|Error starting game server: ")) << server.Stderr();
  EXPECT_TRUE(WaitForLogLine(ErrorLog(), "none.crt"));
  EXPECT_EQ(503, Get(server.Port("HTTPPort"), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").Status);
  TestNetClient c;
  EXPECT_FALSE(c.Connect(server.Port("HTTPSPort")));
  EXPECT_EQ(0, server.Stop());
}

TEST_F(WebServer, PerAddressLimitRefusesWith429AndExemptsTheConsole) {
  // Kept-alive connections stay counted while they are open. The first line's wait (30 s) takes
  // 5 s on the sped-up clock.
  server.SetEnv("CARDHALL_TIMER_SPEED", "6");
  Start({{"AdminPath", "Secret"}}, {{"MaxHTTPConnectionsIP", "2"}, {"KeepAlive", "Yes"}});
  const uint16_t http = server.Port("HTTPPort");
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  TestNetClient a, b;
  TestHttpResponse r;
  for (TestNetClient* c : {&a, &b}) {
    ASSERT_TRUE(c->Connect(http));
    ASSERT_TRUE(c->Exchange(request, &r, 10000));
    EXPECT_EQ(503, r.Status);
    EXPECT_EQ("keep-alive", r.Header("Connection"));
  }
  // The third from 127.0.0.1: refused with its page, then closed.
  TestNetClient third;
  ASSERT_TRUE(third.Connect(http));
  ASSERT_TRUE(third.Exchange(request, &r, 10000));
  EXPECT_EQ("HTTP/1.1 429 Too Many Requests", r.StatusLine);
  EXPECT_EQ("text/html", r.Header("Content-Type"));
  EXPECT_EQ("<html><body><h1>Exceeded Max HTTP Connections per IP</h1></body></html>", r.Body);
  EXPECT_TRUE(third.WaitClosed(5000));
  // A POST to a console path is counted like any other request.
  r = Get(http, "POST /admin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(429, r.Status);
  // Another address is served; console first lines are never refused.
  EXPECT_EQ(503, Get(http, request, "127.0.0.2").Status);
  r = Get(http, "GET /ADMIN/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(404, r.Status);
  EXPECT_EQ("Invalid admin command: \\ADMIN\\x", r.Body);
  EXPECT_EQ(200, Get(http, "GET /secret HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").Status);  // the console's page

  // Connections that have not sent their first line yet hold their address's places too.
  a.Close();
  b.Close();
  TestNetClient silent1, silent2;
  ASSERT_TRUE(silent1.Connect(http, "127.0.0.3"));
  ASSERT_TRUE(silent2.Connect(http, "127.0.0.3"));
  // Once the server has taken both in (a third before that is served), the third is refused.
  int status = 0;
  EXPECT_TRUE(WaitUntil([&] { return (status = Get(http, request, "127.0.0.3").Status) == 429; }, 4000)) << status;
  // A silent client is let go after the first line's few seconds, with no answer.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(silent1.WaitClosed(15000));
  EXPECT_EQ("", silent1.Leftover());
  EXPECT_LT(ElapsedMs(t0), 12000);
  EXPECT_EQ(0, server.Stop());
}

// Without a per-address limit a connection is taken in with its first bytes; one that sends none
// is still taken in (a socket of the server's own), and let go without an answer once its first
// line's wait passed, while others are served.
TEST_F(WebServer, WithoutAPerAddressLimitASilentClientIsStillTakenInAndLetGo) {
  server.SetEnv("CARDHALL_TIMER_SPEED", "6");  // the first line's 30 s wait takes 5 s
  Start();
  const uint16_t http = server.Port("HTTPPort");
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  EXPECT_EQ(503, Get(http, request).Status);
  size_t sockets = SocketCount(server.pid());
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sockets = std::min(sockets, SocketCount(server.pid()));
  }
  TestNetClient silent;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(silent.Connect(http));
  EXPECT_EQ(503, Get(http, request).Status);
  bool takenIn = false;
  while (!takenIn && !silent.WaitClosed(50) && ElapsedMs(t0) < 15000) takenIn = SocketCount(server.pid()) > sockets;
  EXPECT_TRUE(takenIn);
  EXPECT_TRUE(silent.WaitClosed(15000));
  EXPECT_EQ("", silent.Leftover());
  EXPECT_GE(ElapsedMs(t0), 5000);
  EXPECT_LT(ElapsedMs(t0), 12000);
  EXPECT_EQ(0, server.Stop());
}

// Clients that all connect at once and send their requests only later (as one busy client
// program does) are all answered: a connection waiting for its first line holds a socket of the
// server and no thread, so the server takes the whole burst in at once and waits for each line.
TEST_F(WebServer, AConnectStormIsAnsweredWithoutAThreadForEachWaitingClient) {
  // As many clients as the descriptor limit lets this process and the server hold, up to 10,000.
  const size_t clients = StormSize(10000);
  if (clients == 0) GTEST_SKIP() << "the descriptor limit is too low for a storm";
  // A per-address limit far above the storm: the listener takes each connection in as it comes
  // (not once its first bytes came), and the waiting connections are counted for their address.
  Start({}, {{"MaxHTTPConnectionsIP", "1000000"}});
  const uint16_t http = server.Port("HTTPPort");
  EXPECT_EQ(503, Get(http, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").Status);
  const size_t descriptors = ProcEntries(server.pid(), "fd");
  const size_t threads = ThreadCountOf(server.pid());
  std::vector<UniqueSocket> storm;
  ConnectStorm(server.pid(), http, clients, descriptors, &storm);
  ASSERT_FALSE(HasFatalFailure());
  // Every one waits for its first line, and none holds a thread meanwhile.
  const size_t waiting = ThreadCountOf(server.pid());
  EXPECT_LT(waiting, threads + clients / 20) << "threads before: " << threads;

  // Now each sends its request: every one is answered.
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(clients, AnswersBeginningWith(storm, 0, clients, request, "HTTP/1.1 503"));
  EXPECT_EQ(0, server.Stop());
}

// The same storm on the player WebSocket listener while the game server runs: the clients connect
// at once and send their upgrade requests only later. Each waits for its header holding a socket
// of the server and no thread, so a client that comes after them all is answered at once, gets its
// session's first packet while they wait, and then every one of them is answered; those that never
// send a byte are closed once their header's time is up.
TEST_F(WebServer, AWebSocketConnectStormIsAnsweredWithoutAThreadForEachWaitingClient) {
  const size_t clients = StormSize(2000);
  if (clients == 0) GTEST_SKIP() << "the descriptor limit is too low for a storm";
  Start({}, {{"AutoStart", "Yes"}, {"SiteName", "Test room"}});
  ASSERT_TRUE(server.WaitGameServerOnline());
  const uint16_t ws = server.Port("WSPort");
  const size_t descriptors = ProcEntries(server.pid(), "fd");
  const size_t threads = ThreadCountOf(server.pid());
  std::vector<UniqueSocket> storm;
  ConnectStorm(server.pid(), ws, clients, descriptors, &storm);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_LT(ThreadCountOf(server.pid()), threads + clients / 20) << "threads before: " << threads;

  TestWsClient late;
  ASSERT_TRUE(late.Connect(ws));
  late.SendText(ClientPacket("Session", "", 1, {{"PC", "00000000"}, {"Version", "7.33"}, {"SitePassword", ""}}));
  const std::string first = late.ReadText(30000);
  EXPECT_EQ(0u, first.rfind(R"({"Command":"Language",)", 0)) << first;

  const size_t silent = 10, talking = clients - silent;
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Origin: http://localhost\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  EXPECT_EQ(talking, AnswersBeginningWith(storm, 0, talking, upgrade, "HTTP/1.1 101 "));
  // The silent ones end without an answer.
  EXPECT_EQ(0u, AnswersBeginningWith(storm, talking, clients, "", "HTTP/"));
  for (size_t i = talking; i < clients; ++i) EXPECT_LT(storm[i].fd, 0) << i << " is still open";
  EXPECT_EQ(0, server.Stop());
}

// The console exemption holds for exactly the console's paths, and a connection it let through
// brings console requests only: player-site requests on it pass the limits like a new connection.
TEST_F(WebServer, TheConsoleExemptionCoversTheConsolesPathsOnly) {
  Start({{"AdminPath", "Secret"}}, {{"MaxHTTPConnectionsIP", "1"}, {"KeepAlive", "Yes"}});
  const uint16_t http = server.Port("HTTPPort");
  const std::string player = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  TestNetClient holder;
  TestHttpResponse r;
  ASSERT_TRUE(holder.Connect(http));
  ASSERT_TRUE(holder.Exchange(player, &r, 10000));
  ASSERT_EQ(503, r.Status);

  // Paths that only begin with the console path are the player site's: counted and refused.
  for (const char* path : {"/secretpanelX", "/Secret/", "/secret.png", "/Secret%2Fx"}) {
    r = Get(http, std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(429, r.Status) << path;
  }
  // The console's own paths pass, whatever the case and however the path is written.
  // (the console's page, or its answer to an unknown console path)
  for (const char* path : {"/Secret", "/secret", "/%53ecret", "/ADMIN", "/adminx/y", "http://127.0.0.1/secret"}) {
    r = Get(http, std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(r.Status == 200 || (r.Status == 404 && r.Body.rfind("Invalid admin command", 0) == 0))
        << path << " " << r.Status << " " << r.Body.substr(0, 80);
  }

  // Many kept-alive connections let through for the console: each may go on with console
  // requests, but its first player-site request is refused (the address holds its one place).
  std::vector<std::unique_ptr<TestNetClient>> consoles;
  for (int i = 0; i < 5; ++i) {
    consoles.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(consoles.back()->Connect(http));
    ASSERT_TRUE(consoles.back()->Exchange("GET /secret HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &r, 10000));
    EXPECT_EQ(200, r.Status);  // the console's page
    ASSERT_TRUE(consoles.back()->Exchange("GET /admin/next HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &r, 10000));
    EXPECT_EQ(404, r.Status);
    ASSERT_TRUE(consoles.back()->Exchange(player, &r, 10000));
    EXPECT_EQ(429, r.Status) << i;
    EXPECT_EQ("<html><body><h1>Exceeded Max HTTP Connections per IP</h1></body></html>", r.Body);
    EXPECT_TRUE(consoles.back()->WaitClosed(10000));
  }
  // Once the address's place is free, a console connection's player-site request is admitted
  // and then counts: the next one is refused.
  holder.Close();
  std::unique_ptr<TestNetClient> console;
  bool admitted = false;
  for (int i = 0; i < 300 && !admitted; ++i) {  // the holder's place is given back as its thread ends
    auto c = std::make_unique<TestNetClient>();
    ASSERT_TRUE(c->Connect(http));
    ASSERT_TRUE(c->Exchange("GET /secret HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &r, 10000));
    ASSERT_TRUE(c->Exchange(player, &r, 10000));
    admitted = r.Status == 503;
    if (admitted)
      console = std::move(c);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(admitted);
  EXPECT_EQ(429, Get(http, player).Status);
  EXPECT_EQ(0, server.Stop());
}

// A request body is read only for a route that takes one, within that route's limit; a larger
// Content-Length is answered 413 from the head alone, before any byte of the body is sent.
TEST_F(WebServer, BodiesAreReadOnlyForRoutesThatTakeThemWithinTheirLimits) {
  Start({}, {{"APIPath", "Api"}});
  const uint16_t http = server.Port("HTTPPort");
  auto head = [](const std::string& method, const std::string& path, size_t length) {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded" +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  struct Case {
    std::string method, path;
    size_t length;
    int status;  // 413: refused from the head alone
  } cases[] = {
      {"POST", "/", 64 * 1024, 503},         // the site-password form (the site is offline)
      {"POST", "/", 64 * 1024 + 1, 413},
      {"POST", "/", 16 * 1024 * 1024, 413},
      {"POST", "/api", 100, 503},             // the API, its path in any case
      {"GET", "/API", 64 * 1024, 503},
      {"POST", "/api", 64 * 1024 + 1, 413},
      {"POST", "/other", 1, 413},             // no route here takes a body
      {"GET", "/", 5, 413},
      {"POST", "/admin", 1, 413},
      {"POST", "/api/x", 10, 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path + " " + std::to_string(c.length));
    TestNetClient client;
    ASSERT_TRUE(client.Connect(http));
    TestHttpResponse r;
    if (c.status == 413) {
      // Only the head: the answer must come without the body.
      ASSERT_TRUE(client.Exchange(head(c.method, c.path, c.length), &r, 10000));
    } else {
      ASSERT_TRUE(client.Exchange(head(c.method, c.path, c.length) + std::string(c.length, 'a'), &r, 10000));
    }
    EXPECT_EQ(c.status, r.Status);
  }
  // "Expect: 100-continue" with a body too large: 413 and never a 100.
  TestNetClient client;
  ASSERT_TRUE(client.Connect(http));
  ASSERT_TRUE(client.Send("POST / HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 1000000\r\n\r\n"));
  EXPECT_TRUE(client.WaitClosed(10000));
  EXPECT_EQ(0u, client.Leftover().find("HTTP/1.1 413 "));
  EXPECT_EQ(std::string::npos, client.Leftover().find("100 Continue"));
  EXPECT_EQ(0, server.Stop());
}

TEST_F(WebServer, RefusalTextsComeFromTheDefaultLanguageAndABlankOneStillRefuses) {
  // Language 1 is the default language: its ConnectHTTPMax is translated, its ConnectHTTPMaxIP blanked.
  std::filesystem::create_directories(server.DefaultDataFolder());
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((server.DefaultDataFolder() + "Language.db").c_str(), &db));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                    "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
                                    "INSERT INTO Meta VALUES('Version', '7.00');"
                                    "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT,"
                                    " Lang4 TEXT, Lang5 TEXT);"
                                    "INSERT INTO Language VALUES('ConnectHTTPMax', 'Zu viele Verbindungen', '', '', '', '');"
                                    "INSERT INTO Language VALUES('ConnectHTTPMaxIP', '%blank%', '', '', '', '');",
                                    nullptr, nullptr, nullptr));
  sqlite3_close(db);
  Start({}, {{"Language1", "Yes"}, {"MaxHTTPConnections", "2"}, {"MaxHTTPConnectionsIP", "1"}, {"KeepAlive", "Yes"}});
  const uint16_t http = server.Port("HTTPPort");
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  TestNetClient first, second;
  TestHttpResponse r;
  ASSERT_TRUE(first.Connect(http, "127.0.0.1"));
  ASSERT_TRUE(first.Exchange(request, &r, 10000));
  EXPECT_EQ(503, r.Status);
  // Per-address refusal with a blank text: still the 429 status, no page, and the close.
  TestNetClient blank;
  ASSERT_TRUE(blank.Connect(http, "127.0.0.1"));
  ASSERT_TRUE(blank.Exchange(request, &r, 10000));
  EXPECT_EQ("HTTP/1.1 429 Too Many Requests", r.StatusLine);
  EXPECT_EQ("", r.Body);
  EXPECT_TRUE(blank.WaitClosed(5000));
  // The total limit, in the translated text.
  ASSERT_TRUE(second.Connect(http, "127.0.0.2"));
  ASSERT_TRUE(second.Exchange(request, &r, 10000));
  EXPECT_EQ(503, r.Status);
  r = Get(http, request, "127.0.0.3");
  EXPECT_EQ(429, r.Status);
  EXPECT_EQ("<html><body><h1>Zu viele Verbindungen</h1></body></html>", r.Body);
  EXPECT_EQ(0, server.Stop());
}

TEST_F(WebServer, HttpsRedirectForDomainHostsOnly) {
  UseCertificate();
  Start({{"SSLRedirect", "Yes"}});
  const uint16_t http = server.Port("HTTPPort"), https = server.Port("HTTPSPort");
  const std::string target = "/a%20b/C.png?x=1&y=%41";
  TestHttpResponse r = Get(http, "GET " + target + " HTTP/1.1\r\nHost: games.example.com:" + std::to_string(http) + "\r\n\r\n");
  EXPECT_EQ(302, r.Status);
  EXPECT_EQ("https://games.example.com:" + std::to_string(https) + "/a%20b/C.png?x=1&y=%41", r.Header("Location"));
  for (const std::string& host : std::vector<std::string>{"127.0.0.1", "localhost", "127.0.0.1:" + std::to_string(http), "[::1]"}) {
    r = Get(http, "GET /x HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    EXPECT_EQ(503, r.Status) << host;
  }
  // On the TLS port itself there is nothing to redirect.
  TestNetClient c;
  ASSERT_TRUE(c.Connect(https));
  ASSERT_TRUE(c.StartTls());
  ASSERT_TRUE(c.Exchange("GET /x HTTP/1.1\r\nHost: games.example.com\r\n\r\n", &r, 10000));
  EXPECT_EQ(503, r.Status);
  EXPECT_EQ(0, server.Stop());

  // With HTTPSPort 443 the port is left out (the TLS listener itself cannot start unprivileged).
  ServerProcess second(root.path());
  second.SetRegistryValue("SSLRedirect", "Yes");
  second.SetRegistryValue("HTTPSPort", "443");
  ASSERT_TRUE(second.Start()) << second.Stderr();
  r = Get(second.Port("HTTPPort"), "GET /p?q HTTP/1.1\r\nHost: games.example.com\r\n\r\n");
  EXPECT_EQ("https://games.example.com/p?q", r.Header("Location"));
  EXPECT_EQ(0, second.Stop());
}

TEST_F(WebServer, MalformedRequestsGetAClearAnswerAndLeakNothing) {
  UseCertificate();
  server.SetEnv("CARDHALL_TIMER_SPEED", "6");  // the first line's 30 s wait takes 5 s
  Start();
  const uint16_t http = server.Port("HTTPPort"), https = server.Port("HTTPSPort");
  {
    // The first connection's socket is closed (the server closed it before its client saw the end)
    // before the server's sockets are counted.
    TestNetClient c;
    TestHttpResponse r;
    ASSERT_TRUE(c.Connect(http));
    ASSERT_TRUE(c.Exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n", &r, 10000));
    EXPECT_EQ(503, r.Status);
    ASSERT_TRUE(c.WaitClosed(10000));
  }
  // Connection threads are kept parked for the next connections: count the others.
  const std::string parked = platform::TcpListener::kParkedThreadName;
  const size_t threads = CountThreadsExcept(parked, server.pid());
  const size_t sockets = SocketCount(server.pid());

  std::string flood = "GET / HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 1000; ++i) flood += "X-" + std::to_string(i) + ": y\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    int status;  // 0: closed without an answer
  } cases[] = {
      {"over-long request line", "GET /" + std::string(70000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"over-long first line without a line end", "GET /" + std::string(20000, 'a'), 414},
      {"over-long header line", "GET / HTTP/1.1\r\nHost: x\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", 431},
      {"missing CR", "GET / HTTP/1.1\nHost: x\n\n", 400},
      {"header flood", flood + "\r\n", 431},
      {"NUL in the request line", Bytes("GET /\0 HTTP/1.1\r\nHost: x\r\n\r\n"), 400},
      {"NUL in a header", Bytes("GET / HTTP/1.1\r\nHost: x\r\nA: \0\r\n\r\n"), 400},
      {"invalid UTF-8 path", "GET /%FF%FE HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"invalid UTF-8 header", "GET / HTTP/1.1\r\nHost: x\r\nA: \xC0\xAF\r\n\r\n", 400},
      {"percent-encoded traversal", "GET /..%2F..%2Fetc%2Fpasswd HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"absurd Content-Length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n", 413},
      {"TLS hello on the plain port", std::string("\x16\x03\x01\x00\xf8\x01\x00\x00\xf4\x03\x03", 11) + std::string(64, 'R') + "\n", 400},
      // Bytes no request can hold are refused as they come, without waiting for a line end.
      {"5,000 NUL bytes without a line end", std::string(5000, '\0'), 400},
      {"a byte outside ASCII in the request line", "GET /\x80", 400},
      {"a control byte in a header line", "GET / HTTP/1.1\r\nHost: x\r\nA: \x01", 400},
      {"a CR inside the request line", "GET /\rx HTTP/1.1", 400},
  };
  for (const Case& k : cases) {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(http)) << k.what;
    TestHttpResponse r;
    ASSERT_TRUE(c.Exchange(k.bytes, &r, 10000)) << k.what;
    EXPECT_EQ(k.status, r.Status) << k.what;
    EXPECT_TRUE(c.WaitClosed(10000)) << k.what;
  }
  // Plain bytes on the TLS port: closed, nothing served.
  {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(https));
    c.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(c.WaitClosed(10000));
    EXPECT_EQ(std::string::npos, c.Leftover().find("HTTP/1.1"));
  }
  // A slow sender whose first line never completes: 408 after the first line's whole wait.
  {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(http));
    auto t0 = std::chrono::steady_clock::now();
    bool closed = false;
    for (char ch : std::string("GET /slowly-but-surely HTTP/1.1")) {
      if (!c.Send(std::string(1, ch)) || c.WaitClosed(400)) {
        closed = true;
        break;
      }
    }
    EXPECT_TRUE(closed || c.WaitClosed(10000));
    EXPECT_NE(std::string::npos, c.Leftover().find("HTTP/1.1 408 Request Timeout"));
    EXPECT_LT(ElapsedMs(t0), 12000);
  }
  // A TLS client that never shakes hands is let go too.
  {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(https));
    EXPECT_TRUE(c.WaitClosed(15000));
  }
  // The server still serves, and every connection's thread and descriptor is gone. The waits
  // above ran in the HTTP loop, which keeps the workers it started for them up to its few (more end
  // once they have been idle for their time).
  EXPECT_EQ(503, Get(http, "GET / HTTP/1.1\r\nHost: x\r\n\r\n").Status);
  const size_t kept = threads + platform::ConnectionLoop::kMinWorkers;
  EXPECT_TRUE(WaitForThreadCountExcept(kept, parked, 30000, server.pid()))
      << CountThreadsExcept(parked, server.pid()) << " > " << kept;
  for (int i = 0; i < 100 && SocketCount(server.pid()) > sockets; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sockets, SocketCount(server.pid()));
  EXPECT_EQ(0, server.Stop()) << server.Stderr();
}
