// The event lines of the accounts' changes reach the event log with the commit that stores them: a
// process killed after its lines were written but before the commit leaves lines of changes that
// were undone, and the next start says so, once, for each of them; lines of stored changes are
// left as they are; notes of lines that never reached the log tell of nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AccountsTestSupport.h"
#include "accounts/AccountsBatch.h"
#include "accounts/HeldEventLines.h"
#include "accounts/MoneyMoves.h"
#include "base/TextHelpers.h"
#include "log/TLogData.h"
#include "support/ChildMode.h"
#include "support/LogFiles.h"

namespace {

// The lines of a file that contain the text.
int CountLines(const std::string& path, const std::string& text) {
  int n = 0;
  for (const std::string& line : ReadLogFile(path).Lines) n += line.find(text) != std::string::npos;
  return n;
}

std::string EventLog(const std::string& folder) { return LogFilePath(folder, "EventLog", TodayText()); }

// A process of its own with a log, the store loaded and Ann there: moves 5 from the house to Ann,
// and prints "done" once its lines are in the event log while the commit is held back ("held"),
// or once the move is stored ("stored"); then waits to be killed.
int MoveChild(const std::vector<std::string>& args) {
  const std::string folder = args.at(0);
  GlobalVar->SetDataFolder(folder);
  LogData = new TLogData;
  if (!AccountsManager->LoadAccounts()) return 3;
  DXHold<TAccountData> ann(AccountList->GetKeyObject("Ann"));
  if (!ann) return 4;
  const bool held = args.at(1) == "held";
  if (held) AccountsManager->LockDatabase(true);
  if (!MoveHouseToPlayer(THouseAccount::Master, *ann, true, TMoney::FromUnits(5), "kill test")) return 5;
  if (held) {
    while (CountLines(EventLog(folder), "|Account|Ann +5 balance 5 (kill test)") == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } else if (!AccountsManager->WaitQueuedWritten()) {
    return 6;
  }
  std::printf("done\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
ChildModeRegistration moveChild("held-lines-move", &MoveChild);

class HeldLines : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.path() + "/";
    GlobalVar->SetDataFolder(folder_);
    log_ = std::make_unique<TLogData>();
    LogData = log_.get();
  }
  void TearDown() override {
    UnloadAccounts();
    LogData = nullptr;
    log_.reset();
  }
  // The store loaded (the next start's load), then closed with everything written.
  void Start() {
    ASSERT_TRUE(AccountsManager->LoadAccounts()) << AccountsManager->LoadFailure();
  }
  std::string StoredBalance(const std::string& player) {
    const auto rows = ReadRows(folder_ + "Accounts.db", "SELECT Balance FROM Players WHERE Player='" + player + "'");
    return rows.empty() ? "(none)" : rows[0][0];
  }

  TempDir dir_;
  std::string folder_;
  CapturedLog captured_;
  std::unique_ptr<TLogData> log_;
};

// The move killed with its lines written and its commit held back ("held"), or once it is stored.
class HeldLinesKill : public HeldLines, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeldLinesKill, AKillBetweenTheLinesAndTheCommitIsToldAtTheNextStartOnceAndAStoredMoveIsNot) {
  const bool held = std::string(GetParam()) == "held";
  Start();
  ASSERT_NE(AddAccount("Ann"), nullptr);
  ASSERT_TRUE(AccountsManager->WaitQueuedWritten());
  UnloadAccounts();

  ChildProcess child = StartChildMode("held-lines-move", {folder_, GetParam()});
  std::string line;
  ASSERT_TRUE(ReadChildLine(child, line, 120000));
  ASSERT_EQ(line, "done");
  ::kill(child.Pid, SIGKILL);
  ASSERT_EQ(WaitChild(child, 60000), 128 + SIGKILL);
  EXPECT_EQ(StoredBalance("Ann"), held ? "0" : "5");
  // The move's two lines are in the log either way: Ann's and the house's.
  EXPECT_EQ(CountLines(EventLog(folder_), "|Account|Ann +5 balance 5 (kill test)"), 1);
  EXPECT_EQ(CountLines(EventLog(folder_), "|House|Master -5 balance -5 (kill test)"), 1);

