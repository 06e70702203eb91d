// The command record: what producers may put into a table's queue, and what the table thread
// accepts from it.
#include "games/CommandRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ParseCase {
  const char* Record;
  bool Ok;
  const char* Player;  // the Player value when Ok
};

TEST(CommandRecord, TheParserTakesPlainRecordsAndRefusesEveryForgedShape) {
  const std::vector<ParseCase> cases = {
      {"Command=ButtonClick|Player=Ann|Button=Fold|Amount=0", true, "Ann"},
      {"Command=Reconnect|Player=Ann", true, "Ann"},
      {"Command=Reconnect", true, ""},
      {"command=reconnect|player=Ann", true, "Ann"},  // keys in any letter case
      {"Command=ButtonClick|Player=Ann|Button=Fold|Player=Bob", false, ""},   // a key twice
      {"Command=ButtonClick|Player=Ann|Button=Fold|player=Bob", false, ""},   // twice, other case
      {"Command=ButtonClick|Player=Ann\r\nPlayer=Bob", false, ""},            // a line break smuggles a key
      {"Command=ButtonClick|Player=Ann\nButton=Fold", true, "Ann"},            // a line break alone separates
      {"Command=ButtonClick|Player=Ann|Fold", false, ""},                     // a field without "="
      {"Command=ButtonClick|Player=Ann||Button=x", false, ""},                // an empty field
      {"Command=ButtonClick|Play er=Ann", false, ""},                         // a key that is no word
      {"Command=ButtonClick|=Ann", false, ""},                                // an empty key
      {"Player=Ann|Command=ButtonClick", false, ""},                          // Command not first
      {"", false, ""},
      {"Command=SeatPlayer|Player=Ann|BuyIn=12.50|AutoRebuy=Yes|Lang=0", true, "Ann"},
      {"Command=Chat|Player=Ann|Text=a=b", true, "Ann"},  // "=" inside a value is the value's
  };
  for (const ParseCase& c : cases) {
    const ParsedCommand cmd(c.Record);
    EXPECT_EQ(cmd.Ok(), c.Ok) << c.Record << " : " << cmd.Refusal();
    const std::string expected = c.Ok ? c.Player : "";  // a refused record answers nothing
    EXPECT_EQ(cmd.Value("Player"), expected) << c.Record;
  }
  const ParsedCommand chat("Command=Chat|Player=Ann|Text=a=b");
  EXPECT_EQ(chat.Value("Text"), "a=b");
  EXPECT_EQ(chat.Value("Missing"), "");
  EXPECT_EQ(chat.Command(), "Chat");
  // A record taken over reads the same; the fields stay with the object when it is copied and the
  // original goes (a short record lives inside the string object itself).
  for (const std::string& record : {std::string("Command=X|A=1|b=2"), "Command=X|A=1|b=2|Text=" + std::string(300, 't')}) {
    std::string moved = record;
    auto parsed = std::make_unique<ParsedCommand>(std::move(moved));
    const ParsedCommand copy = *parsed;
    parsed.reset();
    EXPECT_TRUE(copy.Ok());
    EXPECT_EQ(copy.View("a"), "1");
    EXPECT_EQ(copy.Value("B"), "2");
    EXPECT_EQ(copy.Command(), "X");
    EXPECT_EQ(copy.Has("Text"), record.size() > 100);
  }
  // More fields than a record usually has, each found.
  std::string many = "Command=Many";
  for (int i = 0; i < 20; ++i) many += "|K" + std::to_string(i) + "=" + std::to_string(i * 7);
  const ParsedCommand wide(many);
  ASSERT_TRUE(wide.Ok());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(wide.Value("k" + std::to_string(i)), std::to_string(i * 7));
  EXPECT_FALSE(ParsedCommand(many + "|K19=again").Ok());  // a key twice past the first eight
}

