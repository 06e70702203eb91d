// The tournament's tables and players: the slots, the tables in play, the player lists and the
// questions the sessions and the tables ask of them.
#include <algorithm>
#include <chrono>
#include <mutex>

#include "base/LogSink.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "base/TGUIUpdate.h"
#include "tournaments/TTournament.h"

std::unique_ptr<TTourneyTable> TTournament::MakeTable(int tableNum) {
  return std::make_unique<TTourneyTable>(*this, tableNum);
}

TTourneyTable* TTournament::TableForSlotLocked(int tableNum) {
  auto& slot = FTable[static_cast<size_t>(tableNum)];
  // A table whose thread has not ended is never started again: it is kept aside, and the slot
  // gets a new one.
  if (slot && !slot->JoinThread(0)) {
    stuckTables_.push_back(std::move(slot));
    slot.reset();
  }
  if (!slot) slot = MakeTable(tableNum);
  return slot.get();
}

TourneyTableBase* TTournament::GetTable(int tableNum) { return Table(tableNum); }

TTourneyTable* TTournament::Table(int tableNum) {
  TReadGuard g(Lock);
  if (tableNum < 1 || tableNum > FTables) return nullptr;
  return FTable[static_cast<size_t>(tableNum)].get();
}

int TTournament::GetTableCount() {
  TReadGuard g(Lock);
  return FTables;
}

int TTournament::TablesRemaining() {
  TReadGuard g(Lock);
  return static_cast<int>(FActiveTables.size());
}

int TTournament::PlayersRemaining() {
  TReadGuard g(Lock);
  return static_cast<int>(FPlayerList.size());
}

int TTournament::CountNoShows() {
  TReadGuard g(Lock);
  return static_cast<int>(
      std::count_if(FPlayerList.begin(), FPlayerList.end(), [](const auto& p) { return p->NoShow.load(); }));
}

int TTournament::IsSeated(const std::string& name, int tableNum) {
  TReadGuard g(Lock);
  if (tableNum < 0 || tableNum > FTables) return 0;
  for (int n = tableNum == 0 ? 1 : tableNum; n <= (tableNum == 0 ? FTables : tableNum); ++n) {
    TTourneyTable* t = FTable[static_cast<size_t>(n)].get();
    if (t && t->IsSeated(name)) return n;
  }
  return 0;
}

std::string TTournament::SeatedTable(const std::string& name) {
  const int n = IsSeated(name, 0);
  return n == 0 ? std::string() : GameID() + " - Table " + IntText(n);
}

std::string TTournament::PlayerCounts() {
  TReadGuard g(Lock);
  std::string text = "[";
  for (int n = 1; n <= FTables; ++n) {
    TTourneyTable* t = FTable[static_cast<size_t>(n)].get();
    if (n > 1) text += ',';
    text += IntText(t ? t->GetPlayerCount() : 0);
  }
  return text + "]";
}

std::vector<TTourneyTable*> TTournament::ActiveTables() {
  TReadGuard g(Lock);
  return FActiveTables;
}

std::vector<std::string> TTournament::PlayerNames() {
  TWriteGuard g(Lock);
  SortPlayersIfMarkedLocked();
  std::vector<std::string> names;
  for (const auto& p : FPlayerList) names.push_back(p->Player());
  return names;
}

std::vector<std::string> TTournament::FinishedNames() {
  TReadGuard g(Lock);
  std::vector<std::string> names;
  for (const auto& p : FFinishedList) names.push_back(p->Player());
  return names;
}

std::vector<TTournament::Finish> TTournament::Finishers() {
  TReadGuard g(Lock);
  std::vector<Finish> list;
  for (const auto& p : FFinishedList)
    list.push_back({p->Player(), p->TicketWon, p->KO, p->Place, p->KOCount, p->Winnings, p->Bounties, p->OwnBounty,
                    p->PaidChips, p->Removed});
  return list;
}

int TTournament::AlreadyPlayed(const std::string& Name) {
  TReadGuard g(Lock);
  return static_cast<int>(
      std::count_if(FFinishedList.begin(), FFinishedList.end(), [&](const auto& p) { return p->Player() == Name; }));
}

bool TTournament::AlreadyPlaying(const std::string& Name) {
  TReadGuard g(Lock);
  return std::any_of(FPlayerList.begin(), FPlayerList.end(), [&](const auto& p) { return p->Player() == Name; });
}

void TTournament::SortActiveTablesLocked() {
  std::stable_sort(FActiveTables.begin(), FActiveTables.end(), [](TTourneyTable* a, TTourneyTable* b) {
    const int pa = a->Players(false), pb = b->Players(false);
    if (pa != pb) return pa > pb;
    return a->TableNum() < b->TableNum();
  });
}

void TTournament::SortPlayersIfMarkedLocked() {
  if (playersUnsorted_) SortPlayersLocked();
}

