#include "tables/TRingGame.h"

#include "platform/ThreadFrame.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "accounts/AccountsBatch.h"
#include "accounts/AccountsRecord.h"
#include "accounts/StoredChanges.h"
#include "accounts/TAccountsManager.h"
#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "base/DateText.h"
#include "base/ExceptionLog.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/UrlCoding.h"
#include "crashreport/CallStack.h"
#include "crashreport/ThreadNames.h"
#include "games/CommandRecord.h"
#include "log/TCallbackManager.h"
#include "platform/Folders.h"
#include "platform/ReadFile.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TGameListManager.h"
#include "sessions/TablePackets.h"
#include "settings/GameNames.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "tables/TableCommands.h"

namespace {

bool IsOpenStatus(TRingStatus s) { return s == rsPaused || s == rsRunning || s == rsWaiting; }


std::string WaitingName(const std::string& line) { return line.substr(0, line.find('=')); }

// The lines of a crash-protection file (name=amount); unreadable lines are left out.
std::vector<std::pair<std::string, TMoney>> ReadCrashLines(const std::string& path) {
  std::vector<std::pair<std::string, TMoney>> lines;
  std::string data;
  if (platform::ReadWholeFile(path, data, 1 << 20) != 0) return lines;
  if (data.rfind("\xEF\xBB\xBF", 0) == 0) data.erase(0, 3);
  for (const std::string& raw : SplitText(data, "\n")) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const TMoney amount = TextToMoney(line.substr(eq + 1), TMoney::FromUnits(-1));
    if (amount < TMoney()) continue;
    lines.emplace_back(line.substr(0, eq), amount);
  }
  return lines;
}

}  // namespace

TRingGame::TRingGame(const std::string& ID, const std::string& Source) : TRingGame(ID, Source, TTableTerms()) {}

TRingGame::TRingGame(const std::string& ID, const std::string& Source, const TTableTerms& Terms) : terms_(Terms) {
  s_.GameID = ID;
  s_.AutoStart = true;
  s_.BankClock = 60;
  s_.BigBlind = TMoney::FromUnits(20);
  s_.BuyInDef = TMoney::FromUnits(1200);
  s_.BuyInMax = TMoney::FromUnits(2000);
  s_.BuyInMin = TMoney::FromUnits(400);
  s_.GameType = "No Limit Hold'em";
  s_.HHDate = DateTimeText(10, Now());
  s_.Seats = 10;
  s_.SmallBlind = TMoney::FromUnits(10);
  s_.SmallestChip = TMoney::FromUnits(1);
  s_.TurnClock = 30;
  GameList.push_back(s_.GameType);
  for (int i = 0; i < 52; ++i) Deck[static_cast<size_t>(i)] = i + 1;
  for (int i = 0; i < 36; ++i) Deck6[static_cast<size_t>(i)] = i + 17;
  for (int i = 1; i <= 10; ++i) ClearSeat(Seat[i]);
  if (!Source.empty()) LogEvent("Table", ID + " created (" + Source + ")");
}

TRingGame::~TRingGame() {
  std::unique_lock<std::mutex> t(threadLock_);
  // The day file: the last hold of the table is this one, so nobody writes a line meanwhile, and
  // the lock is taken only when there is a file to close.
  auto closeHistory = [this] {
    if (FHHHandle >= 0 || !HHBuffer_.empty()) CloseHHFile();
  };
  if (!GameThread.joinable()) {
    t.unlock();
    closeHistory();
    return;
  }
  // Freed by its own thread's last step: nothing of the thread is left to wait for.
  if (GameThread.get_id() == std::this_thread::get_id()) {
    GameThread.detach();
    t.unlock();
    closeHistory();
    return;
  }
  // Only a closed table is deleted; one still open (the program's end) is closed first, its seats paid.
  // A thread that has already ended is only joined: at the program's end the lists are freed after
  // the main thread's own lock records, so the lock is not taken without need.
  if (ThreadRunning()) {
    {
      TWriteGuard g(Lock);
      if (s_.GameStatus > rsCloseNow) s_.GameStatus = rsCloseNow;
      SettingsChanged();
    }
    CommandEvent.SetEvent();
  }
  GameThread.join();
  t.unlock();
  closeHistory();
}

void TRingGame::ClearSeat(TRingGameSeat& seat) {
  seat = TRingGameSeat();
  seat.DisTimeBank = s_.DisconBank;
  seat.TimeBank = s_.BankClock;
}

// --- Lifecycle

