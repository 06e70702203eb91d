// Loading the system settings: the first load, which creates System.db with its 266 rows in one
// transaction, and a warm load of an existing file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "settings/SystemSettings.h"

namespace {

std::string MakeFolder() {
  char tmpl[] = "/tmp/cardhall-bench-XXXXXX";
  char* dir = mkdtemp(tmpl);
  return dir ? std::string(dir) + "/" : std::string("/tmp/");
}

void RemoveFiles(const std::string& folder) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((folder + "System.db" + suffix).c_str());
}

// Times LoadSystemSettings; between runs the settings are freed and, unless warm, the file removed.
void MeasureLoads(benchmark::State& state, bool warm) {
  const std::string folder = MakeFolder();
  GlobalVar->SetDataFolder(folder);
  if (warm) LoadSystemSettings();
  for (auto _ : state) {
    state.PauseTiming();
    FreeSysVars();
    CloseSystemSettings();
    if (!warm) RemoveFiles(folder);
    state.ResumeTiming();
    if (!LoadSystemSettings().empty()) state.SkipWithError("load failed");
  }
  FreeSysVars();
  CloseSystemSettings();
  RemoveFiles(folder);
  rmdir(folder.c_str());
}

void BM_FirstLoadCreatesSystemDB(benchmark::State& state) { MeasureLoads(state, false); }
BENCHMARK(BM_FirstLoadCreatesSystemDB)->Unit(benchmark::kMillisecond);

void BM_WarmLoad(benchmark::State& state) { MeasureLoads(state, true); }
BENCHMARK(BM_WarmLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
