// The end of a tournament hand for the players who leave: the bust sequence (who knocked whom
// out), the finishes the tournament places and pays, the bounties, the win of the last player and
// the automatic chop. Runs on the table's thread between hands, holding no lock of the table while
// it calls into the tournament.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/AccountsBatch.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "base/XmlText.h"
#include "log/TCallbackManager.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/CurrencyText.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/TTourneyTable.h"

namespace {
const std::string kBustKind = "T";

// Money worded as chips when the currency's format is the bare number.
bool ChipsWording(bool primary) {
  return Trim(primary ? SysVars::FormatPrimary->sValue() : SysVars::FormatSecondary->sValue()) == "%1%";
}
}  // namespace

void TTourneyTable::LeaveSeat(int seat) {
  std::string name;
  {
    TWriteGuard g(Lock);
    if (player_[seat]) name = player_[seat]->Player();
    player_[seat] = nullptr;
    leftSeat_[static_cast<size_t>(seat)] = true;
  }
  // Whatever the seat was still offered (a sitting-out player's "Ready") goes with it: the client
  // keeps a button until the table takes it back.
  if (!name.empty()) SendClearPacket(name, tableId_, kBustKind);
}

void TTourneyTable::ClearLeftSeats() {
  TWriteGuard g(Lock);
  for (int i = 1; i <= 10; ++i)
    if (leftSeat_[static_cast<size_t>(i)] && !player_[i]) Seat[i] = TRingGameSeat();
  leftSeat_.fill(false);
}

void TTourneyTable::BustSequence(const std::array<std::string, 10>& eliminator) {
  const int seats = Seats();
  std::vector<TTourneyPlayer*> list;
  // A busted player who rebuys has chips again and does not bust.
  if (Tourney.RebuyPeriod() && Tourney.MaxRebuys() != 0) OfferRebuys();
  for (int i = 1; i <= seats; ++i) {
    TTourneyPlayer* p = player_[i];
    if (!p || (p->Chips > 0 && !p->Resigned)) continue;
    if (p->Resigned && p->Chips > 0) {
      p->Chips = 0;
      p->KO = "[resigned]";
      TLangSlots texts;
      LoadLanguageSlots(texts, LangVars::DealerResigned, {p->Player()});
      SystemLine(texts, false);
    } else {
      const int k = p->Pots < 1 ? 1 : p->Pots > 9 ? 9 : p->Pots;
      p->KO = eliminator[static_cast<size_t>(k)];
    }
    list.push_back(p);
    SendFoldCardsPacket(p->Player(), tableId_, kBustKind, false);
    LeaveSeat(i);
  }
  if (!list.empty()) {
    // The bounties are paid while their finishers still count in the running list, and leave it
    // with the payment: a kill between never leaves a bounty with the house, or gives it twice.
    PayBounties(list);
    if (!AnnounceFinishes(list)) return;
    if (SysVars::CallbackOn(SysVars::CallbackTourneyKnockout))
      for (TTourneyPlayer* p : list)
        CallbackManager->QueueAdd(CallbackRecord("TourneyKnockout", {{"Name", Tourney.GameID()},
                                                                     {"Table", IntText(tableNum_)},
                                                                     {"Player", p->Player()},
                                                                     {"Place", IntText(p->Place)},
                                                                     {"Bounty", p->KO},
                                                                     {"Hand", HandNumber}}));
  }
  const int remaining = Tourney.PlayersRemaining();
  if (remaining == 1) {
    for (int i = 1; i <= seats; ++i)
      if (player_[i]) {
        WinTournament(i);
        return;
      }
    return;
  }
  if (remaining > 0 && Tourney.StopByChop()) {
    TLangSlots texts;
    LoadLanguageSlots(texts, LangVars::DealerChopAuto);
    SystemLine(texts, true);
    RemoveBustedPlayers();
  }
}

