// The WebSocket listeners' opening handshake on a real loopback listener: the accept key, the
// refusals (no key, offline, foreign origin, endless, slow or silent headers), the header's wait
// in the connection loop, and the hand-off to the player or console side with the client and
// proxy addresses.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/WSServerEvents.h"
#include "platform/TcpServer.h"
#include "platform/TimerSlack.h"
#include "platform/TlsContext.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"
#include "support/TestCertificate.h"
#include "support/TestWsClient.h"
#include "support/Waits.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_handoffs;  // "player|ip|proxy" or "admin|ip|proxy"

void Record(const std::string& side, const std::string& ip, const std::string& proxy) {
  std::lock_guard<std::mutex> g(g_lock);
  g_handoffs.push_back(side + "|" + ip + "|" + proxy);
}

std::vector<std::string> Handoffs() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_handoffs;
}

class Handshake : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSysVars();
    GlobalVar->SetRunning(true);
    {
      std::lock_guard<std::mutex> g(g_lock);
      g_handoffs.clear();
    }
    // The header's time, short: the tests wait for it to pass.
    WSServerEvents::HeaderMs = kHeaderMs;
    savedPlayer_ = WSServerEvents::Player;
    savedAdmin_ = WSServerEvents::Admin;
    // The sides take the connection and let it go: the connection then ends.
    WSServerEvents::Player.Connect = [](platform::NetConnection&, const std::string& ip, const std::string& proxy) {
      Record("player", ip, proxy);
    };
    WSServerEvents::Admin.Connect = [](platform::NetConnection&, const std::string& ip, const std::string& proxy) {
      Record("admin", ip, proxy);
    };
    server_.Listener.Bindings = {{"127.0.0.1", 0}};
    WSServerEvents::Install(server_);
    server_.Start();
    port_ = server_.Listener.Ports()[0];
  }
  void TearDown() override {
    server_.Stop();
    WSServerEvents::Player = savedPlayer_;
    WSServerEvents::Admin = savedAdmin_;
    WSServerEvents::HeaderMs = WSServerEvents::kHeaderMs;
    GlobalVar->SetRunning(false);
    FreeSysVars();
  }
  // Sends a raw request and returns everything the server wrote before it closed.
  std::string Exchange(const std::string& request, int timeoutMs = 10000) {
    TestNetClient c;
    EXPECT_TRUE(c.Connect(port_));
    c.Send(request);
    std::string got = c.ReadFor(timeoutMs);
    EXPECT_TRUE(c.PeerClosed()) << "still open";
    return got;
  }
  static std::string Upgrade(const std::string& path, const std::vector<std::string>& lines) {
    std::string r = "GET " + path + " HTTP/1.1\r\n";
    for (const std::string& l : lines) r += l + "\r\n";
    return r + "\r\n";
  }

  static constexpr int kHeaderMs = 2000;
  CapturedLog log_;
  platform::TcpServer server_;
  uint16_t port_ = 0;
  WSServerEvents::Side savedPlayer_, savedAdmin_;
};

TEST_F(Handshake, TheSampleKeyIsAnsweredWithItsAcceptValueAndHandedToThePlayerSide) {
  std::string got = Exchange(Upgrade("/", {"Host: localhost:8080", "Upgrade: websocket", "Connection: Upgrade",
                                           "Origin: http://localhost", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==",
                                           "Sec-WebSocket-Version: 13"}));
  EXPECT_EQ("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
            got);
  EXPECT_EQ(std::vector<std::string>{"player|127.0.0.1|"}, Handoffs());
}

