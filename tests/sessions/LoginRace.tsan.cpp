// Logins of one player on many sessions at once: each ends the sessions before it, so exactly one
// session keeps the player however the logins interleave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "accounts/TAccountData.h"
#include "base/Json.h"
#include "base/PasswordHash.h"
#include "base/TSHAObject.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"

TEST(LoginThreads, OfManyLoginsOfOnePlayerAtOnceOneSessionStays) {
  CapturedLog log;
  CreateSysVars();
  auto* account = new TAccountData("Ann");
  account->SetPasswordHash(NewPasswordHash("pw"));
  ASSERT_TRUE(AccountList->AddKeyObject("Ann", account));
  // The client keeps its stored form as the next one, so every login's proof stays right.
  const std::string stored = account->PasswordHash();
  const std::string login = R"({"Player":"ann","Hash":)" + JsonQuote(Sha256Text("pw" + stored.substr(0, 8))) +
                            R"(,"NextHash":)" + JsonQuote(stored) + "}";
  const TPacket packet = ParseJsonObject(login);
  constexpr int kThreads = 4, kRounds = 40;
  std::atomic<int> next{0};
  int worst = 0;  // the most sessions holding the player after a round
  // Each round every thread logs a fresh session in at the same moment; after the round exactly
  // one of them holds the player.
  std::barrier start(kThreads);
  std::barrier done(kThreads, [&]() noexcept {
    int holding = 0;
    for (const std::string& id : PlayerSessions->GetKeys()) {
      DXHold<TPlayerSession> s(PlayerSessions->GetKeyObject(id));
      if (s && s->Player() == "Ann") ++holding;
    }
    worst = std::max(worst, holding);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        char id[16];
        std::snprintf(id, sizeof id, "%08X", ++next);
        auto* s = new TPlayerSession(nullptr, id, "10.0.0." + std::to_string(t + 1), "");
        s->SetPC("PC" + std::to_string(t));
        s->OpenObj();
        const bool listed = PlayerSessions->AddKeyObject(id, s);
        start.arrive_and_wait();
        if (listed) s->ProcessLogin(packet);
        DXObject::Release(s);
        done.arrive_and_wait();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(1, worst);
  EXPECT_TRUE(account->LoggedIn());
  PlayerSessions->Clear(true);
  AccountList->RemoveKey("Ann");
  FreeSysVars();
}
