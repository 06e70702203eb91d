// HTTP connections on the connection loop: kept-alive clients whose requests come in pieces and
// with pauses, so that each connection parks between its requests and resumes on whichever worker
// is free; handlers that block a worker; idle time-outs from the loop's timers; then a stop while
// connections are parked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpServer.h"
#include "support/TestNetClient.h"

using namespace platform;

namespace {

// Waits for a condition with a generous deadline (the machine may be loaded).
template <typename F>
bool WaitUntil(F done, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

TEST(HttpLoopThreads, KeptAliveClientsParkBetweenRequestsAndAStopEndsThem) {
  struct Counted : ConnectionData {
    std::atomic<int>& live;
    int requests = 0;  // the steps' own: one connection's requests never overlap
    explicit Counted(std::atomic<int>& l) : live(l) { ++live; }
    ~Counted() override { --live; }
  };
  std::atomic<int> live{0}, disconnects{0}, answered{0};
  HttpServer server;
  server.Listener.Bindings = {{"127.0.0.1", 0}};
  server.Listener.IdleThreadMs = 50;
  server.HeadTimeoutMs = 10000;
  server.IdleTimeoutMs = 10000;
  server.OnConnect = [&](NetConnection& c) {
    c.Data = std::make_unique<Counted>(live);
    return true;
  };
  server.OnCommandGet = [&](NetConnection& c, const HttpRequest& req, HttpResponse& resp) {
    auto& counted = static_cast<Counted&>(*c.Data);
    ++counted.requests;
    // A slow handler holds its worker only; the others go on.
    if (req.Document == "/slow") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    resp.ContentType = "text/plain";
    resp.ContentText = req.Document + " " + std::to_string(counted.requests);
    ++answered;
  };
  server.OnDisconnect = [&](NetConnection&) { ++disconnects; };
  server.Start();
  const uint16_t port = server.Listener.Ports()[0];

  constexpr int kClients = 24;
  constexpr int kRounds = 6;
  std::vector<std::unique_ptr<TestNetClient>> clients(kClients);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      clients[i] = std::make_unique<TestNetClient>();
      TestNetClient& c = *clients[i];
      if (!c.Connect(port)) {
        ++failures;
        return;
      }
      for (int round = 1; round <= kRounds; ++round) {
        const std::string document = (i + round) % 5 == 0 ? "/slow" : "/r" + std::to_string(i);
        const std::string request = "GET " + document + " HTTP/1.1\r\nHost: x\r\n\r\n";
        // Half the requests come in two pieces: the connection parks with half a head.
        TestHttpResponse r;
        bool ok;
        if (round % 2 == 0) {
          ok = c.Send(request.substr(0, 10));
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          ok = ok && c.Send(request.substr(10)) && c.ReadResponse(&r, 20000);
        } else {
          ok = c.Exchange(request, &r, 20000);
        }
        if (!ok || r.Status != 200 || r.Body != document + " " + std::to_string(round)) ++failures;
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + (i % 3)));
      }
      // Two requests in one piece: both answered in order on one step.
      TestHttpResponse a, b;
      if (!c.Send("GET /p1 HTTP/1.1\r\nHost: x\r\n\r\nGET /p2 HTTP/1.1\r\nHost: x\r\n\r\n") ||
          !c.ReadResponse(&a, 20000) || !c.ReadResponse(&b, 20000) ||
          a.Body != "/p1 " + std::to_string(kRounds + 1) || b.Body != "/p2 " + std::to_string(kRounds + 2))
        ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(kClients * (kRounds + 2), answered.load());

  // Every client is kept alive and idle: each connection is parked in the loop, none holds a
  // thread of the listener (its idle connection threads end).
  EXPECT_EQ(static_cast<size_t>(kClients), server.Loop.ConnectionCount());
  EXPECT_TRUE(WaitUntil([&] { return server.Listener.ThreadCount() == 0; })) << server.Listener.ThreadCount();
  EXPECT_EQ(kClients, live.load());

