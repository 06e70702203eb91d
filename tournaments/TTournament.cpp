#include "tournaments/TTournament.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <utility>

#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/DateText.h"
#include "base/ExceptionLog.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "crashreport/CallStack.h"
#include "crashreport/ThreadNames.h"
#include "log/TCallbackManager.h"
#include "platform/Folders.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "sessions/TGameListManager.h"
#include "settings/GameNames.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "tournaments/TTourneyThread.h"
#include "tournaments/TTrnySettings.h"
#include "tournaments/TournamentsDB.h"
#include "tournaments/TourneyClock.h"

namespace {

constexpr const char* kNoStartTime = "0000-00-00 00:00";


}  // namespace

TTournament::TTournament(const std::string& ID, const std::string& Source) {
  FGameID = ID;
  ResetRun();
  if (!Source.empty()) LogEvent("Table", ID + " created (" + Source + ")");
}

TTournament::~TTournament() { Shutdown(); }

void TTournament::Shutdown() {
  // Only a forced clear of the list (the program's end) can get here with the thread running.
  bool running;
  {
    std::lock_guard<std::mutex> d(doneLock_);
    running = threadRunning_;
  }
  if (running) {
    StopGame("*System*");
    WaitClosed(15000);
  }
  // The tables' destructors stop and join their threads; nobody reads them any more.
  for (auto& table : FTable) table.reset();
  stuckTables_.clear();
}

// --- Properties

#define CARDHALL_TRNY_ACCESSORS(Type, Name, GetOverride, SetOverride) \
  Type TTournament::Name() {                                          \
    TReadGuard g(Lock);                                               \
    return F##Name;                                                   \
  }                                                                   \
  void TTournament::Set##Name(Type v) {                               \
    TWriteGuard g(Lock);                                              \
    F##Name = std::move(v);                                           \
  }
CARDHALL_TRNY_PROPS(CARDHALL_TRNY_ACCESSORS)
#undef CARDHALL_TRNY_ACCESSORS

TStartReason TTournament::StartReason() {
  TReadGuard g(Lock);
  return FStartReason;
}

void TTournament::SetStartReason(TStartReason v) {
  {
    TWriteGuard g(Lock);
    FStartReason = v;
  }
  CommandEvent.SetEvent();
}

TTrnyStatus TTournament::GameStatus() { return FGameStatus; }

#define CARDHALL_TRNY_FLAG(Name)                       \
  bool TTournament::Name() { return F##Name; }         \
  void TTournament::Set##Name(bool v) {                \
    TWriteGuard g(Lock);                               \
    F##Name = v;                                       \
  }
CARDHALL_TRNY_FLAG(EjectNoShows)
CARDHALL_TRNY_FLAG(ICMChopOK)
CARDHALL_TRNY_FLAG(PauseAfterHand)
CARDHALL_TRNY_FLAG(Shootout)
#undef CARDHALL_TRNY_FLAG

void TTournament::SetGameStatus(TTrnyStatus v) {
  {
    TWriteGuard g(Lock);
    FGameStatus = v;
    CommandEvent.SetEvent();
  }
  // Every table's thread sees the change at once, not after its next wait.
  TReadGuard g(Lock);
  for (int n = 1; n <= FTables; ++n)
    if (FTable[static_cast<size_t>(n)]) FTable[static_cast<size_t>(n)]->WakeCommandEvent();
}

bool TTournament::ChangeGameStatus(std::initializer_list<TTrnyStatus> from, TTrnyStatus to) {
  // The writer may take the lock again: the test and the change are one step.
  TWriteGuard g(Lock);
  if (std::find(from.begin(), from.end(), FGameStatus) == from.end()) return false;
  SetGameStatus(to);
  return true;
}

std::string TTournament::MixedList() {
  TReadGuard g(Lock);
  return FMixedList;
}

void TTournament::SetMixedList(const std::string& v) {
  const std::string list = NormalizeGameList(v);
  TWriteGuard g(Lock);
  FMixedList = list;
  FGameList.clear();
  if (!list.empty()) FGameList = SplitText(list, ", ");
  if (FGameList.empty()) FGameList.push_back(FGameType);
  FGameListIndex = 0;
}

std::string TTournament::PayoutTickets() {
  TReadGuard g(Lock);
  return FPayoutTickets;
}