TEST(CommandRecord, TheBuilderRefusesValuesThatWouldChangeTheRecord) {
  EXPECT_EQ(CommandRecord("ButtonClick").Text("Player", "Ann").Text("Button", "Fold").Money("Amount", "12.50").Text(),
            "Command=ButtonClick|Player=Ann|Button=Fold|Amount=12.50");
  EXPECT_EQ(CommandRecord("SeatRequest").Text("Player", "Ann").Int("Seat", "3").Text("IP", "10.0.0.1").Text(),
            "Command=SeatRequest|Player=Ann|Seat=3|IP=10.0.0.1");
  EXPECT_EQ(CommandRecord("SitOut").Text("Player", "Ann").YesNo("Checked", "true").Text(),
            "Command=SitOut|Player=Ann|Checked=Yes");
  EXPECT_EQ(CommandRecord("AddChips").Text("Player", "Ann").OneOf("Amount", "max", {"Min", "Max", "Last"}).Text(),
            "Command=AddChips|Player=Ann|Amount=Max");

  struct Forged {
    const char* What;
    CommandRecord Record;
  };
  std::vector<Forged> forged;
  forged.push_back({"bar in a text", CommandRecord("ButtonClick").Text("Player", "Ann").Text("Button", "Fold|Player=Bob")});
  forged.push_back({"line break", CommandRecord("ButtonClick").Text("Player", "Ann").Text("Button", "Fold\r\nPlayer=Bob")});
  forged.push_back({"control character", CommandRecord("ButtonClick").Text("Button", std::string("a\0b", 3))});
  forged.push_back({"key twice", CommandRecord("ButtonClick").Text("Player", "Ann").Text("player", "Bob")});
  forged.push_back({"seat not a number", CommandRecord("SeatRequest").Int("Seat", "3|Player=Bob")});
  forged.push_back({"seat with blanks", CommandRecord("SeatRequest").Int("Seat", " 3")});
  forged.push_back({"seat huge", CommandRecord("SeatRequest").Int("Seat", "99999999999999999999")});
  forged.push_back({"amount with sign", CommandRecord("SeatPlayer").Money("BuyIn", "-5")});
  forged.push_back({"amount with exponent", CommandRecord("SeatPlayer").Money("BuyIn", "1e9")});
  forged.push_back({"amount with comma", CommandRecord("SeatPlayer").Money("BuyIn", "1,000")});
  forged.push_back({"amount empty", CommandRecord("SeatPlayer").Money("BuyIn", "")});
  forged.push_back({"amount five decimals", CommandRecord("SeatPlayer").Money("BuyIn", "1.00001")});
  forged.push_back({"yes/no other", CommandRecord("SitOut").YesNo("Checked", "maybe")});
  forged.push_back({"yes/no smuggling", CommandRecord("SitOut").YesNo("Checked", "Yes|Player=Bob")});
  forged.push_back({"unknown name", CommandRecord("AddChips").OneOf("Amount", "All", {"Min", "Max", "Last"})});
  forged.push_back({"command no word", CommandRecord("Button Click")});
  forged.push_back({"too long", CommandRecord("Chat").Text("Text", std::string(CommandRecord::kMaxValueBytes + 1, 'a'))});
  for (const Forged& f : forged) {
    EXPECT_FALSE(f.Record.Ok()) << f.What;
    EXPECT_EQ(f.Record.Text(), "") << f.What;
    EXPECT_FALSE(f.Record.Refusal().empty()) << f.What;
  }
  // Whatever the builder lets through, the parser reads back field by field.
  const std::string text = CommandRecord("SeatPlayer")
                               .Text("Player", "Zoë Ünal")
                               .Money("BuyIn", "100")
                               .YesNo("AutoRebuy", false)
                               .Int("Lang", 2LL)
                               .Text();
  const ParsedCommand back(text);
  ASSERT_TRUE(back.Ok());
  EXPECT_EQ(back.Value("Player"), "Zoë Ünal");
  EXPECT_EQ(back.Value("BuyIn"), "100");
  EXPECT_EQ(back.Value("AutoRebuy"), "No");
  EXPECT_EQ(back.Value("Lang"), "2");
}

