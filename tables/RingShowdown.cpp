// The end of a cash-table hand: the summary's close, the award of every pot (uncontested, or shown
// down with high and low halves and odd chips), the players' results, and the replay with the
// summary lines of the hand history.
//
// Money: a pot is divided in whole units of MinChip. The low half is half the pot's whole units
// (rounded down); the high half is the rest, so it keeps an odd unit and any part of a chip. Each
// half goes to its winners in equal whole units; the units left over go one each to the winners
// from the first one left of the button on (in Stud and Razz from the bring-in seat on), and a
// part of a chip below one unit goes to the first of them. The shares therefore always add up to
// the pot exactly, which every award checks before a chip moves.
#include <array>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "accounts/AccountsBatch.h"
#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "base/Json.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/GameNames.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/Cards.h"
#include "tables/HandText.h"
#include "tables/SeatRules.h"
#include "tables/TRingGame.h"
#include "tables/UsedCardMasks.h"

namespace {

int ClampSlot(int lang) { return lang < 0 || lang >= kLanguageSlotCount ? 0 : lang; }

// The board's cards joined by " " (the history's showdown line), in place.
class BoardText {
 public:
  explicit BoardText(const TBoardCards& board) {
    for (int card : board) {
      if (card == kNoCard) continue;
      const std::string_view letters = CardTextView(card);
      if (size_ > 0) text_[size_++] = ' ';
      std::memcpy(text_ + size_, letters.data(), letters.size());
      size_ += letters.size();
    }
  }
  operator std::string_view() const { return std::string_view(text_, size_); }

 private:
  char text_[3 * std::tuple_size_v<TBoardCards>];
  size_t size_ = 0;
};

// CardListText of a hand, in place.
class CardsText {
 public:
  explicit CardsText(const THoleCards& cards) : size_(static_cast<size_t>(WriteCardListText(text_, cards) - text_)) {}
  operator std::string_view() const { return std::string_view(text_, size_); }

 private:
  char text_[kCardListTextMax];
  size_t size_;
};

bool HoldsCards(const TRingGameSeat& seat) { return seat.Cards[0] > 0; }

// A pot's name in a slot: the one pot, the main pot, or a side pot with its number (written into
// scratch); each whole, or its high or low half.
enum class PotHalf { Whole, High, Low };
std::string_view PotNameView(PotHalf half, int pots, int pot, int lang, std::string& scratch) {
  using namespace LangVars;
  const TLangVar* one = half == PotHalf::High ? DealerPotHi : half == PotHalf::Low ? DealerPotLo : DealerPot;
  const TLangVar* main = half == PotHalf::High  ? DealerMainPotHi
                         : half == PotHalf::Low ? DealerMainPotLo
                                                : DealerMainPot;
  const TLangVar* side = half == PotHalf::High  ? DealerSidePotHi
                         : half == PotHalf::Low ? DealerSidePotLo
                                                : DealerSidePot;
  const int slot = ClampSlot(lang);
  if (pots <= 1) return one->View(slot);
  if (pot <= 1) return main->View(slot);
  scratch.assign(side->View(slot));
  scratch += ' ';
  scratch += IntText(pot - 1);
  return scratch;
}

// An amount as text in place, for a line that is filled from it at once; with sign, "+" before a
// result of 0 or more, as the summary and the replay show it.
class AmountText {
 public:
  explicit AmountText(TMoney amount, bool sign = false) {
    char* p = text_;
    if (sign && amount >= TMoney()) *p++ = '+';
    size_ = static_cast<size_t>(WriteMoneyText(p, amount) - text_);
  }
  operator std::string_view() const { return std::string_view(text_, size_); }

 private:
  char text_[kMoneyTextMax + 1];
  size_t size_;
};

}  // namespace

// --- Pot names

std::string TRingGame::PotName(int PotNumber, int Language) {
  std::string scratch;
  return std::string(PotNameView(PotHalf::Whole, NPot, PotNumber, Language, scratch));
}

std::string TRingGame::PotNameHi(int PotNumber, int Language) {
  std::string scratch;
  return std::string(PotNameView(PotHalf::High, NPot, PotNumber, Language, scratch));
}

std::string TRingGame::PotNameLo(int PotNumber, int Language) {
  std::string scratch;
  return std::string(PotNameView(PotHalf::Low, NPot, PotNumber, Language, scratch));
}

// --- Summary close

