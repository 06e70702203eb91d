// The tournament's money after the start: the prize pool and the prize of each place, the players
// who finish (their places, prizes and prize tickets), the automatic chops, and the settlement of
// the players still in when a run is stopped. Every amount is a whole number of the smallest unit
// of the currency; places are decided under the tournament's lock, and the money moves after it
// (an account batch is never opened while the lock is held).
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountsBatch.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tournaments/PrizeTable.h"
#include "tournaments/TTournament.h"
#include "tournaments/TourneyClock.h"

namespace {

// round(num / den) to the nearest whole number, halves to the even one (den > 0).
int64_t RoundHalfEvenWide(__int128 num, __int128 den) {
  __int128 q = num / den, r = num % den;
  if (r < 0) {
    r += den;
    --q;
  }
  if (2 * r > den || (2 * r == den && q % 2 != 0)) ++q;
  return static_cast<int64_t>(q);
}

}  // namespace

void TTournament::ComputePrizes(bool TakeLock) {
  std::optional<TWriteGuard> guard;
  if (TakeLock) guard.emplace(Lock);
  // Ticket entries that put no money into the pool.
  const int unfunded = FTicketRequired || FTicketFunded
                           ? 0
                           : static_cast<int>(FTicketPlayers.size()) + FPreviousTickets - FNoShowTickets;
  std::vector<std::string> tickets;
  if (!Trim(FPayoutTickets).empty())
    for (const std::string& t : SplitText(FPayoutTickets, ",")) tickets.push_back(Trim(t));
  const int field = FEntrants - FNoShowCount;
  TMoney pool = (FBuyIn - FBounty) * std::max(0, field - unfunded) +
                FRebuyCost * static_cast<int64_t>(FRebuyCount + FAddOnCount);
  if (FMultiplyBonus == "Yes")
    FNetBonus = FPrizeBonus * std::max(0, field);
  else if (FMultiplyBonus == "No")
    FNetBonus = FPrizeBonus;
  else
    FNetBonus = FPrizeBonus > pool ? FPrizeBonus - pool : TMoney();
  pool += FNetBonus;
  // Only the places the players still in can finish in are paid.
  const int cap = FPlayerList.empty() ? field : std::min(field, static_cast<int>(FPlayerList.size()));
  const PrizeTable table = PrizeTable::Compute(pool, FMinPrize, field, cap, FPayout, FAutoChop, tickets);
  FPrizePool = pool;
  FPrizes = table.Prizes;
  FPrizePlaces = table.Places;
  FChopCount = table.ChopCount;
  FTicketPrizes = tickets;
}

TMoney TTournament::PrizePool() {
  TReadGuard g(Lock);
  return FPrizePool;
}

int TTournament::PrizePlaces() {
  TReadGuard g(Lock);
  return FPrizePlaces;
}

TMoney TTournament::Prize(int Place) {
  TReadGuard g(Lock);
  if (Place < 1 || Place > FPrizePlaces || Place > static_cast<int>(FPrizes.size())) return TMoney();
  return FPrizes[static_cast<size_t>(Place - 1)];
}

std::vector<std::string> TTournament::TicketPrizes() {
  TReadGuard g(Lock);
  return FTicketPrizes;
}

int TTournament::ChopCount() {
  TReadGuard g(Lock);
  return FChopCount;
}

TMoney TTournament::BountiesKept() {
  TReadGuard g(Lock);
  return FBountyKept;
}

void TTournament::BountyKept(TMoney Amount) {
  TWriteGuard g(Lock);
  FBountyKept += Amount;
}

void TTournament::UnderLock(const std::function<void()>& Change) {
  TWriteGuard g(Lock);
  Change();
}

bool TTournament::ClaimBounty(TTourneyPlayer& P) {
  TWriteGuard g(Lock);
  if (P.BountySettled) return false;
  if (std::none_of(FPlayerList.begin(), FPlayerList.end(), [&P](const auto& q) { return q.get() == &P; })) return false;
  P.BountySettled = true;
  return true;
}