void TTournament::SetPayoutTickets(const std::string& v) {
  std::vector<std::string> items = SplitText(v, ",");
  for (std::string& item : items) item = Trim(item);
  while (!items.empty() && items.front().empty()) items.erase(items.begin());
  while (!items.empty() && items.back().empty()) items.pop_back();
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
  TWriteGuard g(Lock);
  FPayoutTickets = text;
}

int TTournament::StackAverage() {
  TReadGuard g(Lock);
  return FStackAverage;
}

int TTournament::StackLargest() {
  TReadGuard g(Lock);
  return FStackLargest;
}

int TTournament::StackSmallest() {
  TReadGuard g(Lock);
  return FStackSmallest;
}

int TTournament::GameListIndex() {
  TReadGuard g(Lock);
  return FGameListIndex;
}

void TTournament::SetGameListIndex(int v) {
  TWriteGuard g(Lock);
  FGameListIndex = v;
}

std::vector<std::string> TTournament::GameList() {
  TReadGuard g(Lock);
  return FGameList;
}

TMoney TTournament::MinPrize() {
  TReadGuard g(Lock);
  return FMinPrize;
}

std::string TTournament::CrashRegFile() {
  TReadGuard g(Lock);
  return FCrashRegFile;
}

std::string TTournament::CrashRunFile() {
  TReadGuard g(Lock);
  return FCrashRunFile;
}

// --- Life

void TTournament::StartGame(const std::string& Source) {
  const std::string folder = GlobalVar->DataFolder() + "CrashProtect/";
  std::string id;
  {
    TWriteGuard g(Lock);
    if (FGameStatus != tsClosed) return;
    {
      // The thread of the last online period may still be in its last step.
      std::lock_guard<std::mutex> d(doneLock_);
      if (threadRunning_) return;
      threadRunning_ = true;
    }
    id = FGameID;
    const std::string prefix = FPrimaryCurrency ? "P-" : "S-";
    FCrashRegFile = folder + "TReg-" + prefix + FileNameEncode(FGameID) + ".dat";
    FCrashRunFile = folder + "TRun-" + prefix + FileNameEncode(FGameID) + ".dat";
    FMinPrize = FPayoutFractions ? TMoney::FromRaw(100) : TMoney::FromUnits(1);
    FGraphicID = GlobalVar->TableID();
    FGraphicFinalID = GlobalVar->TableFinalID();
    if (FGraphicFinalID.empty()) FGraphicFinalID = FGraphicID;
    FRunCount = 0;
    // Records queued while it was offline belong to no period (dropped: done with).
    commandsDone_.fetch_add(GameQueue.size());
    GameQueue.clear();
  }
  LoadBlinds();
  {
    TWriteGuard g(Lock);
    FTables = 1;
    TableForSlotLocked(1)->ResetTable();
  }
  Table(1)->SetTablePacket();
  const std::string made = platform::MakeFolders(folder, 0700);
  if (!made.empty()) LogError("Tournament " + id + ": " + made);
  {
    std::lock_guard<std::mutex> r(regLock_);
    RefundLeftovers();
  }
  RefundRunLeftovers();
  // The recovery trusts a stored list over its file: the first rows are stored before this
  // tournament can write a file, so that no file of it is ever taken for one without a row. The
  // running list's too: a run's file is written as soon as its row is queued, and a kill before the
  // row is stored would otherwise leave that file refunded beside the registrations still stored.
  if (SysVars::CrashRecovery->bValue() && AccountsManager && AccountsManager->DBReady()) {
    auto unstored = [](const std::string& row) {
      return !AccountsManager->HasStoredHouseRow(row) || AccountsManager->StoredHouseValue(row) == kCrashStakesHandedOver;
    };
    bool queued = false;
    if (unstored(CrashRowName(CrashRegFile()))) {
      std::vector<CrashLine> list;
      {
        std::lock_guard<std::mutex> r(regLock_);
        list = FCrashRegList;
      }
      QueueCrashRow(list);
      queued = true;
    }
    if (unstored(CrashRowName(CrashRunFile()))) {
      QueueStakesRow(CrashRunFile(), {});
      queued = true;
    }
    if (queued && !AccountsManager->WaitWritten(30000))
      LogError("Tournament " + id + ": its crash list rows are not yet stored");
  }
  SetGameStatus(tsRegistering);
  // Known before the thread's first run, for the lobby and the handlers.
  SetPreRegPeriod(PreRegistration());
  // The thread holds the tournament for its whole run.
  if (!OpenObj() || !TTourneyThread::Start(this)) {
    SetGameStatus(tsClosed);
    std::lock_guard<std::mutex> d(doneLock_);
    threadRunning_ = false;
    doneCv_.notify_all();
    LogError("Tournament " + id + " could not start its thread");
    return;
  }
  if (TournamentUpdates) TournamentUpdates->QueueAdd("Ref", id);
  LogEvent("Table", id + " opened (" + Source + ")");
  SendTablePacket(id + " - Table 1", "T", false);
}

