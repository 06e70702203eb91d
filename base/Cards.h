#pragma once
// Card codes and the card arrays of the engines and the shuffles.
// A card is an int: 1 to 52 = (rank - 2) * 4 + suit, suits c, d, h, s = 1 to 4, ranks 2 to 14
// (ace 14); 0 = no card, 53 = a hidden card.
#include <array>

inline constexpr int kNoCard = 0;
inline constexpr int kHiddenCard = 53;

using THoleCards = std::array<int, 7>;
using TBoardCards = std::array<int, 5>;
using TCardDeck = std::array<int, 52>;
using TCardDeck6 = std::array<int, 36>;  // the short deck (six to ace)
