// How a tournament's run starts, by every reason: the players registered, the votes, the
// scheduled start of the server's minute clock with and without a hold, a recurring start
// cancelled, the last run. Each case checks the statuses the tournament went through, the
// callbacks and the log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/DateText.h"
#include "service/TimerJobs.h"
#include "support/CapturedLog.h"
#include "tournaments/TTrnySettings.h"
#include "tournaments/TournamentsDB.h"
#include "tournaments/TourneyWorld.h"

namespace {

struct StartCase {
  const char* Name;
  std::vector<std::pair<std::string, std::string>> Settings;
  int Registered = 0;
  int Votes = 0;                 // start-now votes "Yes"
  TStartReason Reason = srNone;  // set from outside (the console, a start code)
  int Minutes = 0;               // passes of the server's minute clock, the first at the start time
  int RegisterAfterFirstMinute = 0;
  bool Stop = false;  // taken offline after the start
  std::vector<TTrnyStatus> Statuses;
  int Entrants = 0, StillWaiting = 0;
  std::vector<std::string> Callbacks;  // event names, in order
  std::vector<std::string> Events;     // "Table" lines that must be there (beside the joins)
  int Joins = 0;
  bool LastGame = false;
};

std::vector<std::string> EventNames(const std::vector<std::string>& records) {
  std::vector<std::string> names;
  for (const std::string& r : records) names.push_back(r.substr(6, r.find('\r') - 6));
  return names;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(TournamentStart, EveryReasonGoesThroughItsStatusesCallbacksAndLogLines) {
  const std::vector<StartCase> cases = {
      {"one registered, a start asked", {{"StartFull", "Yes"}, {"MaxEntrants", "2"}, {"Seats", "2"}}, 1, 0, srAdmin, 0, 0, false,
       {tsRegistering}, 0, 1, {}, {}, 0, false},
      {"30 registered, 27 at most", {{"StartFull", "Yes"}, {"MaxEntrants", "27"}}, 30, 0, srNone, 0, 0, false,
       {tsRegistering, tsStarting, tsPlaying}, 27, 3, {"TourneyStart"}, {}, 27, false},
      {"three start-now votes", {{"StartMin", "3"}}, 4, 3, srNone, 0, 0, false,
       {tsRegistering, tsStarting, tsPlaying}, 4, 0, {"TourneyStart"}, {}, 4, false},
      {"scheduled, too few, no hold", {{"MinPlayers", "3"}}, 2, 0, srNone, 1, 0, false, {tsRegistering}, 0, 2,
       {"TourneyCancel"}, {"Table|Cup did not meet min player requirement (2/3)"}, 0, false},
      {"scheduled, a hold of 5 minutes", {{"MinPlayers", "3"}, {"StartTimeHold", "5"}}, 2, 0, srNone, 3, 1, false,
       {tsRegistering, tsStarting, tsPlaying}, 3, 0, {"TourneyStart"}, {}, 3, false},
      {"recurring, too few", {{"MinPlayers", "3"}, {"RecurMinutes", "60"}}, 2, 0, srNone, 1, 0, false,
       {tsRegistering}, 0, 0, {"TourneyUnregister", "TourneyCancel"},
       {"Table|Cup did not meet min player requirement (2/3)", "Table|alice unregisters from Cup"}, 0, false},
      {"one run at most", {{"StartMin", "2"}, {"MaxEntrants", "2"}, {"Seats", "2"}, {"MaxRuns", "1"}}, 3, 2, srNone, 0, 0,
       true,
       {tsRegistering, tsStarting, tsPlaying, tsClosing, tsClosed}, 2, 0,
       {"TourneyUnregister", "TourneyStart", "TourneyFinish"}, {"Table|Cup closed (test)", "Table|carol unregisters from Cup"}, 2, true},
  };
  SetClockSpeed(1000);
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CapturedLog log;
    TourneyWorld w;
    for (TSysVar* v : {SysVars::CallbackTourneyStart, SysVars::CallbackTourneyCancel, SysVars::CallbackTourneyFinish})
      v->SetsValue("Yes");
    const TDateTime at = std::floor(Now() * 1440.0 + 5) / 1440.0;  // a whole minute ahead
    std::vector<std::pair<std::string, std::string>> settings = c.Settings;
    if (c.Minutes > 0) settings.push_back({"StartTime", DateTimeText(16, at)});
    const std::vector<std::string> names = {"alice", "bob", "carol"};
    auto name = [&](int i) { return i < 3 ? names[static_cast<size_t>(i)] : "p" + std::to_string(i); };
    for (int i = 0; i < c.Registered + c.RegisterAfterFirstMinute; ++i) w.AddAccount(name(i), 100);
    RecordingTournament* t = w.Online<RecordingTournament>("Cup", settings);
    const TMoney total = TourneyWorld::Total();
    std::vector<std::string> records;
    for (int i = 0; i < c.Registered; ++i) TourneyWorld::Run(t, "Command=Register|Player=" + name(i) + "|Notify=No");
    for (int i = 0; i < c.Votes; ++i) TourneyWorld::Run(t, "Command=StartNow|Player=" + name(i) + "|Checked=Yes");
    if (c.Reason != srNone) t->SetStartReason(c.Reason);
    for (int m = 0; m < c.Minutes; ++m) {
      FreezeClock(at + m / 1440.0);
      TourneyMinuteJobs();
      if (m == 0)
        for (int i = c.Registered; i < c.Registered + c.RegisterAfterFirstMinute; ++i)
          TourneyWorld::Run(t, "Command=Register|Player=" + name(i) + "|Notify=No");
    }
    UnfreezeClock();
    if (c.Statuses.back() == tsPlaying || c.Stop) {
      TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying; });
      // Held while the run is looked at: the fast clock runs its levels, its late registration and
      // its breaks on in moments of real time, and a status could come before the list is read.
      HoldClock(true);
    }
    // A tournament that does not start is still registering after many passes of its thread.
    const uint64_t done = t->CommandsDone();
    TourneyWorld::Run(t, "Command=StartNow|Player=nobody|Checked=No");
    EXPECT_GT(t->CommandsDone(), done);
    EXPECT_EQ(t->LastGame(), c.LastGame);
    EXPECT_EQ(t->Entrants(), c.Entrants);
    EXPECT_EQ(t->PlayersRemaining(), c.Entrants);
    EXPECT_EQ(t->WaitCount(), c.StillWaiting);
    HoldClock(false);
    if (c.Stop) {
      t->StopGame("test");
      ASSERT_TRUE(t->WaitClosed(60000));
    }
    EXPECT_EQ(t->Statuses(), c.Statuses);
    for (const std::string& r : TourneyWorld::Callbacks())
      if (r.find("Event=TourneyRegister") == std::string::npos) records.push_back(r);
    EXPECT_EQ(EventNames(records), c.Callbacks);
    const std::vector<std::string> events = log.Events();
    for (const std::string& e : c.Events) EXPECT_TRUE(Contains(events, e)) << e;
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.find(" joins Cup - Table ") != std::string::npos; }),
              c.Joins);
    for (const std::string& r : records) {
      if (r.rfind("Event=TourneyStart", 0) == 0) {
        EXPECT_EQ(r, "Event=TourneyStart\rName=Cup\rNumber=" + std::to_string(t->TourneyNumber()));
      }
    }
    EXPECT_EQ(TourneyWorld::Total(), total) << "money is only moved, never made or lost";
  }
  SetClockSpeed(1);
}