void TRingGame::SummaryClose() {
  SendSuspendChatPacket(TableID(), Kind(), false);
  const int seats = Seats();
  // Only a showdown reads hand values, and only of the hands still held: one hand left wins
  // every pot without them.
  int holding = 0;
  for (int s = 1; s <= seats; ++s)
    if (HoldsCards(Seat[s])) ++holding;
  // The values in a loop of their own: each is a lookup in a large table that is mostly out of
  // the cache, and with nothing between them the seats' lookups overlap.
  for (int s = 1; s <= seats; ++s) {
    const bool valued = holding > 1 && HoldsCards(Seat[s]);
    HV.High[1][s] = valued ? HighHandValue(s, 1) : 0;
    HV.Low[1][s] = valued ? LowHandValue(s, 1) : kNoLow;
  }
  // The text is read in place into the seat's kept strings: slot 0's alone while no translation
  // is in use (it stands for every slot), else each slot's.
  const bool translated = LanguageSlotsInUse();
  for (int s = 1; s <= seats; ++s) {
    TRingGameSeat& seat = Seat[s];
    HV.Described[1][s] = true;
    HV.Described[2][s] = true;
    HV.Won[s] = false;
    if (!seat.Summary.Cards.empty()) {
      seat.Summary.Cards += "]";
      seat.Summary.ShowCards += "]";
    }
    TSummaryRec& gone = Vacated[s].Summary;
    if (!gone.Cards.empty()) {
      gone.Cards += "]";
      gone.ShowCards += "]";
    }
    if (!HoldsCards(seat)) continue;
    seat.Summary.OneAction = !translated;
    for (int lang = 0; lang < (translated ? kLanguageSlotCount : 1); ++lang)
      seat.Summary.Action[static_cast<size_t>(lang)].assign(LangVars::HHWithoutShowdown->View(lang));
  }
}

// --- Pot award

bool TRingGame::AwardPots() {
  const int seats = Seats();
  const int runs = HV.Twice ? 2 : 1;
  // The hand's totals are the sums of its pots as they are decided.
  HV.Total = TMoney();
  HV.Rake = TMoney();
  for (int s = 1; s <= 10; ++s) Seat[s].Awarded = TMoney();
  // Every pot is decided before any of it is told: the stacks after the award are stored first, so
  // a kill before the store undoes a hand nobody has seen the result of, and one after it cannot.
  for (int run = 1; run <= runs; ++run) {
    if (run == 2)
      for (int s = 1; s <= seats; ++s) {
        const bool valued = HoldsCards(Seat[s]);
        HV.High[2][s] = valued ? HighHandValue(s, 2) : 0;
        HV.Low[2][s] = valued ? LowHandValue(s, 2) : kNoLow;
      }
    for (int pot = NPot; pot >= 1; --pot) DecidePot(run, pot);
  }
  // A table that must close while it waits for the store tells nothing of the hand.
  if (!StoreHandBooks()) return false;
  // The hand stands from here: its lines reach the file before any of the award is shown, so that
  // a kill after a player saw it leaves its record with the result.
  HistoryWriteThrough(true);
  const bool told = [&] {
    for (int run = 1; run <= runs; ++run) {
      if (run == 2) SecondRunHistory();
      for (int pot = NPot; pot >= 1; --pot)
        if (!AwardPot(run, pot)) return false;
    }
    return true;
  }();
  HistoryWriteThrough(false);
  return told;
}

bool TRingGame::StoreHandBooks() {
  // From here a seat's stake is its chips and what the award still owes it.
  HandInPlay = false;
  return SettleHandBooks();
}

void TRingGame::SplitShares(TMoney Amount, const RangeArray<bool, 1, 10>& Winners, int StartSeat, bool Low) {
  const int seats = Seats();
  int count = 0;
  for (int s = 1; s <= seats; ++s)
    if (Winners[s]) ++count;
  if (count == 0 || Amount <= TMoney()) return;
  const TMoney unit = MinChip > TMoney() ? MinChip : TMoney::FromRaw(1);
  const int64_t units = Amount.Raw() / unit.Raw();
  const TMoney fraction = Amount - unit * units;
  const TMoney each = unit * (units / count);
  int64_t odd = units % count;
  for (int s = 1; s <= seats; ++s)
    if (Winners[s]) (Low ? Seat[s].LoShare : Seat[s].Share) += each;
  // The first winner after StartSeat takes the part of a chip and the first odd unit, the next
  // winners one odd unit each.
  int seat = StartSeat >= 1 && StartSeat <= seats ? StartSeat : seats;
  bool first = true;
  while (odd > 0 || (first && fraction > TMoney())) {
    seat = seat % seats + 1;
    if (!Winners[seat]) continue;
    TMoney& share = Low ? Seat[seat].LoShare : Seat[seat].Share;
    if (first) share += fraction;
    first = false;
    if (odd > 0) {
      share += unit;
      --odd;
    }
  }
}

