// The cash table's betting round (PlayStreet and the turn of each player with its clock, banks and
// buttons), the click that answers a turn (ProcessButtonClick), and the bets of a round into the
// pots (CollectBets with the uncalled bets given back). No rake is taken here.
//
// Raise bounds (MinRaiseTo and MaxRaiseTo are totals a bet or raise reaches, never increments):
//  - Limit (and stud/razz): a fixed step, the small bet before the turn (stud: before fifth street
//    and until the big bet has been bet), the big bet after; stud's fourth street with an open pair
//    lets the big bet be bet instead. At most three raises a round unless exactly two seats have a
//    bet and StrictLimitCap is off.
//  - Pot Limit: at least the current bet plus the last full raise, at most the pot after the call
//    (current bet + every pot and bet + the call).
//  - No Limit: at least the current bet plus the last full raise, at most all the seat's chips.
//  - Cap Limit: as No Limit, but never past CapLimit over the whole hand (pots + bet); a seat that
//    has reached the cap plays on as if all-in.
//  In the three big-bet forms the minimum raise is the last full raise, and an all-in raise smaller
//  than it does not reopen the betting for the players who have already acted. The raise-count cap
//  belongs to fixed-limit betting only.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/Money.h"
#include "base/MoneyDigits.h"
#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/Cards.h"
#include "tables/SeatRules.h"
#include "tables/TRingGame.h"

namespace {

constexpr TMoney kUnlimited = TMoney::FromRaw(std::numeric_limits<int64_t>::max() / 4);

// The sounds of a turn's ActionChips packet, made once.
const std::string kNoSound, kCheckSound = "Check", kBetSound = "Bet";

bool HoldsCards(const TRingGameSeat& s) { return s.Cards[0] != 0; }

TMoney Min(TMoney a, TMoney b) { return a < b ? a : b; }
TMoney Max(TMoney a, TMoney b) { return a < b ? b : a; }

// What the seat may still put in this hand: its chips, in a Cap Limit hand no more than the cap
// leaves it.
TMoney Room(TRingGame& t, int seat, TMoney cap) {
  const TRingGameSeat& s = t.Seat[seat];
  if (cap <= TMoney()) return s.Chips;
  const TMoney left = cap - t.PotChipsTotal(seat);
  return Min(s.Chips, Max(left, TMoney()));
}

TMoney CapOf(TRingGame& t) { return t.IsCapHand() ? t.CapLimit() : TMoney(); }

// The highest bet of seats 1 to n.
TMoney TopBet(TRingGame& t, int n) {
  TMoney top;
  for (int i = 1; i <= n; ++i) top = Max(top, t.Seat[i].Bet);
  return top;
}

// StreetComplete over seats 1 to n with their highest bet top: every seat still able to bet has
// matched it, and every seat holding cards has had its turn (or fewer than two can still bet).
// Without a cap a seat's room is its chips, so the walk reads only the seats' own fields.
bool StreetDone(TRingGame& t, int n, TMoney cap, TMoney top) {
  int active = 0;
  bool allHadTurn = true;
  if (cap <= TMoney()) {
    // Every turn walks this: the seat's tests are combined without a branch each (folded and
    // all-in seats come in no order a predictor learns); only a bet short of the top leaves early.
    for (int i = 1; i <= n; ++i) {
      const TRingGameSeat& s = t.Seat[i];
      const bool holds = HoldsCards(s);
      const bool live = holds & (s.Chips > TMoney());
      allHadTurn &= !holds | s.HadTurn;
      if (live & (s.Bet != top)) return false;
      active += live;
    }
    return allHadTurn || active < 2;
  }
  for (int i = 1; i <= n; ++i) {
    const TRingGameSeat& s = t.Seat[i];
    if (!HoldsCards(s)) continue;
    if (!s.HadTurn) allHadTurn = false;
    if (Room(t, i, cap) <= TMoney()) continue;
    if (s.Bet != top) return false;
    ++active;
  }
  return allHadTurn || active < 2;
}

}  // namespace

// --- The round

TMoney TRingGame::FixedStep() {
  const TMoney smallBet = HandSettings().SmallBet, bigBet = HandSettings().BigBet;
  if (Is7Card()) return (Street >= 5 || DoubleBet) ? bigBet : smallBet;
  return PreTurn ? smallBet : bigBet;
}

