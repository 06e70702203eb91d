#pragma once
// Real player sessions in PlayerSessions, without connections, whose outgoing queues the tests
// read; the games in RingGameList and TournamentList; settings and language texts put back after
// each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/TAccountData.h"
#include "base/Json.h"
#include "games/RingGameList.h"
#include "games/TournamentList.h"
#include "sessions/TPlayerSession.h"
#include "settings/LangVar.h"
#include "settings/SystemSettings.h"
#include "settings/TGlobalVar.h"
#include "support/TestRingGame.h"
#include "support/TestTournament.h"

class SessionsFixture : public ::testing::Test {
 protected:
  void SetUp() override { CreateSysVars(); }
  void TearDown() override {
    PlayerSessions->Clear(true);
    RingGameList->Clear(true);
    TournamentList->Clear(true);
    for (const std::string& player : accounts_) AccountList->RemoveKey(player);
    for (TLangVar* text : texts_) text->Reset();
    if (GlobalVar) GlobalVar->SetRunning(false);
    FreeSysVars();
  }

  // A session in PlayerSessions with its player (empty: not logged in) and language.
  TPlayerSession* AddSession(const std::string& id, const std::string& player, int lang) {
    auto* s = new TPlayerSession(nullptr, id, "10.0.0." + std::to_string(PlayerSessions->Count() + 1), "");
    s->SetPlayer(player);
    s->SetLanguage(lang);
    EXPECT_TRUE(PlayerSessions->AddKeyObject(id, s));
    return s;
  }
  TestRingGame* AddRing(const std::string& id) {
    auto* g = new TestRingGame(id);
    EXPECT_TRUE(RingGameList->AddKeyObject(id, g));
    return g;
  }
  TestTournament* AddTournament(const std::string& id) {
    auto* t = new TestTournament(id);
    EXPECT_TRUE(TournamentList->AddKeyObject(id, t));
    return t;
  }
  TAccountData* AddAccount(const std::string& player) {
    auto* a = new TAccountData(player);
    EXPECT_TRUE(AccountList->AddKeyObject(player, a));
    accounts_.push_back(player);
    return a;
  }
  // A language text of one slot, put back after the test.
  void SetText(TLangVar* text, int slot, const std::string& value) {
    text->SetValue(slot, value);
    texts_.push_back(text);
  }

  // Everything queued on the session, oldest first, and the queue emptied.
  static std::vector<std::string> Drain(TPlayerSession* s) {
    std::vector<std::string> out;
    for (std::string t = s->QueueNext(); !t.empty(); t = s->QueueNext()) out.push_back(t);
    return out;
  }

 private:
  std::vector<std::string> accounts_;
  std::vector<TLangVar*> texts_;
};
