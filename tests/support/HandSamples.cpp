/*
 * Produces card hands in three ways: exhaustive recursive walks, suit masks and seeded random
 * deals. The walks hand each result to a caller's visitor; the two Compare functions run the deals
 * through two independent calculations and gather disagreements in a HandSampleReport. Their
 * randomness comes from one generator seeded by the caller, so the same seed and hand count repeat
 * the same deals. Card code 0 stands for an empty place throughout, which is why hands start
 * zeroed and short ones stay padded to seven places.
 */
#include "support/HandSamples.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "tables/HandEval.h"
#include "tables/HandRules.h"
#include "tables/SeatRules.h"

namespace {

// The first `count` cards of a freshly shuffled deck.
std::vector<int> Deal(std::mt19937& rng, const std::vector<int>& deck, int count) {
  std::vector<int> cards = deck;
  // A partial shuffle: step i swaps into place i a card from places i to the end, so no card is
  // dealt twice. From 52 cards, step 10 picks among the 42 left. count must not exceed the deck
  // size, or the modulo would be by zero.
  for (int i = 0; i < count; i++) std::swap(cards[i], cards[i + rng() % (cards.size() - i)]);
  cards.resize(count);
  return cards;
}

std::vector<int> DeckOf(int lowestCode) {
  std::vector<int> deck;
  // Starting at 17 leaves 52 - 17 + 1 = 36 codes, the deck of the 6+ deals.
  for (int code = lowestCode; code <= 52; code++) deck.push_back(code);
  return deck;
}

}  // namespace

std::array<int, 7> AceLowRanks(const THoleCards& cards) {
  std::array<int, 7> ranks{};
  for (int i = 0; i < 7; i++) ranks[i] = HandRules::AceLowRank(cards[i]);
  return ranks;
}

std::vector<int> DealCards(std::mt19937& rng, int lowestCode, int count) { return Deal(rng, DeckOf(lowestCode), count); }

std::string HandText(const int* codes, int count) {
  std::ostringstream text;
  for (int i = 0; i < count; i++) text << (i ? " " : "") << (codes[i] == 0 ? "-" : CardText(codes[i]));
  return text.str();
}

// Walks the ranks 2 to 14 in order and picks zero to four copies of each, so a multiset is reached
// by one path only; the hand with no cards is visited too. All visits share one buffer, so a
// visitor that keeps a hand must copy it.
void ForEachRankMultiset(const std::function<void(const THoleCards&)>& visit) {
  THoleCards cards{};
  std::function<void(int, int)> walk = [&](int rank, int size) {
    if (rank > 14) {
      visit(cards);
      return;
    }
    for (int c = 0; c <= 4 && size + c <= 7; c++) {
      // Card n of the hand takes suit n mod 4: the copies of a rank differ in suit, and no
      // suit gets more than two of seven cards.
      for (int i = 0; i < c; i++) cards[size + i] = CardCode(rank, (size + i) % 4 + 1);
      // The branches with fewer copies have already written higher ranks into these places; left
      // there, they would show up as extra cards in a shorter hand.
      for (int i = size + c; i < 7; i++) cards[i] = kNoCard;
      walk(rank + 1, size + c);
    }
  };
  walk(2, 0);
}

void ForEachFlushHand(int suit, const std::function<void(const THoleCards&, bool)>& visit) {
  // Bit r of the mask stands for rank r + 2, so 13 bits cover the ranks 2 to 14.
  for (int mask = 0; mask < 8192; mask++) {
    int k = __builtin_popcount(mask);
    if (k < 5 || k > 7) continue;
    THoleCards cards{};
    int n = 0;
    for (int r = 0; r < 13; r++)
      if ((mask >> r) & 1) cards[n++] = CardCode(r + 2, suit);
    // The low four bits are the ranks 2 to 5. With none set, the fillers are also kept at six or
    // higher, so the flag holds for the whole hand.
    bool sixPlus = (mask & 0xF) == 0;
    // Off-suit fillers of varied ranks, each in its own suit so they never repeat a card.
    for (int i = 0; n < 7; i++, n++) {
      // Mask 0x1F0 in suit 1 gives 6 to 10 suited; the fillers are then rank 6 + 3472 % 9 = 13 in
      // suit 2 and 6 + 3475 % 9 = 7 in suit 3.
      int rank = sixPlus ? 6 + (mask * 7 + i * 3) % 9 : 2 + (mask * 5 + i * 3) % 13;
      cards[n] = CardCode(rank, (suit + i) % 4 + 1);
    }
    visit(cards, sixPlus);
  }
}