void TRingGame::ReturnOrphanPot(int run, int pot) {
  const std::string id = GameID();
  const bool primary = PrimaryCurrency();
  const int seats = Seats();
  TMoney left = Pot[run][pot];
  LogError(LogName() + ": hand " + HandNumber + " pot " + IntText(pot) + " of run " + IntText(run) +
           " has no player holding cards; its " + MoneyText(left) + " goes back to those who put it in");
  bool crashChanged = false;
  int firstSeat = 0;
  for (int s = 1; s <= 10 && left > TMoney(); ++s) {
    TRingGameSeat& seat = Seat[s];
    if (s <= seats && seat.DealtIn && !seat.Player.empty()) {
      TMoney back = seat.PotChips[run][pot];
      if (back > left) back = left;
      if (back > TMoney()) {
        seat.Chips += back;
        left -= back;
      }
      if (firstSeat == 0) firstSeat = s;
    }
    TVacated& gone = Vacated[s];
    if (!gone.DealtIn || gone.Player.empty()) continue;
    TMoney back = gone.PotChips[run][pot];
    if (back > left) back = left;
    if (back <= TMoney()) continue;
    // He has left the table: his part goes back to his account, as a close would give it.
    DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(gone.Player) : nullptr);
    if (!account || account->Deleted() || !account->CanAdd(primary, back) ||
        !HouseAccounts->CanAdd(THouseAccount::Ring, primary, -back)) {
      LogError("Ring game " + id + ": " + MoneyText(back) + " of " + gone.Player +
               " cannot go back to his account; it stays with the players at the table");
      continue;
    }
    {
      AccountsBatch batch;
      account->IncBalanceFor(primary, back, id);
      HouseAccounts->IncBalance(THouseAccount::Ring, primary, -back, gone.Player + " refund " + id);
      // What a close would still owe him is less by as much, stored with the refund.
      LowerCrashLine(gone.Player, back);
      crashChanged = true;
      QueueCrashRow();
    }
    account->SaveAccount();
    gone.PotChips[run][pot] -= back;
    left -= back;
  }
  if (crashChanged) {
    if (SysVars::CrashRecovery->bValue()) WriteCrashFile();
  }
  // What nobody is recorded to have put in (and the part of one who cannot be paid) stays at the
  // table: to the first player dealt in who is still seated, else to any seated player.
  if (left > TMoney() && firstSeat == 0)
    for (int s = 1; s <= seats && firstSeat == 0; ++s)
      if (!Seat[s].Player.empty()) firstSeat = s;
  if (left > TMoney() && firstSeat > 0) {
    Seat[firstSeat].Chips += left;
    left = TMoney();
  }
  Pot[run][pot] = left;
  if (left > TMoney())
    LogError(LogName() + ": " + MoneyText(left) + " of pot " + IntText(pot) + " has nobody to go to");
  for (int s = 1; s <= seats; ++s)
    if (!Seat[s].Player.empty())
      SendActionChipsPacket(id, Kind(), "", Seat[s].Action, Seat[s].Action, 0, s, Seat[s].Chips);
  SetTablePacket();
}

namespace {
// The seats that may win pot n of a hand, in seat order: those holding cards that are in it.
size_t SeatsInPot(const RangeArray<TRingGameSeat, 1, 10>& seat, int seats, int n, std::array<int, 10>& inPot) {
  size_t count = 0;
  for (int s = 1; s <= seats; ++s)
    if (HoldsCards(seat[s]) && seat[s].Pots >= n) inPot[count++] = s;
  return count;
}
}  // namespace

