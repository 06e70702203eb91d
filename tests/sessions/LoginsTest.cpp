// The logged-in players list: its two packets, the running total, logouts that count once, the
// UTC login times, the once-a-minute refresh, and the thread "DX_Logins" with real sessions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "base/Clock.h"
#include "base/DateText.h"
#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "base/TGUIUpdate.h"
#include "crashreport/ThreadNames.h"
#include "sessions/SessionsFixture.h"
#include "sessions/TLoginsManager.h"
#include "sessions/TLoginsThread.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

using Clock = std::chrono::steady_clock;

// Checks the condition before the deadline, so one that already holds returns at once, and sleeps
// 5 ms between tries. The condition is not called again once it has been true, which lets callers
// drain a queue inside it and keep what that drain returned.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool HasThreadNamed(const std::string& name) {
  // The ids come as text, one per line. Empty pieces are skipped because std::stoul throws on an
  // empty string.
  for (const std::string& id : SplitText(ProcessThreadIDs(), "\r\n"))
    if (!id.empty() && ThreadName(static_cast<TThreadID>(std::stoul(id))) == name) return true;
  return false;
}

// The tests share one manager through list_. Logins and logouts are only queued on it; a test then
// runs a pass itself with BroadcastLogins, or starts the thread and waits for the packets.
class Logins : public SessionsFixture {
 protected:
  void SetUp() override {
    SessionsFixture::SetUp();
    CreateLoginsManager();
    list_ = LoginsManager();
  }
  void TearDown() override {
    // The thread is stopped before the manager goes, and the fixture gives up its own reference
    // before FreeLoginsManager. Unfreezing the clock here also covers a test that an ASSERT ended
    // early, so later tests don't inherit a frozen time.
    StopLoginsThread();
    list_.reset();
    FreeLoginsManager();
    UnfreezeClock();
    SessionsFixture::TearDown();
  }
  // A session logged in as the login handler leaves it: player, details and its login queued.
  TPlayerSession* LogIn(const std::string& id, const std::string& player, const std::string& when = "2026-03-01 12:00:00") {
    TPlayerSession* s = AddSession(id, player, 0);
    s->SetRealName("Real " + player);
    s->SetLocation("Town of " + player);
    s->SetLoggedIn(TextToDateTime(when));
    // Queued last: with the thread running, a pass may pick the session up from this moment, so
    // its details have to be set before.
    list_->NewLogin(s);
    return s;
  }
  // Drains the queue, so a later call sees just what came after this one. An empty queue fails the
  // EXPECT and yields an empty packet, which keeps texts[0] from being read out of range.
  static TPacket Only(TPlayerSession* s) {
    std::vector<std::string> texts = Drain(s);
    EXPECT_EQ(1u, texts.size());
    return texts.empty() ? TPacket() : ParseJsonObject(texts[0]);
  }

  std::shared_ptr<TLoginsManager> list_;
};

TEST_F(Logins, BeforeTheFirstPassTheListIsEmptyAndNothingIsQueued) {
  // Compared as text, so the order of the fields and the unquoted number in Total are fixed here
  // too.
  EXPECT_EQ(R"({"Command":"Logins","Clear":"Yes","Total":0})", list_->GetLoginList().Json());
  EXPECT_FALSE(list_->QueueReady());
  list_->NewLogin(nullptr);
  EXPECT_EQ("", list_->NewLogout(nullptr));
  TPlayerSession* lurker = AddSession("00000009", "", 0);
  list_->NewLogin(lurker);  // nobody to list
  EXPECT_EQ("", list_->NewLogout(lurker));
  EXPECT_FALSE(list_->QueueReady());
}

