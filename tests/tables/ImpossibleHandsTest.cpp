// Hands no deck deals (a card twice, a rank five times or more) still stay inside every table:
// each evaluator gives some defined value, and the sanitizer build checks every table read
// against its array's bounds. A debug build reports the repeated card through the handler,
// which counts here instead of stopping the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "support/CardFixtures.h"
#include "tables/HandEval.h"
#include "tables/HandLookup.h"

namespace {

std::atomic<long> gReports{0};
void CountReport(const int*, int) { gReports++; }

class ImpossibleHands : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareHandTables();
    gReports = 0;
    previous_ = SetRepeatedCardHandler(CountReport);
  }
  void TearDown() override { SetRepeatedCardHandler(previous_); }

 private:
  TRepeatedCardHandler previous_ = nullptr;
};

bool HasRepeat(const int* codes, int n) {
  uint64_t seen = 0;
  for (int i = 0; i < n; i++) {
    uint64_t bit = 1ull << codes[i];
    if (codes[i] != kNoCard && (seen & bit)) return true;
    seen |= bit;
  }
  return false;
}

// Every multiset of seven ranks, each rank up to seven times (50,388), dealt in three suit
// shapes: every card a club (the repeats also make a flush), every copy of a rank in that rank's
// own suit (repeats, no flush), and copies cycling through the suits (repeats only where a rank
// comes five times or more). Only the hands that repeat a card are visited.
void ForEachRepeatedHand(const std::function<void(const THoleCards&)>& visit) {
  int counts[13];
  std::function<void(int, int)> walk = [&](int rank, int left) {
    if (rank == 12) {
      counts[12] = left;
      for (int shape = 0; shape < 3; shape++) {
        THoleCards cards{};
        int k = 0;
        for (int r = 0; r < 13; r++)
          for (int copy = 0; copy < counts[r]; copy++) {
            int suit = shape == 0 ? 1 : shape == 1 ? r % 4 + 1 : copy % 4 + 1;
            cards[k++] = CardCode(r + 2, suit);
          }
        if (HasRepeat(cards.data(), 7)) visit(cards);
      }
      return;
    }
    for (int c = 0; c <= left; c++) {
      counts[rank] = c;
      walk(rank + 1, left - c);
    }
  };
  walk(0, 7);
}

