// Hands per second of a 1,000-player tournament at 100 tables of ten bots with no delays (the game
// clock runs so fast that every pause of the flow is nothing; the bots answer at once through the
// tables' command queues), and the time the tournament's write lock is held per hand (a hand's
// balancing, finishes and chip update together): median and 99th percentile.
//
//   bench_TourneyHands [SECONDS=10] [CORES=1,N] [RUN=steady|end|all]
//
// steady: the tournament on one blind level with bots that play as a table's players mostly do but
// never go all-in, so that all 100 tables keep playing; measured for SECONDS on each count of cores in CORES (the
// process is bound to that many of the cores it may use), then stopped. Tables scale when the
// hands per second grow with the cores.
// end: bots that raise often and go all-in, rising blinds: the tournament played to its end.
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/TAccountData.h"
#include "base/Clock.h"
#include "base/DXObjectList.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "games/TournamentList.h"
#include "settings/StructureTexts.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/RingBot.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"

namespace {

constexpr int kPlayers = 1000;

std::vector<int> AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cores.push_back(c);
  return cores;
}

// Binds the calling thread (and so every thread it starts) to the first n of the cores.
void BindTo(const std::vector<int>& cores, int n) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < n && i < static_cast<int>(cores.size()); ++i) CPU_SET(cores[static_cast<size_t>(i)], &set);
  sched_setaffinity(0, sizeof set, &set);
}

struct Result {
  double seconds = 0;
  int64_t hands = 0;
  std::vector<uint64_t> lockNs;
  bool ended = false;
  bool thinned = false;  // stopped early: a tenth of the field was out
};

Result Play(const std::string& id, double seconds, bool toTheEnd) {
  Result r;
  TTrnySettings s;
  s.GameID.Value = id;
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Seats", "10"},
      {"MaxEntrants", std::to_string(kPlayers)},
      {"StartFull", "Yes"},
      {"BuyIn", "10"},
      {"EntryFee", "1"},
      {"Bounty", "2"},
      {"PKOBounty", "Yes"},
      {"StartingChips", toTheEnd ? "300" : "100000"},
      {"Blinds", toTheEnd ? "10/20/0, 20/40/5, 40/80/10, 80/160/20, 150/300/30, 300/600/50, 600/1200/100, "
                            "1200/2400/200, 2500/5000/500, 5000/10000/1000, 10000/20000/2000"
                          : "10/20/0"},
      {"LevelDuration", "1"},
      {"BreakTime", "0"},
      {"MaxRuns", "1"},
      {"ResetSeconds", "3600"},
  };
  for (const auto& [key, value] : values) TTrnySettings::Find(s.PropertyList, key)->Value = value;
  const std::string fault = s.Validate(true);
  if (!fault.empty()) {
    std::fprintf(stderr, "settings: %s\n", fault.c_str());
    return r;
  }
  auto* t = new TTournament(id, "bench");
  s.SaveTo(*t);
  t->UpdatePackets();
  TournamentList->AddKeyObject(id, t);
  t->StartGame("bench");
  // The tables stay the tournament's for its life: each is looked up once, then read without a lock.
  auto known = std::make_shared<std::array<std::atomic<RingGameBase*>, 101>>();
  const RingBot::Route route = [t, id, known](std::string_view name) -> RingGameBase* {
    std::string tournament;
    int number = 0;
    SplitTourneyTableName(name, tournament, number);
    if (tournament != id || number < 1 || number > 100) return nullptr;
    auto& slot = (*known)[static_cast<size_t>(number)];
    RingGameBase* table = slot.load(std::memory_order_acquire);
    if (!table) slot.store(table = t->Table(number), std::memory_order_release);
    return table;
  };
  std::vector<std::unique_ptr<RingBot>> bots;
  for (int i = 1; i <= kPlayers; ++i) {
    const std::string player = id + "b" + std::to_string(i);
    if (!AccountList->GetKeyObject(player)) {
      auto* account = new TAccountData(player);
      account->LoadBalance(TMoney::FromUnits(1000000));
      AccountList->AddKeyObject(player, account);
    }
    bots.push_back(std::make_unique<RingBot>(route, player, static_cast<uint64_t>(i),
                                             toTheEnd ? RingBot::Style::Random : RingBot::Style::Calm));
    t->QueueAdd("Command=Register|Player=" + player + "|Notify=No");
  }
  while (t->GameStatus() != tsPlaying && t->GameStatus() != tsResetting)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto hands = [t] {
    int64_t n = 0;
    for (int k = 1; k <= 100; ++k)
      if (TTourneyTable* table = t->Table(k)) n += table->HandCount();
    return n;
  };
  t->TakeLockTimes();
  t->RecordLockTimes(true);
  const int64_t h0 = hands();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double so_far = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The reset after the last bust is short on the fast clock: a look that comes after it finds the
    // tournament taking entries again (or closed) instead.
    const TTrnyStatus status = t->GameStatus();
    if ((status == tsResetting && t->PlayersRemaining() == 0) || status == tsRegistering || status == tsClosed ||
        status == tsClosing) {
      r.ended = true;
      break;
    }
    if (!toTheEnd && so_far >= seconds) break;
    // Steady means the hundred tables: once a tenth of the field is out, tables break and fewer play.
    if (!toTheEnd && t->PlayersRemaining() < kPlayers * 9 / 10) {
      r.thinned = true;
      break;
    }
    if (toTheEnd && so_far >= 600) break;
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.hands = hands() - h0;
  t->RecordLockTimes(false);
  r.lockNs = t->TakeLockTimes();
  t->StopGame("bench");
  t->WaitClosed(120000);
  bots.clear();
  TournamentList->RemoveKey(id);
  return r;
}

