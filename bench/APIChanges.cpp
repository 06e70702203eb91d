// The remote API's answered balance changes per second, before and after the answers waited for the
// store: the front door and the handler in process (no network), Accounts.db loaded, a real log.
// Each client sends AccountsIncBalance of its own account, one request after the other.
//   answer:0  answered as soon as the change is made (RunAPICommand: the reply as it was before
//             answers waited; the writer stores the changes up to 100 ms later)
//   answer:1  answered once the change is stored (ProcessAPI: one commit of the writer answers every
//             request waiting for it)
// The two for 1, 4, 16 and 64 clients, side by side.
//   bench_APIChanges [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "accounts/TPlayerData.h"
#include "api/ProcessAPI.h"
#include "bench/BenchFolder.h"
#include "base/PasswordHash.h"
#include "log/TLogData.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

constexpr int kMaxClients = 64;
constexpr int kRequestsPerClient = 1000;

std::string ClientName(int i) { return "Client" + std::to_string(i); }

// One room for the whole run: the store, the log and the clients' accounts.
struct Room {
  std::string folder;
  std::unique_ptr<TLogData> log;
  Room() {
    folder = MakeBenchFolder();
    GlobalVar->SetDataFolder(folder);
    std::filesystem::create_directories(folder + "Logs");
    log = std::make_unique<TLogData>();
    LogData = log.get();
    if (!AccountsManager->LoadAccounts() || !PlayerData->OpenDB()) std::abort();
    SysVars::EnableAPI->SetsValue("Yes");
    SysVars::APIHash->SetsValue(NewPasswordHash("secret"));
    // No "API" event per request: the changes' own events are logged, as in a room.
    SysVars::LogAPIExempt->SetsValue("Yes");
    HouseAccounts->SetMasterBalance(TMoney::FromUnits(1000000000), "bench");
    for (int i = 0; i < kMaxClients; ++i) {
      auto* account = new TAccountData(ClientName(i));
      AccountList->AddKeyObject(ClientName(i), account);
      account->SaveAccount();
    }
    AccountsManager->WaitWritten(60000);
  }
};

Room& TheRoom() {
  static Room* room = new Room;  // kept to the process's end: threads of the log and the writers
  return *room;
}

void BM_APIChanges(benchmark::State& state) {
  TheRoom();
  const bool waits = state.range(0) != 0;
  const int clients = static_cast<int>(state.range(1));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([c, waits, &state] {
        const std::vector<std::string> params = {"Command=AccountsIncBalance", "Password=secret",
                                                 "Player=" + ClientName(c), "Amount=1", "Log=no"};
        std::string reply;
        bool json;
        for (int i = 0; i < kRequestsPerClient; ++i) {
          if (waits)
            ProcessAPI(params, "127.0.0.1", "", reply);
          else
            RunAPICommand(params, "127.0.0.1", "", reply, json);
          if (reply.rfind("Result=Ok", 0) != 0) state.SkipWithError(reply.c_str());
        }
      });
    for (std::thread& t : threads) t.join();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The next run starts with nothing queued.
    state.PauseTiming();
    AccountsManager->WaitWritten(600000);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * clients * kRequestsPerClient);
}
BENCHMARK(BM_APIChanges)
    ->ArgNames({"answer", "clients"})
    ->ArgsProduct({{0, 1}, {1, 4, 16, kMaxClients}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
