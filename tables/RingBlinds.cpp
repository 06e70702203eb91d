// The cash table's button and forced bets: the button move, the blind seats with owed and dead
// blinds, the wait for the big blind, sitting out at the blind, the straddle, the 6+ Hold'em button
// blind and the antes with their collection into pots. Table thread only; the seat statuses that
// other threads read are written under the lock, the rest of the hand state without it.
#include <string>

#include "base/Clock.h"
#include "base/Money.h"
#include "base/MoneyDigits.h"
#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "tables/TRingGame.h"

namespace {

bool Positive(TMoney m) { return m > TMoney(); }

void SetStatus(TRingGame& t, int seat, TRingSeatStatus status) {
  TWriteGuard g(t.Lock);
  t.Seat[seat].Status = status;
}

// A seat that asked to sit out at its next blind, now that one is due. Returns true when it was
// playing (the hand has one player fewer). Only a seat taking part is sat out: a reservation keeps
// its status and its wish (it has not bought in yet; sitting it out would skip the buy-in), a
// leaving seat leaves, and one already sitting out keeps its sit-out time (its seat expiry would
// otherwise start again).
bool SitOutAtBlind(TRingGame& t, int seat, const std::string& id) {
  TRingGameSeat& s = t.Seat[seat];
  if (s.Status == ssSitOut) s.SitoutNextBlind = false;
  if (s.Status != ssPlaying && s.Status != ssSkip) return false;
  s.SitoutNextBlind = false;
  const bool wasPlaying = s.Status == ssPlaying;
  {
    TWriteGuard g(t.Lock);
    s.Status = ssSitOut;
    s.Action = paSit;
    s.SitoutStart = Now();
  }
  t.SendSitOutButtons(seat, true);
  SendSitOutPacket(s.Player, id, t.Kind(), false);
  t.SetTablePacket();
  SendActionChipsPacket(id, t.Kind(), "", s.Action, s.Action, 0, seat, s.Chips);
  return wasPlaying;
}

// The history line of a forced bet, its "(All-in)" form when the seat has no chips left.
void PostLine(TRingGame& t, int seat, const TLangVar* text, const TLangVar* allIn, TMoney amount) {
  const TRingGameSeat& s = t.Seat[seat];
  t.HistoryLine(s.Chips.IsZero() ? allIn : text, {s.Player, MoneyDigits(amount)});
}

// Moves chips from the stack to the bet: the amount, or the whole stack when it is smaller.
TMoney TakeBet(TRingGame& t, TRingGameSeat& s, TMoney amount) {
  const TMoney take = s.Chips < amount ? s.Chips : amount;
  s.Chips -= take;
  // Posted before the deal: the seat may be due a rebuy at the next wait.
  t.MarkAddChipsDue();
  s.Bet += take;
  return take;
}

}  // namespace

// --- Flop games but 6+ Hold'em

