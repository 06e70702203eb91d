// The periodic threads in this process, on a clock the test moves: the timer's jobs and their
// intervals, the tournament clock, the daily expiry at a change of date, the loop's error lines,
// the console-update and admin timer threads, and the directory listing with its rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/DateText.h"
#include "base/TGUIUpdate.h"
#include "games/TournamentList.h"
#include "log/TCallbackManager.h"
#include "service/DailyExpiry.h"
#include "service/ServiceShell.h"
#include "service/TAdminTimerThread.h"
#include "service/TGUIThread.h"
#include "service/TListingThread.h"
#include "service/TTimerThread.h"
#include "service/TimerJobs.h"
#include "service/TimerTicks.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/EnvGuard.h"
#include "support/FormPostServer.h"
#include "support/TempDir.h"
#include "support/TestNetClient.h"
#include "support/TestTournament.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;

// Starts well above 30000, so a LastRefresh of 0 does not fall within the 30-second listing guard.
// It is atomic because the threads under test read it while the test moves it, and it is not set
// back between tests: each test counts from wherever the one before left it.
std::atomic<uint64_t> g_tick{1000000};
uint64_t FakeTick() { return g_tick.load(); }

// A TDateTime counts in days, so the tests add 1 for a day, 1.0 / 1440 for a minute and 5.0 /
// 86400 for five seconds. A date that cannot be encoded fails the test but still returns, since a
// fatal assertion cannot be used in a function with a result.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, 0, t));
  return t;
}

// Keeps the order of the lines, so callers can compare the whole result or take its last entry.
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// Settings changed by a test, put back to their defaults at its end.
class SettingsGuard {
 public:
  // Goes back to the defaults, not to the values found before Set. A setting changed twice is
  // simply reset twice.
  ~SettingsGuard() {
    for (TSysVar* s : touched_) s->SetDefault();
  }
  void Set(TSysVar* setting, const std::string& value) {
    // Noted before the value is set, so the setting is reset even if SetsValue throws.
    touched_.push_back(setting);
    setting->SetsValue(value);
  }

 private:
  std::vector<TSysVar*> touched_;
};

class PeriodicThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake tick has to be in place before a test starts a thread. SetUp starts none itself, so
    // each test can finish its settings before its first StartTimerThread.
    SetTimerTickSource(&FakeTick);
    GlobalVar->SetDataFolder(dir_.path() + "/");
    fs::create_directories(dir_.Path("HandHistory"));
    fs::create_directories(dir_.Path("TourneyResults"));
    CallbackManager->Clear();
    GlobalVar->ResetBytesIn();
    GlobalVar->ResetBytesOut();
  }
  void TearDown() override {
    // The threads go first: the timer and the listing threads use the tournaments, the callback
    // queue, the tick and the global values that the following lines clear or put back.
    StopTimerThread();
    TListingThread::WaitAll(60000);
    TournamentList->Clear(true);
    CallbackManager->Clear();
    SetTimerTickSource(nullptr);
    UnfreezeClock();
    GlobalVar->SetRunning(false);
    GlobalVar->SetListed(false);
    GlobalVar->SetLastRefresh(0);
    GlobalVar->SetDataFolder("");
  }

  // Waits for two whole passes of the timer, so that one of them began after the test's last change.
  void Pass() {
    for (int k = 0; k < 2; ++k) {
      // Needs a running timer thread, so StartTimerThread comes first. The first increase may
      // belong to a pass already under way that read the old values; the second belongs to one
      // that began later. A timeout here leaves only Pass, and the test itself runs on with the
      // failure recorded.
      const uint64_t n = TimerThread->PassCount();
      TimerThread->PauseEvent.SetEvent();
      ASSERT_TRUE(WaitUntil([&] { return TimerThread->PassCount() > n; }));
    }
  }
  // Moves the tick only. The date and time of day come from FreezeClock, so a test that needs both
  // to move sets both.
  void Advance(uint64_t ms) { g_tick += ms; }
  std::vector<std::string> Events(const std::string& part) { return Matching(log_.Events(), part); }
  std::string Hist(const std::string& name) const { return dir_.Path("HandHistory/" + name); }

  TempDir dir_;
  CapturedLog log_;
  // Declared last and so destroyed first, after TearDown has stopped the timer thread: the
  // settings return to their defaults when it no longer reads them.
  SettingsGuard settings_;
};

