// Rebuys and add-ons at the tournament table: the requests wait in flags on the player until he
// holds no cards (dropped when the login that asked has ended by then); each purchase is charged
// from his account and booked to the house in one account transaction, then counted by the
// tournament (whose prize pool grows with it). A purchase whose period closed meanwhile is given
// back, the house's side with it, in one transaction again.
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "accounts/AccountsBatch.h"
#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "base/Clock.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/CurrencyText.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/TTourneyTable.h"

namespace {

// The rebuy's and the add-on's own words; everything else about them is the same.
struct PurchaseKind {
  const char* charge;   // source of the charge: GameID + this
  const char* refund;   // source of the refund: this + GameID
  const char* booking;  // source of the house's bookings: name + this + GameID
  TLangVar* const* ended;
  TLangVar* const* announce;
  TPlayerAction action;
};

const PurchaseKind kRebuyKind{" rebuy", "Rebuy refund at ", " rebuy ", &LangVars::ChipsRebuyEnded,
                              &LangVars::DealerRebuys, paRebuy};
const PurchaseKind kAddOnKind{" add-on", "Add-on refund at ", " add-on ", &LangVars::ChipsAddOnEnded,
                              &LangVars::DealerAddOn, paAddOn};

}  // namespace

void TTourneyTable::ProcessRebuy(const std::string& Player) {
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i)
    if (player_[i] && player_[i]->Player() == Player) {
      player_[i]->Rebuy = true;
      player_[i]->RebuyOrigin = RunningOrigin();
      return;
    }
}

void TTourneyTable::ProcessAddOn(const std::string& Player) {
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i)
    if (player_[i] && player_[i]->Player() == Player) {
      player_[i]->AddOn = true;
      player_[i]->AddOnOrigin = RunningOrigin();
      return;
    }
}

bool TTourneyTable::HoldsCards(int seat) {
  TReadGuard g(Lock);
  return Seat[seat].Cards[0] != 0;
}

int TTourneyTable::PlayerLang(TTourneyPlayer& P) {
  if (P.Lang < 0) {
    int lang = GetPlayerLanguage(P.Player());
    if (lang < 0) lang = DefaultLanguage();
    // Under the lock: the add-on offer reads the seated players' slots from another thread.
    TWriteGuard g(Lock);
    P.Lang = lang;
  }
  return ClampLang(P.Lang);
}

void TTourneyTable::ApplyAddedChips() {
  ApplyRebuys();
  if (Tourney.GameStatus() == tsBreak) ApplyAddOns();
}

void TTourneyTable::ApplyRebuys() {
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i) {
    TTourneyPlayer* p = player_[i];
    if (!p || !p->Rebuy || HoldsCards(i)) continue;
    if (DroppedPurchase(*p, p->Rebuy, p->RebuyOrigin, "Rebuy")) continue;
    RebuySeat(i);
  }
}

bool TTourneyTable::DroppedPurchase(TTourneyPlayer& P, bool& asked, const CommandOrigin& origin, const char* command) {
  if (origin.Lasts()) return false;
  asked = false;
  LogEvent("Table", P.Player() + "'s " + command + " at " + tableId_ + " dropped: his login ended");
  return true;
}

bool TTourneyTable::RebuySeat(int seat) {
  TTourneyPlayer& P = *player_[seat];
  const int lang = PlayerLang(P);
  P.Rebuy = false;
  const int maxRebuys = Tourney.MaxRebuys();
  if (maxRebuys >= 0 && P.RebuyCount >= maxRebuys) {
    SendPlayerMessage(P.Player(), LangVars::ChipsRebuyMax->Fill(lang, {IntText(maxRebuys)}), "", "");
    return false;
  }
  const int threshold = Tourney.RebuyThreshold();
  if (P.Chips > threshold) {
    SendPlayerMessage(P.Player(), LangVars::ChipsRebuyStack->Fill(lang, {IntText(threshold)}), "", "");
    return false;
  }
  return BuyChips(seat, false);
}

