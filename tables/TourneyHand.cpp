// The tournament table's hand from the seat reset to the next hand: the cash table's steps (button,
// blinds and antes, the deal and the streets, the showdown and the award, the summary) played on
// the tournament's terms, with the players mirrored into the engine's seats for the hand and back
// after it, then the tournament's own end of the hand (no-shows, busts, bounties, the chip update).
#include <algorithm>
#include <array>
#include <string>

#include "base/DateText.h"
#include "base/MoneyDigits.h"
#include "base/TextHelpers.h"
#include "log/TCallbackManager.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/CurrencyText.h"
#include "settings/GameNames.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/TTourneyTable.h"
#include "tables/TableCommands.h"

namespace {
const std::string kHandKind = "T";
}  // namespace

// --- Commands of the tournament table

bool TTourneyTable::ProcessKindCommand(const ParsedCommand& Command) {
  const std::string player(Command.ViewAt(1, "Player"));
  switch (FindTourneyTableCommand(Command.ViewAt(0, "Command"))) {
    case TourneyTableCommand::Resign:
      ProcessResign(player);
      return true;
    case TourneyTableCommand::Rebuy:
      ProcessRebuy(player);
      return true;
    case TourneyTableCommand::AddOn:
      ProcessAddOn(player);
      return true;
    case TourneyTableCommand::ICMChop:
      ProcessICMChop(player, std::string(Command.ViewAt(2, "Checked")));
      return true;
    case TourneyTableCommand::ICMChopSelect:
      ProcessICMChopSelect(player, std::string(Command.ViewAt(2, "Select")));
      return true;
    case TourneyTableCommand::EndBreak:
      ProcessEndBreak(player, std::string(Command.ViewAt(2, "Checked")));
      return true;
    default:
      return false;
  }
}

void TTourneyTable::ProcessResign(const std::string& Player) {
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i) {
    TTourneyPlayer* p = player_[i];
    if (!p || p->Player() != Player) continue;
    p->Resigned = true;
    // In the hand he folds at his turn; between hands he sits out the next one.
    TWriteGuard g(Lock);
    if (Seat[i].Cards[0] != 0) Seat[i].Status = ssSitOut;
    return;
  }
}

void TTourneyTable::ProcessButtonClick(const std::string& Player, const std::string& Button, const std::string& Amount) {
  const int seats = Seats();
  int seat = 0;
  for (int i = 1; i <= seats && seat == 0; ++i)
    if (player_[i] && player_[i]->Player() == Player) seat = i;
  if (seat == 0) return;
  TTourneyPlayer& p = *player_[seat];
  // Any click shows that the player is there.
  p.NoShow = false;
  if (rebuyOffer_ == seat) {
    // The answer to the rebuy offer.
    p.Button = Button;
    return;
  }
  if (Button != "Ready") {
    TRingGame::ProcessButtonClick(Player, Button, Amount);
    return;
  }
  if (p.Resigned) return;
  p.SitoutStart = 0;
  p.SitOutNextHand = false;
  p.Action = paNone;
  {
    TWriteGuard g(Lock);
    Seat[seat].SitoutStart = 0;
    if (Seat[seat].Cards[0] == 0) Seat[seat].Action = paNone;
  }
  SetTablePacket();
  SendSitOutPacket(Player, tableId_, kHandKind, true);
  SendTablePacket(tableId_, kHandKind, false);
}

// --- The hand

void TTourneyTable::BringInChosen() {
  // Stud has no button: the seat before the bring-in counts as the latest in position order.
  const int seats = Seats();
  int from = BringInPos - 2;
  while (from < 1) from += seats;
  CountPositions(from);
}

void TTourneyTable::CountPositions(int from) {
  const int seats = Seats();
  int position = 0;
  int at = from >= 1 && from <= seats ? from : seats;
  for (int k = 0; k < seats; ++k) {
    if (TTourneyPlayer* p = player_[at]) p->LastPosition = ++position;
    at = at == 1 ? seats : at - 1;
  }
}

void TTourneyTable::SeatsToPlayers() {
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i) {
    TTourneyPlayer* p = player_[i];
    if (!p) continue;
    TRingGameSeat& s = Seat[i];
    p->Chips = static_cast<int>(s.Chips.WholeUnits());
    p->Pots = s.Pots;
    p->Hands = s.Hands;
    p->FlopHands = s.FlopHands;
    p->Flops = s.Flops;
    p->Wins = s.Wins;
    p->TimeBank = s.TimeBank;
    p->DisTimeBank = s.DisTimeBank;
    p->Moved = false;
    // A turn that timed out sat him out.
    if (s.Status == ssSitOut) {
      if (p->SitoutStart == 0) p->SitoutStart = Now();
      p->Action = paSit;
      TWriteGuard g(Lock);
      s.Status = ssPlaying;
      s.SitoutStart = p->SitoutStart;
    }
  }
}

