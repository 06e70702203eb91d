// The remote API in process (the front door and a handler, no network): requests per second for a
// cheap command (LogsAddEvent) and for an account lookup (AccountsGet) among 100,000 accounts. Each
// request checks the salted API password, as every real request does.
//   bench_API [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "accounts/TAccountData.h"
#include "api/ProcessAPI.h"
#include "base/PasswordHash.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

constexpr int kAccounts = 100000;

void Setup() {
  static const bool done = [] {
    SysVars::EnableAPI->SetsValue("Yes");
    SysVars::APIHash->SetsValue(NewPasswordHash("secret"));
    // No event line per request: the log's cost is not the API's.
    SysVars::LogAPIExempt->SetsValue("Yes");
    for (int i = 0; i < kAccounts; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Player%07d", i);
      auto* account = new TAccountData(name);
      account->LoadBalance(TMoney::FromUnits(i));
      AccountList->AddKeyObject(name, account);
    }
    return true;
  }();
  (void)done;
}

void Run(benchmark::State& state, const std::vector<std::string>& params) {
  Setup();
  std::string reply;
  for (auto _ : state) {
    ProcessAPI(params, "127.0.0.1", "", reply);
    benchmark::DoNotOptimize(reply);
  }
  if (reply.rfind("Result=Ok", 0) != 0) state.SkipWithError(reply.c_str());
  state.SetItemsProcessed(state.iterations());
}

void BM_ApiCheapCommand(benchmark::State& state) {
  Run(state, {"Command=LogsAddEvent", "Password=secret", "Log=no"});
}
BENCHMARK(BM_ApiCheapCommand)->ThreadRange(1, 4)->UseRealTime();

void BM_ApiAccountLookup100k(benchmark::State& state) {
  Run(state, {"Command=AccountsGet", "Password=secret", "Player=Player0054321", "Log=no"});
}
BENCHMARK(BM_ApiAccountLookup100k)->ThreadRange(1, 4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
