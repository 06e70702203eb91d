// A tournament's run: the seating at the start, the level and break clock, the break that waits for
// every table, the stop in the middle of play, and the threads that fail.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "base/TMREWLock.h"
#include "support/CapturedLog.h"
#include "tournaments/TourneyClock.h"
#include "tournaments/TourneySeating.h"
#include "tournaments/TourneyWorld.h"

namespace {

// The players seated at each table.
std::vector<int> TableSizes(const std::vector<TourneySeat>& places, int tables) {
  std::vector<int> sizes(static_cast<size_t>(tables));
  for (const TourneySeat& p : places) ++sizes[static_cast<size_t>(p.Table - 1)];
  return sizes;
}

TEST(TourneySeating, TheTablesDifferByOneAtMostAndEverySeatIsDrawnAlike) {
  struct Case {
    int Players, Seats;
    std::vector<int> Sizes;
  };
  std::mt19937 rng(20261214);
  auto draw = [&](int f) { return std::uniform_int_distribution<int>(0, f - 1)(rng); };
  std::vector<int> hundred(100, 10);
  for (const Case& c : std::vector<Case>{{10, 9, {5, 5}}, {19, 9, {7, 6, 6}}, {1000, 10, hundred}, {2, 10, {2}}}) {
    const int tables = (c.Players + c.Seats - 1) / c.Seats;
    const std::vector<TourneySeat> places = DealSeats(c.Players, tables, c.Seats, draw);
    ASSERT_EQ(places.size(), static_cast<size_t>(c.Players));
    EXPECT_EQ(TableSizes(places, tables), c.Sizes) << c.Players;
    // Nobody shares a seat.
    std::vector<std::vector<bool>> used(static_cast<size_t>(tables), std::vector<bool>(static_cast<size_t>(c.Seats) + 1));
    for (const TourneySeat& p : places) {
      ASSERT_GE(p.Seat, 1);
      ASSERT_LE(p.Seat, c.Seats);
      EXPECT_FALSE(used[static_cast<size_t>(p.Table - 1)][static_cast<size_t>(p.Seat)]);
      used[static_cast<size_t>(p.Table - 1)][static_cast<size_t>(p.Seat)] = true;
    }
  }
  // Over many seatings of 7 players at tables of 10, each seat is used about equally: the
  // chi-square statistic of the seat counts stays under the 0.1 % bound of 9 degrees of freedom.
  const int runs = 20000;
  std::vector<int> counts(11);
  for (int r = 0; r < runs; ++r)
    for (const TourneySeat& p : DealSeats(7, 1, 10, draw)) ++counts[static_cast<size_t>(p.Seat)];
  const double expected = runs * 7.0 / 10.0;
  double chi = 0;
  for (int s = 1; s <= 10; ++s) chi += std::pow(counts[static_cast<size_t>(s)] - expected, 2) / expected;
  EXPECT_LT(chi, 27.88) << "seat counts far from uniform";
  // The first player of a table gets any of its seats alike too (not always the first empty one).
  std::vector<int> first(11);
  for (int r = 0; r < runs; ++r) ++first[static_cast<size_t>(DealSeats(1, 1, 10, draw)[0].Seat)];
  chi = 0;
  for (int s = 1; s <= 10; ++s) chi += std::pow(first[static_cast<size_t>(s)] - runs / 10.0, 2) / (runs / 10.0);
  EXPECT_LT(chi, 27.88);
}

class TourneyRun : public ::testing::Test {
 protected:
  TourneyRun() { SetClockSpeed(1000); }
  ~TourneyRun() override { SetClockSpeed(1); }

  // A tournament online with the given players registered, each with 100, and all voting to start
  // (`before` sees it first); the money's total is taken before the registrations.
  template <class T = RecordingTournament>
  T* Entered(const std::vector<std::string>& players, std::vector<std::pair<std::string, std::string>> settings,
             const std::function<void(T*)>& before = {}, const std::string& id = "Cup") {
    for (const std::string& p : players) w.AddAccount(p, 100);
    int seats = 9;
    for (const auto& [key, value] : settings)
      if (key == "Seats") seats = std::stoi(value);
    // The votes that start it: all the players', at most a table's.
    settings.push_back({"StartMin", std::to_string(std::min<int>(seats, static_cast<int>(players.size())))});
    T* t = w.Online<T>(id, settings);
    if (before) before(t);
    total = TourneyWorld::Total();
    for (const std::string& p : players) TourneyWorld::Run(t, "Command=Register|Player=" + p + "|Notify=No");
    for (const std::string& p : players) TourneyWorld::Run(t, "Command=StartNow|Player=" + p + "|Checked=Yes");
    return t;
  }

