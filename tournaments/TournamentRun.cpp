// One run of a tournament: registration until a start is decided, the random seating, the
// countdown, play with its levels, breaks and pauses, the end with its results, and the reset
// pause before the next run.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "accounts/AccountsBatch.h"
#include "accounts/StoredChanges.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/Crc32.h"
#include "base/DXObject.h"
#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/Random.h"
#include "base/TGUIUpdate.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "log/TCallbackManager.h"
#include "sessions/PlayerPackets.h"
#include "sessions/PlayerSite.h"
#include "sessions/TablePackets.h"
#include "settings/CurrencyText.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "tournaments/TTournament.h"
#include "tournaments/TourneyClock.h"
#include "tournaments/TourneySeating.h"

namespace {

const TLangVar* StartReasonText(TStartReason reason) {
  switch (reason) {
    case srTimer:
      return LangVars::TourneyStartTimer;
    case srAdmin:
      return LangVars::TourneyStartAdmin;
    case srCode:
      return LangVars::TourneyStartCode;
    case srNow:
      return LangVars::TourneyStartNow;
    case srFull:
      return LangVars::TourneyStartFull;
    case srDemand:
      return LangVars::TourneyStartOnDemand;
    case srRemote:
      return LangVars::TourneyStartRemote;
    case srAPI:
      return LangVars::TourneyStartAPI;
    case srNone:
      break;
  }
  return nullptr;
}

std::string LocalTimeText() { return DateTimeText(19, TourneyClock::LocalNow()); }

}  // namespace

void TTournament::RunWait(uint32_t ms) {
  while (!QueueEmpty()) ProcessQueue();
  CommandEvent.WaitFor(std::max<uint32_t>(1, RealMsFor(ms)));
}

void TTournament::SystemChat(const TLangVar* text, std::initializer_list<std::string_view> values, bool history) {
  TLangSlots names, texts;
  LoadLanguageSlots(names, LangVars::ReservedSystem);
  LoadLanguageSlots(texts, text, values);
  SendTournamentChatPacket(GameID(), SysVars::ChatColorSystem->sValue(), names, texts, history);
}