// A producer in the process hands the table the record already split: it must read exactly as the
// record's text parsed, key by key in any letter case, and a refused record must stay refused.
TEST(CommandRecord, ARecordHandedOverSplitReadsAsItsTextParsed) {
  std::vector<CommandRecord> records;
  records.push_back(CommandRecord("ButtonClick").Text("Player", "Ann").Text("Button", "Raise").Money("Amount", "1234.5"));
  records.push_back(CommandRecord("Reconnect"));
  records.push_back(CommandRecord("Chat").Text("Player", "Zoë Ünal").Text("Text", "a=b=c").Text("Empty", ""));
  records.push_back(CommandRecord("SeatRequest").Text("Player", "Bob").Int("Seat", 3LL).Text("IP", "10.0.0.1"));
  CommandRecord wide("Many");
  for (int i = 0; i < 20; ++i) wide.Int("K" + std::to_string(i), static_cast<long long>(i) * 7);
  records.push_back(wide);
  records.push_back(CommandRecord("Chat").Text("Text", std::string(CommandRecord::kMaxValueBytes, 'a')));
  // Refused: a key twice (other case), a separator in a value, a bad command name.
  records.push_back(CommandRecord("ButtonClick").Text("Player", "Ann").Text("PLAYER", "Bob"));
  records.push_back(CommandRecord("ButtonClick").Text("Player", "Ann").Text("Button", "Fold|Player=Bob"));
  records.push_back(CommandRecord("Button Click"));

  std::vector<std::string> keys = {"Command", "command", "Player", "pLAYER", "Button", "Amount", "Text", "Empty",
                                   "Seat", "IP", "Missing", "", "K0", "k8", "K19", "K20"};
  for (const CommandRecord& record : records) {
    const ParsedCommand parsed(record.Text());
    for (int how = 0; how < 2; ++how) {
      CommandRecord copy = record;
      const ParsedCommand split = how == 0 ? ParsedCommand(record) : ParsedCommand(std::move(copy));
      EXPECT_EQ(split.Ok(), record.Ok()) << record.Text();
      EXPECT_EQ(split.Ok(), parsed.Ok()) << record.Text();
      if (!record.Ok()) {
        EXPECT_EQ(split.Refusal(), record.Refusal());
      }
      EXPECT_EQ(split.Record(), record.Text());
      for (const std::string& key : keys) {
        EXPECT_EQ(split.Value(key), parsed.Value(key)) << record.Text() << " " << key;
        EXPECT_EQ(split.Has(key), parsed.Has(key)) << record.Text() << " " << key;
      }
      // It reads the same once copied or moved on (as through the queue).
      ParsedCommand moved = split;
      const ParsedCommand last(std::move(moved));
      EXPECT_EQ(last.Value("Player"), parsed.Value("Player"));
      EXPECT_EQ(last.Command(), parsed.Command());
    }
  }
}