int TRingGame::PlayStreet() {
  const std::string& id = TableID();
  const int n = HandSettings().Seats;
  const TMoney cap = CapOf(*this);
  int holding = 0;
  for (int i = 1; i <= n; ++i)
    if (HoldsCards(Seat[i])) ++holding;
  IsBringIn = CanDoubleBet = DoubleBet = false;

  int start = 0;
  if (Is7Card()) {
    LastRaise = TMoney();
    CurrentBet = TMoney();
    std::vector<THoleCards> cards;
    for (int i = 1; i <= n; ++i) cards.push_back(Seat[i].Cards);
    if (Street == 3) {
      IsBringIn = true;
      auto hasChips = [this](int seat) { return Seat[seat].Chips > TMoney(); };
      BringInPos = IsRazz() ? SeatRules::RazzBringInSeat(cards, hasChips) : SeatRules::StudBringInSeat(cards, hasChips);
      start = BringInPos - 1;
      BringInChosen();
    } else {
      start = (IsRazz() ? SeatRules::LowestShowingSeat(cards) : SeatRules::BestShowingSeat(cards)) - 1;
      if (Street == 4 && IsStud() && !IsHiLo() && SeatRules::AnyOpenPair(cards)) {
        CanDoubleBet = true;
        TLangSlots texts;
        LoadLanguageSlots(texts, LangVars::DealerStudPair);
        DealerChat(texts);
      }
    }
  } else if (IsHoldem6()) {
    LastRaise = CurrentAnte();
    start = Dealer;
    CurrentBet = PreFlop ? CurrentAnte() : TMoney();
  } else {
    LastRaise = CurrentBigBlind();
    if (PreFlop) {
      CurrentBet = CurrentBigBlind();
      start = BBPos;
      if (StraddlePos != 0) {
        CurrentBet = CurrentBigBlind() * 2;
        start = StraddlePos;
      }
    } else {
      CurrentBet = TMoney();
      start = Dealer;
    }
  }
  if (start < 0 || start > n) start = 0;

  for (int i = 1; i <= 10; ++i) Seat[i].HadTurn = false;
  PartialRaise = false;
  NRaises = 0;
  ClearHHList();

  const bool suspendChat = HandSettings().SuspendChatAllIn;
  Turn = start;
  // Whether the round may have ended since it was last looked at: passing a seat out of the hand
  // changes nothing the test reads (its bet stays, its turn is not looked at), so the walk past
  // the folded seats does not repeat it.
  bool changed = true;
  // The highest bet, kept as the bets grow: only a turn of this loop changes a bet in the round.
  TMoney top = TopBet(*this, n);
  while (holding > 1) {
    if (changed && StreetDone(*this, n, cap, top)) break;
    Turn = Turn >= n ? 1 : Turn + 1;  // Turn is 0 to n
    TRingGameSeat& s = Seat[Turn];
    changed = HoldsCards(s);
    if (changed && Room(*this, Turn, cap) > TMoney()) {
      SendNextMove();
      SetTablePacket();
      SendHotSeatPacket(id, Kind(), Turn);
      TMoney added;
      // A tournament deals the players who sit out: they fold at their turn.
      if (s.Status == ssPlaying && !(Terms().DealSittingOut && s.SitoutStart != 0)) {
        added = GetPlayerAction();
      } else {
        // The player left or was sat out: he folds at once.
        HistoryLine(LangVars::HHFolds, {s.Player});
        SendHistory();
        s.Action = paFold;
        added = kFold;
      }
      IsBringIn = false;
      if (HandStopped()) return holding;

      const std::string* sound = &kNoSound;
      if (added >= TMoney()) {
        s.Bet += added;
        top = Max(top, s.Bet);
        SendBetPacket(id, Kind(), Turn, s.Bet);
        if (IsCapHand()) SendCapBanner(Turn);
        if (s.Bet > CurrentBet) CurrentBet = s.Bet;
        s.Chips -= added;
        SendTotalPacket(id, Kind(), PotTotal());
        sound = added.IsZero() ? &kCheckSound : &kBetSound;
      } else {
        if (s.Show) {
          const THoleCards shown = HideMaskedCards(s.Cards, s.ShowMask);
          s.Summary.ShowCards.clear();
          AppendCardListText(s.Summary.ShowCards, shown);
          SendCardsPacket(id, Kind(), shown, Com7, Turn);
          SendActionChipsPacket(id, Kind(), "", s.Action, s.Action, 0, Turn, s.Chips);
          Delay(2000);
          s.Show = false;
        }
        s.Cards.fill(0);
        MarkAddChipsDue();
        SendFoldCardsPacket(s.Player, id, Kind(), true);
        // Without translations slot 0's text serves every slot (OneAction: the others are not
        // copied; every reader takes a slot through ActionIn).
        const int slots = LanguageSlotsInUse() ? kLanguageSlotCount : 1;
        // Filled over the texts' kept buffers (ClearSummary keeps them from hand to hand).
        for (int lang = 0; lang < slots; ++lang)
          LangVars::HHFolded->FillInto(s.Summary.Action[static_cast<size_t>(lang)], lang,
                                       {HandEnd(lang)});
        s.Summary.OneAction = slots == 1;
        SendCardsPacket(id, Kind(), THoleCards{}, Com7, Turn);
        --holding;
      }
      const TPlayerAction old = s.Action;
      if (s.Action != paAllIn) s.Action = paNone;
      if (s.Status == ssSitOut) s.Action = paSit;
      SendActionChipsPacket(id, Kind(), *sound, old, s.Action, 2000, Turn, s.Chips);
      if (s.Chips.IsZero() && suspendChat) SendSuspendChatPacket(id, Kind(), true);
      if (s.Status == ssSitOut) {
        // Timed out during this turn.
        s.SitoutStart = Now();
        SendSitOutButtons(Turn, !Is7Card() && (s.OweSB || s.OweBB));
        SendSitOutPacket(s.Player, id, Kind(), false);
      }
      SetTablePacket();
    }
    Seat[Turn].HadTurn = true;
  }

  CollectBets();

  for (int i = 1; i <= n; ++i) {
    TRingGameSeat& s = Seat[i];
    if (HoldsCards(s)) continue;
    s.Pots = 0;
    if (s.Status == ssRemove && !s.Player.empty()) ProcessUnseatPlayer(s.Player);
  }
  if (OneWithChips())
    for (int i = 1; i <= n; ++i) {
      TRingGameSeat& s = Seat[i];
      if (!HoldsCards(s)) continue;
      s.Show = true;
      // Into the text's kept buffer: an all-in shows the cards again after every round.
      s.Summary.ShowCards.clear();
      AppendCardListText(s.Summary.ShowCards, s.Cards);
      SendCardsPacket(id, Kind(), s.Cards, Com7, i);
    }
  Turn = 0;
  SetTablePacket();
  SendHotSeatPacket(id, Kind(), 0);
  return holding;
}