// Follows three passes. Ann alone gets the whole list with total 1; Bob's login sends Ann a change
// with total 2 and Bob the whole list; Ann's logout sends Bob a removal with total 1.
TEST_F(Logins, ANewLoginGetsTheWholeListAndTheOthersTheChange) {
  TPlayerSession* ann = LogIn("00000001", "Ann");
  list_->BroadcastLogins();
  TPacket first = Only(ann);
  EXPECT_EQ("Yes", first.Value("Clear"));
  EXPECT_EQ("1", first.Value("Total"));
  EXPECT_EQ(R"(["Ann"])", first.Value("Player"));

  TPlayerSession* bob = LogIn("00000002", "Bob");
  list_->BroadcastLogins();
  TPacket change = Only(ann);
  // Clear is what tells the two packets apart: it is present in a whole list and absent from a
  // change.
  EXPECT_FALSE(change.HasName("Clear"));
  EXPECT_EQ("[]", change.Value("Remove"));
  EXPECT_EQ("2", change.Value("Total"));
  EXPECT_EQ(R"(["Bob"])", change.Value("Player"));
  // The arrays run parallel, one entry per player, so a real name that is held back travels as an
  // empty string instead of being left out.
  EXPECT_EQ(R"([""])", change.Value("RealName")) << "ClientRealNames is No";
  EXPECT_EQ(R"(["Town of Bob"])", change.Value("Location"));
  TPacket whole = Only(bob);
  EXPECT_EQ(R"(["Ann","Bob"])", whole.Value("Player"));
  EXPECT_EQ(R"(["",""])", whole.Value("RealName"));
  // The stage is 2 once the pass has sent the session its whole list; a logout sets it back to 0,
  // as the next test checks.
  EXPECT_EQ(2, bob->LogStage());
  EXPECT_EQ(ParseJsonObject(list_->GetLoginList().Json()), whole);

  // NewLogout returns the name of the player it logged out, and an empty string when there was
  // nobody to log out.
  EXPECT_EQ("Ann", list_->NewLogout(ann));
  list_->BroadcastLogins();
  TPacket gone = Only(bob);
  EXPECT_EQ(R"(["Ann"])", gone.Value("Remove"));
  EXPECT_EQ("1", gone.Value("Total"));
  EXPECT_EQ("[]", gone.Value("Player"));
  EXPECT_TRUE(Drain(ann).empty()) << "a logged-out session hears nothing more";
}

TEST_F(Logins, ASessionIsLoggedOutOnceHoweverManyTimesItIsEnded) {
  TPlayerSession* ann = LogIn("00000001", "Ann");
  LogIn("00000002", "Bob");
  list_->BroadcastLogins();
  EXPECT_EQ(2, list_->InOutTotal());
  EXPECT_EQ("Ann", list_->NewLogout(ann));
  // The first logout cleared the session's player, so the second finds nobody and queues nothing.
  // Were it counted, the total below would be 0 instead of 2 - 1 = 1.
  EXPECT_EQ("", list_->NewLogout(ann)) << "the sweep after the logout handler";
  EXPECT_EQ("", ann->Player());
  EXPECT_EQ(0, ann->LogStage());
  list_->BroadcastLogins();
  EXPECT_EQ(1, list_->InOutTotal());
}

// Cy comes and goes between two passes, so the one change packet names him under both Player and
// Remove, and the total stays 2 + 1 - 1 = 2.
TEST_F(Logins, ALoginAndLogoutWithinOnePassLeaveTheTotal) {
  TPlayerSession* ann = LogIn("00000001", "Ann");
  TPlayerSession* bob = LogIn("00000002", "Bob");
  list_->BroadcastLogins();
  // The packets of the first pass are thrown away, so that Only below counts just the second pass.
  Drain(ann);
  Drain(bob);
  TPlayerSession* cy = LogIn("00000003", "Cy");
  list_->NewLogout(cy);
  list_->BroadcastLogins();
  TPacket change = Only(ann);
  EXPECT_EQ(R"(["Cy"])", change.Value("Remove"));
  EXPECT_EQ(R"(["Cy"])", change.Value("Player"));
  EXPECT_EQ("2", change.Value("Total"));
  EXPECT_EQ(2, list_->InOutTotal());
  EXPECT_TRUE(Drain(cy).empty());
}

TEST_F(Logins, TheLogoutClearsTheAccountsFlagAndTellsTheConsole) {
  TAccountData* account = AddAccount("Ann");
  account->SetLoggedIn(true);
  TPlayerSession* ann = LogIn("00000001", "Ann");
  std::string command, key;
  // Empties the queue of entries left by the setup, so the next one read must come from the
  // logout.
  while (AccountUpdates->QueueNext(command, key)) {
  }
  list_->NewLogout(ann);
  EXPECT_FALSE(account->LoggedIn());
  ASSERT_TRUE(AccountUpdates->QueueNext(command, key));
  EXPECT_EQ("Ref", command);
  EXPECT_EQ("Ann", key);
}

TEST_F(Logins, RealNamesShowOnlyWhenSwitchedOnAndFieldsNeverShift) {
  SysVars::ClientRealNames->SetbValue(true);
  TPlayerSession* ann = LogIn("00000001", "Ann");
  list_->BroadcastLogins();
  Drain(ann);
  // Built by hand instead of with LogIn, because the real name and location need a pipe and quotes
  // in them. Each field must arrive as one array entry with its text unchanged.
  TPlayerSession* bob = AddSession("00000002", "Bob|x", 0);
  bob->SetRealName("B|o|b \"q\"");
  bob->SetLocation("A|B");
  list_->NewLogin(bob);
  list_->BroadcastLogins();
  TPacket change = Only(ann);
  EXPECT_EQ(R"(["Bob|x"])", change.Value("Player"));
  EXPECT_EQ(R"(["B|o|b \"q\""])", change.Value("RealName"));
  EXPECT_EQ(R"(["A|B"])", change.Value("Location"));
  // No login time was set for Bob in this test, so only the number of entries is checked: one
  // player, one time.
  EXPECT_EQ(1u, ParseJsonArray(change.Value("Login")).size());
}

