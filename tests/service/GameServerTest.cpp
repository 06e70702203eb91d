// The game server's switch inside a running service: the checks and order of the start and stop,
// the walks over the games, the undoing of a failed start, and nothing left over after a cycle.
#include "service/GameServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "games/RingGameList.h"
#include "service/ServiceShell.h"
#include "sessions/PlayerSite.h"
#include "sessions/TLoginsManager.h"
#include "support/LogFiles.h"
#include "sessions/ClientFiles.h"
#include "sessions/MediaFiles.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/DbFiles.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"
#include "support/TestRingGame.h"
#include "platform/TcpListener.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"
#include "games/TournamentList.h"
#include "base/Clock.h"
#include "base/DateText.h"

namespace {

// A cash table whose start fails, to break a start after the server went online.
class FailingRingGame : public TestRingGame {
 public:
  using TestRingGame::TestRingGame;
  void StartGame(const std::string&) override { throw std::runtime_error("table thread could not start"); }
};

// Ring games put into the global list for one test and taken out again.
class Games {
 public:
  ~Games() { RingGameList->Clear(true); }
  template <class T = TestRingGame>
  T* Add(const std::string& id, bool autoStart, int seated = 0) {
    auto* game = new T(id);
    game->AutoStartFlag = autoStart;
    game->Status = rsWaiting;
    for (int i = 0; i < seated; ++i) game->Seats.push_back({"player" + std::to_string(i), false, "10.0.0.1", TMoney()});
    RingGameList->AddKeyObject(id, game);
    return game;
  }
};

bool Online() { return GlobalVar->Running(); }

// Accounts.db loaded from a temporary data folder for one test: the game server does not start
// without it.
class LoadedAccounts {
 public:
  LoadedAccounts() {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    if (!AccountsManager->LoadAccounts()) throw std::runtime_error("Accounts.db not loaded");
    // The game server does not start without a site name.
    SysVars::SiteName->SetsValue("Test room");
  }
  ~LoadedAccounts() {
    SysVars::SiteName->SetDefault();
    UnloadAccounts();
    GlobalVar->SetDataFolder("");
  }

 private:
  TempDir dir_;
};

TEST(GameServer, StartAndStopSwitchTheFlagAndTheFiles) {
  LoadedAccounts accounts;
  CapturedLog log;
  ASSERT_FALSE(Online());
  EXPECT_EQ(StopServer(false), "Server not running");

  EXPECT_EQ(StartServer(), "");
  EXPECT_TRUE(Online());
  EXPECT_EQ(ClientFileCount(), 5u);
  EXPECT_EQ(ImageFileCount(), 38u);
  EXPECT_EQ(AudioFileCount(), 12u);
  EXPECT_NE(ClientFilesCrc(), 0u);
  EXPECT_NEAR(ServerStartTime(), UtcNowDateTime(), 1.0 / 24);
  EXPECT_EQ(StartServer(), "Server already running");

  GlobalVar->SumBytesIn(100);
  EXPECT_EQ(StopServer(false), "");
  EXPECT_FALSE(Online());
  EXPECT_EQ(ClientFileCount(), 0u);
  EXPECT_EQ(ImageFileCount(), 0u);
  EXPECT_EQ(AudioFileCount(), 0u);
  EXPECT_EQ(GlobalVar->BytesIn(), 0);
  EXPECT_EQ(StopServer(true), "Server not running");

  std::vector<std::string> events = log.Events();
  ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[0], "System|Game server started");
  EXPECT_EQ(events[1], "System|Game server stopped");
}