TEST_F(PeriodicThreads, TheTrafficLineFollowsItsIntervalAndCatchesUp) {
  settings_.Set(SysVars::TrafficInterval, "600");
  GlobalVar->SetThreads(12);
  GlobalVar->SetCPUPercent(3.26);
  GlobalVar->SetMemory(2048);
  GlobalVar->SumBytesIn(100);
  GlobalVar->SumBytesOut(50);
  StartTimerThread();
  // The interval is in seconds and the tick in milliseconds: 600 is due at 600000, so 599999 is
  // the last tick without a line.
  Advance(599999);
  Pass();
  EXPECT_TRUE(Events("Traffic").empty());
  Advance(1);
  Pass();
  ASSERT_EQ(Events("Traffic"), std::vector<std::string>{"System|Traffic - Seconds: 600, Bytes in: 100, Bytes out: 50, "
                                                        "Total: 150, Threads: 12, CPU: 3.3%, Memory: 2048 kb"});
  EXPECT_EQ(GlobalVar->BytesIn(), 0) << "the totals start again";

  // A new interval counts from the pass that sees it.
  Advance(30000);
  // Half a minute of the old interval has gone by here. It is dropped: the pass that sees 60
  // starts a fresh count, and the next line is due 60000 ms after that pass, not 30000.
  settings_.Set(SysVars::TrafficInterval, "60");
  Pass();
  Advance(59999);
  Pass();
  EXPECT_EQ(Events("Traffic").size(), 1u);
  Advance(1);
  Pass();
  EXPECT_EQ(Events("Traffic").size(), 2u);
  EXPECT_EQ(Events("Traffic").back().rfind("System|Traffic - Seconds: 60, Bytes in: 0,", 0), 0u);

  // Late passes catch up one interval each.
  Advance(60000 * 3);
  // Two lines are there already and three intervals of 60000 ms have passed, which makes five. The
  // wait allows for one line per pass; the further Pass shows that no sixth follows.
  EXPECT_TRUE(WaitUntil([&] { return Events("Traffic").size() == 5; }));
  Pass();
  EXPECT_EQ(Events("Traffic").size(), 5u);

  // 0 switches it off.
  settings_.Set(SysVars::TrafficInterval, "0");
  // At the old 60 seconds this would be worth 166 lines, so an unchanged count shows the catching
  // up has stopped too.
  Advance(10000000);
  Pass();
  EXPECT_EQ(Events("Traffic").size(), 5u);
}

TEST_F(PeriodicThreads, TheTimerCallbackIsQueuedOnlyWhileCallbacksAreOn) {
  settings_.Set(SysVars::CallbackURL, "http://127.0.0.1:9/events");
  settings_.Set(SysVars::CallbackTimer, "5");
  settings_.Set(SysVars::CallbackEnable, "Yes");
  StartTimerThread();
  Advance(4999);
  Pass();
  EXPECT_EQ(CallbackManager->QueueCount(), 0);
  Advance(1);
  Pass();
  ASSERT_EQ(CallbackManager->QueueCount(), 1);
  std::string record;
  // QueueNext also takes the record out, which is why the count of 0 at the end shows that nothing
  // new was queued.
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  // Only the beginning is compared, because the time that follows differs from run to run.
  EXPECT_EQ(record.rfind("Event=Timer\rTime=", 0), 0u) << record;
  settings_.Set(SysVars::CallbackEnable, "No");
  Advance(5000);
  Pass();
  EXPECT_EQ(CallbackManager->QueueCount(), 0);
}

