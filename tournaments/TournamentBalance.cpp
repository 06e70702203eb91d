// The tournament's tables between hands: balancing and breaking tables, the rounds of a shootout
// and the removal of players who never showed up. Each runs on the thread of the table that calls
// it, between its hands, and holds the tournament's write lock for its decisions; players reach
// another table only through that table's seating queue (except the reseat of a new shootout
// round, which seats the empty tables directly while the tournament is paused).
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/AccountsBatch.h"
#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "base/Random.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tournaments/TTournament.h"
#include "tournaments/TourneyClock.h"

void TTournament::MovePlayerLocked(TTourneyTable& From, TTourneyTable& To, TTourneyPlayer* P) {
  if (P->SeatNum >= 1) From.ClearSeat(P->SeatNum);
  P->TableLast = P->TableNum.load();
  P->TableNum = To.TableNum();
  P->SeatNum = 0;
  To.AddNewPlayer(P);
  SortActiveTablesLocked();
}

bool TTournament::BalanceDueLocked(TTourneyTable& Table) {
  const int n = static_cast<int>(FActiveTables.size());
  if (n < 2 || std::find(FActiveTables.begin(), FActiveTables.end(), &Table) == FActiveTables.end()) return false;
  TTourneyTable* last = FActiveTables.back();
  const int remaining = static_cast<int>(FPlayerList.size());
  const int seats = std::clamp(FSeatsPerTable, 2, 10);
  if ((remaining + seats - 1) / seats < n) return &Table == last;
  const int here = Table.Players(false);
  return here > remaining / n && here >= last->Players(false) + 2;
}

void TTournament::BalanceTables(TTourneyTable& Table, std::vector<TTourneyPlayer*>& List) {
  // The table's own queue is seated first (its own business, outside the tournament's lock).
  while (Table.SeatQueuedPlayer()) {
  }
  // Most hands nothing moves: that is decided under the read lock, so that the tables do not wait
  // for each other's balancing.
  {
    TReadGuard g(Lock);
    if (!BalanceDueLocked(Table)) {
      Table.GetPlayerList(List);
      return;
    }
  }
  bool moved = false;
  TTourneyTable* finalTable = nullptr;
  {
    TWriteGuard g(Lock);
    HeldTime held;
    Table.GetPlayerList(List);
    const int n = static_cast<int>(FActiveTables.size());
    const bool active = std::find(FActiveTables.begin(), FActiveTables.end(), &Table) != FActiveTables.end();
    if (n >= 2 && active) {
      TTourneyTable* last = FActiveTables.back();
      const int remaining = static_cast<int>(FPlayerList.size());
      const int seats = std::clamp(FSeatsPerTable, 2, 10);
      if ((remaining + seats - 1) / seats < n) {
        // One table too many: only the smallest breaks, before its own next hand.
        if (&Table == last) {
          FActiveTables.erase(std::remove(FActiveTables.begin(), FActiveTables.end(), &Table), FActiveTables.end());
          for (TTourneyPlayer* p : List) {
            MovePlayerLocked(Table, *FActiveTables.back(), p);
            moved = true;
          }
          if (FActiveTables.size() == 1) {
            if (FLateRegPeriod)
              FFinalAfterLate = true;
            else if (FGraphicFinalID != FGraphicID)
              finalTable = FActiveTables.front();
          }
        }
      } else {
        // A table gives away its own players while it has more than the average and at least
        // two more than the smallest table.
        const int average = remaining / n;
        size_t next = 0;
        while (next < List.size() && Table.Players(false) > average && Table.Players(false) >= last->Players(false) + 2) {
          MovePlayerLocked(Table, *last, List[next++]);
          moved = true;
          last = FActiveTables.back();
        }
      }
    }
  }
  if (finalTable) {
    const std::string graphic = GraphicFinalID();
    finalTable->SetGraphicID(graphic);
    SendTableImagePacket(finalTable->GetTableID(), "T", graphic);
  }
  if (moved) {
    Table.SetTablePacket();
    SendTablePacket(Table.GetTableID(), "T", false);
  }
}

