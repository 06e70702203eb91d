// The names connection-loop workers give themselves after their steps: each live worker of a pool
// bears a number of its own, and a number comes free again when its thread ends.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "crashreport/ThreadNames.h"
#include "net/HTTPServerEvents.h"
#include "net/WSServerEvents.h"

namespace {

// Worker threads that each run one step's end and then stay alive until they are let go.
class Workers {
 public:
  explicit Workers(void (*stepDone)(const char*)) : stepDone_(stepDone) {}
  ~Workers() {
    LetGo();
    for (std::thread& t : threads_) t.join();
  }
  // Starts n workers and waits until each has named itself; their names.
  std::vector<std::string> Start(size_t n) {
    const size_t first = threads_.size();
    for (size_t i = 0; i < n; ++i) {
      threads_.emplace_back([this] {
        stepDone_(nullptr);
        std::unique_lock<std::mutex> lock(lock_);
        names_.push_back(ThreadName(CurrentThreadId()));
        changed_.notify_all();
        changed_.wait(lock, [this] { return letGo_; });
      });
    }
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [&] { return names_.size() == first + n; });
    return std::vector<std::string>(names_.begin() + static_cast<long>(first), names_.end());
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(lock_);
    letGo_ = true;
    changed_.notify_all();
  }
  void Join() {
    LetGo();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void (*stepDone_)(const char*);
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  bool letGo_ = false;
  std::vector<std::thread> threads_;
};

size_t NumberOf(const std::string& name, const std::string& pool) {
  const std::string prefix = pool + " #";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  return std::stoul(name.substr(prefix.size()));
}

TEST(PoolWorkerNames, EveryLiveWorkerOfAPoolHasANameOfItsOwn) {
  for (auto [stepDone, pool] : {std::pair{&WSServerEvents::OnStepDone, std::string(WSServerEvents::WebSocketWorkerName)},
                                std::pair{&HTTPServerEvents::OnStepDone, std::string(HTTPServerEvents::HttpWorkerName)}}) {
    Workers workers(stepDone);
    const std::vector<std::string> names = workers.Start(13);
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size()) << pool;
    for (const std::string& name : names) EXPECT_GT(NumberOf(name, pool), 0u) << name;
  }
}

TEST(PoolWorkerNames, AnEndedWorkersNumberIsTakenAgain) {
  size_t ended = 0;
  {
    Workers first(&WSServerEvents::OnStepDone);
    ended = NumberOf(first.Start(1)[0], WSServerEvents::WebSocketWorkerName);
    first.Join();
  }
  Workers next(&WSServerEvents::OnStepDone);
  // The lowest free number: the ended one, unless a lower one came free meanwhile.
  const size_t again = NumberOf(next.Start(1)[0], WSServerEvents::WebSocketWorkerName);
  EXPECT_GT(again, 0u);
  EXPECT_LE(again, ended);
}

TEST(PoolWorkerNames, AStepOfTheLoopThreadKeepsTheLoopsName) {
  std::string name;
  std::thread([&] {
    WSServerEvents::OnStepDone("WS Loop");
    name = ThreadName(CurrentThreadId());
    AssignThreadName(CurrentThreadId(), "");
  }).join();
  EXPECT_EQ(name, "WS Loop");
}

}  // namespace
