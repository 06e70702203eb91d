// The connection gate and router on a real listener while the timer's sweep shuts idle
// connections down and the listener stops with clients still connected: admissions, refusals,
// records freed by their connections' threads and sweeps all touch the connection data at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "net/HTTPServerEvents.h"
#include "net/TConnectData.h"
#include "platform/HttpServer.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TSysVar.h"
#include "support/TestNetClient.h"

namespace {
std::atomic<uint32_t> g_gate_tick{0};
uint32_t GateTick() { return g_gate_tick.load(); }
}  // namespace

TEST(GateThreads, AdmissionsRefusalsSweepsAndStopTogether) {
  CreateSysVars();
  SysVars::MaxHTTPConnectionsIP->SetiValue(3);
  SysVars::ConnectionSweep->SetiValue(1);
  ConnectData->SetTickSource(GateTick);
  {
    platform::HttpServer server;
    server.Listener.Bindings = {{"127.0.0.1", 0}};
    server.KeepAlive = true;
    server.OnConnect = &HTTPServerEvents::OnConnect;
    server.OnFirstLine = &HTTPServerEvents::OnFirstLine;
    server.OnCommandGet = &HTTPServerEvents::OnCommandGet;
    server.OnDisconnect = &HTTPServerEvents::OnDisconnect;
    server.Start();
    const uint16_t port = server.Listener.Ports()[0];

    std::atomic<bool> stop{false};
    std::thread sweeper([&] {
      while (!stop) {
        g_gate_tick += 20000;
        ConnectData->KillIdleHTTP();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 6; ++t) {
      clients.emplace_back([&, t] {
        const std::string source = "127.0.0." + std::to_string(1 + t % 3);
        for (int i = 0; i < 15; ++i) {
          TestNetClient c;
          if (!c.Connect(port, source)) continue;
          const char* path = i % 4 == 0 ? "/admin" : "/";
          TestHttpResponse r;
          for (int k = 0; k < 5 && c.Exchange(std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &r, 3000); ++k) {
            if (r.Status == 429) break;
            ++answered;
          }
        }
      });
    }
    for (auto& c : clients) c.join();
    // Some still open while the listener stops.
    std::vector<std::unique_ptr<TestNetClient>> open;
    for (int i = 0; i < 6; ++i) {
      open.push_back(std::make_unique<TestNetClient>());
      if (open.back()->Connect(port, "127.0.0.4")) open.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    server.Stop();
    stop = true;
    sweeper.join();
    EXPECT_GT(answered.load(), 0);
  }
  EXPECT_EQ(0u, ConnectData->HTTPCount());
  ConnectData->ClearHTTPRejects();
  ConnectData->SetTickSource(nullptr);
  FreeSysVars();
}
