#include "tables/HandText.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "tables/Cards.h"

namespace {

TLangVar* RankText(int rank, bool plural) {
  using namespace LangVars;
  static TLangVar* const kSingular[] = {CardsAce,  CardsDeuce, CardsThree, CardsFour, CardsFive,
                                        CardsSix,  CardsSeven, CardsEight, CardsNine, CardsTen,
                                        CardsJack, CardsQueen, CardsKing};
  static TLangVar* const kPlural[] = {CardsAces,  CardsDeuces, CardsThrees, CardsFours, CardsFives,
                                      CardsSixes, CardsSevens, CardsEights, CardsNines, CardsTens,
                                      CardsJacks, CardsQueens, CardsKings};
  if (rank < 1 || rank > 14) return nullptr;
  int index = rank == 14 ? 0 : rank - 1;
  return plural ? kPlural[index] : kSingular[index];
}

// A rank's name without a copy; "?" for no rank.
std::string_view RankView(int rank, bool plural, int lang) {
  TLangVar* text = RankText(rank, plural);
  return text ? text->View(lang) : std::string_view("?");
}

// The rank strings of the given values run together ("KQ97"); 0 adds nothing.
class Letters {
 public:
  Letters(std::initializer_list<int> ranks) {
    for (int rank : ranks) text_.append(RankString(rank));
  }
  operator std::string_view() const { return text_; }

 private:
  std::string text_;  // at most four letters: never on the heap
};

}  // namespace

std::string RankName(int rank, int lang) {
  TLangVar* text = RankText(rank, false);
  return text ? text->Value(lang) : "?";
}

std::string RankNamePlural(int rank, int lang) {
  TLangVar* text = RankText(rank, true);
  return text ? text->Value(lang) : "?";
}

std::string HandDescription(int value, bool longForm, bool sixPlus, int lang) {
  std::string text;
  AppendHandDescription(text, value, longForm, sixPlus, lang);
  return text;
}

namespace {

// AppendHandDescription filled from the texts (lang 0 to 5).
void DescribeHand(std::string& out, int value, bool longForm, bool sixPlus, int lang) {
  using namespace LangVars;
  if (value == kRoyalFlush) {
    out.append(HandRoyalFlush->View(lang));
    return;
  }
  if (value < MakeHandValue(hcHighCard, 0, 0, 0, 0, 0)) {
    out += '?';
    return;
  }
  int r1 = HandValueRank(value, 1), r2 = HandValueRank(value, 2), r3 = HandValueRank(value, 3);
  int r4 = HandValueRank(value, 4), r5 = HandValueRank(value, 5);
  int category = HandValueCategory(value);
  int flush = sixPlus ? 7 : hcFlush, fullHouse = sixPlus ? 6 : hcFullHouse;
  // A straight's lowest card: 1 is the ace below the deuce, and in 6+ the 5 of A-6-7-8-9 too.
  int low = sixPlus && r5 == 5 ? 14 : r5;
  auto name = [lang](int rank) { return RankView(rank, false, lang); };
  auto names = [lang](int rank) { return RankView(rank, true, lang); };
  if (category == hcStraightFlush)
    HandStraightFlushLong->AppendFill(out, lang, {name(low), name(r1)});
  else if (category == hcFourOfAKind)
    HandFourOfAKindLong->AppendFill(out, lang, {names(r1), Letters({r5})});
  else if (category == fullHouse)
    HandFullHouseLong->AppendFill(out, lang, {names(r1), names(r4)});
  else if (category == flush)
    HandFlushLong->AppendFill(out, lang, {name(r1), Letters({r2, r3, r4, r5})});
  else if (category == hcStraight)
    HandStraightLong->AppendFill(out, lang, {name(low), name(r1)});
  else if (category == hcThreeOfAKind)
    HandThreeOfAKindLong->AppendFill(out, lang, {names(r1), Letters({r4, r5})});
  else if (category == hcTwoPair)
    HandTwoPairLong->AppendFill(out, lang, {names(r1), names(r3), Letters({r5})});
  else if (category == hcPair && longForm)
    HandPairLong->AppendFill(out, lang, {names(r1), Letters({r3, r4, r5})});
  else if (category == hcPair)
    HandPairShort->AppendFill(out, lang, {names(r1)});
  else if (category == hcHighCard && longForm)
    HandHighCardLong->AppendFill(out, lang, {name(r1), Letters({r2, r3, r4, r5})});
  else if (category == hcHighCard)
    HandHighCardShort->AppendFill(out, lang, {name(r1)});
  else
    out += '?';
}

// The descriptions a thread wrote last, by value, form and slot: a table's showdowns describe the
// same few hundred values over and over, and filling the texts is most of the work. An entry
// stands while no language text has changed since it was written.
class DescriptionMemo {
 public:
  struct Entry {
    uint64_t texts = 0;
    uint32_t key = kNoKey;
    uint8_t size = 0;
    char text[51];
  };
  static constexpr uint32_t kNoKey = ~0u;
  static constexpr size_t kEntries = 1024;