  // A tournament of the given players who all vote to start, online and playing.
  RecordingTournament* Playing(const std::vector<std::string>& players,
                               std::vector<std::pair<std::string, std::string>> settings, int slow = 0,
                               int throwing = 0, const std::string& id = "Cup") {
    RecordingTournament* t = Entered<RecordingTournament>(
        players, std::move(settings),
        [&](RecordingTournament* r) {
          r->Slow = slow;
          r->Throw = throwing;
        },
        id);
    TourneyWorld::WaitFor([&] { return t->GameStatus() >= tsPaused && t->GameStatus() != tsRegistering; });
    return t;
  }
  // The lines of the results files written.
  std::vector<std::string> Results() {
    std::vector<std::string> lines;
    const std::string folder = w.Folder() + "TourneyResults/";
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind("TR", 0) != 0) continue;
        for (const std::string& line : SplitText(ReadFileBytes(folder + name), "\r\n")) lines.push_back(line);
      }
      closedir(d);
    }
    return lines;
  }

  // The error lines that begin with prefix; a stack-trace line cut after its label.
  std::vector<std::string> ErrorsFrom(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& e : log.Errors()) {
      if (e.rfind(prefix, 0) != 0) continue;
      const size_t label = e.find("7.33: ");
      lines.push_back(label == std::string::npos ? e : e.substr(0, label + 6));
    }
    return lines;
  }

  CapturedLog log;
  TourneyWorld w;
  TMoney total;
};

TEST_F(TourneyRun, NineteenEntrantsSitAtThreeTablesOfSevenSixAndSix) {
  std::vector<std::string> players;
  for (int i = 0; i < 19; ++i) players.push_back("p" + std::to_string(i));
  RecordingTournament* t = Playing(players, {{"MaxEntrants", "27"}});
  EXPECT_EQ(t->GetTableCount(), 3);
  EXPECT_EQ(t->PlayerCounts(), "[7,6,6]");
  EXPECT_EQ(t->TablesRemaining(), 3);
  for (const std::string& p : players) EXPECT_GT(t->IsSeated(p, 0), 0) << p;
  EXPECT_EQ(t->SeatedTable("p0"), "Cup - Table " + std::to_string(t->IsSeated("p0", 0)));
  EXPECT_EQ(t->IsSeated("p0", 4), 0);
  EXPECT_EQ(t->GetTable(0), nullptr);
  EXPECT_EQ(t->GetTable(4), nullptr);
  EXPECT_TRUE(t->CrashRegList().empty()) << "the entrants left the registration crash list";
}

TEST_F(TourneyRun, AnEntrantWhoseAccountIsGoneIsTakenOffTheListFirstAndTheOthersStart) {
  for (const char* p : {"ann", "bob", "cat"}) w.AddAccount(p, 100);
  RecordingTournament* t = w.Online<RecordingTournament>("Cup", {{"StartMin", "2"}});
  for (const char* p : {"ann", "bob", "cat"}) TourneyWorld::Run(t, std::string("Command=Register|Player=") + p);
  ASSERT_EQ(t->CrashRegList().size(), 3u);
  ASSERT_TRUE(AccountList->RemoveKey("bob"));
  for (const char* p : {"ann", "cat"}) TourneyWorld::Run(t, std::string("Command=StartNow|Player=") + p + "|Checked=Yes");
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying; });
  EXPECT_EQ(t->Entrants(), 2);
  EXPECT_EQ(t->PlayerNames().size(), 2u);
  EXPECT_EQ(t->IsSeated("bob", 0), 0);
  EXPECT_EQ(t->WaitCount(), 0);
  EXPECT_TRUE(t->CrashRegList().empty()) << "his stake's line is gone with him";
  const std::vector<std::string> events = log.Events();
  const auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  EXPECT_LT(at("Table|bob has no account and is removed from Cup"), at("Table|bob unregisters from Cup"));
  EXPECT_LT(at("Table|bob unregisters from Cup"), static_cast<std::ptrdiff_t>(events.size()));
  EXPECT_LT(at("Table|bob unregisters from Cup"), at("Table|ann joins Cup - Table 1")) << "the start's first step";
}

// Notes the level and its clock at the moment play resumes (the tables start their next hand then).
class ResumeWatch : public TTournament {
 public:
  using TTournament::TTournament;
  void SetGameStatus(TTrnyStatus v) override {
    if (v == tsPlaying && GameStatus() != tsPlaying) {
      ResumedLevel = Level();
      ResumedTimer = TourneyLevelTimer();
    }
    TTournament::SetGameStatus(v);
  }
  int ResumedLevel = 0, ResumedTimer = 0;
};

