// Hands per second at a nine-handed No Limit Hold'em 10/20 cash table played by nine bots, with no
// delays (the game clock runs so fast that every pause of the flow is nothing) and bots that answer
// at once through the table's command queue, as clients do. As in the server, the accounts and
// transactions go to a real Accounts.db and PlayerData.db (in a temporary folder, with their writer
// threads) and every hand takes its number from the house counter.
//
//   bench_RingHands [SECONDS=10] [TABLES=cores] [RUN=all|off|saved|watching|tables|steady|scaling|steady-scaling]
//
// Five runs, each SECONDS long: one table with the history off and nobody watching; the history
// saved to its day file; nine sessions watching the table (their queues drained by a thread of
// ours); TABLES tables, each on its own thread; and one table with the history off whose bots play
// as a table's players mostly do. Hands per second, and per busy core; and the money lock (every
// rebuy takes it): how long it was held per rebuy, and how long the tables waited for it.
//
// RUN=scaling plays 1, 2, 4 ... up to TABLES tables side by side, one after the other, and gives
// each count's hands per second against TABLES times the one table's (a table per thread scales
// when that ratio stays near 1); RUN=steady-scaling does the same with the table-like bots.
//
// The first four use the random bots of the tests, which raise often and by any amount, so most
// hands bust several stacks (about 5.6 rebuys a hand, each an account row, a house row and a
// transaction to store): they weigh the rebuy and the stores far more than a real table would. The
// last run's bots fold often to a bet and seldom go all-in, so stacks bust a few times in a
// hundred hands and the figure is the engine's own.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/AccountsBatch.h"
#include "accounts/AccountTransactions.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "accounts/TPlayerData.h"
#include "base/Clock.h"
#include "base/DXObjectList.h"
#include "base/LogSink.h"
#include "base/Random.h"
#include "games/RingGameList.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/RingBot.h"
#include "tables/TRingGame.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the process's threads whose name begins with `prefix` (the tables' "DX_Ring",
// the stores' writers "DX_Accounts" and "DX_PlayerData").
double ThreadCpuSeconds(const char* prefix) {
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (line.compare(open + 1, std::char_traits<char>::length(prefix), prefix) != 0) continue;
    // After the name: state, then fields 4..13, then utime and stime (fields 14 and 15).
    std::string rest = line.substr(close + 2);
    size_t pos = 0;
    for (int field = 3; field < 14; ++field) pos = rest.find(' ', pos) + 1;
    const double user = std::strtod(rest.c_str() + pos, nullptr);
    pos = rest.find(' ', pos) + 1;
    const double sys = std::strtod(rest.c_str() + pos, nullptr);
    total += (user + sys) / tick;
  }
  closedir(dir);
  return total;
}

struct Table {
  TRingGame* game = nullptr;
  std::vector<std::unique_ptr<RingBot>> bots;
};

Table OpenTable(const std::string& id, int index, RingBot::Style style) {
  Table t;
  t.game = new TRingGame(id, "");
  TRingGame& g = *t.game;
  g.SetPrimaryCurrency(true);
  g.SetAllowDupeIPs(true);
  g.SetGameType("No Limit Hold'em");
  g.SetSeats(9);
  g.SetSmallestChip(TMoney::FromUnits(1));
  g.SetSmallBlind(TMoney::FromUnits(10));
  g.SetBigBlind(TMoney::FromUnits(20));
  g.SetBuyInMin(TMoney::FromUnits(400));
  g.SetBuyInMax(TMoney::FromUnits(4000));
  g.SetBuyInDef(TMoney::FromUnits(2000));
  g.SetStartMin(2);
  RingGameList->AddKeyObject(id, t.game);
  g.StartGame("bench");
  for (int s = 1; s <= 9; ++s) {
    const std::string player = "t" + std::to_string(index) + "p" + std::to_string(s);
    auto* account = new TAccountData(player);
    account->LoadBalance(TMoney::FromUnits(1000000000000));
    AccountList->AddKeyObject(player, account);
    account->SaveAccount();
    t.bots.push_back(std::make_unique<RingBot>(g, player, 1000u * static_cast<unsigned>(index) + s, style));
    g.QueueAdd("Command=SeatRequest|Player=" + player + "|Seat=" + std::to_string(s) + "|IP=10.0.0.1");
    g.QueueAdd("Command=SeatPlayer|Player=" + player + "|BuyIn=2000|AutoRebuy=Yes|Lang=0");
  }
  return t;
}

