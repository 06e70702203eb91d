// The connection loop under a TcpServer: parked connections hold no thread, their steps come back
// for input, wakes and deadlines, one connection's steps keep its order, and a stop ends them all.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/LineServer.h"
#include "platform/TcpServer.h"
#include "platform/ThreadName.h"
#include "support/LineStep.h"
#include "support/TestNetClient.h"

using namespace platform;

TEST(ConnectionLoop, ParkedConnectionsHoldNoThreadAndComeBackForInputWakesAndDeadlines) {
  LineServer s(60000);
  std::vector<std::unique_ptr<TestNetClient>> clients;
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(clients.back()->Connect(s.Port()));
  }
  ASSERT_TRUE(s.WaitLive(clients.size()));
  // Every connection parked: the listener's threads go idle and end; the loop's workers are few.
  for (int i = 0; i < 2000 && s.server.Listener.ThreadCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, s.server.Listener.ThreadCount());
  EXPECT_EQ(clients.size(), s.server.Loop.ConnectionCount());

  // Input: each answered in its own step on a worker.
  for (size_t i = 0; i < clients.size(); ++i) ASSERT_TRUE(clients[i]->Send("line " + std::to_string(i) + "\n"));
  for (size_t i = 0; i < clients.size(); ++i) {
    const std::string want = "line " + std::to_string(i) + "\n";
    EXPECT_EQ(want, clients[i]->ReadFor(5000, want.size()));
  }
  // Wakes from another thread, twice each: every parked connection answers every wake once or
  // (two wakes before its step) once for both.
  {
    std::lock_guard<std::mutex> g(s.lock);
    for (NetConnection* c : s.live) c->Wake();
  }
  for (auto& c : clients) EXPECT_EQ("woken\n", c->ReadFor(5000, 6));
  EXPECT_EQ(0, s.overlap.load());
  EXPECT_LE(s.server.Loop.WorkerCount(), ConnectionLoop::kMinWorkers + clients.size());

  // The peers close: every connection's last step runs and it leaves the loop.
  clients.clear();
  ASSERT_TRUE(s.WaitLive(0));
  for (int i = 0; i < 2000 && s.server.Loop.ConnectionCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, s.server.Loop.ConnectionCount());
  EXPECT_EQ(100, s.disconnects.load());
}