TEST_F(TourneyRun, TheLevelClockAnnouncesTheNextBreakAndABreakKeepsTheLevelsTime) {
  auto owned = std::make_unique<ResumeWatch>("Clock", "");
  ResumeWatch* t = owned.get();
  t->SetGameType("No Limit Hold'em");
  t->SetBlinds("10/20/0, 15/30/0, 25/50/0, 50/100/0, 75/150/0, 100/200/0");
  t->LoadBlinds();
  EXPECT_EQ(t->MaxLevel(), 6);
  t->SetLevelDuration(10);
  t->SetBreakTime(5);
  t->SetBreakInterval(4);
  t->SetGameStatus(tsPlaying);
  // The end of level 4: a break of 5 minutes, then level 5.
  t->SetLevel(4);
  SetClockSpeed(1);
  t->SetLevelStart(TourneyClock::Tick() - 600000u);
  std::thread clock([&] { t->LevelClock(); });
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsBreak; });
  EXPECT_EQ(t->NextBreak(), 2700) << "while the break runs";
  // The players vote the break to its end: play resumes at once with the level's whole time.
  t->SetEndBreakEarly(true);
  clock.join();
  EXPECT_EQ(t->GameStatus(), tsPlaying);
  EXPECT_EQ(t->Level(), 5);
  EXPECT_EQ(t->ResumedLevel, 5) << "the tables resume on the next level, not the one before the break";
  EXPECT_EQ(t->ResumedTimer, 600);
  t->LevelClock();
  EXPECT_EQ(t->NextBreak(), 2400) << "the first pass after the break";
  EXPECT_EQ(t->Level(), 5);
  EXPECT_EQ(t->TourneyLevelTimer(), 600);

  // The last level never ends.
  t->SetLevel(6);
  t->SetLevelStart(TourneyClock::Tick() - 6000000u);
  t->LevelClock();
  EXPECT_EQ(t->Level(), 6);
  EXPECT_EQ(t->TourneyLevelTimer(), 0) << "never below 0";
  int sb, bb, ante, nsb, nbb, nante, lv, bi;
  std::string game;
  t->SetBringInPercent(30);
  t->GetCurrentBlinds(lv, sb, bb, ante, bi, game);
  t->GetNextBlinds(nsb, nbb, nante);
  EXPECT_EQ(sb, 100);
  EXPECT_EQ(nbb, 200) << "after the last level the next blinds are the last level's";
  EXPECT_EQ(bi, 60);
  EXPECT_EQ(game, "No Limit Hold'em");
}

TEST_F(TourneyRun, ASynchronisedBreakBeginsAtMinuteFiftyFiveButNotInALevelsLastHalfMinute) {
  auto owned = std::make_unique<TTournament>("Sync", "");
  TTournament* t = owned.get();
  t->LoadBlinds();
  t->SetLevelDuration(10);
  t->SetBreakTime(1);
  t->SetBreakSync(true);
  t->SetBreakInterval(55);
  t->SetGameStatus(tsPlaying);
  t->SetLevel(1);
  const TDateTime hour = std::floor(Now()) + 10.0 / 24.0;
  // At 10:40:00 the break is 15 minutes away.
  FreezeClock(hour + 40.0 / 1440.0);
  t->SetLevelStart(TourneyClock::Tick());
  t->LevelClock();
  EXPECT_EQ(t->NextBreak(), 900);
  EXPECT_EQ(t->GameStatus(), tsPlaying);
  // In minute 55 with 20 s of the level left: no break yet (it waits for the level change).
  FreezeClock(hour + 55.0 / 1440.0 + 10.0 / 86400.0);
  t->SetLevelStart(TourneyClock::Tick() - 580000u);
  t->LevelClock();
  EXPECT_EQ(t->GameStatus(), tsPlaying);
  EXPECT_EQ(t->NextBreak(), 3590);
  // With time left in the level, minute 55 starts the break.
  t->SetLevelStart(TourneyClock::Tick());
  std::thread clock([&] { t->LevelClock(); });
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsBreak; });
  EXPECT_EQ(t->NextBreak(), 3600);
  t->SetEndBreakEarly(true);
  clock.join();
  UnfreezeClock();
  EXPECT_EQ(t->GameStatus(), tsPlaying);
  EXPECT_EQ(t->Level(), 1) << "a break is no level change";
}

