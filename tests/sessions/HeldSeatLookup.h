#pragma once
// A test cash table whose seat lookup holds one thread (the one that runs a session's handler)
// until the test lets it go: the handler has read its player and login by then, so the test can
// log the player out (as another thread would: the console, a new login elsewhere) before the
// handler carries out what it was asked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "support/TestRingGame.h"

class HeldSeatLookup : public TestRingGame {
 public:
  using TestRingGame::TestRingGame;

  int PlayerToSeat(const std::string& name) override {
    if (std::this_thread::get_id() == held_.load()) {
      std::unique_lock g(lock_);
      entered_ = true;
      changed_.notify_all();
      changed_.wait(g, [this] { return go_; });
    }
    return TestRingGame::PlayerToSeat(name);
  }

  // Runs handler on a thread of its own, held at its first seat lookup; runs meanwhile on the
  // test's thread, then lets the handler finish.
  void HoldAndRun(const std::function<void()>& handler, const std::function<void()>& meanwhile) {
    std::thread t([&] {
      held_.store(std::this_thread::get_id());
      handler();
    });
    {
      std::unique_lock g(lock_);
      EXPECT_TRUE(changed_.wait_for(g, std::chrono::seconds(60), [this] { return entered_; }))
          << "the handler did not look the seat up";
    }
    meanwhile();
    {
      std::lock_guard g(lock_);
      go_ = true;
    }
    changed_.notify_all();
    t.join();
  }

 private:
  std::atomic<std::thread::id> held_{};
  std::mutex lock_;
  std::condition_variable changed_;
  bool entered_ = false, go_ = false;
};