int TRingGame::SettleBlinds() {
  const int seats = Seats();
  const std::string id = GameID();
  auto next = [seats](int p) { return p % seats + 1; };
  auto playing = [this](int p) { return Seat[p].Status == ssPlaying; };
  int n = 0;
  for (int i = 1; i <= seats; ++i)
    if (playing(i)) ++n;
  if (n == 0) return 0;
  if (Dealer < 1 || Dealer > seats) Dealer = 1;

  // 1. The button moves to the next playing seat (from one seat back after a cancelled hand, so
  // it stays where it was).
  int p = HoldButton ? (Dealer == 1 ? seats : Dealer - 1) : Dealer;
  HoldButton = false;
  do p = next(p);
  while (!playing(p));
  Dealer = p;

  // 2. A newcomer does not take the button.
  if (Seat[Dealer].Hands == 0) {
    for (int q = next(Dealer); q != Dealer; q = next(q))
      if (playing(q) && Seat[q].Hands > 0) {
        Dealer = q;
        break;
      }
  }
  // 3. Nor does a seat that owes a blind. The seat the button lands on stops waiting for the big
  // blind: left waiting it would be skipped this hand and the button seat would hold no cards.
  if (Seat[Dealer].OweSB || Seat[Dealer].OweBB) {
    for (int q = next(Dealer); q != Dealer; q = next(q))
      if (playing(q) && !Seat[q].OweSB && !Seat[q].OweBB) {
        Dealer = q;
        break;
      }
  }
  if (Seat[Dealer].WaitForBigBlind) SitIn(Dealer, true);

  // 4.
  SetTablePacket();
  SendDealerPacket(id, Kind(), Dealer);

  // 5. The small blind.
  SBPos = Dealer;
  if (n == 2) {
    Seat[Dealer].OweSB = true;
  } else {
    for (int q = next(Dealer); q != Dealer; q = next(q)) {
      TRingGameSeat& s = Seat[q];
      if (s.Status == ssPlaying && (s.OweBB || s.WaitForBigBlind)) {
        if (s.OweBB) s.OweSB = true;
        SetStatus(*this, q, ssSkip);
        TLangSlots texts;
        LoadLanguageSlots(texts, LangVars::DealerWillPlay, {s.Player});
        DealerChat(texts);
        --n;
        continue;
      }
      if (s.Status == ssEmpty) continue;
      s.OweSB = true;
      if (s.Status == ssSitOut) SendSitOutButtons(q, true);
      if (s.Status == ssPlaying && !s.SitoutNextBlind) {
        SBPos = q;
        break;
      }
    }
    if (n == 2) {
      SBPos = Dealer;
      Seat[Dealer].OweSB = true;
      Seat[Dealer].OweBB = false;
    }
  }

  // 6. The big blind. A search that comes back to the button leaves the button unmarked: the
  // seats it passed sit out below, and heads-up or a cancelled hand settles the button's blinds.
  BBPos = Dealer;
  for (int q = next(SBPos); q != Dealer; q = next(q)) {
    TRingGameSeat& s = Seat[q];
    if (s.Status == ssEmpty) continue;
    s.OweBB = true;
    if (s.Status == ssSitOut) SendSitOutButtons(q, true);
    if (s.Status == ssPlaying && !s.SitoutNextBlind) {
      BBPos = q;
      break;
    }
  }
  Seat[BBPos].OweSB = false;
  StraddlePos = 0;
  if (Seat[BBPos].WaitForBigBlind) SitIn(BBPos, true);

  // 7. The others waiting for the big blind sit this hand out.
  for (int q = 1; q <= seats; ++q)
    if (playing(q) && Seat[q].WaitForBigBlind) {
      SetStatus(*this, q, ssSkip);
      --n;
    }

  // 8. Sitting out at the blind.
  for (int q = 1; q <= seats; ++q)
    if (Seat[q].SitoutNextBlind && (Seat[q].OweSB || Seat[q].OweBB) && SitOutAtBlind(*this, q, id)) --n;

  // 9. Fewer than two: the flow cancels the hand and holds the button.
  if (n < 2) return n;

  // The button stays on a seat that owes a blind when every player owes one, and that seat may
  // just have sat out at it. The deal needs a playing button: it goes back to the last player
  // before it, which keeps the blind seats settled above after the button.
  if (!playing(Dealer)) {
    do Dealer = Dealer == 1 ? seats : Dealer - 1;
    while (!playing(Dealer));
    SetTablePacket();
    SendDealerPacket(id, Kind(), Dealer);
  }

  // 10. Heads-up: the button posts the small blind, the other player the big blind.
  if (n == 2) {
    SBPos = Dealer;
    Seat[Dealer].OweSB = true;
    Seat[Dealer].OweBB = false;
    int q = next(Dealer);
    while (!playing(q)) q = next(q);
    BBPos = q;
    Seat[q].OweSB = false;
    Seat[q].OweBB = true;
    for (int r = 1; r <= seats; ++r)
      if (r != Dealer && r != BBPos && Seat[r].Status != ssEmpty) Seat[r].OweBB = true;
  }

  // 11. The straddle: the first player after the big blind, when he asked for it and owes nothing.
  if (n > 3 && AllowStraddle()) {
    int q = next(BBPos);
    while (!playing(q)) q = next(q);
    TRingGameSeat& s = Seat[q];
    if (q != BBPos && s.Straddle && !s.OweSB && !s.OweBB) s.OweStraddle = true;
  }
  return n;
}