TEST_F(TourneyRun, TheRebuyPeriodEndsInASynchronisationWithItsAddOnBreakOrInsideTheRestBreak) {
  struct Case {
    int BreakInterval, AddOnChips;
    std::vector<TTrnyStatus> Statuses;  // after play
    std::vector<std::string> Timers;    // the timer callbacks, in order
    uint32_t BreakMs;                   // the game time the break took at least
  };
  SysVars::CallbackTourneyTimer->SetsValue("Yes");
  for (const Case& c : std::vector<Case>{
           {4, 1000, {tsPlaying, tsSync, tsBreak, tsPlaying}, {"RebuyEnds", "AddOnEnds"}, 60000},
           {4, 0, {tsPlaying, tsSync, tsPlaying}, {"RebuyEnds"}, 0},
           {3, 1000, {tsPlaying, tsBreak, tsPlaying}, {"RebuyEnds", "AddOnEnds"}, 120000},
       }) {
    SCOPED_TRACE(c.BreakInterval * 10000 + c.AddOnChips);
    TourneyWorld::Callbacks();
    RecordingTournament t("Rebuy", "");
    t.SetBlinds("10/20/0, 15/30/0, 25/50/0, 50/100/0, 75/150/0");
    t.LoadBlinds();
    t.SetLevelDuration(10);
    t.SetBreakTime(2);
    t.SetBreakInterval(c.BreakInterval);
    t.SetRebuyLevels(3);
    t.SetAddOnChips(c.AddOnChips);
    t.SetRebuyPeriod(true);
    t.SetGameStatus(tsPlaying);
    // Level 2 ends: nothing of the rebuys yet.
    t.SetLevel(2);
    t.SetLevelStart(TourneyClock::Tick() - 600000u);
    t.LevelClock();
    EXPECT_TRUE(t.RebuyPeriod());
    EXPECT_EQ(t.Level(), 3);
    // The end of level 3 ends the rebuy period; the add-on period lasts while the break does.
    t.SetLevelStart(TourneyClock::Tick() - 600000u);
    std::atomic<bool> addOns{false};
    const uint32_t start = TourneyClock::Tick();
    std::thread clock([&] { t.LevelClock(); });
    while (t.Level() == 3) {
      addOns = addOns || t.AddOnPeriod();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    clock.join();
    EXPECT_EQ(t.Statuses(), c.Statuses);
    EXPECT_FALSE(t.RebuyPeriod());
    EXPECT_FALSE(t.AddOnPeriod());
    EXPECT_EQ(addOns.load(), c.AddOnChips > 0);
    EXPECT_EQ(t.Level(), 4);
    EXPECT_GE(t.LevelStart() - start, c.BreakMs) << "the next level starts after the break";
    std::vector<std::string> timers;
    for (const std::string& r : TourneyWorld::Callbacks())
      if (r.rfind("Event=TourneyTimer\rName=Rebuy\r", 0) == 0) timers.push_back(r.substr(r.find("Timer=") + 6));
    std::vector<std::string> expected;
    for (const std::string& name : c.Timers) expected.push_back(name + "\rCount=0");
    EXPECT_EQ(timers, expected);
  }
  SysVars::CallbackTourneyTimer->SetDefault();
}

TEST_F(TourneyRun, AMixedTournamentPlaysEachGameOfItsListForOneLevel) {
  RecordingTournament t("Mix", "");
  t.SetGameType("Mixed");
  t.SetMixedList("Limit Razz, Pot Limit Omaha, No Limit Hold'em");
  t.SetBlinds("10/20/0, 15/30/0, 25/50/0, 50/100/0, 75/150/0");
  t.LoadBlinds();
  t.SetBreakTime(0);
  t.SetLevelDuration(10);
  t.SetGameStatus(tsPlaying);
  t.SetLevel(1);
  std::vector<std::string> games = {t.CurrentGame()};
  for (int level = 2; level <= 4; ++level) {
    t.SetLevelStart(TourneyClock::Tick() - 600000u);
    t.LevelClock();
    ASSERT_EQ(t.Level(), level);
    games.push_back(t.CurrentGame());
  }
  EXPECT_EQ(games, (std::vector<std::string>{"Limit Razz", "Pot Limit Omaha", "No Limit Hold'em", "Limit Razz"}));
}

TEST_F(TourneyRun, TheBlindScheduleReadsEachItemsThreeNumbersAndFallsBackToOneLevel) {
  struct Case {
    const char* Blinds;
    std::vector<std::array<int, 3>> Levels;
  };
  for (const Case& c : std::vector<Case>{
           {"10/20/0, 15/30/0", {{10, 20, 0}, {15, 30, 0}}},
           {" 25 / 50 / 5 ", {{25, 50, 5}}},
           {"10/20", {{10, 0, 20}}},   // two numbers: the second is read as the ante
           {"7", {{7, 0, 0}}},
           {"x/40/y", {{0, 40, 0}}},
           {"", {{1, 2, 0}}},
       }) {
    SCOPED_TRACE(c.Blinds);
    RecordingTournament t("Blinds", "");
    t.SetBlinds(c.Blinds);
    t.LoadBlinds();
    ASSERT_EQ(t.MaxLevel(), static_cast<int>(c.Levels.size()));
    for (size_t i = 0; i < c.Levels.size(); ++i) {
      t.SetLevel(static_cast<int>(i) + 1);
      int lv, sb, bb, ante, bi;
      std::string game;
      t.GetCurrentBlinds(lv, sb, bb, ante, bi, game);
      EXPECT_EQ((std::array<int, 3>{sb, bb, ante}), c.Levels[i]) << "level " << lv;
    }
  }
}

TEST_F(TourneyRun, APauseOfFiveMinutesKeepsTheLevelsTimeLeft) {
  RecordingTournament* t = Playing({"ann", "bob"}, {{"LevelDuration", "10"}});
  SetClockSpeed(300);
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying && t->TourneyLevelTimer() < 598; });
  t->SetGameStatus(tsPaused);
  TourneyWorld::WaitFor([&] { return t->PauseTime() > 0; });
  const int left = t->TourneyLevelTimer();
  const uint32_t start = TourneyClock::Tick();
  while (TourneyClock::Since(start) < 300000u) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NEAR(t->TourneyLevelTimer(), left, 1) << "the level's clock stands still while paused";
  t->SetGameStatus(tsPlaying);
  TourneyWorld::WaitFor([&] { return t->PauseTime() == 0; });
  // The clock runs again from where it stood, the five minutes not counted; at this speed a loaded
  // machine may let some seconds of play pass before the look.
  const int resumed = t->TourneyLevelTimer();
  EXPECT_LE(resumed, left);
  EXPECT_GT(resumed, left - 60);
  EXPECT_EQ(t->Level(), 1);
}

