#include "tables/HandText.h"

#include <initializer_list>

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

// The rank strings of the given values run together ("KQ97"); 0 adds nothing.
std::string Letters(std::initializer_list<int> ranks) {
  std::string text;
  for (int rank : ranks) text += RankString(rank);
  return text;
}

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
  using namespace LangVars;
  if (value == kRoyalFlush) return HandRoyalFlush->Value(lang);
  if (value < MakeHandValue(hcHighCard, 0, 0, 0, 0, 0)) return "?";
  int r1 = HandValueRank(value, 1), r2 = HandValueRank(value, 2), r3 = HandValueRank(value, 3);
  int r4 = HandValueRank(value, 4), r5 = HandValueRank(value, 5);
  int category = HandValueCategory(value);
  int flush = sixPlus ? 7 : hcFlush, fullHouse = sixPlus ? 6 : hcFullHouse;
  // A straight's lowest card: 1 is the ace below the deuce, and in 6+ the 5 of A-6-7-8-9 too.
  int low = sixPlus && r5 == 5 ? 14 : r5;
  if (category == hcStraightFlush) return HandStraightFlushLong->Fill(lang, {RankName(low, lang), RankName(r1, lang)});
  if (category == hcFourOfAKind) return HandFourOfAKindLong->Fill(lang, {RankNamePlural(r1, lang), Letters({r5})});
  if (category == fullHouse)
    return HandFullHouseLong->Fill(lang, {RankNamePlural(r1, lang), RankNamePlural(r4, lang)});
  if (category == flush) return HandFlushLong->Fill(lang, {RankName(r1, lang), Letters({r2, r3, r4, r5})});
  if (category == hcStraight) return HandStraightLong->Fill(lang, {RankName(low, lang), RankName(r1, lang)});
  if (category == hcThreeOfAKind)
    return HandThreeOfAKindLong->Fill(lang, {RankNamePlural(r1, lang), Letters({r4, r5})});
  if (category == hcTwoPair)
    return HandTwoPairLong->Fill(lang, {RankNamePlural(r1, lang), RankNamePlural(r3, lang), Letters({r5})});
  if (category == hcPair)
    return longForm ? HandPairLong->Fill(lang, {RankNamePlural(r1, lang), Letters({r3, r4, r5})})
                    : HandPairShort->Fill(lang, {RankNamePlural(r1, lang)});
  if (category == hcHighCard)
    return longForm ? HandHighCardLong->Fill(lang, {RankName(r1, lang), Letters({r2, r3, r4, r5})})
                    : HandHighCardShort->Fill(lang, {RankName(r1, lang)});
  return "?";
}

std::string HandCategoryName(int value, int lang, bool sixPlus) {
  using namespace LangVars;
  if (value == kRoyalFlush) return HandRoyalFlush->Value(lang);
  if (value < MakeHandValue(hcHighCard, 0, 0, 0, 0, 0)) return "?";
  switch (HandValueCategory(value)) {
    case hcStraightFlush: return HandStraightFlush->Value(lang);
    case hcFourOfAKind: return HandFourOfAKind->Value(lang);
    case hcFullHouse: return (sixPlus ? HandFlush : HandFullHouse)->Value(lang);
    case hcFlush: return (sixPlus ? HandFullHouse : HandFlush)->Value(lang);
    case hcStraight: return HandStraight->Value(lang);
    case hcThreeOfAKind: return HandThreeOfAKind->Value(lang);
    case hcTwoPair: return HandTwoPair->Value(lang);
    case hcPair: return HandPair->Value(lang);
    case hcHighCard: return HandHighCard->Value(lang);
  }
  return "?";
}

std::string LowHandDescription(int low, int lang) {
  if (low == kNoLow) return LangVars::GameNone->Value(lang);
  std::string text;
  for (int i = 1; i <= 5; i++) text += LowLetter(HandValueRank(low, i));  // 0 and 14 or more: nothing
  return text;
}
