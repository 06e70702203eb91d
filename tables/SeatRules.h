#pragma once
// Hand values of one seat and the seat choices of stud and razz, over plain card arrays.
//
// The cash table and the tournament table keep their seats differently; both hand these
// routines the seats' THoleCards (element i = seat i + 1) and read the answer as a seat number
// (1-based, 0 = none). The game tests (Hi-Lo, hole-card count, which evaluator) stay with the
// tables; everything here is pure and may be called from any thread.
#include <array>
#include <functional>
#include <span>
#include <string_view>

#include "tables/Cards.h"

namespace SeatRules {

// What hand evaluation needs to know of a game, read from its name: Hold'em family ("Hold'em"),
// 6+ Hold'em ("6+"), Omaha family ("Omaha" or "Courchevel") with 6 hole cards for "Omaha-6", 5
// for "Omaha-5" or "Courchevel", else 4; razz ("Razz"), stud ("Stud"), Hi-Lo ("Hi-Lo").
struct TGameRules {
  bool holdem = false, sixPlus = false, omaha = false, razz = false, stud = false, hiLo = false;
  int omahaCards = 4;
  bool SevenCardGame() const { return razz || stud; }
};
TGameRules GameRulesOf(std::string_view gameName);

// The five board cards of run 1 or 2 of a board of ten (the second run's cards follow the first's).
TBoardCards RunBoard(const std::array<int, 10>& board, int run);

// A seat's high value in its game: 0 without cards (first card 0) and in razz; Hold'em: the
// board and hole cards 1 and 2; Omaha: the first omahaCards cards and the board; stud: all seven.
int HighHandValue(const TGameRules& game, const THoleCards& cards, const TBoardCards& board);
// A seat's low (razz) value: kNoLow without cards; razz: the razz value of all its cards; stud:
// the eight-or-better low in Hi-Lo, else kNoLow; every other game: the two-plus-three low of its
// first omahaCards cards in Hi-Lo, else kNoLow.
int LowHandValue(const TGameRules& game, const THoleCards& cards, const TBoardCards& board);

// Places 1, 2 and 7 (elements 0, 1, 6) are face down in stud and razz.
THoleCards ShowingCards(const THoleCards& cards);

// Seven-card high value of a seat's seven places (never the 6+ ranking); without allCards the
// face-down places count as empty.
int SevenCardHandValue(const THoleCards& cards, bool allCards);
// Hold'em and 6+ Hold'em: the board's five places and the two hole cards.
int HoldemHandValue(const TBoardCards& board, int hole1, int hole2, bool sixPlus);
// Omaha and Courchevel: the seat's first holeCount cards (4, 5 or 6) and the board.
int OmahaHandValue(const THoleCards& cards, int holeCount, const TBoardCards& board);
// Eight-or-better lows; kNoLow when none.
int OmahaLowHand(const THoleCards& cards, int holeCount, const TBoardCards& board);
int StudLowHand(const THoleCards& cards);
// Razz value of a seat's places (aces low); without allCards the face-down places count as empty.
int RazzLowHand(const THoleCards& cards, bool allCards);

// Among seats whose first card is not 0: the greatest showing high value (ties: the lower seat);
// 0 when no seat qualifies or every value is 0.
int BestShowingSeat(std::span<const THoleCards> seats);
// Whether some seat with cards shows a pair or better.
bool AnyOpenPair(std::span<const THoleCards> seats);
// Among seats whose first card is not 0: the smallest showing razz value (ties: the lower seat).
int LowestShowingSeat(std::span<const THoleCards> seats);
// The seat that brings in: the lowest first up-card (place 3) by code at stud, the highest with
// aces lowest at razz. When that seat has no chips, the next seat round the table with an
// up-card and chips brings in; when there is none the chosen seat stays. hasChips takes a seat
// number.
int StudBringInSeat(std::span<const THoleCards> seats, const std::function<bool(int seat)>& hasChips);
int RazzBringInSeat(std::span<const THoleCards> seats, const std::function<bool(int seat)>& hasChips);

}  // namespace SeatRules