void TTournament::RunTournament() {
  const std::string id = GameID();
  // Opening and registration.
  ResetRun();
  SetPlayerPacket();
  SetWaitPacket();
  SetLobbyPacket();
  SetInfoPacket(true);
  SendTournamentTableInfoPacket(id);
  while (GameStatus() == tsRegistering) {
    while (!QueueEmpty()) ProcessQueue();
    CheckStart();
    if (GameStatus() == tsRegistering) RunWait(100);
  }
  // Another online status set from outside while registering waits here for its end.
  for (TTrnyStatus s = GameStatus(); Online(s) && s != tsStarting && s != tsRegistering; s = GameStatus())
    RunWait(100);
  if (GameStatus() != tsStarting) {
    // Taken offline while the entrants were being seated: they get their stakes back.
    if (PlayersRemaining() > 0) {
      StopTables();
      SettleRemaining(false);
      TWriteGuard g(Lock);
      FTables = 1;
      FActiveTables.clear();
    }
    return;
  }

  // The start.
  SetEjectNoShows(false);
  bool noShowsPending = NoShowMinutes() > 0;
  SetTourneyNumber(HouseAccounts ? static_cast<int>(HouseAccounts->NextTourneyNumber()) : 0);
  {
    int runs;
    {
      TWriteGuard g(Lock);
      runs = ++FRunCount;
    }
    if (runs == MaxRuns()) {
      SetLastGame(true);
      UnregisterPlayers();
    } else if (PreRegistration()) {
      UnregisterPlayers();
    }
  }
  SetPreRegPeriod(PreRegistration());
  if (LateRegMinutes() > 0) {
    if (Entrants() < MaxEntrants()) {
      SetLateRegPeriod(true);
      SetPreRegPeriod(false);
    } else {
      SystemChat(LangVars::DealerLateRegFull, {}, true);
    }
    SetWaitPacket();
  }
  SetInfoPacket(true);
  SendTournamentTableInfoPacket(id);
  SetLobbyPacket();
  {
    TWriteGuard g(Lock);
    levelClockWaits_ = true;
  }
  SetLevel(1);
  if (!Shootout() && RebuyLevels() != 0) SetRebuyPeriod(true);
  {
    const TLangVar* kind = Shootout()            ? LangVars::DealerStartShootout
                           : MaxRebuys() != 0    ? LangVars::DealerStartRebuy
                           : MaxReentries() != 0 ? LangVars::DealerStartReentry
                                                 : LangVars::DealerStartFreezeout;
    const TLangVar* reason = StartReasonText(StartReason());
    TLangSlots names, texts;
    LoadLanguageSlots(names, LangVars::ReservedSystem);
    for (int lang = 0; lang < kLanguageSlotCount; ++lang)
      texts[static_cast<size_t>(lang)] = kind->Fill(lang, {reason ? reason->Fill(lang, {}) : std::string()});
    SendTournamentChatPacket(id, SysVars::ChatColorSystem->sValue(), names, texts, false);
  }
  SystemChat(LangVars::DealerTourneyBegin, {SysVars::TourneyStartSeconds->sValue()});
  SetStartReason(srNone);
  startText_ = LocalTimeText();
  if (SysVars::CallbackOn(SysVars::CallbackTourneyStart))
    CallbackManager->QueueAdd(CallbackRecord("TourneyStart", {{"Name", id}, {"Number", IntText(TourneyNumber())}}));
  {
    std::vector<TTourneyTable*> tables;
    {
      TReadGuard g(Lock);
      for (int n = 1; n <= FTables; ++n) tables.push_back(FTable[static_cast<size_t>(n)].get());
    }
    for (TTourneyTable* t : tables)
      if (t) t->StartThread();
  }
  const uint32_t countdown = TourneyClock::Tick();
  const uint32_t seconds = static_cast<uint32_t>(std::max(0, SysVars::TourneyStartSeconds->iValue()));
  while (GameStatus() == tsStarting && TourneyClock::Since(countdown) < seconds * 1000u) RunWait(100);
  if (!ChangeGameStatus({tsStarting}, tsPlaying))
    while (GameStatus() == tsPaused) RunWait(100);
  SetLobbyPacket();
  {
    TWriteGuard g(Lock);
    FPauseTime = 0;
    FPauseAfterHand = false;
    FTrnyStart = FLevelStart = TourneyClock::Tick();
    pausing_ = false;
    levelClockWaits_ = false;
  }
  lastBreakEnd_ = TrnyStart();

  // Play.
  for (TTrnyStatus s = GameStatus(); s == tsPaused || s == tsPlaying; s = GameStatus()) {
    if (s != tsPaused && PauseAfterHand() && AllTablesOnPause() && ChangeGameStatus({tsPlaying}, tsPaused))
      if (TournamentUpdates) TournamentUpdates->QueueAdd("Ref", id);
    if (GameStatus() == tsPaused) {
      TWriteGuard g(Lock);
      if (!pausing_) {
        pausing_ = true;
        pauseStart_ = TourneyClock::Tick();
        FPauseTime = 0;
      } else {
        FPauseTime = TourneyClock::Since(pauseStart_);
      }
    } else if (GameStatus() == tsPlaying) {
      if (pausing_) {
        // Level, late-registration and no-show time do not run during a pause: they move on by the
        // whole pause, counted up to this pass (not to the last paused pass).
        TWriteGuard g(Lock);
        FPauseTime = TourneyClock::Since(pauseStart_);
        FLevelStart += FPauseTime;
        FTrnyStart += FPauseTime;
        FPauseTime = 0;
        pausing_ = false;
      }
      if (LateRegPeriod() && TourneyClock::Since(TrnyStart()) >= static_cast<uint32_t>(LateRegMinutes()) * 60000u) {
        SetLateRegPeriod(false);
        LateRegistrationEnded(LangVars::DealerLateRegEnded, false);
        SetLobbyPacket();
        if (SysVars::CallbackOn(SysVars::CallbackTourneyTimer)) TimerCallback("LateRegEnds", LateEntrants());
      }
      if (noShowsPending && TourneyClock::Since(TrnyStart()) >= static_cast<uint32_t>(NoShowMinutes()) * 60000u) {
        noShowsPending = false;
        SetEjectNoShows(true);
      }
      LevelClock();
    }
    RefreshPlayerPacket(false);
    RunWait(100);
    if (PlayersRemaining() == 0) ChangeGameStatus({tsPlaying, tsPaused}, tsResetting);
  }

  // The end of the run.
  // The tables end their hands first: a table that went on playing while the players are settled
  // would bust and pay them again.
  StopTables();
  RefreshPlayerPacket(true);  // the chips of the last hands
  // Results and the finish callback only for an end the store has (a settlement it did not take
  // before the tournament went offline is told nothing of).
  if (PlayersRemaining() == 0 || SettleRemaining(true)) FinishRun();
  SetGameListIndex(0);
  {
    // The run is over: a registration during the reset pause waits for the next run, never enters
    // this one late.
    TWriteGuard g(Lock);
    FTables = 1;
    FActiveTables.clear();
    FLateRegPeriod = FRebuyPeriod = FAddOnPeriod = FPauseAfterHand = false;
    FEjectNoShows = false;
  }
  if (GameStatus() != tsResetting) {
    SystemChat(LangVars::DealerTourneyCancelled);
    return;
  }
  SetLobbyPacket();
  const uint32_t reset = static_cast<uint32_t>(std::max(0, ResetSeconds())) * 1000u;
  if (LastGame()) {
    if (ResetWait(reset)) ChangeGameStatus({tsResetting}, tsClosing);
    return;
  }
  // StopReset is not cleared here: the run's start clears it, and it is only set while resetting, so
  // a request to cut the pause short made during the steps above is kept, not lost.
  SystemChat(LangVars::DealerTourneyResetSeconds, {IntText(ResetSeconds())});
  if (ResetWait(reset)) ChangeGameStatus({tsResetting}, tsRegistering);
}