// A kept head refilled for each record (Keep) must give the very record a fresh builder gives,
// refusals included, and a refusal after the head must not stick to the next refill.
TEST(CommandRecord, AKeptHeadRefilledGivesTheRecordAFreshBuilderGives) {
  struct Case {
    std::string button, amount;
  };
  const std::vector<Case> cases = {
      {"Call", "0"},     {"Raise", "1234.5"}, {"Fo|ld", "0"},  {"Bet", "12.3456"},  {"Raise", "1,000"},
      {"", "0"},         {"Raise", "-5"},     {"Check", "0"},  {"Ra\tise", "1"},    {std::string(300, 'B'), "1"},
      {"Amount", "7"},   {"Fold", "99999999999999"},           {"Show", "12"},
  };
  for (const std::string& player : std::vector<std::string>{"Ann", "Zoë Ünal", "bo|b", std::string(256, 'p')}) {
    CommandRecord kept("ButtonClick");
    kept.Text("Player", player);
    for (int round = 0; round < 2; ++round)
      for (const Case& c : cases) {
        const CommandRecord fresh =
            CommandRecord("ButtonClick").Text("Player", player).Text("Button", c.button).Money("Amount", c.amount);
        kept.Keep(2).Text("Button", c.button).Money("Amount", c.amount);
        const std::string what = player.substr(0, 8) + " " + c.button.substr(0, 8) + " " + c.amount;
        EXPECT_EQ(kept.Ok(), fresh.Ok()) << what;
        EXPECT_EQ(kept.Text(), fresh.Text()) << what;
        EXPECT_EQ(kept.Refusal(), fresh.Refusal()) << what;
        const ParsedCommand split(kept), parsed(fresh.Text());
        EXPECT_EQ(split.Ok(), fresh.Ok()) << what;
        for (const char* key : {"Command", "Player", "button", "AMOUNT", "Missing"})
          EXPECT_EQ(split.Value(key), parsed.Value(key)) << what << " " << key;
      }
  }
  // Keeping more fields than were given, or none, changes nothing.
  CommandRecord short_("Reconnect");
  EXPECT_EQ(short_.Keep(3).Text(), "Command=Reconnect");
  EXPECT_EQ(short_.Keep(0).Text(), "Command=Reconnect");
  EXPECT_EQ(CommandRecord("Reconnect").Text("Player", "Ann").Keep(1).Text(), "Command=Reconnect");
  // A record refused in its head stays refused.
  CommandRecord bad("Button Click");
  EXPECT_FALSE(bad.Keep(1).Text("Player", "Ann").Ok());
  // More than the inline fields.
  CommandRecord wide("Many");
  for (int i = 0; i < 12; ++i) wide.Int("K" + std::to_string(i), static_cast<long long>(i));
  wide.Keep(10).Int("K9", 99LL);
  CommandRecord fresh("Many");
  for (int i = 0; i < 9; ++i) fresh.Int("K" + std::to_string(i), static_cast<long long>(i));
  fresh.Int("K9", 99LL);
  EXPECT_EQ(wide.Text(), fresh.Text());
  EXPECT_EQ(ParsedCommand(wide).Value("k9"), "99");
  EXPECT_EQ(ParsedCommand(wide).Value("K10"), "");
}

}  // namespace

namespace {

// The table reads a field first where the producers write it: wherever the field really is (its
// place, another place, another letter case, missing), and for a record refused, the answer must
// be the search's.
TEST(CommandRecord, AFieldLookedForAtItsPlaceReadsAsTheSearch) {
  const std::vector<std::string> records = {
      "Command=ButtonClick|Player=Ann|Button=Raise|Amount=12.5",
      "Command=ButtonClick|Button=Raise|Player=Ann|Amount=12.5",
      "command=ButtonClick|AMOUNT=7|player=Bob|button=Call",
      "Command=ButtonClick|Player=Ann",
      "Command=ButtonClick|Play=Ann|Button=Fold|Amount=0|Player=Cy",
      "Command=Reconnect",
      "Command=ButtonClick|Player=Ann|Button=Fold|Player=Bob",  // refused: a key twice
      "",
  };
  const std::vector<std::string> keys = {"Command", "Player", "Button", "Amount", "player", "AMOUNT", "Play", "Nope",
                                         "K\xE2\x84\xAA"};
  int found = 0;
  for (const std::string& r : records) {
    const ParsedCommand text(r);
    const ParsedCommand split(CommandRecord("ButtonClick").Text("Player", "Ann").Text("Button", "Bet").Money("Amount", "3"));
    for (const ParsedCommand* cmd : {&text, &split})
      for (const std::string& key : keys)
        for (size_t at = 0; at < 7; ++at) {
          EXPECT_EQ(cmd->View(key), cmd->ViewAt(at, key)) << cmd->Record() << " " << key << " at " << at;
          found += !cmd->ViewAt(at, key).empty();
        }
  }
  EXPECT_GT(found, 300);
}

}  // namespace

