#pragma once
// A small tournament table for the tests below the tables: it answers the members the sessions use
// from plain fields the test sets and records the commands and hand-history lines it receives.
#include <mutex>
#include <string>
#include <vector>

#include "base/UnicodeText.h"
#include "games/TourneyTableBase.h"

class TestTourneyTable : public TourneyTableBase {
 public:
  void QueueAdd(const std::string& command) override {
    std::lock_guard g(lock_);
    queued_.push_back(command);
  }
  std::string GetTablePacket() override { return TablePacket; }
  std::string GetHandNumber() override { return HandNumber; }
  std::string GetStakesBanner() override { return Stakes; }
  std::string CurrentGame() override { return Game; }
  std::string ShortType() override { return "holdem"; }
  std::string ShortLimit() override { return "no"; }
  void HandHistory(const std::string& line) override {
    std::lock_guard g(lock_);
    history_.push_back(line);
  }
  std::string GraphicID() override { return "Table00000000"; }
  bool OnBreak() override { return Break; }
  bool OnSync() override { return Sync; }
  int Players(int) override { return static_cast<int>(Seated.size()); }
  LevelClock CurrentLevelClock() override { return Clock; }

  bool Sits(const std::string& name) const {
    for (const std::string& s : Seated)
      if (SameText(s, name)) return true;
    return false;
  }
  std::vector<std::string> QueuedCommands() {
    std::lock_guard g(lock_);
    return queued_;
  }
  std::vector<std::string> History() {
    std::lock_guard g(lock_);
    return history_;
  }

  // Set by the test.
  std::vector<std::string> Seated;
  std::string TablePacket, HandNumber = "0", Stakes = "25/50", Game = "No Limit Hold'em";
  bool Break = false, Sync = false;
  LevelClock Clock;

 private:
  std::mutex lock_;
  std::vector<std::string> queued_, history_;
};
