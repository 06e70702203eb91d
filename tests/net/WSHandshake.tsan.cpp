// The WebSocket handshake on a real listener, plain and over TLS, from several client threads at
// once: TLS handshakes and headers that come whole, in pieces or never, each read in steps that may
// run on any of the loop's threads (the connection parks between them), and a stop while many
// still wait for their handshake or header.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/WSServerEvents.h"
#include "platform/TcpServer.h"
#include "platform/TlsContext.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/TempDir.h"
#include "support/TestCertificate.h"
#include "support/TestWsClient.h"
#include "support/Waits.h"

namespace {
std::atomic<int> g_handedOff{0};
}  // namespace

TEST(WSHandshakeThreads, WholeSplitAndSilentHeadersThenAStopWhileTheyWait) {
  CreateSysVars();
  GlobalVar->SetRunning(true);
  const WSServerEvents::Side saved = WSServerEvents::Player;
  WSServerEvents::Player.Connect = [](platform::NetConnection&, const std::string&, const std::string&) {
    ++g_handedOff;
  };
  WSServerEvents::HeaderMs = 60000;  // the silent ones still wait when the server stops
  TempDir certs;
  const TestCertificate cert = TestCertificate::SelfSigned(certs.path());
  auto tls = cert.ServerContext();
  // Plain, then over TLS (whose handshake's flights are waited for in steps as well).
  for (const bool overTls : {false, true}) {
    g_handedOff = 0;
    platform::TcpServer server;
    server.Listener.Bindings = {{"127.0.0.1", 0}};
    if (overTls) server.Listener.Tls = tls;
    server.TlsHandshakeMs = 60000;
    WSServerEvents::Install(server);
    server.Start();
    const uint16_t port = server.Listener.Ports()[0];
    const std::string request =
        "GET / HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";

    constexpr int kThreads = 4, kRounds = 20;
    std::atomic<int> answered{0};
    std::vector<std::unique_ptr<TestNetClient>> silent[kThreads];
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
      clients.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) {
          silent[t].push_back(std::make_unique<TestNetClient>());
          silent[t].back()->Connect(port);
          TestNetClient c;
          if (!c.Connect(port) || (overTls && !c.StartTls())) continue;
          // Every other one in two pieces, split inside its header.
          const size_t cut = i % 2 ? request.size() / 2 : request.size();
          c.Send(request.substr(0, cut));
          if (cut < request.size()) c.Send(request.substr(cut));
          if (c.ReadFor(10000).rfind("HTTP/1.1 101 ", 0) == 0) ++answered;
        }
      });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(kThreads * kRounds, answered.load()) << "TLS " << overTls;
    EXPECT_EQ(kThreads * kRounds, g_handedOff.load()) << "TLS " << overTls;
    // The silent ones are parked in the loop when it stops: each is closed, and its wait freed.
    EXPECT_TRUE(WaitUntil([&] { return server.Loop.ConnectionCount() == kThreads * kRounds; }))
        << server.Loop.ConnectionCount() << ", TLS " << overTls;
    server.Stop();
    EXPECT_EQ(0u, server.Loop.ConnectionCount());
    for (auto& list : silent)
      for (auto& c : list) EXPECT_TRUE(c->WaitClosed(10000));
  }
  WSServerEvents::HeaderMs = WSServerEvents::kHeaderMs;
  WSServerEvents::Player = saved;
  GlobalVar->SetRunning(false);
  FreeSysVars();
}
