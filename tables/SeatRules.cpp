/*
 * Works out a poker game's rules from its name, values hands by them and picks seats by the cards
 * showing. GameRulesOf supplies the flags that HighHandValue and LowHandValue use to choose an
 * evaluator. The functions that pick a seat take one entry per seat and return a number counted
 * from 1, with 0 for no seat. Nothing is stored between calls.
 */
#include "tables/SeatRules.h"

#include <algorithm>

#include "tables/HandEval.h"

namespace SeatRules {

// Run 2 reads slots 5 to 9, which DealSecondBoard fills; any other run number gives slots 0 to 4.
TBoardCards RunBoard(const std::array<int, 10>& board, int run) {
  TBoardCards b{};
  const size_t first = run == 2 ? 5 : 0;
  for (size_t i = 0; i < 5; ++i) b[i] = board[first + i];
  return b;
}

namespace {

bool HasCards(const THoleCards& cards) { return cards[0] != kNoCard; }

// Step 2 of the bring-in: keep the chosen seat when it has chips, else the next seat round the
// table (seat numbers 1..n) with an up-card and chips; back at the chosen seat, it stays.
int FirstWithChips(std::span<const THoleCards> seats, int chosen, const std::function<bool(int)>& hasChips) {
  // A chosen seat of 0 means nobody had an up-card, and it must return before the loop below,
  // which would never come back round to 0.
  if (chosen == 0 || hasChips(chosen)) return chosen;
  int n = static_cast<int>(seats.size());
  // With 6 seats and seat 5 chosen, this tries 6, 1, 2, 3, 4 and stops on reaching 5.
  for (int seat = chosen % n + 1; seat != chosen; seat = seat % n + 1)
    if (seats[seat - 1][2] != kNoCard && hasChips(seat)) return seat;
  return chosen;
}

}  // namespace

TGameRules GameRulesOf(std::string_view name) {
  auto has = [name](std::string_view part) { return name.find(part) != std::string_view::npos; };
  TGameRules game;
  game.holdem = has("Hold'em");
  game.sixPlus = has("6+");
  game.omaha = has("Omaha") || has("Courchevel");
  game.razz = has("Razz");
  game.stud = has("Stud");
  game.hiLo = has("Hi-Lo");
  // The count falls back to 4 for every other name, so it means something only when omaha is set.
  game.omahaCards = has("Omaha-6") ? 6 : has("Omaha-5") || has("Courchevel") ? 5 : 4;
  return game;
}

int HighHandValue(const TGameRules& game, const THoleCards& cards, const TBoardCards& board) {
  if (!HasCards(cards)) return 0;
  if (game.holdem) return HoldemHandValue(board, cards[0], cards[1], game.sixPlus);
  if (game.omaha) return OmahaHandValue(cards, game.omahaCards, board);
  if (game.razz) return 0;
  return SevenCardHandValue(cards, true);
}

// Razz is tested before hiLo because its low hand does not depend on that flag. A hi-lo game
// without the stud flag is valued as Omaha.
int LowHandValue(const TGameRules& game, const THoleCards& cards, const TBoardCards& board) {
  if (!HasCards(cards)) return kNoLow;
  if (game.razz) return RazzLowHand(cards, true);
  if (!game.hiLo) return kNoLow;
  if (game.stud) return StudLowHand(cards);
  return OmahaLowHand(cards, game.omahaCards, board);
}

// Slots 0, 1 and 6 are the face-down cards. They are blanked in a copy, so the caller's hand keeps
// them.
THoleCards ShowingCards(const THoleCards& cards) {
  THoleCards showing = cards;
  showing[0] = showing[1] = showing[6] = kNoCard;
  return showing;
}

int SevenCardHandValue(const THoleCards& cards, bool allCards) {
  return EvalSevenHigh(allCards ? cards : ShowingCards(cards));
}

int HoldemHandValue(const TBoardCards& board, int hole1, int hole2, bool sixPlus) {
  THoleCards seven{board[0], board[1], board[2], board[3], board[4], hole1, hole2};
  return sixPlus ? EvalSixPlusHigh(seven) : EvalSevenHigh(seven);
}

int OmahaHandValue(const THoleCards& cards, int holeCount, const TBoardCards& board) {
  // The clamp keeps the evaluator from being told of more than 6 hole cards or a negative number.
  return EvalOmahaHigh(cards.data(), std::clamp(holeCount, 0, 6), board.data());
}

int OmahaLowHand(const THoleCards& cards, int holeCount, const TBoardCards& board) {
  return EvalOmahaLow(cards.data(), std::clamp(holeCount, 0, 6), board.data());
}

int StudLowHand(const THoleCards& cards) { return EvalStudLow(cards.data()); }

int RazzLowHand(const THoleCards& cards, bool allCards) {
  return EvalRazz((allCards ? cards : ShowingCards(cards)).data());
}

int BestShowingSeat(std::span<const THoleCards> seats) {
  int best = 0, bestValue = 0;
  for (size_t i = 0; i < seats.size(); i++) {
    if (!HasCards(seats[i])) continue;
    int value = SevenCardHandValue(seats[i], false);
    // Strictly greater, so the lowest seat number wins a tie.
    if (value > bestValue) best = static_cast<int>(i) + 1, bestValue = value;
  }
  return best;
}

bool AnyOpenPair(std::span<const THoleCards> seats) {
  return std::any_of(seats.begin(), seats.end(), [](const THoleCards& cards) {
    // A pair with all ranks 0 is the lowest value of its class, so any showing pair or better
    // reaches it.
    return HasCards(cards) && SevenCardHandValue(cards, false) >= MakeHandValue(hcPair, 0, 0, 0, 0, 0);
  });
}

int LowestShowingSeat(std::span<const THoleCards> seats) {
  int best = 0, bestValue = 0;
  for (size_t i = 0; i < seats.size(); i++) {
    if (!HasCards(seats[i])) continue;
    int value = RazzLowHand(seats[i], false);
    // Lower is better here, so the starting bestValue of 0 could not be beaten; best == 0 lets the
    // first hand in.
    if (best == 0 || value < bestValue) best = static_cast<int>(i) + 1, bestValue = value;
  }
  return best;
}

// The lowest code in slot 2 is chosen, then passed on if that seat has no chips.
int StudBringInSeat(std::span<const THoleCards> seats, const std::function<bool(int seat)>& hasChips) {
  int chosen = 0;
  for (size_t i = 0; i < seats.size(); i++) {
    int up = seats[i][2];
    if (up != kNoCard && (chosen == 0 || up < seats[chosen - 1][2])) chosen = static_cast<int>(i) + 1;
  }
  return FirstWithChips(seats, chosen, hasChips);
}

// The reverse of StudBringInSeat: the highest up-card is chosen, with aces low.
int RazzBringInSeat(std::span<const THoleCards> seats, const std::function<bool(int seat)>& hasChips) {
  // Aces count lowest: an ace's code less 52 keeps the suit order among the aces.
  auto key = [](int code) { return CardRank(code) == 14 ? code - 52 : code; };
  int chosen = 0;
  for (size_t i = 0; i < seats.size(); i++) {
    int up = seats[i][2];
    if (up != kNoCard && (chosen == 0 || key(up) > key(seats[chosen - 1][2]))) chosen = static_cast<int>(i) + 1;
  }
  return FirstWithChips(seats, chosen, hasChips);
}

}  // namespace SeatRules