TEST_F(Logins, LoginTimesTravelInUtc) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the text that getenv pointed to. Afterwards old is
  // only tested for null, to tell an unset TZ from an empty one.
  const std::string saved = old ? old : "";
  // POSIX TZ offsets count westward, so -1 means one hour east of UTC: 12:00 local time must be
  // sent as 11:00.
  setenv("TZ", "<+01>-1", 1);  // one hour ahead of UTC, no daylight saving
  tzset();
  TPlayerSession* ann = LogIn("00000001", "Ann", "2026-07-15 12:00:00");
  list_->BroadcastLogins();
  EXPECT_EQ(R"(["2026-07-15 11:00:00"])", Only(ann).Value("Login"));
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(Logins, TheWholeListOnRequestAtMostOnceAMinute) {
  const TDateTime t0 = TextToDateTime("2026-03-01 12:00:00");
  // Frozen before the login, so the pass's full list is stamped exactly t0 and the minute can be
  // measured from there.
  FreezeClock(t0);
  TPlayerSession* ann = LogIn("00000001", "Ann");
  list_->BroadcastLogins();
  EXPECT_EQ(1u, Drain(ann).size());
  list_->RefreshLogins(ann);
  EXPECT_TRUE(Drain(ann).empty()) << "the pass's full list counts as a send";
  // Date values count in days, so seconds are added as fractions of a day. At 59 seconds the
  // request is still ignored; at exactly 60 it is answered.
  FreezeClock(t0 + 59.0 / kSecondsPerDay);
  list_->RefreshLogins(ann);
  EXPECT_TRUE(Drain(ann).empty());
  FreezeClock(t0 + 60.0 / kSecondsPerDay);
  list_->RefreshLogins(ann);
  std::vector<std::string> sent = Drain(ann);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(list_->GetLoginList().Json(), sent[0]);
  // The answer just sent starts a new minute, so a repeat at the same frozen time gets nothing.
  list_->RefreshLogins(ann);
  EXPECT_TRUE(Drain(ann).empty());
  list_->RefreshLogins(nullptr);
}

// The thread with real sessions whose queues the test reads.
TEST_F(Logins, TheThreadSendsTheListAndItsChangesAndNothingWhenIdle) {
  StartLoginsThread();
  EXPECT_TRUE(WaitFor([] { return HasThreadNamed("DX_Logins"); }));
  TPlayerSession* ann = LogIn("00000001", "Ann");
  std::vector<std::string> got;
  // Each poll drains into got, so the packets of the successful poll are still there to be checked
  // after the wait.
  ASSERT_TRUE(WaitFor([&] { return !(got = Drain(ann)).empty(); }));
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("Yes", ParseJsonObject(got[0]).Value("Clear"));

  TPlayerSession* bob = LogIn("00000002", "Bob");
  ASSERT_TRUE(WaitFor([&] { return !(got = Drain(ann)).empty(); }));
  TPacket change = ParseJsonObject(got[0]);
  EXPECT_FALSE(change.HasName("Clear"));
  EXPECT_EQ("2", change.Value("Total"));
  EXPECT_EQ(R"(["Bob"])", change.Value("Player"));
  // Bob's queue needs its own wait: seeing Ann's packet does not prove that the thread has already
  // queued his.
  ASSERT_TRUE(WaitFor([&] { return !(got = Drain(bob)).empty(); }));
  EXPECT_EQ(R"(["Ann","Bob"])", ParseJsonObject(got[0]).Value("Player"));

  list_->NewLogout(ann);
  ASSERT_TRUE(WaitFor([&] { return !(got = Drain(bob)).empty(); }));
  EXPECT_EQ(R"(["Ann"])", ParseJsonObject(got[0]).Value("Remove"));
  EXPECT_EQ("1", ParseJsonObject(got[0]).Value("Total"));

  // Idle: three passes go by without a packet.
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  // Ann was last drained before her logout, so this also shows that the pass announcing it sent
  // her nothing.
  EXPECT_TRUE(Drain(ann).empty());
  EXPECT_TRUE(Drain(bob).empty());
}

}  // namespace