void TTournament::SortPlayersLocked() {
  playersUnsorted_ = false;
  // The stacks are read once, before the sort: the tables store them at their hands' ends without
  // this lock, and a sort must not see a stack change under it.
  std::vector<std::pair<int, std::unique_ptr<TTourneyPlayer>>> ranked;
  ranked.reserve(FPlayerList.size());
  for (auto& p : FPlayerList) {
    const int chips = p->LastChips;
    ranked.emplace_back(chips, std::move(p));
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return CompareText(a.second->Player(), b.second->Player()) < 0;
  });
  for (size_t i = 0; i < ranked.size(); ++i) FPlayerList[i] = std::move(ranked[i].second);
}

namespace {
// The current hand's time under the tournament's write lock, on the table's thread.
thread_local uint64_t tlHandLockNs = 0;
uint64_t SteadyNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
}  // namespace

TTournament::HeldTime::HeldTime() : start(SteadyNs()) {}
TTournament::HeldTime::~HeldTime() { tlHandLockNs += SteadyNs() - start; }

void TTournament::HandLockTimeDone() {
  const uint64_t ns = tlHandLockNs;
  tlHandLockNs = 0;
  if (!recordLockTimes_.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> g(lockTimesLock_);
  lockTimes_.push_back(ns);
}

void TTournament::RecordLockTimes(bool on) { recordLockTimes_.store(on); }

std::vector<uint64_t> TTournament::TakeLockTimes() {
  std::lock_guard<std::mutex> g(lockTimesLock_);
  std::vector<uint64_t> out;
  out.swap(lockTimes_);
  return out;
}

void TTournament::UpdateChips(const std::vector<TTourneyPlayer*>& SeatList) {
  // Without the lock: these are the calling table's own players (only its thread writes their
  // stacks), LastChips is atomic, and the ranking is only marked for the next reader to sort.
  for (TTourneyPlayer* p : SeatList) {
    p->LastChips = p->Chips;
    p->Added = 0;
  }
  playersUnsorted_ = true;
  HandLockTimeDone();
  playerPacketDue_ = true;
}

void TTournament::PurchaseMade(TTourneyPlayer& P) {
  // The purchasing table's own player: only its thread writes his stack (see UpdateChips).
  P.LastChips = P.Chips;
  playersUnsorted_ = true;
  playerPacketDue_ = true;
}

void TTournament::RefreshPlayerPacketIfDue() {
  if (playerPacketDue_.exchange(false)) SetPlayerPacket();
}

void TTournament::RefreshPlayerPacket(bool Now) {
  // Only the run's thread calls this: playerPacketAt_ is its own.
  if (!playerPacketDue_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!Now && now - playerPacketAt_ < std::chrono::milliseconds(kPlayerPacketMs)) return;
  playerPacketDue_ = false;
  playerPacketAt_ = now;
  SetPlayerPacket();
}

bool TTournament::AllTablesOnBreak() {
  TReadGuard g(Lock);
  return std::all_of(FActiveTables.begin(), FActiveTables.end(), [](TTourneyTable* t) { return t->OnBreak(); });
}

bool TTournament::AllTablesOnPause() {
  TReadGuard g(Lock);
  return std::all_of(FActiveTables.begin(), FActiveTables.end(), [](TTourneyTable* t) { return t->OnPause(); });
}

bool TTournament::AllTablesOnSync() {
  TReadGuard g(Lock);
  return std::all_of(FActiveTables.begin(), FActiveTables.end(), [](TTourneyTable* t) { return t->OnSync(); });
}

void TTournament::TableFailed(TTourneyTable& Table, const std::string& Message) {
  // The table no longer plays: it leaves the tables in play (no break or pause waits for it, no
  // balancing hands it players) and the tournament pauses, so that the operator decides. Its
  // players stay in the run, seated where they were.
  {
    TWriteGuard g(Lock);
    FActiveTables.erase(std::remove(FActiveTables.begin(), FActiveTables.end(), &Table), FActiveTables.end());
  }
  ChangeGameStatus({tsStarting, tsSync, tsBreak, tsPlaying}, tsPaused);
  const std::string id = GameID();
  LogEvent("Table", id + " paused: " + Table.GetTableID() + " stopped (" + Message + ")");
  if (TournamentUpdates) TournamentUpdates->QueueAdd("Ref", id);
}

void TTournament::StopTables() {
  std::vector<TTourneyTable*> tables;
  {
    TReadGuard g(Lock);
    for (int n = 1; n <= FTables; ++n)
      if (FTable[static_cast<size_t>(n)]) tables.push_back(FTable[static_cast<size_t>(n)].get());
  }
  for (TTourneyTable* t : tables) t->StopThread();
  // Each thread is joined; one that has not ended in time (10 s) is logged and kept aside, still
  // owned (its object is never freed under it).
  const std::string id = GameID();
  const uint32_t bound = TableCloseMs();
  for (TTourneyTable* t : tables) {
    if (t->JoinThread(bound)) continue;
    LogError("Error closing table " + IntText(t->TableNum()) + " of " + id);
    TWriteGuard g(Lock);
    auto& slot = FTable[static_cast<size_t>(t->TableNum())];
    if (slot.get() == t) stuckTables_.push_back(std::move(slot));
  }
}
