// Seeded random bots play many betting rounds of every limit form: no round may make or lose a
// chip, leave a bet in front of a seat, drive a stack below zero or put more into a Cap Limit hand
// than the cap; the pots a seat can win are the ones it paid into.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "games/CommandRecord.h"
#include "sessions/ButtonsOffer.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/PacketWriter.h"
#include "sessions/PlayerPackets.h"
#include "support/RingBot.h"
#include "tables/RingBettingSupport.h"

namespace {

struct Form {
  const char* game;
  bool stud;
  bool sixPlus;
};

// A simplified hand around the rounds under test: blinds (or the 6+ button blind, or nothing in
// stud), the rounds, then every pot to the first seat that holds cards and may win it.
void PlayHand(BetTable& t, const Form& form, int hand, TMoney& total) {
  const int n = t.Seats();
  for (int i = 1; i <= n; ++i) {
    TRingGameSeat& s = t.Seat[i];
    if (s.Chips < U(40)) {
      s.Chips += U(1000);  // a rebuy
      total += U(1000);
    }
    s.Bet = TMoney();
    s.Pots = 0;
    s.PotChips = TPotArray{};
    s.Status = ssPlaying;
    s.Action = paNone;
    s.Show = false;
    for (int c = 0; c < 7; ++c) s.Cards[static_cast<size_t>(c)] = c >= (form.stud ? 3 : 4) ? 0 : t.DealCard();
  }
  t.Pot = TPotArray{};
  t.NPot = 1;
  t.StraddlePos = 0;
  t.Dealer = hand % n + 1;
  if (!form.stud && !form.sixPlus) {
    const int sb = n == 2 ? t.Dealer : t.Dealer % n + 1;
    t.BBPos = sb % n + 1;
    t.Post(sb, 1);
    t.Post(t.BBPos, 2);
  } else if (form.sixPlus) {
    t.Post(t.Dealer, 2);
  }
  const int last = form.stud ? 7 : 6;
  for (int street = 3; street <= last; ++street) {
    t.Street = street;
    t.PreFlop = street == 3;
    t.PreTurn = street <= 4;
    if (form.stud && street >= 4)
      for (int i = 1; i <= n; ++i)
        if (t.Seat[i].Cards[0] != 0) t.Seat[i].Cards[static_cast<size_t>(street - 1)] = t.DealCard();
    int holding = 0;
    for (int i = 1; i <= n; ++i) holding += t.Seat[i].Cards[0] != 0;
    if (holding < 2) break;
    TMoney sum;
    for (int i = 1; i <= n; ++i) sum += t.Seat[i].Chips;
    const TMoney before = t.Money();
    t.PlayStreet();
    ASSERT_EQ(t.Money(), before) << form.game << " hand " << hand << " street " << street;
    for (int i = 1; i <= n; ++i) {
      const TRingGameSeat& s = t.Seat[i];
      ASSERT_TRUE(s.Bet.IsZero());
      ASSERT_GE(s.Chips, TMoney());
      if (t.IsCapHand()) {
        ASSERT_LE(t.PotChipsTotal(i), t.CapLimit());
      }
      if (s.Cards[0] != 0) {
        for (int p = s.Pots + 1; p <= 9; ++p) {
          ASSERT_TRUE(s.PotChips[1][p].IsZero()) << "paid into a pot he cannot win";
        }
      }
    }
  }
  for (int p = 1; p <= 9; ++p) {
    if (t.Pot[1][p].IsZero()) continue;
    int winner = 0;
    for (int i = 1; i <= n && winner == 0; ++i)
      if (t.Seat[i].Cards[0] != 0 && t.Seat[i].Pots >= p) winner = i;
    ASSERT_NE(winner, 0) << "pot " << p << " has nobody to win it";
    t.Seat[winner].Chips += t.Pot[1][p];
    t.Pot[1][p] = TMoney();
  }
  TMoney chips;
  for (int i = 1; i <= n; ++i) chips += t.Seat[i].Chips;
  ASSERT_EQ(chips, total);
}

TEST(RingBotBetting, RandomBotsNeverMakeOrLoseAChip) {
  const Form forms[] = {
      {"Limit Hold'em", false, false},     {"Pot Limit Omaha", false, false}, {"No Limit Hold'em", false, false},
      {"Cap Limit Hold'em", false, false}, {"Limit Stud", true, false},       {"Limit Razz", true, false},
      {"No Limit 6+Hold'em", false, true},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.game);
    BetWorld w(100000);  // the animations' pauses shrink to a millisecond
    BetTable t(form.game, 6);
    t.SetSmallBlind(U(1));
    t.SetBigBlind(U(2));
    t.SetSmallBet(U(2));
    t.SetBigBet(U(4));
    t.SetBringIn(U(1));
    t.SetAnte(U(2));
    t.SetCapLimit(U(30));
    t.UpdateHandGame();
    std::vector<std::unique_ptr<RingBot>> bots;
    TMoney total;
    for (int i = 1; i <= 6; ++i) {
      const std::string name = "bot" + std::to_string(i);
      t.SitIn(i, name, 50 + 37 * i);
      total += t.Seat[i].Chips;
      bots.push_back(std::make_unique<RingBot>(t, name, 1000 + static_cast<uint64_t>(i)));
    }
    for (int hand = 0; hand < 100; ++hand) {
      // A fresh deck each hand, in a seeded order.
      for (int c = 0; c < 52; ++c) t.Deck[static_cast<size_t>(c)] = (c * 7 + hand * 11) % 52 + 1;
      for (int c = 0; c < 36; ++c) t.Deck6[static_cast<size_t>(c)] = (c * 5 + hand * 7) % 36 + 17;
      t.CardPtr = 1;
      t.ClearHistory();
      PlayHand(t, form, hand, total);
      if (HasFatalFailure()) return;
    }
    int answers = 0;
    for (const auto& b : bots) answers += b->Answers();
    EXPECT_GT(answers, 100) << "the bots played";
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(t.Seat[i].Status, ssPlaying) << "no bot timed out";
  }
}

}  // namespace