  // A few leave; their connections end by the loop's watch of the socket.
  for (int i = 0; i < 4; ++i) clients[i]->Close();
  EXPECT_TRUE(WaitUntil([&] { return disconnects.load() == 4; }));

  server.Stop();
  EXPECT_EQ(kClients, disconnects.load());
  EXPECT_EQ(0, live.load());
  EXPECT_EQ(0u, server.Loop.ConnectionCount());
  for (int i = 4; i < kClients; ++i) EXPECT_TRUE(clients[i]->WaitClosed(5000));
}

TEST(HttpLoopThreads, IdleAndHeadTimeOutsComeFromTheLoop) {
  std::atomic<int> disconnects{0};
  HttpServer server;
  server.Listener.Bindings = {{"127.0.0.1", 0}};
  server.HeadTimeoutMs = 300;
  server.IdleTimeoutMs = 300;
  server.LingerMs = 100;
  server.Loop.FarWaitMs = 100000;  // the time-outs here are near: served without the wide slack
  server.OnCommandGet = [](NetConnection&, const HttpRequest&, HttpResponse& resp) { resp.ContentText = "ok"; };
  server.OnDisconnect = [&](NetConnection&) { ++disconnects; };
  server.Start();
  const uint16_t port = server.Listener.Ports()[0];

  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      TestNetClient c;
      if (!c.Connect(port)) {
        ++failures;
        return;
      }
      TestHttpResponse r;
      if (!c.Exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n", &r, 20000) || r.Status != 200) ++failures;
      if (i % 2 == 0) {
        // Half a head, then nothing: 408 once the head's time is up.
        c.Send("GET / HT");
        if (!c.ReadResponse(&r, 20000) || r.Status != 408) ++failures;
      }
      // Idle after its answer (or after the 408): closed without a word.
      if (!c.WaitClosed(20000)) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_TRUE(WaitUntil([&] { return disconnects.load() == 8; }));
  EXPECT_TRUE(WaitUntil([&] { return server.Loop.ConnectionCount() == 0; }));
  server.Stop();
}

TEST(HttpLoopThreads, HalfSentHeadsWaitInTheLoopAndHoldNoThread) {
  HttpServer server;
  server.Listener.Bindings = {{"127.0.0.1", 0}};
  server.Listener.IdleThreadMs = 50;
  server.HeadTimeoutMs = 60000;  // far beyond the test: only a park lets their threads go
  server.OnCommandGet = [](NetConnection&, const HttpRequest& req, HttpResponse& resp) { resp.ContentText = req.Document; };
  server.Start();
  const uint16_t port = server.Listener.Ports()[0];

  constexpr int kClients = 40;
  std::vector<std::unique_ptr<TestNetClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(clients.back()->Connect(port));
    ASSERT_TRUE(clients.back()->Send("GET /h" + std::to_string(i) + " HT"));
  }
  EXPECT_TRUE(WaitUntil([&] { return server.Loop.ConnectionCount() == kClients; })) << server.Loop.ConnectionCount();
  EXPECT_TRUE(WaitUntil([&] { return server.Listener.ThreadCount() == 0; }, 5000)) << server.Listener.ThreadCount();
  EXPECT_LE(server.Loop.WorkerCount(), ConnectionLoop::kMinWorkers + std::thread::hardware_concurrency() + 1);

  // A whole request meanwhile is answered, and each half head, once its rest comes.
  TestNetClient other;
  TestHttpResponse r;
  ASSERT_TRUE(other.Connect(port));
  ASSERT_TRUE(other.Exchange("GET /whole HTTP/1.1\r\nHost: x\r\n\r\n", &r, 20000));
  EXPECT_EQ("/whole", r.Body);
  for (int i = 0; i < kClients; ++i) {
    ASSERT_TRUE(clients[i]->Send("TP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(clients[i]->ReadResponse(&r, 20000));
    EXPECT_EQ("/h" + std::to_string(i), r.Body);
  }
  server.Stop();
}
