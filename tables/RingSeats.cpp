// The cash table's seats: reservations, the waiting list, buy-ins, added chips, the rathole rule,
// leaving, expiry, sit-out, straddle and reconnect. Every member here runs on the table's thread;
// seat records change under the table's write lock (other threads read them through the locked
// reads), and packets and account work happen after the lock is released.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <span>

#include "accounts/AccountsBatch.h"
#include "accounts/StoredChanges.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "accounts/TransactionStamp.h"
#include "base/Crc32.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/XmlText.h"
#include "log/TCallbackManager.h"
#include "sessions/PlayerPackets.h"
#include "sessions/PlayerSite.h"
#include "sessions/TablePackets.h"
#include "settings/CurrencyText.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/SeatRules.h"
#include "tables/TRingGame.h"

namespace {


std::string WaitingName(const std::string& line) { return line.substr(0, line.find('=')); }


bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }
bool Is7CardGame(const std::string& game) { return Contains(game, "Stud") || Contains(game, "Razz"); }
bool IsSixPlus(const std::string& game) { return Contains(game, "6+"); }

TDateTime MinutesAfter(TDateTime start, double minutes) { return start + minutes / (24.0 * 60.0); }

}  // namespace

// --- Helpers

int TRingGame::SeatOf(const std::string& Player) {
  if (Player.empty()) return 0;
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i)
    if (Seat[i].Player == Player) return i;
  return 0;
}

void TRingGame::SendSeatMessage(const std::string& Player, const TLangVar* Text, int Lang) {
  const std::string id = GameID();
  SendPlayerMessage(Player, Text->Fill(ClampLang(Lang), {XmlEscape(id)}), id, Kind());
}

void TRingGame::SeatPacketsChanged(bool sendTable) {
  SetLobbyPacket();
  SetPlayerPacket();
  SetBalancePacket();
  SetTablePacket();
  if (sendTable) SendTablePacket(GameID(), Kind(), false);
}

TMoney TRingGame::CloseStake(const TRingGameSeat& seat) const {
  if (seat.Player.empty()) return TMoney();
  return HandInPlay && seat.LastChips > TMoney() ? seat.LastChips + seat.Added : seat.Chips + seat.Awarded;
}

namespace {

TMoney CutTo(TMoney amount, TMoney chip) {
  if (chip <= TMoney() || amount <= TMoney()) return amount < TMoney() ? TMoney() : amount;
  return TMoney::FromRaw(amount.Raw() / chip.Raw() * chip.Raw());
}

void SetCrashLine(std::vector<std::pair<std::string, TMoney>>& list, const std::string& player, TMoney amount) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (SameText(it->first, player)) {
      if (amount.IsZero()) list.erase(it);
      else it->second = amount;
      return;
    }
  if (!amount.IsZero()) list.emplace_back(player, amount);
}

}  // namespace

TMoney TRingGame::VacatedStake(const std::string& Player) const {
  TMoney stake;
  if (!HandInPlay) return stake;
  for (int v = 1; v <= 10; ++v)
    if (SameText(Vacated[v].Player, Player)) stake += SumPotChips(Vacated[v].PotChips);
  return stake;
}

void TRingGame::UpdateCrashList(int seat) {
  if (!SysVars::CrashRecovery->bValue()) return;
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i) {
    if (seat > 0 && i != seat) continue;
    const TRingGameSeat& s = Seat[i];
    if (s.Player.empty() || (seat == 0 && s.Status == ssEmpty)) continue;
    SetCrashLine(CrashList, s.Player, CloseStake(s) + VacatedStake(s.Player));
  }
}

void TRingGame::SaveCrashList(int seat) {
  if (!SysVars::CrashRecovery->bValue()) return;
  UpdateCrashList(seat);
  WriteCrashFile();
}

// --- Buy-in range and the rathole rule

bool TRingGame::RatholeBuyIn(const std::string& Player, TMoney& MinBuyIn, TMoney& MaxBuyIn, TMoney& DefBuyIn,
                             TRathole* Record) {
  const TDateTime now = Now();
  const int minutes = RatholeMinutes();
  for (auto it = RatholeList.begin(); it != RatholeList.end();)
    if (minutes <= 0 || it->second.Expires <= now) it = RatholeList.erase(it);
    else ++it;
  MinBuyIn = BuyInMin();
  MaxBuyIn = BuyInMax();
  DefBuyIn = BuyInDef();
  auto found = RatholeList.find(LowerCase(Player));
  if (found == RatholeList.end()) return false;
  const TRathole& r = found->second;
  if (r.Chips > MinBuyIn) MinBuyIn = r.Chips;
  if (r.Chips > MaxBuyIn) MaxBuyIn = r.Chips;
  DefBuyIn = MinBuyIn;
  if (Record) *Record = r;
  return true;
}