// Before the first deal (the count-down, a pause in it) the first level's clock has not begun,
// whatever the run before left of its start: the level is whole, and a table's new viewer is shown
// it held, not run out.
TEST_F(TourneyRun, TheFirstLevelStandsWholeUntilTheFirstDeal) {
  SetClockSpeed(1);
  SysVars::TourneyStartSeconds->SetsValue("600");
  auto* t = Entered<RecordingTournament>(
      {"ann", "bob"}, {{"Seats", "2"}, {"MaxEntrants", "2"}, {"LevelDuration", "10"}},
      [](RecordingTournament* r) { r->SetLevelStart(TourneyClock::Tick() - 3600000u); });
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsStarting && t->Table(1) && t->Level() == 1; });
  const auto held = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(t->TourneyLevelTimer(), 600);
    const TourneyTableBase::LevelClock clock = t->Table(1)->CurrentLevelClock();
    EXPECT_EQ(clock.Level, 1);
    EXPECT_EQ(clock.SecondsLeft, 600);
    EXPECT_TRUE(clock.Paused);
  };
  held("the count-down");
  t->SetGameStatus(tsPaused);
  held("a pause in the count-down");
  t->SetGameStatus(tsPlaying);
  TourneyWorld::WaitFor([&] { return t->TourneyLevelTimer() < 600; });
  EXPECT_GT(t->TourneyLevelTimer(), 500) << "the level runs from the first deal";
  EXPECT_FALSE(t->Table(1)->CurrentLevelClock().Paused);
  t->StopGame("test");
  ASSERT_TRUE(t->WaitClosed(60000));
  SysVars::TourneyStartSeconds->SetDefault();
  EXPECT_EQ(TourneyWorld::Total(), total);
}