void TRingGame::PostBlinds() {
  const int seats = Seats();
  const std::string id = GameID();
  const TMoney sb = CurrentSmallBlind(), bb = CurrentBigBlind();
  const bool suspend = SuspendChatAllIn();
  int n = 0;
  for (int i = 1; i <= seats; ++i)
    if (Seat[i].Status == ssPlaying) ++n;
  const int start = (n == 2 ? BBPos : Dealer);
  if (start < 1 || start > seats) return;
  int p = start;
  for (int k = 0; k < seats; ++k) {
    p = p % seats + 1;
    TRingGameSeat& s = Seat[p];
    if (s.Status != ssPlaying || !(s.OweSB || s.OweBB || s.OweStraddle)) continue;
    // A seat with nothing left to post (it cannot be dealt in so) keeps what it owes.
    if (!Positive(s.Chips)) continue;
    TMoney posted;
    bool dead = false;
    // 1. The small blind; dead when the seat also owes the big blind or does not sit in the small
    // blind: it goes into the pot at once, so the big blind below is taken from other chips.
    if (s.OweSB) {
      const TMoney bet = TakeBet(*this, s, sb);
      posted += bet;
      if ((s.OweBB || p != SBPos) && Positive(s.Chips)) {
        Pot[1][NPot] += bet;
        s.PotChips[1][NPot] += bet;
        if (s.Pots < NPot) s.Pots = NPot;
        s.Bet -= bet;
        dead = true;
      }
    }
    // 2. The big blind.
    if (s.OweBB && Positive(s.Chips)) posted += TakeBet(*this, s, bb);
    // 3. The straddle, never shortened.
    bool straddled = false;
    if (s.OweStraddle && s.Chips >= bb + bb) {
      posted += TakeBet(*this, s, bb + bb);
      StraddlePos = p;
      straddled = true;
    }
    // 4. The action and the history line.
    TPlayerAction label = paNone;
    if (s.OweSB && s.OweBB) {
      label = paSBBB;
      PostLine(*this, p, LangVars::HHPostsSBBB, LangVars::HHPostsSBBBAllIn, posted);
    } else if (s.OweSB) {
      label = paSB;
      PostLine(*this, p, LangVars::HHPostsSB, LangVars::HHPostsSBAllIn, posted);
    } else if (s.OweBB) {
      label = paBB;
      PostLine(*this, p, LangVars::HHPostsBB, LangVars::HHPostsBBAllIn, posted);
    }
    if (straddled) {
      label = paStraddle;
      PostLine(*this, p, LangVars::HHPostsStraddle, LangVars::HHPostsStraddleAllIn, posted);
      StraddleLive = true;
      SendStraddleLivePacket(id, Kind(), true);
    }
    // 5.
    s.OweSB = s.OweBB = s.OweStraddle = false;
    if (label == paNone) continue;  // a straddle the stack could not cover, and nothing else owed
    s.Action = label;
    SetTablePacket();
    s.Action = s.Chips.IsZero() ? paAllIn : paNone;
    if (dead) SendTablePacket(id, Kind(), false);
    SendBetPacket(id, Kind(), p, s.Bet);
    if (IsCapHand()) SendCapBanner(p);
    SendActionChipsPacket(id, Kind(), "Bet", label, s.Action, 2000, p, s.Chips);
    if (s.Chips.IsZero() && suspend) SendSuspendChatPacket(id, Kind(), true);
    SendTotalPacket(id, Kind(), PotTotal());
    SetTablePacket();
    PlainWait(500);
  }
}

// --- 6+ Hold'em

int TRingGame::SettleButton6() {
  const int seats = Seats();
  const std::string id = GameID();
  auto next = [seats](int p) { return p % seats + 1; };
  auto playing = [this](int p) { return Seat[p].Status == ssPlaying; };
  if (Dealer < 1 || Dealer > seats) Dealer = 1;
  int n = 0;
  for (int i = 1; i <= seats; ++i)
    if (playing(i)) {
      ++n;
      SendClearPacket(Seat[i].Player, id, Kind());
      SendSitOutPacket(Seat[i].Player, id, Kind(), true);
    }

  // The button goes to the next player who played the last hand; the seats it passes owe a button
  // blind when they do not play, or sit out now when they asked to at their blind.
  int found = Dealer;
  for (int q = next(Dealer); q != Dealer; q = next(q)) {
    TRingGameSeat& s = Seat[q];
    if (s.Status == ssEmpty) continue;
    if (!playing(q)) s.OweB6 = true;
    if (s.SitoutNextBlind) {
      s.OweB6 = true;
      if (SitOutAtBlind(*this, q, id)) --n;
    }
    if (playing(q) && s.Prev6) {
      found = q;
      break;
    }
  }
  if (n < 2) return n;  // the flow cancels the hand and clears OweB6 and Prev6
  Dealer = found;
  while (!playing(Dealer)) Dealer = next(Dealer);
  SetTablePacket();
  SendDealerPacket(id, Kind(), Dealer);
  return n;
}

