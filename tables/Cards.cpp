#include "tables/Cards.h"

TCardDeck FreshDeck() {
  TCardDeck deck{};
  for (int i = 0; i < 52; i++) deck[i] = i + 1;
  return deck;
}

TCardDeck6 FreshDeck6() {
  TCardDeck6 deck{};
  for (int i = 0; i < 36; i++) deck[i] = i + 17;
  return deck;
}

char SuitLetter(int code) { return IsCardCode(code) ? "cdhs"[(code - 1) % 4] : 'x'; }

char RankLetter(int code) { return IsCardCode(code) ? "23456789TJQKA"[(code - 1) / 4] : '0'; }

int RankNumber(int code) { return CardRank(code); }

std::string_view RankString(int rank) {
  static constexpr std::string_view kTexts[] = {"",  "A", "2", "3", "4", "5", "6", "7",
                                                "8", "9", "T", "J", "Q", "K", "A"};
  return rank >= 1 && rank <= 14 ? kTexts[rank] : std::string_view();
}

std::string_view LowLetter(int value) { return value >= 1 && value <= 13 ? RankString(value) : ""; }

std::string CardText(int code) {
  if (code == kHiddenCard) return "??";
  if (!IsCardCode(code)) return "";
  return std::string{RankLetter(code), SuitLetter(code)};
}

std::string CardListText(const THoleCards& cards) {
  std::string text = "[";
  for (size_t i = 0; i < cards.size() && cards[i] != kNoCard; i++) {
    if (i > 0) text += ' ';
    text += cards[i] == kHiddenCard ? std::string("??") : CardText(cards[i]);
  }
  return text + "]";
}

THoleCards HideMaskedCards(const THoleCards& cards, std::string_view showMask) {
  THoleCards shown = cards;
  for (size_t i = 0; i < shown.size() && i < showMask.size(); i++)
    if (showMask[i] == 'd') shown[i] = kHiddenCard;
  return shown;
}

std::string Bracketed(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '[';
  out += text;
  out += ']';
  return out;
}
