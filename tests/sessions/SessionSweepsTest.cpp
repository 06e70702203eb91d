// The sweep of inactive sessions, the logout of all sessions and the walks that take a player out
// of the games, on sessions without connections (their ends through the real binary are in the
// sessions' binary tests): the limits, the event texts, the game commands, the logins list and
// the callbacks, and a failure with one session that leaves the others handled.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/DateText.h"
#include "base/TGUIUpdate.h"
#include "log/TCallbackManager.h"
#include "sessions/SessionSweeps.h"
#include "sessions/SessionsFixture.h"
#include "sessions/TLoginsManager.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"

namespace {

// Runs the session sweeps on a frozen clock and reads their effects from the places they write to:
// commands queued at the games, Del notices, callback records and log events. SetUp empties the
// notice and callback queues, Session then adds sessions whose times lie a given number of seconds
// before this moment, and the sweep under test runs. Notices and Callbacks remove what they read,
// so a second call shows only what was added since. Two table classes misbehave on purpose, to
// check that the walks survive a changing list and an exception.
const TDateTime kNow = TextToDateTime("2026-06-10 12:00:00");
// Date values count in days, so ages in seconds are multiplied by this: 121 seconds are 121/86400
// of a day.
constexpr double kSecond = 1.0 / 86400;

// A table whose command queue takes another table out of the list (a table closed meanwhile).
class RemovingRing : public TestRingGame {
 public:
  RemovingRing(std::string id, std::string victim) : TestRingGame(std::move(id)), victim_(std::move(victim)) {}
  // Records the command first, so QueuedCommands still shows it, and then shortens the list while
  // the caller is still walking through it.
  void QueueAdd(const std::string& command) override {
    TestRingGame::QueueAdd(command);
    RingGameList->RemoveKey(victim_);
  }

 private:
  std::string victim_;
};

// A table that fails when asked about one player.
class FailingRing : public TestRingGame {
 public:
  using TestRingGame::TestRingGame;
  // Throws for the one name and answers normally for others, so a single session fails while the
  // rest can be handled.
  int WaitPosition(const std::string& name) override {
    if (name == "boom") throw std::runtime_error("table unreadable");
    return TestRingGame::WaitPosition(name);
  }
};

class SessionSweeps : public SessionsFixture {
 protected:
  // The base fixture goes first, as the lists and queues used here come from it. The clock is
  // frozen before a session is added, which makes the ages exact to the second.
  void SetUp() override {
    SessionsFixture::SetUp();
    FreezeClock(kNow);
    CreateLoginsManager();
    // Called only to discard notices left from the setup; the loop below does the same for
    // callbacks.
    Notices();
    std::string record;
    while (CallbackManager->QueueNext(record)) {
    }
  }
  // Undoes the steps of SetUp in reverse and leaves the base fixture for last.
  void TearDown() override {
    FreeLoginsManager();
    UnfreezeClock();
    SysVars::CallbackURL->SetsValue("");
    SessionsFixture::TearDown();
  }
  // A logged-in (or lurking) session, disconnected that many seconds ago (0: connected) and idle
  // that many seconds.
  TPlayerSession* Session(const std::string& id, const std::string& player, double disconnectedAgo,
                          double idleFor = 0) {
    TPlayerSession* s = AddSession(id, player, 0);
    s->SetPC("pc-" + id);
    // Skipped for 0, so the session counts as connected and only an idle limit can end it.
    if (disconnectedAgo > 0) s->SetDisconnected(kNow - disconnectedAgo * kSecond);
    s->SetLastAction(kNow - idleFor * kSecond);
    // A session without a player is not entered in the logins list.
    if (!player.empty()) LoginsManager()->NewLogin(s);
    return s;
  }
  // Drains the queue into texts such as "Del=S2", in the order they were queued.
  static std::vector<std::string> Notices() {
    std::vector<std::string> out;
    std::string command, key;
    while (SessionUpdates->QueueNext(command, key)) out.push_back(command + "=" + key);
    return out;
  }
  // Cuts each record before its time field, which leaves "Event=Logout" and the player to compare.
  static std::vector<std::string> Callbacks() {
    std::vector<std::string> out;
    std::string record;
    while (CallbackManager->QueueNext(record)) out.push_back(record.substr(0, record.find("\rTime=")));
    return out;
  }
  // The argument switches only the logout event; callbacks as a whole are on in both cases. The
  // tests read the records from the queue and need no answer from the URL.
  void CallbacksOn(bool logout) {
    SysVars::CallbackEnable->SetbValue(true);
    SysVars::CallbackLogout->SetbValue(logout);
    SysVars::CallbackURL->SetsValue("http://127.0.0.1:9/");
  }
  // Looks only at the keys, so it is usable after a sweep has dropped the session objects.
  bool InList(const std::string& id) {
    for (const std::string& k : PlayerSessions->GetKeys())
      if (k == id) return true;
    return false;
  }
  // A member, so it captures from before SetUp until the fixture is gone.
  CapturedLog log_;
};

}  // namespace