void TTourneyTable::ApplyAddOns() {
  if (Tourney.AddOnChips() == 0) return;
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i) {
    TTourneyPlayer* p = player_[i];
    if (!p || !p->AddOn || HoldsCards(i)) continue;
    if (DroppedPurchase(*p, p->AddOn, p->AddOnOrigin, "AddOn")) continue;
    TTourneyPlayer& P = *p;
    const int lang = PlayerLang(P);
    P.AddOn = false;
    if (P.AddOnCount > 0) {
      SendPlayerMessage(P.Player(), LangVars::ChipsAddOnMax->Value(lang), "", "");
      continue;
    }
    BuyChips(i, true);
  }
}

bool TTourneyTable::BuyChips(int seat, bool addOn) {
  TTourneyPlayer& P = *player_[seat];
  const PurchaseKind& kind = addOn ? kAddOnKind : kRebuyKind;
  const int lang = PlayerLang(P);
  DXHold<TAccountData> account = OpenAccountHold(P.Player());
  if (!account) return false;
  const std::string id = Tourney.GameID();
  const bool primary = Tourney.PrimaryCurrency();
  const TMoney cost = Tourney.RebuyCost(), fee = Tourney.RebuyFee(), price = cost + fee;
  const bool negative = primary ? SysVars::BalanceNegative->bValue() : SysVars::BalanceNegative2->bValue();
  const std::string booking = P.Player() + kind.booking + id;
  // The house's side of one purchase (negative: given back).
  auto book = [&](int64_t sign) {
    if (cost > TMoney()) HouseAccounts->IncBalance(THouseAccount::Tourney, primary, cost * sign, booking);
    if (fee > TMoney()) {
      if (primary) account->IncFees(fee * sign);
      else account->IncFees2(fee * sign);
      HouseAccounts->IncBalance(THouseAccount::Fee, primary, fee * sign, booking);
    }
  };
  bool paid = false;
  TMoney balance;
  // The running crash list is held until it counts the purchase. The charge is stored with a list
  // that gives the price back, the refund with the list as it was, and the purchase's rewrite comes
  // after the tournament counted it: a kill at any moment gives the price back once or keeps it in
  // the pool, never both and never neither.
  std::unique_lock<std::mutex> held = Tourney.HoldCrashRunList();
  const std::function<void(bool)> stake = Tourney.StakePurchase(P.Player(), cost, fee);
  {
    // The charge and the house's bookings: one transaction, so a kill leaves both or neither.
    AccountsBatch batch;
    const TMoney taken =
        price.IsZero() ? price : account->DecBalanceFor(primary, price, id + kind.charge, negative ? negAllow : negSkip);
    if (taken == price) {
      book(1);
      paid = true;
    } else if (taken > TMoney()) {
      account->IncBalanceFor(primary, taken, id + kind.charge);
    }
    if (paid) {
      account->SaveAccount();
      stake(true);
    }
    balance = primary ? account->Balance() : account->Balance2();
  }
  if (!paid) {
    held.unlock();
    SendPlayerMessage(P.Player(), LangVars::ChipsRebuyBalance->Fill(lang, {CurrencyText(primary, balance)}), "", "");
    return false;
  }
  if (!(addOn ? Tourney.AddAddOn() : Tourney.AddRebuy())) {
    {
      AccountsBatch batch;
      if (price > TMoney()) account->IncBalanceFor(primary, price, kind.refund + id);
      book(-1);
      account->SaveAccount();
      stake(false);
    }
    held.unlock();
    SendPlayerMessage(P.Player(), (*kind.ended)->Value(lang), "", "");
    return false;
  }
  account.reset();
  if (addOn) ++P.AddOnCount;
  else ++P.RebuyCount;
  P.PaidChips += price;
  Tourney.SaveCrashRunListHeld();
  held.unlock();
  // The purchase is told, and its chips come into play, only once its charge and the list that
  // counts it are stored: a kill after the announcement must not undo it. The table waits meanwhile
  // (no hand is dealt), however long the store takes.
  const bool stored = WaitStored();
  const int chips = addOn ? Tourney.AddOnChips() : Tourney.StartingChips();
  P.Chips += chips;
  P.Added += chips;
  {
    // The seat shows the new stack until the next hand mirrors the player again.
    TWriteGuard g(Lock);
    Seat[seat].Chips = TMoney::FromUnits(P.Chips);
  }
  // (A table that must close before the store took it tells nothing: the run's end settles him.)
  if (!stored) return true;
  SendActionChipsPacket(tableId_, "T", "", kind.action, P.SitoutStart != 0 ? paSit : paNone, 2000, seat,
                        TMoney::FromUnits(P.Chips));
  Tourney.PurchaseMade(P);
  DealerLine(*kind.announce, {P.Player()});
  SetTablePacket();
  return true;
}