void TTournament::NextRound(TTourneyTable& TTab, TTourneyPlayer* Winner) {
  bool removed = false, newRound = false;
  std::vector<TTourneyPlayer*> seated;
  std::vector<TTourneyTable*> tables;
  TTrnyStatus before = tsPlaying;
  {
    TWriteGuard g(Lock);
    HeldTime held;
    for (TTourneyTable* t : FActiveTables)
      if (t->RoundWinner.load() == 0) return;  // the round goes on elsewhere
    const bool active = std::find(FActiveTables.begin(), FActiveTables.end(), &TTab) != FActiveTables.end();
    if (active) {
      FActiveTables.erase(std::remove(FActiveTables.begin(), FActiveTables.end(), &TTab), FActiveTables.end());
      const int seat = TTab.RoundWinner.exchange(0);
      if (seat >= 1) TTab.ClearSeat(seat);
      if (Winner) Winner->TableLast = Winner->TableNum.load();
      removed = true;
    }
    if (removed && FActiveTables.empty() && !FPlayerList.empty()) {
      // The next round, on the thread of the table that left last: the winners reseated at random.
      newRound = true;
      before = FGameStatus;
      FGameStatus = tsPaused;
      const size_t count = FPlayerList.size();
      for (size_t i = count; i >= 2; --i)
        std::swap(FPlayerList[i - 1], FPlayerList[static_cast<size_t>(RandomInt(static_cast<int>(i)))]);
      const int seats = std::clamp(FSeatsPerTable, 2, 10);
      const int T = static_cast<int>((count + static_cast<size_t>(seats) - 1) / static_cast<size_t>(seats));
      FGameListIndex = 0;
      int free = seats, t = 1;
      for (int k = 1; k <= T; ++k) {
        TTourneyTable* table = FTable[static_cast<size_t>(k)].get();
        if (!table) table = TableForSlotLocked(k);
        tables.push_back(table);
      }
      FTables = std::max(FTables, T);
      for (auto& owned : FPlayerList) {
        TTourneyPlayer* p = owned.get();
        TTourneyTable* table = tables[static_cast<size_t>(t - 1)];
        const int r = RandomInt(free);
        int seat = 0;
        for (int s = 1, empty = 0; s <= seats && seat == 0; ++s)
          if (table->SeatEmpty(s) && empty++ == r) seat = s;
        if (seat == 0) seat = 1;
        p->Chips = p->LastChips = FStartingChips;
        p->Added = 0;
        p->SeatNum = seat;
        p->TableNum = t;
        table->AssignSeat(seat, p);
        seated.push_back(p);
        if (++t > T) {
          t = 1;
          --free;
        }
      }
      for (TTourneyTable* table : tables) {
        FActiveTables.push_back(table);
        table->ForceNewLevel();
      }
      SortActiveTablesLocked();
      FLevelStart = TourneyClock::Tick();
      FLevel = 1;
    }
  }
  if (removed) {
    TTab.SetTablePacket();
    SendTablePacket(TTab.GetTableID(), "T", false);
  }
  if (!newRound) return;
  const std::string id = GameID();
  for (TTourneyPlayer* p : seated) {
    if (p->TableLast != 0 && p->TableLast != p->TableNum)
      if (TTourneyTable* old = Table(p->TableLast)) old->AnnounceMove(p, p->TableNum);
    TTourneyTable* table = Table(p->TableNum);
    if (!table) continue;
    LoadTableForPlayer(p->Player(), table->GetTableID(), "T", table->ShortType(), table->ShortLimit(), ShortMix(),
                       table->GraphicID(), TableColorOn(), TableColorOff(), false, IsSitnGo(), false, PrimaryCurrency(),
                       CanResign(), table->OnBreak(), RebuyCost() + RebuyFee(), TMoney::FromUnits(1));
    SendPlayerTableMessagePacket(p->Player(), table->GetTableID(), "T", "");
    SendSitOutPacket(p->Player(), table->GetTableID(), "T", true);
  }
  if (tables.size() == 1 && GraphicFinalID() != GraphicID()) {
    tables.front()->SetGraphicID(GraphicFinalID());
    SendTableImagePacket(tables.front()->GetTableID(), "T", GraphicFinalID());
  }
  for (TTourneyTable* table : tables) {
    table->SetTablePacket();
    SendTablePacket(table->GetTableID(), "T", false);
    SendTableMessagePacket(table->GetTableID(), "T");
  }
  SystemChat(LangVars::DealerNewShootout);
  ChangeGameStatus({tsPaused}, before);
  SetPlayerPacket();
}

