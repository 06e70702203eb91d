// The console's accounts grid over 100,000 accounts in memory: the full reply that the page's first
// page is drawn from (AccountsInit), and a search that walks every account (a permission Find),
// each as time per request.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "accounts/TAccountData.h"
#include "accounts/TAcctSettings.h"
#include "admin/AccountCommands.h"
#include "admin/AccountGrid.h"
#include "admin/TAdminSession.h"
#include "base/LogSink.h"

namespace {

constexpr int kAccounts = 100000;

void Quiet(const std::string&, const std::string&) {}
void QuietError(const std::string&) {}

// Both benchmarks share the one AccountList, so the flag lets the first caller fill it and later
// calls return at once, instead of adding the same names again.
void FillAccounts() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  // Set before the first account is made, so that lines logged while filling or measuring cost
  // next to nothing.
  SetLogSink(&Quiet, &QuietError);
  for (int i = 0; i < kAccounts; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%06d", i);
    auto* a = new TAccountData(name);
    TAcctSettings s;
    s.Player.Value = name;
    s.Email.Value = std::string(name) + "@example.test";
    s.RealName.Value = "Player number " + std::to_string(i);
    // Accounts 0, 1000, ... 99000 get the permission: 100 matches in 100,000, so the walk
    // outweighs the reply.
    s.Permissions.Value = i % 1000 == 0 ? "VIP" : "";
    s.SaveTo(*a, true, "Bench", "");
    AccountList->AddKeyObject(name, a);
  }
}

// Takes texts off the session's queue until an empty one marks its end, and returns their total
// size. Called in each iteration so that replies don't pile up in the session.
size_t Drain(TAdminSession& s) {
  size_t bytes = 0;
  for (std::string t = s.QueueNext(); !t.empty(); t = s.QueueNext()) bytes += t.size();
  return bytes;
}

void BM_AccountsInit100k(benchmark::State& state) {
  FillAccounts();
  TAdminSession admin(nullptr, "A-00000001", "127.0.0.1", "");
  admin.SetUserName("Administrator");
  AccountsConfig(admin, "[]");
  size_t bytes = 0;
  for (auto _ : state) {
    // The time covers building the reply and draining it; bytes keeps the last iteration's size,
    // not a sum.
    AccountsInit(admin, TPacket());
    bytes = Drain(admin);
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_AccountsInit100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PermissionFind100k(benchmark::State& state) {
  FillAccounts();
  TAdminSession admin(nullptr, "A-00000001", "127.0.0.1", "");
  admin.SetUserName("Administrator");
  // Parsed once, ahead of the loop, so that the JSON parsing isn't timed.
  const TPacket find = ParseJsonObject(R"({"Action":"Find","Permission":"VIP"})");
  for (auto _ : state) {
    AccountsPermission(admin, find);
    Drain(admin);
  }
}
BENCHMARK(BM_PermissionFind100k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