bool TTournament::ResetWait(uint32_t ms) {
  while (GameStatus() == tsPaused) RunWait(100);
  const uint32_t step = ms < 100 ? ms : 100;
  const uint32_t start = TourneyClock::Tick();
  for (;;) {
    const TTrnyStatus s = GameStatus();
    if (s == tsClosed || s == tsClosing) break;
    if (s == tsResetting && StopReset()) break;
    RunWait(step);
    if (TourneyClock::Since(start) >= ms) break;
  }
  return GameStatus() >= tsRegistering;
}

void TTournament::PreparePlayer(TTourneyPlayer& p, TAccountData& account, int chips) {
  std::string avatarFile = Trim(account.AvatarFile());
  p.Avatar = account.Avatar();
  p.AvatarCrc = !avatarFile.empty() && avatarFile.find("..") == std::string::npos
                    ? Hex8Text(FileCrc32(AvatarFolder() + avatarFile))
                    : std::string("00000000");
  const std::string bonus = BonusTicket();
  if (!bonus.empty()) {
    const int64_t extra = account.RedeemBonusTicket(bonus, GameID());
    if (extra > 0) chips = static_cast<int>(std::min<int64_t>(100000, chips + extra));
  }
  p.Chips = chips;
  p.LastChips = p.Chips;
  p.OwnBounty = Bounty();
  p.BountySettled = false;
  p.Added = 0;
  p.Gender = SysVars::ClientGender->bValue() ? account.Gender() : std::string();
  p.Location = account.Location();
  p.Custom = SysVars::ClientCustom1->bValue() ? account.Custom1() : std::string();
  p.RealName = SysVars::ClientRealNames->bValue() ? account.RealName() : std::string();
  p.Title = account.Title();
  p.Level = account.Level();
  p.Moved = false;
  p.RebuyCount = p.AddOnCount = 0;
  p.TimeBank = BankClock();
  p.DisTimeBank = DisconBank();
}