  Entry& At(uint32_t key) { return entries_[(key * 0x9E3779B1u) >> 22]; }

 private:
  std::array<Entry, kEntries> entries_{};
};
static_assert(DescriptionMemo::kEntries == 1u << (32 - 22));

}  // namespace

void AppendHandDescription(std::string& out, int value, bool longForm, bool sixPlus, int lang) {
  // Slots outside 1 to 5 read slot 0's texts.
  if (lang < 1 || lang > 5) lang = 0;
  // A hand value has 24 bits (the category and five ranks of four bits).
  if (value < 0 || value >= (1 << 24)) {
    DescribeHand(out, value, longForm, sixPlus, lang);
    return;
  }
  const uint32_t key = static_cast<uint32_t>(value) | static_cast<uint32_t>(longForm) << 24 |
                       static_cast<uint32_t>(sixPlus) << 25 | static_cast<uint32_t>(lang) << 26;
  thread_local std::unique_ptr<DescriptionMemo> memo;
  if (!memo) memo = std::make_unique<DescriptionMemo>();
  // Read before the texts are: a change meanwhile leaves the entry marked out of date.
  const uint64_t texts = LanguageTextChanges();
  DescriptionMemo::Entry& e = memo->At(key);
  if (e.key == key && e.texts == texts) {
    out.append(e.text, e.size);
    return;
  }
  const size_t at = out.size();
  DescribeHand(out, value, longForm, sixPlus, lang);
  const size_t size = out.size() - at;
  if (size > sizeof e.text) return;
  std::memcpy(e.text, out.data() + at, size);
  e.size = static_cast<uint8_t>(size);
  e.key = key;
  e.texts = texts;
}

std::string HandCategoryName(int value, int lang, bool sixPlus) {
  return std::string(HandCategoryView(value, lang, sixPlus));
}

std::string_view HandCategoryView(int value, int lang, bool sixPlus) {
  using namespace LangVars;
  if (value == kRoyalFlush) return HandRoyalFlush->View(lang);
  if (value < MakeHandValue(hcHighCard, 0, 0, 0, 0, 0)) return "?";
  switch (HandValueCategory(value)) {
    case hcStraightFlush: return HandStraightFlush->View(lang);
    case hcFourOfAKind: return HandFourOfAKind->View(lang);
    case hcFullHouse: return (sixPlus ? HandFlush : HandFullHouse)->View(lang);
    case hcFlush: return (sixPlus ? HandFullHouse : HandFlush)->View(lang);
    case hcStraight: return HandStraight->View(lang);
    case hcThreeOfAKind: return HandThreeOfAKind->View(lang);
    case hcTwoPair: return HandTwoPair->View(lang);
    case hcPair: return HandPair->View(lang);
    case hcHighCard: return HandHighCard->View(lang);
  }
  return "?";
}

std::string LowHandDescription(int low, int lang) {
  std::string text;
  AppendLowHandDescription(text, low, lang);
  return text;
}

void AppendLowHandDescription(std::string& out, int low, int lang) {
  if (low == kNoLow) {
    out.append(LangVars::GameNone->View(lang));
    return;
  }
  for (int i = 1; i <= 5; i++) out.append(LowLetter(HandValueRank(low, i)));  // 0 and 14 or more: nothing
}
