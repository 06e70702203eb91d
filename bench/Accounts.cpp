// The accounts: balance changes per second through the writer (money moves from several threads
// until everything they queued is committed to Accounts.db), and the start-up load of 100,000 and
// 1,000,000 accounts.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/MoneyMoves.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/LogSink.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "bench/BenchFolder.h"
#include "log/TLogData.h"
#include "settings/TGlobalVar.h"

namespace {

// Resident memory of the process in kilobytes.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

std::string Name(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Player%07d", i);
  return buf;
}

// Accounts.db with `count` players whose rows look like real ones, written straight with SQL.
void MakeAccountsDb(const std::string& folder, int count) {
  GlobalVar->SetDataFolder(folder);
  if (!AccountsManager->LoadAccounts()) std::abort();  // creates the file with its tables
  UnloadAccounts();
  TSQLite3Database db;
  db.Open(folder + "Accounts.db");
  db.Execute("PRAGMA synchronous=OFF");
  db.BeginTransaction();
  std::string sql = "INSERT INTO Players VALUES(?";
  for (int i = 1; i < kPlayersColumnCount; ++i) sql += ", ?";
  auto insert = db.Prepare(sql + ")");
  for (int i = 0; i < count; ++i) {
    const std::string values[kPlayersColumnCount] = {
        Name(i), "", "", "", "Silver", "Real Name " + std::to_string(i),
        "0A1B2C3D-" + std::string(64, 'F'), "Male", "Somewhere", std::to_string(1000 + i % 5000) + ".50",
        std::to_string(i % 300), "2026-01-01 10:00", "", "", i % 10 ? "" : "Sat1", "Yes", "Yes", "Yes", "Yes",
        "0000-00-00 00:00", "0000-00-00 00:00", "", "", "2025-06-01 12:00:00", "2026-02-01 12:00:00",
        std::to_string(i % 400), "player" + std::to_string(i) + "@example.org", "", std::to_string(i % 64), "",
        "", "", "", "", "", "", "12.34", "0", "5.67", "0", "20", "0"};
    for (int c = 0; c < kPlayersColumnCount; ++c) insert->BindText(c + 1, values[c]);
    insert->StepAndReset();
  }
  insert.reset();
  db.Commit();
}

void BM_LoadAccounts(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string folder = MakeBenchFolder();
  MakeAccountsDb(folder, count);
  long rss = 0;
  for (auto _ : state) {
    const long before = ResidentKb();
    if (!AccountsManager->LoadAccounts() || AccountList->Count() != count) {
      state.SkipWithError("load failed");
      break;
    }
    rss = std::max(rss, ResidentKb() - before);  // later loads reuse the memory the first one took
    state.PauseTiming();
    UnloadAccounts();
    state.ResumeTiming();
  }
  state.counters["accounts"] = count;
  state.counters["rss_MB"] = static_cast<double>(rss) / 1024.0;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadAccounts)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Player-to-player, player-to-house and house-to-player moves from `threads` threads, timed until
// the writer has committed everything they queued. Events go to a real log.
void BM_BalanceChangesThroughWriter(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  constexpr int kAccounts = 10000;
  constexpr int kMovesPerThread = 50000;
  const std::string folder = MakeBenchFolder();
  MakeAccountsDb(folder, kAccounts);
  std::filesystem::create_directories(folder + "Logs");
  auto log = std::make_unique<TLogData>();
  LogData = log.get();
  if (!AccountsManager->LoadAccounts()) std::abort();
  HouseAccounts->SetMasterBalance(TMoney::FromUnits(1000000000), "bench");
  AccountsManager->WaitWritten(60000);
  uint64_t records = 0;
  for (auto _ : state) {
    const uint64_t writtenBefore = AccountsManager->RecordsWritten();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([t] {
        uint32_t x = 2463534242u + static_cast<uint32_t>(t) * 7919u;
        auto next = [&x] {
          x ^= x << 13;
          x ^= x >> 17;
          x ^= x << 5;
          return x;
        };
        for (int i = 0; i < kMovesPerThread; ++i) {
          DXHold<TAccountData> a(AccountList->GetKeyObject(Name(static_cast<int>(next() % kAccounts))));
          DXHold<TAccountData> b(AccountList->GetKeyObject(Name(static_cast<int>(next() % kAccounts))));
          const TMoney amount = TMoney::FromRaw(100 * static_cast<int64_t>(next() % 1000));
          switch (i % 3) {
            case 0: MovePlayerToPlayer(*a, *b, true, amount, negSkip, "bench"); break;
            case 1: MovePlayerToHouse(*a, true, amount, negSkip, THouseAccount::Ring, "bench"); break;
            default: MoveHouseToPlayer(THouseAccount::Master, *b, true, amount, "bench"); break;
          }
        }
      });
    for (auto& w : workers) w.join();
    AccountsManager->WaitWritten(600000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    records += AccountsManager->RecordsWritten() - writtenBefore;
  }
  state.SetItemsProcessed(state.iterations() * threads * kMovesPerThread);
  state.counters["records_written"] = static_cast<double>(records) / static_cast<double>(state.iterations());
  UnloadAccounts();
  LogData = nullptr;
  log.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BalanceChangesThroughWriter)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