void TRingGame::AddRathole(int seat) {
  TRingGameSeat& s = Seat[seat];
  RatholeList.erase(LowerCase(s.Player));
  if (s.LastChips > TMoney()) {
    TWriteGuard g(Lock);
    s.Net = s.Net + s.Chips - s.LastChips - s.Added;
  }
  const int minutes = RatholeMinutes();
  if (minutes <= 0 || s.Chips <= BuyInMin()) return;
  TRathole r;
  r.Chips = s.Chips;
  r.Flops = s.Flops;
  r.FlopHands = s.FlopHands;
  r.Hands = s.Hands;
  r.Net = s.Net;
  r.Rebuys = s.RebuyCount;
  r.StartTime = s.StartTime;
  r.TimeBank = s.TimeBank;
  r.Wins = s.Wins;
  r.Expires = MinutesAfter(Now(), minutes);
  RatholeList[LowerCase(s.Player)] = r;
}

// --- Reservation and invitation

namespace {

void ReserveSeatRecord(TRingGameSeat& seat, const std::string& player, const std::string& ip) {
  seat.Status = ssReserved;
  seat.Action = paReserved;
  seat.Player = player;
  seat.SitoutStart = Now();
  seat.IP = ip;
}

}  // namespace

void TRingGame::ProcessSeatRequest(const std::string& Player, const std::string& IP, int SeatNo) {
  const int seats = Seats();
  if (Player.empty() || SeatNo < 1 || SeatNo > seats) return;
  {
    TReadGuard g(Lock);
    if (!Waiting.empty()) return;
  }
  if (SeatOf(Player) > 0) return;
  {
    TWriteGuard g(Lock);
    if (Seat[SeatNo].Status != ssEmpty) return;
    ClearSeat(Seat[SeatNo]);
    ReserveSeatRecord(Seat[SeatNo], Player, IP);
  }
  SeatPacketsChanged(false);
  const std::string id = GameID();
  SendPlayerTableMessagePacket(Player, id, Kind(), "");
  SendTableMessagePacket(id, Kind());
  SendReservePacket(id, Kind(), Player, SeatNo);
  TMoney lo, hi, def;
  const bool rathole = RatholeBuyIn(Player, lo, hi, def);
  SendInvitePacket(Player, id, SysVars::InviteSeconds->iValue(), lo, hi, def, PrimaryCurrency(), rathole);
}

void TRingGame::ProcessRegister(const std::string& Player, const std::string& IP, int Lang) {
  // The list's line is name=address|slot: a name holding "=" could not be found in it again.
  if (Player.empty() || Player.find('=') != std::string::npos) return;
  Lang = ClampLang(Lang);
  if (SeatOf(Player) > 0) {
    SendSeatMessage(Player, LangVars::MessageAlreadySeated, Lang);
    return;
  }
  if (WaitPosition(Player) > 0) {
    SendSeatMessage(Player, LangVars::MessageAlreadyWaiting, Lang);
    return;
  }
  {
    TWriteGuard g(Lock);
    Waiting.push_back(Player + "=" + IP + "|" + IntText(Lang));
    waitingHint_.store(true);
  }
  const std::string id = GameID();
  AddTablesWaiting(Player, id, Kind());
  SendTableMessagePacket(id, Kind());
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket();
  if (SysVars::CallbackOn(SysVars::CallbackRingGameWait))
    CallbackManager->QueueAdd(CallbackRecord("RingGameWait", {{"Name", id}, {"Player", Player}, {"Action", "Join"}}));
}

void TRingGame::ProcessUnregister(const std::string& Player, int Lang) {
  if (Player.empty()) return;
  Lang = ClampLang(Lang);
  if (SeatOf(Player) > 0) {
    SendSeatMessage(Player, LangVars::MessageAlreadySeated, Lang);
    return;
  }
  if (WaitPosition(Player) == 0) {
    SendSeatMessage(Player, LangVars::MessageNotWaiting, Lang);
    return;
  }
  const std::string id = GameID();
  RemoveTablesWaiting(Player, id, Kind());
  {
    TWriteGuard g(Lock);
    for (auto it = Waiting.begin(); it != Waiting.end(); ++it)
      if (SameText(WaitingName(*it), Player)) {
        Waiting.erase(it);
        break;
      }
  }
  SendTableMessagePacket(id, Kind());
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket();
  if (SysVars::CallbackOn(SysVars::CallbackRingGameWait))
    CallbackManager->QueueAdd(CallbackRecord("RingGameWait", {{"Name", id}, {"Player", Player}, {"Action", "Leave"}}));
}

void TRingGame::OfferSeats() { OfferSeatsToWaiting(); }

