// The two dispatch tables of command names.
#include "tables/TableCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/UnicodeText.h"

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


// The cash table's lookup narrows by length and first letter: it must name the command that a
// plain search of the names without regard to case names, for every name and near miss.
TEST(TableCommands, TheCashTablesLookupIsThePlainSearch) {
  const std::vector<std::string> known = {"SeatRequest", "Register", "Unregister", "SeatPlayer",
                                          "UnseatPlayer", "AddChips", "ButtonClick", "SitOut",
                                          "Reconnect", "Straddle", "MixedChoice", "RunItTwice"};
  auto plain = [&](std::string_view name) {
    for (size_t i = 0; i < known.size(); ++i)
      if (SameText(name, known[i])) return static_cast<RingCommand>(i);
    return RingCommand::None;
  };
  std::vector<std::string> names = {"", "x", "Resign", "ButtonClic", "ButtonClickk", "@uttonClick",
                                    "`uttonClick", "Button\xC3\xA9lick", "\xC3\x89xit", "BUTTONCLICK"};
  for (const std::string& k : known) {
    names.push_back(k);
    names.push_back(UpperCase(k));
    names.push_back(LowerCase(k));
    for (size_t at : {size_t{0}, k.size() / 2, k.size() - 1}) {
      std::string miss = k;
      miss[at] = static_cast<char>(miss[at] ^ 0x01);  // a near letter (or a non-letter)
      names.push_back(miss);
      std::string flip = k;
      flip[at] = static_cast<char>(flip[at] ^ 0x20);  // the other case (or another character)
      names.push_back(flip);
    }
    names.push_back(k.substr(1));
    names.push_back(k + "s");
  }
  for (const std::string& name : names) EXPECT_EQ(FindRingCommand(name), plain(name)) << name;
  EXPECT_EQ(FindRingCommand("bUTTONcLICK"), RingCommand::ButtonClick);
}

}  // namespace