  // The next start tells of the lines of the move it did not find stored; the one after, of nothing.
  for (int start = 0; start < 2; ++start) {
    Start();
    UnloadAccounts();
    EXPECT_EQ(CountLines(EventLog(folder_), "|Account|Undone by the restart: Ann +5 balance 5 (kill test) ("), held);
    EXPECT_EQ(CountLines(EventLog(folder_), "|House|Undone by the restart: Master -5 balance -5 (kill test) ("), held);
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, HeldLinesKill, ::testing::Values("held", "stored"));

// Lines logged inside a batch wait for their group's commit; those outside go at once; the memory
// list and the console's view have them all at once.
TEST_F(HeldLines, OnlyLinesOfBatchesWaitAndTheyReachTheLogWithTheCommitAndItsPass) {
  Start();
  TAccountData* ann = AddAccount("Ann");
  ASSERT_NE(ann, nullptr);
  ASSERT_TRUE(AccountsManager->WaitQueuedWritten());
  AccountsManager->LockDatabase(true);
  {
    AccountsBatch batch;
    ann->IncBalanceFor(true, TMoney::FromUnits(3), "in a batch");
    LogEvent("System", "outside the store's changes, in their batch");
  }
  LogEvent("System", "after the batch");
  EXPECT_NE(log_->GetAllEvents().find("Ann +3 balance 3 (in a batch)"), std::string::npos);
  EXPECT_EQ(CountLines(EventLog(folder_), "|System|after the batch"), 1) << "written at once";
  EXPECT_EQ(StoredBalance("Ann"), "0");
  AccountsManager->LockDatabase(false);
  ASSERT_TRUE(AccountsManager->WaitQueuedWritten());
  EXPECT_EQ(StoredBalance("Ann"), "3");
  // The batch's lines went together, in their order, before the commit.
  const std::vector<std::string> lines = ReadLogFile(EventLog(folder_)).Lines;
  size_t at = 0;
  while (at < lines.size() && lines[at].find("|Account|Ann +3 balance 3 (in a batch)") == std::string::npos) ++at;
  ASSERT_LT(at + 1, lines.size());
  EXPECT_NE(lines[at + 1].find("|System|outside the store's changes, in their batch"), std::string::npos);
  const std::string pass = StoredPairs(folder_ + "Accounts.db", "SELECT Name, Value FROM House")[HeldEventLines::kPassRow];
  EXPECT_GE(TextToInt64(pass, 0), 1) << "the pass of the lines is stored with them";
}

// Takes of every size, past anything taken before and back: each move's transaction and event
// line are stored once, in the order of the moves, with the balance the move left (the queue's
// buffers change places with the writer's block at every take, and the writer makes its block
// roomier before it hands it over).
TEST_F(HeldLines, TakesOfEverySizeStoreEachMovesTransactionAndLineOnceInOrder) {
  Start();
  TAccountData* players[2] = {AddAccount("Ann"), AddAccount("Bob")};
  ASSERT_NE(players[0], nullptr);
  ASSERT_NE(players[1], nullptr);
  ASSERT_TRUE(AccountsManager->WaitQueuedWritten());
  int moves = 0;
  for (const int run : {1, 4, 2, 40, 7, 300, 20, 1, 900, 60, 1400, 3, 250, 2}) {
    for (int i = 0; i < run; ++i) {
      ++moves;
      AccountsBatch batch;
      ASSERT_TRUE(players[moves % 2]->IncBalanceFor(true, TMoney::FromUnits(1), "move " + std::to_string(moves)));
    }
    // A take for the run (or two, when the writer's interval cuts it).
    ASSERT_TRUE(AccountsManager->WaitQueuedWritten());
  }
  // Move k went to Bob when odd, to Ann when even; either had (k + 1) / 2 then.
  auto player = [](int k) { return std::string(k % 2 ? "Bob" : "Ann"); };
  auto balance = [](int k) { return std::to_string((k + 1) / 2); };
  const std::vector<AccountTransaction> pending = StoredPendingTransactions(folder_ + "Accounts.db");
  ASSERT_EQ(pending.size(), static_cast<size_t>(moves));
  int wrong = 0;
  for (int k = 1; k <= moves && wrong == 0; ++k) {
    const AccountTransaction& t = pending[static_cast<size_t>(k - 1)];
    if (t.Source != "move " + std::to_string(k) || t.Player != player(k) || t.Balance != balance(k)) wrong = k;
  }
  EXPECT_EQ(wrong, 0) << "the first transaction out of place";
  std::vector<std::string> lines;
  for (const std::string& line : ReadLogFile(EventLog(folder_)).Lines)
    if (line.find(" (move ") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), static_cast<size_t>(moves));
  for (int k = 1; k <= moves && wrong == 0; ++k) {
    const std::string want =
        "|Account|" + player(k) + " +1 balance " + balance(k) + " (move " + std::to_string(k) + ")";
    if (lines[static_cast<size_t>(k - 1)].find(want) == std::string::npos) wrong = k;
  }
  EXPECT_EQ(wrong, 0) << "the first event line out of place";
  EXPECT_EQ(StoredBalance("Ann"), std::to_string(moves / 2));
  EXPECT_EQ(StoredBalance("Bob"), std::to_string((moves + 1) / 2));
  EXPECT_TRUE(captured_.Errors().empty());
}

TEST_F(HeldLines, NotesOfLinesTheLogNeverTookTellOfNothing) {
  const std::string day = TodayText();
  const std::string name = "EventLog" + day + ".txt";
  const std::string written = day + " 10:00:00|Account|Bo +1 balance 1 (test)\r\n";
  const std::string lost = day + " 10:00:01|Account|Cy +2 balance 2 (test)\r\n";
  log_->WriteHeldEvents(written, nullptr);
  const uint64_t size = ReadFileBytes(EventLog(folder_)).size();
  // Noted: Bo's line where the log holds it, Cy's past the end of the file (the kill came between
  // the note and the write).
  const std::string notes = name + " " + std::to_string(size - written.size()) + " " +
                            std::to_string(written.size()) + "\n" + written + name + " " + std::to_string(size) + " " +
                            std::to_string(lost.size()) + "\n" + lost;
  // What follows the notes' length is left from longer notes of an earlier pass.
  WriteFileBytes(folder_ + HeldEventLines::kFileName, std::string(HeldEventLines::kPassRow) + " 7 " +
                                                          std::to_string(notes.size()) + "\n" + notes +
                                                          "x 0 9\nleftovers");
  HeldEventLines held;
  held.Open(folder_, 6);
  EXPECT_EQ(CountLines(EventLog(folder_), "|Account|Undone by the restart: Bo +1 balance 1 (test) (" + day + " 10:00:00)"), 1);
  EXPECT_EQ(CountLines(EventLog(folder_), "Cy +2"), 0);
  // The next pass is numbered past the noted one.
  const std::string next = day + " 10:00:02|Account|Di +3 balance 3 (test)\r\n";
  size_t taken = 0;
  EXPECT_EQ(held.Write(next, taken), 8u);
  EXPECT_EQ(taken, next.size());
}

// The log writes a run only where it could be told first: from a run the notes refuse (a full disk)
// on, the lines stay with the caller, who writes them once their changes are stored.
TEST_F(HeldLines, ARunTheNotesRefuseStaysWithTheCallerAndSoDoesTheRest) {
  const std::string day = TodayText();
  const std::string first = day + " 10:00:00|Account|Bo +1 balance 1 (test)\r\n";
  const std::string second = day + " 10:00:01|Account|Cy +2 balance 2 (test)\r\n";
  const std::string other = "2001-01-01 10:00:02|Account|Di +3 balance 3 (test)\r\n";
  int told = 0;
  const size_t taken = log_->WriteHeldEvents(first + second + other, [&](const std::string&, uint64_t, std::string_view) {
    return ++told == 1;
  });
  EXPECT_EQ(taken, first.size() + second.size()) << "the first day's run whole, the next day's left";
  EXPECT_EQ(told, 2);
  EXPECT_EQ(CountLines(EventLog(folder_), "Bo +1"), 1);
  EXPECT_EQ(CountLines(EventLog(folder_), "Cy +2"), 1);
  told = 0;
  EXPECT_EQ(log_->WriteHeldEvents(other, [&](const std::string&, uint64_t, std::string_view) { return ++told > 1; }), 0u);
  EXPECT_EQ(CountLines(LogFilePath(folder_, "EventLog", "2001-01-01"), "Di +3"), 0) << "a refused run is not written";
  EXPECT_EQ(log_->WriteHeldEvents(other, nullptr), other.size()) << "without a notice every line is taken";
  EXPECT_EQ(CountLines(LogFilePath(folder_, "EventLog", "2001-01-01"), "Di +3"), 1);
}

// A full disk let a run into the log in part (its first line whole, the second cut), and the process
// ended there: the whole line is told undone, the cut one is not (it reads as no line), and the log's
// next line does not run on from the cut.
TEST_F(HeldLines, ARunTheLogTookInPartIsUndoneAsFarAsItsWholeLines) {
  const std::string day = TodayText();
  const std::string name = "EventLog" + day + ".txt";
  const std::string run = day + " 10:00:00|Account|Bo +1 balance 1 (test)\r\n" + day +
                          " 10:00:00|Account|Cy -1 balance 5 (test)\r\n";
  const std::string cut = run.substr(0, run.find("Cy"));
  log_->WriteHeldEvents(cut, nullptr);
  const uint64_t size = ReadFileBytes(EventLog(folder_)).size();
  const std::string notes = name + " " + std::to_string(size - cut.size()) + " " + std::to_string(run.size()) + "\n" + run;
  WriteFileBytes(folder_ + HeldEventLines::kFileName,
                 std::string(HeldEventLines::kPassRow) + " 3 " + std::to_string(notes.size()) + "\n" + notes);
  // The log of the next process.
  LogData = nullptr;
  log_ = std::make_unique<TLogData>();
  LogData = log_.get();
  HeldEventLines held;
  held.Open(folder_, 2);
  const std::string text = ReadFileBytes(EventLog(folder_));
  EXPECT_EQ(CountLines(EventLog(folder_), "|Account|Undone by the restart: Bo +1 balance 1 (test) (" + day + " 10:00:00)"), 1);
  EXPECT_EQ(CountLines(EventLog(folder_), "Undone by the restart: Cy"), 0);
  EXPECT_NE(text.find("|Account|\r\n"), std::string::npos) << "the cut line is ended before the next one";
}

}  // namespace