void TRingGame::OfferSeatsToWaiting() {
  std::string line;
  int free = 0;
  // Called at every wait of the table: an empty list is known without the lock.
  if (!waitingHint_.load()) return;
  {
    TWriteGuard g(Lock);
    if (Waiting.empty()) {
      waitingHint_.store(false);
      return;
    }
    for (int i = 1; i <= s_.Seats && free == 0; ++i)
      if (Seat[i].Status == ssEmpty) free = i;
    if (free == 0) return;
    line = Waiting.front();
    Waiting.erase(Waiting.begin());
  }
  const std::string name = WaitingName(line);
  const size_t eq = line.find('='), bar = line.rfind('|');
  const std::string ip = eq == std::string::npos ? std::string()
                                                 : line.substr(eq + 1, bar == std::string::npos || bar < eq
                                                                           ? std::string::npos
                                                                           : bar - eq - 1);
  const int lang = bar == std::string::npos ? 0 : ClampLang(TextToInt(line.substr(bar + 1), 0));
  const std::string id = GameID();
  RemoveTablesWaiting(name, id, Kind());
  if (SysVars::CallbackOn(SysVars::CallbackRingGameWait))
    CallbackManager->QueueAdd(CallbackRecord("RingGameWait", {{"Name", id}, {"Player", name}, {"Action", "Leave+"}}));
  if (!AllowDupeIPs() && IsDupeIP(ip)) {
    SetWaitPacket();
    SendSeatMessage(name, LangVars::MessageDupeIP, lang);
    return;
  }
  {
    TWriteGuard g(Lock);
    ClearSeat(Seat[free]);
    ReserveSeatRecord(Seat[free], name, ip);
  }
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket();
  SetBalancePacket();
  SetTablePacket();
  LoadTableForPlayer(name, id, Kind(), ShortType(), ShortLimit(), ShortMix(), GraphicID(), TableColorOn(),
                     TableColorOff(), false, false, StraddleOk(), PrimaryCurrency(), false, false, TMoney(),
                     SmallestChip());
  SendPlayerTableMessagePacket(name, id, Kind(), "");
  SendTableMessagePacket(id, Kind());
  SendReservePacket(id, Kind(), name, free);
  TMoney lo, hi, def;
  const bool rathole = RatholeBuyIn(name, lo, hi, def);
  SendInvitePacket(name, id, SysVars::InviteSeconds->iValue(), lo, hi, def, PrimaryCurrency(), rathole);
}

// --- Buy-in