void CloseTables(std::vector<Table>& tables) {
  for (Table& t : tables) t.game->StopGameNow("bench");
  for (Table& t : tables) {
    t.game->WaitClosed(60000);
    t.bots.clear();
    RingGameList->RemoveKey(t.game->GameID());
  }
  tables.clear();
}

// The top-ups the tables' seats took since they sat down.
int64_t Rebuys(std::vector<Table>& tables) {
  int64_t n = 0;
  for (Table& t : tables)
    for (int s = 1; s <= 10; ++s) n += t.game->Seat[s].RebuyCount;
  return n;
}

// Runs the tables for the time, prints hands per second and returns it.
double Run(const char* name, int count, double seconds, int viewers,
           RingBot::Style style = RingBot::Style::Random) {
  static int serial = 0;
  std::vector<Table> tables;
  for (int i = 0; i < count; ++i) {
    const int n = ++serial;
    tables.push_back(OpenTable("Bench " + std::to_string(n), n, style));
  }
  std::vector<TPlayerSession*> watching;
  for (int v = 0; v < viewers; ++v) {
    auto* s = new TPlayerSession(nullptr, "V" + std::to_string(serial) + "-" + std::to_string(v), "10.0.1.1", "");
    s->SetPlayer("viewer" + std::to_string(v));
    s->OpenTable(tables[0].game->GameID(), "R");
    PlayerSessions->AddKeyObject(s->ID(), s);
    watching.push_back(s);
  }
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    while (!stop.load()) {
      for (TPlayerSession* s : watching)
        while (!s->QueueNext().empty()) {
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Let every table seat its bots and start dealing before the window opens.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto total = [&] {
    int64_t n = 0;
    for (Table& t : tables) n += t.game->HandsCompleted.load();
    return n;
  };
  const int64_t h0 = total();
  const int64_t rebuys0 = Rebuys(tables);
  AccountsBatch::MeasureMoneyLock(true);
  const uint64_t w0 = AccountsManager->RecordsWritten(), held0 = HouseAccounts->HeldBackNs();
  const double c0 = CpuSeconds();
  const double r0 = ThreadCpuSeconds("DX_Ring"), a0 = ThreadCpuSeconds("DX_Accounts"),
               p0 = ThreadCpuSeconds("DX_PlayerData");
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
  const int64_t h1 = total();
  const AccountsBatch::LockTimes lock = AccountsBatch::MoneyLockTimes();
  AccountsBatch::MeasureMoneyLock(false);
  const int64_t rebuys = Rebuys(tables) - rebuys0;
  const double c1 = CpuSeconds();
  const double r1 = ThreadCpuSeconds("DX_Ring"), a1 = ThreadCpuSeconds("DX_Accounts"),
               p1 = ThreadCpuSeconds("DX_PlayerData");
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const uint64_t w1 = AccountsManager->RecordsWritten(), held1 = HouseAccounts->HeldBackNs();
  stop.store(true);
  drain.join();
  const double perSecond = static_cast<double>(h1 - h0) / wall;
  const double cores = (c1 - c0) / wall;
  std::printf("%-34s %3d table(s)  %10.0f hands/s  %5.2f cores busy  %10.0f hands/s per core\n", name, count,
              perSecond, cores, cores > 0 ? perSecond / cores : 0.0);
  // Where the cores went: the tables' own threads, and the two store writers.
  const double tableCores = (r1 - r0) / wall;
  std::printf("%-34s tables %.2f cores (%.0f hands/s per table core), store writers %.2f + %.2f cores\n", "",
              tableCores, tableCores > 0 ? perSecond / tableCores : 0.0, (a1 - a0) / wall, (p1 - p0) / wall);
  // The money lock: every top-up of a pass under one hold (so a hold per rebuy at most), beside the
  // rake and the hands' other moves.
  const double perRebuy = rebuys > 0 ? static_cast<double>(lock.HeldNs) / static_cast<double>(rebuys) : 0.0;
  std::printf("%-34s money lock: %.1f rebuys a hand, held %.0f ns per rebuy (%.0f ns per hold, %.2f holds a hand), "
              "waited for %.1f%% of the tables' time\n",
              "", h1 > h0 ? static_cast<double>(rebuys) / static_cast<double>(h1 - h0) : 0.0, perRebuy,
              lock.Holds ? static_cast<double>(lock.HeldNs) / static_cast<double>(lock.Holds) : 0.0,
              h1 > h0 ? static_cast<double>(lock.Holds) / static_cast<double>(h1 - h0) : 0.0,
              100.0 * static_cast<double>(lock.WaitedNs) / 1e9 / (wall * count));
  // The store: every rebuy's transaction is a record Accounts.db writes, and the tables' shuffles
  // wait whenever its writer falls a pace of hand numbers behind them.
  std::printf("%-34s store: %.0f records written a second, shuffles held back for %.1f%% of the tables' time\n", "",
              static_cast<double>(w1 - w0) / wall, 100.0 * static_cast<double>(held1 - held0) / 1e9 / (wall * count));
  std::fflush(stdout);
  CloseTables(tables);
  PlayerSessions->Clear(true);
  return perSecond;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const unsigned hw = std::thread::hardware_concurrency();
  const int tables = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(hw ? hw : 1);
  SetLogSink([](const std::string&, const std::string&) {}, [](const std::string&) {});
  char folder[] = "/tmp/bench_ringhands_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  GlobalVar->SetDataFolder(std::string(folder) + "/");
  SysVars::CrashRecovery->SetsValue("No");
  SysVars::RebuySeconds->SetsValue("0");
  SetClockSpeed(1e6);
  if (!AccountsManager->LoadAccounts() || !PlayerData->OpenDB()) {
    std::fprintf(stderr, "the stores did not open in %s\n", folder);
    return 1;
  }
  SetHandNumberSource([] { return HouseAccounts->NextHandNumber(); }, [] { HouseAccounts->PaceHandNumbers(); });
  RingBot::Install();
  const std::string only = argc > 3 ? argv[3] : "all";
  auto wanted = [&](const char* run) { return only == "all" || only == run; };
  std::printf("cores: %u\n", hw);
  SysVars::HistorySave->SetsValue("No");
  if (wanted("off")) Run("history off, nobody watching", 1, seconds, 0);
  SysVars::HistorySave->SetsValue("Yes");
  if (wanted("saved")) Run("history saved", 1, seconds, 0);
  SysVars::HistorySave->SetsValue("No");
  if (wanted("watching")) Run("history off, nine watching", 1, seconds, 9);
  if (wanted("tables")) Run("history off, a table per core", tables, seconds, 0);
  if (wanted("steady")) Run("history off, table-like bots", 1, seconds, 0, RingBot::Style::Table);
  if (only == "scaling" || only == "steady-scaling") {
    const RingBot::Style style = only == "scaling" ? RingBot::Style::Random : RingBot::Style::Table;
    const double one = Run("1 table", 1, seconds, 0, style);
    for (int n = 2; n <= tables; n = n * 2 > tables && n < tables ? tables : n * 2) {
      const std::string name = std::to_string(n) + " tables side by side";
      const double many = Run(name.c_str(), n, seconds, 0, style);
      std::printf("%-34s %.2f x %d times the one table's hands (%.0f%%)\n", "", one > 0 ? many / one : 0.0, n,
                  one > 0 ? 100.0 * many / (one * n) : 0.0);
    }
  }
  RingBot::Uninstall();
  PlayerData->Close();
  SaveAndCloseAccounts();
  std::printf("stored: %llu account records, %llu transactions dropped\n",
              static_cast<unsigned long long>(AccountsManager->RecordsWritten()),
              static_cast<unsigned long long>(DroppedTransactions()));
  std::string rm = std::string("rm -rf '") + folder + "'";
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
