#pragma once
// One account registering at ten tournaments at once, 200 registrations from 20 threads, with one
// ticket that enters free and a balance for three paid entries: the balance never goes below zero,
// the ticket enters one tournament only, and the money moved is exactly four entries' worth.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tournaments/TourneyWorld.h"

inline void RunRegistrationRace() {
  TourneyWorld w;
  w.AddAccount("Whale", 33, "Gold");
  std::vector<TTournament*> cups;
  for (int i = 0; i < 10; ++i) cups.push_back(w.Online("Cup " + std::to_string(i), {{"Ticket", "Gold"}}));
  const TMoney total = TourneyWorld::Total();
  const TMoney tourney = HouseAccounts->TourneyBalance(), fee = HouseAccounts->FeeBalance();

  std::atomic<bool> done{false};
  std::atomic<bool> belowZero{false};
  std::thread watcher([&] {
    while (!done.load()) {
      if (TourneyWorld::Balance("Whale") < TMoney()) belowZero.store(true);
      std::this_thread::yield();
    }
  });
  std::vector<uint64_t> before;
  for (TTournament* t : cups) before.push_back(t->CommandsDone());
  std::vector<std::thread> players;
  const char* spellings[] = {"Whale", "WHALE", "whale"};
  for (int p = 0; p < 20; ++p) {
    players.emplace_back([&, p] {
      for (int i = 0; i < 10; ++i) {
        TTournament* t = cups[static_cast<size_t>((i + p) % 10)];
        t->QueueAdd(std::string("Command=Register|Player=") + spellings[(p + i) % 3] +
                    "|Source=Client|Notify=Yes|IgnoreTicket=" + ((p + i) % 7 == 0 ? "Yes" : "No"));
      }
    });
  }
  for (std::thread& th : players) th.join();
  for (size_t i = 0; i < cups.size(); ++i)
    TourneyWorld::WaitFor([&] { return cups[i]->CommandsDone() >= before[i] + 20; });
  done.store(true);
  watcher.join();

  EXPECT_FALSE(belowZero.load());
  EXPECT_EQ(TourneyWorld::Balance("Whale"), TMoney());
  EXPECT_EQ(TourneyWorld::Tickets("Whale", "Gold"), 0);
  int entries = 0, ticketEntries = 0;
  std::string crash;
  for (TTournament* t : cups) {
    entries += t->WaitCount();
    ticketEntries += static_cast<int>(t->TicketPlayers().size());
    EXPECT_LE(t->WaitCount(), 1) << t->GameID();
    crash += TourneyWorld::CrashText(t);
  }
  EXPECT_EQ(entries, 4) << "three paid entries and one on the ticket";
  EXPECT_EQ(ticketEntries, 1) << "the ticket entered once";
  EXPECT_EQ(HouseAccounts->TourneyBalance() - tourney, TMoney::FromUnits(30));
  EXPECT_EQ(HouseAccounts->FeeBalance() - fee, TMoney::FromUnits(3));
  EXPECT_EQ(TourneyWorld::Total(), total);
  EXPECT_NE(crash.find("Whale=0+0|Gold\r\n"), std::string::npos) << crash;
}

// Registrations pouring in while another thread takes the tournament offline: whatever got in
// before the stop is refunded by it, nothing gets in after it, and no money or ticket is left out.
inline void RunStopRace() {
  TourneyWorld w;
  for (int i = 0; i < 40; ++i) w.AddAccount("p" + std::to_string(i), 20, i % 4 == 0 ? "Gold" : "");
  TTournament* t = w.Online("Cup", {{"Ticket", "Gold"}, {"MaxEntrants", "45"}});
  const TMoney total = TourneyWorld::Total();
  const TMoney tourney = HouseAccounts->TourneyBalance();
  std::thread players([&] {
    for (int i = 0; i < 40; ++i) t->QueueAdd("Command=Register|Player=p" + std::to_string(i));
  });
  TourneyWorld::WaitFor([&] { return t->WaitCount() >= 5; });
  t->StopGame("test");
  players.join();
  ASSERT_TRUE(t->WaitClosed(60000));
  EXPECT_EQ(t->WaitCount(), 0);
  EXPECT_EQ(TourneyWorld::Total(), total);
  EXPECT_EQ(HouseAccounts->TourneyBalance(), tourney);
  for (int i = 0; i < 40; ++i) {
    const std::string p = "p" + std::to_string(i);
    EXPECT_EQ(TourneyWorld::Balance(p), TMoney::FromUnits(20)) << p;
    EXPECT_EQ(TourneyWorld::Tickets(p, "Gold"), i % 4 == 0 ? 1 : 0) << p;
  }
  EXPECT_FALSE(PathExists(t->CrashRegFile()));
}