void TRingGame::ProcessSeatPlayer(const std::string& Player, TMoney BuyIn, const std::string& AutoRebuy, int Lang) {
  Lang = ClampLang(Lang);
  const std::string id = GameID();
  const bool primary = PrimaryCurrency();
  const TMoney chip = MinChip > TMoney() ? MinChip : SmallestChip();
  BuyIn = CutTo(BuyIn, chip);
  const std::string game = CurrentGame();
  auto finish = [&] {
    SeatPacketsChanged(true);
    if (IsSixPlus(game)) SendRules6HoldemPacket(Player, id, Kind());
  };
  auto freeSeat = [&](int seat) {
    {
      TWriteGuard g(Lock);
      ClearSeat(Seat[seat]);
    }
    SendTableMessagePacket(id, Kind());
  };
  const int seat = SeatOf(Player);
  if (seat == 0 || Seat[seat].Status != ssReserved) return finish();
  if (BuyIn <= TMoney()) {
    freeSeat(seat);
    return finish();
  }
  DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(Player) : nullptr);
  if (!account || account->Deleted()) {
    LogError("Ring game " + id + ": no account " + Player + " for a buy-in; the reservation waits to expire");
    return finish();
  }
  TMoney lo, hi, def;
  TRathole record;
  const bool rathole = RatholeBuyIn(Player, lo, hi, def, &record);
  // The table holds the range, not the client: above it is cut, below it is refused.
  if (BuyIn > hi) BuyIn = CutTo(hi, chip);
  if (BuyIn < lo) {
    freeSeat(seat);
    SendSeatMessage(Player, LangVars::ChipsRebuyMin, Lang);
    return finish();
  }
  const bool negative = (primary ? SysVars::BalanceNegative : SysVars::BalanceNegative2)->bValue();
  if (!negative) {
    const TMoney balance = primary ? account->Balance() : account->Balance2();
    if (balance < lo || CutTo(balance, chip) < lo) {
      freeSeat(seat);
      SendSeatMessage(Player, LangVars::BuyInChips, Lang);
      return finish();
    }
    if (balance < BuyIn) BuyIn = CutTo(balance, chip);
  }
  {
    AccountsBatch batch;
    const TAllowNegative allow = negative ? negAllow : negSkip;
    if (account->WouldTake(primary, BuyIn, allow) != BuyIn ||
        !HouseAccounts->CanAdd(THouseAccount::Ring, primary, BuyIn))
      return finish();  // refused without a message; the reservation stays and expires
    const TMoney taken = account->DecBalanceFor(primary, BuyIn, id, allow);
    if (taken != BuyIn) {
      // Never keep part of a buy-in: what was taken goes back.
      if (taken > TMoney()) account->IncBalanceFor(primary, taken, id);
      return finish();
    }
    HouseAccounts->IncBalance(THouseAccount::Ring, primary, BuyIn, account->Player() + " joins " + id);
    SetCrashLine(CrashList, Seat[seat].Player, BuyIn + VacatedStake(Seat[seat].Player));
    QueueCrashRow();
  }
  account->SaveAccount();
  const bool stud = Is7CardGame(game), six = IsSixPlus(game);
  const TMoney capped = BuyIn > BuyInMax() ? BuyInMax() : BuyIn;
  std::string avatarFile = Trim(account->AvatarFile());
  std::string avatarCrc;
  if (!avatarFile.empty() && avatarFile.find("..") == std::string::npos)
    avatarCrc = Hex8Text(FileCrc32(AvatarFolder() + avatarFile));
  {
    TWriteGuard g(Lock);
    TRingGameSeat& s = Seat[seat];
    if (stud || six) {
      s.Status = ssPlaying;
      s.Action = paNone;
    } else {
      s.Status = ssSkip;
      s.Action = paWait;
      s.WaitForBigBlind = true;
    }
    s.SitoutStart = 0;
    s.StartTime = Now();
    s.Chips = BuyIn;
    s.BustAdd = capped;
    s.AutoRebuy = AutoRebuy == "Yes" ? capped : TMoney();
    MarkAddChipsDue();
    s.OweBB = !(stud || six);
    s.OweSB = s.OweB6 = s.Prev6 = false;
    s.Avatar = account->Avatar();
    s.AvatarCrc = avatarCrc;
    s.Title = account->Title();
    s.Level = account->Level();
    s.Location = account->Location();
    s.RealName = SysVars::ClientRealNames->bValue() ? account->RealName() : std::string();
    s.Gender = SysVars::ClientGender->bValue() ? account->Gender() : std::string();
    s.Custom = SysVars::ClientCustom1->bValue() ? account->Custom1() : std::string();
    s.Lang = Lang;
    if (rathole) {
      s.Flops = record.Flops;
      s.FlopHands = record.FlopHands;
      s.Hands = record.Hands;
      s.Net = record.Net;
      s.RebuyCount = record.Rebuys;
      s.StartTime = record.StartTime;
      s.TimeBank = record.TimeBank;
      s.Wins = record.Wins;
      s.LastChips = s.Chips;
    }
  }
  SaveCrashList(seat);
  // The seat is confirmed (to him, to the viewers and to the operator) only once the buy-in is
  // stored: a kill after the confirmation must not undo it. The table waits for its own player's
  // money alone. A buy-in the store did not take is given back at once, in a move stored after it
  // (or lost with it), and he hears that nothing was done.
  if (!AccountsManager->WaitQueuedStored()) {
    if (GiveBackChips(*account, Player, BuyIn, VacatedStake(Player))) {
      account.reset();
      freeSeat(seat);
      SaveCrashList(0);
      SendPlayerMessage(Player, kMoveNotMade, id, Kind());
      return finish();
    }
    // Cannot be given back: the seat keeps the chips, and the store will have the buy-in or nothing.
    LogError("Ring game " + id + ": the buy-in of " + Player + " is not stored and could not be given back");
  }
  account.reset();
  LogEvent("Table", Player + " joins " + id);
  if (SysVars::CallbackOn(SysVars::CallbackRingGameJoin))
    CallbackManager->QueueAdd(
        CallbackRecord("RingGameJoin", {{"Name", id}, {"Player", Player}, {"Amount", MoneyText(BuyIn)}}));
  SendPlayerStats(seat);
  if (stud) {
    SendSitOutPacket(Player, id, Kind(), true);
  } else {
    SendPlayerTableMessagePacket(Player, id, Kind(), LangVars::TableMessageWaiting->Value(Lang));
    SendButtonsPacket(Player, id, Kind(), "", "Start", "", "", false, TMoney(), TMoney(), TMoney(), TMoney(), TMoney(),
                      TMoney(), TMoney(), TMoney(), TMoney(), 0);
    SendSitOutPacket(Player, id, Kind(), false);
  }
  AddTablesSitting(Player, id, Kind());
  finish();
}

bool TRingGame::GiveBackChips(TAccountData& account, const std::string& player, TMoney amount, TMoney stake) {
  const bool primary = PrimaryCurrency();
  AccountsBatch batch;
  if (!account.CanAdd(primary, amount) || !HouseAccounts->CanAdd(THouseAccount::Ring, primary, -amount)) return false;
  const std::string& id = TableID();
  account.IncBalanceFor(primary, amount, id);
  HouseAccounts->IncBalance(THouseAccount::Ring, primary, -amount, account.Player() + " refund " + id);
  SetCrashLine(CrashList, player, stake);
  QueueCrashRow();
  account.SaveAccount();
  return true;
}

// --- Leaving