TEST_F(ImpossibleHands, EveryEvaluatorStaysInsideItsTables) {
  long hands = 0, fiveOfARank = 0, checkedCalls = 0, badValues = 0;
  std::vector<int> all;  // every hand again, for the many-hands forms
  auto visit = [&](const THoleCards& cards) {
    hands++;
    all.insert(all.end(), cards.begin(), cards.end());
    int perRank[15] = {};
    for (int code : cards) perRank[CardRank(code)]++;
    fiveOfARank += *std::max_element(perRank + 2, perRank + 15) >= 5;
    uint8_t bytes[7];
    for (int i = 0; i < 7; i++) bytes[i] = static_cast<uint8_t>(cards[i]);
    // Hole cards and a board for the two-plus-three games that share repeated cards.
    int omaha[11] = {cards[0], cards[1], cards[2], cards[3], cards[4], cards[5],
                     cards[2], cards[3], cards[4], cards[5], cards[6]};
    int high[] = {EvalSevenHigh(cards), EvalSevenHigh(bytes), EvalSevenHigh(THandKey::Of(cards.data(), 7)),
                  EvalSixPlusHigh(cards), EvalOmahaHigh(omaha, 4, omaha + 6), EvalOmahaHigh(omaha, 6, omaha + 6)};
    int low[] = {EvalRazz(cards.data()), EvalStudLow(cards.data()), EvalOmahaLow(omaha, 4, omaha + 6)};
    checkedCalls += 8;  // every call above but the prepared key's, which reports per card added
    if (HasRepeat(cards.data(), 5)) {
      checkedCalls++;
      high[0] = std::max(high[0], EvalFiveHigh(cards.data()));
    }
    for (int v : high) badValues += v < 0 || v > kRoyalFlush;
    for (int v : low) badValues += v < 0 || v > kNoLow;
  };
  ForEachRepeatedHand(visit);
  // The hand that once read past the end of the seven-card tables.
  visit(Seat("2c 6c 6d 6h 6s 6c 8c"));
  // Many hands a call: the one-hand values, in every form, blocks of sixteen full of repeats.
  const size_t count = all.size() / 7;
  using TMany = void (*)(const int*, size_t, int*);
  using TWide = bool (*)(const int*, size_t, int*, bool);
  const struct {
    TMany many, portable;
    TWide wide;
    int (*one)(const int*);
  } games[] = {
      {EvalSevenHighMany, HandLookup::SevenHighManyPortable, HandLookup::SevenHighManyWide,
       [](const int* c) { return EvalSevenHigh(c); }},
      {EvalRazzMany, HandLookup::RazzManyPortable, HandLookup::RazzManyWide, EvalRazz},
      {EvalSixPlusHighMany, HandLookup::SixPlusManyPortable, HandLookup::SixPlusManyWide,
       [](const int* c) { return EvalSixPlusHigh(c); }},
      {EvalStudLowMany, HandLookup::StudLowManyPortable, HandLookup::StudLowManyWide, EvalStudLow}};
  long differ = 0;
  for (const auto& game : games) {
    std::vector<int> many(count), portable(count), bytes(count), dwords(count);
    game.many(all.data(), count, many.data());
    game.portable(all.data(), count, portable.data());
    if (!game.wide(all.data(), count, bytes.data(), true)) bytes = portable;
    if (!game.wide(all.data(), count, dwords.data(), false)) dwords = portable;
    for (size_t i = 0; i < count; i++) {
      int one = game.one(all.data() + 7 * i);
      differ += many[i] != one || portable[i] != one || bytes[i] != one || dwords[i] != one;
    }
  }
  // Five-card hands: the first five places of each.
  std::vector<int> fives;
  for (size_t i = 0; i < count; i++) fives.insert(fives.end(), all.begin() + 7 * i, all.begin() + 7 * i + 5);
  std::vector<int> many(count), portable(count), wide(count);
  EvalFiveHighMany(fives.data(), count, many.data());
  HandLookup::FiveHighManyPortable(fives.data(), count, portable.data());
  if (!HandLookup::FiveHighManyWide(fives.data(), count, wide.data())) wide = portable;
  long fiveRepeats = 0;
  for (size_t i = 0; i < count; i++) {
    int one = EvalFiveHigh(fives.data() + 5 * i);
    differ += many[i] != one || portable[i] != one || wide[i] != one;
    badValues += one < 0 || one > kRoyalFlush;
    fiveRepeats += HasRepeat(fives.data() + 5 * i, 5);
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(fiveRepeats, 0);
  checkedCalls += 4 * static_cast<long>(count) + fiveRepeats;
  EXPECT_EQ(fiveOfARank, 3 * 13 * (78 + 12 + 1) + 1);  // every shape of every such multiset
  EXPECT_GT(hands, 90000);
  EXPECT_EQ(badValues, 0);
#ifdef NDEBUG
  EXPECT_EQ(gReports, 0);
#else
  EXPECT_GE(gReports, checkedCalls);
#endif
}

// The hashes themselves: every key value (with any bits below it) lands inside its table.
TEST_F(ImpossibleHands, EveryKeyLandsInsideItsTable) {
  namespace L = HandLookup;
  const L::TSevenTables& seven = L::gTables.seven;
  const L::TOmahaTables& omaha = L::gTables.omaha;
  uint32_t worst[4] = {};
  for (uint64_t key = 0; key < (1u << kRankKeyBits); key++) {
    uint64_t sum = key << (64 - kRankKeyBits) | (key * 0x9E3779B97F4A7C15ull >> (kRankKeyBits + 1));
    worst[0] = std::max(worst[0], seven.hash.Index(sum));
    worst[1] = std::max(worst[1], seven.fewerHash.Index(sum));
    worst[2] = std::max(worst[2], seven.fiveHash.Index(sum));
    worst[3] = std::max(worst[3], omaha.board.Index(sum));
  }
  EXPECT_LT(worst[0], L::TSevenHash::kSlots);
  EXPECT_LT(worst[1], L::TFewerHash::kSlots);
  EXPECT_LT(worst[2], L::TFiveHash::kSlots);
  EXPECT_LT(worst[3], L::TBoardHash::kSlots);
}

// A debug build names the repeated card; a release build does not look.
TEST_F(ImpossibleHands, DebugBuildsReportARepeatedCard) {
  THoleCards twice = Seat("As Kd As 7c 2h 3h 9s");
  THoleCards distinct = Seat("As Kd Ad 7c 2h 3h 9s");
  EvalSevenHigh(distinct);
  EvalRazz(distinct.data());
  EXPECT_EQ(gReports, 0);
  EvalSevenHigh(twice);
  THandKey key;
  key.Add(twice[0]).Add(twice[2]);
#ifdef NDEBUG
  EXPECT_EQ(gReports, 0);
#else
  EXPECT_EQ(gReports, 2);
#endif
}

}  // namespace