void TTourneyTable::WinTournament(int seat) {
  TTourneyPlayer* w = player_[seat];
  if (!w) return;
  w->KO = w->Player();
  std::vector<TTourneyPlayer*> one{w};
  PayBounties(one);
  SendPlayerStats(seat);
  LeaveSeat(seat);
  if (!Tourney.UnseatPlayers(one, [this] { return WaitStored(); })) return;
  AnnounceFinish(*w);
  SendTableMessagePacket(tableId_, kBustKind);
  Tourney.ChangeGameStatus({tsPlaying, tsPaused, tsSync, tsBreak, tsStarting}, tsResetting);
}

void TTourneyTable::RemoveBustedPlayers() {
  const int seats = Seats();
  std::vector<TTourneyPlayer*> list;
  for (int i = 1; i <= seats; ++i) {
    TTourneyPlayer* p = player_[i];
    if (!p) continue;
    // The finishing order follows the stacks: the largest gets the best place.
    p->LastChips = p->Chips;
    p->KO = p->Player();
    list.push_back(p);
    SendFoldCardsPacket(p->Player(), tableId_, kBustKind, false);
    LeaveSeat(i);
  }
  if (list.empty()) return;
  PayBounties(list);
  AnnounceFinishes(list);
}

bool TTourneyTable::AnnounceFinishes(std::vector<TTourneyPlayer*>& List) {
  if (!Tourney.UnseatPlayers(List, [this] { return WaitStored(); })) return false;
  for (TTourneyPlayer* p : List) AnnounceFinish(*p);
  return true;
}

void TTourneyTable::AnnounceFinish(TTourneyPlayer& P) {
  const bool primary = Tourney.PrimaryCurrency();
  const bool chips = ChipsWording(primary);
  const std::string name = P.Player(), place = IntText(P.Place), money = CurrencyText(primary, P.Winnings);
  const bool paid = P.Winnings > TMoney(), ticket = !P.TicketWon.empty();
  TLangSlots texts;
  if (paid && ticket)
    LoadLanguageSlots(texts, chips ? LangVars::DealerWinsTicketChips : LangVars::DealerWinsTicketCurrency,
                      {name, place, P.TicketWon, money});
  else if (ticket)
    LoadLanguageSlots(texts, LangVars::DealerWinsTicket, {name, place, P.TicketWon});
  else if (paid)
    LoadLanguageSlots(texts, chips ? LangVars::DealerWinsChips : LangVars::DealerWinsCurrency, {name, place, money});
  else
    LoadLanguageSlots(texts, LangVars::DealerFinishes, {name, place});
  SystemLine(texts, true);
  SendSitOutPacket(name, tableId_, kBustKind, false);
  if (Tourney.CanReenter(name))
    SendPlayerMessage(name, LangVars::MessageCanReenter->Fill(P.Lang, {XmlEscape(Tourney.GameID())}), tableId_, kBustKind);
}

bool TTourneyTable::PayBountyMoney(TAccountData& account, TMoney Amount) {
  const bool primary = Tourney.PrimaryCurrency();
  const std::string id = Tourney.GameID();
  AccountsBatch batch;
  if (!account.IncBalanceFor(primary, Amount, id + " bounty")) return false;
  HouseAccounts->IncBalance(THouseAccount::Tourney, primary, -Amount, account.Player() + " bounty from " + id);
  account.SaveAccount();
  return true;
}