bool TRingGame::CashOut(int seat, TMoney& paid) {
  TRingGameSeat& s = Seat[seat];
  const std::string id = GameID();
  const bool primary = PrimaryCurrency();
  paid = TMoney();
  DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(s.Player) : nullptr);
  if (!account || account->Deleted()) {
    LogError("Ring game " + id + ": no account " + s.Player + " to pay " + MoneyText(s.Chips) +
             " to; the seat keeps its chips");
    return false;
  }
  const TMoney amount = s.Chips;
  if (amount > TMoney()) {
    AccountsBatch batch;
    if (!account->CanAdd(primary, amount) || !HouseAccounts->CanAdd(THouseAccount::Ring, primary, -amount)) {
      LogError("Ring game " + id + ": paying " + MoneyText(amount) + " to " + s.Player +
               " refused (a balance would leave the money range); the seat keeps its chips");
      return false;
    }
    account->IncBalanceFor(primary, amount, id);
    HouseAccounts->IncBalance(THouseAccount::Ring, primary, -amount, account->Player() + " leaves " + id);
    SetCrashLine(CrashList, s.Player, VacatedStake(s.Player));
    QueueCrashRow();
  }
  account->SaveAccount();
  paid = amount;
  {
    TWriteGuard g(Lock);
    s.Chips = TMoney();
  }
  MarkAddChipsDue();
  return true;
}

void TRingGame::ProcessUnseatPlayer(const std::string& Name) {
  // A copy: callers may pass the seat's own Player, which the seat's clearing below empties.
  const std::string Player = Name;
  const int seat = SeatOf(Player);
  if (seat == 0) return;
  TRingGameSeat& s = Seat[seat];
  if (s.Cards[0] > 0 || s.Bet > TMoney()) {
    TWriteGuard g(Lock);
    s.Status = ssRemove;
    return;
  }
  if (s.DealtIn) {
    TWriteGuard g(Lock);
    TVacated& v = Vacated[seat];
    v.DealtIn = true;
    v.Player = s.Player;
    v.Stack = s.LastChips;
    v.Avatar = s.Avatar;
    v.AvatarCrc = s.AvatarCrc;
    // Both runs: a hand run twice has split every pot by now when he leaves during its award, and
    // the second halves are his stake as much as the first (a close or a kill gives them back).
    v.PotChips = s.PotChips;
    if (s.Hands > 0) s.Summary.Net = s.Chips - s.LastChips - s.Added;
    v.Summary = s.Summary;
  }
  if (s.Hands > 0) AddRathole(seat);
  TMoney paid;
  if (!CashOut(seat, paid)) return;
  // What stays with the table for him: his chips in this hand's pots, which a close would return.
  SetCrashLine(CrashList, Player, VacatedStake(Player));
  if (SysVars::CrashRecovery->bValue()) WriteCrashFile();
  const std::string id = GameID();
  const TMoney net = s.Net;
  SendSitOutPacket(Player, id, Kind(), false);
  RemoveTablesSitting(Player, id, Kind());
  {
    TWriteGuard g(Lock);
    ClearSeat(s);
  }
  SendTableMessagePacket(id, Kind());
  LogEvent("Table", Player + " leaves " + id);
  if (SysVars::CallbackOn(SysVars::CallbackRingGameLeave))
    CallbackManager->QueueAdd(CallbackRecord("RingGameLeave", {{"Name", id},
                                                               {"Player", Player},
                                                               {"Amount", MoneyText(paid)},
                                                               {"Net", MoneyText(net)},
                                                               {"Expired", "No"}}));
  SeatPacketsChanged(true);
}

void TRingGame::RemoveExpiredSeats() {
  // The clock is read at the first seat sitting out, once for all: mostly there is none.
  TDateTime now = 0;
  bool haveNow = false;
  const int seats = Seats();
  const double inviteSeconds = SysVars::InviteSeconds->iValue();
  const int sitoutMinutes = SitoutMinutes();
  const bool relaxed = SitoutRelaxed();
  const std::string& id = TableID();
  int freed = 0;
  for (int i = 1; i <= seats; ++i) {
    TRingGameSeat& s = Seat[i];
    if (s.SitoutStart == 0 || s.Player.empty()) continue;
    const bool reserved = s.Status == ssReserved;
    const TDateTime deadline =
        reserved ? s.SitoutStart + inviteSeconds / kSecondsPerDay : MinutesAfter(s.SitoutStart, sitoutMinutes);
    if (!haveNow) {
      now = Now();
      haveNow = true;
    }
    if (now < deadline) continue;
    if (!reserved && relaxed) {
      TReadGuard g(Lock);
      if (Waiting.empty()) continue;
    }
    const std::string player = s.Player;
    if (s.Hands > 0) AddRathole(i);
    TMoney paid;
    // A seat whose account is missing keeps its chips and is logged; the other seats still expire.
    if (!CashOut(i, paid)) continue;
    SendClearPacket(player, id, Kind());
    RemoveTablesSitting(player, id, Kind());
    SetCrashLine(CrashList, player, VacatedStake(player));
    if (SysVars::CrashRecovery->bValue()) WriteCrashFile();
    LogEvent("Table", player + " removed from " + id + " via " + (reserved ? "expired reservation" : "sitout timer"));
    if (SysVars::CallbackOn(SysVars::CallbackRingGameLeave))
      CallbackManager->QueueAdd(CallbackRecord("RingGameLeave", {{"Name", id},
                                                                 {"Player", player},
                                                                 {"Amount", MoneyText(paid)},
                                                                 {"Net", MoneyText(s.Net)},
                                                                 {"Expired", "Yes"}}));
    {
      TWriteGuard g(Lock);
      ClearSeat(s);
    }
    ++freed;
  }
  if (freed > 0) SeatPacketsChanged(true);
}