void TRingGame::PostButtonBlinds6() {
  const int seats = Seats();
  const std::string id = GameID();
  const TMoney blind = CurrentAnte();
  PlainWait(500);
  std::string sound = "Bet";
  bool allIn = false;
  for (int p = 1; p <= seats; ++p) {
    TRingGameSeat& s = Seat[p];
    if (s.Status != ssPlaying) {
      s.Prev6 = false;
      continue;
    }
    s.Prev6 = true;
    if (p != Dealer && !s.OweB6) continue;
    s.OweB6 = false;
    if (!Positive(s.Chips)) continue;
    const TMoney bet = TakeBet(*this, s, blind);
    PostLine(*this, p, LangVars::HHPostsBB6, LangVars::HHPostsBB6AllIn, bet);
    SendBetPacket(id, Kind(), p, s.Bet);
    if (IsCapHand()) SendCapBanner(p);
    s.Action = s.Chips.IsZero() ? paAllIn : paNone;
    SendActionChipsPacket(id, Kind(), sound, paBlind, s.Action, 1500, p, s.Chips);
    sound.clear();
    if (s.Chips.IsZero()) allIn = true;
  }
  if (allIn && SuspendChatAllIn()) SendSuspendChatPacket(id, Kind(), true);
  SendTotalPacket(id, Kind(), PotTotal());
  SetTablePacket();
  PlainWait(500);
}

// --- Antes

void TRingGame::PostAntes() {
  const int seats = Seats();
  const std::string id = GameID();
  const TMoney ante = CurrentAnte();
  const bool suspend = SuspendChatAllIn();
  std::string sound = "Bet";
  for (int p = 1; p <= seats; ++p) {
    TRingGameSeat& s = Seat[p];
    if (s.Status != ssPlaying) continue;
    const TMoney bet = TakeBet(*this, s, ante);
    PostLine(*this, p, LangVars::HHPostsAnte, LangVars::HHPostsAnteAllIn, bet);
    SendBetPacket(id, Kind(), p, bet);
    if (IsCapHand()) SendCapBanner(p);
    s.Action = s.Chips.IsZero() ? paAllIn : paNone;
    SendActionChipsPacket(id, Kind(), sound, paAnte, s.Action, 1500, p, s.Chips);
    if (s.Chips.IsZero() && suspend) SendSuspendChatPacket(id, Kind(), true);
    sound.clear();
  }
  SendTotalPacket(id, Kind(), PotTotal());
  SetTablePacket();

  // Into pots pass by pass: each pass takes the smallest ante still in front from everybody, so a
  // short ante makes a pot of its own and the bigger antes go on into the next.
  for (;;) {
    TMoney level = ante;
    for (int p = 1; p <= seats; ++p) {
      const TRingGameSeat& s = Seat[p];
      if (s.Status == ssPlaying && Positive(s.Bet) && s.Bet < level) level = s.Bet;
    }
    std::string lines;
    int left = 0;
    for (int p = 1; p <= seats; ++p) {
      TRingGameSeat& s = Seat[p];
      if (s.Status != ssPlaying || !Positive(s.Bet)) continue;
      const TMoney take = s.Bet < level ? s.Bet : level;
      s.Bet -= take;
      Pot[1][NPot] += take;
      s.PotChips[1][NPot] += take;
      s.Pots = NPot;
      if (!lines.empty()) lines += "\r\n";
      lines += "Seat" + std::to_string(p) + "=" + MoneyText(take);
      if (Positive(s.Bet)) ++left;
    }
    if (lines.empty()) break;
    PlainWait(500);
    SendBetCollectionPacket(id, Kind(), NPot, lines);
    PlainWait(500);
    if (left <= 1 || NPot >= 9) break;
    ++NPot;
  }

  // The one ante above all others has nobody to match it: it goes back.
  for (int p = 1; p <= seats; ++p) {
    TRingGameSeat& s = Seat[p];
    if (s.Status != ssPlaying || !Positive(s.Bet)) continue;
    const TMoney back = s.Bet;
    s.Chips += back;
    s.Bet = TMoney();
    HistoryLine(LangVars::HHRefunded, {s.Player, MoneyText(back)});
    // Its post had left it all-in; with the chips back it plays on.
    if (s.Action == paAllIn) s.Action = paNone;
    if (IsCapHand()) SendCapBanner(p);
  }
  SetTablePacket();
}
