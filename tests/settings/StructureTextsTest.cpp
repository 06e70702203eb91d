#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/Json.h"
#include "settings/StructureTexts.h"
#include "settings/TRakeArray.h"
#include "settings/TReplayRec.h"

namespace {

TEST(BlindStructure, Levels) {
  EXPECT_TRUE(IsValidBlindStructure(DefaultBlindStructure()));
  struct Row {
    const char* text;
    bool valid;
  };
  const Row rows[] = {
      {"10/20/0", true},
      {"10/20/0, 15/30/5", true},
      {" 10/20/0 ,  15/30/5 ", true},  // each level trimmed
      {"10/20/0\r\n15/30/0", true},     // line breaks end levels too
      {"0/0/0", true},
      {"10/20", false},                 // two numbers
      {"10/20/0/5", false},
      {"10/-20/0", false},              // negative
      {"10/20.5/0", false},             // decimal point
      {"10/20/0,15/30/0", false},       // a comma without a blank is no separator
      {"10/20/0, ", true},              // a separator at the end adds no level
      {"10/20/0, , 15/30/0", false},
      {"10//0", false},
      {"10/20/x", false},
      {"10/20/3000000000", false},      // beyond a whole number
      {"", false},                      // no levels
      {"   ", false},
  };
  for (const Row& r : rows) EXPECT_EQ(IsValidBlindStructure(r.text), r.valid) << r.text;
}

TEST(PayoutStructure, FirstFaultWithItsMessage) {
  EXPECT_EQ(ValidatePayoutStructure(DefaultPayoutStructure()), "");
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"2-4, 100.00", ""},
      {"2-4, 100|5-10, 50.00, 50", ""},
      {"2-4, 60, 20x2", ""},
      {"2-4, 60, 20 X 2", ""},
      {"2-21, 5.00x20", ""},
      {"", "structure is empty"},
      {"  \r\n ", "structure is empty"},
      {"2-4, 100|", "row 2 is empty"},
      {"2-4, 100| |5-9, 100", "row 2 is empty"},
      {"2-4", "fewer than 2 columns found in row 1"},
      {"24, 100", "missing hyphen in row 1"},
      {"-4, 100", "missing hyphen in row 1"},
      {"a-4, 100", "invalid low range entrants in row 1"},
      {"2-b, 100", "invalid high range entrants in row 1"},
      {"2-, 100", "invalid high range entrants in row 1"},
      {"1-4, 100", "entrants range less than 2 in row 1"},
      {"5-4, 100", "invalid entrants range in row 1"},
      {"3-4, 100", "non-contiguous entrants range in row 1"},
      {"2-4, 100|6-9, 100", "non-contiguous entrants range in row 2"},  // one above the first high plus one
      {"2-4, 100|4-9, 100", "non-contiguous entrants range in row 2"},
      {"2-4, 50,, 50", "percentage column 2 is empty in row 1"},
      {"2-4, 50, 25xa", "percentage column 2 has invalid multiplier in row 1"},
      {"2-4, 50, 25x", "percentage column 2 has invalid multiplier in row 1"},
      {"2-4, 50, 25x0", "percentage column 2 has multiplier less than 1 in row 1"},
      {"2-4, 50, 25x-2", "percentage column 2 has multiplier less than 1 in row 1"},
      {"2-4, 50, abc", "percentage column 2 has invalid number in row 1"},
      {"2-4, 50, 50%", "percentage column 2 has invalid number in row 1"},
      {"2-4, 99,5, 0,5", "percentage column 3 is not greater than zero in row 1"},  // a decimal comma splits
      {"2-4, 100, 0", "percentage column 2 is not greater than zero in row 1"},
      {"2-4, 110, -10", "percentage column 2 is not greater than zero in row 1"},
      {"2-4, 33.333, 33.333, 33.334", "percentage total does not add up to 100.00 in row 1"},  // each read to cents
      {"2-4, 60, 30", "percentage total does not add up to 100.00 in row 1"},
      {"2-4, 100|5-9, 50, 30x2", "percentage total does not add up to 100.00 in row 2"},
      {"2-4, 100x1000000000000", "percentage column 1 has invalid multiplier in row 1"},
      {"2-4, 100x2000000000", "percentage total does not add up to 100.00 in row 1"},  // no wrap to 100
  };
  for (const Row& r : rows) EXPECT_EQ(ValidatePayoutStructure(r.text), r.error) << r.text;
}