bool TTournament::AddRebuy() {
  {
    TWriteGuard g(Lock);
    if (!FRebuyPeriod) return false;
    ++FRebuyCount;
    ComputePrizes(false);
  }
  SetLobbyPacket();
  SendTournamentTableInfoPacket(GameID());
  return true;
}

bool TTournament::AddAddOn() {
  {
    TWriteGuard g(Lock);
    if (!FAddOnPeriod) return false;
    ++FAddOnCount;
    ComputePrizes(false);
  }
  SetLobbyPacket();
  SendTournamentTableInfoPacket(GameID());
  return true;
}

std::vector<TTournament::CrashLine> TTournament::CrashRunListLocked(const std::string& buyer, TMoney cost,
                                                                     TMoney fee) {
  std::vector<CrashLine> list;
  const size_t n = FPlayerList.size();
  if (n == 0) return list;
  TMoney total;
  for (size_t place = 1; place <= n; ++place)
    if (static_cast<int>(place) <= FPrizePlaces && place <= FPrizes.size()) total += FPrizes[place - 1];
  for (const auto& p : FPlayerList)
    if (!p->BountySettled) total += p->OwnBounty;
  // The same equal share as an early settlement pays (whole MinPrize units, the residue kept).
  const int64_t units = FMinPrize.IsZero() ? 0 : DivRoundHalfEven(total.Raw(), FMinPrize.Raw());
  const TMoney share = TMoney::FromRaw(units / static_cast<int64_t>(n) * FMinPrize.Raw());
  for (const auto& p : FPlayerList) {
    TMoney fees = FRebuyFee * static_cast<int64_t>(p->RebuyCount + p->AddOnCount);
    if (PaidLocked(p->Player())) fees += FEntryFee;
    TMoney amount = share;
    if (!buyer.empty() && p->Player() == buyer) {
      amount += cost;
      fees += fee;
    }
    std::string value = MoneyText(amount) + "+" + MoneyText(fees);
    if (HasTicketEntryLocked(p->Player()) && !Trim(FTicket).empty()) value += "|" + Trim(FTicket);
    list.push_back({p->Player(), std::move(value)});
  }
  return list;
}

std::vector<std::string> TTournament::CrashRunLines() {
  TReadGuard g(Lock);
  std::vector<std::string> lines;
  for (const CrashLine& line : CrashRunListLocked()) lines.push_back(line.Player + "=" + line.Value);
  return lines;
}

void TTournament::SaveCrashRunList() {
  if (!SysVars::CrashRecovery->bValue()) return;
  std::lock_guard<std::mutex> file(runFileLock_);
  SaveCrashRunListHeld();
}

std::unique_lock<std::mutex> TTournament::HoldCrashRunList() { return std::unique_lock<std::mutex>(runFileLock_); }

std::function<void(bool)> TTournament::StakePurchase(const std::string& Player, TMoney Cost, TMoney Fee) {
  if (!SysVars::CrashRecovery->bValue()) return [](bool) {};
  std::vector<CrashLine> as, with;
  std::string path;
  {
    TReadGuard g(Lock);
    as = CrashRunListLocked();
    with = CrashRunListLocked(Player, Cost, Fee);
    path = FCrashRunFile;
  }
  return [path, as = std::move(as), with = std::move(with)](bool charged) {
    QueueStakesRow(path, charged ? with : as);
  };
}

void TTournament::SaveCrashRunListHeld() {
  if (!SysVars::CrashRecovery->bValue()) return;
  std::vector<CrashLine> list;
  std::string path;
  {
    TReadGuard g(Lock);
    list = CrashRunListLocked();
    path = FCrashRunFile;
  }
  // The stored row is what the start's recovery trusts; the file is its copy.
  QueueStakesRow(path, list);
  WriteCrashFile(path, list);
}

bool TTournament::StopByChopLocked(int remaining) const {
  return FAutoChop != "No" && FChopCount > 0 && FChopCount >= remaining;
}

