/*
 * Turns card text into the integer codes the tables use. CardCodes does the parsing; Seat and
 * Board pass its result through Places, which fits it to their fixed sizes. PutOnTop works on
 * codes alone.
 */
#include "support/CardFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

std::vector<int> CardCodes(std::string_view text) {
  std::vector<int> codes;
  std::istringstream in{std::string(text)};
  std::string item;
  while (in >> item) {
    if (item == "-") {
      codes.push_back(kNoCard);
      continue;
    }
    if (item == "??") {
      codes.push_back(kHiddenCard);
      continue;
    }
    std::string_view ranks = "23456789TJQKA", suits = "cdhs";
    // An item of any other length gets npos here, so it falls into the malformed branch below,
    // which still pushes one code and keeps later cards in their places.
    size_t rank = item.size() == 2 ? ranks.find(item[0]) : std::string_view::npos;
    size_t suit = item.size() == 2 ? suits.find(item[1]) : std::string_view::npos;
    if (rank == std::string_view::npos || suit == std::string_view::npos) {
      ADD_FAILURE() << "not a card: " << item;
      codes.push_back(kNoCard);
      continue;
    }
    // The positions are offsets into the two strings: "As" finds 12 and 3, giving CardCode(14, 4).
    codes.push_back(CardCode(static_cast<int>(rank) + 2, static_cast<int>(suit) + 1));
  }
  return codes;
}

namespace {

// The codes of the text in the first places of an array, the rest empty.
template <size_t N>
std::array<int, N> Places(std::string_view text) {
  std::vector<int> codes = CardCodes(text);
  EXPECT_LE(codes.size(), N) << text;
  std::array<int, N> cards{};
  // Surplus cards have already failed the test above and are dropped, so the array is not overrun.
  for (size_t i = 0; i < codes.size() && i < N; i++) cards[i] = codes[i];
  return cards;
}

}  // namespace

THoleCards Seat(std::string_view text) { return Places<7>(text); }

TBoardCards Board(std::string_view text) { return Places<5>(text); }

void PutOnTop(TCardDeck& deck, const std::vector<int>& top) {
  std::vector<int> cards = top;
  // With top {5, 9} the order becomes 5, 9, 1, 2, 3, 4, 6, 7, 8, 10 and so on. The deck stays a
  // full set only if top holds distinct codes from 1 to 52.
  for (int c = 1; c <= 52; ++c)
    if (std::find(top.begin(), top.end(), c) == top.end()) cards.push_back(c);
  for (size_t i = 0; i < deck.size() && i < cards.size(); ++i) deck[i] = cards[i];
}