void TTournament::CheckStart() {
  if (WaitCount() < 2) return;
  const std::string id = GameID();
  // An entrant whose account has gone since he registered is taken off the list first (his stake
  // is given back like an unregistration's, as far as an account is left to take it), so that
  // every entrant of the run has an account to be seated and paid with.
  for (const std::string& line : Waiting()) {
    const std::string name = line.substr(0, line.find('='));
    if (OpenAccountHold(name)) continue;
    LogEvent("Table", name + " has no account and is removed from " + id);
    ProcessUnregister(name, 0);
  }
  int n = WaitCount();
  if (n < 2) return;
  const int maxEntrants = MaxEntrants();
  n = std::min(n, maxEntrants);
  TStartReason reason = StartReason();
  if (reason == srNone) {
    if (StartMin() > 0 && WaitStarters() >= StartMin()) reason = srNow;
    else if (StartFull() && n == maxEntrants) reason = srFull;
    else if (StartOnDemand() && n >= MinPlayers()) reason = srDemand;
    else return;
    SetStartReason(reason);
  }
  const int seats = std::clamp(SeatsPerTable(), 2, 10);
  const int tables = (n + seats - 1) / seats;
  {
    // The tables first: a failure there leaves the waiting list and its crash list as they were.
    TWriteGuard g(Lock);
    for (int t = 1; t <= tables; ++t) TableForSlotLocked(t)->ResetTable();
  }
  std::vector<TTourneyPlayer*> entrants;
  {
    // The entrants leave the waiting list and the registration crash list together.
    std::lock_guard<std::mutex> r(regLock_);
    std::vector<WaitEntry> taken;
    {
      TWriteGuard g(Lock);
      n = std::min(n, static_cast<int>(FWaiting.size()));
      taken.assign(FWaiting.begin(), FWaiting.begin() + n);
      FWaiting.erase(FWaiting.begin(), FWaiting.begin() + n);
      for (const WaitEntry& e : taken)
        std::erase_if(FCrashRegList, [&](const CrashLine& c) { return SameText(c.Player, e.Name); });
      FEntrants = FUniques = n;
      FTables = tables;
      for (const WaitEntry& e : taken) {
        FPlayerList.push_back(std::make_unique<TTourneyPlayer>(e.Name, e.Lang));
        entrants.push_back(FPlayerList.back().get());
      }
    }
    for (const WaitEntry& e : taken) {
      RemoveTablesWaiting(e.Name, id, "T");
      AddTablesSitting(e.Name, id, "T");
    }
  }
  // Random seating: the entrants shuffled, then dealt to the tables in turn, each to a seat drawn
  // among those still empty there.
  for (size_t k = entrants.size(); k >= 2; --k) std::swap(entrants[k - 1], entrants[static_cast<size_t>(RandomInt(static_cast<int>(k)))]);
  const std::vector<TourneySeat> places =
      DealSeats(static_cast<int>(entrants.size()), tables, seats, [](int f) { return RandomInt(f); });
  for (size_t i = 0; i < entrants.size(); ++i) {
    TTourneyPlayer* p = entrants[i];
    DXHold<TAccountData> account = OpenAccountHold(p->Player());
    if (!account) {
      // Gone in the last moment: he plays no part in the run (logged; his seat stays empty).
      LogError("Tournament " + id + ": no account for " + p->Player() + " at the start; not seated");
      TWriteGuard g(Lock);
      std::erase_if(FPlayerList, [&](const auto& q) { return q.get() == p; });
      continue;
    }
    PreparePlayer(*p, *account, StartingChips());
    account.reset();
    p->NoShow = true;
    p->SeatNum = places[i].Seat;
    p->TableNum = places[i].Table;
    p->SitOutNextHand = true;
    p->PaidChips = PlayerPaid(p->Player()) ? BuyIn() + EntryFee() : TMoney();
    p->PaidTicket = [&] {
      const std::vector<std::string> tickets = TicketPlayers();
      return std::any_of(tickets.begin(), tickets.end(), [&](const std::string& t) { return SameText(t, p->Player()); });
    }();
    TTourneyTable* table = Table(places[i].Table);
    table->AssignSeat(places[i].Seat, p);
    LoadTableForPlayer(p->Player(), table->GetTableID(), "T", table->ShortType(), table->ShortLimit(), ShortMix(),
                       table->GraphicID(), TableColorOn(), TableColorOff(), false, IsSitnGo(), false, PrimaryCurrency(),
                       CanResign(), table->OnBreak(), RebuyCost() + RebuyFee(), TMoney::FromUnits(1));
    SendPlayerTableMessagePacket(p->Player(), table->GetTableID(), "T", "");
    SendSitOutPacket(p->Player(), table->GetTableID(), "T", true);
    LogEvent("Table", p->Player() + " joins " + table->GetTableID());
  }
  // The prize table stands before the start is announced.
  ComputePrizes(true);
  {
    // The entrants' stakes move from the registration list to the running list in one stored
    // transaction, so that a kill refunds each of them once, from one list or the other; the
    // running file is written before the registration file loses them.
    std::lock_guard<std::mutex> r(regLock_);
    std::lock_guard<std::mutex> file(runFileLock_);
    std::vector<CrashLine> run, reg;
    std::string runPath;
    {
      TReadGuard g(Lock);
      run = CrashRunListLocked();
      reg = FCrashRegList;
      runPath = FCrashRunFile;
    }
    if (SysVars::CrashRecovery->bValue()) {
      {
        AccountsBatch batch;
        QueueCrashRow(reg);
        QueueStakesRow(runPath, run);
      }
      WriteCrashFile(runPath, run);
    }
    WriteCrashRegFile(reg);
  }
  // A stop during the seating wins: the run then settles the players it seated.
  ChangeGameStatus({tsRegistering}, tsStarting);
  SetLobbyPacket();
  {
    TWriteGuard g(Lock);
    SortPlayersLocked();
    for (int t = 1; t <= tables; ++t) FActiveTables.push_back(FTable[static_cast<size_t>(t)].get());
    SortActiveTablesLocked();
  }
  SetPlayerPacket();
  SetWaitPacket();
  for (int t = 1; t <= tables; ++t) {
    TTourneyTable* table = Table(t);
    table->SetTablePacket();
    SendTablePacket(table->GetTableID(), "T", false);
    SendTableMessagePacket(table->GetTableID(), "T");
  }
}

