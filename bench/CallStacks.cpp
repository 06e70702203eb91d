// The cost of the diagnostics an error storm leans on: one call-stack text for an error line (a
// thread loop's catch block), one walk of the calling thread, and the report of every thread with
// 200 threads standing by (the tables' case: each walk goes through the walker's one lock).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crashreport/BugReport.h"
#include "crashreport/CallStack.h"
#include "crashreport/LibraryStart.h"
#include "crashreport/StackWalker.h"
#include "crashreport/ThreadNames.h"

namespace {

__attribute__((noinline)) void Thrower(int depth) {
  if (depth > 0) {
    Thrower(depth - 1);
    asm volatile("");
    return;
  }
  throw std::runtime_error("bench");
}

// Inside a catch block, as the thread loops log: the stack from the throw.
void BM_CurrentCallstackTextOfACaughtException(benchmark::State& state) {
  for (auto _ : state) {
    try {
      Thrower(8);
    } catch (const std::exception&) {
      benchmark::DoNotOptimize(CurrentCallstackText());
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CurrentCallstackTextOfACaughtException)->Unit(benchmark::kMicrosecond);

void BM_CurrentCallstackText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CurrentCallstackText());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CurrentCallstackText)->Unit(benchmark::kMicrosecond);

void BM_TraceStackOfTheCallingThread(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TraceStack(TraceStackOptions{}).Text);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraceStackOfTheCallingThread)->Unit(benchmark::kMicrosecond);

// Threads that wait named, as the tables' threads do between hands.
class IdleThreads {
 public:
  explicit IdleThreads(int count) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this, i] {
        AssignThreadName(CurrentThreadId(), "DX_Table bench " + std::to_string(i));
        std::unique_lock<std::mutex> lock(lock_);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return stop_; });
      });
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [&] { return started_ == count; });
  }
  ~IdleThreads() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int started_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

void BM_AllThreadsReport(benchmark::State& state) {
  IdleThreads idle(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string report = AllThreadsReportText({});
    bytes = report.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["report_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AllThreadsReport)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  InstallExceptionLibrary();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