// --- The turn

TMoney TRingGame::GetPlayerAction() {
  TRingGameSeat& s = Seat[Turn];
  const std::string& id = TableID();
  const std::string player = s.Player;
  const TMoney cap = CapOf(*this);
  const TMoney room = Room(*this, Turn, cap);
  const bool fixedLimit = IsLimitGame() || Is7Card();

  // The amounts of this turn.
  TMoney toCall = Min(Max(CurrentBet - s.Bet, TMoney()), room);
  // The bring-in never asks more than the seat has.
  const TMoney bringIn = IsBringIn ? Min(BringIn(), s.Chips) : TMoney();
  const TMoney maxCall = MaxCallable();
  const TMoney potSize = PotTotal();
  const TMoney allIn = s.Bet + room;

  TMoney minTo, maxTo, bbShown, incShown;
  bool mayRaise = true;
  if (fixedLimit) {
    // A fixed step.
    const TMoney smallBet = HandSettings().SmallBet, bigBet = HandSettings().BigBet;
    minTo = s.Bet + toCall;
    if (Is7Card() && Street == 3 && toCall == BringIn() && LastRaise.IsZero()) minTo = TMoney();
    minTo += FixedStep();
    if (CanDoubleBet) {
      maxTo = Min(Min(minTo - smallBet + bigBet, allIn), maxCall);
      if (minTo > maxTo) minTo = maxTo;
    } else {
      maxTo = Min(allIn, maxCall);
      if (minTo > maxTo) minTo = maxTo;
      else maxTo = minTo;
    }
    if (minTo > maxTo) minTo = maxTo;
    if (NRaises == 3 && !(BetCount() == 2 && !SysVars::StrictLimitCap->bValue())) mayRaise = false;
  } else {
    // The big-bet forms: at least a full raise, at most the pot (Pot Limit) or everything the seat
    // may put in (No Limit, Cap Limit within its cap).
    bbShown = IsHoldem6() ? CurrentAnte() : CurrentBigBlind();
    incShown = bbShown;
    TMoney step = LastRaise;
    if (step <= TMoney()) step = bbShown;
    if (step <= TMoney()) step = TMoney::FromRaw(1);
    minTo = CurrentBet + step;
    maxTo = IsPotLimitGame() ? CurrentBet + potSize + toCall : allIn;
    maxTo = Min(Min(maxTo, allIn), maxCall);
    if (minTo > maxTo) minTo = maxTo;
  }
  // Who may raise: not a player the betting was not reopened for.
  if (PartialRaise && s.HadTurn) mayRaise = false;
  if (!(toCall < minTo - s.Bet)) mayRaise = false;

  // A click sent before the turn began is lost.
  s.Button.clear();
  s.Amount = TMoney();
  s.Show = false;
  s.ShowMask.clear();
  s.Action = paNone;
  s.Reconnect = false;
  s.LastAction = 0;
  // Two Clears a turn: not even looked up per player when nobody could take one.
  auto sendClear = [&] {
    if (PlayerPacketsWanted("Clear")) SendClearPacket(player, id, Kind());
  };
  sendClear();

  // The buttons.
  const std::string_view button1 = IsBringIn ? "Bring" : "Fold";
  const std::string_view button2 = IsBringIn ? "" : (toCall > TMoney() ? "Call" : "Check");
  std::string_view button3, button4;
  if (mayRaise) {
    button3 = (toCall > TMoney() || (PreFlop && !IsBringIn)) ? "Raise" : "Bet";
    if (CanDoubleBet && minTo < maxTo) button4 = button3;
  } else {
    minTo = maxTo = TMoney();
  }
  const Settings& set = HandSettings();
  const bool bankSync = set.BankSync;
  // Nothing the packet shows changes during the turn but the time bank.
  ButtonsOffer offer(id, Kind(), button1, button2, button3, button4, PreFlop, bringIn, toCall, minTo, maxTo,
                     fixedLimit ? maxTo - minTo : incShown, set.SmallestChip, bbShown,
                     fixedLimit ? TMoney() : s.Bet, fixedLimit ? TMoney() : potSize, 0);
  auto sendButtons = [&](int timeBank) {
    offer.TimeBank = timeBank;
    SendButtonsPacket(player, offer);
  };
  // With BankSync the client shows the bank only with the warning.
  sendButtons(bankSync ? 0 : s.TimeBank);

  // The turn on the game clock.
  enum class Act { None, Fold, Call, Bring, Raise, Stop };
  Act act = Act::None;
  TMoney amount;
  const int warning = set.TurnWarning;
  const bool autoCheck = SysVars::AutoCheck->bValue();
  int clock = set.TurnClock;
  bool bankOn = false, discoOn = false, firstReset = true;
  // The clock is read once the turn has to wait for its answer: a command already queued as the
  // turn begins (a bot answers inside the packet that asks it) is taken on the first pass, before
  // any of the turn's time can have gone. A first pass that ends no turn starts the clock.
  bool ticking = false;
  uint32_t tick = 0;
  // The viewers see the whole turn's clock from the moment it starts, not only from the warning.
  auto startClock = [&] {
    tick = ClockTick32();
    ticking = true;
    SendTimeLeftPacket(id, Kind(), Turn, clock, false);
  };
  if (QueueEmpty()) startClock();
  bool firstPass = true;
  auto secondsAct = [&]() {
    SendTimeLeftPacket(id, Kind(), Turn, warning, true);
    TLangSlots texts;
    LoadLanguageSlots(texts, LangVars::DealerSecondsAct, {player, IntText(warning)});
    DealerChat(texts);
  };
  while (act == Act::None) {
    if (!ticking && !firstPass) startClock();
    firstPass = false;
    WaitCommand(100);
    if (ticking && ClockTick32() - tick > 999) {
      --clock;
      tick += 1000;
      if (clock == warning && !bankOn && !discoOn) {
        if (s.TimeBank > 0) sendButtons(s.TimeBank);
        secondsAct();
      }
      if (clock == 3) s.LastAction = SendPingPacket(player, true);
      if (s.TimeBank <= 0) bankOn = false;
      if (discoOn && s.DisTimeBank <= 0) discoOn = bankOn = false;
      if (s.DisTimeBank > 0 && clock == 0 && !discoOn && SendPingPacket(player, false) == s.LastAction) {
        discoOn = true;
        SendTimeLeftPacket(id, Kind(), Turn, s.DisTimeBank + clock, false);
        TLangSlots texts;
        LoadLanguageSlots(texts, LangVars::DealerDisconnect, {player});
        DealerChat(texts);
      }
      if (clock == 0 && (bankOn || discoOn)) {
        clock = 1;
        int& bank = discoOn ? s.DisTimeBank : s.TimeBank;
        --bank;
        if (bank == warning) secondsAct();
      }
      if (clock < 1) {
        if (IsBringIn) {
          act = Act::Bring;
        } else if (toCall.IsZero() && autoCheck) {
          act = Act::Call;
        } else {
          TWriteGuard g(Lock);
          s.Status = ssSitOut;
          act = Act::Fold;
        }
        DealerLine(LangVars::DealerHasTimedOut, {player});
        SendHistory();
        break;
      }
    }
    if (s.Status != ssPlaying) {
      act = IsBringIn ? Act::Bring : Act::Fold;
      break;
    }
    if (HandStopped()) {
      act = Act::Stop;
      break;
    }
    if (HandSettings().GameStatus == rsPaused) {
      // The pause does not count against the clock.
      SendTimeLeftPacket(id, Kind(), Turn, 0, false);
      const uint32_t pausedAt = ticking ? ClockTick32() : 0;
      while (GameStatus() == rsPaused) {
        ProcessQueue();
        WaitCommand(100);
      }
      if (ticking) tick += ClockTick32() - pausedAt;
      if (Closing()) {
        act = Act::Stop;
        break;
      }
      if (ticking) SendTimeLeftPacket(id, Kind(), Turn, clock + (discoOn ? s.DisTimeBank : bankOn ? s.TimeBank : 0), false);
    }
    ProcessQueue();
    if (s.Reconnect) {
      s.Reconnect = false;
      discoOn = false;
      if (bankOn) {
        SendTimeLeftPacket(id, Kind(), Turn, s.TimeBank + clock, false);
        SendClearPacket(player, id, Kind());
      } else if (firstReset && clock < warning) {
        firstReset = false;
        clock = warning;
        SendTimeLeftPacket(id, Kind(), Turn, warning, false);
      } else if (ticking) {
        // The page that came back draws the clock where it stands.
        SendTimeLeftPacket(id, Kind(), Turn, clock, false);
      }
      sendButtons(0);
    }
    std::string clicked;
    clicked.swap(s.Button);
    if (clicked.empty()) continue;
    const std::string_view button = clicked;
    if (button == "Time") {
      if (!bankOn && s.TimeBank > 0) {
        bankOn = true;
        SendTimeLeftPacket(id, Kind(), Turn, s.TimeBank + clock, false);
        TLangSlots texts;
        LoadLanguageSlots(texts, LangVars::DealerHasActivated, {player});
        DealerChat(texts);
      }
    } else if (button == "Fold" && !IsBringIn) {
      act = Act::Fold;
      if (s.ShowMask.find('u') != std::string::npos && FoldShowAllowed()) s.Show = true;
    } else if ((button == "Check" || button == "Call") && !IsBringIn) {
      act = Act::Call;
    } else if (button == "Bring" && IsBringIn) {
      act = Act::Bring;
    } else if ((button == "Bet" || button == "Raise") && mayRaise) {
      // A Bet or Raise that is not offered is ignored (the turn goes on); an amount is a total.
      amount = s.Amount;
      if (amount.IsZero()) {
        act = Act::Fold;
      } else {
        if (CanDoubleBet && amount < maxTo) amount = minTo;
        if (amount < minTo) amount = minTo;
        else if (amount > maxTo) amount = maxTo;
        amount = Min(amount, s.Bet + s.Chips);
        if (CanDoubleBet && amount == maxTo && minTo < maxTo) {
          DoubleBet = true;
          CanDoubleBet = false;
        }
        act = amount.IsZero() ? Act::Fold : Act::Raise;
      }
    }
  }
  SendTimeLeftPacket(id, Kind(), Turn, 0, false);
  sendClear();

  // The action.
  TMoney added;
  switch (act) {
    case Act::None:
    case Act::Stop:
      return TMoney();
    case Act::Fold:
      added = kFold;
      if (s.Show) {
        DealerLine(LangVars::DealerShowsFold, {player, CardListText(HideMaskedCards(s.Cards, s.ShowMask))});
      } else {
        HistoryLine(LangVars::HHFolds, {player});
      }
      s.Action = paFold;
      break;
    case Act::Bring: {
      added = bringIn;
      const bool all = added == s.Chips;
      HistoryLine(all ? LangVars::HHBringsInAllIn : LangVars::HHBringsIn, {player, MoneyDigits(added)});
      s.Action = all ? paAllIn : paBringIn;
      break;
    }
    case Act::Call: {
      added = toCall;
      const bool all = added == s.Chips;
      if (added > TMoney()) {
        HistoryLine(all ? LangVars::HHCallsAllIn : LangVars::HHCalls, {player, MoneyDigits(added)});
        s.Action = all ? paAllIn : paCall;
      } else {
        HistoryLine(LangVars::HHChecks, {player});
        s.Action = paCheck;
      }
      break;
    }
    case Act::Raise: {
      added = amount - s.Bet;
      const bool all = added == s.Chips;
      if (toCall > TMoney() || (PreFlop && !IsBringIn)) {
        HistoryLine(all ? LangVars::HHRaisesAllIn : LangVars::HHRaises, {player, MoneyDigits(amount)});
        s.Action = all ? paAllIn : paRaise;
        ++NRaises;
      } else {
        HistoryLine(all ? LangVars::HHBetsAllIn : LangVars::HHBets, {player, MoneyDigits(added)});
        s.Action = all ? paAllIn : paBet;
      }
      const TMoney increment = amount - CurrentBet;
      // Fixed limit: less than half the bet of the street is partial (the small bet before the
      // turn, the big bet after it, as the raise step is); the big-bet forms: less than a full raise.
      PartialRaise = fixedLimit ? increment * 2 < FixedStep() : increment < LastRaise;
      if (!PartialRaise) {
        for (int i = 1; i <= 10; ++i) Seat[i].HadTurn = false;
        LastRaise = increment;
      }
      break;
    }
  }
  SendHistory();
  return added;
}

