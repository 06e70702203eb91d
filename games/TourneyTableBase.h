#pragma once
// What the player sessions know of one table of a tournament (`TTourneyTable` implements it),
// reached through `TournamentBase::GetTable`.
#include <cstdint>
#include <string>

#include "games/CommandRecord.h"

class TourneyTableBase {
 public:
  virtual ~TourneyTableBase() = default;
  // As RingGameBase::QueueAdd, for this table's own queue.
  virtual void QueueAdd(const std::string& command) = 0;
  virtual void QueueAdd(ParsedCommand&& command) {
    if (command.Ok()) QueueAdd(command.Record());
  }
  virtual std::string GetTablePacket() = 0;
  // As RingGameBase::TablePacketVersion.
  virtual uint64_t TablePacketVersion() { return 0; }
  virtual std::string GetHandNumber() = 0;
  virtual std::string GetStakesBanner() = 0;
  virtual std::string CurrentGame() = 0;
  virtual std::string ShortType() = 0;
  virtual std::string ShortLimit() = 0;
  virtual void HandHistory(const std::string& line) = 0;
  virtual std::string GraphicID() = 0;
  // Waiting for a break to end, or for the other tables (hand-for-hand).
  virtual bool OnBreak() = 0;
  virtual bool OnSync() = 0;
  // The number of players seated at the table (the argument is always 0).
  virtual int Players(int which) = 0;
  // The level, the seconds left in it and whether its clock stands (a break, a pause): what the
  // table's "LevelTimer" tells its viewers at each hand, told at once to a viewer who opens it.
  struct LevelClock {
    int Level = 0;
    int SecondsLeft = 0;
    bool Paused = false;
  };
  virtual LevelClock CurrentLevelClock() { return {}; }
};