// The timer thread exists exactly while the game server is online; a start refused by a setting
// leaves none behind.
TEST(GameServer, TheTimerRunsExactlyWhileOnline) {
  LoadedAccounts accounts;
  CapturedLog log;
  auto timer = [] { return ThreadNamesOf(getpid()).count("DX_Timer") > 0; };
  auto waitFor = [&](bool wanted) {
    for (int i = 0; i < 2000 && timer() != wanted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return timer() == wanted;
  };
  EXPECT_FALSE(timer());
  SysVars::SiteName->SetsValue(" ");
  EXPECT_EQ(StartServer(), "Site name must be from 1 to 50 characters");
  EXPECT_FALSE(Online());
  EXPECT_FALSE(timer());
  SysVars::SiteName->SetsValue("Test room");
  ASSERT_EQ(StartServer(), "");
  EXPECT_TRUE(waitFor(true));
  EXPECT_EQ(StopServer(false), "");
  EXPECT_TRUE(waitFor(false));
}

TEST(GameServer, NoStartWithoutTheAccounts) {
  CapturedLog log;
  TempDir dir;
  GlobalVar->SetDataFolder(dir.path() + "/");
  EXPECT_EQ(StartServer(),
            "Accounts are not loaded (Accounts.db has not been loaded); the game server does not start without them");
  ExecuteSql(dir.Path("Accounts.db"), "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
                                      "INSERT INTO Meta VALUES ('Version', '8.00')");
  EXPECT_FALSE(AccountsManager->LoadAccounts());
  EXPECT_EQ(StartServer(), "Accounts are not loaded (Unexpected Accounts.db version found: 8.00); the game server "
                           "does not start without them");
  EXPECT_FALSE(Online());
  UnloadAccounts();
  GlobalVar->SetDataFolder("");
}

TEST(GameServer, TheLanguageChainIsCheckedFromLanguageFiveDown) {
  LoadedAccounts accounts;
  struct Case {
    std::vector<TSysVar*> on;
    const char* refusal;
  } cases[] = {
      {{SysVars::Language2}, "You cannot enable Language 2 unless Language 1 is also enabled."},
      {{SysVars::Language1, SysVars::Language3}, "You cannot enable Language 3 unless Language 2 is also enabled."},
      {{SysVars::Language5, SysVars::Language3}, "You cannot enable Language 5 unless Language 4 is also enabled."},
      {{SysVars::Language4, SysVars::Language2, SysVars::Language1},
       "You cannot enable Language 4 unless Language 3 is also enabled."},
      {{SysVars::Language1, SysVars::Language2, SysVars::Language3}, ""},
  };
  TSysVar* all[] = {SysVars::Language1, SysVars::Language2, SysVars::Language3, SysVars::Language4,
                    SysVars::Language5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    for (TSysVar* v : all) v->SetbValue(false);
    for (TSysVar* v : c.on) v->SetbValue(true);
    EXPECT_EQ(StartServer(), c.refusal);
    EXPECT_EQ(Online(), std::string(c.refusal).empty());
    EXPECT_EQ(ImageFileCount() > 0, Online()) << "a refused start loads nothing";
    StopServer(true);
  }
  for (TSysVar* v : all) v->SetbValue(false);
}

TEST(GameServer, AutoStartGamesStartAndAStopWithoutForceEndsAtTheFirstSeatedTable) {
  LoadedAccounts accounts;
  Games games;
  TestRingGame* first = games.Add("Alpha", true);
  TestRingGame* second = games.Add("Bravo", false, 2);
  TestRingGame* third = games.Add("Charlie", true);
  EXPECT_EQ(AutoStartRingGames(false), 2);
  EXPECT_EQ(first->Status, rsWaiting) << "counting starts nothing";

  ASSERT_EQ(StartServer(), "");
  EXPECT_EQ(first->Status, rsRunning);
  EXPECT_EQ(second->Status, rsWaiting);
  EXPECT_EQ(third->Status, rsRunning);

  second->Status = rsRunning;
  EXPECT_EQ(StopServer(false), "Bravo has seated players. You must close it manually before stopping the game server.");
  EXPECT_TRUE(Online());
  EXPECT_EQ(first->Status, rsCloseNow) << "the games before it stay stopped";
  EXPECT_EQ(second->Status, rsRunning);
  EXPECT_EQ(third->Status, rsRunning);
  EXPECT_GT(ImageFileCount(), 0u) << "a refused stop frees nothing";

  EXPECT_EQ(StopServer(true), "");
  EXPECT_FALSE(Online());
  EXPECT_EQ(second->Status, rsCloseNow);
  EXPECT_EQ(third->Status, rsCloseNow);
}

TEST(GameServer, AutoStartTournamentsAreCheckedPutOnlineAndStoppedWithTheirWaitingListsRefunded) {
  LoadedAccounts accounts;
  CapturedLog log;
  struct Tournaments {
    ~Tournaments() { TournamentList->Clear(false); }
    TTournament* Add(const std::string& id, bool autoStart, const std::string& start) {
      TTrnySettings s;
      s.GameID.Value = id;
      s.AutoStart.Value = autoStart ? "Yes" : "No";
      s.StartTime.Value = start;
      s.BuyIn.Value = "10";
      auto* t = new TTournament(id, "");
      s.SaveTo(*t);
      TournamentList->AddKeyObject(id, t);
      return t;
    }
  } tournaments;
  const std::string past = DateTimeText(16, Now() - 1.0 / 24);
  const std::string future = DateTimeText(16, Now() + 1);
  TTournament* late = tournaments.Add("Late", true, past);
  TTournament* later = tournaments.Add("Later", true, future);
  TTournament* unset = tournaments.Add("Unset", true, "0000-00-00 00:00");
  TTournament* manual = tournaments.Add("Manual", false, past);
  EXPECT_EQ(HasExpiredStartTime(), 1) << "only auto-start tournaments whose time has passed";
  EXPECT_EQ(AutoStartTournaments(false), 3);

  // An auto-start tournament whose settings break a rule keeps the game server offline.
  late->SetSeatsPerTable(11);
  EXPECT_EQ(StartServer(), "Error in tournament Late: Seat count must be from 2 to 10");
  EXPECT_FALSE(Online());
  late->SetSeatsPerTable(9);

  EXPECT_EQ(StartServer(), kExpiredStartTimeWarning);
  EXPECT_TRUE(Online()) << "a warning, not a refusal";
  EXPECT_EQ(late->GameStatus(), tsRegistering);
  EXPECT_EQ(later->GameStatus(), tsRegistering);
  EXPECT_EQ(unset->GameStatus(), tsRegistering);
  EXPECT_EQ(manual->GameStatus(), tsClosed);

  auto* ann = new TAccountData("ann");
  ann->LoadBalance(TMoney::FromUnits(50));
  ASSERT_TRUE(AccountList->AddKeyObject("ann", ann));
  const uint64_t done = later->CommandsDone();
  later->QueueAdd("Command=Register|Player=ann");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (later->CommandsDone() == done && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(later->WaitCount(), 1);
  EXPECT_EQ(StopServer(false), "") << "registered players are no seated players";
  EXPECT_FALSE(Online());
  for (TTournament* t : {late, later, unset}) EXPECT_EQ(t->GameStatus(), tsClosed) << t->GameID();
  EXPECT_EQ(later->WaitCount(), 0);
  DXHold<TAccountData> refunded(AccountList->GetKeyObject("ann"));
  EXPECT_EQ(refunded->Balance(), TMoney::FromUnits(50)) << "the stop refunds the waiting list";
}

TEST(GameServer, SeatedTournamentsRefuseAPlainStop) {
  LoadedAccounts accounts;
  CapturedLog log;
  SetClockSpeed(1000);
  struct Tournaments {
    ~Tournaments() { TournamentList->Clear(false); }
  } tournaments;
  TTrnySettings s;
  s.GameID.Value = "Later";
  s.AutoStart.Value = "Yes";
  s.StartNow.Value = "2";
  s.BuyIn.Value = "0";
  s.EntryFee.Value = "0";
  auto* seated = new TTournament("Later", "");
  s.SaveTo(*seated);
  TournamentList->AddKeyObject("Later", seated);
  EXPECT_EQ(StartServer(), "");
  EXPECT_EQ(seated->GameStatus(), tsRegistering);
  for (const char* name : {"ann", "bob"}) {
    auto* account = new TAccountData(name);
    ASSERT_TRUE(AccountList->AddKeyObject(name, account));
    seated->QueueAdd(std::string("Command=Register|Player=") + name);
    seated->QueueAdd(std::string("Command=StartNow|Player=") + name + "|Checked=Yes");
  }
  // The two players' votes start the run: they are seated. The game clock is held then, so that the
  // fast clock cannot play the run to its end (nobody answers a turn) before the stop is asked.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seated->PlayersRemaining() < 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  HoldClock(true);
  EXPECT_EQ(StopServer(false), "Later has seated players. You must close it manually before stopping the game server.");
  EXPECT_TRUE(Online());
  HoldClock(false);
  EXPECT_EQ(StopServer(true), "");
  EXPECT_TRUE(seated->WaitClosed(60000));
  EXPECT_EQ(seated->GameStatus(), tsClosed);
  SetClockSpeed(1);
}

TEST(GameServer, AStartThatFailsHalfWayIsUndone) {
  LoadedAccounts accounts;
  CapturedLog log;
  Games games;
  TestRingGame* started = games.Add("A-first", true);
  games.Add<FailingRingGame>("B-broken", true);
  EXPECT_THROW(StartServer(), std::runtime_error);
  EXPECT_FALSE(Online());
  EXPECT_EQ(ClientFileCount(), 0u);
  EXPECT_EQ(ImageFileCount(), 0u);
  EXPECT_EQ(AudioFileCount(), 0u);
  EXPECT_EQ(started->Status, rsCloseNow) << "a game the failed start opened is closed again";
  EXPECT_EQ(StopServer(true), "Server not running");

  // With the broken table gone the next start works.
  RingGameList->RemoveKey("B-broken");
  EXPECT_EQ(StartServer(), "");
  EXPECT_EQ(StopServer(true), "");
}

TEST(GameServer, StartAndStopFromManyThreadsAtOnceKeepOneConsistentState) {
  LoadedAccounts accounts;
  CapturedLog log;
  std::vector<std::thread> threads;
  std::atomic<int> starts{0}, stops{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        if ((t + i) % 2 == 0) {
          if (StartServer().empty()) ++starts;
        } else {
          if (StopServer(true).empty()) ++stops;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  // Every successful start was followed by at most one successful stop, and the files match the flag.
  EXPECT_TRUE(starts == stops || starts == stops + 1) << starts << " starts, " << stops << " stops";
  EXPECT_EQ(Online(), starts == stops + 1);
  EXPECT_EQ(ImageFileCount() > 0, Online());
  EXPECT_EQ(ClientFileCount() > 0, Online());
  StopServer(true);
}

// The open descriptors but the daily log files, which the log writer closes at every stop and
// opens again for its next line, whenever that comes, and the listing's own: it takes the lowest
// free number, which a descriptor of a moment (a connection closing) can push up.
std::set<std::string> OpenFds() {
  std::set<std::string> fds;
  const std::string listing = "/proc/" + std::to_string(getpid()) + "/fd";
  // The thread list that a sweep of the thread names reads for a moment, on any thread.
  const std::string threadList = "/proc/" + std::to_string(getpid()) + "/task";
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    // A descriptor that closed while the folder was read (a connection's socket a moment after its
    // thread ended) is not one the process holds.
    if (ec || target.find("/Logs/") != std::string::npos || target == listing || target == threadList) continue;
    fds.insert(e.path().filename().string() + " -> " + target);
  }
  return fds;
}

// What a set of descriptors lost and gained against another: a whole list would be cut short.
std::string Difference(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::string text;
  for (const std::string& fd : before)
    if (!after.count(fd)) text += "closed: " + fd + "\n";
  for (const std::string& fd : after)
    if (!before.count(fd)) text += "opened: " + fd + "\n";
  return text;
}

// Every thread's system name, one entry per thread.
std::multiset<std::string> ThreadNames() {
  std::multiset<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm = ReadFileBytes(e.path().string() + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    names.insert(comm);
  }
  return names;
}

// The logged-in players list exists exactly while the game server runs, with the threads of the
// logins and of the lobby lists.
TEST(GameServer, TheLoginsListAndTheLobbyThreadsLiveWhileOnline) {
  LoadedAccounts accounts;
  CapturedLog log;
  auto running = [](const std::string& name) { return ThreadNames().count(name) > 0; };
  EXPECT_EQ(LoginsManager(), nullptr);
  ASSERT_EQ(StartServer(), "");
  EXPECT_NE(LoginsManager(), nullptr);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((!running("DX_Logins") || !running("DX_GameList")) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(running("DX_Logins"));
  EXPECT_TRUE(running("DX_GameList"));
  std::shared_ptr<TLoginsManager> held = LoginsManager();
  EXPECT_EQ(StopServer(true), "");
  EXPECT_EQ(LoginsManager(), nullptr);
  EXPECT_FALSE(running("DX_Logins"));
  EXPECT_FALSE(running("DX_GameList"));
  held->NewLogin(nullptr);  // a caller that still holds the list may finish its call
}

// The whole service in this process on loopback ports: a start, stop and start of the game server
// leaves exactly the threads and descriptors there were before.
TEST(GameServer, AStartStopStartCycleLeavesNoThreadOrDescriptorBehind) {
  TempMachineRoot root;
  ServerProcess registry(root.path());
  for (const char* port : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"})
    registry.SetRegistryValue(port, std::to_string(FreeLoopbackPort()));
  const uint16_t http = registry.Port("HTTPPort");
  RunStartup(false);
  SysVars::SiteName->SetsValue("Test room");
  ASSERT_FALSE(Online());

  auto get = [http](const std::string& target) {
    TestNetClient c;
    TestHttpResponse r;
    if (c.Connect(http)) c.Exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &r, 30000);
    return r.Status;
  };
  // Waits until the process looks as it did (connection threads end, and their sockets close, a
  // moment after their clients have gone).
  auto settles = [](auto read, const auto& expected) {
    for (int i = 0; i < 600; ++i) {
      if (read() == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  auto noConnection = [] {
    for (const std::string& n : ThreadNames())
      if (n.rfind("HTTP (", 0) == 0) return false;
    return true;
  };
  EXPECT_EQ(get("/"), 503);
  ASSERT_TRUE(settles(noConnection, true));
  const std::set<std::string> fdsBefore = OpenFds();
  // The site's listener stays up through the cycle, and a parked thread of it ends by itself once
  // idle for the listener's idle time, which a slow run outlasts: parked threads count as there
  // were, unless there are more of them than before.
  const char* const parked = platform::TcpListener::kParkedThreadName;
  auto lasting = [parked](std::multiset<std::string> names, size_t parkedBefore) {
    if (names.count(parked) > parkedBefore) return names;
    names.erase(parked);
    return names;
  };
  const auto threadsBefore = ThreadNames();
  const size_t parkedBefore = threadsBefore.count(parked);
  const auto lastingBefore = lasting(threadsBefore, parkedBefore);
  auto lastingThreads = [&] { return lasting(ThreadNames(), parkedBefore); };

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(StartServer(), "");
    EXPECT_EQ(get("/"), 200);
    EXPECT_EQ(get("/Image?Name=Chips"), 200);
    EXPECT_EQ(StopServer(false), "");
    EXPECT_EQ(get("/"), 503);
    EXPECT_TRUE(settles(lastingThreads, lastingBefore))
        << ::testing::PrintToString(ThreadNames()) << " where there were " << ::testing::PrintToString(threadsBefore);
    EXPECT_TRUE(settles(OpenFds, fdsBefore)) << Difference(fdsBefore, OpenFds());
  }
  RunShutdown();
}

__attribute__((noinline)) void FailingAPI(const std::vector<std::string>&, const std::string&, const std::string&,
                                          std::string& reply) {
  reply = "Result=Ok";
  throw std::runtime_error("the API broke");
}

void EchoAPI(const std::vector<std::string>& params, const std::string& clientIP, const std::string& proxyIP,
             std::string& reply) {
  reply = "Result=Ok\r\nClient=" + clientIP + "\r\nProxy=" + proxyIP;
  for (const std::string& p : params) reply += "\r\n" + p;
}

// The API entry as the site calls it: its reply as plain text, and a failure inside it logged with
// its stack and answered as an error, never as an empty success.
TEST(GameServer, TheApiPathAndTheAvatarRouteThroughTheirEntries) {
  TempMachineRoot root;
  ServerProcess registry(root.path());
  for (const char* port : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"})
    registry.SetRegistryValue(port, std::to_string(FreeLoopbackPort()));
  RunStartup(false);
  SysVars::SiteName->SetsValue("Test room");
  SysVars::ProxyIPHeader->SetsValue("X-Forwarded-For");
  ASSERT_EQ(StartServer(), "");
  auto get = [&registry](const std::string& target, const std::string& headers = "") {
    TestNetClient c;
    TestHttpResponse r;
    if (c.Connect(registry.Port("HTTPPort")))
      c.Exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n", &r, 30000);
    return r;
  };

  ProcessAPIHook = &EchoAPI;
  TestHttpResponse echo = get("/Api?Command=AccountsGet&Player=J%C3%BCrgen", "X-Forwarded-For: 203.0.113.9\r\n");
  EXPECT_EQ(echo.Status, 200);
  EXPECT_EQ(echo.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(echo.Body, "Result=Ok\r\nClient=203.0.113.9\r\nProxy=127.0.0.1\r\nCommand=AccountsGet\r\nPlayer=Jürgen");

  ProcessAPIHook = &FailingAPI;
  TestHttpResponse failed = get("/api?Command=SystemStats");
  EXPECT_EQ(failed.Status, 500);
  EXPECT_EQ(failed.Body, "Result=Error\r\nError=Internal error; see the server's error log");
  EXPECT_EQ(get("/api?Command=SystemStats&JSON=Yes").Body,
            "{\"Result\":\"Error\",\"Error\":\"Internal error; see the server's error log\"}");
  ProcessAPIHook = nullptr;

  // A player's own avatar: the image his account names inside the avatar folder, nothing else.
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "avatar bytes";
  std::filesystem::create_directories(GlobalVar->DataFolder() + "Graphics/Avatars");
  WriteFileBytes(GlobalVar->DataFolder() + "Graphics/Avatars/ann.png", png);
  // Through the accounts' lookup that the service installs.
  for (const auto& [player, file] : {std::pair<std::string, std::string>{"Ann", " ann.png "}, {"Eve", "../../System.db"}}) {
    auto* account = new TAccountData(player);
    account->SetAvatarFile(file);
    ASSERT_TRUE(AccountList->AddKeyObject(player, account));
  }
  TestHttpResponse avatar = get("/Avatar?Player=ann&Crc=1");
  EXPECT_EQ(avatar.Status, 200);
  EXPECT_EQ(avatar.Header("Content-Type"), "image/png");
  EXPECT_EQ(avatar.Body, png);
  EXPECT_EQ(get("/Avatar?Player=Eve").Status, 404);
  EXPECT_EQ(get("/Avatar?Player=Bob").Status, 404);

  const std::string errors = LogFilePath(GlobalVar->DataFolder(), "ErrorLog", TodayText());
  EXPECT_TRUE(WaitForLogLine(errors, "|ProcessAPI (SystemStats) error: the API broke"));
  EXPECT_TRUE(WaitForLogLine(errors, "|ProcessAPI stack trace 7.33: (anonymous namespace)::FailingAPI("));
  EXPECT_TRUE(WaitForLogLine(errors, "|Custom avatar error: account not found for Bob"));
  StopServer(true);
  RunShutdown();
}

}  // namespace