// --- Round-state tests

bool TRingGame::StreetComplete() {
  const int n = HandSettings().Seats;
  return StreetDone(*this, n, CapOf(*this), TopBet(*this, n));
}

bool TRingGame::BettingClosed() {
  if (IsLimitGame() || IsCapHand()) return false;
  const int n = HandSettings().Seats;
  int withChips = 0;
  for (int i = 1; i <= n; ++i)
    if (HoldsCards(Seat[i]) && Seat[i].Chips > TMoney()) ++withChips;
  return withChips < 2;
}

bool TRingGame::OneWithChips() {
  const int n = HandSettings().Seats;
  int holding = 0, withChips = 0;
  for (int i = 1; i <= n; ++i) {
    const TRingGameSeat& s = Seat[i];
    if (s.Status != ssPlaying || !HoldsCards(s)) continue;
    ++holding;
    if (s.Chips > TMoney()) ++withChips;
  }
  return holding >= 2 && withChips <= 1;
}

bool TRingGame::FoldShowAllowed() {
  const int n = HandSettings().Seats;
  TMoney top;
  for (int i = 1; i <= n; ++i) top = Max(top, Seat[i].Bet);
  int others = 0;
  for (int i = 1; i <= n; ++i) {
    const TRingGameSeat& s = Seat[i];
    if (i == Turn || s.Status != ssPlaying || !HoldsCards(s) || s.Chips <= TMoney()) continue;
    if (s.Bet < top) return false;
    ++others;
  }
  return others < 2;
}

