// Run it twice: the players' standing choice, the question when betting is over before the river,
// the second board and the split of every pot between the two runs.
#include <string>

#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/Cards.h"
#include "tables/TRingGame.h"

// Lets a hand finish on two boards and divides the pots between them. Standing choices are kept
// per seat and sent to the table; AskRunItTwice checks them first, then polls the seats' buttons
// until the answers or the time limit settle it. Board slots 0 to 4 belong to the first run and 5
// to 9 to the second. HV.TwiceMarker, the number of the first board card the runs do not share,
// must be set before the dealing and history methods run.
void TRingGame::ProcessRunItTwice(const std::string& Player, const std::string& Checked) {
  if (!RunItTwice()) return;
  const int seat = SeatOf(Player);
  if (seat == 0) return;
  {
    TWriteGuard g(Lock);
    Seat[seat].RunTwice = Checked == "Yes";
  }
  SendRunItTwice();
}

void TRingGame::SendRunItTwice() {
  if (!SysVars::RunTwiceIcon->bValue()) return;
  std::string seats = "[";
  for (int i = 1; i <= Seats(); ++i) {
    if (i > 1) seats += ",";
    seats += Seat[i].RunTwice ? "\"Yes\"" : "\"No\"";
  }
  SendRunItTwicePacket(GameID(), Kind(), seats + "]");
  SetTablePacket();
}

// A seat with Cards[0] at 0 is out of the hand and ignored. One standing "no" among the others
// ends the matter without a question.
bool TRingGame::AskRunItTwice(int CardsNeeded) {
  if (IsLimitGame() || IsCapHand() || !RunItTwice()) return false;
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i)
    if (Seat[i].Cards[0] != 0 && !Seat[i].RunTwice) return false;
  const int deckSize = IsHoldem6() ? 36 : 52;
  TLangSlots texts;
  // CardPtr acts as the 1-based position of the next card. With 52 cards and 3 needed, 50 still
  // fits (53 < 53 is false), but 51 is refused.
  if (deckSize + 1 < CardPtr + CardsNeeded) {
    LoadLanguageSlots(texts, LangVars::DealerRunTwiceCards);
    DealerChat(texts);
    return false;
  }
  const std::string id = GameID();
  RangeArray<bool, 1, 10> asked{}, answered{};
  int count = 0;
  for (int i = 1; i <= seats; ++i) {
    if (Seat[i].Cards[0] == 0) continue;
    // Cleared before the question goes out, so an earlier press cannot be read as an answer.
    Seat[i].Button.clear();
    SendButtonsPacket(Seat[i].Player, id, Kind(), "Once", "", "Twice", "", false, TMoney(), TMoney(), TMoney(), TMoney(),
                      TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), 0);
    asked[i] = true;
    ++count;
  }
  LoadLanguageSlots(texts, LangVars::DealerRunTwiceWait);
  DealerChat(texts);
  PlainWait(1000);
  const uint64_t end = ClockMs() + static_cast<uint64_t>(SysVars::RunTwiceSeconds->iValue()) * 1000;
  int twice = 0;
  bool refused = false;
  // The answers are looked at once more after the time is up: those queued in time count, however
  // late the table's thread got to them.
  bool late = false;
  while (!refused && twice < count && !late) {
    late = ClockMs() >= end;
    // On a false return twice is still below count, so the result is no.
    if (!Delay(10)) break;
    for (int i = 1; i <= seats; ++i) {
      // A player who left meanwhile holds no cards any more and no longer counts.
      if (!asked[i] || answered[i] || Seat[i].Cards[0] == 0) continue;
      if (Seat[i].Button == "Once") {
        answered[i] = true;
        refused = true;
      } else if (Seat[i].Button == "Twice") {
        answered[i] = true;
        ++twice;
      }
    }
    int holding = 0;
    for (int i = 1; i <= seats; ++i)
      if (asked[i] && Seat[i].Cards[0] != 0) ++holding;
    if (holding < count) {
      // Those who left are no longer asked: the others' answers decide.
      count = holding;
    }
  }
  // count drops to 0 when all the asked players leave; without this test 0 >= 0 would pass as
  // agreement.
  const bool agreed = !refused && count > 0 && twice >= count;
  for (int i = 1; i <= seats; ++i)
    if (Seat[i].Cards[0] != 0) SendClearPacket(Seat[i].Player, id, Kind());
  LoadLanguageSlots(texts, agreed ? LangVars::DealerRunTwiceYes : LangVars::DealerRunTwiceNo);
  DealerChat(texts);
  return agreed;
}

