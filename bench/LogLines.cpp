// The log: event lines per second that callers add (each to the memory list and the day's file),
// from 1, 4 and 16 threads, with the file written as the log writes it; and the cost of a line to
// its caller.
//   bench_LogLines [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchFolder.h"
#include "log/TLogData.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

struct Folder {
  std::string path;
  std::unique_ptr<TLogData> log;
  Folder() {
    path = MakeBenchFolder();
    GlobalVar->SetDataFolder(path);
    SysVars::LogSave->SetsValue("Yes");
    log = std::make_unique<TLogData>();
  }
};

TLogData& Log() {
  static Folder* folder = new Folder;  // kept to the process's end, with its writer thread
  return *folder->log;
}

void BM_LogEventLines(benchmark::State& state) {
  TLogData& log = Log();
  const std::string text = "Player" + std::to_string(state.thread_index()) + " +12.50 balance 1012.50 (Table 7 rebuy)";
  for (auto _ : state) log.AddEvent("Account", text);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) log.FlushAll();
}
BENCHMARK(BM_LogEventLines)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