void TRingGame::StartGame(const std::string& Source) {
  std::string id;
  {
    std::lock_guard<std::mutex> t(threadLock_);
    if (GameStatus() != rsClosed) return;
    // The thread of an earlier close may still be finishing its last steps after rsClosed.
    if (GameThread.joinable()) GameThread.join();
    {
      TWriteGuard g(Lock);
      if (s_.GameStatus != rsClosed) return;
      s_.GameStatus = rsRunning;
      SettingsChanged();
      id = s_.GameID;
      // Running from here on, so that a close asked for meanwhile is waited for.
      std::lock_guard<std::mutex> d(doneLock_);
      threadRunning_ = true;
    }
    // The thread holds the table for its whole run, so that a table removed from its list meanwhile
    // is freed by the thread's last step, never under it.
    if (!OpenObj()) {
      Write(s_.GameStatus, rsClosed);
      std::lock_guard<std::mutex> d(doneLock_);
      threadRunning_ = false;
      doneCv_.notify_all();
      return;
    }
    const std::string folder = GlobalVar->DataFolder() + "CrashProtect/";
    const std::string made = platform::MakeFolders(folder, 0700);
    if (!made.empty()) LogError("Ring game " + id + ": " + made);
    {
      TWriteGuard g(Lock);
      s_.CrashFile = folder + "Ring-" + (s_.PrimaryCurrency ? "P-" : "S-") + FileNameEncode(s_.GameID) + ".dat";
      crashRow_ = kCrashStakesRowPrefix + s_.CrashFile.substr(folder.size());
      // Stakes an earlier close could not pay stay in the file until the operator or the crash
      // recovery settles them: the new session keeps them in its list, so no rewrite drops them.
      CrashList = ReadCrashLines(s_.CrashFile);
      MinChip = s_.SmallestChip;
      s_.GraphicID = GlobalVar->TableID();
      MixCap = s_.MixedHands > 0 ? s_.MixedHands : s_.Seats;
      SettingsChanged();
    }
    // The recovery trusts a table's row over its file. A table's first row is stored before the
    // table can write a file, so that no file of this table is ever taken for one without a row.
    // A row handed to the file by a start with crash recovery off counts as none.
    if (SysVars::CrashRecovery->bValue() && AccountsManager && AccountsManager->DBReady() &&
        (!AccountsManager->HasStoredHouseRow(CrashRowName()) ||
         AccountsManager->StoredHouseValue(CrashRowName()) == kCrashStakesHandedOver)) {
      QueueCrashRow();
      if (!AccountsManager->WaitWritten(30000)) LogError("Ring game " + id + ": its crash list row is not yet stored");
    }
    releaseAtEnd_ = true;
    if (!StartTableThread()) {
      // No thread: the table stays closed and the caller hears why.
      Write(s_.GameStatus, rsClosed);
      {
        std::lock_guard<std::mutex> d(doneLock_);
        threadRunning_ = false;
        doneCv_.notify_all();
      }
      (void)ReleaseAndFree();  // the caller still holds the table, so this is never the last hold
      throw std::runtime_error("no thread for ring game " + id);
    }
  }
  // Outside the thread lock: the packet finds the table through its list, whose lock a delete may
  // hold while it waits for the thread lock.
  LogEvent("Table", id + " opened (" + Source + ")");
  SendTablePacket(id, Kind(), false);
}

void TRingGame::StopGameAfterHand(const std::string& Source) {
  std::string id;
  {
    TWriteGuard g(Lock);
    if (s_.GameStatus <= rsCloseNow) return;
    s_.GameStatus = rsCloseHand;
    SettingsChanged();
    id = s_.GameID;
  }
  CommandEvent.SetEvent();
  LogEvent("Table", id + " CloseAfterHand (" + Source + ")");
}

void TRingGame::StopGameNow(const std::string& Source) {
  std::string id;
  {
    TWriteGuard g(Lock);
    if (s_.GameStatus <= rsCloseNow) return;
    s_.GameStatus = rsCloseNow;
    SettingsChanged();
    id = s_.GameID;
  }
  CommandEvent.SetEvent();
  LogEvent("Table", id + " CloseNow (" + Source + ")");
}

bool TRingGame::WaitClosed(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> d(doneLock_);
  return doneCv_.wait_for(d, std::chrono::milliseconds(timeoutMs), [this] { return !threadRunning_; });
}

bool TRingGame::ThreadRunning() {
  std::lock_guard<std::mutex> d(doneLock_);
  return threadRunning_;
}

bool TRingGame::ChangeStatus(std::initializer_list<TRingStatus> from, TRingStatus to) {
  {
    TWriteGuard g(Lock);
    if (std::find(from.begin(), from.end(), s_.GameStatus) == from.end()) return false;
    s_.GameStatus = to;
    SettingsChanged();
  }
  CommandEvent.SetEvent();
  return true;
}

bool TRingGame::Closing() {
  const TRingStatus s = GameStatus();
  return s == rsClosed || s == rsCloseNow;
}

bool TRingGame::StartTableThread() {
  {
    std::lock_guard<std::mutex> d(doneLock_);
    threadRunning_ = true;
  }
  try {
    GameThread = platform::FramedThread([this] { Execute(); });
    return true;
  } catch (...) {
    std::lock_guard<std::mutex> d(doneLock_);
    threadRunning_ = false;
    doneCv_.notify_all();
    return false;
  }
}

bool TRingGame::JoinTableThread(uint32_t timeoutMs) {
  if (!WaitClosed(timeoutMs)) return false;
  std::lock_guard<std::mutex> t(threadLock_);
  if (GameThread.joinable()) GameThread.join();
  return true;
}

std::string TRingGame::ThreadName() { return "DX_Ring (" + GameID() + ")"; }

std::string TRingGame::LogName() { return "Ring game " + GameID(); }

void TRingGame::ThreadStarting() { UpdatePackets(); }

bool TRingGame::KeepPlaying() { return IsOpenStatus(GameStatus()); }

void TRingGame::ReportThreadError(const std::string& message) {
  const std::string id = GameID();
  LogError("Ring game error for " + id + ": " + message);
  LogError("Ring game error stack trace 7.33: " + LineBreaksToDashes(CurrentCallstackText()));
  if (SysVars::CallbackOn(SysVars::CallbackRingGameError))
    CallbackManager->QueueAdd(CallbackRecord("RingGameError", {{"Name", id}, {"Error", message}}));
}

void TRingGame::ReportCloseError(const std::string& message) {
  LogError("Error closing ring game " + GameID() + ": " + message);
  LogError("Ring game close stack trace 7.33: " + LineBreaksToDashes(CurrentCallstackText()));
}

#ifdef CARDHALL_TEST_TRIGGERS
namespace {
// A write to address 0 in the table's thread, for the tests of the exception reports; or, with
// CARDHALL_TEST_TABLE_FAULT_IN=libc, a read of address 16 inside the C library; with =overflow, a
// recursion without end that overflows the thread's stack.
const char* volatile g_testBadText = reinterpret_cast<const char*>(16);
volatile bool g_testDeeper = true;
__attribute__((noinline)) int TestOverflowingRecursion(int depth) {
  volatile char frame[64];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return g_testDeeper ? TestOverflowingRecursion(depth + 1) + frame[0] : 0;
}
__attribute__((noinline)) void TestTriggeredTableFault() {
  const char* in = std::getenv("CARDHALL_TEST_TABLE_FAULT_IN");
  if (in && std::string(in) == "libc") {
    std::printf("%zu\n", std::strlen(g_testBadText));
    return;
  }
  if (in && std::string(in) == "overflow") {
    std::printf("%d\n", TestOverflowingRecursion(0));
    return;
  }
  asm volatile("xor %%eax, %%eax\n\tmovl $1, (%%rax)" ::: "rax", "memory");
}
}  // namespace
#endif