void TTournament::StopGame(const std::string& Source) {
  if (GameStatus() == tsClosed) return;
  std::vector<std::string> names, amounts;
  {
    // No registration runs between the refunds and the closing status.
    std::lock_guard<std::mutex> r(regLock_);
    if (GameStatus() == tsClosed) return;
    UnregisterAll(names, amounts);
    SetGameStatus(tsClosing);
  }
  AnnounceUnregistered(names, amounts);
  LogEvent("Table", GameID() + " closed (" + Source + ")");
}

bool TTournament::WaitClosed(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> d(doneLock_);
  return doneCv_.wait_for(d, std::chrono::milliseconds(timeoutMs), [this] { return !threadRunning_; });
}

void TTournament::Execute() {
  const std::string id = GameID();
  AssignThreadName(CurrentThreadId(), "DX_Trny (" + id + ")");
  try {
    while (Online(GameStatus())) RunTournament();
  } catch (...) {
    const std::string message = CurrentExceptionMessage();
    LogError("Tournament error for " + id + ": " + message);
    LogError("Tournament error stack trace 7.33: " + LineBreaksToDashes(CurrentCallstackText()));
    if (SysVars::CallbackOn(SysVars::CallbackTourneyError))
      CallbackManager->QueueAdd(CallbackRecord("TourneyError", {{"Name", id}, {"Table", "0"}, {"Error", message}}));
  }
  try {
    CloseTourney();
  } catch (...) {
    const std::string message = CurrentExceptionMessage();
    LogError("Error closing tournament " + id + ": " + message);
    LogError("Tournament close stack trace 7.33: " + LineBreaksToDashes(CurrentCallstackText()));
  }
  AssignThreadName(CurrentThreadId(), "");
  std::lock_guard<std::mutex> d(doneLock_);
  threadRunning_ = false;
  doneCv_.notify_all();
}

void TTournament::CloseTourney() {
  SetGameStatus(tsClosed);
  // A run that failed may have left table threads running: none goes on past the close.
  StopTables();
  const std::string id = GameID();
  std::vector<WaitEntry> waiting;
  {
    std::lock_guard<std::mutex> r(regLock_);
    TWriteGuard g(Lock);
    waiting.swap(FWaiting);
    // An offline tournament takes no command: what was queued for this period goes with it (done
    // with, for the count of the records finished).
    commandsDone_.fetch_add(GameQueue.size());
    GameQueue.clear();
    FActiveTables.clear();
    DropPlayersLocked();
  }
  // After a normal stop the list was refunded and emptied; after a failed run the stakes stay in
  // the crash list (stored and in the file) for the refund at the next start.
  for (const WaitEntry& entry : waiting) RemoveTablesWaiting(entry.Name, id, "T");
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket();
  if (TournamentUpdates) TournamentUpdates->QueueAdd("Ref", id);
  GameListManager->SetRefreshTournamentList(true);
}

void TTournament::WaitCommand(uint32_t ms) { TourneyClock::Wait(CommandEvent, ms); }

void TTournament::DropPlayersLocked() {
  // A table whose thread did not end (kept aside by the stop) may still look at the run's players:
  // while there is one they are kept, with it, until the tournament is freed.
  const bool stuck = !stuckTables_.empty();
  for (auto* list : {&FPlayerList, &FFinishedList})
    for (auto& p : *list)
      if (stuck) stuckPlayers_.push_back(std::move(p));
  FPlayerList.clear();
  FFinishedList.clear();
}