// The ten-second check: the tournament clock on each new minute, the expiry on a new date.
TEST_F(PeriodicThreads, TheTournamentClockAndTheDailyExpiryFollowTheLocalClock) {
  const TDateTime day = At(2026, 6, 10, 0, 0, 0);
  // The 10 asks for the date alone, as it stands in the daily file names; with a time added it
  // also makes the tournament's Start.
  const std::string d0 = DateTimeText(10, day), d1 = DateTimeText(10, day - 1), d2 = DateTimeText(10, day - 2);
  settings_.Set(SysVars::HistoryDays, "1");
  settings_.Set(SysVars::TourneyDays, "1");
  settings_.Set(SysVars::CallbackEnable, "Yes");
  settings_.Set(SysVars::CallbackTourneyCancel, "Yes");
  settings_.Set(SysVars::CallbackURL, "http://127.0.0.1:9/events");
  for (const std::string& date : {d0, d1, d2}) WriteFileBytes(Hist("HH" + date + " Table 1.txt"), "hand");
  WriteFileBytes(dir_.Path("TourneyResults/TR" + d1 + " Cup.txt"), "result");
  WriteFileBytes(Hist("HH" + d2 + ".txt"), "not a daily name");
  auto* cup = new TestTournament("Cup");
  cup->Start = d0 + " 23:59";
  cup->Registered = {"ann"};
  // Makes the tournament a recurring one. That decides whether its players are let go when a start
  // is cancelled.
  cup->Recur = 60;
  TournamentList->AddKeyObject("Cup", cup);

  FreezeClock(day + 23.0 / 24 + 58.5 / 1440);  // 23:58:30
  // Marks the expiry as already done for this date, so the first checks find no change of date and
  // must leave even the oldest file alone.
  LastExpiryDate.store(day);
  StartTimerThread();
  Pass();
  EXPECT_TRUE(Events("min player").empty()) << "the first check comes 10 seconds after the start";
  Advance(10000);
  Pass();
  EXPECT_TRUE(PathExists(Hist("HH" + d2 + " Table 1.txt"))) << "no expiry while the date is the same";
  EXPECT_EQ(cup->NextStartTimeCalls, 0);

  FreezeClock(day + 23.0 / 24 + 59.2 / 1440);  // 23:59:12, the start time
  // Freezing the clock alone triggers nothing: the check is paced by the tick, so ten more seconds
  // have to pass there before the new minute is noticed.
  Advance(10000);
  Pass();
  EXPECT_EQ(Events("min player"), std::vector<std::string>{"Table|Cup did not meet min player requirement (1/2)"});
  EXPECT_EQ(cup->NextStartTimeCalls, 1);
  EXPECT_TRUE(cup->Registered.empty()) << "a recurring tournament lets its players go";
  std::string record;
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  EXPECT_EQ(record.rfind("Event=TourneyCancel\rName=Cup\rPlayers=1/2\rTime=", 0), 0u) << record;

  FreezeClock(day + 1 + 5.0 / 86400);  // 00:00:05 of the next day
  Advance(10000);
  Pass();
  // With HistoryDays 1 and the date now day + 1, the oldest date kept is day, that is d0. The
  // files of d1 and d2 are two and three days old and go.
  EXPECT_FALSE(PathExists(Hist("HH" + d2 + " Table 1.txt")));
  EXPECT_FALSE(PathExists(Hist("HH" + d1 + " Table 1.txt")));
  EXPECT_TRUE(PathExists(Hist("HH" + d0 + " Table 1.txt"))) << "the files of today and of HistoryDays before stay";
  EXPECT_TRUE(PathExists(Hist("HH" + d2 + ".txt"))) << "only the daily names are touched";
  EXPECT_FALSE(PathExists(dir_.Path("TourneyResults/TR" + d1 + " Cup.txt")));
  EXPECT_EQ(LastExpiryDate.load(), day + 1);
}