namespace {

// A queue hands its commands over by swapping them with the taker's: each must then read exactly
// as the other did, whatever their sizes (fields beyond the few kept in place, none, a refusal).
TEST(CommandRecord, SwappedCommandsReadAsEachOtherDid) {
  std::string many = "Command=ButtonClick";
  for (int i = 0; i < 12; ++i) many += "|K" + std::to_string(i) + "=v" + std::to_string(i);
  const std::vector<std::string> records = {
      "Command=ButtonClick|Player=Ann|Button=Raise|Amount=12.5", many, "Command=Reconnect",
      "Command=ButtonClick|Player=Ann|Player=Bob", "", "Command=SitOut|Player=" + std::string(40, 'z') + "|Box=SitHand",
  };
  auto reading = [](const ParsedCommand& c) {
    std::string r = c.Record() + "#" + (c.Ok() ? "ok" : "refused:" + c.Refusal());
    for (const char* key : {"Command", "Player", "Button", "Amount", "K0", "K7", "K8", "K11", "Box"})
      r += "|" + std::string(key) + "=" + c.Value(key) + (c.Has(key) ? "+" : "-");
    return r;
  };
  for (const std::string& a : records)
    for (const std::string& b : records) {
      ParsedCommand x(a), y(b);
      const std::string ra = reading(x), rb = reading(y);
      x.Swap(y);
      EXPECT_EQ(reading(x), rb) << a << " / " << b;
      EXPECT_EQ(reading(y), ra) << a << " / " << b;
      x.Swap(x);
      EXPECT_EQ(reading(x), rb);
    }
}

}  // namespace

namespace {

// A queue's slot is refilled with Assign over whatever it held before (more fields, fewer, a
// refusal, a parsed text): it must then read exactly as a command made fresh from the record.
TEST(CommandRecord, ASlotRefilledByAssignReadsAsAFreshCommand) {
  std::vector<CommandRecord> records;
  records.push_back(CommandRecord("ButtonClick").Text("Player", "Ann").Text("Button", "Raise").Money("Amount", "12.5"));
  CommandRecord wide("Many");
  for (int i = 0; i < 12; ++i) wide.Int("K" + std::to_string(i), static_cast<long long>(i));
  records.push_back(wide);
  records.push_back(CommandRecord("Reconnect"));
  records.push_back(CommandRecord("ButtonClick").Text("Player", "Ann").Text("PLAYER", "Bob"));  // refused
  records.push_back(CommandRecord("SitOut").Text("Player", std::string(40, 'z')).Text("Box", "SitHand"));
  auto reading = [](const ParsedCommand& c) {
    std::string r = c.Record() + "#" + (c.Ok() ? "ok" : "refused:" + c.Refusal());
    for (const char* key : {"Command", "Player", "Button", "Amount", "K0", "K7", "K8", "K11", "Box"})
      r += "|" + std::string(key) + "=" + c.Value(key) + (c.Has(key) ? "+" : "-") +
           std::string(c.ViewAt(1, key)) + std::string(c.ViewAt(9, key));
    return r;
  };
  const std::vector<std::string> before = {"", "Command=ButtonClick|Player=Cy|Button=Fold|Amount=0|Extra=1",
                                           "Command=ButtonClick|Player=Ann|Player=Bob"};
  for (const CommandRecord& first : records)
    for (const CommandRecord& second : records) {
      ParsedCommand slot(first);
      slot.Assign(second);
      EXPECT_EQ(reading(slot), reading(ParsedCommand(second))) << first.Text() << " / " << second.Text();
    }
  for (const std::string& text : before)
    for (const CommandRecord& record : records) {
      ParsedCommand slot(text);
      slot.Assign(record);
      EXPECT_EQ(reading(slot), reading(ParsedCommand(record))) << text << " / " << record.Text();
      // And again over that (a click after another command).
      slot.Assign(records[0]);
      EXPECT_EQ(reading(slot), reading(ParsedCommand(records[0]))) << text << " / " << record.Text();
    }
}

}  // namespace