void TRingGame::SendNextMove() {
  // Sent at every turn to every seat still to act: a table whose players have no session and no
  // tap that reads NextMove (bots) skips the walk.
  if (!PlayerPacketsWanted("NextMove")) return;
  const int n = HandSettings().Seats;
  if (Turn < 1 || Turn > n) return;
  const std::string id = GameID();
  int seat = Turn;
  for (int k = 0; k < n; ++k, seat = seat == n ? 1 : seat + 1) {
    const TRingGameSeat& s = Seat[seat];
    if (s.Status != ssPlaying || !HoldsCards(s) || s.Chips <= TMoney() || s.HadTurn) continue;
    SendNextMovePacket(s.Player, id, Kind(), Min(Max(CurrentBet - s.Bet, TMoney()), s.Chips));
  }
}

// --- The pots

TMoney TRingGame::NextPotLevel() {
  const int n = HandSettings().Seats;
  int live = 0;
  TMoney dead, allInLevel = kUnlimited, smallest = kUnlimited;
  bool anyAllIn = false;
  for (int i = 1; i <= n; ++i) {
    const TRingGameSeat& s = Seat[i];
    if (!HoldsCards(s)) {
      dead = Max(dead, s.Bet);
      continue;
    }
    if (s.Bet <= TMoney()) continue;
    ++live;
    smallest = Min(smallest, s.Bet);
    if (s.Chips.IsZero()) {
      anyAllIn = true;
      allInLevel = Min(allInLevel, s.Bet);
    }
  }
  if (live == 1 && !dead.IsZero()) return dead;
  if (live >= 2 && anyAllIn) return allInLevel;
  return smallest;
}