TEST_F(TourneyRun, ABreakBeginsOnlyOnceEveryTableHoldsAndStopGameJoinsEveryTable) {
  RecordingTournament* t = Playing({"ann", "bob", "cat", "dan"},
                                   {{"Seats", "2"}, {"MaxEntrants", "4"}, {"LevelDuration", "1"}, {"BreakTime", "1"},
                                    {"BreakInterval", "1"}},
                                   2);
  ASSERT_EQ(t->GetTableCount(), 2);
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsBreak; });
  TTourneyTable* one = t->Table(1);
  TTourneyTable* two = t->Table(2);
  TourneyWorld::WaitFor([&] { return one->OnBreak(); });
  // Three minutes of the game clock: table 2 is still in its hand, so the one-minute break has not
  // begun to count.
  const uint32_t start = TourneyClock::Tick();
  while (TourneyClock::Since(start) < 180000u) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(two->OnBreak());
  EXPECT_FALSE(t->AllTablesOnBreak());
  EXPECT_EQ(t->GameStatus(), tsBreak);
  EXPECT_EQ(t->Level(), 1);
  t->Release = true;
  // The next level is taken before play resumes.
  TourneyWorld::WaitFor([&] { return t->Level() >= 2 && t->Statuses().size() >= 5; });
  const std::vector<TTrnyStatus> s = t->Statuses();
  ASSERT_GE(s.size(), 5u);
  EXPECT_EQ(std::vector<TTrnyStatus>(s.begin(), s.begin() + 5),
            (std::vector<TTrnyStatus>{tsRegistering, tsStarting, tsPlaying, tsBreak, tsPlaying}));

  // Taken offline in the middle of play: the players are settled, the results end with the abort,
  // every table's thread has ended, and the tournament is closed.
  t->StopGame("test");
  ASSERT_TRUE(t->WaitClosed(60000));
  EXPECT_EQ(t->GameStatus(), tsClosed);
  for (TTourneyTable* table : {one, two}) {
    EXPECT_TRUE(table->HasClosed());
    EXPECT_TRUE(table->JoinThread(0));
  }
  EXPECT_FALSE(log.HasError("Error closing table"));
  std::vector<std::string> lines = Results();
  // The block ends with the stop line and an empty line.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines.front().find("Tournament=Cup"), std::string::npos);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  ASSERT_FALSE(lines.empty());
  const std::string stop = lines.back();
  EXPECT_EQ(stop.rfind("Stop=", 0), 0u) << stop;
  EXPECT_EQ(stop.substr(stop.size() - 8), " (Abort)");
  int places = 0;
  for (const std::string& l : lines)
    if (l.rfind("Place1=", 0) == 0) {
      ++places;
      EXPECT_NE(l.find(" (11) Paid:11 KO:"), std::string::npos) << l;
    }
  EXPECT_EQ(places, 4);
  for (const char* p : {"ann", "bob", "cat", "dan"}) EXPECT_EQ(TourneyWorld::Balance(p), TMoney::FromUnits(100)) << p;
  EXPECT_EQ(TourneyWorld::Total(), total);
}

TEST_F(TourneyRun, PauseAfterHandPausesOnceEveryTableHoldsAndTheResumePlaysOn) {
  RecordingTournament* t = Playing({"ann", "bob", "cat", "dan"}, {{"Seats", "2"}, {"MaxEntrants", "4"}}, 2);
  // Past the start of play, which clears the flag.
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying && t->TrnyStart() != 0; });
  TTourneyTable* one = t->Table(1);
  TTourneyTable* two = t->Table(2);
  // Table 2 in its held hand before the flag (else it would pause before dealing one).
  TourneyWorld::WaitFor([&] { return t->SlowNow.load() == 2; });
  t->SetPauseAfterHand(true);
  TourneyWorld::WaitFor([&] { return one->OnPause(); });
  // A minute of the game clock: table 2 is still in its hand, so the tournament plays on.
  const uint32_t start = TourneyClock::Tick();
  while (TourneyClock::Since(start) < 60000u) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(two->OnPause());
  EXPECT_EQ(t->GameStatus(), tsPlaying);
  t->Release = true;
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPaused; });
  EXPECT_TRUE(one->OnPause());
  EXPECT_TRUE(two->OnPause());
  // The resume (as the console gives it) clears the flag: both tables deal again.
  const int hands = t->HandsStarted.load();
  t->SetPauseAfterHand(false);
  t->SetGameStatus(tsPlaying);
  TourneyWorld::WaitFor(
      [&] { return !one->OnPause() && !two->OnPause() && t->HandsStarted.load() > hands + 4; });
  EXPECT_EQ(t->GameStatus(), tsPlaying);
  EXPECT_EQ(t->Statuses(), (std::vector<TTrnyStatus>{tsRegistering, tsStarting, tsPlaying, tsPaused, tsPlaying}));
}

TEST_F(TourneyRun, TheResetPauseLeadsToTheNextRunOrAfterTheLastRunOffline) {
  struct Case {
    const char* Id;
    std::vector<std::pair<std::string, std::string>> Settings;
    std::vector<std::string> Players;
    std::vector<TTrnyStatus> Statuses;
  };
  SysVars::CallbackTourneyFinish->SetsValue("Yes");
  for (const Case& c : std::vector<Case>{
           {"Last", {{"MaxRuns", "1"}, {"ResetSeconds", "10"}}, {"ann", "bob"},
            {tsRegistering, tsStarting, tsPlaying, tsResetting, tsClosing, tsClosed}},
           {"Again", {{"ResetSeconds", "999999"}}, {"cat", "dan"},
            {tsRegistering, tsStarting, tsPlaying, tsResetting, tsRegistering}},
       }) {
    SCOPED_TRACE(c.Id);
    TourneyWorld::Callbacks();
    RecordingTournament* t = Playing(c.Players, c.Settings, 0, 0, c.Id);
    const TMoney before = TourneyWorld::Total();
    TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying; });
    const int number = t->TourneyNumber();  // the next run clears it
    // The run ends as a table ends it.
    ASSERT_TRUE(t->ChangeGameStatus({tsPlaying}, tsResetting));
    if (c.Statuses.back() == tsClosed) {
      ASSERT_TRUE(t->WaitClosed(60000));
      EXPECT_TRUE(t->LastGame());
    } else {
      // A reset pause of days, cut short.
      TourneyWorld::WaitFor([&] { return t->PlayersRemaining() == 0 && t->TablesRemaining() == 0; });
      EXPECT_EQ(t->GameStatus(), tsResetting);
      t->SetStopReset(true);
      TourneyWorld::WaitFor([&] { return t->GameStatus() == tsRegistering; });
      EXPECT_FALSE(t->LastGame());
      EXPECT_EQ(t->Table(1), t->GetTable(1)) << "table 1 stays for the next run";
      EXPECT_EQ(t->GetTableCount(), 1);
    }
    EXPECT_EQ(t->Statuses(), c.Statuses);
    bool finished = false;
    for (const std::string& r : TourneyWorld::Callbacks())
      finished = finished || r == std::string("Event=TourneyFinish\rName=") + c.Id + "\rNumber=" + IntText(number);
    EXPECT_TRUE(finished);
    for (const std::string& p : c.Players) EXPECT_EQ(TourneyWorld::Balance(p), TMoney::FromUnits(100)) << p;
    EXPECT_EQ(TourneyWorld::Total(), before);
  }
  SysVars::CallbackTourneyFinish->SetDefault();
}

