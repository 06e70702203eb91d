#pragma once
// A line server on a TcpServer's connection loop, for the loop's tests: each step answers one whole
// line with "<line>\n"; without one, it waits for input until a deadline, parked. A wake makes it
// write "woken\n", and a step that comes at or after the deadline of the last one's wait, with
// nothing to read, writes "late\n" (with Options::tell off it only counts both, so that the peer
// reads nothing but its own lines back). A step's wait parks it: the next step runs when the wait
// is over.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/TcpServer.h"

struct LineServer {
  struct Options {
    int waitMs = 60000;
    int nearWaitMs = 0;  // when set, the waits take it and waitMs by turns (near and far deadlines)
    bool tell = true;    // "late\n" and "woken\n" go to the peer
    int listenerIdleMs = 100;
    std::function<void(platform::ConnectionLoop&)> setUp;  // before the start
  };

  platform::TcpServer server;
  std::mutex lock;
  std::vector<platform::NetConnection*> live;
  std::atomic<int> connects{0}, disconnects{0};
  std::atomic<int> overlap{0};  // steps of one connection that ran at once
  std::atomic<int> late{0}, woken{0};
  struct InStep : platform::ConnectionData {
    std::atomic<bool> busy{false};
    // The steps' own, unguarded: under ThreadSanitizer two steps of one connection at once are a race.
    uint64_t steps = 0;
    bool farWait = false;
    std::optional<platform::Deadline> waitEnds;
  };

  explicit LineServer(int waitMs, const std::function<void(platform::ConnectionLoop&)>& setUp = nullptr)
      : LineServer(Options{waitMs, 0, true, 100, setUp}) {}
  explicit LineServer(const Options& options) {
    using namespace platform;
    if (options.setUp) options.setUp(server.Loop);
    server.Listener.Bindings = {{"127.0.0.1", 0}};
    server.Listener.IdleThreadMs = options.listenerIdleMs;
    server.OnConnect = [this](NetConnection& c) {
      ++connects;
      c.Data = std::make_unique<InStep>();
      std::lock_guard<std::mutex> g(lock);
      live.push_back(&c);
    };
    server.OnExecute = [this, options](NetConnection& c) {
      auto& step = static_cast<InStep&>(*c.Data);
      // Relaxed: the flag sees steps that overlap without ordering those that follow each other,
      // which is the loop's own work (and ThreadSanitizer's to check).
      if (step.busy.exchange(true, std::memory_order_relaxed)) ++overlap;
      struct Leave {
        std::atomic<bool>& busy;
        ~Leave() { busy.store(false, std::memory_order_relaxed); }
      } leave{step.busy};
      ++step.steps;
      if (step.waitEnds && NetClock::now() >= *step.waitEnds && c.Buffered().empty() && !c.InputReady()) {
        ++late;
        if (options.tell) c.Write("late\n", 2000);
      }
      step.waitEnds.reset();
      std::string_view have = c.Buffered();
      if (size_t lf = have.find('\n'); lf != std::string_view::npos) {
        const std::string line(have.substr(0, lf + 1));
        c.Consume(lf + 1);
        c.Write(line, 2000);
        return;
      }
      step.farWait = !step.farWait;
      step.waitEnds = DeadlineAfter(options.nearWaitMs && !step.farWait ? options.nearWaitMs : options.waitMs);
      switch (c.WaitInput(*step.waitEnds)) {
        case WaitResult::Parked:
          return;
        case WaitResult::Woken:
          woken.fetch_add(1, std::memory_order_relaxed);
          if (options.tell) c.Write("woken\n", 2000);
          return;
        case WaitResult::Timeout:  // the next step finds it late
          return;
        case WaitResult::Input:
          if (c.Fill(DeadlineAfter(2000)) != IoResult::Ok) c.Shutdown();
          return;
      }
    };
    server.OnDisconnect = [this](NetConnection& c) {
      std::lock_guard<std::mutex> g(lock);
      std::erase(live, &c);
      ++disconnects;
    };
    server.Start();
  }
  ~LineServer() { server.Stop(); }  // before the members its handlers use go
  uint16_t Port() { return server.Listener.Ports()[0]; }
  size_t Live() {
    std::lock_guard<std::mutex> g(lock);
    return live.size();
  }
  bool WaitLive(size_t n) {
    for (int i = 0; i < 2000; ++i) {
      if (Live() == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};