void TRingGame::DecidePot(int r, int n) {
  const int seats = Seats();
  const TMoney amount = Pot[r][n];
  THandValues::TPotDecision& d = HV.Decided[r][n];

  // 3. Totals.
  HV.Total += amount;
  HV.Rake += Raked[r][n];

  // 4. Contributions, and each player's part of the pot's rake (by the equal and the proportional
  // method), stored with the hand.
  for (int s = 1; s <= 10; ++s) {
    if (s <= seats && Seat[s].DealtIn) d.Contributions += Seat[s].PotChips[r][n];
    if (Vacated[s].DealtIn) d.Contributions += Vacated[s].PotChips[r][n];
  }
  if (Raked[r][n] > TMoney())
    for (int s = 1; s <= 10; ++s) {
      if (s <= seats && Seat[s].DealtIn)
        CreditPlayerRake(Seat[s].Player, Dealt, Raked[r][n], Seat[s].PotChips[r][n], d.Contributions);
      else if (Vacated[s].DealtIn)
        CreditPlayerRake(Vacated[s].Player, Dealt, Raked[r][n], Vacated[s].PotChips[r][n], d.Contributions);
    }

  // 6. Who may win it.
  std::array<int, 10> inPot{};
  const size_t count = SeatsInPot(Seat, seats, n, inPot);
  const std::span<const int> eligible(inPot.data(), count);
  if (count == 0) {
    // The betting round never leaves a pot without a player holding cards; should it happen, the
    // chips are not lost with the pot.
    if (amount > TMoney()) ReturnOrphanPot(r, n);
    return;
  }
  if (count == 1) {
    // 7. Uncontested.
    d.High[inPot[0]] = amount;
    d.HighWinners = 1;
    HV.Won[inPot[0]] = true;
    if (r == 1) HV.PotWinner[n][inPot[0]] = true;
  } else {
    // 15. The best hands.
    const bool razz = IsRazz(), hiLo = IsHiLo();
    int bestHigh = 0, bestLow = kNoLow;
    for (const int s : eligible) {
      if (HV.High[r][s] > bestHigh) bestHigh = HV.High[r][s];
      if (HV.Low[r][s] < bestLow) bestLow = HV.Low[r][s];
    }
    d.LowQualified = bestLow != kNoLow;
    // 16. The halves, in whole chips.
    const TMoney unit = MinChip > TMoney() ? MinChip : TMoney::FromRaw(1);
    TMoney highHalf = amount, lowHalf;
    if (razz) {
      highHalf = TMoney();
      lowHalf = amount;
    } else if (d.LowQualified) {
      lowHalf = unit * ((amount.Raw() / unit.Raw()) / 2);
      highHalf = amount - lowHalf;
    }
    // Odd chips: from the button on in flop games, from the bring-in seat on in Stud and Razz.
    const int oddStart = Is7Card() ? (BringInPos > 1 ? BringInPos - 1 : seats) : Dealer;
    for (int s = 1; s <= 10; ++s) {
      Seat[s].Share = TMoney();
      Seat[s].LoShare = TMoney();
    }
    // 17. and 19. High, then low.
    RangeArray<bool, 1, 10> high{}, low{};
    for (const int s : eligible) {
      if (!razz && HV.High[r][s] == bestHigh) {
        high[s] = true;
        ++d.HighWinners;
      }
      if ((hiLo || razz) && d.LowQualified && HV.Low[r][s] == bestLow) {
        low[s] = true;
        ++d.LowWinners;
      }
    }
    if (!razz) SplitShares(highHalf, high, oddStart, false);
    if ((hiLo || razz) && d.LowQualified) SplitShares(lowHalf, low, oddStart, true);
    for (const int s : eligible) {
      d.High[s] = Seat[s].Share;
      d.Low[s] = Seat[s].LoShare;
    }
  }
  // Every award adds up to its pot: a share computed wrong stops the hand before anything is
  // stored or told (the close then gives every stake of the hand back).
  TMoney shares;
  for (const int s : eligible) {
    const TMoney won = d.High[s] + d.Low[s];
    if (won <= TMoney()) continue;
    shares += won;
    Seat[s].Awarded += won;
    HV.Won[s] = true;
    if (r == 1 && (d.High[s] > TMoney() || (IsRazz() && d.Low[s] > TMoney()))) HV.PotWinner[n][s] = true;
  }
  if (shares != amount)
    throw std::logic_error("Pot award of " + MoneyText(amount) + " shares out " + MoneyText(shares) + " at " + TableID());
}