TEST_F(TourneyRun, ATableThatDoesNotEndInTimeIsLoggedAndKeptAsideAndTheNextRunGetsANewOne) {
  RecordingTournament* t =
      Playing({"ann", "bob", "cat", "dan"}, {{"Seats", "2"}, {"MaxEntrants", "4"}, {"ResetSeconds", "999999"}});
  t->CloseMs = 2000;  // long enough for a table that does end, under load
  TTourneyTable* two = t->Table(2);
  t->Stuck = 2;
  TourneyWorld::WaitFor([&] { return t->StuckNow.load() == 2; });
  ASSERT_TRUE(t->ChangeGameStatus({tsPlaying}, tsResetting));
  TourneyWorld::WaitFor([&] { return log.HasError("Error closing table 2 of Cup"); });
  TourneyWorld::WaitFor([&] { return t->PlayersRemaining() == 0 && t->TablesRemaining() == 0; });
  EXPECT_FALSE(log.HasError("Error closing table 1 of Cup"));
  EXPECT_FALSE(two->HasClosed()) << "still in its hand, and still owned";
  EXPECT_EQ(t->GetTableCount(), 1);
  // The next run seats three at two tables: table 2 is a new one.
  t->SetStopReset(true);
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsRegistering; });
  for (const char* p : {"ann", "bob", "cat"}) TourneyWorld::Run(t, std::string("Command=Register|Player=") + p);
  for (const char* p : {"ann", "bob"}) TourneyWorld::Run(t, std::string("Command=StartNow|Player=") + p + "|Checked=Yes");
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying; });
  ASSERT_EQ(t->GetTableCount(), 2);
  EXPECT_NE(t->Table(2), two);
  EXPECT_EQ(t->PlayerCounts(), "[2,1]");
  // Let go, the old table ends and closes; the stop joins the new ones in time.
  t->Release = true;
  TourneyWorld::WaitFor([&] { return two->HasClosed(); });
  t->StopGame("test");
  ASSERT_TRUE(t->WaitClosed(60000));
  const std::vector<std::string> errors = log.Errors();
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                          [](const std::string& e) { return e.rfind("Error closing table", 0) == 0; }),
            1);
  EXPECT_EQ(TourneyWorld::Total(), total);
}

TEST_F(TourneyRun, AFailingTableIsTakenOutOfPlayAndTheTournamentPausesWithItsPlayersKept) {
  SysVars::CallbackTourneyError->SetsValue("Yes");
  RecordingTournament* t = Playing({"ann", "bob", "cat", "dan"}, {{"Seats", "2"}, {"MaxEntrants", "4"}}, 0, 1);
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPaused; });
  EXPECT_EQ(t->TablesRemaining(), 1);
  EXPECT_EQ(t->PlayersRemaining(), 4) << "no player is lost";
  EXPECT_TRUE(t->Table(1)->Failed());
  EXPECT_EQ(ErrorsFrom("Tournament table "), (std::vector<std::string>{
                                                 "Tournament table error for Cup - Table 1: a card fell off the table",
                                                 "Tournament table stack trace 7.33: "}));
  bool callback = false;
  for (const std::string& r : TourneyWorld::Callbacks())
    callback = callback || r == "Event=TourneyError\rName=Cup\rTable=1\rError=a card fell off the table";
  EXPECT_TRUE(callback);
  // Play goes on at the other table once resumed.
  const int hands = t->HandsStarted.load();
  t->SetGameStatus(tsPlaying);
  TourneyWorld::WaitFor([&] { return t->HandsStarted.load() > hands + 2; });
  t->StopGame("test");
  ASSERT_TRUE(t->WaitClosed(60000));
  EXPECT_EQ(TourneyWorld::Total(), total);
  SysVars::CallbackTourneyError->SetDefault();
}