void Report(const char* name, int cores, const Result& r) {
  std::vector<uint64_t> ns = r.lockNs;
  std::sort(ns.begin(), ns.end());
  const double median = ns.empty() ? 0 : static_cast<double>(ns[ns.size() / 2]) / 1000.0;
  const double p99 = ns.empty() ? 0 : static_cast<double>(ns[std::min(ns.size() - 1, ns.size() * 99 / 100)]) / 1000.0;
  std::printf("%-28s %2d core(s)  %9.0f hands/s  (%lld hands in %.1f s%s)  write lock per hand: median %.1f us, p99 %.1f us\n",
              name, cores, r.seconds > 0 ? static_cast<double>(r.hands) / r.seconds : 0.0,
              static_cast<long long>(r.hands), r.seconds, r.ended ? ", to the end" : r.thinned ? ", to a tenth out" : "", median, p99);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const std::vector<int> cores = AllowedCores();
  std::vector<int> counts;
  if (argc > 2) {
    for (const std::string& item : SplitText(argv[2], ",")) counts.push_back(std::max(1, std::atoi(item.c_str())));
  } else {
    counts = {1, static_cast<int>(cores.size())};
  }
  const std::string run = argc > 3 ? argv[3] : "all";
  SetLogSink([](const std::string&, const std::string&) {}, [](const std::string&) {});
  char folder[] = "/tmp/bench_tourneyhands_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  GlobalVar->SetDataFolder(std::string(folder) + "/");
  SysVars::CrashRecovery->SetsValue("No");
  SysVars::HistorySave->SetsValue("No");
  SetClockSpeed(1e6);
  RingBot::Install();
  std::printf("cores the process may use: %zu\n", cores.size());
  double one = 0;
  int round = 0;
  if (run == "all" || run == "steady")
    for (const int n : counts) {
      BindTo(cores, n);
      const Result r = Play("Steady" + std::to_string(++round), seconds, false);
      Report("steady, 100 tables", n, r);
      const double rate = r.seconds > 0 ? static_cast<double>(r.hands) / r.seconds : 0;
      if (one == 0) one = rate;
      else if (one > 0) std::printf("%-28s %.2f x the hands/s on %d core(s)\n", "", rate / one, counts.front());
    }
  if (run == "all" || run == "end") {
    BindTo(cores, static_cast<int>(cores.size()));
    SetClockSpeed(1e5);
    Report("to the end, all-in bots", static_cast<int>(cores.size()), Play("End", seconds, true));
  }
  RingBot::Uninstall();
  std::string rm = std::string("rm -rf '") + folder + "'";
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