// --- Added chips

void TRingGame::ProcessAddChips(const std::string& Player, const std::string& Amount, const std::string& AutoRebuy) {
  const int seat = SeatOf(Player);
  if (seat == 0 || Seat[seat].Status == ssReserved) return;
  TWriteGuard g(Lock);
  Seat[seat].Rebuy = Amount;
  Seat[seat].RebuyOrigin = RunningOrigin();
  Seat[seat].AutoRebuy = AutoRebuy == "Yes" ? TMoney::FromUnits(-1) : TMoney();
  MarkAddChipsDue();
}

void TRingGame::ApplyAddedChips() { ApplyAddChips(); }

void TRingGame::ApplyAddChips() {
  // Called at every wait of the table: most find nothing to add. The seats are looked at only
  // after something marked that a rebuy may be due, and a look that finds none clears the mark.
  // Read before the exchange: a locked exchange at every wait costs more than the look it saves.
  if (!addChipsDue_.load(std::memory_order_relaxed)) return;
  if (!addChipsDue_.exchange(false, std::memory_order_relaxed)) return;
  bool any = false;
  for (int i = 1; i <= 10 && !any; ++i) {
    const TRingGameSeat& s = Seat[i];
    any = !s.Player.empty() && s.Cards[0] <= 0 && (!s.Rebuy.empty() || s.AutoRebuy > s.Chips);
  }
  if (!any) return;
  // A seat found due may stay so (refused, or not to be topped up yet): the next call looks again,
  // as every call did before the mark.
  MarkAddChipsDue();
  // The rebuys of one pass are booked at one moment: their rows share the first one's date, which
  // is written here, before any of them takes the money lock.
  TransactionStamp stamp;
  TransactionStamp::DateView();
  const int seats = Seats();
  const std::string& id = TableID();
  const bool primary = PrimaryCurrency();
  const TMoney chip = MinChip > TMoney() ? MinChip : SmallestChip();
  const TMoney buyInMin = BuyInMin(), buyInMax = BuyInMax();
  const bool negative = (primary ? SysVars::BalanceNegative : SysVars::BalanceNegative2)->bValue();
  // 1. The seats due and what each needs; the accounts held before the money lock is taken.
  struct Due {
    int seat = 0;
    TMoney needed, taken;
    // A player's own request is answered only once its money is stored; the automatic top-ups of
    // the table's flow are not waited for (their stake is stored with them and a kill refunds it).
    bool requested = false;
    bool missing = false;
    DXHold<TAccountData> account;
  };
  std::array<Due, 10> due;
  size_t count = 0;
  for (int i = 1; i <= seats; ++i) {
    TRingGameSeat& s = Seat[i];
    if (s.Player.empty() || s.Status == ssEmpty || s.Status == ssReserved) continue;
    if (s.Cards[0] > 0 || s.Chips >= buyInMax) continue;
    if (s.Rebuy.empty() && s.AutoRebuy <= TMoney()) continue;
    TMoney target;
    const bool requested = !s.Rebuy.empty();
    if (requested && !s.RebuyOrigin.Lasts()) {
      // Asked for by a login that has ended since: not carried out.
      {
        TWriteGuard g(Lock);
        s.Rebuy.clear();
        s.AutoRebuy = TMoney();
      }
      LogEvent("Table", s.Player + "'s AddChips at " + id + " dropped: his login ended");
      continue;
    }
    if (requested) {
      const std::string request = s.Rebuy;
      if (request == "Min") target = buyInMin;
      else if (request == "Max") target = buyInMax;
      else if (request == "Last") target = s.BustAdd;
      else {
        TMoney add = TextToMoney(request, TMoney());
        if (add < TMoney()) add = TMoney();
        target = s.Chips + CutTo(add, chip);
      }
      {
        TWriteGuard g(Lock);
        s.Rebuy.clear();
      }
      if (target > buyInMax) target = buyInMax;
      if (target < buyInMin) {
        SendSeatMessage(s.Player, LangVars::ChipsRebuyMin, s.Lang);
        continue;
      }
      TWriteGuard g(Lock);
      if (s.AutoRebuy < TMoney()) s.AutoRebuy = target;
      s.BustAdd = target;
    } else {
      target = s.AutoRebuy;
    }
    if (target <= s.Chips) continue;
    Due& d = due[count++];
    d.seat = i;
    d.needed = target - s.Chips;
    d.requested = requested;
    d.account = DXHold<TAccountData>(AccountList ? AccountList->GetKeyObject(s.Player) : nullptr);
  }
  if (count == 0) return;

  // 2. Every top-up of the pass in one batch of these accounts, beside the other tables' (each
  // withdrawal and its Ring credit stay one move). Nothing but them and the house is touched meanwhile.
  bool crashRow = false;
  {
    std::array<TAccountData*, 10> accounts{};
    for (size_t k = 0; k < count; ++k) accounts[k] = due[k].account.get();
    AccountsBatch batch(std::span<TAccountData* const>(accounts.data(), count));
    // The sources are written in the thread's own buffers, which keep their room.
    thread_local std::string source, player;
    for (size_t k = 0; k < count; ++k) {
      Due& d = due[k];
      TRingGameSeat& s = Seat[d.seat];
      // A deleted account is told by the withdrawal itself (it gives no name), in the same hold.
      d.missing = !d.account;
      if (d.missing) continue;
      // (Other tables change the Ring balance meanwhile: a credit it cannot take goes back below.)
      const TMoney ring = HouseAccounts->Balance(THouseAccount::Ring, primary);
      // What to take, from the balance the account has when it takes it: all of it or nothing.
      // (What it reads is gathered behind one pointer, so the std::function holds it in place.)
      struct Wanted {
        bool negative;
        TMoney needed, chip, buyInMin, chips, ring;
      } const wanted{negative, d.needed, chip, buyInMin, s.Chips, ring};
      auto want = [w = &wanted](TMoney balance) {
        TMoney take;
        if (w->negative) take = CutTo(w->needed, w->chip);
        else if (w->buyInMin > balance + w->chips) take = TMoney();
        // At most the whole balance, cut to the chip, so no fraction is taken only to be given back.
        else take = CutTo(balance < w->needed ? balance : w->needed, w->chip);
        TMoney after;
        return take > TMoney() && CheckedAdd(w->ring, take, after) ? take : TMoney();
      };
      source.assign(id).append(" rebuy");
      d.taken = d.account->DecBalanceForWanted(primary, want, negative ? negAllow : negSkip, source, player);
      d.missing = player.empty();
      // A debit that takes nothing adds nothing.
      if (d.taken > TMoney()) {
        source.assign(player).append(" rebuy ").append(id);
        if (!HouseAccounts->TryIncBalance(THouseAccount::Ring, primary, d.taken, source)) {
          // The Ring balance would leave the money range: the chips go back, in the same move.
          d.account->IncBalanceFor(primary, d.taken, id);
          d.taken = TMoney();
          continue;
        }
        // The list is kept only while crash recovery is on (as UpdateCrashList keeps it).
        if (SysVars::CrashRecovery->bValue()) {
          SetCrashLine(CrashList, s.Player, CloseStake(s) + d.taken + VacatedStake(s.Player));
          crashRow = true;
        }
      }
    }
    // The table's stored list goes with the moves, once for all of them.
    if (crashRow) QueueCrashRow();
  }

  // 3. The seats, packets and history lines of the top-ups.
  bool topped = false;
  for (size_t k = 0; k < count; ++k) {
    Due& d = due[k];
    TRingGameSeat& s = Seat[d.seat];
    if (d.missing) {
      d.account.reset();
      LogError("Ring game " + id + ": no account " + s.Player + " to add chips from");
      continue;
    }
    if (d.taken <= TMoney()) {
      {
        TWriteGuard g(Lock);
        s.AutoRebuy = TMoney();
      }
      const TMoney balance = primary ? d.account->Balance() : d.account->Balance2();
      d.account.reset();
      SendPlayerMessage(s.Player,
                        LangVars::ChipsRebuyBalance->Fill(ClampLang(s.Lang), {CurrencyText(primary, balance)}), id,
                        "R");
      continue;
    }
    // (The withdrawal queued the account's row with the Ring row.) Chips he asked for that the store
    // did not take go back to his account at once, and he hears that nothing was done.
    if (d.requested && !AccountsManager->WaitQueuedStored()) {
      if (GiveBackChips(*d.account, s.Player, d.taken, CloseStake(s) + VacatedStake(s.Player))) {
        d.account.reset();
        SendPlayerMessage(s.Player, kMoveNotMade, id, "R");
        WriteCrashFile();
        continue;
      }
      LogError("Ring game " + id + ": the chips " + s.Player + " asked for are not stored and could not be given back");
    }
    d.account.reset();
    {
      TWriteGuard g(Lock);
      s.Chips += d.taken;
      s.Added += d.taken;
      s.RebuyCount += 1;
    }
    topped = true;
    SendActionChipsPacket(id, Kind(), "", paRebuy, s.Action, 2000, d.seat, s.Chips);
    // The line in the other languages is for the viewers' History packet alone.
    const std::string added = MoneyText(d.taken);
    const std::string line = LangVars::HHAdds->Fill(0, {s.Player, added});
    HandHistory(line);
    if (TableHasViewers(id, Kind())) {
      TLangSlots lines;
      lines[0] = line;
      for (int lang = 1; lang < kLanguageSlotCount; ++lang)
        lines[static_cast<size_t>(lang)] = LangVars::HHAdds->Fill(lang, {s.Player, added});
      SendHistoryPacket(id, Kind(), GetHandNumber(), lines);
    }
    ClearHHList();
    // The stored row went with the move; the file is written once for the pass.
    UpdateCrashList(d.seat);
  }
  // The crash file and the prepared packets once for all the seats topped up.
  if (topped) {
    WriteCrashFile();
    SetPlayerPacket();
    SetBalancePacket();
    SetTablePacket();
  }
}