TEST_F(TourneyRun, ATournamentThreadThatThrowsIsReportedAndClosedAndTheOthersGoOn) {
  SysVars::CallbackTourneyError->SetsValue("Yes");
  for (const char* p : {"ann", "bob", "cat", "dan"}) w.AddAccount(p, 100);
  RecordingTournament* t =
      w.Online<RecordingTournament>("Cup", {{"Seats", "2"}, {"MaxEntrants", "4"}, {"StartMin", "2"}});
  TTournament* other = w.Online("Other");
  t->NoTable = 2;
  const TMoney before = TourneyWorld::Total();
  for (const char* p : {"ann", "bob", "cat"}) TourneyWorld::Run(t, std::string("Command=Register|Player=") + p);
  // Two votes start the three: two tables, and the second cannot be made.
  for (const char* p : {"ann", "bob"}) t->QueueAdd(std::string("Command=StartNow|Player=") + p + "|Checked=Yes");
  ASSERT_TRUE(t->WaitClosed(60000));
  EXPECT_EQ(t->GameStatus(), tsClosed);
  EXPECT_EQ(ErrorsFrom("Tournament error "), (std::vector<std::string>{"Tournament error for Cup: no room for table 2",
                                                                       "Tournament error stack trace 7.33: "}));
  bool callback = false;
  for (const std::string& r : TourneyWorld::Callbacks())
    callback = callback || r == "Event=TourneyError\rName=Cup\rTable=0\rError=no room for table 2";
  EXPECT_TRUE(callback);
  // Their stakes wait in the crash list for the refund; the other tournament takes registrations.
  EXPECT_EQ(t->CrashRegList().size(), 3u);
  TourneyWorld::Run(other, "Command=Register|Player=dan");
  EXPECT_EQ(other->WaitCount(), 1);
  // Put online again, it refunds what the failed period left.
  t->NoTable = 0;
  t->StartGame("test");
  EXPECT_EQ(t->GameStatus(), tsRegistering);
  for (const char* p : {"ann", "bob", "cat"}) EXPECT_EQ(TourneyWorld::Balance(p), TMoney::FromUnits(100)) << p;
  EXPECT_EQ(TourneyWorld::Total(), before);
  SysVars::CallbackTourneyError->SetDefault();
}

// A tournament at real tables whose turn the test can see.
class TurnWatchTournament : public TTournament {
 public:
  using TTournament::TTournament;
  ~TurnWatchTournament() override { Shutdown(); }
  class WatchedTable : public TTourneyTable {
   public:
    using TTourneyTable::TTourneyTable;
    int TurnNow() {
      TReadGuard g(Lock);
      return Turn;
    }
  };

 protected:
  std::unique_ptr<TTourneyTable> MakeTable(int n) override { return std::make_unique<WatchedTable>(*this, n); }
};

TEST_F(TourneyRun, AStopWhileAPlayerIsToActEndsTheTablesThreadAtOnce) {
  // Real time, and nobody here answers: the turn clock of 30 s and the banks would hold the hand
  // far longer than the stop waits for a table.
  SetClockSpeed(1);
  SysVars::TourneyStartSeconds->SetsValue("0");
  auto* t = Entered<TurnWatchTournament>({"ann", "bob"}, {{"Seats", "2"}, {"MaxEntrants", "2"}, {"TurnClock", "30"}});
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying && t->Table(1); });
  auto* table = dynamic_cast<TurnWatchTournament::WatchedTable*>(t->Table(1));
  ASSERT_NE(table, nullptr);
  // They sit out from the start until they click "Ready"; then a hand waits for one of them.
  int looks = 0;
  TourneyWorld::WaitFor([&] {
    if (looks++ % 100 == 0)
      for (const char* p : {"ann", "bob"})
        table->QueueAdd(std::string("Command=ButtonClick|Player=") + p + "|Button=Ready|Amount=0");
    return table->TurnNow() != 0;
  });
  t->StopGame("test");
  ASSERT_TRUE(t->WaitClosed(60000));
  SysVars::TourneyStartSeconds->SetDefault();
  EXPECT_FALSE(log.HasError("Error closing table"));
  EXPECT_TRUE(table->HasClosed());
  for (const char* p : {"ann", "bob"}) EXPECT_EQ(TourneyWorld::Balance(p), TMoney::FromUnits(100)) << p;
  EXPECT_EQ(TourneyWorld::Total(), total);
}

}  // namespace