void TTourneyTable::PayBounties(const std::vector<TTourneyPlayer*>& List) {
  const TMoney bounty = Tourney.Bounty(), unit = Tourney.MinPrize();
  const bool pko = Tourney.PKOBounty();
  const int seats = Seats();
  struct Payment {
    std::string to, from;
    TMoney amount;
    bool own = false;
  };
  std::vector<Payment> payments;
  struct Kept {
    std::string player, why;
    TMoney amount;
  };
  std::vector<Kept> kept;
  auto keep = [&](const TTourneyPlayer& p, TMoney amount, const std::string& why) {
    if (amount > TMoney()) kept.push_back({p.Player(), why, amount});
  };
  // A bounty settled already (the run was stopped and shared it out) is not paid again.
  std::vector<TTourneyPlayer*> claimed;
  for (TTourneyPlayer* p : List)
    if (Tourney.ClaimBounty(*p)) claimed.push_back(p);
  // The other tables' threads read these fields for the running list under the tournament's lock.
  Tourney.UnderLock([&] {
    for (TTourneyPlayer* p : claimed) {
      if (p->KO == p->Player()) {
        p->Bounties += p->OwnBounty;
        ++p->KOCount;
        payments.push_back({p->Player(), p->Player(), p->OwnBounty, true});
        continue;
      }
      // The eliminator sits here, or finishes in this same hand (then he cannot carry a bounty on:
      // he takes it whole).
      TTourneyPlayer* e = nullptr;
      bool seated = false;
      for (int i = 1; i <= seats && !e && !p->KO.empty(); ++i)
        if (player_[i] && player_[i]->Player() == p->KO) {
          e = player_[i];
          seated = true;
        }
      for (TTourneyPlayer* q : List)
        if (!e && q != p && !p->KO.empty() && q->Player() == p->KO) e = q;
      if (!e) {
        keep(*p, p->OwnBounty, p->KO.empty() ? std::string("no eliminator") : p->KO);
        continue;
      }
      TMoney cash = p->OwnBounty;
      if (pko && seated && unit > TMoney()) {
        const int64_t units = DivRoundHalfEven(p->OwnBounty.Raw(), unit.Raw());
        cash = TMoney::FromRaw(units / 2 * unit.Raw());
      }
      e->Bounties += cash;
      e->OwnBounty += p->OwnBounty - cash;
      ++e->KOCount;
      payments.push_back({e->Player(), p->Player(), cash, false});
    }
  });
  for (const Kept& k : kept) {
    LogEvent("Table", Tourney.GameID() + ": the house keeps the bounty of " + MoneyText(k.amount) + " on " + k.player +
                          " (" + k.why + ")");
    Tourney.BountyKept(k.amount);
  }
  if (bounty.IsZero()) return;
  const bool primary = Tourney.PrimaryCurrency();
  const bool chips = ChipsWording(primary);
  const TLangVar* text = chips ? LangVars::DealerWinsBountyChips : LangVars::DealerWinsBountyCurrency;
  // The payments and the running list without the bounties they settle are stored as one: a kill
  // then gives each bounty once, paid or shared by the abort, never both.
  std::vector<DXHold<TAccountData>> accounts;
  for (const Payment& pay : payments)
    accounts.push_back(pay.amount > TMoney() ? OpenAccountHold(pay.to) : DXHold<TAccountData>());
  std::vector<bool> paid(payments.size(), true);
  {
    std::unique_lock<std::mutex> held = Tourney.HoldCrashRunList();
    const std::function<void(bool)> stake = Tourney.StakePurchase("", TMoney(), TMoney());
    {
      AccountsBatch batch;
      for (size_t i = 0; i < payments.size(); ++i)
        if (payments[i].amount > TMoney()) paid[i] = accounts[i] && PayBountyMoney(*accounts[i], payments[i].amount);
      stake(true);
    }
    accounts.clear();
    Tourney.SaveCrashRunListHeld();
  }
  // A bounty is told only once it is stored (never, when the table must close before).
  const bool stored = WaitStored();
  for (size_t i = 0; i < payments.size(); ++i) {
    const Payment& pay = payments[i];
    if (stored) {
      TLangSlots texts;
      const std::string amount = CurrencyText(primary, pay.amount);
      for (int lang = 0; lang < kLanguageSlotCount; ++lang)
        texts[static_cast<size_t>(lang)] =
            text->Fill(lang, {pay.to, amount, pay.own ? LangVars::DealerOwn->Fill(lang, {}) : pay.from});
      SystemLine(texts, true);
    }
    if (!paid[i]) {
      LogEvent("Table", Tourney.GameID() + ": no account of " + pay.to + " for the bounty of " +
                            MoneyText(pay.amount) + "; the house keeps it");
      Tourney.BountyKept(pay.amount);
    }
  }
  MirrorSeatExtras();
}