TEST(TournamentStart, AScheduledStartThatFallsIntoTheResetPauseStartsTheNextRun) {
  SetClockSpeed(1000);
  CapturedLog log;
  TourneyWorld w;
  for (const char* n : {"alice", "bob", "carol", "dave"}) w.AddAccount(n, 100);
  const TDateTime at = std::floor(Now() * 1440.0 + 5) / 1440.0;
  RecordingTournament* t = w.Online<RecordingTournament>(
      "Cup", {{"StartTime", DateTimeText(16, at)}, {"MinPlayers", "2"}, {"ResetSeconds", "999999"},
              {"StartMin", "2"}, {"LateRegMinutes", "60"}});
  // A first run started by votes, ended by the last player's table: the tournament resets for days.
  TourneyWorld::Run(t, std::vector<std::string>{
                           "Command=Register|Player=alice|Notify=No", "Command=Register|Player=bob|Notify=No",
                           "Command=StartNow|Player=alice|Checked=Yes", "Command=StartNow|Player=bob|Checked=Yes"});
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying; });
  // (The game clock held while a run is looked at: at this speed its hour of late registration is
  // a few real seconds.)
  HoldClock(true);
  EXPECT_TRUE(t->LateRegPeriod());
  HoldClock(false);
  t->SetGameStatus(tsResetting);
  TourneyWorld::WaitFor([&] { return t->PlayersRemaining() == 0 && t->TablesRemaining() == 0; });
  EXPECT_FALSE(t->LateRegPeriod()) << "the reset pause takes no late entry";
  TourneyWorld::Run(t, std::vector<std::string>{"Command=Register|Player=carol|Notify=No",
                                                "Command=Register|Player=dave|Notify=No"});
  EXPECT_EQ(t->WaitCount(), 2) << "registrations in the pause wait for the next run";
  FreezeClock(at);
  TourneyMinuteJobs();
  UnfreezeClock();
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying && t->Entrants() == 2; });
  HoldClock(true);
  EXPECT_EQ(t->PlayerNames().size(), 2u);
  EXPECT_EQ(t->WaitCount(), 0);
  const std::vector<TTrnyStatus> statuses = t->Statuses();
  EXPECT_EQ(statuses, (std::vector<TTrnyStatus>{tsRegistering, tsStarting, tsPlaying, tsResetting, tsRegistering,
                                                tsStarting, tsPlaying}));
  HoldClock(false);
  SetClockSpeed(1);
}