// --- Sit-out, straddle, reconnect and the mixed choice

void TRingGame::ProcessSitOut(const std::string& Player, const std::string& Checked, const std::string& Box) {
  const int seat = SeatOf(Player);
  if (seat == 0) return;
  TWriteGuard g(Lock);
  if (Box == "SitHand") Seat[seat].SitoutNextHand = Checked == "Yes";
  else if (Box == "SitBlind") Seat[seat].SitoutNextBlind = Checked == "Yes";
}

void TRingGame::ProcessStraddle(const std::string& Player, const std::string& Checked) {
  const int seat = SeatOf(Player);
  if (seat == 0) return;
  TWriteGuard g(Lock);
  Seat[seat].Straddle = Checked == "Yes";
}

void TRingGame::ProcessMixedChoice(const std::string& Player, const std::string& Choice) {
  const int seat = SeatOf(Player);
  if (seat == 0) return;
  TWriteGuard g(Lock);
  Seat[seat].Choice = TextToInt(Trim(Choice), -1);
}

void TRingGame::SitIn(int seat, bool SendClear) {
  {
    TWriteGuard g(Lock);
    Seat[seat].WaitForBigBlind = false;
    Seat[seat].SitoutStart = 0;
    Seat[seat].Action = paNone;
  }
  SetTablePacket();
  const std::string id = GameID();
  const std::string player = Seat[seat].Player;
  SendPlayerTableMessagePacket(player, id, Kind(), "");
  if (SendClear) SendClearPacket(player, id, Kind());
  SendSitOutPacket(player, id, Kind(), true);
  SendTablePacket(id, Kind(), false);
}

