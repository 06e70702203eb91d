// The listener's threads under load: many clients at once, connections shut down from another
// thread while their owners read, and a stop while requests are in flight.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/HttpServer.h"
#include "support/TestNetClient.h"

using namespace platform;

TEST(NetServerThreads, ConcurrentClientsSweepsAndStop) {
  std::mutex lock;
  std::set<NetConnection*> live;  // what a sweeper sees: connections it may shut down
  HttpServer server;
  server.Listener.Bindings = {{"127.0.0.1", 0}};
  server.HeadTimeoutMs = 2000;
  server.IdleTimeoutMs = 2000;
  struct Registered : ConnectionData {
    std::mutex& lock;
    std::set<NetConnection*>& live;
    NetConnection* conn;
    Registered(std::mutex& l, std::set<NetConnection*>& s, NetConnection* c) : lock(l), live(s), conn(c) {
      std::lock_guard<std::mutex> g(lock);
      live.insert(conn);
    }
    ~Registered() override {
      std::lock_guard<std::mutex> g(lock);
      live.erase(conn);
    }
  };
  std::atomic<uint64_t> received{0};
  struct Counter : ConnectionIntercept {
    std::atomic<uint64_t>& total;
    explicit Counter(std::atomic<uint64_t>& t) : total(t) {}
    void OnReceive(size_t n) override { total += n; }
    void OnSend(size_t) override {}
  } counter(received);
  server.OnConnect = [&](NetConnection& c) {
    c.Intercept = &counter;
    c.Data = std::make_unique<Registered>(lock, live, &c);
    return true;
  };
  server.OnCommandGet = [](NetConnection&, const HttpRequest& req, HttpResponse& resp) { resp.ContentText = req.Document; };
  server.Start();
  const uint16_t port = server.Listener.Ports()[0];

  std::atomic<bool> stop{false};
  std::thread sweeper([&] {
    while (!stop) {
      {
        std::lock_guard<std::mutex> g(lock);
        if (!live.empty()) (*live.begin())->Shutdown();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        TestNetClient c;
        if (!c.Connect(port)) continue;
        std::string path = "/" + std::to_string(t) + "-" + std::to_string(i);
        c.Send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\nGET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        TestHttpResponse r;
        while (c.ReadResponse(&r, 2000) && r.Body == path) ++answered;
      }
    });
  }
  for (auto& c : clients) c.join();
  // Requests in flight while the server stops.
  std::vector<std::unique_ptr<TestNetClient>> idle;
  for (int i = 0; i < 20; ++i) {
    idle.push_back(std::make_unique<TestNetClient>());
    idle.back()->Connect(port);
  }
  server.Stop();
  stop = true;
  sweeper.join();
  EXPECT_GT(answered.load(), 0);
  EXPECT_GT(received.load(), 0u);
  EXPECT_TRUE(live.empty());
  for (auto& c : idle) EXPECT_TRUE(c->WaitClosed(2000));
}

// The pool under churn: short connections from several clients while parked threads time out
// (a tiny idle time makes a thread's leaving race the accept threads' hand-over), two accept
// threads per binding, and a stop at the end with threads parked and serving.
TEST(NetServerThreads, ParkedThreadsUnderChurnAndStop) {
  TcpListener listener;
  listener.Bindings = {{"127.0.0.1", 0}};
  listener.AcceptThreadsPerBinding = 2;
  listener.IdleThreadMs = 1;
  std::atomic<int> served{0};
  listener.OnConnection = [&](NetConnection& c) {
    ++served;
    c.Write("ok", 1000);
  };
  listener.Start();
  const uint16_t port = listener.Ports()[0];
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 6; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        TestNetClient c;
        if (!c.Connect(port)) continue;
        if (c.ReadFor(20000, 2) == "ok") ++answered;
      }
    });
  }
  for (auto& c : clients) c.join();
  std::vector<std::unique_ptr<TestNetClient>> open;
  for (int i = 0; i < 10; ++i) {
    open.push_back(std::make_unique<TestNetClient>());
    open.back()->Connect(port);
  }
  listener.Stop();
  EXPECT_EQ(answered.load(), 240);
  EXPECT_GE(served.load(), 240);
  EXPECT_EQ(0u, listener.ThreadCount());
  EXPECT_EQ(0u, listener.ConnectionCount());
}

// Wakers on several threads against an owner that waits, is woken, and at last closes the
// connection (its wake-up descriptor with it) while they still call Wake().
TEST(NetServerThreads, WakesFromManyThreadsWhileTheOwnerWaitsAndCloses) {
  for (int round = 0; round < 20; ++round) {
    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    NetConnection conn(fds[0], nullptr);
    ASSERT_TRUE(conn.ClaimOwner());
    std::atomic<bool> stop{false};
    std::vector<std::thread> wakers;
    for (int w = 0; w < 3; ++w)
      wakers.emplace_back([&] {
        while (!stop.load()) {
          conn.Wake();
          std::this_thread::yield();
        }
      });
    int woken = 0;
    while (woken < 50)
      if (conn.WaitInput(DeadlineAfter(5000)) == WaitResult::Woken) ++woken;
    conn.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
    for (auto& t : wakers) t.join();
    ::close(fds[1]);
  }
}
