/*
 * Values poker hands step by step from card codes: seven-card high hands with or without the 6+
 * rules, Omaha high hands, lows of eight or better, and Razz. A high hand is sorted and its ranks
 * counted once, then the finders run from the best category down, and the first to succeed leaves
 * five ranks, in order of importance, that are packed with the category into one number. The
 * finders lean on that order: several are right only once the better categories have been ruled
 * out. The lows walk the ranks upwards with the ace as one, while Razz throws surplus cards away
 * until five remain.
 */
#include "tables/HandRules.h"

#include <algorithm>
#include <functional>

namespace HandRules {

// Only the low byte counts, so 0x105 reads as card 5, while -1 reads as 255 and becomes kNoCard.
int CardOf(int code) {
  int low = code & 0xFF;
  return IsCardCode(low) ? low : kNoCard;
}

namespace {

// The straight test shared by the seven-card and the flush-filtered cases: for top = ace down to
// five (nine in 6+), every rank top..top-4 present, the lowest looked for as the ace when it is
// 1 (5 in 6+).
template <typename Present>
bool StraightFrom(Present present, bool sixPlus, Ranks5& r) {
  // The lowest straight is 5-4-3-2-A, or 9-8-7-6-A in 6+. There the ace is looked up as 14 but
  // reported as 1 (or 5), so this straight compares below the next one up.
  int lowestTop = sixPlus ? 9 : 5;
  int aceStandIn = sixPlus ? 5 : 1;
  for (int top = 14; top >= lowestTop; top--) {
    bool all = true;
    for (int k = 0; k < 5 && all; k++) {
      int rank = top - k;
      all = present(rank == aceStandIn ? 14 : rank);
    }
    if (all) {
      r = {top, top - 1, top - 2, top - 3, top - 4};
      return true;
    }
  }
  return false;
}

}  // namespace

// Codes grow with rank, so sorting them in descending order also sorts the ranks, and empty places
// sink to the end with rank 0. The finders depend on this when they take the first fitting cards
// as the highest.
SortedCards SortCards(const THoleCards& cards) {
  SortedCards s;
  for (int i = 0; i < 7; i++) s.codes[i] = CardOf(cards[i]);
  std::sort(s.codes.begin(), s.codes.end(), std::greater<int>());
  for (int i = 0; i < 7; i++) {
    s.ranks[i] = CardRank(s.codes[i]);
    if (s.ranks[i] != 0) s.count[s.ranks[i]]++;
  }
  return s;
}

// Returns 0 when no suit has five cards. Seven cards cannot hold five of two suits, so the first
// suit found is the only one.
int FlushSuit(const SortedCards& s) {
  int perSuit[5] = {};
  for (int code : s.codes) perSuit[CardSuit(code)]++;
  for (int suit = 1; suit <= 4; suit++)
    if (perSuit[suit] >= 5) return suit;
  return 0;
}

bool HasRank(const std::array<int, 7>& ranks, int rank) {
  return std::find(ranks.begin(), ranks.end(), rank) != ranks.end();
}

bool FindStraight(const std::array<int, 7>& ranks, bool sixPlus, Ranks5& r) {
  return StraightFrom([&](int rank) { return HasRank(ranks, rank); }, sixPlus, r);
}

bool FindStraightFlush(const SortedCards& s, bool sixPlus, Ranks5& r) {
  int suit = FlushSuit(s);
  if (suit == 0) return false;
  std::array<int, 7> suited{};
  // Cards of other suits become rank 0, which the straight test never asks for, so only ranks of
  // the flush suit can complete the run.
  for (int i = 0; i < 7; i++) suited[i] = CardSuit(s.codes[i]) == suit ? s.ranks[i] : 0;
  return FindStraight(suited, sixPlus, r);
}

bool FindFourOfAKind(const SortedCards& s, Ranks5& r) {
  for (int q = 14; q >= 2; q--) {
    if (s.count[q] != 4) continue;
    // With the quads on top they fill places 0 to 3, so the kicker is at place 4: K K K K 9 5 2
    // gives 9. Otherwise the top card is the kicker.
    int kicker = s.ranks[0] != q ? s.ranks[0] : s.ranks[4];
    r = {q, q, q, q, kicker};
    return true;
  }
  return false;
}

// Needs four of a kind ruled out first, as it looks for a count of exactly three. A second set of
// three may serve as the pair: 9 9 9 5 5 5 K gives 9 9 9 5 5.
bool FindFullHouse(const SortedCards& s, Ranks5& r) {
  int trips = 0;
  for (int t = 14; t >= 2 && trips == 0; t--)
    if (s.count[t] == 3) trips = t;
  if (trips == 0) return false;
  for (int p = 14; p >= 2; p--) {
    if (p != trips && s.count[p] >= 2) {
      r = {trips, trips, trips, p, p};
      return true;
    }
  }
  return false;
}

bool FindFlush(const SortedCards& s, Ranks5& r) {
  int suit = FlushSuit(s);
  if (suit == 0) return false;
  int k = 0;
  for (int i = 0; i < 7 && k < 5; i++)
    if (CardSuit(s.codes[i]) == suit) r[k++] = s.ranks[i];
  return true;
}

bool FindThreeOfAKind(const SortedCards& s, Ranks5& r) {
  for (int t = 14; t >= 2; t--) {
    if (s.count[t] != 3) continue;
    r = {t, t, t, 0, 0};
    int k = 3;
    for (int i = 0; i < 7 && k < 5; i++)
      if (s.ranks[i] != t) r[k++] = s.ranks[i];
    return true;
  }
  return false;
}

// With three pairs the search stops at the second, and the third can supply the kicker: A A K K Q
// Q J gives A A K K Q.
bool FindTwoPair(const SortedCards& s, Ranks5& r) {
  int high = 0, low = 0;
  for (int p = 14; p >= 2 && low == 0; p--) {
    if (s.count[p] != 2) continue;
    if (high == 0)
      high = p;
    else
      low = p;
  }
  if (low == 0) return false;
  int kicker = 0;
  for (int i = 0; i < 7; i++) {
    if (s.ranks[i] != high && s.ranks[i] != low) {
      kicker = s.ranks[i];
      break;
    }
  }
  r = {high, high, low, low, kicker};
  return true;
}

// Must follow the two-pair and three-of-a-kind tests, or the remaining places could take equal
// ranks. Missing cards leave kickers of 0.
bool FindPair(const SortedCards& s, Ranks5& r) {
  for (int p = 14; p >= 2; p--) {
    if (s.count[p] != 2) continue;
    r = {p, p, 0, 0, 0};
    int k = 2;
    for (int i = 0; i < 7 && k < 5; i++)
      if (s.ranks[i] != p) r[k++] = s.ranks[i];
    return true;
  }
  return false;
}

int SevenCardValue(const THoleCards& cards, bool sixPlus) {
  SortedCards s = SortCards(cards);
  Ranks5 r{};
  auto value = [&r](int category) { return MakeHandValue(category, r[0], r[1], r[2], r[3], r[4]); };
  if (FindStraightFlush(s, sixPlus, r)) return value(hcStraightFlush);
  if (FindFourOfAKind(s, r)) return value(hcFourOfAKind);
  // 6+ ranks the flush above the full house, hence the swapped category numbers. Seven distinct
  // cards never hold both: a full house needs three cards outside the flush suit, and five suited
  // cards leave only two.
  if (sixPlus) {
    if (FindFlush(s, r)) return value(7);
    if (FindFullHouse(s, r)) return value(6);
  } else {
    if (FindFullHouse(s, r)) return value(hcFullHouse);
    if (FindFlush(s, r)) return value(hcFlush);
  }
  if (FindStraight(s.ranks, sixPlus, r)) return value(hcStraight);
  if (FindThreeOfAKind(s, r)) return value(hcThreeOfAKind);
  if (FindTwoPair(s, r)) return value(hcTwoPair);
  if (FindPair(s, r)) return value(hcPair);
  r = {s.ranks[0], s.ranks[1], s.ranks[2], s.ranks[3], s.ranks[4]};
  return value(hcHighCard);
}

// ---------------------------------------------------------------------------------------------
// Omaha and Courchevel

namespace {

// The ranks of the first `want` cards of a sorted list whose rank differs from a and b; places
// beyond the list (or beyond its cards) stay 0.
template <size_t N>
std::array<int, 3> RanksOtherThan(const std::array<int, N>& codes, int count, int want, int a,
                                  int b = -1) {
  // Equal ranks are not merged, so K K 9 without the nine gives 13, 13. The default b = -1 matches
  // no rank.
  std::array<int, 3> out{};
  int k = 0;
  for (int i = 0; i < count && k < want; i++) {
    int rank = CardRank(codes[i]);
    if (rank != a && rank != b) out[k++] = rank;
  }
  return out;
}

template <size_t N>
int FirstRankOtherThan(const std::array<int, N>& codes, int count, int a, int b = -1) {
  return RanksOtherThan(codes, count, 1, a, b)[0];
}

// The two-plus-three straight test over rank-presence predicates of the two sides.
template <typename InHand, typename OnBoard>
bool OmahaStraightFrom(InHand inHand, OnBoard onBoard, Ranks5& r) {
  for (int top = 14; top >= 5; top--) {
    int handRanks = 0, boardRanks = 0;
    bool all = true;
    for (int k = 0; k < 5 && all; k++) {
      int rank = top - k == 1 ? 14 : top - k;
      bool h = inHand(rank), b = onBoard(rank);
      all = h || b;
      handRanks += h;
      boardRanks += b;
    }
    // A rank held on both sides counts for both and can be played from either, so these two
    // minimums are enough for a two-plus-three split. With 9 8 7 in hand and 10 9 6 on the board
    // the counts are 3 and 3: the hand plays 8 7, the board 10 9 6.
    if (all && handRanks >= 2 && boardRanks >= 3) {
      r = {top, top - 1, top - 2, top - 3, top - 4};
      return true;
    }
  }
  return false;
}

}  // namespace

OmahaCards SortOmaha(const int* hole, int n, const TBoardCards& board) {
  OmahaCards c;
  // At most six hole cards are used. Only the first n places are sorted, and places without a card
  // are left out of the rank counts.
  c.n = std::clamp(n, 0, 6);
  for (int i = 0; i < c.n; i++) c.hole[i] = CardOf(hole[i]);
  for (int i = 0; i < 5; i++) c.board[i] = CardOf(board[i]);
  std::sort(c.hole.begin(), c.hole.begin() + c.n, std::greater<int>());
  std::sort(c.board.begin(), c.board.end(), std::greater<int>());
  for (int i = 0; i < c.n; i++)
    if (int rank = CardRank(c.hole[i])) c.inHand[rank]++;
  for (int code : c.board)
    if (int rank = CardRank(code)) c.onBoard[rank]++;
  return c;
}

int BoardFlushSuit(const OmahaCards& c) {
  int perSuit[5] = {};
  for (int code : c.board) perSuit[CardSuit(code)]++;
  for (int suit = 1; suit <= 4; suit++)
    if (perSuit[suit] >= 3) return suit;
  return 0;
}

void SortFiveDesc(Ranks5& r) { std::sort(r.begin(), r.end(), std::greater<int>()); }

bool OmahaFindStraightFlush(const OmahaCards& c, Ranks5& r) {
  int suit = BoardFlushSuit(c);
  if (suit == 0) return false;
  auto suitedIn = [suit](const int* codes, int count, int rank) {
    for (int i = 0; i < count; i++)
      if (codes[i] == CardCode(rank, suit)) return true;
    return false;
  };
  int handSuited = 0;
  for (int i = 0; i < c.n; i++) handSuited += CardSuit(c.hole[i]) == suit;
  // A shortcut: with fewer than two suited hole cards the straight test would fail on its hand
  // count anyway.
  if (handSuited < 2) return false;
  return OmahaStraightFrom([&](int rank) { return suitedIn(c.hole.data(), c.n, rank); },
                           [&](int rank) { return suitedIn(c.board.data(), 5, rank); }, r);
}

// The kicker comes from the side that still owes a card: the hand after one plus three, the board
// after two plus two. Three in hand with one on the board, or four on the board, is no four of a
// kind, since only two and three cards may be played.
bool OmahaFindFourOfAKind(const OmahaCards& c, Ranks5& r) {
  for (int q = 14; q >= 2; q--) {
    if (c.inHand[q] == 1 && c.onBoard[q] == 3) {
      r = {q, q, q, q, FirstRankOtherThan(c.hole, c.n, q)};
      return true;
    }
    if (c.inHand[q] == 2 && c.onBoard[q] == 2) {
      r = {q, q, q, q, FirstRankOtherThan(c.board, 5, q)};
      return true;
    }
  }
  return false;
}

// The highest three wins, then the highest pair. How the three splits fixes where the pair comes
// from: three on the board need a pair in hand, two need one card from each side, and one needs a
// pair on the board. K 9 in hand with K K 9 on the board is the middle case.
bool OmahaFindFullHouse(const OmahaCards& c, Ranks5& r) {
  for (int t = 14; t >= 2; t--) {
    for (int p = 14; p >= 2; p--) {
      if (p == t) continue;
      bool found = false;
      if (c.onBoard[t] >= 3)
        found = c.inHand[p] >= 2;
      else if (c.onBoard[t] == 2 && c.inHand[t] >= 1)
        found = c.inHand[p] >= 1 && c.onBoard[p] >= 1;
      else if (c.onBoard[t] == 1 && c.inHand[t] >= 2)
        found = c.onBoard[p] >= 2;
      if (found) {
        r = {t, t, t, p, p};
        return true;
      }
    }
  }
  return false;
}

bool OmahaFindFlush(const OmahaCards& c, Ranks5& r) {
  int suit = BoardFlushSuit(c);
  if (suit == 0) return false;
  int k = 0, fromHand = 0, fromBoard = 0;
  for (int i = 0; i < 5 && fromBoard < 3; i++)
    if (CardSuit(c.board[i]) == suit) r[k++] = CardRank(c.board[i]), fromBoard++;
  for (int i = 0; i < c.n && fromHand < 2; i++)
    if (CardSuit(c.hole[i]) == suit) r[k++] = CardRank(c.hole[i]), fromHand++;
  // By now r may hold the board's ranks although the test fails. That does no harm, because each
  // later finder that succeeds, and the high-card case, sets all five places.
  if (fromHand < 2) return false;
  // The two sides were appended one after the other: K 9 7 on the board and A 3 in hand stand as
  // 13 9 7 14 3 until sorted.
  SortFiveDesc(r);
  return true;
}

bool OmahaFindStraight(const OmahaCards& c, Ranks5& r) {
  return OmahaStraightFrom([&](int rank) { return c.inHand[rank] > 0; },
                           [&](int rank) { return c.onBoard[rank] > 0; }, r);
}

// The kickers complete the two-plus-three split: both from the hand, one from each side, or both
// from the board. They cannot pair each other or match t, since full houses and four of a kind
// were tested earlier.
bool OmahaFindThreeOfAKind(const OmahaCards& c, Ranks5& r) {
  for (int t = 14; t >= 2; t--) {
    if (c.onBoard[t] >= 3) {
      r = {t, t, t, CardRank(c.hole[0]), CardRank(c.hole[1])};
      return true;
    }
    if (c.onBoard[t] == 2 && c.inHand[t] >= 1) {
      int a = FirstRankOtherThan(c.hole, c.n, t), b = FirstRankOtherThan(c.board, 5, t);
      r = {t, t, t, std::max(a, b), std::min(a, b)};
      return true;
    }
    if (c.onBoard[t] == 1 && c.inHand[t] >= 2) {
      auto k = RanksOtherThan(c.board, 5, 2, t);
      r = {t, t, t, k[0], k[1]};
      return true;
    }
  }
  return false;
}

// The kicker comes from whichever side has a card left to play. A pair in hand and one on the
// board leave a board card, as do two split pairs; a board pair with a split pair leaves a hole
// card.
bool OmahaFindTwoPair(const OmahaCards& c, Ranks5& r) {
  for (int r1 = 14; r1 >= 2; r1--) {
    for (int r2 = 14; r2 >= 2; r2--) {
      if (r2 == r1) continue;
      int kicker = -1;
      if (c.inHand[r1] >= 2) {
        if (c.onBoard[r2] >= 2) kicker = FirstRankOtherThan(c.board, 5, r2);
      } else if (c.onBoard[r1] >= 2) {
        if (c.inHand[r2] >= 2)
          kicker = FirstRankOtherThan(c.board, 5, r1);
        else if (c.inHand[r2] == 1 && c.onBoard[r2] >= 1)
          kicker = FirstRankOtherThan(c.hole, c.n, r2);
      } else if (c.inHand[r1] >= 1 && c.onBoard[r1] >= 1) {
        if (c.onBoard[r2] >= 2)
          kicker = FirstRankOtherThan(c.hole, c.n, r1);
        else if (c.inHand[r2] >= 1 && c.onBoard[r2] >= 1)
          kicker = FirstRankOtherThan(c.board, 5, r1, r2);
      }
      // -1 means that no split gives these two pairs. A kicker of 0 only means that its card is
      // missing, so it still counts.
      if (kicker >= 0) {
        r = {r1, r1, r2, r2, kicker};
        return true;
      }
    }
  }
  return false;
}

bool OmahaFindPair(const OmahaCards& c, Ranks5& r) {
  for (int p = 14; p >= 2; p--) {
    if (c.onBoard[p] >= 2) {
      r = {p, p, CardRank(c.hole[0]), CardRank(c.hole[1]), FirstRankOtherThan(c.board, 5, p)};
    } else if (c.inHand[p] >= 2) {
      r = {p, p, CardRank(c.board[0]), CardRank(c.board[1]), CardRank(c.board[2])};
    } else if (c.inHand[p] >= 1 && c.onBoard[p] >= 1) {
      auto k = RanksOtherThan(c.board, 5, 2, p);
      r = {p, p, k[0], k[1], FirstRankOtherThan(c.hole, c.n, p)};
    } else {
      continue;
    }
    // Only the kickers are sorted, as they come from both sides; the pair must stay in the first
    // two places.
    std::sort(r.begin() + 2, r.end(), std::greater<int>());
    return true;
  }
  return false;
}

void OmahaHighCard(const OmahaCards& c, Ranks5& r) {
  r = {CardRank(c.hole[0]), CardRank(c.hole[1]), CardRank(c.board[0]), CardRank(c.board[1]),
       CardRank(c.board[2])};
  SortFiveDesc(r);
}

// Unlike a seven-card hand, these cards can hold both a flush and a full house, so the order of
// the tests decides the result.
int OmahaValue(const int* hole, int n, const TBoardCards& board) {
  OmahaCards c = SortOmaha(hole, n, board);
  Ranks5 r{};
  auto value = [&r](int category) { return MakeHandValue(category, r[0], r[1], r[2], r[3], r[4]); };
  if (OmahaFindStraightFlush(c, r)) return value(hcStraightFlush);
  if (OmahaFindFourOfAKind(c, r)) return value(hcFourOfAKind);
  if (OmahaFindFullHouse(c, r)) return value(hcFullHouse);
  if (OmahaFindFlush(c, r)) return value(hcFlush);
  if (OmahaFindStraight(c, r)) return value(hcStraight);
  if (OmahaFindThreeOfAKind(c, r)) return value(hcThreeOfAKind);
  if (OmahaFindTwoPair(c, r)) return value(hcTwoPair);
  if (OmahaFindPair(c, r)) return value(hcPair);
  OmahaHighCard(c, r);
  return value(hcHighCard);
}

// ---------------------------------------------------------------------------------------------
// Lows

int AceLowRank(int code) {
  // A place without a card gives 0, which matches none of the ranks the lows look for.
  int rank = CardRank(CardOf(code));
  return rank == 14 ? 1 : rank;
}

// Takes the lowest ranks first, at most two found only in hand and three found only on the board.
// A 2 3 K in hand with 4 5 8 J Q on the board skips the 3 as a third hand rank and gives 1 2 4 5
// 8.
Ranks5 OmahaLowValue(const int* hole, const TBoardCards& board, int n) {
  n = std::clamp(n, 0, 6);
  Ranks5 low{};
  int taken = 0, handOnly = 0, boardOnly = 0;
  for (int v = 1; v <= 8 && taken < 5; v++) {
    bool inHand = false, onBoard = false;
    for (int i = 0; i < n; i++) inHand |= AceLowRank(hole[i]) == v;
    for (int code : board) onBoard |= AceLowRank(code) == v;
    if (inHand && onBoard) {
      // A shared rank uses up neither limit, because it can be played from whichever side still
      // needs a card.
      low[taken++] = v;
    } else if (inHand) {
      if (handOnly < 2) low[taken++] = v, handOnly++;
    } else if (onBoard) {
      if (boardOnly < 3) low[taken++] = v, boardOnly++;
    }
  }
  // Fifteens lie above any low rank, so the caller recognises a missing low by its last rank being
  // over 8.
  if (taken < 5) return {15, 15, 15, 15, 15};
  return low;
}

int OmahaLowHandValue(const int* hole, int n, const TBoardCards& board) {
  Ranks5 a = OmahaLowValue(hole, board, n);
  if (a[4] > 8) return kNoLow;
  return MakeLowValue(a[0], a[1], a[2], a[3], a[4]);
}

int StudLowValue(const THoleCards& cards) {
  Ranks5 low{};
  int found = 0;
  for (int v = 1; v <= 8 && found < 5; v++) {
    for (int code : cards) {
      if (AceLowRank(code) == v) {
        low[found++] = v;
        // Stops at the first card of this rank, so a pair fills one place only.
        break;
      }
    }
  }
  if (found < 5) return kNoLow;
  return MakeLowValue(low[0], low[1], low[2], low[3], low[4]);
}

// Reorders the ace-low ranks by group size, then by rank, both descending, pads with zeros and
// returns the number of cards. 13 5 5 9 1 9 2 becomes 9 9 5 5 13 2 1, and the result is 7.
int RazzGroupOrder(std::array<int, 7>& ranks) {
  int count[14] = {};
  int c = 0;
  for (int rank : ranks) {
    if (rank >= 1 && rank <= 13) count[rank]++, c++;
  }
  int k = 0;
  for (int group = 4; group >= 1; group--)
    for (int rank = 13; rank >= 1; rank--)
      if (count[rank] == group)
        for (int i = 0; i < group; i++) ranks[k++] = rank;
  while (k < 7) ranks[k++] = 0;
  return c;
}

// Drops the first card of the group order until five are left, so the largest group loses a card
// before any single card goes. Regrouping between drops matters: 9 9 5 5 13 2 1 loses a 9, becomes
// 5 5 13 9 2 1, loses a 5 and ends as 13 9 5 2 1.
int RazzLowValue(std::array<int, 7> ranks) {
  int c = RazzGroupOrder(ranks);
  if (c == 7) {
    ranks[0] = 0;
    c = RazzGroupOrder(ranks);
  }
  if (c == 6) {
    ranks[0] = 0;
    c = RazzGroupOrder(ranks);
  }
  return RazzValueOfGroupOrder(ranks.data(), c);
}

// Expects group order with at least five readable places, zero-filled past c. Straights and
// flushes are not looked for, as they do not count in Razz.
int RazzValueOfGroupOrder(const int* i, int c) {
  if (c == 0) return 0;
  int category = 1;
  // The checks on c keep the padding from being taken for equal cards: with c = 2, 5 5 0 0 0 would
  // otherwise pass as two pairs. Larger groups are tested first because the later tests would
  // match them too.
  if (c > 3 && i[0] == i[3])
    category = 8;
  else if (c > 4 && i[0] == i[2] && i[3] == i[4])
    category = 7;
  else if (c > 2 && i[0] == i[2])
    category = 4;
  else if (c > 3 && i[0] == i[1] && i[2] == i[3])
    category = 3;
  else if (c > 1 && i[0] == i[1])
    category = 2;
  return MakeHandValue(category, i[0], i[1], i[2], i[3], i[4]);
}

}  // namespace HandRules