bool TTournament::SettleRemaining(bool runEnds) {
  const std::string id = GameID();
  const bool primary = PrimaryCurrency();
  const TMoney fee = EntryFee(), unit = MinPrize();
  // A run stopped before its prizes were worked out (while seating) has them worked out now.
  if (!MoneyPaid()) ComputePrizes(true);
  std::vector<std::unique_ptr<TTourneyPlayer>> remaining;
  TMoney bounties;
  {
    // The bounties still open are taken with the list, so that a table still in its hand pays
    // none of them again (its bounty claims fail from here on).
    TWriteGuard g(Lock);
    SortPlayersIfMarkedLocked();
    remaining.swap(FPlayerList);
    for (const auto& p : remaining)
      if (!p->BountySettled) {
        bounties += p->OwnBounty;
        p->BountySettled = true;
      }
  }
  if (remaining.empty()) return true;
  // What is still to be paid (the prizes of the places left and the bounties on the players still
  // in) shared equally in whole MinPrize units; a residue below one unit stays with the house.
  TMoney total = bounties;
  for (int place = 1; place <= static_cast<int>(remaining.size()); ++place) total += Prize(place);
  const int64_t units = unit.IsZero() ? 0 : DivRoundHalfEven(total.Raw(), unit.Raw());
  const TMoney share = TMoney::FromRaw(units / static_cast<int64_t>(remaining.size()) * unit.Raw());
  std::vector<DXHold<TAccountData>> accounts;
  std::vector<TMoney> ownFees;
  for (const auto& p : remaining) {
    accounts.push_back(OpenAccountHold(p->Player()));
    // A ticket entry that later bought rebuys paid money, but never the entry fee; only an entry
    // that paid its fee gets it back.
    ownFees.push_back(PlayerPaid(p->Player()) && !p->PaidChips.IsZero() ? fee : TMoney());
    // Each one's place and money before the batch, so that the results stored with it name them.
    p->Place = 1;
    p->Winnings = accounts.back() ? ownFees.back() + share : TMoney();
    if (!accounts.back())
      LogError("Tournament " + id + ": " + p->Player() + " could not be paid " + MoneyText(ownFees.back() + share) +
               " at the abort");
  }
  const RunEnd end = runEnds ? ResultsOfRun(startText_, LocalTimeText() + " (Abort)", &remaining) : RunEnd();
  if (runEnds) NoteRunEndRow(id, end.Number);
  TMoney shares, fees;
  const std::string runPath = CrashRunFile();
  {
    std::lock_guard<std::mutex> file(runFileLock_);
    {
      // The settlement, the emptied running list and the run's end: one transaction.
      AccountsBatch batch;
      QueueStakesRow(runPath, {});
      if (runEnds) QueueRunEndRow(id, end);
      for (size_t i = 0; i < remaining.size(); ++i) {
        TTourneyPlayer& p = *remaining[i];
        TAccountData* account = accounts[i].get();
        if (!account) continue;
        if (p.Winnings > TMoney() && !account->IncBalanceFor(primary, p.Winnings, id + " prize")) {
          LogError("Tournament " + id + ": " + p.Player() + " could not be paid " + MoneyText(p.Winnings) +
                   " at the abort");
          p.Winnings = TMoney();
          continue;
        }
        const TMoney ownFee = ownFees[i];
        if (!ownFee.IsZero()) {
          if (primary) account->IncFees(-ownFee);
          else account->IncFees2(-ownFee);
        }
        account->SaveAccount();
        shares += share;
        fees += ownFee;
      }
      if (shares > TMoney()) HouseAccounts->IncBalance(THouseAccount::Tourney, primary, -shares, "Abort " + id);
      if (fees > TMoney()) HouseAccounts->IncBalance(THouseAccount::Fee, primary, -fees, "Abort " + id);
    }
    accounts.clear();
    // Everybody is settled: nothing is owed any more, whether crash recovery is on or not.
    WriteCrashFile(runPath, {});
  }
  // The shares are told (and written in the results) only once they are stored.
  const bool stored = WaitRunStored();
  if (runEnds) {
    TWriteGuard g(Lock);
    runEnd_ = end;
    runEndStored_ = stored;
  }
  TLangSlots names;
  LoadLanguageSlots(names, LangVars::ReservedSystem);
  const bool chipsFormat =
      Trim(primary ? SysVars::FormatPrimary->sValue() : SysVars::FormatSecondary->sValue()) == "%1%";
  for (const auto& p : remaining) {
    if (!stored) break;
    RemoveTablesSitting(p->Player(), id, "T");
    if (p->Winnings > TMoney()) {
      TLangSlots texts;
      LoadLanguageSlots(texts, chipsFormat ? LangVars::DealerRefundedChips : LangVars::DealerRefundedCurrency,
                        {p->Player(), CurrencyText(primary, p->Winnings)});
      SendChatPacket(id + " - Table " + IntText(p->TableNum), "T", SysVars::ChatColorSystem->sValue(), "", names, texts,
                     true);
    }
  }
  {
    TWriteGuard g(Lock);
    for (auto& p : remaining) FFinishedList.push_back(std::move(p));
  }
  return stored;
}