// The award as decided (and stored): told, shown down and moved onto the stacks.
bool TRingGame::AwardPot(int r, int n) {
  const std::string& id = TableID();
  const int seats = Seats();
  const TMoney amount = Pot[r][n];
  const THandValues::TPotDecision& d = HV.Decided[r][n];
  // A seat's won part of the pot leaves the award's debt as it reaches its chips.
  auto moveOnto = [](TRingGameSeat& seat, TMoney won) {
    seat.Chips += won;
    seat.Awarded -= won;
  };

  // 5. The list of contributions, written in place: room for every name and amount first, cut to
  // what was written.
  std::string& list = AwardList_;
  std::array<const std::string*, 11> players{};
  std::array<TMoney, 11> chipsOf{};
  size_t room = 0;
  for (int s = 1; s <= 10; ++s) {
    const TRingGameSeat& seat = Seat[s];
    const TVacated& gone = Vacated[s];
    const size_t i = static_cast<size_t>(s);
    if (s <= seats && seat.DealtIn) {
      players[i] = &seat.Player;
      chipsOf[i] = seat.PotChips[r][n];
    } else if (gone.DealtIn) {
      players[i] = &gone.Player;
      chipsOf[i] = gone.PotChips[r][n];
    }
    if (players[i]) room += players[i]->size() + 4 + kMoneyTextMax;
  }
  list.resize(room);
  char* to = list.data();
  for (size_t i = 1; i <= 10; ++i) {
    if (!players[i]) continue;
    if (to != list.data()) {
      *to++ = ',';
      *to++ = ' ';
    }
    std::memcpy(to, players[i]->data(), players[i]->size());
    to += players[i]->size();
    *to++ = ':';
    *to++ = ' ';
    to = WriteMoneyText(to, chipsOf[i]);
  }
  list.resize(static_cast<size_t>(to - list.data()));
  const AmountText rakeText(Raked[r][n]), potText(d.Contributions);

  // 6. Who may win it: the seats in order (the steps below go through these alone; nobody else
  // gets a share).
  std::array<int, 10> inPot{};
  const size_t count = SeatsInPot(Seat, seats, n, inPot);
  const std::span<const int> eligible(inPot.data(), count);
  const int only = count > 0 ? inPot[0] : 0;
  // (A pot nobody holding cards was in went back to its owners when it was decided.)
  if (count == 0) return true;

  if (count == 1) {
    // 7. to 11. Uncontested.
    TRingGameSeat& winner = Seat[only];
    std::string potName;
    if (PlainLines())
      HistoryLineAllSlots(LangVars::DealerWins,
                          {winner.Player, PotNameView(PotHalf::Whole, NPot, n, 0, potName), AmountText(amount)});
    else
      DealerLine(
          [this, player = winner.Player, n, amountText = MoneyText(amount)](int lang) {
            return LangVars::DealerWins->Fill(lang, {player, PotName(n, lang), amountText});
          },
          true);
    HistoryLine(LangVars::HHRakePlayers, {rakeText, potText, list});
    // A tournament player who sits out keeps his cards hidden: nobody is there to answer.
    if (!winner.Show && !winner.Muck && !(Terms().DealSittingOut && winner.SitoutStart != 0)) {
      winner.Button.clear();
      SendButtonsPacket(winner.Player, id, Kind(), "Muck", "", "Show", "", false, TMoney(), TMoney(), TMoney(), TMoney(),
                        TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), 0);
      const uint32_t start = ClockTick32();
      while (ClockTick32() - start < 4000) {
        if (!Delay(10)) {
          SendHistory();
          return false;
        }
        if (winner.Button == "Muck") {
          winner.Muck = true;
          break;
        }
        if (winner.Button == "Show") {
          winner.Show = true;
          SetTablePacket();
          const THoleCards shown = HideMaskedCards(winner.Cards, winner.ShowMask);
          const std::string shownText = CardListText(shown);
          winner.Summary.ShowCards = shownText;
          SendCardsPacket(id, Kind(), shown, Com7, only);
          DealerLine(LangVars::DealerShows, {winner.Player, shownText});
          if (!Delay(2000)) {
            SendHistory();
            return false;
          }
          break;
        }
      }
      SendClearPacket(winner.Player, id, Kind());
    }
    SendPotAwardPacket(id, Kind(), n, r, "Seat" + IntText(only) + "=" + MoneyText(amount));
    PlainWait(500);
    moveOnto(winner, amount);
    Pot[r][n] = TMoney();
    SetTablePacket();
    SendActionChipsPacket(id, Kind(), "", winner.Action, winner.Action, 0, only, winner.Chips);
    if (!Delay(500)) {
      SendHistory();
      return false;
    }
    return true;
  }

  // 12. to 22. Showdown.
  const bool razz = IsRazz(), hiLo = IsHiLo(), sixPlus = IsHoldem6(), sevenCard = Is7Card();
  const bool lowQualified = d.LowQualified;
  const TBoardCards board = SeatRules::RunBoard(Board, r);
  SetHandEnds(LangVars::HHEndShowdown);
  std::string potName;  // a side pot's name, for the lines of slot 0
  if (!LanguageSlotsInUse()) {
    const std::string_view name = PotNameView(PotHalf::Whole, NPot, n, 0, potName);
    if (sevenCard)
      HistoryLineAllSlots(LangVars::HHShowDown7, {name});
    else
      HistoryLineAllSlots(LangVars::HHShowDown, {name, BoardText(board)});
  } else {
    HistoryLine([this, n, sevenCard, boardText = sevenCard ? std::string() : std::string(BoardText(board))](int lang) {
      return sevenCard ? LangVars::HHShowDown7->Fill(lang, {PotName(n, lang)})
                       : LangVars::HHShowDown->Fill(lang, {PotName(n, lang), boardText});
    });
  }
  // 13. Every hand still held is turned up.
  for (int s = 1; s <= seats; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (!HoldsCards(seat)) continue;
    seat.Show = true;
    seat.Summary.ShowCards.clear();
    AppendCardListText(seat.Summary.ShowCards, seat.Cards);
    SendCardsPacket(id, Kind(), seat.Cards, Com7, s);
  }
  SetTablePacket();
  if (!Delay(500)) {
    SendHistory();
    return false;
  }

  // 14. Each hand is described once a run, in the first pot it may win.
  TLangSlots shows;  // refilled for each hand, its buffers kept
  std::string hiText, loText;  // a hi-lo hand's halves
  for (const int s : eligible) {
    if (!HV.Described[r][s]) continue;
    TRingGameSeat& seat = Seat[s];
    HV.Described[r][s] = false;
    const int high = HV.High[r][s], low = HV.Low[r][s];
    const CardsText cards(seat.Cards);
    // Without translations slot 0's texts serve every slot (the summary keeps slot 0's alone);
    // nobody watching either, slot 0's line goes straight into the history.
    const int slots = LanguageSlotsInUse() ? kLanguageSlotCount : 1;
    const bool direct = slots == 1 && !TableHasViewers(id, Kind());
    TSummaryRec& summary = seat.Summary;
    if (slots > 1 && summary.OneAction) {
      // Every slot is written from here: each takes the text that stood for it so far.
      for (size_t i = 1; i < static_cast<size_t>(kLanguageSlotCount); ++i) summary.Action[i] = summary.Action[0];
      summary.OneAction = false;
    }
    for (int lang = 0; lang < slots; ++lang) {
      const size_t i = static_cast<size_t>(lang);
      auto show = [&](const TLangVar* text, std::initializer_list<std::string_view> values) {
        if (direct)
          HistoryLineAllSlots(text, values);
        else
          text->FillInto(shows[i], lang, values);
      };
      // The hand in words is written into the seat's summary (after the first run's, " | " between).
      std::string& action = summary.Action[i];
      if (r == 1)
        action.clear();
      else
        action += " | ";
      const size_t at = action.size();
      if (hiLo) {
        hiText.clear();
        loText.clear();
        AppendHandDescription(hiText, high, true, sixPlus, lang);
        AppendLowHandDescription(loText, low, lang);
        LangVars::HHShowdownHiLo->AppendFill(action, lang, {hiText, loText});
        show(LangVars::DealerShowsHandHiLo, {seat.Player, cards, hiText, loText});
      } else if (razz) {
        AppendLowHandDescription(action, low, lang);
        show(LangVars::DealerShowsHandRazz, {seat.Player, cards, std::string_view(action).substr(at)});
      } else {
        AppendHandDescription(action, high, true, sixPlus, lang);
        show(LangVars::DealerShowsHand, {seat.Player, cards, std::string_view(action).substr(at)});
      }
    }
    if (slots == 1) summary.OneAction = true;
    summary.Showdown = true;
    if (!direct) {
      if (slots == 1)
        DealerLineAllSlots(shows[0], false);
      else
        DealerLine(shows, false);
    }
    if (!Delay(500)) {
      SendHistory();
      return false;
    }
  }

  // From here to the award's packet nothing waits: whether anyone watches is read once. Nobody
  // watching and no translation, a line is slot 0's alone (PlainLines).
  const bool viewers = TableHasViewers(id, Kind());
  const bool plain = !viewers && !LanguageSlotsInUse();

  // The shares as they were decided.
  for (int s = 1; s <= 10; ++s) {
    Seat[s].Share = d.High[s];
    Seat[s].LoShare = d.Low[s];
  }

  // 17. and 18. High.
  if (!razz) {
    const int w = d.HighWinners;
    for (const int s : eligible) {
      const TRingGameSeat& seat = Seat[s];
      if (seat.Share <= TMoney()) continue;
      if (plain) {
        HistoryLineAllSlots(w == 1 ? LangVars::DealerWinsHand : LangVars::DealerSplits,
                            {seat.Player,
                             PotNameView(lowQualified ? PotHalf::High : PotHalf::Whole, NPot, n, 0, potName),
                             AmountText(seat.Share), HandCategoryView(HV.High[r][s], 0, sixPlus)});
        continue;
      }
      DealerLine(
          [this, w, n, lowQualified, sixPlus, player = seat.Player, share = MoneyText(seat.Share),
           high = HV.High[r][s]](int lang) {
            return (w == 1 ? LangVars::DealerWinsHand : LangVars::DealerSplits)
                ->Fill(lang, {player, lowQualified ? PotNameHi(n, lang) : PotName(n, lang), share,
                              HandCategoryName(high, lang, sixPlus)});
          },
          true);
    }
  }

  // 19. Low.
  if (hiLo || razz) {
    if (!lowQualified) {
      DealerLine(LangVars::DealerNoLow, {}, true);
    } else {
      const int w = d.LowWinners;
      for (const int s : eligible) {
        const TRingGameSeat& seat = Seat[s];
        if (seat.LoShare <= TMoney()) continue;
        if (plain) {
          HistoryLineAllSlots(w == 1 ? LangVars::DealerWinsHand : LangVars::DealerSplits,
                              {seat.Player, PotNameView(razz ? PotHalf::Whole : PotHalf::Low, NPot, n, 0, potName),
                               AmountText(seat.LoShare), LowHandDescription(HV.Low[r][s], 0)});
          continue;
        }
        DealerLine(
            [this, w, n, razz, player = seat.Player, share = MoneyText(seat.LoShare), low = HV.Low[r][s]](int lang) {
              return (w == 1 ? LangVars::DealerWinsHand : LangVars::DealerSplits)
                  ->Fill(lang, {player, razz ? PotName(n, lang) : PotNameLo(n, lang), share,
                                LowHandDescription(low, lang)});
            },
            true);
      }
    }
  }

  // 20.
  HistoryLine(LangVars::HHRakePlayers, {rakeText, potText, list});

  // 21. The award, with the winning cards lit (for the viewers alone).
  const bool highlight = SysVars::HandHighlight->bValue();
  std::string lines;
  for (int s = 1; s <= seats && viewers; ++s) {
    const TRingGameSeat& seat = Seat[s];
    const TMoney won = seat.Share + seat.LoShare;
    if (won <= TMoney()) continue;
    if (!lines.empty()) lines += "\r\n";
    lines += "Seat" + IntText(s) + "=" + MoneyText(won);
    if (!highlight || (seat.Share <= TMoney() && !razz)) continue;
    std::string mask;
    if (razz)
      mask = RazzUsedCardMask(seat.Cards, Com7, HV.Low[r][s]);
    else if (IsStud())
      mask = StudUsedCardMask(seat.Cards, Com7, HV.High[r][s]);
    else if (IsOmaha() || IsCourchevel())
      mask = OmahaUsedCardMask(board, seat.Cards.data(), OmahaCardCount(), HV.High[r][s]);
    else
      mask = HoldemUsedCardMask(board, seat.Cards[0], seat.Cards[1], HV.High[r][s], sixPlus);
    lines += "\r\nMask" + IntText(s) + "=" + JsonQuote(mask);
  }
  if (viewers) SendPotAwardPacket(id, Kind(), n, r, lines);
  PlainWait(500);

  // 22. The chips move.
  Pot[r][n] = TMoney();
  for (int s = 1; s <= seats; ++s) {
    TRingGameSeat& seat = Seat[s];
    const TMoney won = seat.Share + seat.LoShare;
    if (won <= TMoney()) continue;
    moveOnto(seat, won);
    SendActionChipsPacket(id, Kind(), "", seat.Action, seat.Action, 0, s, seat.Chips);
  }
  SetTablePacket();
  const int seconds = SysVars::ShowdownSeconds->iValue();
  (void)Delay(static_cast<uint32_t>(seconds < 0 ? 0 : seconds > 15 ? 15 : seconds) * 1000u);
  return true;
}