TEST_F(PeriodicThreads, AFailingPassLogsTwoLinesAndTheLoopGoesOn) {
  EnvGuard faults("CARDHALL_TIMER_FAULTS", "1");
  // A traffic line due ten seconds later is the sign of life: it can only appear if the loop
  // outlived the failing pass.
  settings_.Set(SysVars::TrafficInterval, "10");
  StartTimerThread();
  Pass();
  const auto errors = log_.Errors();
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[0], "TimerThread error: Injected timer fault");
  EXPECT_EQ(errors[1].rfind("TimerThread stack trace 7.33: ", 0), 0u) << errors[1];
  Advance(10000);
  Pass();
  EXPECT_EQ(Events("Traffic").size(), 1u);
}

TEST_F(PeriodicThreads, ExpiryByNameAndDate) {
  const TDateTime today = Today();
  auto hh = [&](int daysBack, const std::string& rest) { return "HH" + DateTimeText(10, today - daysBack) + rest; };
  // A name is up for deletion only with a capital HH, the date, a space and the ending .txt. The
  // entries at 40 days each break one of these rules, except " A b c.txt", which shows that
  // further spaces do no harm.
  const std::vector<std::string> names = {hh(0, " T.txt"), hh(3, " T.txt"), hh(4, " T.txt"), hh(40, " A b c.txt"),
                                          hh(40, ".txt"),  hh(40, " T.log"), "hh" + DateTimeText(10, today - 40) + " T.txt",
                                          "notes.txt"};
  for (const std::string& n : names) WriteFileBytes(Hist(n), "x");
  settings_.Set(SysVars::HistoryDays, "0");
  DeleteExpiredHistory();
  for (const std::string& n : names) EXPECT_TRUE(PathExists(Hist(n))) << "HistoryDays 0 keeps " << n;

  settings_.Set(SysVars::HistoryDays, "3");
  DeleteExpiredHistory();
  std::vector<std::string> left;
  for (const std::string& n : names)
    if (PathExists(Hist(n))) left.push_back(n);
  // The limit is inclusive: with HistoryDays 3 the file of three days ago stays and the one of
  // four days ago goes.
  EXPECT_EQ(left, (std::vector<std::string>{hh(0, " T.txt"), hh(3, " T.txt"), hh(40, ".txt"), hh(40, " T.log"),
                                            "hh" + DateTimeText(10, today - 40) + " T.txt", "notes.txt"}));

  // No folder, or a value that is no number: nothing happens and nothing is logged.
  fs::remove_all(dir_.Path("TourneyResults"));
  settings_.Set(SysVars::TourneyDays, "2");
  DeleteExpiredTourneyResults();
  // Taken as a plain number, -5 would put the limit after today and the file checked below would
  // go. It has to count as no expiry at all.
  settings_.Set(SysVars::HistoryDays, "-5");
  DeleteExpiredHistory();
  EXPECT_TRUE(PathExists(Hist(hh(3, " T.txt"))));
  EXPECT_TRUE(log_.Errors().empty()) << ::testing::PrintToString(log_.Errors());
}