namespace {

// The bot writes its ButtonClick from a fixed head: it must be the very record CommandRecord
// writes, and nothing where CommandRecord refuses a value.
TEST(RingBotBetting, TheBotsClickIsTheRecordThatSessionsQueue) {
  BetWorld w(100000);
  BetTable t("No Limit Hold'em", 6);
  struct Case {
    std::string player, button, amount;
  };
  const std::vector<Case> cases = {
      {"bot1", "Call", "0"},         {"bot1", "Raise", "1234.5"},     {"bot1", "Bet", "12.3456"},
      {"bot1", "", "0"},             {"bot1", "Fo|ld", "0"},          {"bot1", "Raise", "12.34567"},
      {"bot1", "Raise", "-5"},       {"bot1", "Raise", ".5"},         {"bot1", "Raise", "5."},
      {"bot1", "Raise", "1.2.3"},    {"bot1", "Raise", "12345678901234"}, {"bot1", "Raise", "1234567890123"},
      {"bot1", "Ra\tise", "1"},      {"bot1", std::string(300, 'B'), "1"}, {"bot|2", "Call", "0"},
      {"b\xC3\xA9t 3", "Check", "0"},
  };
  for (const Case& c : cases) {
    RingBot bot(t, c.player, 1);
    EXPECT_EQ(CommandRecord("ButtonClick").Text("Player", c.player).Text("Button", c.button).Money("Amount", c.amount).Text(),
              bot.ClickRecord(c.button, c.amount))
        << c.player << " " << c.button << " " << c.amount;
  }
}

// The bot reads a packet written in the table's order from the lines' places and any other packet
// by searching its names: both must read the same fields (the first line of each name, any case).
TEST(RingBotBetting, TheBotReadsAPacketInTheWrittenOrderAsItReadsAnyOther) {
  BetWorld w(100000);
  BetTable t("No Limit Hold'em", 6);
  const std::string id = t.GameID();
  const PacketEntry& entry = CatalogueEntry("Buttons");
  struct Buttons {
    const char *b1, *b2, *b3, *b4;
  };
  const std::vector<Buttons> sets = {{"Fold", "Call", "Raise", ""}, {"Fold", "Check", "Bet", ""},
                                     {"Fold", "Call", "", ""},      {"Fold", "Call", "Raise", "Raise"},
                                     {"Bring", "", "Raise", ""},    {"Once", "", "Twice", ""},
                                     {"Muck", "", "Show", ""},      {"", "Ready", "", ""}};
  std::mt19937_64 random(7);
  auto money = [&](int64_t most) {
    const int64_t raw = static_cast<int64_t>(random() % static_cast<uint64_t>(most * 100)) * 100;
    return random() % 4 == 0 ? TMoney::FromRaw(raw + 5000) : TMoney::FromUnits(raw / 10000);
  };
  // Each variant beside the packet that reads the same in the written order (fast) and its
  // reading by search (a changed line order or spelling).
  RingBot fast(t, "bot1", 11), searched(t, "bot1", 11);
  int clicks = 0;
  for (int n = 0; n < 400; ++n) {
    const Buttons& b = sets[static_cast<size_t>(n) % sets.size()];
    const TMoney minTo = money(500), maxTo = minTo + money(3000);
    TPacket p;
    PacketWriter(entry, p)
        .Text("Table", id)
        .Text("Type", "R")
        .Text("Button1", b.b1)
        .Text("Button2", b.b2)
        .Text("Button3", b.b3)
        .Text("Button4", b.b4)
        .YesNo("Preflop", n % 2 == 0)
        .Money("BringIn", money(10))
        .Money("Call", n % 3 == 0 ? TMoney() : money(200))
        .Money("MinRaise", minTo)
        .Money("MaxRaise", maxTo)
        .Money("IncRaise", money(20))
        .Money("Multiple", n % 5 == 0 ? TMoney() : TMoney::FromUnits(1 + n % 3))
        .Money("BB", money(20))
        .Money("Bet", money(20))
        .Money("Pot", money(900))
        .Number("TimeBank", n % 30)
        .Done();
    TPacket other(p.rbegin(), p.rend());  // every name once: the same first lines
    switch (n % 4) {
      case 1: {
        // A name spelt otherwise ahead of its place wins: the search must find it there.
        const std::string value = MoneyText(minTo + money(50));
        other = p;
        other.insert(other.begin() + 2, "minraise=" + value);
        for (std::string& line : p)
          if (line.rfind("MinRaise=", 0) == 0) line = "MinRaise=" + value;
        break;
      }
      case 2:
        // A name in another case where the written order has it.
        for (std::string& line : other) if (line.rfind("MaxRaise=", 0) == 0) line.replace(0, 8, "MAXRAISE");
        break;
      case 3:
        // A packet cut after the last line read.
        p.resize(14);
        other.assign(p.rbegin(), p.rend());
        break;
      default: break;
    }
    const std::string a = fast.Choose(p), c = searched.Choose(other);
    EXPECT_EQ(a, c) << n;
    clicks += !a.empty();
  }
  EXPECT_GT(clicks, 200);
}

}  // namespace