// --- Results

void TRingGame::HandResults() {
  const int seats = Seats();
  for (int s = 1; s <= seats; ++s) {
    TRingGameSeat& seat = Seat[s];
    if (HV.Won[s]) ++seat.Wins;
    if (seat.Hands > 0) {
      const TMoney net = seat.Chips - seat.LastChips - seat.Added;
      seat.Summary.Net = net;
      seat.Net += net;
      seat.Added = TMoney();
    }
    if (StatsAtResults()) SendPlayerStats(s);
  }
}

// --- Replay and summary

bool TRingGame::ReplayAndSummary() {
  const int seats = Seats();
  const bool sevenCard = Is7Card();
  // Only the Replay packet reads the record: nobody watching, only the summary lines are made.
  const bool replay = TableHasViewers(GameID(), Kind());
  // 24.
  if (replay) {
    ClearReplayRec(Replay);
    Replay.Hand = HandNumber;
    const std::string game = CurrentGame();
    const bool translated = LanguageSlotsInUse();
    for (int lang = 0; lang < kLanguageSlotCount; ++lang)
      Replay.Game[static_cast<size_t>(lang)] = translated || lang == 0 ? GameTypeText(game, lang) : Replay.Game[0];
  }
  LangVars::HHSummary->AppendFill(OpenHistoryLine(), 0, {});
  CloseHistoryLine();

  // 25. The board, and the cards that would have come (the rabbit).
  std::string board, rabbit, board2;
  if (!sevenCard) {
    const int deckSize = IsHoldem6() ? 36 : 52;
    for (size_t i = 0; i < 5; ++i) {
      if (Board[i] != kNoCard) {
        board.append(CardTextView(Board[i])).push_back(' ');
      } else if (CardPtr >= 1 && CardPtr <= deckSize) {
        // A rabbit is only shown: a deck dealt out leaves it shorter, never stops the hand.
        rabbit.append(CardTextView(DealCard())).push_back(' ');
      }
    }
    if (replay) Replay.Board = StripBrackets(board);
    if (HV.Twice) {
      for (size_t i = 5; i < 10; ++i) board2.append(CardTextView(Board[i])).push_back(' ');
      if (replay) Replay.Board2 = StripBrackets(board2);
    }
  }

  // 26.
  if (replay) {
    Replay.Dealer = sevenCard ? 0 : Dealer;
    Replay.BringIn = sevenCard ? BringInPos : 0;
    Replay.Pots = NPot;
    Replay.Total = HV.Total;
    Replay.Rake = HV.Rake;
  }

  // 27.
  std::string boards = Bracketed(Trim(board));
  if (HV.Twice) boards += Bracketed(Trim(board2));
  LangVars::HHSummaryStats->AppendFill(OpenHistoryLine(), 0,
                                       {boards, Bracketed(Trim(rabbit)), IntText(HV.Players), IntText(NPot),
                                        AmountText(HV.Total), AmountText(HV.Rake), HandEnds[0]});
  CloseHistoryLine();

  // 28. One line a seat.
  for (int s = 1; s <= seats; ++s) {
    if (replay) Replay.Seat[s] = s;
    const TRingGameSeat& seat = Seat[s];
    const TVacated& gone = Vacated[s];
    const TSummaryRec* summary = nullptr;
    const std::string* name = nullptr;
    // The seat's entry of the replay: the one who sits there, or the one who played it and left.
    auto keep = [&](const std::string& player, TMoney stack, const auto& avatar, const auto& avatarCrc) {
      if (!replay) return;
      Replay.Name[s] = player;
      Replay.Stack[s] = stack;
      Replay.Avatar[s] = avatar;
      Replay.AvatarCrc[s] = avatarCrc;
    };
    if (!seat.Summary.Cards.empty()) {
      summary = &seat.Summary;
      name = &seat.Player;
      keep(seat.Player, seat.LastChips, seat.Avatar, seat.AvatarCrc);
    } else if (!gone.Summary.Cards.empty()) {
      summary = &gone.Summary;
      name = &gone.Player;
      keep(gone.Player, gone.Stack, gone.Avatar, gone.AvatarCrc);
    } else {
      if (!seat.Player.empty()) keep(seat.Player, seat.LastChips, seat.Avatar, seat.AvatarCrc);
      continue;
    }
    const AmountText net(summary->Net, true);
    if (replay) {
      Replay.Cards[s] = StripBrackets(summary->ShowCards);
      for (int lang = 0; lang < kLanguageSlotCount; ++lang) {
        std::string& action = Replay.Action[static_cast<size_t>(lang)][s];
        const std::string& text = summary->ActionIn(lang);
        if (lang > 0 && text == summary->Action[0]) {
          action = Replay.Action[0][s];
          continue;
        }
        action.clear();
        action.append("(").append(net).append(") ").append(text);
      }
    }
    const bool showdown = summary == &seat.Summary && summary->Showdown;
    // Written in place, the seat's cards and action after the filled text.
    std::string& line = OpenHistoryLine();
    LangVars::HHSeat->AppendFill(line, 0, {IntText(s), *name, net});
    line += ' ';
    line += summary->Cards;
    line += ' ';
    if (showdown) line += "Showdown with ";
    line += summary->Action[0];
    CloseHistoryLine();
  }
  return replay;
}