HandSampleReport CompareRandomHands(unsigned seed, long hands) {
  HandSampleReport report;
  std::mt19937 rng(seed);
  std::vector<int> deck = DeckOf(1), deck36 = DeckOf(17);
  auto check = [&](int fast, int rules, const char* game, const int* codes, int count) {
    report.compared++;
    if (fast != rules) {
      std::ostringstream text;
      text << game << " [" << HandText(codes, count) << "]: fast " << std::hex << fast << ", rules " << rules;
      report.Mismatch(text.str());
    }
  };
  for (long h = 0; h < hands; h++) {
    // Eleven cards are enough for the largest Omaha deal, six in hand and five on the board; the
    // first seven also serve as the stud hand.
    std::vector<int> dealt = Deal(rng, deck, 11);
    THoleCards seven{dealt[0], dealt[1], dealt[2], dealt[3], dealt[4], dealt[5], dealt[6]};
    // One deal in four leaves places empty (streets not yet dealt, folded places).
    if (h % 4 == 3)
      for (int i = 0; i < 7; i++)
        if (rng() % 3 == 0) seven[i] = kNoCard;
    check(EvalSevenHigh(seven), HandRules::SevenCardValue(seven, false), "seven", seven.data(), 7);
    // The seat functions get the whole hand, while the rules get just the places ShowingCards
    // picks, so this also checks which places the seat functions count.
    THoleCards showing = SeatRules::ShowingCards(seven);
    check(SeatRules::SevenCardHandValue(seven, false), HandRules::SevenCardValue(showing, false), "showing",
          seven.data(), 7);
    check(EvalStudLow(seven.data()), HandRules::StudLowValue(seven), "stud low", seven.data(), 7);
    check(EvalRazz(seven.data()), HandRules::RazzLowValue(AceLowRanks(seven)), "razz", seven.data(), 7);
    check(SeatRules::RazzLowHand(seven, false), HandRules::RazzLowValue(AceLowRanks(showing)), "razz showing",
          seven.data(), 7);

    std::vector<int> six = Deal(rng, deck36, 7);
    THoleCards sixPlus{six[0], six[1], six[2], six[3], six[4], six[5], six[6]};
    if (h % 4 == 3) sixPlus[5] = sixPlus[6] = kNoCard;
    check(EvalSixPlusHigh(sixPlus), HandRules::SevenCardValue(sixPlus, true), "6+", sixPlus.data(), 7);

    // The deal number drives the cases: n runs 4, 5, 6 in turn, and h = 2, 6, 10 give boards of 0,
    // 3 and 4 cards. The board is taken from dealt right after the n hole cards.
    int n = 4 + h % 3;
    // Boards: complete three times in four, else before the flop, on the flop or on the turn.
    int boardCards = h % 4 != 2 ? 5 : std::array<int, 3>{0, 3, 4}[(h / 4) % 3];
    TBoardCards board{};
    for (int i = 0; i < boardCards; i++) board[i] = dealt[n + i];
    check(EvalOmahaHigh(dealt.data(), n, board.data()), HandRules::OmahaValue(dealt.data(), n, board), "omaha",
          dealt.data(), n + 5);
    check(EvalOmahaLow(dealt.data(), n, board.data()), HandRules::OmahaLowHandValue(dealt.data(), n, board),
          "omaha low", dealt.data(), n + 5);
  }
  return report;
}