void TTourneyTable::PlayTourneyHand() {
  const std::string& id = TableID();
  UpdateHandGame();
  const int seats = Seats();
  leftSeat_.fill(false);
  // 14, 15. The seats mirror the players for the hand; a resigned player sits it out.
  {
    TWriteGuard g(Lock);
    for (int i = 1; i <= 10; ++i) {
      TRingGameSeat& s = Seat[i];
      TTourneyPlayer* p = i <= seats ? player_[i] : nullptr;
      if (!p) {
        if (!s.Player.empty()) s = TRingGameSeat();
        continue;
      }
      if (p->Resigned && p->SitoutStart == 0) p->SitoutStart = Now();
      s.Status = ssPlaying;
      s.Chips = TMoney::FromUnits(p->Chips);
      s.LastChips = s.Chips;
      s.Added = s.Bet = s.Amount = TMoney();
      s.PotChips = TPotArray{};
      s.Pots = 0;
      s.Cards.fill(0);
      s.Button.clear();
      s.ShowMask.clear();
      s.Show = s.Muck = s.DealtIn = false;
      s.SitoutStart = p->SitoutStart;
      s.Action = p->SitoutStart != 0 ? paSit : paNone;
      s.OweSB = s.OweBB = s.OweStraddle = false;
      s.WaitForBigBlind = s.SitoutNextBlind = s.SitoutNextHand = s.Straddle = false;
      p->KO.clear();
    }
    for (int n = 1; n <= 9; ++n) Pot[1][n] = Raked[1][n] = TMoney();
    Board.fill(0);
    Com7 = 0;
    Turn = 0;
    NPot = 1;
  }
  for (int i = 1; i <= seats; ++i) {
    if (Seat[i].Player.empty()) continue;
    SendFoldCardsPacket(Seat[i].Player, id, kHandKind, false);
    ClearSummary(i);
  }
  ClearVacated();
  HV = THandValues();
  // 17. The hand number.
  ClearHHCache();
  ClearHHList();
  ++TableHandNumber;
  const int64_t serial = ShuffleHand();
  {
    TWriteGuard g(Lock);
    HandNumber = std::to_string(serial) + "-" + std::to_string(TableHandNumber);
  }
  SendTableHeaderPacket(id, kHandKind);
  SendLevelTimerPacket(id, kHandKind, Tourney.Level(), LevelTimeLeft(), false);
  // 18. The first hand of the table names the tournament.
  if (TableHandNumber == 1) {
    TLangSlots texts;
    LoadLanguageSlots(texts, LangVars::DealerStartingTourney, {IntText(Tourney.TourneyNumber())});
    DealerChat(texts);
    HistoryLine(texts);
    HistoryLineAllSlots("");
  }
  // 19.
  if (TableHasViewers(id, kHandKind)) {
    TLangSlots empty, texts;
    SendChatPacket(id, kHandKind, SysVars::ChatColorDealer->sValue(), "", empty, empty, false);
    LoadLanguageSlots(texts, LangVars::DealerStartingHand, {HandNumber});
    DealerChat(texts);
  }
  // 20. The history header.
  CardPtr = 1;
  {
    const std::string when = DateTimeText(19, Now());
    const std::string game = CurrentGame();
    const std::string buyIn =
        ApplyCurrencyFormat(MoneyText(Tourney.BuyIn()) + "+" + MoneyText(Tourney.EntryFee()), Tourney.PrimaryCurrency());
    const std::string site = SysVars::SiteName->sValue();
    HistoryLine(LangVars::HHHand, {HandNumber, when});
    HistoryLine([this, game, buyIn](int lang) { return LangVars::HHGame->Fill(lang, {GameTypeText(game, lang), buyIn, GetHHStakes(lang)}); });
    HistoryLine(LangVars::HHSite, {site});
    HistoryLine([this](int lang) { return LangVars::HHTable->Fill(lang, {GetTableHHID(lang)}); });
  }
  // 21. The seats.
  for (int i = 1; i <= seats; ++i) {
    const TRingGameSeat& s = Seat[i];
    if (s.Player.empty()) continue;
    HistoryLine(s.SitoutStart != 0 ? LangVars::HHSeatOut : LangVars::HHSeat,
                {std::to_string(i), s.Player, MoneyDigits(s.Chips)});
  }
  // 22, 23. The button and the forced bets: the tournament owes no blinds, so only the seats the
  // button settles post them.
  if (IsHoldem6()) {
    SettleButton6();
  } else if (!Is7Card()) {
    SettleBlinds();
    for (int i = 1; i <= 10; ++i) {
      Seat[i].OweSB = i == SBPos;
      Seat[i].OweBB = i == BBPos;
      Seat[i].OweStraddle = false;
    }
  }
  CountPositions(Dealer);
  HV.Players = PlayingSeats();
  if (!Is7Card()) {
    HistoryLine(LangVars::HHHasButton, {Seat[Dealer].Player});
    PlainWait(1500);
  }
  HandInPlay = true;
  if (CurrentAnte() > TMoney()) {
    PostAntes();
    SetTablePacket();
    SendTablePacket(id, kHandKind, false);
    PlainWait(500);
  }
  if (IsHoldem6())
    PostButtonBlinds6();
  else if (!Is7Card())
    PostBlinds();
  // 24 to 28.
  if (!DealAndPlayStreets()) return;
  // 29, 30.
  SummaryClose();
  if (!AwardPots()) return;
  HandInPlay = false;
  // 31. The eliminator of each pot: of its high winners, the one latest in position order.
  std::array<std::string, 10> eliminator{};
  for (int n = 1; n <= 9; ++n) {
    int best = 0;
    for (int i = 1; i <= seats; ++i) {
      TTourneyPlayer* p = player_[i];
      if (!p || !HV.PotWinner[n][i] || p->LastPosition <= 0) continue;
      if (best == 0 || p->LastPosition > player_[best]->LastPosition) best = i;
    }
    if (best != 0) eliminator[static_cast<size_t>(n)] = player_[best]->Player();
  }
  // 32. Results (wins, the net of the hand, the statistics).
  HandResults();
  SeatsToPlayers();
  // 34. No-shows.
  if (Tourney.EjectNoShows()) {
    std::vector<TTourneyPlayer*> removed;
    // (Nothing is announced when the table must close before the refunds are stored.)
    if (!Tourney.ProcessNoShows(*this, removed, [this] { return WaitStored(); })) removed.clear();
    for (TTourneyPlayer* p : removed) {
      TLangSlots texts;
      LoadLanguageSlots(texts, LangVars::DealerRemoved, {p->Player()});
      SystemLine(texts, false);
      SendFoldCardsPacket(p->Player(), id, kHandKind, false);
    }
  }
  // 35. Busts.
  BustSequence(eliminator);
  // 36, 37. The history and the summary.
  SendHistory();
  for (int i = 1; i <= 10; ++i) Seat[i].Cards.fill(0);
  if (ReplayAndSummary()) SendReplayPacket(id, kHandKind, Replay);
  HandHistory("");
  CacheHandHistory();
  ClearLeftSeats();
  // 38, 39. The seats between hands.
  std::vector<TTourneyPlayer*> list;
  const int bankReset = BankReset();
  {
    TWriteGuard g(Lock);
    for (int i = 1; i <= seats; ++i) {
      TRingGameSeat& s = Seat[i];
      TTourneyPlayer* p = player_[i];
      if (!p) continue;
      s.Bet = s.Amount = s.Share = s.LoShare = TMoney();
      s.PotChips = TPotArray{};
      s.Pots = 0;
      s.Button.clear();
      s.ShowMask.clear();
      s.Show = s.Muck = s.DealtIn = false;
      if (p->SitoutStart == 0) s.Action = p->Action = paNone;
      if (bankReset > 0 && s.Hands > 0 && s.Hands % bankReset == 0) p->TimeBank = s.TimeBank = BankClock();
      p->KO.clear();
      list.push_back(p);
    }
    Pot = TPotArray{};
    Board.fill(0);
    Com7 = 0;
  }
  for (TTourneyPlayer* p : list) SendFoldCardsPacket(p->Player(), id, kHandKind, false);
  for (int i = 1; i <= seats; ++i)
    if (player_[i]) ClearSummary(i);
  Tourney.UpdateChips(list);
  // The statistics, once the tournament has the hand's chips.
  for (int i = 1; i <= seats; ++i)
    if (player_[i]) SendPlayerStats(i);
  SendObserverStats();
  // 40.
  SetTablePacket();
  SendTablePacket(id, kHandKind, false);
  // 41.
  if (SysVars::CallbackOn(SysVars::CallbackHand)) {
    CallbackManager->QueueAdd(CallbackRecord(
        "Hand", {{"Hand", HandNumber}, {"Type", "Tourney"}, {"Name", Tourney.GameID()}, {"Table", IntText(tableNum_)}}));
    DelaySeconds(SysVars::CallbackHandPause->iValue());
  }
  HandOverHistory();
  HandsCompleted.fetch_add(1, std::memory_order_relaxed);
  handCount_.fetch_add(1);
  // 42.
  (void)Delay(1000);
}
