/*
 * Turns card codes into letters and texts and builds the ordered decks. One table made at compile
 * time holds the two letters of each code; CardTextView points into it and WriteCardListText
 * copies from it, and the other card list functions build on that writer.
 */
#include "tables/Cards.h"

#include <cstring>

TCardDeck FreshDeck() {
  TCardDeck deck{};
  for (int i = 0; i < 52; i++) deck[i] = i + 1;
  return deck;
}

TCardDeck6 FreshDeck6() {
  TCardDeck6 deck{};
  // Codes 17 to 52 are the sixes to the aces: 17 is (6 - 2) * 4 + 1, the six of clubs.
  for (int i = 0; i < 36; i++) deck[i] = i + 17;
  return deck;
}

// For code 51, 50 % 4 is 2, giving 'h', and in RankLetter 50 / 4 is 12, giving 'A': the ace of
// hearts.
char SuitLetter(int code) { return IsCardCode(code) ? "cdhs"[(code - 1) % 4] : 'x'; }

char RankLetter(int code) { return IsCardCode(code) ? "23456789TJQKA"[(code - 1) / 4] : '0'; }

int RankNumber(int code) { return CardRank(code); }

std::string_view RankString(int rank) {
  static constexpr std::string_view kTexts[] = {"",  "A", "2", "3", "4", "5", "6", "7",
                                                "8", "9", "T", "J", "Q", "K", "A"};
  return rank >= 1 && rank <= 14 ? kTexts[rank] : std::string_view();
}

std::string_view LowLetter(int value) { return value >= 1 && value <= 13 ? RankString(value) : ""; }

namespace {

// Two letters per card code 0..53: rank and suit for 1..52, "??" for the hidden card, none for 0
// (and for anything that is not a card).
constexpr std::array<std::array<char, 2>, 54> kCardLetters = [] {
  // Entry 0 keeps two zero bytes; CardTextView and WriteCardListText both stop before using it.
  std::array<std::array<char, 2>, 54> t{};
  for (int code = 1; code <= 52; ++code)
    t[static_cast<size_t>(code)] = {"23456789TJQKA"[(code - 1) / 4], "cdhs"[(code - 1) % 4]};
  t[kHiddenCard] = {'?', '?'};
  return t;
}();

}  // namespace

std::string_view CardTextView(int code) {
  if (!IsCardCode(code) && code != kHiddenCard) return {};
  return std::string_view(kCardLetters[static_cast<size_t>(code)].data(), 2);
}

std::string CardText(int code) { return std::string(CardTextView(code)); }

char* WriteCardListText(char* out, const THoleCards& cards) {
  char* p = out;
  *p++ = '[';
  for (size_t i = 0; i < cards.size() && cards[i] != kNoCard; i++) {
    if (i > 0) *p++ = ' ';
    // CardTextView's two letters straight from its table (no card, none).
    const unsigned code = static_cast<unsigned>(cards[i]);
    // The cast turns a negative code into a large one, so this single compare keeps both ends
    // inside the table.
    if (code <= static_cast<unsigned>(kHiddenCard)) {
      std::memcpy(p, kCardLetters[code].data(), 2);
      p += 2;
    }
  }
  *p++ = ']';
  return p;
}

void AppendCardListText(std::string& out, const THoleCards& cards) {
  // Put together on the stack, appended in one go.
  char buf[kCardListTextMax];
  // The writer adds no closing zero byte, so the length comes from the end it returns.
  out.append(buf, static_cast<size_t>(WriteCardListText(buf, cards) - buf));
}

std::string CardListText(const THoleCards& cards) {
  std::string text;
  AppendCardListText(text, cards);
  return text;
}

THoleCards HideMaskedCards(const THoleCards& cards, std::string_view showMask) {
  THoleCards shown = cards;
  // A mask shorter than the hand leaves the cards past its end as they are.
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
