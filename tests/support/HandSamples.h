#pragma once
// Hands for comparing the fast evaluators with the step-by-step rules: every rank multiset, every
// flush suit mask, random hands of each game, and a parallel walk over every k-card hand.
#include <array>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tables/Cards.h"

// Every multiset of up to seven ranks (each at most four times): 76,155 hands, suits spread so
// that no five share a suit.
void ForEachRankMultiset(const std::function<void(const THoleCards&)>& visit);

// Every set of five to seven ranks of one suit, the remaining places off-suit. The flag tells
// whether every card belongs to the 36-card deck (sixes to aces).
void ForEachFlushHand(int suit, const std::function<void(const THoleCards&, bool sixPlusDeck)>& visit);

struct HandSampleReport {
  long compared = 0;
  long mismatches = 0;
  std::string firstMismatch;
  void Mismatch(const std::string& what) {
    if (mismatches++ == 0) firstMismatch = what;
  }
};

// `hands` random deals, each compared in every game: seven-card high (full and partial, all and
// showing places), 6+, Omaha 4/5/6 high and low (complete and incomplete boards), stud low, razz.
HandSampleReport CompareRandomHands(unsigned seed, long hands);

// The two-plus-three rules against their definition: the best high (and low) of every choice
// of two hole cards and three board cards, over `hands` random Omaha 4/5/6 deals.
HandSampleReport CompareOmahaWithEveryChoice(unsigned seed, long hands);

// Calls visit(cards, k) for every k-card hand of the given deck (k = 5, 6 or 7; cards padded to
// seven with 0), spread over threads; visit must be thread-safe. Returns the hands visited.
// With stride > 1 only one hand in `stride` (in enumeration order) is visited.
long ForEachHandParallel(const int* deck, int deckSize, int k, long stride,
                         const std::function<void(const THoleCards&)>& visit);

// The ace-low ranks of seven places (0 for an empty one), as the razz rules take them.
std::array<int, 7> AceLowRanks(const THoleCards& cards);

// The first `count` cards of a freshly shuffled deck of the codes lowestCode..52.
std::vector<int> DealCards(std::mt19937& rng, int lowestCode, int count);

// The text of a hand for failure messages.
std::string HandText(const int* codes, int count);
