#pragma once
// A cash table that plays real hands on its own thread for the hand tests and benchmarks: bots
// (tests/support/RingBot) sit down through the same commands a client sends and answer their
// turns; a check runs on the table's thread after every pass of the hand flow, that is at every
// hand boundary, where it may look at every field.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "games/RingGameList.h"
#include "support/RingBot.h"
#include "tables/SeatTable.h"
#include "tables/TRingGame.h"

class HandTable : public TRingGame {
 public:
  using TRingGame::TRingGame;
  ~HandTable() override { Close(); }

  // Sets what runs on the table's thread after each pass (a hand, or a wait when none could
  // start). The table plays from its start, so the setting waits for a running pass to end.
  void SetAfterPass(std::function<void(HandTable&)> afterPass) {
    std::lock_guard<std::mutex> hold(afterPassLock_);
    afterPass_ = std::move(afterPass);
  }

  void Close() {
    StopGameNow("test");
    EXPECT_TRUE(WaitClosed(120000));
  }
  // The bots seated through the table's commands, one per player.
  void SitBot(const std::string& player, int seat, const std::string& buyIn, const std::string& ip) {
    QueueAdd("Command=SeatRequest|Player=" + player + "|Seat=" + std::to_string(seat) + "|IP=" + ip);
    QueueAdd("Command=SeatPlayer|Player=" + player + "|BuyIn=" + buyIn + "|AutoRebuy=No|Lang=0");
    // Every bot but the first asks to run it twice when the table offers it.
    if (player != "bot1") QueueAdd("Command=RunItTwice|Player=" + player + "|Checked=Yes");
  }
  // Waits (real time, generous) until the condition holds.
  static bool WaitUntil(const std::function<bool()>& condition, int seconds = 600) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  using TRingGame::ProcessSeatPlayer;
  using TRingGame::ProcessSeatRequest;
  using TRingGame::ProcessUnseatPlayer;
  // Runs at every wait of the table where commands run, after the queue's drain (table thread;
  // set before the table starts).
  std::function<void(HandTable&)> OnWait;

 protected:
  void OfferSeats() override {
    TRingGame::OfferSeats();
    if (OnWait) OnWait(*this);
  }
  void PlayHand() override {
    TRingGame::PlayHand();
    std::lock_guard<std::mutex> hold(afterPassLock_);
    if (afterPass_) afterPass_(*this);
  }

 private:
  std::mutex afterPassLock_;
  std::function<void(HandTable&)> afterPass_;
};

// A started primary-currency table in RingGameList (so the packet builders find it).
inline HandTable* OpenHandTable(const std::string& id, const std::function<void(HandTable&)>& setUp) {
  auto* t = new HandTable(id, "");
  t->SetPrimaryCurrency(true);
  t->SetAllowDupeIPs(true);
  if (setUp) setUp(*t);
  RingGameList->AddKeyObject(id, t);
  t->StartGame("test");
  return t;
}
