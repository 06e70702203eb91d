// Player sessions under threads: packets queued from several threads at once while the
// connections' own threads write them, a session taken over again and again by new connections,
// and connections ending while others queue to their sessions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "base/Json.h"
#include "net/TConnectData.h"
#include "net/WSServerEvents.h"
#include "platform/TcpServer.h"
#include "sessions/PlayerTransport.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/TestWsClient.h"

namespace {

// The session's answer (the client texts come before it).
TPacket Start(TestWsClient& c) {
  c.SendText(ClientPacket("Session", "", 1, {{"PC", "00000000"}, {"Version", "7.33"}, {"SitePassword", ""}}));
  for (int i = 0; i < 5; ++i) {
    TPacket p = ParseJsonObject(c.ReadText(30000));
    if (p.Value("Command") == "Session" || p.empty()) return p;
  }
  return {};
}

}  // namespace

TEST(PlayerSessionThreads, QueuesTakeoversAndDisconnectsTogether) {
  CapturedLog log;
  CreateSysVars();
  GlobalVar->SetRunning(true);
  WSServerEvents::Side saved = WSServerEvents::Player;
  WSServerEvents::Player = {&PlayerConnect, &PlayerExecute, &PlayerDisconnect};
  {
    platform::TcpServer server;
    server.Listener.Bindings = {{"127.0.0.1", 0}};
    WSServerEvents::Install(server);
    server.Start();
    const uint16_t port = server.Listener.Ports()[0];

    constexpr int kStable = 2, kProducers = 4, kPerProducer = 200;
    std::vector<std::unique_ptr<TestWsClient>> clients;
    std::vector<std::string> ids;
    for (int i = 0; i < kStable; ++i) {
      clients.push_back(std::make_unique<TestWsClient>());
      ASSERT_TRUE(clients.back()->Connect(port));
      ids.push_back(Start(*clients.back()).Value("ID"));
    }
    auto moving = std::make_unique<TestWsClient>();
    ASSERT_TRUE(moving->Connect(port));
    TPacket movingReply = Start(*moving);
    const std::string movingID = movingReply.Value("ID"), movingKey = movingReply.Value("ReconKey");

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
      threads.emplace_back([&, p] {
        for (int n = 0; n < kPerProducer; ++n) {
          for (const std::string& id : ids) {
            DXHold<TPlayerSession> s(PlayerSessions->GetKeyObject(id));
            if (!s) continue;
            while (s->QueueCount() > 500) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            s->SendMessage(std::to_string(p), std::to_string(n), "", "");
          }
          DXHold<TPlayerSession> m(PlayerSessions->GetKeyObject(movingID));
          if (m) m->SendMessage("moving", std::to_string(n), "", "");
        }
      });
    }
    // The moving session changes connections while packets are queued for it.
    threads.emplace_back([&] {
      int64_t pnum = 2;
      for (int i = 0; i < 15; ++i) {
        auto next = std::make_unique<TestWsClient>();
        if (!next->Connect(port)) continue;
        next->SendText(ClientPacket("Reconnect", movingID, pnum++, {{"ReconKey", movingKey}}));
        // Until the takeover is confirmed or refused; the server's Pings must not keep this
        // waiting forever, so the wait has an end of its own.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
          auto f = next->ReadFrame(30000);
          if (!f || f->Payload == "{\"Command\":\"RefreshTables\"}") break;
        }
        moving = std::move(next);  // the replaced client goes
      }
    });
    std::vector<int> counts(kStable, 0);
    std::vector<std::thread> readers;
    for (int i = 0; i < kStable; ++i) {
      readers.emplace_back([&, i] {
        std::map<std::string, int> last;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (counts[i] < kProducers * kPerProducer && std::chrono::steady_clock::now() < end) {
          auto f = clients[i]->ReadFrame(60000);
          if (!f) break;
          TPacket packet = ParseJsonObject(f->Payload);
          // Pings and the lobby that lurkers get.
          if (packet.Value("Command") != "Message") continue;
          const int n = std::stoi(packet.Value("Text"));
          auto it = last.find(packet.Value("Title"));
          // Each producer's packets arrive in the order it queued them.
          if (it != last.end()) {
            EXPECT_EQ(it->second + 1, n);
          }
          last[packet.Value("Title")] = n;
          ++counts[i];
        }
      });
    }
    for (auto& t : threads) t.join();
    for (auto& t : readers) t.join();
    for (int i = 0; i < kStable; ++i) EXPECT_EQ(kProducers * kPerProducer, counts[i]);
    clients.clear();
    moving.reset();
    server.Stop();
    EXPECT_EQ(0u, ConnectData->TCPCount());
  }
  EXPECT_EQ(3, PlayerSessions->Count());
  PlayerSessions->Clear(true);
  WSServerEvents::Player = saved;
  GlobalVar->SetRunning(false);
  FreeSysVars();
  for (const std::string& e : log.Errors()) EXPECT_EQ(std::string::npos, e.find("error")) << e;
}