void TTourneyTable::OfferRebuys() {
  ApplyRebuys();
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i) {
    TTourneyPlayer* p = player_[i];
    if (!p || p->Chips > 0 || p->SitoutStart != 0 || p->Resigned) continue;
    TTourneyPlayer& P = *p;
    AskRebuy(i, P);
    const std::string answer = P.Button;
    P.Button.clear();
    if (answer.find("Rebuy") == std::string::npos) continue;
    // His last hand is over: the seat keeps its cards only for the hand's summary, so the purchase
    // is made at once rather than waiting for the seat to be cleared.
    P.Cards = THoleCards{};
    if (RebuySeat(i) && answer == "Double Rebuy") RebuySeat(i);
  }
}

void TTourneyTable::AskRebuy(int seat, TTourneyPlayer& P) {
  const std::string name = P.Player();
  {
    TWriteGuard g(Lock);
    Turn = seat;
  }
  SetTablePacket();
  SendPlayerTableMessagePacket(name, tableId_, "T", "");
  SendClearPacket(name, tableId_, "T");
  P.Button.clear();
  SendHotSeatPacket(tableId_, "T", seat);
  const bool twice = Tourney.RebuyThreshold() >= Tourney.StartingChips() && Tourney.MaxRebuys() != 1;
  SendButtonsPacket(name, tableId_, "T", "Leave", "Rebuy", twice ? "Double Rebuy" : "", "", false, TMoney(), TMoney(),
                    TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), TMoney(), 0);
  const int seconds = Tourney.TurnClock();
  TLangSlots texts;
  LoadLanguageSlots(texts, LangVars::DealerSecondsRebuy, {name, IntText(seconds)});
  DealerChat(texts);
  // The player's click arrives as a ButtonClick command, executed by the queue below.
  rebuyOffer_ = seat;
  uint64_t end = ClockMs() + static_cast<uint64_t>(std::max(seconds, 0)) * 1000;
  while (ClockMs() < end && !stop_.load()) {
    const TTrnyStatus status = Tourney.GameStatus();
    if (status <= tsClosing) break;
    if (status == tsPaused) {
      // The offer's seconds do not run while the tournament is paused.
      const uint64_t paused = ClockMs();
      SendLevelTimer(true);
      while (Tourney.GameStatus() == tsPaused && !Closing()) HoldWait();
      SendLevelTimer(false);
      end += ClockMs() - paused;
      continue;
    }
    OfferSeats();
    ProcessQueue();
    if (!P.Button.empty()) break;
    HoldWait();
  }
  rebuyOffer_ = 0;
  SendClearPacket(name, tableId_, "T");
  {
    TWriteGuard g(Lock);
    Turn = 0;
  }
  SetTablePacket();
  SendHotSeatPacket(tableId_, "T", 0);
}

void TTourneyTable::SendAddOnMessages() {
  const int chips = Tourney.AddOnChips();
  std::vector<std::pair<std::string, int>> seated;
  {
    TReadGuard g(Lock);
    const int seats = Seats();
    for (int i = 1; i <= seats; ++i)
      if (TTourneyPlayer* p = player_[i]) seated.emplace_back(p->Player(), p->Lang);
  }
  // Called from the tournament's thread: the player's language slot is the table thread's to set,
  // so an unknown one is looked up for this message alone.
  for (auto& [name, lang] : seated) {
    if (lang < 0) lang = GetPlayerLanguage(name);
    if (lang < 0) lang = DefaultLanguage();
    SendMessageAddonPacket(name, LangVars::MessageAddOn->Fill(ClampLang(lang), {IntText(chips)}), tableId_, "T");
  }
}
