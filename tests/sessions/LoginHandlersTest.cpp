// The login handler on real sessions without connections: the session keys (which only the API
// gives an account, so the real binary cannot be given one before the API exists), and the
// throttle that wrong keys count in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Json.h"
#include "log/TCallbackManager.h"
#include "net/TInvalidLogins.h"
#include "sessions/SessionsFixture.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

class LoginHandlers : public SessionsFixture {
 protected:
  void TearDown() override {
    // The throttle's attempts of the test addresses are forgotten with a fresh clock.
    InvalidLogins->SetClockSource(nullptr);
    SessionsFixture::TearDown();
  }
  static TPacket KeyLogin(const std::string& player, const std::string& key) {
    return ParseJsonObject(R"({"Player":)" + JsonQuote(player) + R"(,"SessionKey":)" + JsonQuote(key) + "}");
  }
  static TPacket LoginReply(TPlayerSession* s) {
    for (const std::string& json : Drain(s)) {
      TPacket p = ParseJsonObject(json);
      if (p.Value("Command") == "Login") return p;
    }
    return {};
  }
};

uint64_t g_ms = 1000000;
uint64_t TestClock() { return g_ms; }

TEST_F(LoginHandlers, ASessionKeyLogsInOnceAndAnEmptyKeyNever) {
  InvalidLogins->SetClockSource(&TestClock);
  g_ms += 100000000;  // past every attempt of earlier tests
  SysVars::BadPasswordMax->SetsValue("3");
  AddAccount("Kim")->SetSessionKey("KEY-123");
  AddAccount("Lee");
  TPlayerSession* lee = AddSession("1", "", 0);
  TPlayerSession* kim = AddSession("2", "", 0);
  TPlayerSession* again = AddSession("3", "", 0);

  struct Row {
    TPlayerSession* session;
    std::string player, key, status, redirect;
  };
  const Row rows[] = {
      {lee, "Lee", "", "Error", "Yes"},        // no key on either side is no key
      {lee, "Lee", "KEY-123", "Error", "Yes"},  // another account's key
      {kim, "kim", "KEY-123", "Ok", ""},        // the account's spelling, the key cleared
      {again, "Kim", "KEY-123", "Error", "Yes"},
  };
  for (const Row& r : rows) {
    r.session->ProcessLogin(KeyLogin(r.player, r.key));
    TPacket reply = LoginReply(r.session);
    EXPECT_EQ(r.status, reply.Value("Status")) << r.player << " " << r.key << ": " << reply.Value("Text");
    if (r.status == "Error") {
      EXPECT_EQ(LangVars::AccountKeyExpired->Value(0), reply.Value("Text"));
      EXPECT_EQ(r.redirect, reply.Value("Redirect"));
    }
  }
  EXPECT_EQ("Kim", kim->Player());
  EXPECT_EQ("KEY-123", kim->Seed());  // the reconnect proof of a key login is made from the key
  // Three wrong keys from one address: the address is blocked as after wrong passwords.
  TPlayerSession* guesser = AddSession("4", "", 0);
  for (int i = 0; i < 3; ++i) {
    guesser->ProcessLogin(KeyLogin("Lee", "guess" + std::to_string(i)));
    EXPECT_EQ(LangVars::AccountKeyExpired->Value(0), LoginReply(guesser).Value("Text"));
  }
  guesser->ProcessLogin(KeyLogin("Lee", "guess"));
  EXPECT_EQ(LangVars::MessageMaxLoginAttempts->Value(0), LoginReply(guesser).Value("Text"));
  // RequireSessionKeys refuses a password login, with the redirect.
  SysVars::RequireSessionKeys->SetsValue("Yes");
  TPlayerSession* plain = AddSession("5", "", 0);
  plain->ProcessLogin(ParseJsonObject(R"({"Player":"Lee","Hash":"x","NextHash":"y"})"));
  TPacket noKey = LoginReply(plain);
  EXPECT_EQ(LangVars::AccountNoKey->Value(0), noKey.Value("Text"));
  EXPECT_EQ("Yes", noKey.Value("Redirect"));
}