void TRingGame::CollectBets() {
  const std::string& id = TableID();
  const int n = HandSettings().Seats;
  // The pauses let viewers watch the chips move; a table nobody has open (bots, benchmarks) skips them.
  const bool watched = TableHasViewers(id, Kind());
  // Every pass empties at least one bet, so ten seats need at most ten passes; the bound only
  // guards against a fault elsewhere ever holding the table here.
  for (int pass = 0; pass < 20 && BetCount() > 1; ++pass) {
    for (int i = 1; i <= n; ++i) {
      const TRingGameSeat& s = Seat[i];
      if (s.Chips.IsZero() && s.Bet.IsZero() && s.Pots == NPot) {
        if (NPot < 9) ++NPot;
        break;
      }
    }
    const TMoney level = NextPotLevel();
    // What each seat put in this pass; the packet's lines are written only for a table somebody
    // watches.
    std::array<TMoney, 11> taken{};
    std::array<bool, 11> took{};
    bool moved = false;
    for (int i = 1; i <= n; ++i) {
      TRingGameSeat& s = Seat[i];
      if (s.Bet <= TMoney()) continue;
      const TMoney take = Min(level, s.Bet);
      s.Bet -= take;
      Pot[1][NPot] += take;
      s.PotChips[1][NPot] += take;
      s.Pots = NPot;
      taken[static_cast<size_t>(i)] = take;
      took[static_cast<size_t>(i)] = true;
      moved = true;
    }
    if (moved) {
      SetTablePacket();
      if (watched) PlainWait(500);
      if (TableHasViewers(id, Kind())) {
        std::string lines;
        for (int i = 1; i <= n; ++i)
          if (took[static_cast<size_t>(i)])
            lines += "Seat" + IntText(i) + "=" + MoneyText(taken[static_cast<size_t>(i)]) + "\r\n";
        SendBetCollectionPacket(id, Kind(), NPot, lines);
      }
      if (watched) PlainWait(500);
      // The rake of the pot that grew; a hand won in its first round pays none.
      int holding = 0;
      for (int i = 1; i <= n; ++i)
        if (Seat[i].Cards[0] != 0) ++holding;
      if (!(PreFlop && holding < 2)) TakeRake();
    }
  }
  // Uncalled bets go back.
  for (int i = 1; i <= n; ++i) {
    TRingGameSeat& s = Seat[i];
    if (s.Bet <= TMoney()) continue;
    const TMoney back = s.Bet;
    s.Chips += back;
    HistoryLine(LangVars::HHRefunded, {s.Player, MoneyText(back)});
    SendHistory();
    s.Bet = TMoney();
    s.Pots = NPot;
    s.Action = paNone;
    SendBetPacket(id, Kind(), i, TMoney());
    if (IsCapHand()) SendCapBanner(i);
    SendActionChipsPacket(id, Kind(), "", s.Action, s.Action, 0, i, s.Chips);
    SendTotalPacket(id, Kind(), PotTotal());
  }
}