namespace {

// A random Buttons offer of one of the sets a table sends, with amounts that are whole, in cents,
// or finer than a cent (which the lines round to cents).
ButtonsOffer RandomOffer(std::mt19937_64& random, std::string_view table, int n) {
  struct Buttons {
    const char *b1, *b2, *b3, *b4;
  };
  static const Buttons sets[] = {{"Fold", "Call", "Raise", ""}, {"Fold", "Check", "Bet", ""},
                                 {"Fold", "Call", "", ""},      {"Fold", "Call", "Raise", "Raise"},
                                 {"Bring", "", "Raise", ""},    {"Once", "", "Twice", ""},
                                 {"Muck", "", "Show", ""},      {"", "Ready", "", ""},
                                 {"Fold", "Check", "Bet", "Bet"}};
  auto money = [&](int64_t most) {
    const int64_t units = static_cast<int64_t>(random() % static_cast<uint64_t>(most));
    switch (random() % 4) {
      case 0: return TMoney::FromRaw(units * kMoneyScale + static_cast<int64_t>(random() % 100) * 100);
      case 1: return TMoney::FromRaw(units * kMoneyScale + static_cast<int64_t>(random() % kMoneyScale));
      default: return TMoney::FromUnits(units);
    }
  };
  const Buttons& b = sets[static_cast<size_t>(n) % std::size(sets)];
  ButtonsOffer o;
  o.Table = table;
  o.Type = "R";
  o.Button1 = b.b1;
  o.Button2 = b.b2;
  o.Button3 = b.b3;
  o.Button4 = b.b4;
  o.Preflop = n % 2 == 0;
  o.BringIn = money(10);
  o.Call = n % 3 == 0 ? TMoney() : money(200);
  o.MinRaise = money(500);
  o.MaxRaise = o.MinRaise + money(3000);
  o.IncRaise = money(20);
  o.Multiple = n % 5 == 0 ? TMoney() : n % 7 == 0 ? TMoney::FromRaw(2500) : TMoney::FromUnits(1 + n % 3);
  o.BB = money(20);
  o.Bet = money(20);
  o.Pot = money(900);
  o.TimeBank = n % 30;
  return o;
}

TPacket Built(const ButtonsOffer& o) {
  return PacketBuilder("Buttons")
      .Text("Table", o.Table)
      .Text("Type", o.Type)
      .Text("Button1", o.Button1)
      .Text("Button2", o.Button2)
      .Text("Button3", o.Button3)
      .Text("Button4", o.Button4)
      .YesNo("Preflop", o.Preflop)
      .Money("BringIn", o.BringIn)
      .Money("Call", o.Call)
      .Money("MinRaise", o.MinRaise)
      .Money("MaxRaise", o.MaxRaise)
      .Money("IncRaise", o.IncRaise)
      .Money("Multiple", o.Multiple)
      .Money("BB", o.BB)
      .Money("Bet", o.Bet)
      .Money("Pot", o.Pot)
      .Number("TimeBank", o.TimeBank)
      .Packet();
}

// The bot plays from a Buttons offer's fields instead of the packet's lines: it must choose what
// it chooses from the lines a session gets (amounts finer than a cent read as the lines round
// them), in every style, and the lines written from the offer must be the builder's.
TEST(RingBotBetting, TheBotChoosesFromTheFieldsAsFromTheLines) {
  BetWorld w(100000);
  BetTable t("No Limit Hold'em", 6);
  const std::string id = t.GameID();
  std::mt19937_64 random(5);
  int clicks = 0, amounts = 0;
  for (const RingBot::Style style : {RingBot::Style::Random, RingBot::Style::Passive, RingBot::Style::AllIn}) {
    RingBot fields(t, "bot1", 21, style), lines(t, "bot1", 21, style);
    for (int n = 0; n < 600; ++n) {
      const ButtonsOffer offer = RandomOffer(random, id, n);
      TPacket written{"stale", std::string(300, 'x')};
      offer.Write(written);
      ASSERT_EQ(Built(offer), written) << n;
      const std::string a = fields.Choose(offer), b = lines.Choose(written);
      ASSERT_EQ(a, b) << n << " " << written[9] << " " << written[10] << " " << written[11];
      clicks += !a.empty();
      amounts += a.find("|Amount=0") == std::string::npos;
    }
  }
  EXPECT_GT(clicks, 1000);
  EXPECT_GT(amounts, 200) << "raises of every size were chosen";
}

// Through the tap: a bot that nobody watches takes the offer's fields and queues its click on the
// table; a bot with a watcher gets the very lines a session would get, and the same click. Both
// queue the record that a fresh one (ClickRecord) would be, its kept records refilled or reused.
TEST(RingBotBetting, TheTapHandsTheFieldsToABotAndTheLinesToAWatcher) {
  BetWorld w(100000);
  BetTable t("No Limit Hold'em", 6);
  const std::string id = t.GameID();
  RingBot plays(t, "bot1", 33), watched(t, "bot2", 33), reference(t, "bot3", 33);
  std::vector<TPacket> seen;
  watched.OnPacket = [&](const TPacket& p) { seen.push_back(p); };
  std::mt19937_64 random(9);
  auto next = [&t] {
    ParsedCommand cmd;
    return t.QueueNext(cmd) ? cmd.Record() : std::string("(none)");
  };
  auto anyone = [](std::string record) {
    const size_t at = record.find("|Player=bot");
    if (at != std::string::npos) record.replace(at, 12, "|Player=X");
    return record;
  };
  for (int n = 0; n < 400; ++n) {
    // Few amounts, so that clicks repeat.
    ButtonsOffer offer = RandomOffer(random, id, n);
    offer.MinRaise = TMoney::FromUnits(20 + n % 3);
    offer.MaxRaise = offer.MinRaise + TMoney::FromUnits(n % 2);
    SendButtonsPacket("bot1", offer);
    SendButtonsPacket("bot2", offer);
    ASSERT_EQ(seen.size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(Built(offer), seen.back()) << n;
    const std::string a = next(), b = next();
    EXPECT_EQ(next(), "(none)");
    const std::string expected = reference.Choose(seen.back());
    ASSERT_FALSE(expected.empty()) << n;
    EXPECT_EQ(anyone(a), anyone(expected)) << n;
    EXPECT_EQ(anyone(b), anyone(expected)) << n;
  }
  // An offer of another table is no turn of the bot's.
  ButtonsOffer other = RandomOffer(random, "Elsewhere", 0);
  SendButtonsPacket("bot1", other);
  EXPECT_EQ(next(), "(none)");
  EXPECT_EQ(plays.ButtonsSeen(), 400);
}

}  // namespace