TEST_F(Handshake, RefusalsAreSilentAndTheConsoleIsAcceptedWhileOffline) {
  // No key: closed without a byte, logged as rogue only while LogRogue is on.
  EXPECT_EQ("", Exchange(Upgrade("/", {"Host: localhost", "Origin: http://localhost"})));
  SysVars::LogRogue->SetbValue(false);
  EXPECT_EQ("", Exchange(Upgrade("/", {"Host: localhost"})));
  const std::string rogue = "Connect|Rogue connection on port " + std::to_string(port_) + " rejected from 127.0.0.1";
  EXPECT_EQ(std::vector<std::string>{rogue}, log_.Events());

  // Offline: a player upgrade is closed without a byte; a console one is answered.
  GlobalVar->SetRunning(false);
  const std::vector<std::string> head = {"Host: localhost", "Origin: http://localhost",
                                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="};
  EXPECT_EQ("", Exchange(Upgrade("/", head)));
  EXPECT_EQ(0u, Exchange(Upgrade("/Admin/socket", head)).rfind("HTTP/1.1 101 Switching Protocols\r\n", 0));
  EXPECT_EQ(std::vector<std::string>{"admin|127.0.0.1|"}, Handoffs());
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(Handshake, OnlyTheHostNamesOfHostAndOriginAreCompared) {
  struct Case {
    std::vector<std::string> lines;
    bool sameOrigin;
    bool handedOff;
  } cases[] = {
      {{"Host: localhost:8080", "Origin: http://localhost:3000"}, true, true},    // ports differ: fine
      {{"Host: localhost", "Origin: https://other.example"}, true, false},
      {{"Host: localhost"}, true, false},                                         // no Origin
      {{"Host: Localhost", "Origin: http://localhost"}, true, false},             // exact case
      {{"Host: localhost", "Origin: https://other.example"}, false, true},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> g(g_lock);
      g_handoffs.clear();
    }
    SysVars::SameOriginPolicy->SetbValue(c.sameOrigin);
    std::vector<std::string> lines = c.lines;
    lines.push_back("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==");
    std::string got = Exchange(Upgrade("/", lines));
    ASSERT_EQ(0u, got.rfind("HTTP/1.1 101 ", 0)) << c.lines[0];
    const std::string rest = got.substr(got.find("\r\n\r\n") + 4);
    if (c.handedOff) {
      EXPECT_EQ("", rest);
      EXPECT_EQ(1u, Handoffs().size());
    } else {
      EXPECT_EQ(std::string("\x88\x02\x0F\xA0", 4), rest);
      EXPECT_TRUE(Handoffs().empty());
    }
  }
}

TEST_F(Handshake, AProxyHeaderNamesTheClientOnlyWithAnAddress) {
  SysVars::ProxyIPHeader->SetsValue(" X-Forwarded-For ");
  struct Case {
    std::string line;
    std::string handoff;
  } cases[] = {
      {"x-forwarded-for: 203.0.113.9, 10.0.0.1", "player|203.0.113.9|127.0.0.1"},
      {"X-FORWARDED-FOR:2001:DB8::7", "player|2001:db8::7|127.0.0.1"},
      {"X-Forwarded-For: ::ffff:198.51.100.4", "player|198.51.100.4|127.0.0.1"},
      {"X-Forwarded-For: somebody", "player|127.0.0.1|"},
      {"X-Forwarded-For: 1.2.3.4:80", "player|127.0.0.1|"},
      {"X-Real-IP: 203.0.113.9", "player|127.0.0.1|"},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> g(g_lock);
      g_handoffs.clear();
    }
    Exchange(Upgrade("/", {"Host: localhost", "Origin: http://localhost", c.line,
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="}));
    EXPECT_EQ(std::vector<std::string>{c.handoff}, Handoffs()) << c.line;
  }
}

TEST_F(Handshake, EndlessLongOrSlowHeadersNeverReachTheUpgrade) {
  // The key after the 51st line is never read: a rogue connection.
  std::vector<std::string> many = {"Host: localhost", "Origin: http://localhost"};
  for (int i = 0; i < 60; ++i) many.push_back("X-Filler-" + std::to_string(i) + ": x");
  many.push_back("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==");
  EXPECT_EQ("", Exchange(Upgrade("/", many)));

  // A line over the length limit ends the connection.
  EXPECT_EQ("", Exchange(Upgrade("/", {"Host: localhost", "X-Long: " + std::string(WSServerEvents::kLineMax + 10, 'a'),
                                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="})));

  // Lines that trickle in past the handshake's time limit: the key comes too late.
  TestNetClient c;
  ASSERT_TRUE(c.Connect(port_));
  c.Send("GET / HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost\r\n");
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kHeaderMs + 1000)) {
    c.Send("X-Slow: x\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  c.Send("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  EXPECT_EQ("", c.ReadFor(10000));
  EXPECT_TRUE(c.PeerClosed());
  EXPECT_TRUE(Handoffs().empty());
}

// Connections that wait for their TLS handshake or their header are parked in the loop: they hold
// no thread of the listener, a client that comes after them all is answered at once, and each
// silent one is closed once its time is up (the loop then lets it go).
TEST_F(Handshake, WaitingClientsHoldNoThreadAndSilentOnesAreClosed) {
  TempDir certs;
  const TestCertificate cert = TestCertificate::SelfSigned(certs.path());
  auto tls = cert.ServerContext();
  platform::TcpServer secure;
  secure.Listener.Bindings = {{"127.0.0.1", 0}};
  secure.Listener.Tls = tls;
  secure.TlsHandshakeMs = kHeaderMs;
  WSServerEvents::Install(secure);
  secure.Start();

  constexpr size_t kSilent = 200;
  for (platform::TcpServer* server : {&server_, &secure}) {
    const bool overTls = server == &secure;
    const uint16_t port = server->Listener.Ports()[0];
    {
      std::lock_guard<std::mutex> g(g_lock);
      g_handoffs.clear();
    }
    std::vector<std::unique_ptr<TestNetClient>> silent;
    for (size_t i = 0; i < kSilent; ++i) {
      silent.push_back(std::make_unique<TestNetClient>());
      ASSERT_TRUE(silent.back()->Connect(port)) << i;
    }
    ASSERT_TRUE(WaitUntil([&] { return server->Loop.ConnectionCount() == kSilent; }))
        << server->Loop.ConnectionCount() << " of " << kSilent << " taken in, TLS " << overTls;
    EXPECT_LT(server->Listener.ThreadCount(), kSilent / 4) << "TLS " << overTls;

    TestWsClient late;
    ASSERT_TRUE(late.Connect(port, overTls));
    EXPECT_TRUE(late.WaitClosed(10000));  // the test's side lets it go
    EXPECT_EQ(std::vector<std::string>{"player|127.0.0.1|"}, Handoffs());

    for (auto& c : silent) {
      EXPECT_TRUE(c->WaitClosed(30000));
      EXPECT_EQ("", c->Leftover());
    }
    EXPECT_TRUE(WaitUntil([&] { return server->Loop.ConnectionCount() == 0; })) << server->Loop.ConnectionCount();
  }
  EXPECT_TRUE(log_.Errors().empty());
}

// A header that comes in pieces (the connection parks between them) is read whole: its lines
// split anywhere, a line end between its CR and its LF, the bytes after its empty line left for
// the side.
TEST_F(Handshake, AHeaderInPiecesIsReadAcrossSteps) {
  WSServerEvents::Player.Connect = [](platform::NetConnection& c, const std::string& ip, const std::string& proxy) {
    Record("player", ip, proxy);
    Record("after", std::string(c.Buffered()), "");
  };
  const std::string request = Upgrade("/", {"Host: localhost", "Origin: http://localhost",
                                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="}) +
                              "tail";
  TestNetClient c;
  ASSERT_TRUE(c.Connect(port_));
  // Cut after every CR, and in the middle of every line.
  std::vector<size_t> cuts;
  for (size_t at = 0, from = 0; (at = request.find('\r', from)) != std::string::npos; from = at + 2)
    cuts.insert(cuts.end(), {(from + at) / 2, at + 1});
  size_t sent = 0;
  for (size_t cut : cuts) {
    ASSERT_TRUE(c.Send(request.substr(sent, cut - sent)));
    sent = cut;
  }
  EXPECT_TRUE(Handoffs().empty());  // no header is whole before its empty line's LF
  ASSERT_TRUE(c.Send(request.substr(sent)));
  EXPECT_EQ(0u, c.ReadFor(10000).rfind("HTTP/1.1 101 ", 0));
  EXPECT_EQ((std::vector<std::string>{"player|127.0.0.1|", "after|tail|"}), Handoffs());
}

// A side's connect may give its thread a timer slack (the player side does, for a connection's
// long waits): the thread that ran the handshake's last step, the listener's or one of the loop's,
// gives it back, since it serves other connections and the loop's deadlines next.
TEST_F(Handshake, TheThreadThatHandsAConnectionOffKeepsNoTimerSlack) {
  static std::atomic<pid_t> handedOn{0};
  WSServerEvents::Player.Connect = [](platform::NetConnection&, const std::string&, const std::string&) {
    platform::SetTimerSlack(50'000'000);
    handedOn = static_cast<pid_t>(::syscall(SYS_gettid));
  };
  const std::string request = Upgrade("/", {"Host: localhost", "Origin: http://localhost",
                                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="});
  // Whole at once (the listener's thread may take it in its first step), and in two pieces (the
  // second comes to a parked connection: a step of the loop's).
  for (const size_t cut : {request.size(), request.size() / 2}) {
    handedOn = 0;
    TestNetClient c;
    ASSERT_TRUE(c.Connect(port_));
    ASSERT_TRUE(c.Send(request.substr(0, cut)));
    if (cut < request.size()) {
      ASSERT_TRUE(WaitUntil([&] { return server_.Loop.ConnectionCount() == 1; }));
      ASSERT_TRUE(c.Send(request.substr(cut)));
    }
    EXPECT_EQ(0u, c.ReadFor(10000).rfind("HTTP/1.1 101 ", 0));
    ASSERT_NE(0, handedOn.load());
    std::ifstream slack("/proc/" + std::to_string(handedOn.load()) + "/timerslack_ns");
    uint64_t ns = 0;
    ASSERT_TRUE(slack >> ns) << "thread " << handedOn.load();
    EXPECT_LT(ns, 1'000'000u) << "cut at " << cut;
  }
}

}  // namespace
