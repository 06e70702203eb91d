#pragma once
// Used-card masks: which cards make a given hand value, one "0"/"1" character per card, so a
// client can light up the winning hand. Marks name cards, never empty places.
#include <string>

#include "tables/Cards.h"

// Seven codes c1..c7 and their high value: "1" where the card is part of the value.
std::string UsedCardMask(const THoleCards& cards, int value, bool sixPlus);
// The board's five places, then the two hole cards.
std::string HoldemUsedCardMask(const TBoardCards& board, int hole1, int hole2, int value, bool sixPlus);
// Twelve places: 6..11 mark cards 1..6, card 7 goes to place 12, or to place 5 (the fifth board
// place) when a common seventh card was dealt (com7 != 0).
std::string StudUsedCardMask(const THoleCards& cards, int com7, int value);
// The same layout for a razz value (aces low).
std::string RazzUsedCardMask(const THoleCards& cards, int com7, int razzValue);
// 5 + n places: the board, then the n hole cards; three board and two hole cards that make the
// value under the two-plus-three rule (lower places first), or all "0" when none do.
std::string OmahaUsedCardMask(const TBoardCards& board, const int* hole, int n, int value);