// The tournament clock's decisions, one minute at a time.
TEST_F(PeriodicThreads, TheTournamentClockDecidesEachStart) {
  const TDateTime now = At(2026, 6, 10, 20, 0, 0);
  FreezeClock(now);
  const std::string start = DateTimeText(16, now);
  settings_.Set(SysVars::CallbackEnable, "Yes");
  settings_.Set(SysVars::CallbackTourneyTimer, "Yes");
  settings_.Set(SysVars::CallbackURL, "http://127.0.0.1:9/events");
  // Hands back the pointer that the list holds as well, so the test can set the fields up and read
  // them after each run of the jobs.
  auto add = [](const std::string& id) {
    auto* t = new TestTournament(id);
    TournamentList->AddKeyObject(id, t);
    return t;
  };
  // Pre-registration has ended.
  TestTournament* pre = add("Pre");
  pre->PreReg = true;
  pre->RegMins = 30;
  // Start time reached with enough players: the tournament's thread starts it.
  TestTournament* full = add("Full");
  full->Start = start;
  full->Registered = {"a", "b"};
  // Start time reached with too few players, held two minutes: cancelled only when the hold ends,
  // and its players kept (it does not recur).
  TestTournament* held = add("Held");
  held->Start = start;
  held->Hold = 2;
  held->Registered = {"a"};
  // A count-down of a tournament that is no longer registering ends at once.
  TestTournament* playing = add("Playing");
  playing->Status = tsPlaying;
  playing->Minutes = 3;
  // A reset in progress is stopped when the start time comes.
  TestTournament* resetting = add("Resetting");
  resetting->Status = tsResetting;
  resetting->Start = start;

  // Called directly on the test's own thread, with no timer running, so the results can be read as
  // soon as it returns.
  TourneyMinuteJobs();
  EXPECT_FALSE(pre->PreReg);
  EXPECT_EQ(pre->LobbyPacketSets, 1);
  EXPECT_EQ(pre->TimerCallbacks, std::vector<std::string>{"RegOpens=30"});
  EXPECT_EQ(full->Minutes, 0);
  EXPECT_EQ(full->Reason, srTimer);
  EXPECT_EQ(full->NextStartTimeCalls, 1);
  // The hold becomes the count-down: 2 at 20:00, 1 at 20:01 and 0 at 20:02. Only at 0 are the
  // players counted, so there is no cancellation and no next start time before that.
  EXPECT_EQ(held->Minutes, 2);
  EXPECT_EQ(held->NextStartTimeCalls, 0);
  EXPECT_EQ(playing->Minutes, 0);
  EXPECT_EQ(playing->NextStartTimeCalls, 1);
  EXPECT_TRUE(resetting->StopResetSet);
  EXPECT_TRUE(Events("min player").empty());

  FreezeClock(now + 1.0 / 1440);
  TourneyMinuteJobs();
  EXPECT_EQ(held->Minutes, 1);
  FreezeClock(now + 2.0 / 1440);
  TourneyMinuteJobs();
  EXPECT_EQ(held->Minutes, 0);
  EXPECT_EQ(held->NextStartTimeCalls, 1);
  // One player of the two needed, as with a recurring tournament, but without Recur the
  // registration survives the cancellation.
  EXPECT_EQ(held->Registered, std::vector<std::string>{"a"});
  EXPECT_EQ(Events("min player"), std::vector<std::string>{"Table|Held did not meet min player requirement (1/2)"});
  EXPECT_EQ(CallbackManager->QueueCount(), 0) << "CallbackTourneyCancel is off";
}

TEST_F(PeriodicThreads, TheAdminTimerAsksForAStatusEveryTenSecondsAndCatchesUp) {
  std::atomic<int> requests{0};
  // The callback runs on the timer's thread, hence the atomic counter, which is declared first so
  // that it outlives the timer.
  TAdminTimerThread timer([&] { ++requests; });
  timer.Start();
  Advance(10000);
  timer.PauseEvent.SetEvent();
  EXPECT_TRUE(WaitUntil([&] { return requests.load() == 1; }));
  // 25000 ms hold two whole periods and a rest of 5000, so the count goes from 1 to 3. The rest
  // brings no request, as the count after Stop confirms.
  Advance(25000);
  EXPECT_TRUE(WaitUntil([&] { return requests.load() == 3; })) << "one request per whole period";
  timer.Stop();
  EXPECT_EQ(requests.load(), 3);
}

