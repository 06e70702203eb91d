// The accounts: balance changes per second through the writer (money moves from several threads
// until everything they queued is committed to Accounts.db), groups queued per second from one and
// two threads with the allocations the queue made for them, and the start-up load of 100,000 and
// 1,000,000 accounts.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/MoneyMoves.h"
#include "accounts/PlayerDataRecord.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/LogSink.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "bench/BenchFolder.h"
#include "log/TLogData.h"
#include "settings/TGlobalVar.h"

// Every allocation of the program, counted per thread (BM_QueueGroups counts those made while its
// threads were inside the queue's call).
thread_local uint64_t t_allocations = 0;

// Out of line, both (inlined, the compiler takes a delete of this file's new for a mismatch).
[[gnu::noinline]] void* operator new(size_t size) {
  ++t_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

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

// Groups as a table's top-up queues them (the player's row, an amount for the Ring row, the
// transaction and the event line) from `threads` threads, each with nine players of its own, in
// bursts of 1,000 to 8,000 groups a thread (the writer takes each burst, so every buffer of the
// queue goes through the take again and again, as the passes' sizes vary). Timed: the bursts alone.
// allocs_per_group: what the queue allocated per group, all of it under its lock (the caller's
// buffers are filled before the call); bursts_allocating: the bursts in which it allocated at all,
// and last_allocating the last of them (1 the first burst).
void BM_QueueGroups(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const std::string folder = MakeBenchFolder();
  GlobalVar->SetDataFolder(folder);
  if (!AccountsManager->LoadAccounts()) std::abort();
  std::vector<std::string> row(kPlayersColumnCount, "");
  row[4] = "Silver";
  row[6] = "0A1B2C3D-" + std::string(64, 'F');
  row[9] = "1000000.00";
  const std::string line = "2026-12-16 22:00:00|Balance|Bench 1|Rebuy of 2,000.00 (balance 1,000,000.00)\r\n";
  std::atomic<uint64_t> allocations{0}, groups{0};
  int bursts = 0, allocating = 0, lastAllocating = 0;
  uint32_t x = 2463534242u;
  for (auto _ : state) {
    ++bursts;
    const uint64_t allocationsBefore = allocations.load();
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const int burst = 1000 + static_cast<int>(x % 7001);
    std::atomic<int> ready{0};
    std::vector<double> seconds(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        std::vector<std::string> players;
        for (int p = 0; p < 9; ++p) players.push_back("q" + std::to_string(t) + "p" + std::to_string(p));
        std::vector<AccountsRecord> group(2);
        std::vector<PlayerDataRecord> transactions(1);
        uint64_t allocs = 0;
        ready.fetch_add(1);
        while (ready.load() < threads) {
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < burst; ++i) {
          const std::string& player = players[static_cast<size_t>(i % 9)];
          // Refilled as a table refills them: the values the queue gave back, else new ones.
          AccountsRecord& r = group[0];
          r.Kind = AccountsRecordKind::PlayerUpdate;
          if (r.Values.size() != row.size()) r.Values = row;
          r.Values[0] = player;
          AccountsRecord& house = group[1];
          house.Kind = AccountsRecordKind::HouseAdd;
          if (house.Values.size() != 2) house.Values.assign(2, std::string());
          house.Values[0] = "RingAccount";
          house.Values[1] = "2000";
          transactions[0].Set(PlayerDataRecordKind::AddTransaction, "2026-12-16 22:00:00", player, "R", "-2000.00",
                              "1000000.00", "Bench 1");
          const uint64_t before = t_allocations;
          AccountsManager->QueueGroupFrom(group, transactions, 1, line);
          allocs += t_allocations - before;
        }
        seconds[static_cast<size_t>(t)] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allocations.fetch_add(allocs);
      });
    for (auto& w : workers) w.join();
    if (allocations.load() > allocationsBefore) {
      ++allocating;
      lastAllocating = bursts;
    }
    state.SetIterationTime(*std::max_element(seconds.begin(), seconds.end()));
    groups.fetch_add(static_cast<uint64_t>(burst) * static_cast<uint64_t>(threads));
    AccountsManager->WakeWriter();
    AccountsManager->WaitWritten(600000);
  }
  state.SetItemsProcessed(static_cast<int64_t>(groups.load()));
  state.counters["allocs_per_group"] = static_cast<double>(allocations.load()) / static_cast<double>(groups.load());
  state.counters["bursts_allocating"] = allocating;
  state.counters["last_allocating"] = lastAllocating;
  UnloadAccounts();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_QueueGroups)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