void TRingGame::Execute() {
  const bool release = releaseAtEnd_;
  AssignThreadName(CurrentThreadId(), ThreadName());
  tableThreadId_.store(std::this_thread::get_id());
#ifdef CARDHALL_TEST_TRIGGERS
  if (const char* faulty = std::getenv("CARDHALL_TEST_TABLE_FAULT"); faulty && GameID() == faulty) TestTriggeredTableFault();
#endif
  try {
    ThreadStarting();
    while (KeepPlaying()) PlayHand();
  } catch (...) {
    ReportThreadError(CurrentExceptionMessage());
  }
  try {
    CloseTable();
  } catch (...) {
    ReportCloseError(CurrentExceptionMessage());
  }
  AssignThreadName(CurrentThreadId(), "");
  HandOverHistory();
  tableThreadId_.store(std::thread::id());
  {
    std::lock_guard<std::mutex> d(doneLock_);
    threadRunning_ = false;
    doneCv_.notify_all();
  }
  // The last step: a table removed from its list meanwhile is freed here (nothing after this
  // touches the object).
  if (release) DXObject::Release(this);
}

void TRingGame::IdlePass() {
  RemoveExpiredSeats();
  Delay(100);
}

// --- Close

bool TRingGame::PayOut(const std::string& player, TMoney amount, TMoney net, bool notifySeat) {
  const std::string id = GameID();
  const bool primary = PrimaryCurrency();
  DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(player) : nullptr);
  if (!account || account->Deleted()) {
    LogError("Ring game " + id + " closed: no account " + player + " to return " + MoneyText(amount) +
             " to; its crash-protection line is kept");
    return false;
  }
  if (amount > TMoney()) {
    AccountsBatch batch;
    if (!account->CanAdd(primary, amount) || !HouseAccounts->CanAdd(THouseAccount::Ring, primary, -amount)) {
      LogError("Ring game " + id + " closed: returning " + MoneyText(amount) + " to " + player +
               " refused (a balance would leave the money range); its crash-protection line is kept");
      return false;
    }
    account->IncBalanceFor(primary, amount, id);
    HouseAccounts->IncBalance(THouseAccount::Ring, primary, -amount, player + " leaves " + id);
    // Paid: his line is less by as much in the same group, so a kill never pays this twice. What
    // stays is owed on another count (his chips in this hand's pots from a seat he left in it,
    // paid next, or a stake an earlier close could not pay).
    LowerCrashLine(player, amount);
    QueueCrashRow();
  }
  WriteCrashFile();
  if (notifySeat) {
    RemoveTablesSitting(player, id, Kind());
    if (SysVars::CallbackOn(SysVars::CallbackRingGameLeave))
      CallbackManager->QueueAdd(CallbackRecord("RingGameLeave", {{"Name", id},
                                                                 {"Player", player},
                                                                 {"Amount", MoneyText(amount)},
                                                                 {"Net", MoneyText(net)},
                                                                 {"Expired", "No"}}));
  }
  return true;
}

void TRingGame::LowerCrashLine(const std::string& player, TMoney amount) {
  for (auto it = CrashList.begin(); it != CrashList.end(); ++it)
    if (SameText(it->first, player)) {
      it->second -= amount;
      if (it->second <= TMoney()) CrashList.erase(it);
      return;
    }
}

std::string TRingGame::CrashRowName() { return crashRow_; }

void TRingGame::QueueCrashRow() {
  if (!SysVars::CrashRecovery->bValue() || !AccountsManager || !AccountsManager->DBReady()) return;
  const std::string row = CrashRowName();
  if (row.empty()) return;
  std::string text;
  for (const auto& [player, amount] : CrashList) text += player + "=" + MoneyText(amount) + "\r\n";
  AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {row, std::move(text)}});
}

void TRingGame::WriteCrashFile() {
  // With crash recovery off the file is the operator's: whatever an earlier run left stays there
  // for a manual refund, also when the table closes.
  if (!SysVars::CrashRecovery->bValue()) return;
  const std::string path = CrashFile();
  if (path.empty()) return;
  // Changes without a money move (the stacks after a hand without rake) reach the row here; the
  // moves queue it inside their own batch.
  QueueCrashRow();
  if (CrashList.empty()) {
    ::unlink(path.c_str());
    return;
  }
  std::string text = "\xEF\xBB\xBF";
  for (const auto& [player, amount] : CrashList) text += player + "=" + MoneyText(amount) + "\r\n";
  const std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    LogError("Ring game " + GameID() + ": cannot write " + path);
    return;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool synced = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  std::fclose(f);
  if (!written || !synced || std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    LogError("Ring game " + GameID() + ": cannot write " + path);
  }
}

void TRingGame::SendSystemChat(const TLangVar* text) {
  TLangSlots names, texts;
  LoadLanguageSlots(names, LangVars::ReservedSystem);
  LoadLanguageSlots(texts, text);
  SendChatPacket(GameID(), Kind(), SysVars::ChatColorSystem->sValue(), "", names, texts, false);
}

bool TRingGame::WaitStored() {
  if (!AccountsManager) return true;
  return AccountsManager->WaitThreadQueuedStored([this] { return Closing(); }, [this] { TellStoreWait(); });
}

void TRingGame::TellStoreWait() {
  LogEvent("Table", TableID() + " waits until its last hand is stored");
  TLangSlots names, texts;
  LoadLanguageSlots(names, LangVars::ReservedSystem);
  for (std::string& text : texts) text = kTableWaitsForStore;
  SendChatPacket(TableID(), Kind(), SysVars::ChatColorSystem->sValue(), "", names, texts, false);
}