TEST_F(SessionSweeps, DisconnectedSessionsExpireAfterTheLimitAndTheirPlayersLeave) {
  CallbacksOn(true);
  TestRingGame* ring = AddRing("R1");
  ring->Seats[0].Player = "ann";
  ring->Seats[1].Player = "bob";
  // The ages 119 and 121 stand on either side of a limit of 120 seconds.
  Session("S1", "ann", 119);
  // The extra reference taken with OpenObj keeps the object alive after the sweep removes it from
  // the list, so its player can still be read below.
  DXHold<TPlayerSession> bob(nullptr);
  {
    TPlayerSession* b = Session("S2", "bob", 121);
    b->OpenObj();
    bob = DXHold<TPlayerSession>(b);
  }
  // Without a player the event names the IP address instead, and neither a game command nor a
  // callback is expected.
  Session("S3", "", 121);
  Session("S4", "dan", 0, 3600);  // connected and idle for an hour: no idle limit by default
  KillInactiveSessions();
  EXPECT_TRUE(InList("S1"));
  EXPECT_FALSE(InList("S2"));
  EXPECT_FALSE(InList("S3"));
  EXPECT_TRUE(InList("S4"));
  // Ann keeps her seat because her session has not expired yet.
  EXPECT_EQ(ring->QueuedCommands(), std::vector<std::string>{"Command=UnseatPlayer|Player=bob"});
  EXPECT_EQ(bob->Player(), "") << "logged out of the list";
  const std::vector<std::string> events = log_.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "Connect|Connection S2 expired for bob, PC pc-S2"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "Connect|Connection S3 expired for IP 10.0.0.3, PC pc-S3"),
            events.end());
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Del=S2", "Del=S3"}));
  EXPECT_EQ(Callbacks(), std::vector<std::string>{"Event=Logout\rPlayer=bob"});
  // Two seconds later the first one goes too, without a callback now.
  CallbacksOn(false);
  // S1 is now 119 + 2 = 121 seconds old and over the limit.
  FreezeClock(kNow + 2 * kSecond);
  KillInactiveSessions();
  EXPECT_FALSE(InList("S1"));
  EXPECT_TRUE(Callbacks().empty());
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(SessionSweeps, TheIdleLimitEndsSilentSessionsAndNamesItself) {
  // The limit is 300 seconds: S1 with 360 is over it, S2 with 240 is not.
  SysVars::MaxIdleMinutes->SetiValue(5);
  Session("S1", "ann", 0, 6 * 60);
  Session("S2", "bob", 0, 4 * 60);
  Session("S3", "cat", 200, 6 * 60);  // disconnected too long and idle: the idle mark still shows
  KillInactiveSessions();
  EXPECT_FALSE(InList("S1"));
  EXPECT_TRUE(InList("S2"));
  EXPECT_FALSE(InList("S3"));
  const std::vector<std::string> events = log_.Events();
  // The "(max idle)" mark distinguishes this end from a disconnect. S3 is past both limits, 200
  // over 120 and 360 over 300, and carries the mark as well.
  EXPECT_NE(std::find(events.begin(), events.end(), "Connect|Connection S1 expired (max idle) for ann, PC pc-S1"),
            events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "Connect|Connection S3 expired (max idle) for cat, PC pc-S3"),
            events.end());
}

TEST_F(SessionSweeps, LeavingTheGamesQueuesOneCommandPerPlaceAndForceOnlyForDeletions) {
  TestRingGame* w1 = AddRing("R1");
  // Names match regardless of case, while the command carries the name as given in the call.
  w1->Waiting = {"x", "Ann"};
  TestRingGame* w2 = AddRing("R2");
  w2->Waiting = {"ann"};
  // Waiting and seated at the same table gives two commands, the waiting list before the seat.
  w2->Seats[4].Player = "ANN";
  TestRingGame* seated = AddRing("R3");
  seated->Seats[2].Player = "ann";
  TestRingGame* reserved = AddRing("R4");
  // The name stands at a seat whose second field is set, and such a place gets no command.
  reserved->Seats[0] = {"ann", true, "", {}};
  RemoveFromRingGames("ann");
  EXPECT_EQ(w1->QueuedCommands(), std::vector<std::string>{"Command=Unregister|Player=ann|Lang=0"});
  EXPECT_EQ(w2->QueuedCommands(),
            (std::vector<std::string>{"Command=Unregister|Player=ann|Lang=0", "Command=UnseatPlayer|Player=ann"}));
  EXPECT_EQ(seated->QueuedCommands(), std::vector<std::string>{"Command=UnseatPlayer|Player=ann"});
  EXPECT_TRUE(reserved->QueuedCommands().empty());

  TestTournament* keeps = AddTournament("T1");
  keeps->Registered = {"ann"};
  TestTournament* drops = AddTournament("T2");
  drops->Registered = {"ann"};
  drops->UnregAtLogout = true;
  // Without force, only the tournament with UnregAtLogout set is told; the later call with force
  // reaches the other one too.
  UnregisterFromTournaments("ann", false);
  EXPECT_TRUE(keeps->QueuedCommands().empty());
  EXPECT_EQ(drops->QueuedCommands(), std::vector<std::string>{"Command=Unregister|Player=ann|Lang=0"});
  UnregisterFromTournaments("ann", true);
  EXPECT_EQ(keeps->QueuedCommands(), std::vector<std::string>{"Command=Unregister|Player=ann|Lang=0"});
}