void TRingGame::SecondBoardValues() {
  for (int i = 1; i <= Seats(); ++i) {
    if (Seat[i].Cards[0] == 0 || !HandHelperWanted(i)) continue;
    const int high = HighHandValue(i, 2);
    const int low = IsHiLo() && high != 0 ? LowHandValue(i, 2) : 0;
    SendHandHelper(i, high, low);
  }
}

void TRingGame::DealSecondBoard() {
  const std::string id = GameID();
  const int marker = HV.TwiceMarker;
  const uint32_t pause = static_cast<uint32_t>(SysVars::AllInPause->iValue()) * 1000;
  // Cards before the marker are copied from the first board, the others dealt. Marker 2 copies
  // Board[0] and deals two cards; marker 4 copies the whole flop, and no flop packet follows.
  for (int p = 1; p <= 3; ++p) Board[static_cast<size_t>(4 + p)] = p < marker ? Board[static_cast<size_t>(p - 1)] : DealCard();
  if (marker < 3) {
    PlainWait(pause);
    SecondBoardValues();
    SendFlopPacket(id, Kind(), 2, Board[5], Board[6], Board[7], IsCourchevel());
  }
  Board[8] = marker < 5 ? DealCard() : Board[3];
  if (marker <= 4) {
    PlainWait(pause);
    SecondBoardValues();
    SendTurnPacket(id, Kind(), 2, Board[8]);
  }
  Board[9] = DealCard();
  PlainWait(pause);
  SecondBoardValues();
  SendRiverPacket(id, Kind(), 2, Board[9]);
}

// Rounds down to whole MinChip units: 7 units give 3, and SplitPotsForTwice leaves the other 4
// with the first run. Without a positive MinChip the raw amount is halved instead.
TMoney TRingGame::SecondHalf(TMoney amount) const {
  if (MinChip <= TMoney()) return TMoney::FromRaw(amount.Raw() / 2);
  const int64_t units = ChipUnits(amount, MinChip);
  return TMoney::FromRaw((units / 2) * MinChip.Raw());
}

// Row 1 keeps what row 2 does not take, so the sum is unchanged. Run it once per hand: a second
// call would overwrite row 2 and lose its money.
void TRingGame::SplitPotsForTwice() {
  auto split = [this](TPotArray& a, int n) {
    const TMoney second = SecondHalf(a[1][n]);
    a[2][n] = second;
    a[1][n] -= second;
  };
  for (int n = 1; n <= NPot && n <= 9; ++n) {
    split(Pot, n);
    split(Raked, n);
    for (int i = 1; i <= 10; ++i) {
      split(Seat[i].PotChips, n);
      split(Vacated[i].PotChips, n);
    }
  }
}

// Uses the marker tests of DealSecondBoard, so the streets written match the packets sent. The
// Courchevel flop line leaves out Board[5].
void TRingGame::SecondRunHistory() {
  const int marker = HV.TwiceMarker;
  HistoryLine(LangVars::HHRunTwice);
  if (marker < 3) {
    std::string flop;
    for (int b = IsCourchevel() ? 6 : 5; b <= 7; ++b) {
      if (!flop.empty()) flop += " ";
      flop += CardText(Board[static_cast<size_t>(b)]);
    }
    HistoryLine(LangVars::HHFlop, {flop});
  }
  if (marker <= 4) HistoryLine(LangVars::HHTurn, {CardText(Board[8])});
  HistoryLine(LangVars::HHRiver, {CardText(Board[9])});
}