void TTournament::ResetRun() {
  PruneTicketPlayers();
  {
    TWriteGuard g(Lock);
    FLastGame = false;
    FActiveTables.clear();
    DropPlayersLocked();
    FPreviousTickets = FNoShowCount = FEntrants = FUniques = FLateEntrants = FNoShowChips = FNoShowTickets = 0;
    FRebuyCount = FAddOnCount = FTourneyNumber = FGameListIndex = 0;
    FPrizePool = FChopPool = FChopRemaining = FBountyKept = FNetBonus = TMoney();
    FPrizes.clear();
    FTicketPrizes.clear();
    FPrizePlaces = FChopCount = 0;
    FChopChips = 0;
    FTrnyStart = FPauseTime = 0;
    FMoneyPaid = FICMChopOK = FICMChopAccepted = FRebuyPeriod = FAddOnPeriod = FLateRegPeriod = false;
    FFinalAfterLate = FEjectNoShows = FStopReset = false;
    FPauseAfterHand = false;
    pausing_ = false;
    levelClockWaits_ = false;
    runEnd_ = RunEnd();
    runEndStored_ = false;
    // A scheduled start that the timer decided during the reset pause is kept for this run: the
    // timer's count-down (StartMinutes) and its start reason survive the reset.
    if (FStartReason != srTimer) FStartReason = srNone;
    FNextBreak = -1;
  }
  const bool pre = PreRegistration();
  TWriteGuard g(Lock);
  FPreRegPeriod = pre;
}

bool TTournament::PreRegistration() {
  std::string start;
  int reg;
  TTrnyStatus status;
  {
    TReadGuard g(Lock);
    start = FStartTime;
    reg = FRegMinutes;
    status = FGameStatus;
  }
  if (start == kNoStartTime || reg == 0) return false;
  if (reg == -1) return status != tsRegistering;
  const TDateTime at = TextToDateTime(start);
  if (at == 0) return false;
  return TourneyClock::LocalNow() < at - static_cast<double>(reg) / 1440.0;
}

bool TTournament::IsSitnGo() {
  bool sng;
  {
    TReadGuard g(Lock);
    sng = FStartFull || FStartOnDemand;
  }
  return sng && SysVars::SitAndGoTab->bValue();
}

void TTournament::SetNextStartTime() {
  {
    TWriteGuard g(Lock);
    if (FRecurMinutes == 0) return;
    const TDateTime at = TextToDateTime(FStartTime);
    // Half a second past the minute, so that the sum is never written a minute short.
    FStartTime = DateTimeText(16, at + (static_cast<double>(FRecurMinutes) * 60.0 + 0.5) / kSecondsPerDay);
  }
  {
    // Stored as the console and the API store a tournament: a tournament deleted meanwhile is not
    // written back, and an edit's row is not overwritten with what was read before it.
    std::lock_guard<std::mutex> change(TournamentChangeLock());
    DXHold<TTournament> listed(TournamentList ? TournamentList->GetKeyObject(GameID()) : nullptr);
    if (listed.get() == this) {
      TTrnySettings settings;
      settings.LoadFrom(*this);
      if (!settings.SaveToDB()) LogError("Tournament " + GameID() + ": its new start time could not be stored");
    }
  }
  SetLobbyPacket();
}

void TTournament::TimerCallback(const std::string& timerName, int count) {
  CallbackManager->QueueAdd(CallbackRecord("TourneyTimer", {{"Name", GameID()},
                                                           {"Number", IntText(TourneyNumber())},
                                                           {"Timer", timerName},
                                                           {"Count", IntText(count)}}));
}

int TTournament::TourneyRunTimer() {
  const uint32_t start = TrnyStart();
  return static_cast<int>(TourneyClock::Since(start) / 1000u);
}

std::string TTournament::ShortMix() {
  TReadGuard g(Lock);
  if (FGameType != "Mixed") return std::string();
  std::string letters;
  for (const std::string& game : FGameList) {
    const std::string lower = LowerCase(game);
    if (lower.find("hold") != std::string::npos) letters += "h";
    else if (lower.find("omaha") != std::string::npos || lower.find("courchevel") != std::string::npos) letters += "o";
    else if (lower.find("razz") != std::string::npos) letters += "r";
    else if (lower.find("stud") != std::string::npos) letters += "s";
  }
  return letters;
}