bool TTournament::ProcessNoShows(TTourneyTable& Table, std::vector<TTourneyPlayer*>& List,
                                 const std::function<bool()>& waitStored) {
  while (Table.SeatQueuedPlayer()) {
  }
  struct Refund {
    std::string player;
    bool paid = false;
    TTourneyPlayer* entry = nullptr;
  };
  std::vector<Refund> refunds;
  TMoney buyIn, fee;
  bool primary = true;
  std::vector<CrashLine> list;
  std::string path;
  // Held from the removal to the stored list: the refunds are stored in the transaction that takes
  // the no-shows off the list, so that a kill gives each entry back once.
  std::unique_lock<std::mutex> file(runFileLock_);
  {
    TWriteGuard g(Lock);
    HeldTime held;
    if (FMoneyPaid) {
      // Once payouts have begun, no-shows stay.
      FEjectNoShows = false;
      return true;
    }
    Table.GetNoShowList(List);
    buyIn = FBuyIn;
    fee = FEntryFee;
    primary = FPrimaryCurrency;
    for (TTourneyPlayer* p : List) {
      auto it = std::find_if(FPlayerList.begin(), FPlayerList.end(), [p](const auto& q) { return q.get() == p; });
      if (it == FPlayerList.end()) continue;
      p->Removed = true;
      p->KO = "[removed]";
      p->Place = static_cast<int>(FPlayerList.size());
      FNoShowChips += p->Chips;
      ++FNoShowCount;
      if (HasTicketEntryLocked(p->Player())) ++FNoShowTickets;
      refunds.push_back({p->Player(), PaidLocked(p->Player()), p});
      if (p->SeatNum >= 1) Table.ClearSeat(p->SeatNum);
      FFinishedList.push_back(std::move(*it));
      FPlayerList.erase(it);
    }
    if (Table.Players(false) > 0)
      SortActiveTablesLocked();
    else
      FActiveTables.erase(std::remove(FActiveTables.begin(), FActiveTables.end(), &Table), FActiveTables.end());
    if (!refunds.empty()) ComputePrizes(false);
    list = CrashRunListLocked();
    path = FCrashRunFile;
  }
  const std::string id = GameID();
  const bool recovery = SysVars::CrashRecovery->bValue();
  if (!refunds.empty()) {
    std::vector<DXHold<TAccountData>> accounts;
    for (const Refund& r : refunds) accounts.push_back(r.paid ? OpenAccountHold(r.player) : DXHold<TAccountData>());
    {
      AccountsBatch batch;
      for (size_t i = 0; i < refunds.size(); ++i) {
        TAccountData* account = accounts[i].get();
        if (!account) continue;
        const std::string& name = refunds[i].player;
        if (account->IncBalanceFor(primary, buyIn + fee, id + " removed")) {
          if (primary)
            account->IncFees(-fee);
          else
            account->IncFees2(-fee);
          HouseAccounts->IncBalance(THouseAccount::Tourney, primary, -buyIn, name + " removed from " + id);
          HouseAccounts->IncBalance(THouseAccount::Fee, primary, -fee, name + " removed from " + id);
        }
        account->SaveAccount();
      }
      if (recovery) QueueStakesRow(path, list);
    }
    if (recovery) WriteCrashFile(path, list);
  }
  file.unlock();
  for (const Refund& r : refunds)
    if (r.paid) {
      TWriteGuard g(Lock);
      r.entry->PaidChips -= buyIn + fee;
    }
  // The removals are told (to the tables, the lobby, the players and the operator) only once their
  // refunds and the list without them are stored: a kill after a removal was told must not give
  // the entry back by the list instead (a share of the pool, not the price).
  if (!refunds.empty() && !waitStored()) return false;
  for (const Refund& r : refunds) {
    RemoveTablesSitting(r.player, id, "T");
    // His "Ready" goes with his seat.
    SendClearPacket(r.player, Table.GetTableID(), "T");
  }
  if (!refunds.empty()) {
    SetLobbyPacket();
    SetPlayerPacket();
    SetInfoPacket(true);
    SendTournamentTableInfoPacket(id);
  }
  if (EjectNoShows() && CountNoShows() == 0) {
    SetEjectNoShows(false);
    if (SysVars::CallbackOn(SysVars::CallbackTourneyTimer)) TimerCallback("NoShowsRemoved", NoShowCount());
  }
  return true;
}