void TRingGame::ProcessReconnect(const std::string& Player) {
  const int seat = SeatOf(Player);
  if (seat == 0) return;
  const std::string id = GameID();
  const std::string game = CurrentGame();
  const bool stud = Is7CardGame(game);
  TRingGameSeat& s = Seat[seat];
  if (s.Status == ssSitOut) {
    SendSitOutButtons(seat, !stud && (s.OweSB || s.OweBB));
    SendSitOutPacket(Player, id, Kind(), false);
    return;
  }
  if (s.Cards[0] > 0) {
    std::array<int, 6> cards{};
    cards[0] = s.Cards[0];
    cards[1] = s.Cards[1];
    if (stud) cards[2] = s.Cards[6];
    else
      for (int c = 2; c < 6; ++c) cards[static_cast<size_t>(c)] = s.Cards[static_cast<size_t>(c)];
    SendECardsPacket(Player, id, Kind(), GetHandNumber(), cards, false);
    const SeatRules::TGameRules rules = SeatRules::GameRulesOf(game);
    TBoardCards board{};
    for (size_t b = 0; b < board.size(); ++b) board[b] = Board[b];
    const int high = SeatRules::HighHandValue(rules, s.Cards, board);
    if (high != 0) {
      const int low = rules.hiLo ? SeatRules::LowHandValue(rules, s.Cards, board) : 0;
      SendHandHelperPacket(Player, id, Kind(), static_cast<uint32_t>(high), static_cast<uint32_t>(low), rules.sixPlus);
    }
  }
  SendSitOutPacket(Player, id, Kind(), true);
  if (seat == Turn) {
    TWriteGuard g(Lock);
    s.Reconnect = true;
  }
}

void TRingGame::ClearVacated() {
  // Only a leave during the hand fills an entry, and it marks it DealtIn: the others are clear.
  auto filled = [this](int i) { return Vacated[i].DealtIn || !Vacated[i].Player.empty(); };
  // Only the table's thread writes the entries: it looks without the lock, and most hands (nobody
  // left during them) take no hold at all.
  bool any = false;
  for (int i = 1; i <= 10 && !any; ++i) any = filled(i);
  if (!any) return;
  TWriteGuard g(Lock);
  for (int i = 1; i <= 10; ++i)
    if (filled(i)) Vacated[i] = TVacated();
}
