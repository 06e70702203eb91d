// Seeded random bots play many betting rounds of every limit form: no round may make or lose a
// chip, leave a bet in front of a seat, drive a stack below zero or put more into a Cap Limit hand
// than the cap; the pots a seat can win are the ones it paid into.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "games/CommandRecord.h"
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

}  // namespace