TMoney TRingGame::PotTotal() {
  TMoney total;
  for (int p = 1; p <= 9; ++p) total += Pot[1][p];
  for (int i = 1; i <= 10; ++i) total += Seat[i].Bet;
  return total;
}

int TRingGame::BetCount() {
  int count = 0;
  for (int i = 1; i <= 10; ++i)
    if (Seat[i].Bet > TMoney()) ++count;
  return count;
}

TMoney TRingGame::MaxCallable() {
  const int n = HandSettings().Seats;
  const TMoney cap = CapOf(*this);
  TMoney largest;
  for (int i = 1; i <= n; ++i) {
    if (i == Turn || !HoldsCards(Seat[i])) continue;
    if (Room(*this, i, cap) > TMoney()) return kUnlimited;
    largest = Max(largest, Seat[i].Bet);
  }
  return largest;
}

// --- The click

void TRingGame::ProcessButtonClick(const std::string& Player, const std::string& Button, const std::string& Amount) {
  // Most clicks answer the turn: its seat first (a name sits in one seat at most, so SeatOf gives
  // the same), the last byte before the whole name.
  int seat = 0;
  if (Turn >= 1 && Turn <= Seats() && !Player.empty()) {
    const std::string& turnPlayer = Seat[Turn].Player;
    if (turnPlayer.size() == Player.size() && turnPlayer.back() == Player.back() && turnPlayer == Player) seat = Turn;
  }
  if (seat == 0) seat = SeatOf(Player);
  if (seat == 0) return;
  TRingGameSeat& s = Seat[seat];
  // Compared as a view: a length check before any byte (a string against a literal compares the bytes).
  const std::string_view button = Button;
  if (button == "Add Chips" || button == "Sitout" || button == "Leave") {
    s.BustWait = false;
  } else if (button == "Start") {
    SitIn(seat, false);
  } else if (button == "Wait") {
    // Offered only to a seat out of the hand: a seat holding cards keeps playing.
    if (HoldsCards(s)) return;
    const std::string id = GameID();
    {
      TWriteGuard g(Lock);
      s.Status = ssSkip;
      s.Action = paWait;
      s.WaitForBigBlind = true;
    }
    SendSitOutButtons(seat, false);
    SendSitOutPacket(Player, id, Kind(), false);
    SetTablePacket();
    SendActionChipsPacket(id, Kind(), "", paWait, paWait, 0, seat, s.Chips);
  } else if (button == "Ready") {
    if (HoldsCards(s)) return;
    const std::string id = GameID();
    if (s.Chips < MinimumStake() && s.Rebuy.empty()) {
      SendSitOutButtons(seat, !Is7Card() && (s.OweSB || s.OweBB));
      SendSeatMessage(Player, LangVars::ChipsOption, s.Lang);
      return;
    }
    {
      TWriteGuard g(Lock);
      s.WaitForBigBlind = s.SitoutNextHand = s.SitoutNextBlind = false;
      s.Action = paNone;
    }
    SetTablePacket();
    SendSitOutPacket(Player, id, Kind(), true);
    SendTablePacket(id, Kind(), false);
  } else if (button == "Fold" || button == "Show") {
    s.Button = Button;
    s.Amount = TMoney();
    // One letter a hole card: seven at most.
    s.ShowMask.assign(Amount, 0, 7);
  } else {
    TMoney value;
    if (button == "Bet" || button == "Raise") {
      // An amount that cannot be read ("1,000", words, out of range) or is negative is no click.
      const TMoney none = TMoney::FromRaw(-1);
      value = TextToMoney(Amount, none);
      if (value < TMoney()) return;
      const TMoney chip = MinChip > TMoney() ? MinChip : SmallestChip();
      if (chip > TMoney()) value = TMoney::FromRaw(value.Raw() - value.Raw() % chip.Raw());
    }
    s.Button = Button;
    s.Amount = value;
  }
}