TEST_F(PeriodicThreads, TheConsoleThreadDrainsTheLiveViewsAndServesListingRequests) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOk";
  FormPostServer directory({ok});
  EnvGuard env("CARDHALL_DIRECTORY_URL", directory.Url());
  settings_.Set(SysVars::DirListing, "Yes");
  // A listing is posted only while the server is running; without this the request below would
  // send nothing.
  GlobalVar->SetRunning(true);
  AccountUpdates->QueueAdd("Ref", "alice");
  TournamentUpdates->QueueAdd("Add", "Cup");
  TGUIThread gui;
  gui.Start();
  EXPECT_TRUE(WaitUntil([] { return AccountUpdates->QueueCount() == 0 && TournamentUpdates->QueueCount() == 0; }));
  // The flag is set before the event. The other way round, the thread could wake, find no flag and
  // go back to waiting.
  gui.RefreshDirectoryOn = true;
  gui.PauseEvent.SetEvent();
  ASSERT_TRUE(directory.WaitFor(1));
  // WaitFor tells only that the post has arrived at the directory. Listed changes once the reply
  // has been handled, so the listing thread has to finish before it is read.
  ASSERT_TRUE(TListingThread::WaitAll(60000));
  EXPECT_TRUE(GlobalVar->Listed());
  // The tick has not moved since the listing, so this also shows that the 30-second guard does not
  // hold back a withdrawal.
  gui.RefreshDirectoryOff = true;
  gui.PauseEvent.SetEvent();
  ASSERT_TRUE(directory.WaitFor(2));
  ASSERT_TRUE(TListingThread::WaitAll(60000));
  EXPECT_NE(directory.Requests()[1].Body.find("&Status=Offline&"), std::string::npos);
  EXPECT_FALSE(GlobalVar->Listed());
  gui.Stop();
}

// The listing post with its fields in order, its 30-second guard and its conditions.
TEST_F(PeriodicThreads, TheDirectoryListingPostsWithdrawsAndKeepsItsRules) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOk";
  FormPostServer directory({ok});
  EnvGuard env("CARDHALL_DIRECTORY_URL", directory.Url());
  settings_.Set(SysVars::DirListing, "Yes");
  settings_.Set(SysVars::SiteName, "Test room");
  settings_.Set(SysVars::SiteDescription, "Quiet & calm");
  settings_.Set(SysVars::MaxSessions, "40");
  settings_.Set(SysVars::SitePassword, "pw");
  GlobalVar->SetURLDec("http://203.0.113.5:8000/");
  GlobalVar->SetURLEnc("ABCD");
  GlobalVar->SetURLSalt("SALT");
  GlobalVar->SetURLCRC("1234");
  TournamentList->AddKeyObject("Cup", new TestTournament("Cup"));

  RequestListing(true);
  // Even where nothing should be sent, the listing threads are waited for first; otherwise an
  // empty list could just mean that a post was still on its way.
  ASSERT_TRUE(TListingThread::WaitAll(60000));
  EXPECT_TRUE(directory.Requests().empty()) << "offline: nothing";
  GlobalVar->SetRunning(true);
  RequestListing(true);
  ASSERT_TRUE(directory.WaitFor(1));
  ASSERT_TRUE(TListingThread::WaitAll(60000));
  const FormPostServer::Request post = directory.Requests()[0];
  EXPECT_EQ(post.Line(), "POST /poker.php HTTP/1.1");
  // The texts of the site are percent-encoded, with %20 for a space, while the URL goes out as it
  // is. PW says only that a site password is set, never which. TType is Tourney because the list
  // holds a tournament and nothing was set up besides it.
  EXPECT_EQ(post.Body,
            "Command=SetServer&URL=http://203.0.113.5:8000/&TType=Tourney&Log=0&Max=40&PW=Yes&Server=7.33"
            "&SiteInfo=Quiet%20%26%20calm&SiteName=Test%20room&Status=Online&URLEnc=ABCD&URLSalt=SALT&URLCRC=1234"
            "&Version=7.33");
  EXPECT_EQ(post.Header("User-Agent"), "Mozilla/5.0 (compatible; DX Server)");
  EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(post.Header("Accept"), "");
  EXPECT_EQ(post.Header("Expect"), "");
  EXPECT_TRUE(GlobalVar->Listed());
  EXPECT_EQ(GlobalVar->LastRefresh(), g_tick.load());
  EXPECT_EQ(Events("Listing"), std::vector<std::string>{"Listing|Update 127.0.0.1"});

  // Not again within 30 seconds.
  Advance(29999);
  // The guard counts from LastRefresh: at 29999 ms the request is dropped, at exactly 30000 it
  // goes through.
  RequestListing(true);
  ASSERT_TRUE(TListingThread::WaitAll(60000));
  EXPECT_EQ(directory.Requests().size(), 1u);
  Advance(1);
  RequestListing(true);
  ASSERT_TRUE(directory.WaitFor(2));

  // The withdrawal sends only the state.
  RequestListing(false);
  ASSERT_TRUE(directory.WaitFor(3));
  ASSERT_TRUE(TListingThread::WaitAll(60000));
  EXPECT_EQ(directory.Requests()[2].Body, "Command=SetServer&URL=http://203.0.113.5:8000/&Status=Offline&Version=7.33");
  EXPECT_FALSE(GlobalVar->Listed());
  // Back at 0, the guard no longer stands in the way of a new listing. The last request below is
  // therefore stopped by DirListing alone.
  EXPECT_EQ(GlobalVar->LastRefresh(), 0u);
  RequestListing(false);
  settings_.Set(SysVars::DirListing, "No");
  RequestListing(true);
  ASSERT_TRUE(TListingThread::WaitAll(60000));
  EXPECT_EQ(directory.Requests().size(), 3u) << "not listed: no withdrawal; DirListing No: no post";
}