TEST_F(SessionSweeps, AGameRemovedDuringTheWalkMakesNoOtherBeSkipped) {
  // R2's command takes R1 out: a walk by position would then miss R3.
  AddRing("R1")->Waiting = {"ann"};
  // Added by hand because AddRing makes the ordinary kind of table. It stands second, so the walk
  // has already passed R1 when R1 disappears.
  auto* remover = new RemovingRing("R2", "R1");
  remover->Waiting = {"ann"};
  ASSERT_TRUE(RingGameList->AddKeyObject("R2", remover));
  TestRingGame* last = AddRing("R3");
  last->Waiting = {"ann"};
  RemoveFromRingGames("ann");
  // By position, R2 is at index 1. With R1 gone R3 moves to index 1, and the next step to index 2
  // would find the end of the list.
  EXPECT_EQ(last->QueuedCommands(), std::vector<std::string>{"Command=Unregister|Player=ann|Lang=0"});
}

TEST_F(SessionSweeps, AFailureWithOneSessionIsLoggedAndTheWalkGoesOn) {
  auto* failing = new FailingRing("R1");
  ASSERT_TRUE(RingGameList->AddKeyObject("R1", failing));
  // The failing player is added first, so ann's session is reached only if the walk continues
  // after the exception.
  Session("S1", "boom", 500);
  Session("S2", "ann", 500);
  KillInactiveSessions();
  EXPECT_FALSE(InList("S2"));
  // The logged text names the sweep and carries the exception's message. Whether S1 itself is
  // still listed is not checked.
  EXPECT_TRUE(log_.HasError("KillInactiveSessions error: table unreadable"));
  EXPECT_TRUE(log_.HasError("KillInactiveSessions stack trace 7.33: "));
  // The logout of all sessions does the same.
  Session("S3", "boom", 0);
  // Again behind the failing session, so its removal shows that the second walk continues as well.
  Session("S4", "cat", 0);
  LogoutAllSessions();
  EXPECT_FALSE(InList("S4"));
  EXPECT_TRUE(log_.HasError("LogoutAllSessions error: table unreadable"));
}

TEST_F(SessionSweeps, LogoutAllEndsEverySessionWithItsEventsAndCallbacks) {
  CallbacksOn(true);
  TestRingGame* ring = AddRing("R1");
  ring->Seats[0].Player = "ann";
  Session("S1", "ann", 0);
  // Only 30 seconds disconnected, below the sweep's limit: the logout of all sessions asks for no
  // age.
  Session("S2", "", 30);
  // Built directly to give it a second address. The event shows the first as the session's own and
  // the second as its proxy.
  auto* proxied = new TPlayerSession(nullptr, "S3", "10.1.1.1", "192.0.2.7");
  proxied->SetPC("pc-S3");
  ASSERT_TRUE(PlayerSessions->AddKeyObject("S3", proxied));
  LogoutAllSessions();
  EXPECT_EQ(PlayerSessions->Count(), 0);
  EXPECT_EQ(ring->QueuedCommands(), std::vector<std::string>{"Command=UnseatPlayer|Player=ann"});
  const std::vector<std::string> events = log_.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "Logout|ann logged out session S1, PC pc-S1"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "Logout|10.0.0.2 logged out session S2, PC pc-S2"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(),
                      "Logout|10.1.1.1 (proxy 192.0.2.7) logged out session S3, PC pc-S3"),
            events.end());
  // Every session gets its notice, in list order, but only the one with a player produces a
  // callback.
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Del=S1", "Del=S2", "Del=S3"}));
  EXPECT_EQ(Callbacks(), std::vector<std::string>{"Event=Logout\rPlayer=ann"});
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(SessionSweeps, TheLimitsRunOnThePeriodicClock) {
  // The factor scales elapsed time: 3 seconds count as 180 and pass the limit of 120, 1 second
  // counts as 60 and does not.
  SetSessionClockSpeed(60);
  Session("S1", "", 3);  // two minutes on a clock sixty times faster are two seconds
  Session("S2", "", 1);
  KillInactiveSessions();
  // Set back right after the sweep, since TearDown does not do it and the other tests count on
  // normal speed.
  SetSessionClockSpeed(1);
  EXPECT_FALSE(InList("S1"));
  EXPECT_TRUE(InList("S2"));
}