TEST(PayoutStructure, DefaultRowsAddTheirPlaces) {
  // "1.00x10" pays ten places of 1.00: row 101-200 has 10 + 10 places.
  const std::string text = DefaultPayoutStructure();
  const size_t from = text.find("101-200");
  const std::string row = text.substr(from, text.find('|', from) - from);
  EXPECT_NE(row.find("1.00x10"), std::string::npos);
  EXPECT_EQ(ValidatePayoutStructure("2-200, 28.00, 17.50, 11.50, 8.50, 7.00, 5.50, 4.50, 3.50, 2.50, 1.50, 1.00x10"), "");
  EXPECT_EQ(ValidatePayoutStructure("2-200, 28.00, 17.50, 11.50, 8.50, 7.00, 5.50, 4.50, 3.50, 2.50, 1.50, 1.00x9"),
            "percentage total does not add up to 100.00 in row 1");
}

TEST(RakeArray, TextAndBack) {
  struct Row {
    const char* text;  // read
    const char* amounts[9];
    const char* written;  // RakeArrayToText of what was read
  };
  const Row rows[] = {
      {"", {"0", "0", "0", "0", "0", "0", "0", "0", "0"}, "0"},
      {"0,0,0,0,0,0,0,0,0", {"0", "0", "0", "0", "0", "0", "0", "0", "0"}, "0"},
      {"1,2,3", {"1", "2", "3", "3", "3", "3", "3", "3", "3"}, "1,2,3"},
      {" 0.25 , 0.5,1 ", {"0.25", "0.50", "1", "1", "1", "1", "1", "1", "1"}, "0.25,0.50,1"},
      {"1,1,2,2,1", {"1", "1", "2", "2", "1", "1", "1", "1", "1"}, "1,1,2,2,1"},
      {"1,2,3,4,5,6,7,8,9,10,11", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "1,2,3,4,5,6,7,8,9"},
      {"1,2,3,4,5,6,7,9,9", {"1", "2", "3", "4", "5", "6", "7", "9", "9"}, "1,2,3,4,5,6,7,9"},
      {"5,x", {"5", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}, "5,-1"},  // unreadable: -1.00
      {"5,", {"5", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}, "5,-1"},
      {"1 2", {"-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}, "-1"},     // blanks do not separate
      {"7.125", {"7.12", "7.12", "7.12", "7.12", "7.12", "7.12", "7.12", "7.12", "7.12"}, "7.12"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    TRakeArray rake;
    rake.fill(TMoney::FromUnits(42));
    TextToRakeArray(r.text, rake);
    for (int players = 2; players <= 10; ++players) EXPECT_EQ(MoneyText(rake[players]), r.amounts[players - 2]) << players;
    EXPECT_EQ(RakeArrayToText(rake), r.written);
    TRakeArray again;
    TextToRakeArray(RakeArrayToText(rake), again);
    EXPECT_EQ(again, rake);
  }
}

TEST(RakeArray, ZeroTestAndRange) {
  TRakeArray rake;
  EXPECT_TRUE(IsZeroRakeArray(rake));
  rake[10] = TMoney::FromRaw(1);
  EXPECT_FALSE(IsZeroRakeArray(rake));
  EXPECT_EQ(RakeArrayToText(rake), "0,0,0,0,0,0,0,0,0.00");
  EXPECT_THROW(static_cast<void>(rake[1]), std::out_of_range);
  EXPECT_THROW(static_cast<void>(rake[11]), std::out_of_range);
}

TEST(TourneyTableName, Split) {
  struct Row {
    const char* name;
    const char* tournament;
    int table;
  };
  const Row rows[] = {
      {"Sunday Special - 12", "Sunday Special", 12},
      {"Sunday Special - Table 12", "Sunday Special", 12},
      {"Sat-Nite - 3", "Sat-Nite", 3},
      {"Freeroll", "Freeroll", 0},
      {"Big Freeroll", "Big Freeroll", 0},
      {"Freeroll - x", "Freeroll", 0},
      {"Freeroll - 123456", "Freeroll", 1234},  // at most four characters read
      {"Freeroll -", "Freeroll -", 0},            // no blank after the hyphen
      {"", "", 0},
      {" - 7", "", 7},
  };
  for (const Row& r : rows) {
    std::string tournament = "old";
    int table = -1;
    SplitTourneyTableName(r.name, tournament, table);
    EXPECT_EQ(tournament, r.tournament) << r.name;
    EXPECT_EQ(table, r.table) << r.name;
  }
}

TEST(ReplayRec, ClearedRecordAsJson) {
  // Every member set (a table clears the same record every hand), in every slot.
  TReplayRec replay;
  replay.Hand = "123";
  for (std::string& game : replay.Game) game = "Stud";
  replay.Board = "As Kd 2c";
  replay.Board2 = "Qh";
  for (int i = 1; i <= 5; ++i) replay.Rabbit[i] = true;
  replay.Dealer = 3;
  replay.BringIn = 4;
  replay.Pots = 2;
  replay.Total = TMoney::FromUnits(7);
  replay.Rake = TMoney::FromUnits(1);
  for (int s = 1; s <= 10; ++s) {
    replay.Seat[s] = s;
    replay.Name[s] = "player " + std::to_string(s);
    replay.Stack[s] = TMoney::FromUnits(s);
    replay.Avatar[s] = s;
    replay.AvatarCrc[s] = "0A1B2C3D";
    replay.Cards[s] = "AsAd";
    for (auto& action : replay.Action) action[s] = "(+20) a Pair of Aces";
  }
  ClearReplayRec(replay);
  const std::string tens = "[0,0,0,0,0,0,0,0,0,0]";
  const std::string texts = "[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]";
  for (int slot = 0; slot < 6; ++slot)
    EXPECT_EQ(ReplayToJson(replay, slot),
              "{\"Hand\":\"\",\"Game\":\"\",\"Board\":\"\",\"Board2\":\"\",\"Rabbit\":[false,false,false,false,false],"
              "\"Dealer\":0,\"BringIn\":0,\"Pots\":0,\"Total\":0,\"Rake\":0,\"Seat\":" + tens + ",\"Name\":" + texts +
                  ",\"Stack\":" + tens + ",\"Avatar\":" + tens + ",\"AvatarCrc\":" + texts + ",\"Cards\":" + texts +
                  ",\"Action\":" + texts + "}")
        << "slot " << slot;
}

TEST(ReplayRec, FilledRecordInALanguageSlot) {
  TReplayRec replay;
  replay.Hand = "1-2";
  for (int slot = 0; slot < 6; ++slot) replay.Game[static_cast<size_t>(slot)] = "Game " + std::to_string(slot);
  replay.Board = "As Kd 2c";
  replay.Board2 = "";
  replay.Rabbit[4] = true;
  replay.Dealer = 3;
  replay.BringIn = 1;
  replay.Pots = 2;
  replay.Total = TMoney::FromRaw(125000);
  replay.Rake = TMoney::FromRaw(5000);
  replay.Seat[1] = 1;
  replay.Name[1] = "al\"ice";
  replay.Stack[1] = TMoney::FromRaw(-30000);
  replay.Avatar[1] = 17;
  replay.AvatarCrc[1] = "0A1B2C3D";
  replay.Cards[1] = "Ah/Kh";
  replay.Action[0][1] = "Bets";
  replay.Action[4][1] = "Setzt";
  const std::string json = ReplayToJson(replay, 4);
  const TPacket members = ParseJsonObject(json);
  const char* const order[] = {"Hand", "Game",  "Board", "Board2", "Rabbit", "Dealer",    "BringIn", "Pots",  "Total",
                               "Rake", "Seat",  "Name",  "Stack",  "Avatar", "AvatarCrc", "Cards",   "Action"};
  ASSERT_EQ(members.size(), std::size(order)) << json;
  for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(LineName(members[i]), order[i]);
  EXPECT_EQ(members.Value("Hand"), "1-2");
  EXPECT_EQ(members.Value("Game"), "Game 4");
  EXPECT_EQ(members.Value("Rabbit"), "[false,false,false,true,false]");
  EXPECT_EQ(members.Value("Dealer"), "3");
  EXPECT_EQ(members.Value("Total"), "12.50");
  EXPECT_EQ(members.Value("Rake"), "0.50");
  EXPECT_EQ(members.Value("Stack"), "[-3,0,0,0,0,0,0,0,0,0]");
  EXPECT_EQ(members.Value("Avatar"), "[17,0,0,0,0,0,0,0,0,0]");
  EXPECT_NE(json.find("\"Name\":[\"al\\\"ice\","), std::string::npos) << json;
  EXPECT_NE(json.find("\"Cards\":[\"Ah\\/Kh\","), std::string::npos) << json;
  EXPECT_NE(json.find("\"Action\":[\"Setzt\","), std::string::npos) << json;
  EXPECT_EQ(json.find(' ', json.find("\"Board2\"")), std::string::npos);  // no blanks between members
  // A slot outside 0 to 5 reads slot 0.
  EXPECT_NE(ReplayToJson(replay, 7).find("\"Game\":\"Game 0\""), std::string::npos);
  EXPECT_NE(ReplayToJson(replay, -1).find("\"Action\":[\"Bets\","), std::string::npos);
  EXPECT_THROW(static_cast<void>(replay.Seat[0]), std::out_of_range);
}

}  // namespace
