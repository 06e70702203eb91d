// The login handler on real sessions without connections: the session keys (which only the API
// gives an account, so the real binary cannot be given one before the API exists), and the
// throttle that wrong keys count in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Json.h"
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

}  // namespace