TEST(ConnectionLoop, ADeadlineBringsTheNextStep) {
  LineServer s(150);
  TestNetClient c;
  ASSERT_TRUE(c.Connect(s.Port()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("late\n", c.ReadFor(5000, 5));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  // And again, parked anew after the step that answered it.
  EXPECT_EQ("late\n", c.ReadFor(5000, 5));
  ASSERT_TRUE(c.Send("x\n"));
  std::string got = c.ReadFor(5000, 2);
  while (got == "la" || got == "late\n") got = c.ReadFor(5000, 2);  // a time-out may come first
  EXPECT_EQ("x\n", got.substr(0, 2));
}

// A peer's last bytes and its end in one segment bring one event: the step that reads the bytes
// does not meet the end, and the connection must not park on it until its deadline (a console or
// player that sent a packet and closed stayed listed until the next keep-alive write).
TEST(ConnectionLoop, APeersEndThatCameWithItsLastBytesEndsTheConnectionAtOnce) {
  LineServer s(600000);
  for (const char* last : {"a whole line\n", "no line end", ""}) {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(s.Port()));
    ASSERT_TRUE(s.WaitLive(1));
    // Held back until the end is written, so that both leave in one segment.
    const int on = 1;
    ASSERT_EQ(0, ::setsockopt(c.Fd(), IPPROTO_TCP, TCP_CORK, &on, sizeof on));
    if (*last) {
      ASSERT_TRUE(c.Send(last));
    }
    ASSERT_EQ(0, ::shutdown(c.Fd(), SHUT_WR));
    EXPECT_TRUE(s.WaitLive(0)) << "last bytes: " << last;
  }
  EXPECT_EQ(3, s.disconnects.load());
}

TEST(ConnectionLoop, OneConnectionsStepsKeepTheirOrderWhileOthersRun) {
  LineServer s(60000);
  constexpr int kClients = 8, kLines = 300;
  std::vector<std::thread> threads;
  std::atomic<int> inOrder{0};
  for (int t = 0; t < kClients; ++t) {
    threads.emplace_back([&, t] {
      TestNetClient c;
      if (!c.Connect(s.Port())) return;
      std::string sent, want;
      for (int i = 0; i < kLines; ++i) want += std::to_string(t) + ":" + std::to_string(i) + "\n";
      // In pieces that split lines, so that steps find half lines and park on them.
      for (size_t at = 0; at < want.size(); at += 37) c.Send(std::string_view(want).substr(at, 37));
      if (c.ReadFor(20000, want.size()) == want) ++inOrder;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(kClients, inOrder.load());
  EXPECT_EQ(0, s.overlap.load());
}

// The owner names the loop's thread in the thread list right after the start: its id must be known
// by then, on every start (a restarted loop has a new thread).
TEST(ConnectionLoop, AStartedLoopsThreadIsKnown) {
  LineServer s(60000);
  for (int round = 0; round < 20; ++round) {
    const uint32_t id = s.server.Loop.LoopThreadId();
    ASSERT_NE(0u, id) << "round " << round;
    s.server.Stop();
    s.server.Start();
    EXPECT_NE(id, s.server.Loop.LoopThreadId()) << "round " << round;
  }
}

TEST(ConnectionLoop, StopEndsParkedAndBusyConnectionsAndLeavesNothing) {
  auto s = std::make_unique<LineServer>(60000);
  std::vector<std::unique_ptr<TestNetClient>> clients;
  for (int i = 0; i < 30; ++i) {
    clients.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(clients.back()->Connect(s->Port()));
  }
  ASSERT_TRUE(s->WaitLive(clients.size()));
  // Some in the middle of a line (their step waits for the rest in Fill), the others parked.
  for (int i = 0; i < 10; ++i) clients[i]->Send("half");
  s->server.Stop();
  EXPECT_EQ(30, s->disconnects.load());
  EXPECT_EQ(0u, s->server.Loop.ConnectionCount());
  EXPECT_EQ(0u, s->server.Loop.WorkerCount());
  for (auto& c : clients) EXPECT_TRUE(c->WaitClosed(2000));
}

// A thread's thread-local objects are destroyed after its body returns. A stop that returned on
// the pool's count alone let the program exit while a worker still destroyed them (the crypto
// library's per-thread state, freed under its exit clean-up): the stop returns once every thread
// that ran a step has ended whole. Each thread's last object takes a while to go, to show it.
namespace {
std::atomic<int> g_stepThreads{0}, g_stepThreadsGone{0};
struct SlowToGo {
  SlowToGo() { ++g_stepThreads; }
  ~SlowToGo() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ++g_stepThreadsGone;
  }
};
thread_local SlowToGo t_slowToGo;
}  // namespace

TEST(ConnectionLoop, StopReturnsOnceEveryThreadThatRanAStepHasEndedWhole) {
  auto s = std::make_unique<LineServer>(60000, [](ConnectionLoop& loop) {
    loop.OnStepDone = [](const char*) { (void)&t_slowToGo; };
  });
  std::vector<std::unique_ptr<TestNetClient>> clients;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(clients.back()->Connect(s->Port()));
  }
  ASSERT_TRUE(s->WaitLive(clients.size()));
  for (auto& c : clients) ASSERT_TRUE(c->Send("line\n"));
  for (auto& c : clients) ASSERT_EQ("line\n", c->ReadFor(5000, 5));
  ASSERT_GT(g_stepThreads.load(), 0);
  s->server.Stop();
  EXPECT_EQ(g_stepThreads.load(), g_stepThreadsGone.load());
}

TEST(ConnectionLoop, FarDeadlinesComeInRunsWithinTheirSlack) {
  // Every wait counts as far here: the deadlines of many connections are served in runs, each
  // step after its deadline and at most the slack (and a loaded machine's delay) after it.
  LineServer s(200, [](ConnectionLoop& loop) {
    loop.FarWaitMs = 100;
    loop.FarSlackMs = 150;
  });
  std::vector<std::unique_ptr<TestNetClient>> clients;
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(clients.back()->Connect(s.Port()));
  }
  ASSERT_TRUE(s.WaitLive(clients.size()));
  const auto start = std::chrono::steady_clock::now();
  for (auto& c : clients) EXPECT_EQ("late\n", c->ReadFor(10000, 5));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  // Input is answered at once, between the runs.
  ASSERT_TRUE(clients[7]->Send("x\n"));
  std::string got = clients[7]->ReadFor(5000, 2);
  while (got == "la" || got == "te" || got == "\nl" || got == "late\n") got = clients[7]->ReadFor(5000, 2);
  EXPECT_NE(std::string::npos, got.find("x\n")) << got;
  EXPECT_EQ(0, s.overlap.load());
}

TEST(ConnectionLoop, WorkersBeyondTheKeptOnesEndWhileAFewCarryTheSteps) {
  LineServer s(60000, [](ConnectionLoop& loop) { loop.WorkerIdleMs = 300; });
  std::vector<std::unique_ptr<TestNetClient>> clients;
  for (int i = 0; i < 64; ++i) {
    clients.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(clients.back()->Connect(s.Port()));
  }
  ASSERT_TRUE(s.WaitLive(clients.size()));
  // A burst, answered by whatever workers it takes.
  for (auto& c : clients) ASSERT_TRUE(c->Send("burst\n"));
  for (auto& c : clients) ASSERT_EQ("burst\n", c->ReadFor(5000, 6));
  // Then steady steps, one every 20 ms: the worker that went idle last takes each, so the others
  // stay idle and end (were the idle ones taken in turn, none would ever reach its idle time).
  bool fewLeft = false;
  for (int i = 0; i < 500 && !fewLeft; ++i) {
    const std::string line = "s" + std::to_string(i) + "\n";
    ASSERT_TRUE(clients[i % clients.size()]->Send(line));
    ASSERT_EQ(line, clients[i % clients.size()]->ReadFor(5000, line.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fewLeft = s.server.Loop.WorkerCount() <= ConnectionLoop::kMinWorkers + 1;
  }
  EXPECT_TRUE(fewLeft) << s.server.Loop.WorkerCount() << " workers";
  EXPECT_EQ(0, s.overlap.load());
}

TEST(ConnectionLoop, ABurstOfParksLeavesNoMoreRoomThanTheLoopKeeps) {
  // Three thousand parked connections woken at once park again together: the loop, asleep until its
  // first deadline a minute away, takes their notes in passes of hundreds or thousands. Each pass's
  // buffer grew to its burst and stayed so before (a long run kept every new peak).
  constexpr size_t kConnections = 3000;
  rlimit limit{};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
  if (limit.rlim_cur < 2 * kConnections + 256) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * kConnections + 256);
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2 * kConnections + 256) GTEST_SKIP() << "the descriptor limit is too low";
  }
  LineServer s(LineServer::Options{60000, 0, false, 100, nullptr});
  std::vector<std::unique_ptr<TestNetClient>> clients;
  for (size_t i = 0; i < kConnections; ++i) {
    clients.push_back(std::make_unique<TestNetClient>());
    ASSERT_TRUE(clients.back()->Connect(s.Port()));
  }
  ASSERT_TRUE(s.WaitLive(clients.size()));
  for (int round = 0; round < 3; ++round) {
    const int before = s.woken.load();
    {
      std::lock_guard<std::mutex> g(s.lock);
      for (NetConnection* c : s.live) c->Wake();
    }
    for (int i = 0; i < 4000 && s.woken.load() < before + static_cast<int>(kConnections); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A last park after the bursts: the loop's pass that takes it lets the burst's buffers go.
  ASSERT_TRUE(clients.front()->Send("last\n"));
  ASSERT_EQ("last\n", clients.front()->ReadFor(5000, 5));
  for (int i = 0; i < 2000 && s.server.Loop.NoteRoom() > 2 * ConnectionLoop::kKeptNotes; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::printf("largest pass of the loop: %zu notes\n", s.server.Loop.PeakNotes());
  if (s.server.Loop.PeakNotes() <= ConnectionLoop::kKeptNotes) GTEST_SKIP() << "the loop took the parks in small passes";
  EXPECT_LE(s.server.Loop.NoteRoom(), 2 * ConnectionLoop::kKeptNotes) << "peak pass " << s.server.Loop.PeakNotes();
}

// Whether the loop's state comes to hold within timeoutMs (looked at every millisecond).
static bool LoopStateWithin(const std::function<bool()>& holds, int timeoutMs) {
  for (int i = 0; i < timeoutMs; ++i) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return holds();
}

TEST(ConnectionLoop, LoopThreadsThatGiveTheLoopUpToAFullPoolAreNotKept) {
  // A step that blocks in the loop thread gets the loop taken over by a new thread; with the pool
  // full, the one that gave it up ends. It stayed listed, its stack kept, until the stop: a long run
  // with a full pool kept hundreds of ended threads an hour.
  TcpServer server;
  server.Loop.MaxWorkers = ConnectionLoop::kMinWorkers;
  server.Listener.Bindings = {{"127.0.0.1", 0}};
  server.OnExecute = [&](NetConnection& c) {
    if (!TakeLine(c)) return;
    // In the loop thread: held until another thread runs the loop.
    const uint32_t self = CurrentThreadId();
    const bool taken = server.Loop.LoopThreadId() == self &&
                       LoopStateWithin([&] { return server.Loop.LoopThreadId() != self; }, 10000);
    c.Write(taken ? "taken\n" : "other\n", 2000);
  };
  server.Start();
  TestNetClient client;
  ASSERT_TRUE(client.Connect(server.Listener.Ports()[0]));
  int takeovers = 0;
  for (int i = 0; i < 100 && takeovers < 12; ++i) {
    ASSERT_TRUE(client.Send("step\n"));
    const std::string answer = client.ReadFor(15000, 6);
    ASSERT_TRUE(answer == "taken\n" || answer == "other\n") << answer;
    if (answer == "taken\n") ++takeovers;
  }
  ASSERT_GE(takeovers, 12);
  // The first take-overs filled the pool; every thread since ended, and only the loop's own is listed.
  EXPECT_TRUE(LoopStateWithin([&] { return server.Loop.LoopThreadCount() == 1; }, 10000))
      << server.Loop.LoopThreadCount() << " loop threads listed after " << takeovers << " take-overs";
  EXPECT_LE(server.Loop.WorkerCount(), ConnectionLoop::kMinWorkers);
  server.Stop();
  EXPECT_EQ(0u, server.Loop.LoopThreadCount());
  EXPECT_EQ(0u, server.Loop.WorkerCount());
}
