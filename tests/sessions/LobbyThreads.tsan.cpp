// The logged-in list, the viewer index and the lobby pushes under many threads at once: sessions
// log in, open and close tables, are logged out by two threads racing (the handler and the sweep)
// and end, while the list is broadcast and table and lobby packets are sent. Afterwards the
// running total is exactly the number of players still logged in. The logins thread sleeps until a
// login comes and then sends the list on its own; its stop ends it asleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/DateText.h"
#include "games/RingGameList.h"
#include "sessions/LobbyPackets.h"
#include "sessions/TLoginsManager.h"
#include "sessions/TLoginsThread.h"
#include "sessions/TPlayerSession.h"
#include "sessions/TablePackets.h"
#include "settings/SystemSettings.h"

namespace {

TEST(LobbyThreads, LoginsLogoutsAndTablePacketsRaceWithoutDrift) {
  CreateSysVars();
  CreateLoginsManager();
  std::shared_ptr<TLoginsManager> list = LoginsManager();
  std::atomic<bool> done{false};
  std::atomic<int> loggedIn{0};
  constexpr int kThreads = 6;
  constexpr int kRounds = 60;

  std::thread broadcaster([&] {
    while (!done) list->BroadcastLogins();
  });
  std::thread tables([&] {
    TLangSlots slots;
    FillLanguageSlots(slots, "x");
    while (!done) {
      SendBetPacket("Ring 1", "R", 1, TMoney::FromUnits(1));
      SendChatPacket("Ring 1", "R", "", "", slots, slots, false);
      BroadcastLobbyChatPacket("*System*", "hi", "", "");
    }
  });
  std::vector<std::thread> players;
  for (int t = 0; t < kThreads; ++t) {
    players.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        char id[9];
        snprintf(id, sizeof id, "%02X%06X", t, r);
        auto* s = new TPlayerSession(nullptr, id, "10.0.0.1", "");
        PlayerSessions->AddKeyObject(id, s);
        DXHold<TPlayerSession> held(PlayerSessions->GetKeyObject(id));
        held->SetPlayer("P" + std::string(id));
        held->SetLoggedIn(Now());
        list->NewLogin(held.get());
        held->OpenTable("Ring 1", "R");
        if (r % 3 == 0) {
          ++loggedIn;  // stays logged in
          continue;
        }
        held->CloseTable("ring 1", "R");
        held->OpenTable("Ring 1", "R");
        // The logout handler and the sweep end the same session at once.
        std::thread sweep([&] { list->NewLogout(held.get()); });
        list->NewLogout(held.get());
        sweep.join();
        PlayerSessions->RemoveKey(id);
        while (held->QueueNext() != "") {
        }
      }
    });
  }
  for (std::thread& p : players) p.join();
  done = true;
  broadcaster.join();
  tables.join();
  list->BroadcastLogins();
  EXPECT_EQ(loggedIn.load(), list->InOutTotal());
  EXPECT_NE(std::string::npos, list->GetLoginList().Json().find("\"Total\":" + std::to_string(loggedIn.load()) + ","));
  list.reset();
  FreeLoginsManager();
  PlayerSessions->Clear(true);
  FreeSysVars();
}

TEST(LobbyThreads, TheLoginsThreadSleepsUntilALoginAndSendsTheListOnItsOwn) {
  CreateSysVars();
  CreateLoginsManager();
  std::shared_ptr<TLoginsManager> list = LoginsManager();
  StartLoginsThread();
  constexpr int kThreads = 3;
  for (int round = 1; round <= 2; ++round) {
    std::vector<std::thread> players;
    for (int t = 0; t < kThreads; ++t)
      players.emplace_back([&, t] {
        char id[9];
        snprintf(id, sizeof id, "%02X%06X", round, t);
        PlayerSessions->AddKeyObject(id, new TPlayerSession(nullptr, id, "10.0.0.1", ""));
        DXHold<TPlayerSession> held(PlayerSessions->GetKeyObject(id));
        held->SetPlayer("P" + std::string(id));
        held->SetLoggedIn(Now());
        list->NewLogin(held.get());
      });
    for (std::thread& p : players) p.join();
    // Only the thread broadcasts: the total moves once it has woken and passed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (list->InOutTotal() != round * kThreads && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(list->InOutTotal(), round * kThreads) << "round " << round;
    EXPECT_FALSE(list->QueueReady());
  }
  StopLoginsThread();  // from its sleep; drops the manager too
  list.reset();
  PlayerSessions->Clear(true);
  FreeSysVars();
}

}  // namespace
