#pragma once
// Cards written as text in tests: "As Kd 7c" (rank letter 2..9 T J Q K A, suit letter c d h s),
// "-" for an empty place, "??" for a hidden card. A malformed item fails the test.
#include <string_view>
#include <vector>

#include "tables/Cards.h"

std::vector<int> CardCodes(std::string_view text);
// Up to seven (five) places, the rest empty.
THoleCards Seat(std::string_view text);
TBoardCards Board(std::string_view text);
// The deck with the given cards on top, the rest following in order (a test's known deal).
void PutOnTop(TCardDeck& deck, const std::vector<int>& top);
