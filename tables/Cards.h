#pragma once
// Cards and hand values: the few integers every table engine speaks in.
//
// Card code (base/Cards.h): 0 = no card, 1..52 = (rank - 2) * 4 + suit with rank 2..14 (14 = ace)
// and suit 1 = clubs, 2 = diamonds, 3 = hearts, 4 = spades; 53 = a card hidden from this viewer.
// Card arrays are 0-based: element 0 is place 1.
//
// High value (24 bits): category in bits 20..23, five rank values r1..r5 in the nibbles below it
// (1 = the ace of a five-high straight, 0 = no card). Greater is better; 0 = no hand.
// Low value (20 bits): five ranks with the ace as 1, highest in bits 16..19; smaller is better;
// kNoLow = no qualifying low. Razz value: the high layout with the ace as 1, smaller is better.
#include <array>
#include <string>
#include <string_view>

#include "base/Cards.h"  // kNoCard, kHiddenCard and the card arrays

constexpr int kNoLow = 0xFFFFFF;
constexpr int kRoyalFlush = 0x9EDCBA;

// Hand categories of the high value. In 6+ Hold'em the flush takes 7 and the full house 6.
enum THandCategory : int {
  hcHighCard = 1,
  hcPair = 2,
  hcTwoPair = 3,
  hcThreeOfAKind = 4,
  hcStraight = 5,
  hcFlush = 6,
  hcFullHouse = 7,
  hcFourOfAKind = 8,
  hcStraightFlush = 9,
};

constexpr bool IsCardCode(int code) { return code >= 1 && code <= 52; }
// Suit 1..4 and rank 2..14 of a card; 0 for anything that is not a card (0, 53, garbage).
constexpr int CardSuit(int code) { return IsCardCode(code) ? (code - 1) % 4 + 1 : 0; }
constexpr int CardRank(int code) { return IsCardCode(code) ? (code - 1) / 4 + 2 : 0; }
constexpr int CardCode(int rank, int suit) { return (rank - 2) * 4 + suit; }

constexpr int MakeHandValue(int category, int r1, int r2, int r3, int r4, int r5) {
  return category << 20 | r1 << 16 | r2 << 12 | r3 << 8 | r4 << 4 | r5;
}
constexpr int HandValueCategory(int value) { return (value >> 20) & 0xF; }
// Rank value i (1..5, r1 = the highest nibble) of a high, razz or low value.
constexpr int HandValueRank(int value, int i) { return (value >> (4 * (5 - i))) & 0xF; }
// A low value from five ace-low ranks given lowest first.
constexpr int MakeLowValue(int a1, int a2, int a3, int a4, int a5) {
  return a5 << 16 | a4 << 12 | a3 << 8 | a2 << 4 | a1;
}

// Fresh decks in code order: 1..52, and 17..52 for 6+ Hold'em.
TCardDeck FreshDeck();
TCardDeck6 FreshDeck6();

// Letter tables indexed by card code 0..52.
char SuitLetter(int code);  // 'x' for 0, then c d h s repeating
char RankLetter(int code);  // '0' for 0, then 2..9 T J Q K A, four each
int RankNumber(int code);   // 0 for 0, then 2..14, four each
// "A" for 1 and 14, "2".."9", "T" "J" "Q" "K" for 10..13, "" for anything else.
std::string_view RankString(int rank);
// Low letters for 1..13: "A", "2".."9", "T", "J", "Q", "K"; "" otherwise.
std::string_view LowLetter(int value);

// "As", "Td", "2c"; "" for 0; "??" for the hidden card.
std::string CardText(int code);
// The same from a fixed table, without a string.
std::string_view CardTextView(int code);
// "[" + the texts from place 1 up to the first 0, one blank apart, hidden cards "??", + "]".
std::string CardListText(const THoleCards& cards);
// CardListText appended to out.
void AppendCardListText(std::string& out, const THoleCards& cards);
// The longest CardListText: seven cards with their blanks in brackets.
inline constexpr size_t kCardListTextMax = 2 + 3 * std::tuple_size_v<THoleCards>;
// CardListText written at out (room for kCardListTextMax bytes); returns the end.
char* WriteCardListText(char* out, const THoleCards& cards);
// "[" + text + "]", the form of card lists and boards in the history.
std::string Bracketed(std::string_view text);
// A copy in which each card whose character in the show mask is 'd' is hidden (at most seven read).
THoleCards HideMaskedCards(const THoleCards& cards, std::string_view showMask);