HandSampleReport CompareOmahaWithEveryChoice(unsigned seed, long hands) {
  HandSampleReport report;
  std::mt19937 rng(seed);
  std::vector<int> deck = DeckOf(1);
  for (long h = 0; h < hands; h++) {
    // Four, five or six hole cards give 6, 10 or 15 pairs; with the ten board triples that makes
    // 60, 100 or 150 choices a deal.
    int n = 4 + h % 3;
    std::vector<int> dealt = Deal(rng, deck, n + 5);
    TBoardCards board{dealt[n], dealt[n + 1], dealt[n + 2], dealt[n + 3], dealt[n + 4]};
    // Highs grow from 0 and lows shrink from kNoLow, so kNoLow must compare above every real low.
    int bestHigh = 0, bestLow = kNoLow;
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++)
        for (int x = 0; x < 5; x++)
          for (int y = x + 1; y < 5; y++)
            for (int z = y + 1; z < 5; z++) {
              int five[5] = {dealt[i], dealt[j], board[x], board[y], board[z]};
              bestHigh = std::max(bestHigh, EvalSevenHigh(THoleCards{five[0], five[1], five[2], five[3], five[4], 0, 0}));
              int low[5];
              for (int k = 0; k < 5; k++) low[k] = HandRules::AceLowRank(five[k]);
              // Sorting puts the highest rank last and equal ranks side by side, which the test
              // below needs: 1 2 3 4 8 qualifies, 2 2 3 4 5 does not.
              std::sort(low, low + 5);
              if (low[4] <= 8 && std::adjacent_find(low, low + 5) == low + 5)
                bestLow = std::min(bestLow, MakeLowValue(low[0], low[1], low[2], low[3], low[4]));
            }
    report.compared++;
    int high = HandRules::OmahaValue(dealt.data(), n, board);
    int low = HandRules::OmahaLowHandValue(dealt.data(), n, board);
    if (high != bestHigh || low != bestLow) {
      std::ostringstream text;
      text << "[" << HandText(dealt.data(), n + 5) << "]: rules " << std::hex << high << "/" << low
           << ", best choice " << bestHigh << "/" << bestLow;
      report.Mismatch(text.str());
    }
  }
  return report;
}

long ForEachHandParallel(const int* deck, int deckSize, int k, long stride,
                         const std::function<void(const THoleCards&)>& visit) {
  // Tasks are the choices of the first two cards; threads take them in turn.
  std::vector<std::pair<int, int>> tasks;
  for (int a = 0; a < deckSize; a++)
    for (int b = a + 1; b < deckSize; b++) tasks.push_back({a, b});
  // fetch_add gives each task index to exactly one thread, so no hand is visited twice.
  std::atomic<size_t> next{0};
  std::atomic<long> visited{0};
  auto work = [&]() {
    long mine = 0;
    for (size_t t; (t = next.fetch_add(1)) < tasks.size();) {
      auto [a, b] = tasks[t];
      THoleCards cards{deck[a], deck[b], 0, 0, 0, 0, 0};
      // The stride count restarts with each task, so the hands picked do not depend on the number
      // of threads. With stride 10, a task of 25 hands visits its numbers 0, 10 and 20.
      long local = 0;
      std::function<void(int, int)> rest = [&](int from, int place) {
        if (place == k) {
          if (local++ % stride == 0) visit(cards), mine++;
          return;
        }
        // Stops while enough cards remain for the open places: with 52 cards, k = 7 and place 2, c
        // goes up to 47, leaving 47 to 51 for five places.
        for (int c = from; c <= deckSize - (k - place); c++) {
          cards[place] = deck[c];
          rest(c + 1, place + 1);
        }
      };
      rest(b + 1, 2);
    }
    visited += mine;
  };
  // hardware_concurrency may return 0 when the count is unknown; the clamp still starts one
  // thread.
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; i++) pool.emplace_back(work);
  // The threads use this function's locals by reference, and visited is complete only once all
  // have added their share.
  for (std::thread& t : pool) t.join();
  return visited;
}