TEST(TournamentStart, ARecurringStartMovesItsTimeOnByOnePeriodFromTheScheduleAndStoresIt) {
  SetClockSpeed(1000);
  CapturedLog log;
  TourneyWorld w;
  ASSERT_EQ(OpenTournamentsDB(), "");
  struct Closer {
    ~Closer() { CloseTournamentsDB(); }
  } closer;
  for (const char* n : {"alice", "bob"}) w.AddAccount(n, 100);
  const TDateTime at = std::floor(Now() * 1440.0 + 5) / 1440.0;
  const std::string first = DateTimeText(16, at);
  RecordingTournament* t = w.Online<RecordingTournament>(
      "Cup", {{"StartTime", first}, {"MinPlayers", "2"}, {"StartTimeHold", "3"}, {"RecurMinutes", "90"}});
  TourneyWorld::Run(t, "Command=Register|Player=alice|Notify=No");
  // The start time with one player: the hold keeps the time, nothing is stored yet.
  FreezeClock(at);
  TourneyMinuteJobs();
  EXPECT_EQ(t->StartTime(), first);
  EXPECT_EQ(StoredTournamentRow("Cup"), "");
  // Two minutes late the second player is there: the start moves on by 90 minutes from the
  // scheduled time (not from now), in the object and in Tournaments.db.
  TourneyWorld::Run(t, "Command=Register|Player=bob|Notify=No");
  FreezeClock(at + 2.0 / 1440.0);
  TourneyMinuteJobs();
  UnfreezeClock();
  const std::string next = DateTimeText(16, at + (90.0 + 1.0 / 120.0) / 1440.0);
  EXPECT_EQ(t->StartTime(), next);
  EXPECT_NE(StoredTournamentRow("Cup").find("\"StartTime\":\"" + next + "\""), std::string::npos)
      << StoredTournamentRow("Cup");
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying; });
  EXPECT_EQ(t->Entrants(), 2);
  EXPECT_FALSE(log.HasError("could not be stored"));
  SetClockSpeed(1);
}

// A tournament no longer listed (deleted while the minute's jobs held it) moves its start time on
// but writes no row: its deletion stands at the next start.
TEST(TournamentStart, ANewStartTimeOfATournamentOffTheListIsNotStored) {
  TourneyWorld w;
  ASSERT_EQ(OpenTournamentsDB(), "");
  struct Closer {
    ~Closer() { CloseTournamentsDB(); }
  } closer;
  TTrnySettings s;
  s.GameID.Value = "Gone";
  s.StartTime.Value = DateTimeText(16, std::floor(Now() * 1440.0 + 5) / 1440.0);
  s.RecurMinutes.Value = "90";
  ASSERT_EQ(s.Validate(true), "");
  auto* t = new TTournament("Gone", "test");
  s.SaveTo(*t);
  t->SetNextStartTime();
  EXPECT_NE(t->StartTime(), s.StartTime.Value);
  EXPECT_EQ(StoredTournamentRow("Gone"), "");
  delete t;
}

}  // namespace