bool TTournament::StopByChop() {
  TReadGuard g(Lock);
  return StopByChopLocked(static_cast<int>(FPlayerList.size()));
}

bool TTournament::CanReenter(const std::string& Name) {
  int most;
  {
    TReadGuard g(Lock);
    if (!FLateRegPeriod) return false;
    most = FMaxReentries;
  }
  return most > 0 && most >= AlreadyPlayed(Name);
}

TMoney TTournament::PrizeOfPlaceLocked(TTourneyPlayer& P, int R) {
  if (R == FChopCount && FAutoChop == "50/50") {
    // The 50/50 chop's pool: the top prizes, shared by the chips of those still in.
    SortPlayersIfMarkedLocked();
    FChopChips = 0;
    FChopPool = TMoney();
    for (int i = 0; i < FChopCount && i < static_cast<int>(FPlayerList.size()); ++i)
      FChopChips += FPlayerList[static_cast<size_t>(i)]->Chips;
    for (int place = 1; place <= FChopCount && place <= FPrizePlaces; ++place)
      FChopPool += FPrizes[static_cast<size_t>(place - 1)];
    FChopRemaining = FChopPool;
  }
  TMoney won = FICMChopAccepted ? P.ICMShare
               : P.Place >= 1 && P.Place <= FPrizePlaces && P.Place <= static_cast<int>(FPrizes.size())
                   ? FPrizes[static_cast<size_t>(P.Place - 1)]
                   : TMoney();
  if (StopByChopLocked(R) && FAutoChop == "50/50" && FChopChips > 0) {
    if (R == 1) {
      won = FChopRemaining;
    } else {
      // Half the place's prize and half the chop pool by chips, in whole money units.
      const __int128 num = static_cast<__int128>(won.Raw()) * FChopChips +
                           static_cast<__int128>(FChopPool.Raw()) * std::max(0, P.Chips);
      const __int128 den = static_cast<__int128>(2) * FChopChips * TMoney::FromUnits(1).Raw();
      won = TMoney::FromUnits(RoundHalfEvenWide(num, den));
      // The best place takes the rest: never more than is left.
      if (won > FChopRemaining) won = FChopRemaining;
    }
    FChopRemaining -= won;
  }
  return won;
}

