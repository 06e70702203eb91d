// The two dispatch tables of command names.
#include "tables/TableCommands.h"

#include <gtest/gtest.h>

namespace {

TEST(TableCommands, TheCashTableIgnoresCaseAndTheTournamentTableDoesNot) {
  EXPECT_EQ(FindRingCommand("ButtonClick"), RingCommand::ButtonClick);
  EXPECT_EQ(FindRingCommand("buttonclick"), RingCommand::ButtonClick);
  EXPECT_EQ(FindRingCommand("SEATREQUEST"), RingCommand::SeatRequest);
  EXPECT_EQ(FindRingCommand("RunItTwice"), RingCommand::RunItTwice);
  EXPECT_EQ(FindRingCommand("Resign"), RingCommand::None) << "a tournament table's command";
  EXPECT_EQ(FindRingCommand(""), RingCommand::None);
  EXPECT_EQ(FindRingCommand("ButtonClick "), RingCommand::None);

  EXPECT_EQ(FindTourneyTableCommand("ButtonClick"), TourneyTableCommand::ButtonClick);
  EXPECT_EQ(FindTourneyTableCommand("buttonclick"), TourneyTableCommand::None);
  EXPECT_EQ(FindTourneyTableCommand("ICMChopSelect"), TourneyTableCommand::ICMChopSelect);
  EXPECT_EQ(FindTourneyTableCommand("SitOut"), TourneyTableCommand::SitOut);
  EXPECT_EQ(FindTourneyTableCommand("SeatPlayer"), TourneyTableCommand::None) << "a cash table's command";
}

}  // namespace
