// The packet writer must write exactly the lines PacketBuilder makes, over lines that held any
// other packet, and refuse what the builder refuses.
#include "sessions/PacketWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sessions/PacketCatalogue.h"

namespace {

struct ButtonsCase {
  std::string table, button1, button2, button3, button4;
  bool preflop;
  std::vector<TMoney> amounts;  // BringIn Call MinRaise MaxRaise IncRaise Multiple BB Bet Pot
  int64_t timeBank;
};

constexpr const char* kAmountNames[] = {"BringIn", "Call", "MinRaise", "MaxRaise", "IncRaise",
                                        "Multiple", "BB", "Bet", "Pot"};

PacketBuilder Built(const ButtonsCase& c) {
  PacketBuilder b("Buttons");
  b.Text("Table", c.table).Text("Type", "R").Text("Button1", c.button1).Text("Button2", c.button2);
  b.Text("Button3", c.button3).Text("Button4", c.button4).YesNo("Preflop", c.preflop);
  for (size_t i = 0; i < c.amounts.size(); ++i) b.Money(kAmountNames[i], c.amounts[i]);
  b.Number("TimeBank", c.timeBank);
  return b;
}

void Written(const ButtonsCase& c, TPacket& out) {
  PacketWriter w(CatalogueEntry("Buttons"), out);
  w.Text("Table", c.table).Text("Type", "R").Text("Button1", c.button1).Text("Button2", c.button2);
  w.Text("Button3", c.button3).Text("Button4", c.button4).YesNo("Preflop", c.preflop);
  for (size_t i = 0; i < c.amounts.size(); ++i) w.Money(kAmountNames[i], c.amounts[i]);
  w.Number("TimeBank", c.timeBank).Done();
}

std::vector<TMoney> Amounts(std::vector<int64_t> raw) {
  std::vector<TMoney> out;
  for (int64_t r : raw) out.push_back(TMoney::FromRaw(r));
  return out;
}

TEST(PacketWriter, WritesTheLinesTheBuilderMakesForEveryKindOfValue) {
  const std::string longText(200, 'y');
  const std::vector<ButtonsCase> cases = {
      {"Ring 1", "Fold", "Call", "Raise", "", false, Amounts({0, 20000, 40000, 1255000, 20000, 10000, 20000, 20000, 35000}), 30},
      {"Ring 1", "Bring", "", "Bet", "Bet", true, Amounts({5000, 0, 0, 0, 0, 0, 0, 0, 0}), 0},
      // Fractions of a cent round as MoneyText rounds; negative and extreme amounts as it writes them.
      {"T", "Fold", "Check", "", "", true, Amounts({1, 49, 50, 150, 12345678, -10000, -15000, INT64_MAX, INT64_MIN}), -1},
      {"T", "Fold", "Check", "", "", false, Amounts({9999, 10001, 99990000, 100000000000, 5, 0, 0, 0, 0}), INT64_MAX},
      // Texts that need escapes, non-ASCII, control characters, malformed UTF-8 and long ones.
      {"Zoë's \"table\" a/b \\ c", "F\told", "\r\n", "\x01\x7f", "\xE2\x80\xA8", true, Amounts({0, 0, 0, 0, 0, 0, 0, 0, 0}), 5},
      {longText, "\xC3", "\xFF\xFE", "日本", longText + "/", false, Amounts({0, 0, 0, 0, 0, 0, 0, 0, 0}), 0},
      {"", "", "", "", "", false, Amounts({0, 0, 0, 0, 0, 0, 0, 0, 0}), 0},
  };
  // One TPacket takes every case after another packet (more lines, fewer lines, longer ones).
  TPacket out;
  for (int round = 0; round < 2; ++round)
    for (const ButtonsCase& c : cases) {
      PacketBuilder("Message").Text("Title", longText).Text("Text", "t").Text("Table", "T").Text("Type", "R").PacketInto(out);
      Written(c, out);
      EXPECT_EQ(Built(c).Packet(), out) << c.table;
      PacketBuilder("Ping").PacketInto(out);
      Written(c, out);
      EXPECT_EQ(Built(c).Packet(), out) << c.table;
    }
}

TEST(PacketWriter, RefusesWhatTheBuilderRefuses) {
  const PacketEntry& buttons = CatalogueEntry("Buttons");
  TPacket out;
  // A member out of the catalogue's order, of the wrong form, unknown, or missing at the end.
  EXPECT_THROW(PacketWriter(buttons, out).Text("Type", "R"), std::logic_error);
  EXPECT_THROW(PacketWriter(buttons, out).Number("Table", 1), std::logic_error);
  EXPECT_THROW(PacketWriter(buttons, out).Text("Table", "T").Text("Type", "R").Text("Nothing", ""), std::logic_error);
  EXPECT_THROW(PacketWriter(buttons, out).Text("Table", "T").Text("Type", "R").Done(), std::logic_error);
  // A member past the last one.
  PacketWriter bet(CatalogueEntry("Bet"), out);
  bet.Text("Table", "T").Text("Type", "R").Money("Bet", TMoney()).Number("Seat", 1);
  EXPECT_THROW(bet.Number("Seat", 2), std::logic_error);
  // A packet of Fixed members only is written whole.
  PacketWriter(CatalogueEntry("Ping"), out).Done();
  EXPECT_EQ(PacketBuilder("Ping").Packet(), out);
}

}  // namespace