bool TTournament::UnseatPlayers(std::vector<TTourneyPlayer*>& Finished, const std::function<bool()>& waitStored) {
  if (Finished.empty()) return true;
  struct Payment {
    std::string player, ticket;
    TMoney amount;
  };
  std::vector<Payment> payments;
  std::vector<std::string> gone;
  std::vector<CrashLine> list;
  std::string path;
  bool last = false;  // the run's last players finish: its end is stored with their prizes
  // Held from the places to the stored list: no other change of the list is stored in between, and
  // the prizes are paid in the transaction that takes their players off it, so that a kill refunds
  // a finisher's stake once or pays his prize once, never both.
  std::unique_lock<std::mutex> file(runFileLock_);
  {
    TWriteGuard g(Lock);
    HeldTime held;
    // Fewer chips at the start of the hand finish lower; then the lower position.
    std::stable_sort(Finished.begin(), Finished.end(), [](TTourneyPlayer* a, TTourneyPlayer* b) {
      if (a->LastChips != b->LastChips) return a->LastChips < b->LastChips;
      return a->LastPosition < b->LastPosition;
    });
    for (TTourneyPlayer* p : Finished) {
      auto it = std::find_if(FPlayerList.begin(), FPlayerList.end(), [p](const auto& q) { return q.get() == p; });
      if (it == FPlayerList.end()) continue;  // finished already: never placed twice
      const int remaining = static_cast<int>(FPlayerList.size());
      p->Place = remaining;
      if (static_cast<int>(FTicketPrizes.size()) >= remaining)
        p->TicketWon = FTicketPrizes[static_cast<size_t>(remaining - 1)];
      p->Winnings = PrizeOfPlaceLocked(*p, remaining);
      if (!p->Winnings.IsZero() || !p->TicketWon.empty()) payments.push_back({p->Player(), p->TicketWon, p->Winnings});
      FFinishedList.push_back(std::move(*it));
      FPlayerList.erase(it);
      gone.push_back(p->Player());
    }
    SortActiveTablesLocked();
    list = CrashRunListLocked();
    path = FCrashRunFile;
    last = FPlayerList.empty() && !gone.empty();
  }
  if (!payments.empty()) PrizesBegin();
  const std::string id = GameID();
  const RunEnd end = last ? ResultsOfRun(startText_, DateTimeText(19, TourneyClock::LocalNow())) : RunEnd();
  if (last) NoteRunEndRow(id, end.Number);
  const bool primary = PrimaryCurrency();
  const bool recovery = SysVars::CrashRecovery->bValue();
  std::vector<DXHold<TAccountData>> accounts;
  for (const Payment& pay : payments) {
    accounts.push_back(OpenAccountHold(pay.player));
    // The place stands; the money stays with the house.
    if (!accounts.back())
      LogEvent("Table", id + ": no account of " + pay.player + " for the prize of " + MoneyText(pay.amount));
  }
  {
    AccountsBatch batch;
    for (size_t i = 0; i < payments.size(); ++i)
      if (accounts[i]) PayPrize(*accounts[i], payments[i].ticket, payments[i].amount, id, primary);
    if (recovery) QueueStakesRow(path, list);
    if (last) QueueRunEndRow(id, end);
  }
  accounts.clear();
  if (recovery) WriteCrashFile(path, list);
  file.unlock();
  // The places are told (the finish messages, the results file, the finish callback) only once
  // their prizes and the list without their players are stored: a kill after a place was told
  // must not refund its stake instead.
  const bool stored = waitStored();
  if (last) {
    TWriteGuard g(Lock);
    runEnd_ = end;
    runEndStored_ = stored;
  }
  if (!stored) return false;
  for (const std::string& name : gone) RemoveTablesSitting(name, id, "T");
  SetLobbyPacket();
  playerPacketDue_ = true;  // rebuilt by the run, as after a hand
  return true;
}

void TTournament::PrizesBegin() {
  bool rebuyEnds = false, lateEnds = false;
  {
    TWriteGuard g(Lock);
    FMoneyPaid = true;
    FEjectNoShows = false;
    rebuyEnds = FRebuyPeriod;
    FRebuyPeriod = FAddOnPeriod = false;
    lateEnds = FLateRegPeriod;
    FLateRegPeriod = false;
  }
  if (rebuyEnds) SystemChat(LangVars::DealerRebuyTerminated, {}, true);
  if (lateEnds) LateRegistrationEnded(LangVars::DealerLateRegMoney, true);
}

void TTournament::LateRegistrationEnded(const TLangVar* text, bool history) {
  const bool pre = PreRegistration();
  SetPreRegPeriod(pre);
  if (pre) SetLobbyPacket();
  if (FinalAfterLate()) {
    SetFinalAfterLate(false);
    const std::vector<TTourneyTable*> active = ActiveTables();
    if (GraphicID() != GraphicFinalID() && !active.empty()) {
      active.front()->SetGraphicID(GraphicFinalID());
      SendTableImagePacket(active.front()->GetTableID(), "T", GraphicFinalID());
    }
  }
  SystemChat(text, {}, history);
  SetWaitPacket();
}

void TTournament::PayPrize(TAccountData& Account, const std::string& Ticket, TMoney Amount, const std::string& ID,
                           bool Primary) {
  const std::string player = Account.Player();
  if (Amount > TMoney()) {
    if (Account.IncBalanceFor(Primary, Amount, ID + " prize"))
      HouseAccounts->IncBalance(THouseAccount::Tourney, Primary, -Amount, player + " prize from " + ID);
    else
      LogError("Tournament " + ID + ": " + player + " could not be paid the prize of " + MoneyText(Amount));
  }
  if (!Ticket.empty()) Account.AddTicket(Ticket, ID);
  Account.SaveAccount();
}