void TRingGame::ResetTable() {
  TWriteGuard g(Lock);
  for (int i = 1; i <= 10; ++i) {
    ClearSeat(Seat[i]);
    Vacated[i] = TVacated();
  }
  Pot = TPotArray{};
  Raked = TPotArray{};
  Board.fill(0);
  Com7 = 0;
  for (int i = 0; i < 52; ++i) Deck[static_cast<size_t>(i)] = i + 1;
  for (int i = 0; i < 36; ++i) Deck6[static_cast<size_t>(i)] = i + 17;
  CardPtr = 1;
  NPot = 1;
  Dealer = 1;
  Turn = 0;
  NewGame = true;
  HandInPlay = false;
}

void TRingGame::CloseTable() {
  const std::string id = GameID();
  // 1. The waiting list.
  std::vector<std::string> waiting;
  {
    TWriteGuard g(Lock);
    waiting.swap(Waiting);
  }
  for (const std::string& line : waiting) RemoveTablesWaiting(WaitingName(line), id, Kind());
  if (SysVars::CallbackOn(SysVars::CallbackRingGameWait))
    for (const std::string& line : waiting)
      CallbackManager->QueueAdd(
          CallbackRecord("RingGameWait", {{"Name", id}, {"Player", WaitingName(line)}, {"Action", "Leave"}}));

  // 2. Every stake back. During a hand each seat gets its stack as the hand began plus what it
  // added since, and each player who left during the hand what he had put into the pots; after the
  // award (HandInPlay cleared) the stacks stand as they are.
  const int seats = Seats();
  for (int i = 1; i <= seats; ++i) {
    const TRingGameSeat& seat = Seat[i];
    if (seat.Player.empty()) continue;
    const TMoney amount = CloseStake(seat);
    PayOut(seat.Player, amount, seat.Net, true);
  }
  if (HandInPlay)
    for (int i = 1; i <= 10; ++i) {
      const TVacated& v = Vacated[i];
      if (v.Player.empty()) continue;
      const TMoney stake = SumPotChips(v.PotChips);
      if (stake > TMoney()) PayOut(v.Player, stake, TMoney(), false);
    }
  // 3.
  RatholeList.clear();
  // 4.
  ResetTable();
  // 5. Lines still here could not be paid: they stay in the file for the operator.
  WriteCrashFile();
  // 6. and 7.
  if (GameStatus() == rsCloseNow) SendSystemChat(LangVars::DealerHandCancelled);
  SendSystemChat(LangVars::DealerThisTableClose);
  // A hand the close cut short still ends its record: its closing line, then the empty line.
  if (HHRecordOpen_) {
    HandHistory(LangVars::DealerHandCancelled->Value(0));
    HandHistory("");
    HHRecordOpen_ = false;
  }
  CloseHHFile();
  // 8.
  SetGameStatus(rsClosed);
  RingGameUpdates->QueueAdd("Ref", id);
  // 9.
  UpdatePackets();
  SendTablePacket(id, Kind(), true);
  GameListManager->SetRefreshRingGameList(true);
}

// --- Waits and the queue

void TRingGame::WaitCommand(uint32_t ms) {
  RefreshTablePacket();
  // A wait that rounds to nothing in real time (a fast test clock) does not enter the kernel.
  const uint32_t real = RealMsFor(ms);
  if (real == 0) return;
  HandOverHistory();
  // A command the thread queued to itself sets no event: it is there to run now.
  if (ownQueued_.load(std::memory_order_relaxed) > 0) return;
  CommandEvent.WaitFor(real);
}

void TRingGame::WaitCommandReal(uint32_t realMs) {
  RefreshTablePacket();
  HandOverHistory();
  if (ownQueued_.load(std::memory_order_relaxed) > 0) return;
  CommandEvent.WaitFor(realMs);
}

void TRingGame::WakeThread() { CommandEvent.SetEvent(); }

bool TRingGame::Delay(uint32_t Milliseconds) {
  // Between hands the history lines written since go to the cache and the file now.
  if (!HandInPlay) {
    HandOverHistory();
    FlushHandHistory();
  }
  while (GameStatus() == rsPaused) {
    ProcessQueue();
    WaitCommand(100);
  }
  // A pause shorter than a real millisecond (a fast test clock) is one look at the queue, as a
  // zero pause is: going round until the fast clock passes it would only burn the processor that
  // the pause leaves to others.
  if (Milliseconds > 0 && RealMsFor(Milliseconds) == 0) {
    if (!Closing()) {
      ProcessQueue();
      WaitCommand(0);
    }
    return !Closing();
  }
  const uint32_t step = Milliseconds < 100 ? Milliseconds : 100;
  const uint32_t start = ClockTick32();
  while (!Closing()) {
    ProcessQueue();
    WaitCommand(step);
    if (ClockTick32() - start >= Milliseconds) break;
  }
  return !Closing();
}

void TRingGame::DelaySeconds(int Seconds) {
  if (Seconds <= 0) return;
  const uint64_t total = static_cast<uint64_t>(Seconds) * 1000u;
  const uint32_t start = ClockTick32();
  while (GameStatus() == rsRunning) {
    ProcessQueue();
    WaitCommand(100);
    if (ClockTick32() - start >= total) break;
  }
}

void TRingGame::QueueAdd(const std::string& Packet) {
  if (Packet.size() > CommandRecord::kMaxRecordBytes) {
    LogError("Ring game " + GameID() + ": an over-long command record was dropped");
    return;
  }
  if (Packet.empty()) return;
  QueueAdd(ParsedCommand(Packet));
}

void TRingGame::QueueAdd(ParsedCommand&& Command) {
  // A refused text comes here with its refusal (the table reports it); a refused CommandRecord,
  // which has no text, is dropped as an empty text is.
  if (!Command.Ok() && Command.Record().empty()) return;
  QueuePut([&](ParsedCommand& slot) { slot = std::move(Command); });
}

void TRingGame::QueueAdd(const CommandRecord& Record) {
  if (!Record.Ok()) return;
  QueuePut([&](ParsedCommand& slot) { slot.Assign(Record); });
}