bool TTournament::WaitRunStored() {
  if (!AccountsManager) return true;
  return AccountsManager->WaitThreadQueuedStored([this] { return GameStatus() <= tsClosing; },
                                                 [this] { TellStoreWait(); });
}

void TTournament::TellStoreWait() {
  LogEvent("Table", GameID() + " waits until its last hand is stored");
  TLangSlots names, texts;
  LoadLanguageSlots(names, LangVars::ReservedSystem);
  for (std::string& text : texts) text = kTableWaitsForStore;
  SendTournamentChatPacket(GameID(), SysVars::ChatColorSystem->sValue(), names, texts, false);
}

void TTournament::FinishRun() {
  RunEnd end;
  bool stored;
  {
    TWriteGuard g(Lock);
    end = std::move(runEnd_);
    runEnd_ = RunEnd();
    stored = std::exchange(runEndStored_, false);
  }
  // Its last money may or may not be stored: the next start finishes the run when it is.
  if (!end.Empty()) {
    if (stored) FinishStoredRunEnd(end, false);
    return;
  }
  // A run without a stored end (its players left it otherwise): told as it stands.
  end = ResultsOfRun(startText_, LocalTimeText());
  WriteRunResults(end);
  QueueFinishCallback(end);
}

RunEnd TTournament::ResultsOfRun(const std::string& Start, const std::string& Stop,
                                 const std::vector<std::unique_ptr<TTourneyPlayer>>* also) {
  RunEnd end;
  end.Day = DateTimeText(10, TourneyClock::LocalNow());
  std::vector<std::string>& lines = end.Lines;
  TReadGuard g(Lock);
  end.GameID = FGameID;
  end.Number = FTourneyNumber;
  lines.push_back("Tournament=" + FGameID);
  lines.push_back("Number=" + IntText(FTourneyNumber));
  lines.push_back(std::string("Currency=") + (FPrimaryCurrency ? "Primary" : "Secondary"));
  lines.push_back("BuyIn=" + MoneyText(FBuyIn) + "+" + MoneyText(FEntryFee));
  lines.push_back("Bounty=" + MoneyText(FBounty) + (FBounty > TMoney() && FPKOBounty ? " (PKO)" : ""));
  lines.push_back("PrizeBonus=" + MoneyText(FPrizeBonus));
  lines.push_back("MultiplyBonus=" + FMultiplyBonus);
  lines.push_back("Entrants=" + IntText(FEntrants));
  lines.push_back("Uniques=" + IntText(FUniques));
  lines.push_back("Late=" + IntText(FLateEntrants));
  lines.push_back("Tickets=" + IntText(static_cast<int64_t>(FTicketPlayers.size()) + FPreviousTickets));
  lines.push_back("Removed=" + IntText(FNoShowCount));
  lines.push_back("Rebuys=" + IntText(FRebuyCount));
  lines.push_back("AddOns=" + IntText(FAddOnCount));
  lines.push_back("RebuyCost=" + MoneyText(FRebuyCost) + "+" + MoneyText(FRebuyFee));
  lines.push_back("NetBonus=" + MoneyText(FNetBonus));
  lines.push_back("AutoChop=" + FAutoChop);
  lines.push_back(std::string("PlayerChop=") + (FICMChopAccepted ? "Yes" : "No"));
  lines.push_back("Start=" + Start);
  auto place = [&](const TTourneyPlayer& p) {
    std::string line = "Place" + IntText(p.Place) + "=" + p.Player() + " (" + MoneyText(p.Winnings);
    if (FBounty > TMoney()) line += "+" + MoneyText(p.Bounties);
    line += ")";
    if (!p.TicketWon.empty()) line += "(" + p.TicketWon + ")";
    line += " Paid:" + MoneyText(p.PaidChips);
    if (p.PaidTicket) line += "+" + FTicket;
    if (FMaxRebuys != 0) line += " Rebuys:" + IntText(p.RebuyCount);
    if (FAddOnChips > 0) line += std::string(" AddOn:") + (p.AddOnCount > 0 ? "Yes" : "No");
    line += " KO:" + p.KO;
    lines.push_back(line);
  };
  for (const auto& p : FFinishedList) place(*p);
  if (also)
    for (const auto& p : *also) place(*p);
  lines.push_back("Stop=" + Stop);
  return end;
}
