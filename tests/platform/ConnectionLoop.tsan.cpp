// The connection loop's threads against each other: wakes from several threads, input, shut-downs
// from a sweeper and peers that leave, all while steps park and resume on the workers, then a stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/LineServer.h"
#include "platform/TcpServer.h"
#include "support/LineStep.h"
#include "support/TestNetClient.h"

using namespace platform;

TEST(ConnectionLoopThreads, WakesInputShutdownsAndStop) {
  std::mutex lock;
  std::vector<NetConnection*> live;
  struct Registered : ConnectionData {
    std::mutex& lock;
    std::vector<NetConnection*>& live;
    NetConnection* conn;
    uint64_t steps = 0;  // the step's own: one connection's steps never overlap
    Registered(std::mutex& l, std::vector<NetConnection*>& v, NetConnection* c) : lock(l), live(v), conn(c) {
      std::lock_guard<std::mutex> g(lock);
      live.push_back(conn);
    }
    ~Registered() override {
      std::lock_guard<std::mutex> g(lock);
      std::erase(live, conn);
    }
  };
  std::atomic<int> disconnects{0}, connects{0};
  TcpServer server;
  server.Listener.Bindings = {{"127.0.0.1", 0}};
  server.Listener.IdleThreadMs = 20;
  server.OnConnect = [&](NetConnection& c) {
    ++connects;
    c.Data = std::make_unique<Registered>(lock, live, &c);
  };
  server.OnExecute = [](NetConnection& c) {
    ++static_cast<Registered&>(*c.Data).steps;
    if (!c.Buffered().empty()) {
      c.Write(c.Buffered(), 2000);
      c.ClearInput();
      return;
    }
    switch (c.WaitInput(DeadlineAfter(30))) {
      case WaitResult::Parked:
        return;
      case WaitResult::Woken:
        c.Write("w", 2000);
        return;
      case WaitResult::Timeout:
        return;
      case WaitResult::Input:
        if (c.Fill(DeadlineAfter(2000)) != IoResult::Ok) c.Shutdown();
        return;
    }
  };
  server.OnDisconnect = [&](NetConnection&) { ++disconnects; };
  server.Start();
  const uint16_t port = server.Listener.Ports()[0];

  std::atomic<bool> stop{false};
  std::vector<std::thread> wakers;
  for (int w = 0; w < 3; ++w) {
    wakers.emplace_back([&, w] {
      std::mt19937 rng(w);
      while (!stop) {
        {
          std::lock_guard<std::mutex> g(lock);
          if (!live.empty()) {
            NetConnection* c = live[rng() % live.size()];
            if (w == 0 && rng() % 8 == 0)
              c->Shutdown();
            else
              c->Wake();
          }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
  }
  std::vector<std::thread> clients;
  std::atomic<int> echoed{0};
  for (int t = 0; t < 6; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        TestNetClient c;
        if (!c.Connect(port)) continue;
        for (int k = 0; k < 5; ++k) {
          if (!c.Send("e")) break;
          const std::string got = c.ReadAvailable(500);
          if (got.find('e') != std::string::npos) ++echoed;
        }
      }
    });
  }
  for (auto& c : clients) c.join();
  std::vector<std::unique_ptr<TestNetClient>> open;
  for (int i = 0; i < 20; ++i) {
    open.push_back(std::make_unique<TestNetClient>());
    open.back()->Connect(port);
  }
  for (int i = 0; i < 400 && connects.load() < 110; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  server.Stop();
  stop = true;
  for (auto& w : wakers) w.join();
  EXPECT_GT(echoed.load(), 0);
  EXPECT_EQ(connects.load(), disconnects.load());
  EXPECT_TRUE(live.empty());
  EXPECT_EQ(0u, server.Loop.ConnectionCount());
  for (auto& c : open) EXPECT_TRUE(c->WaitClosed(2000));
}

// The worker pool against the loop: a capped pool whose extra workers end between bursts and start
// again, deadlines served in runs (near and far ones), input and wakes, all while each connection's
// lines come back whole and in order and its steps never overlap.
TEST(ConnectionLoopThreads, WorkersEndAndStartAgainWhileDeadlinesComeInRuns) {
  // Near and far waits by turns: both kinds of deadline fall due while input comes. The wakes and
  // the late steps are only counted, so that each client reads back nothing but its lines.
  LineServer::Options options;
  options.waitMs = 25;
  options.nearWaitMs = 5;
  options.tell = false;
  options.listenerIdleMs = 20;
  options.setUp = [](ConnectionLoop& loop) {
    loop.MaxWorkers = 3;
    loop.WorkerIdleMs = 40;
    loop.FarWaitMs = 15;
    loop.FarSlackMs = 20;
  };
  LineServer s(options);
  auto& server = s.server;
  const uint16_t port = s.Port();

  std::atomic<bool> stop{false};
  std::atomic<size_t> mostWorkers{0};
  std::thread watcher([&] {
    std::mt19937 rng(7);
    while (!stop) {
      mostWorkers = std::max(mostWorkers.load(), server.Loop.WorkerCount());
      {
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.live.empty()) s.live[rng() % s.live.size()]->Wake();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });

  constexpr int kClientsPerThread = 4;
  std::atomic<int> outOfOrder{0}, answered{0};
  auto burst = [&](int round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        std::vector<std::unique_ptr<TestNetClient>> clients;
        for (int i = 0; i < kClientsPerThread; ++i) {
          clients.push_back(std::make_unique<TestNetClient>());
          if (!clients.back()->Connect(port)) return;
        }
        for (int k = 0; k < 6; ++k) {
          for (int i = 0; i < kClientsPerThread; ++i) {
            // Two lines in one send: the second waits in the buffer for the step after the first.
            const std::string a = "r" + std::to_string(round) + "t" + std::to_string(t) + "c" + std::to_string(i) + "k" +
                                  std::to_string(k);
            const std::string both = a + "a\n" + a + "b\n";
            if (!clients[i]->Send(both)) return;
            const std::string got = clients[i]->ReadFor(10000, both.size());
            if (got == both)
              ++answered;
            else
              ++outOfOrder;
          }
        }
      });
    }
    for (auto& th : threads) th.join();
  };
  burst(0);
  // Quiet long enough for the workers past the kept ones to end, then another burst starts them.
  for (int i = 0; i < 400 && server.Loop.WorkerCount() > ConnectionLoop::kMinWorkers; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const size_t keptBetween = server.Loop.WorkerCount();
  burst(1);

  // Some connections parked on their deadlines at the stop.
  std::vector<std::unique_ptr<TestNetClient>> open;
  for (int i = 0; i < 8; ++i) {
    open.push_back(std::make_unique<TestNetClient>());
    open.back()->Connect(port);
  }
  for (int i = 0; i < 400 && s.connects.load() < 40; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Their waits run out (the bursts' clients may answer too fast for any).
  for (int i = 0; i < 400 && s.late.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  server.Stop();
  stop = true;
  watcher.join();

  EXPECT_EQ(0, outOfOrder.load());
  EXPECT_EQ(2 * 4 * kClientsPerThread * 6, answered.load());
  EXPECT_GT(s.late.load(), 0);
  EXPECT_LE(keptBetween, ConnectionLoop::kMinWorkers);
  EXPECT_LE(mostWorkers.load(), 3u);
  EXPECT_EQ(s.connects.load(), s.disconnects.load());
  EXPECT_TRUE(s.live.empty());
  EXPECT_EQ(0, s.overlap.load());
  EXPECT_EQ(0u, server.Loop.ConnectionCount());
  EXPECT_EQ(0u, server.Loop.WorkerCount());
  for (auto& c : open) EXPECT_TRUE(c->WaitClosed(2000));
}

// Input steps may run in the loop's own thread; one that blocks there must not hold the loop: the
// other connections are answered while it blocks, again and again (each blocker is taken over
// from in turn), and a stop after it leaves nothing behind.
TEST(ConnectionLoopThreads, StepsThatBlockInTheLoopThreadDoNotHoldTheOthers) {
  std::atomic<bool> release{false};
  std::atomic<int> blocked{0};
  TcpServer server;
  server.Listener.Bindings = {{"127.0.0.1", 0}};
  server.OnExecute = [&](NetConnection& c) {
    const std::optional<std::string> line = TakeLine(c);
    if (!line) return;
    if (*line == "block\n") {
      ++blocked;
      for (int i = 0; i < 20000 && !release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      c.Write("released\n", 2000);
      return;
    }
    c.Write(*line, 2000);
  };
  server.Start();
  const uint16_t port = server.Listener.Ports()[0];

  std::vector<std::unique_ptr<TestNetClient>> blockers, others;
  for (int i = 0; i < 3; ++i) {
    blockers.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(blockers.back()->Connect(port));
  }
  for (int i = 0; i < 8; ++i) {
    others.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(others.back()->Connect(port));
  }
  // Each blocker blocks in turn, the others are answered meanwhile, round after round.
  for (size_t b = 0; b < blockers.size(); ++b) {
    ASSERT_TRUE(blockers[b]->Send("block\n"));
    for (int i = 0; i < 2000 && blocked.load() <= static_cast<int>(b); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(static_cast<int>(b) + 1, blocked.load());
    for (int round = 0; round < 5; ++round) {
      for (size_t i = 0; i < others.size(); ++i)
        ASSERT_TRUE(others[i]->Send(std::to_string(b) + ":" + std::to_string(round) + ":" + std::to_string(i) + "\n"));
      for (size_t i = 0; i < others.size(); ++i) {
        const std::string want = std::to_string(b) + ":" + std::to_string(round) + ":" + std::to_string(i) + "\n";
        ASSERT_EQ(want, others[i]->ReadFor(10000, want.size())) << "blocker " << b << " round " << round;
      }
    }
  }
  EXPECT_FALSE(release.load());
  release = true;
  for (auto& b : blockers) EXPECT_EQ("released\n", b->ReadFor(10000, 9));
  // Still answered after the blocks, by whichever thread runs the loop now.
  for (size_t i = 0; i < others.size(); ++i) {
    ASSERT_TRUE(others[i]->Send("after\n"));
    EXPECT_EQ("after\n", others[i]->ReadFor(10000, 6));
  }
  server.Stop();
  EXPECT_EQ(0u, server.Loop.ConnectionCount());
  EXPECT_EQ(0u, server.Loop.WorkerCount());
}