TEST_F(LoginHandlers, TheLoginAndLogoutCallbacksTheNewsAndTheLogoutList) {
  SysVars::CallbackEnable->SetsValue("Yes");
  SysVars::CallbackLogin->SetsValue("Yes");
  SysVars::CallbackLogout->SetsValue("Yes");
  SysVars::CallbackURL->SetsValue("http://127.0.0.1:9/");
  SysVars::SiteNews->SetsValue("Big\nnews");
  SysVars::SiteNewsDate->SetsValue("2026-02-01 00:00");
  CallbackManager->Clear();
  TAccountData* kim = AddAccount("Kim");
  kim->SetLastLogin("2026-01-15 10:00");
  kim->SetSessionKey("K1");
  TestRingGame* ring = AddRing("Ring <1>");
  ring->Waiting = {"kim"};
  TestTournament* cup = AddTournament("Cup");
  cup->AddTable();
  cup->AddTable().Seated = {"Kim"};

  TPlayerSession* s = AddSession("1", "", 0);
  s->ProcessLogin(KeyLogin("Kim", "K1"));
  std::vector<std::string> sent;
  for (const std::string& json : Drain(s)) sent.push_back(ParseJsonObject(json).Value("Command"));
  // The news is newer than the last login: it comes last.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ("News", sent.back());
  EXPECT_EQ("Login", sent.front());
  std::string record;
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  EXPECT_EQ(0u, record.find("Event=Login\rPlayer=Kim\rSessionID=1\rTime=")) << record;

  // Where the player would leave, each place once.
  s->ProcessLogoutRequest({});
  TPacket list = ParseJsonObject(Drain(s).at(0));
  EXPECT_EQ(LangVars::MessageLogout->Value(0) + "<br><br>" + LangVars::SearchWaiting->Fill(0, {"Ring &lt;1&gt;"}) +
                "<br>" + LangVars::SearchSeated->Fill(0, {"Cup - Table 2"}) + "<br>",
            list.Value("Message"));

  // A second login (a new session) ends the first: the logout record, and no news this time.
  kim->SetSessionKey("K2");
  ASSERT_TRUE(s->OpenObj());  // held here: the list lets go of it when it is ended
  DXHold<TPlayerSession> keepFirst(s);
  TPlayerSession* second = AddSession("2", "", 0);
  ASSERT_TRUE(second->OpenObj());
  DXHold<TPlayerSession> keepSecond(second);
  second->ProcessLogin(KeyLogin("Kim", "K2"));
  for (const std::string& json : Drain(second)) EXPECT_NE("News", ParseJsonObject(json).Value("Command"));
  EXPECT_EQ("", s->Player());
  EXPECT_FALSE(PlayerSessions->GetKeyObject("1"));
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  EXPECT_EQ(0u, record.find("Event=Logout\rPlayer=Kim\rTime=")) << record;
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  EXPECT_EQ(0u, record.find("Event=Login\rPlayer=Kim\rSessionID=2\r")) << record;
  second->ProcessLogout({});
  EXPECT_FALSE(PlayerSessions->GetKeyObject("2"));
  EXPECT_FALSE(kim->LoggedIn());
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  EXPECT_EQ(0u, record.find("Event=Logout\rPlayer=Kim\r")) << record;
  CallbackManager->Clear();
}

TEST_F(LoginHandlers, ALogoutLeavesTheTablesWaitingListsAndRegistrationsItListed) {
  AddAccount("Kim")->SetSessionKey("K1");
  TestRingGame* seated = AddRing("R1");
  seated->Seats[3].Player = "Kim";
  TestRingGame* waiting = AddRing("R2");
  waiting->Waiting = {"kim"};
  TestRingGame* other = AddRing("R3");
  other->Seats[0].Player = "Lee";
  TestTournament* unregisters = AddTournament("T1");
  unregisters->Registered = {"Kim"};
  unregisters->UnregAtLogout = true;
  TestTournament* keeps = AddTournament("T2");
  keeps->Registered = {"Kim"};

  TPlayerSession* s = AddSession("1", "", 0);
  ASSERT_TRUE(s->OpenObj());  // held here: the logout takes it out of the list
  DXHold<TPlayerSession> keep(s);
  s->ProcessLogin(KeyLogin("Kim", "K1"));
  ASSERT_EQ("Kim", s->Player());
  // The login reopened his seat.
  ASSERT_EQ(seated->QueuedCommands(), std::vector<std::string>{"Command=Reconnect|Player=Kim"});
  s->ProcessLogout({});
  EXPECT_EQ(seated->QueuedCommands(),
            (std::vector<std::string>{"Command=Reconnect|Player=Kim", "Command=UnseatPlayer|Player=Kim"}));
  EXPECT_EQ(waiting->QueuedCommands(), std::vector<std::string>{"Command=Unregister|Player=Kim|Lang=0"});
  EXPECT_TRUE(other->QueuedCommands().empty()) << "Lee's table";
  EXPECT_EQ(unregisters->QueuedCommands(), std::vector<std::string>{"Command=Unregister|Player=Kim|Lang=0"});
  EXPECT_TRUE(keeps->QueuedCommands().empty()) << "a tournament that keeps its players at a logout";
  EXPECT_FALSE(PlayerSessions->GetKeyObject("1"));

  // A session that keeps its places at a logout leaves nothing.
  AddAccount("Lee")->SetSessionKey("K2");
  TPlayerSession* lee = AddSession("2", "", 0);
  ASSERT_TRUE(lee->OpenObj());
  DXHold<TPlayerSession> keepLee(lee);
  lee->ProcessLogin(KeyLogin("Lee", "K2"));
  lee->UnregOnLogout = false;
  lee->ProcessLogout({});
  EXPECT_EQ(other->QueuedCommands(), std::vector<std::string>{"Command=Reconnect|Player=Lee"});
}

}  // namespace
