/*
 * Checks the card helpers against values written out by hand: codes to ranks, suits and letters,
 * deck order, card text, masking and packed hand values. Codes run from 1 to 52 by rank, four
 * suits to each, so the rank is (code - 1) / 4 + 2 and the suit (code - 1) % 4 + 1.
 */
#include "tables/Cards.h"

#include <gtest/gtest.h>

#include <set>

#include "support/CardFixtures.h"

TEST(Cards, CodesRanksAndSuits) {
  // 1 = two of clubs, 4 = two of spades, 49 = ace of clubs, 52 = ace of spades.
  EXPECT_EQ(CardRank(1), 2);
  EXPECT_EQ(CardSuit(1), 1);
  EXPECT_EQ(CardSuit(4), 4);
  EXPECT_EQ(CardRank(49), 14);
  EXPECT_EQ(CardSuit(52), 4);
  for (int code : {0, 53, -1, 64}) {
    EXPECT_EQ(CardRank(code), 0) << code;
    EXPECT_EQ(CardSuit(code), 0) << code;
  }
  for (int code = 1; code <= 52; code++) EXPECT_EQ(CardCode(CardRank(code), CardSuit(code)), code);
}

TEST(Cards, FreshDecksHoldEveryCodeInOrder) {
  TCardDeck deck = FreshDeck();
  for (int i = 0; i < 52; i++) EXPECT_EQ(deck[i], i + 1);
  TCardDeck6 deck6 = FreshDeck6();
  // (17 - 1) / 4 + 2 = 6, so the short deck runs from 17 to 52, which is 36 cards.
  EXPECT_EQ(deck6.front(), 17);  // six of clubs
  EXPECT_EQ(deck6.back(), 52);
  EXPECT_EQ(std::set<int>(deck6.begin(), deck6.end()).size(), 36u);
  EXPECT_EQ(CardRank(deck6.front()), 6);
}

TEST(Cards, LetterTables) {
  EXPECT_EQ(SuitLetter(0), 'x');
  EXPECT_EQ(RankLetter(0), '0');
  EXPECT_EQ(RankNumber(0), 0);
  const char* suits = "cdhs";
  const char* ranks = "23456789TJQKA";
  for (int code = 1; code <= 52; code++) {
    EXPECT_EQ(SuitLetter(code), suits[(code - 1) % 4]);
    EXPECT_EQ(RankLetter(code), ranks[(code - 1) / 4]);
    EXPECT_EQ(RankNumber(code), (code - 1) / 4 + 2);
  }
  struct Row {
    int rank;
    const char* text;
  };
  for (Row row : {Row{1, "A"}, Row{14, "A"}, Row{2, "2"}, Row{9, "9"}, Row{10, "T"}, Row{13, "K"}, Row{0, ""},
                  Row{15, ""}, Row{-3, ""}})
    EXPECT_EQ(RankString(row.rank), row.text) << row.rank;
  // The ace counts only as 1 here, so 14 gives no letter, while RankString takes both.
  EXPECT_EQ(LowLetter(1), "A");
  EXPECT_EQ(LowLetter(13), "K");
  EXPECT_EQ(LowLetter(14), "");
  EXPECT_EQ(LowLetter(0), "");
}

TEST(Cards, CardText) {
  EXPECT_EQ(CardText(1), "2c");
  EXPECT_EQ(CardText(52), "As");
  EXPECT_EQ(CardText(CardCode(10, 2)), "Td");
  EXPECT_EQ(CardText(0), "");
  EXPECT_EQ(CardText(kHiddenCard), "??");
  EXPECT_EQ(CardText(99), "");
}

TEST(Cards, CardListTextStopsAtTheFirstEmptyPlace) {
  struct Row {
    THoleCards cards;
    const char* text;
  };
  // In the first row the 17 behind the 0 must not show; in the second a leading 0 empties the
  // whole list.
  for (const Row& row : {Row{{1, 53, 52, 0, 17, 0, 0}, "[2c ?? As]"},
                         Row{{0, 1, 2, 3, 4, 5, 6}, "[]"},
                         Row{{1, 2, 3, 4, 5, 6, 7}, "[2c 2d 2h 2s 3c 3d 3h]"},
                         Row{{53, 53, 0, 0, 0, 0, 0}, "[?? ??]"}})
    EXPECT_EQ(CardListText(row.cards), row.text);
}

TEST(Cards, HideMaskedCards) {
  THoleCards cards = Seat("As Kd 7c 7d Qh 2c 3s");
  struct Row {
    const char* mask;
    THoleCards expected;
  };
  for (const Row& row : {
           // A mask shorter than the hand leaves the cards beyond it open.
           Row{"ddu", Seat("?? ?? 7c 7d Qh 2c 3s")},
           Row{"", cards},
           Row{"uuuuuud", Seat("As Kd 7c 7d Qh 2c ??")},
           Row{"dddddddd", Seat("?? ?? ?? ?? ?? ?? ??")},  // longer than seven: read for seven
           Row{"DxUd", Seat("As Kd 7c ?? Qh 2c 3s")},      // only a lower-case d hides
       })
    EXPECT_EQ(HideMaskedCards(cards, row.mask), row.expected) << row.mask;
}

TEST(Cards, ValueLayout) {
  // Each part takes four bits with the category on top: 9, 14, 13, 12, 11, 10 make 0x9EDCBA, which
  // is 10411194.
  EXPECT_EQ(MakeHandValue(9, 14, 13, 12, 11, 10), kRoyalFlush);
  EXPECT_EQ(kRoyalFlush, 10411194);
  EXPECT_EQ(HandValueCategory(0x277ED0), 2);
  EXPECT_EQ(HandValueRank(0x277ED0, 1), 7);
  EXPECT_EQ(HandValueRank(0x277ED0, 3), 14);
  EXPECT_EQ(HandValueRank(0x277ED0, 5), 0);
  // The highest card takes the top digit, so comparing two lows as numbers looks at it first.
  EXPECT_EQ(MakeLowValue(1, 2, 4, 6, 8), 0x86421);  // A-2-4-6-8
}