TEST_F(PeriodicThreads, AFailedListingIsLoggedAndChangesNothing) {
  settings_.Set(SysVars::DirListing, "Yes");
  GlobalVar->SetRunning(true);
  {
    // The reply is a success for HTTP, but its body is not Ok, and that makes it a refusal. The
    // body is logged on one line, with its line break turned into " - ".
    FormPostServer directory({"HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nNot\r\nlisted"});
    EnvGuard env("CARDHALL_DIRECTORY_URL", directory.Url());
    RequestListing(true);
    ASSERT_TRUE(directory.WaitFor(1));
    // The thread must be done before the block ends, because the directory and the variable with
    // its address go away there.
    ASSERT_TRUE(TListingThread::WaitAll(60000));
  }
  EXPECT_TRUE(log_.HasError("Not - listed"));
  EXPECT_FALSE(GlobalVar->Listed());
  EXPECT_NE(GlobalVar->LastRefresh(), 0u) << "the next refresh tries again, not at once";

  // A redirect to anything but http or https is not followed.
  GlobalVar->SetLastRefresh(0);
  {
    // The refused redirect counts as a failed transfer and gets the general error line, unlike the
    // directory's own refusal above, which is logged in its own words.
    FormPostServer directory({"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"});
    EnvGuard env("CARDHALL_DIRECTORY_URL", directory.Url());
    RequestListing(true);
    ASSERT_TRUE(directory.WaitFor(1));
    ASSERT_TRUE(TListingThread::WaitAll(60000));
  }
  EXPECT_TRUE(log_.HasError("Error updating 127.0.0.1 database (")) << ::testing::PrintToString(log_.Errors());
  EXPECT_FALSE(GlobalVar->Listed());

  // Nobody there.
  GlobalVar->SetLastRefresh(0);
  // Nothing listens on this port, so the connection itself fails. LastRefresh had to be set to 0
  // first: the failed attempt before had stamped it, and the tick stands still in this test.
  EnvGuard env("CARDHALL_DIRECTORY_URL", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()));
  RequestListing(true);
  ASSERT_TRUE(TListingThread::WaitAll(60000));
  // One line is from the redirect and one from the failed connection. The refusal at the start
  // does not carry this text and is not counted.
  EXPECT_EQ(Matching(log_.Errors(), "Error updating 127.0.0.1 database (").size(), 2u);
}

}  // namespace