namespace {

// The slot for the next command of a ring of `queued` commands whose first is at head: a full ring
// is turned so that its first command is in slot 0 and doubles.
ParsedCommand& RingSlotAfter(std::vector<ParsedCommand>& ring, size_t& head, size_t queued) {
  // An empty ring starts again at its first slot: one command at a time (a click a turn) then
  // goes through the same slot and block, still in the cache, not through each in turn.
  if (queued == 0) head = 0;
  if (queued == ring.size()) {
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(head), ring.end());
    head = 0;
    ring.resize(queued < 8 ? 8 : 2 * queued);
  }
  // head and queued are below the ring's size: one subtraction wraps, no division.
  size_t at = head + queued;
  if (at >= ring.size()) at -= ring.size();
  return ring[at];
}

// Swaps the ring's first command into out (the slot keeps out's old block for a later record).
void RingTakeFirst(std::vector<ParsedCommand>& ring, size_t& head, ParsedCommand& out) {
  out.Swap(ring[head]);
  if (++head == ring.size()) head = 0;
}

}  // namespace

template <class Fill>
void TRingGame::QueuePut(Fill fill) {
  bool full = false;
  if (OnTableThread() && queued_.load(std::memory_order_acquire) == 0) {
    // The table's thread is not waiting while it queues, and WaitCommand looks at this ring before
    // it waits, so no wake-up is needed.
    const size_t n = ownQueued_.load(std::memory_order_relaxed);
    full = n >= kMaxQueuedCommands;
    if (!full) {
      fill(RingSlotAfter(ownQueue_, ownHead_, n));
      ownQueued_.store(n + 1, std::memory_order_relaxed);
      return;
    }
  } else {
    std::lock_guard g(queueLock_);
    const size_t n = queued_.load(std::memory_order_relaxed);
    // The table thread's own commands count too (read on that thread alone; elsewhere a close bound).
    full = n + ownQueued_.load(std::memory_order_relaxed) >= kMaxQueuedCommands;
    if (!full) {
      fill(RingSlotAfter(GameQueue, queueHead_, n));
      queued_.store(n + 1);
    }
  }
  if (full) {
    LogError(LogName() + ": command queue full, a record was dropped");
    return;
  }
  CommandEvent.SetEvent();
}

bool TRingGame::QueueEmpty() { return ownQueued_.load(std::memory_order_relaxed) == 0 && queued_.load() == 0; }

bool TRingGame::QueueNext(ParsedCommand& out) {
  // The own ring is only filled while GameQueue is empty, so its commands are the older ones.
  if (const size_t own = ownQueued_.load(std::memory_order_relaxed); own > 0) {
    RingTakeFirst(ownQueue_, ownHead_, out);
    ownQueued_.store(own - 1, std::memory_order_relaxed);
    return true;
  }
  if (queued_.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard g(queueLock_);
  const size_t n = queued_.load(std::memory_order_relaxed);
  if (n == 0) return false;
  RingTakeFirst(GameQueue, queueHead_, out);
  queued_.store(n - 1);
  return true;
}

void TRingGame::ProcessQueue() {
  while (!QueueEmpty()) ProcessTableCommand();
  OfferSeats();
  ApplyAddedChips();
}

void TRingGame::ProcessTableCommand() {
  if (runningDepth_ == running_.size()) running_.emplace_back();
  ParsedCommand& cmd = running_[runningDepth_];
  if (!QueueNext(cmd)) return;
  ++runningDepth_;
  struct Leave {
    size_t& depth;
    ~Leave() { --depth; }
  } leave{runningDepth_};
  if (!cmd.Ok()) {
    LogError("Ring game " + GameID() + ": command record refused (" + cmd.Refusal() + ")");
    return;
  }
  // Nothing a player asked for is done once he has logged out.
  struct SessionRun {
    std::atomic<int>* runs = nullptr;
    ~SessionRun() {
      if (runs) runs->fetch_sub(1);
    }
  } sessionRun;
  if (cmd.Origin().FromSession()) {
    sessionRun.runs = &sessionRuns_;
    sessionRuns_.fetch_add(1);
    if (!cmd.Origin().Lasts()) {
      LogEvent("Table", std::string(cmd.ViewAt(1, "Player")) + "'s " + cmd.Command() + " at " + GameID() +
                            " dropped: his login ended");
      return;
    }
  }
  try {
    if (ProcessKindCommand(cmd)) return;
  } catch (...) {
    LogError("Ring game " + GameID() + ": command " + cmd.Command() + " failed: " + CurrentExceptionMessage());
    return;
  }
  // The fields are looked for first where the producers write them.
  const RingCommand command = FindRingCommand(cmd.ViewAt(0, "Command"));
  if (command == RingCommand::None) return;
  const std::string player(cmd.ViewAt(1, "Player"));
  // The address and the language are read only by the commands that take them (a click, the
  // most common command, has neither).
  auto ip = [&cmd] { return cmd.Value("IP"); };
  auto lang = [&cmd] {
    // A language slot outside 0 to 5 is no slot: the built-in language.
    const int slot = TextToInt(cmd.View("Lang"), 0);
    return slot < 0 || slot >= kLanguageSlotCount ? 0 : slot;
  };
  // Handlers are total; one that fails anyway costs its record, never the table.
  try {
    switch (command) {
      case RingCommand::SeatRequest:
        ProcessSeatRequest(player, ip(), TextToInt(cmd.Value("Seat"), 0));
        break;
      case RingCommand::Register:
        ProcessRegister(player, ip(), lang());
        break;
      case RingCommand::Unregister:
        ProcessUnregister(player, lang());
        break;
      case RingCommand::SeatPlayer:
        ProcessSeatPlayer(player, TextToMoney(cmd.Value("BuyIn"), TMoney()), cmd.Value("AutoRebuy"), lang());
        break;
      case RingCommand::UnseatPlayer:
        ProcessUnseatPlayer(player);
        break;
      case RingCommand::AddChips:
        ProcessAddChips(player, cmd.Value("Amount"), cmd.Value("AutoRebuy"));
        break;
      case RingCommand::ButtonClick:
        ProcessButtonClick(player, std::string(cmd.ViewAt(2, "Button")), std::string(cmd.ViewAt(3, "Amount")));
        break;
      case RingCommand::SitOut:
        ProcessSitOut(player, cmd.Value("Checked"), cmd.Value("Box"));
        break;
      case RingCommand::Reconnect:
        ProcessReconnect(player);
        break;
      case RingCommand::Straddle:
        ProcessStraddle(player, cmd.Value("Checked"));
        break;
      case RingCommand::MixedChoice:
        ProcessMixedChoice(player, cmd.Value("Choice"));
        break;
      case RingCommand::RunItTwice:
        ProcessRunItTwice(player, cmd.Value("Checked"));
        break;
      case RingCommand::None:
        break;
    }
  } catch (...) {
    LogError("Ring game " + GameID() + ": command " + cmd.Command() + " failed: " + CurrentExceptionMessage());
  }
}

const CommandOrigin& TRingGame::RunningOrigin() const {
  static const CommandOrigin nobody;
  return runningDepth_ > 0 ? running_[runningDepth_ - 1].Origin() : nobody;
}

// --- Locked reads

bool TRingGame::FullTable() {
  TReadGuard g(Lock);
  for (int i = 1; i <= s_.Seats; ++i)
    if (Seat[i].Status == ssEmpty) return false;
  return true;
}

int TRingGame::Players() {
  TReadGuard g(Lock);
  int n = 0;
  for (int i = 1; i <= s_.Seats; ++i)
    if (Seat[i].Status != ssEmpty) ++n;
  return n;
}

int TRingGame::PlayersReady() {
  TReadGuard g(Lock);
  int n = 0;
  for (int i = 1; i <= s_.Seats; ++i)
    if (Seat[i].Status == ssSkip || Seat[i].Status == ssPlaying) ++n;
  return n;
}

int TRingGame::PlayerToSeat(const std::string& Name) {
  TReadGuard g(Lock);
  for (int i = 1; i <= s_.Seats; ++i)
    if (Seat[i].Status != ssEmpty && Seat[i].Status != ssReserved && SameText(Seat[i].Player, Name)) return i;
  return 0;
}

bool TRingGame::IsPlayerStraddled(const std::string& Name) {
  TReadGuard g(Lock);
  for (int i = 1; i <= 10; ++i)
    if (SameText(Seat[i].Player, Name)) return Seat[i].Straddle;
  return false;
}

int TRingGame::WaitPosition(const std::string& Name) {
  TReadGuard g(Lock);
  for (size_t i = 0; i < Waiting.size(); ++i)
    if (SameText(WaitingName(Waiting[i]), Name)) return static_cast<int>(i) + 1;
  return 0;
}

int TRingGame::WaitLanguage(const std::string& Name) {
  TReadGuard g(Lock);
  for (const std::string& line : Waiting)
    if (SameText(WaitingName(line), Name)) {
      const size_t bar = line.rfind('|');
      return bar == std::string::npos ? 0 : TextToInt(line.substr(bar + 1), 0);
    }
  return 0;
}

bool TRingGame::IsDupeIP(const std::string& IP) {
  if (IP == "127.0.0.1" || IP == "0:0:0:0:0:0:0:1") return false;
  TReadGuard g(Lock);
  for (int i = 1; i <= s_.Seats; ++i)
    if (Seat[i].Status != ssEmpty && Seat[i].IP == IP) return true;
  return false;
}

std::string TRingGame::CurrentGame() {
  TReadGuard g(Lock);
  // Only a mixed table plays from its list; any other plays its GameType (the list may still hold
  // the type it had when the list was last set).
  if (s_.GameType.rfind("Mixed", 0) != 0) return s_.GameType;
  if (s_.GameListIndex >= 0 && static_cast<size_t>(s_.GameListIndex) < GameList.size())
    return GameList[static_cast<size_t>(s_.GameListIndex)];
  return std::string();
}

bool TRingGame::StraddleOk() {
  const std::string game = LowerCase(CurrentGame());
  return terms_.Straddle && AllowStraddle() && game.find("stud") == std::string::npos && game.find("razz") == std::string::npos;
}

bool TRingGame::IsCapGame() { return CurrentGame().rfind("Cap Limit", 0) == 0; }

std::string TRingGame::ShortType() {
  const int i = GameTypeIndex(CurrentGame());
  if (i >= 0 && i <= 6) return "holdem";
  if (i >= 7 && i <= 14) return "omaha";
  if ((i >= 15 && i <= 22) || (i >= 31 && i <= 38)) return "omaha5";
  if (i >= 23 && i <= 30) return "omaha6";
  if (i == 39) return "razz";
  if (i == 40 || i == 41) return "stud";
  return "error";
}

std::string TRingGame::ShortLimit() {
  const std::string game = CurrentGame();
  if (game.rfind("Limit", 0) == 0) return "fixed";
  if (game.rfind("Pot", 0) == 0) return "pot";
  if (game.rfind("No", 0) == 0) return "no";
  if (game.rfind("Cap", 0) == 0) return "cap";
  return std::string();
}

std::string TRingGame::ShortMix() {
  TReadGuard g(Lock);
  if (s_.GameType.rfind("Mixed", 0) != 0) return std::string();
  std::string letters;
  for (const std::string& entry : GameList) {
    const std::string lower = LowerCase(entry);
    if (lower.find("hold") != std::string::npos) letters += "h";
    else if (lower.find("omaha") != std::string::npos || lower.find("courchevel") != std::string::npos) letters += "o";
    else if (lower.find("razz") != std::string::npos) letters += "r";
    else if (lower.find("stud") != std::string::npos) letters += "s";
  }
  return letters;
}

std::string TRingGame::GetHandNumber() {
  TReadGuard g(Lock);
  return HandNumber;
}

std::string TRingGame::GetStakesBanner() {
  TReadGuard g(Lock);
  std::string banner;
  if (s_.GameType.rfind("Limit", 0) == 0) banner = ShortMoneyText(s_.SmallBet) + "/" + ShortMoneyText(s_.BigBet);
  else if (s_.GameType.find("6+") != std::string::npos) banner = "0/0";
  else banner = ShortMoneyText(s_.SmallBlind) + "/" + ShortMoneyText(s_.BigBlind);
  if (s_.Ante > TMoney()) banner += "/" + ShortMoneyText(s_.Ante);
  return banner;
}

// --- Prepared packets (the packets' full contents come with the table packets; until then the
// table packet carries the seat count and the balance packet the stacks)

void TRingGame::UpdatePackets() {
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket();
  SetBalancePacket();
  BuildTablePacket();  // always: an opener's first state must be there even when nobody watched
}

std::string TRingGame::GetTablePacket() {
  // Only the table's own thread (or anyone while it does not run) may build: it alone writes the
  // seats. Another thread reads the last one built, and the table's thread sends the new one at
  // its next wait.
  if (tablePacketStale_.load()) {
    if (!ThreadRunning() || std::this_thread::get_id() == tableThreadId_.load()) BuildTablePacket();
    else tablePacketStaleRead_.store(true);
  }
  return Read(TablePacket_);
}
std::string TRingGame::GetLobbyPacket(int lang) {
  if (lang < 0 || lang >= kLanguageSlotCount) lang = 0;
  TReadGuard g(Lock);
  return LobbyPacket_[static_cast<size_t>(lang)];
}
std::string TRingGame::GetWaitPacket() { return Read(WaitPacket_); }

// --- Properties

bool TRingGame::AllowDupeIPs() { return Read(s_.AllowDupeIPs); }
void TRingGame::SetAllowDupeIPs(bool v) { Write(s_.AllowDupeIPs, v); }
bool TRingGame::AllowStraddle() { return Read(s_.AllowStraddle); }
void TRingGame::SetAllowStraddle(bool v) { Write(s_.AllowStraddle, v); }
TMoney TRingGame::Ante() { return Read(s_.Ante); }
void TRingGame::SetAnte(TMoney v) { Write(s_.Ante, v); }
bool TRingGame::AnteAll() { return Read(s_.AnteAll); }
void TRingGame::SetAnteAll(bool v) { Write(s_.AnteAll, v); }
bool TRingGame::AutoStart() { return Read(s_.AutoStart); }
void TRingGame::SetAutoStart(bool v) { Write(s_.AutoStart, v); }
int TRingGame::BankClock() { return Read(s_.BankClock); }
void TRingGame::SetBankClock(int v) { Write(s_.BankClock, v); }
int TRingGame::BankReset() { return Read(s_.BankReset); }
void TRingGame::SetBankReset(int v) { Write(s_.BankReset, v); }
bool TRingGame::BankSync() { return Read(s_.BankSync); }
void TRingGame::SetBankSync(bool v) { Write(s_.BankSync, v); }
TMoney TRingGame::BigBet() { return Read(s_.BigBet); }
void TRingGame::SetBigBet(TMoney v) { Write(s_.BigBet, v); }
TMoney TRingGame::BigBlind() { return Read(s_.BigBlind); }
void TRingGame::SetBigBlind(TMoney v) { Write(s_.BigBlind, v); }
TMoney TRingGame::BringIn() { return Read(s_.BringIn); }
void TRingGame::SetBringIn(TMoney v) { Write(s_.BringIn, v); }
TMoney TRingGame::BuyInDef() { return Read(s_.BuyInDef); }
void TRingGame::SetBuyInDef(TMoney v) { Write(s_.BuyInDef, v); }
TMoney TRingGame::BuyInMax() { return Read(s_.BuyInMax); }
void TRingGame::SetBuyInMax(TMoney v) { Write(s_.BuyInMax, v); }
TMoney TRingGame::BuyInMin() { return Read(s_.BuyInMin); }
void TRingGame::SetBuyInMin(TMoney v) { Write(s_.BuyInMin, v); }
TMoney TRingGame::CapLimit() { return Read(s_.CapLimit); }
void TRingGame::SetCapLimit(TMoney v) { Write(s_.CapLimit, v); }
std::string TRingGame::Creator() { return Read(s_.Creator); }
void TRingGame::SetCreator(const std::string& v) { Write(s_.Creator, v); }
std::string TRingGame::Description() { return Read(s_.Description); }
void TRingGame::SetDescription(const std::string& v) { Write(s_.Description, v); }
int TRingGame::DisconBank() { return Read(s_.DisconBank); }
void TRingGame::SetDisconBank(int v) { Write(s_.DisconBank, v); }
std::string TRingGame::GameID() { return Read(s_.GameID); }
bool TRingGame::IsGame(std::string_view id) {
  // The table's thread (its bots answer on it) compares its own copy of the name.
  if (OnTableThread()) return TableID() == id;
  TReadGuard g(Lock);
  return s_.GameID == id;
}
void TRingGame::TakeSettingsCopy() {
  TReadGuard g(Lock);
  settingsCopy_ = s_;
  settingsCopyVersion_ = settingsVersion_.load(std::memory_order_relaxed);
}

const std::string& TRingGame::TableID() {
  const uint64_t version = settingsVersion_.load(std::memory_order_acquire);
  if (version != tableIdVersion_) {
    // The copy is rewritten only when the name changed: a caller may hold the reference meanwhile.
    const std::string id = GameID();
    if (id != tableId_) tableId_ = id;
    tableIdVersion_ = version;
  }
  return tableId_;
}
void TRingGame::SetGameID(const std::string& v) { Write(s_.GameID, v); }
std::string TRingGame::GameType() { return Read(s_.GameType); }
void TRingGame::SetGameType(const std::string& v) { Write(s_.GameType, v); }
std::string TRingGame::MixedList() { return Read(s_.MixedList); }
void TRingGame::SetMixedList(const std::string& v) {
  TWriteGuard g(Lock);
  s_.MixedList = v;
  GameList.clear();
  if (!Trim(v).empty()) GameList = SplitText(v, ", ");
  else GameList.push_back(s_.GameType);
  s_.GameListIndex = 0;
  SettingsChanged();
}
int TRingGame::MixedHands() { return Read(s_.MixedHands); }
void TRingGame::SetMixedHands(int v) { Write(s_.MixedHands, v); }
std::string TRingGame::Note() { return Read(s_.Note); }
void TRingGame::SetNote(const std::string& v) { Write(s_.Note, v); }
std::string TRingGame::Password() { return Read(s_.Password); }
void TRingGame::SetPassword(const std::string& v) { Write(s_.Password, v); }
std::string TRingGame::PermObserverChat() { return Read(s_.PermObserverChat); }
void TRingGame::SetPermObserverChat(const std::string& v) { Write(s_.PermObserverChat, v); }
std::string TRingGame::PermPlayerChat() { return Read(s_.PermPlayerChat); }
void TRingGame::SetPermPlayerChat(const std::string& v) { Write(s_.PermPlayerChat, v); }
std::string TRingGame::PermObserve() { return Read(s_.PermObserve); }
void TRingGame::SetPermObserve(const std::string& v) { Write(s_.PermObserve, v); }
std::string TRingGame::PermPlay() { return Read(s_.PermPlay); }
void TRingGame::SetPermPlay(const std::string& v) { Write(s_.PermPlay, v); }
std::string TRingGame::PermVisible() { return Read(s_.PermVisible); }
void TRingGame::SetPermVisible(const std::string& v) { Write(s_.PermVisible, v); }
bool TRingGame::PrimaryCurrency() { return Read(s_.PrimaryCurrency); }
void TRingGame::SetPrimaryCurrency(bool v) { Write(s_.PrimaryCurrency, v); }
bool TRingGame::PrivateGame() { return Read(s_.PrivateGame); }
void TRingGame::SetPrivateGame(bool v) { Write(s_.PrivateGame, v); }
TRakeArray TRingGame::RakePercent() { return Read(s_.RakePercent); }
void TRingGame::SetRakePercent(const TRakeArray& v) { Write(s_.RakePercent, v); }
TRakeArray TRingGame::RakeCap() { return Read(s_.RakeCap); }
void TRingGame::SetRakeCap(const TRakeArray& v) { Write(s_.RakeCap, v); }
int TRingGame::RatholeMinutes() { return Read(s_.RatholeMinutes); }
void TRingGame::SetRatholeMinutes(int v) { Write(s_.RatholeMinutes, v); }
bool TRingGame::RunItTwice() { return Read(s_.RunItTwice); }
void TRingGame::SetRunItTwice(bool v) { Write(s_.RunItTwice, v); }
int TRingGame::Seats() { return Read(s_.Seats); }
void TRingGame::SetSeats(int v) {
  v = v < 2 ? 2 : v > 10 ? 10 : v;
  Write(s_.Seats, v);
  SetTablePacket();
}
int TRingGame::SitoutMinutes() { return Read(s_.SitoutMinutes); }
void TRingGame::SetSitoutMinutes(int v) { Write(s_.SitoutMinutes, v); }
bool TRingGame::SitoutRelaxed() { return Read(s_.SitoutRelaxed); }
void TRingGame::SetSitoutRelaxed(bool v) { Write(s_.SitoutRelaxed, v); }
TMoney TRingGame::SmallBet() { return Read(s_.SmallBet); }
void TRingGame::SetSmallBet(TMoney v) { Write(s_.SmallBet, v); }
TMoney TRingGame::SmallBlind() { return Read(s_.SmallBlind); }
void TRingGame::SetSmallBlind(TMoney v) { Write(s_.SmallBlind, v); }
TMoney TRingGame::SmallestChip() { return Read(s_.SmallestChip); }
void TRingGame::SetSmallestChip(TMoney v) { Write(s_.SmallestChip, v); }
int TRingGame::StartCode() { return Read(s_.StartCode); }
void TRingGame::SetStartCode(int v) { Write(s_.StartCode, v); }
int TRingGame::StartMin() { return Read(s_.StartMin); }
void TRingGame::SetStartMin(int v) { Write(s_.StartMin, v); }
bool TRingGame::SuspendChatAllIn() { return Read(s_.SuspendChatAllIn); }
void TRingGame::SetSuspendChatAllIn(bool v) { Write(s_.SuspendChatAllIn, v); }
std::string TRingGame::TableColorOff() { return Read(s_.TableColorOff); }
void TRingGame::SetTableColorOff(const std::string& v) { Write(s_.TableColorOff, v); }
std::string TRingGame::TableColorOn() { return Read(s_.TableColorOn); }
void TRingGame::SetTableColorOn(const std::string& v) { Write(s_.TableColorOn, v); }
std::string TRingGame::TableGraphic() { return Read(s_.TableGraphic); }
void TRingGame::SetTableGraphic(const std::string& v) { Write(s_.TableGraphic, v); }
int TRingGame::TurnClock() { return Read(s_.TurnClock); }
void TRingGame::SetTurnClock(int v) { Write(s_.TurnClock, v); }
int TRingGame::TurnWarning() { return Read(s_.TurnWarning); }
void TRingGame::SetTurnWarning(int v) { Write(s_.TurnWarning, v); }
TRingStatus TRingGame::GameStatus() { return Read(s_.GameStatus); }
void TRingGame::SetGameStatus(TRingStatus v) {
  Write(s_.GameStatus, v);
  CommandEvent.SetEvent();
}
std::string TRingGame::GraphicID() { return Read(s_.GraphicID); }
void TRingGame::SetGraphicID(const std::string& v) { Write(s_.GraphicID, v); }
std::string TRingGame::HHDate() { return Read(s_.HHDate); }
void TRingGame::SetHHDate(const std::string& v) {
  Write(s_.HHDate, v);
  hhDateDay_.store(kNoDateTextDay);
}
bool TRingGame::PauseAfter() { return Read(s_.PauseAfter); }
void TRingGame::SetPauseAfter(bool v) { Write(s_.PauseAfter, v); }
int TRingGame::GameListIndex() { return Read(s_.GameListIndex); }
void TRingGame::SetGameListIndex(int v) { Write(s_.GameListIndex, v); }
std::string TRingGame::CrashFile() { return Read(s_.CrashFile); }
