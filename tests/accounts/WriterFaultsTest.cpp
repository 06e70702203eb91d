// The accounts writer when the database fails under it: a write that cannot get the file's lock, a
// commit the file system refuses. No change queued before or after the failure may be lost: they
// go to the recovery file, which the next start applies.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "AccountsTestSupport.h"
#include "accounts/MoneyMoves.h"
#include "accounts/RecoveryFile.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "support/ChildMode.h"

namespace {

using Rows = std::map<std::string, std::string>;

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TMoney Units(int64_t n) { return TMoney::FromUnits(n); }

TEST_F(AccountsStore, AWriteThatFailsStopsTheWriterAndNoChangeBeforeOrAfterIsLost) {
  TAccountData* ann = AddAccount("Ann");
  ann->IncBalance(Units(100), "start");
  WaitWritten();

  // Another connection holds the file's write lock: the writer's next step fails.
  TSQLite3Database other;
  other.Open(DbPath());
  other.Execute("BEGIN IMMEDIATE");
  MovePlayerToHouse(*ann, true, Units(10), negSkip, THouseAccount::Ring, "before");
  ASSERT_TRUE(WaitFor([] { return AccountsManager->WriterFailed(); }));
  EXPECT_TRUE(log_.HasError("FATAL DATABASE ERROR - Restart Server: Accounts.db write error, code 5"));

  // Changes after the failure are kept as well.
  TAccountData* bob = AddAccount("Bob");
  MoveHouseToPlayer(THouseAccount::Ring, *bob, true, Units(4), "after");
  ann->SetNote("after the failure");
  ann->SaveAccount();
  HouseAccounts->NextHandNumber();
  WaitWritten();  // into the recovery file
  EXPECT_TRUE(PathExists(Folder() + RecoveryFile::kFileName));
  EXPECT_GT(AccountsManager->RecordsSavedForRecovery(), 0u);
  // Nothing of it reached the database.
  other.Execute("ROLLBACK");
  other.Close();
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Balance FROM Players"), (Rows{{"Ann", "100"}}));

  UnloadAccounts();
  EXPECT_TRUE(log_.HasError("changes not written to the database were saved to Accounts.db-recovery; the next "
                            "start applies them"));
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  EXPECT_TRUE(log_.HasError("changes not written by the last run applied from Accounts.db-recovery"));
  EXPECT_FALSE(PathExists(Folder() + RecoveryFile::kFileName));
  DXHold<TAccountData> a(AccountList->GetKeyObject("Ann")), b(AccountList->GetKeyObject("Bob"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Balance(), Units(90));
  EXPECT_EQ(a->Note(), "after the failure");
  EXPECT_EQ(b->Balance(), Units(4));
  EXPECT_EQ(HouseAccounts->RingBalance(), Units(6));
  EXPECT_EQ(HouseAccounts->HandNumber(), 1);
  EXPECT_EQ(ReadStoredTotals(DbPath(), true).Total(), Units(100));
  EXPECT_EQ(IntegrityCheck(DbPath()), "ok");
}

// ---- a commit refused by the file system, in a process of its own (the file-size limit is the
// process's)

void NoEvents(const std::string&, const std::string&) {}
// Kept in memory: while no file may grow, standard error (a file of the test) could not take them.
std::mutex childErrorsLock;
std::vector<std::string> childErrors;
void KeepError(const std::string& text) {
  std::lock_guard<std::mutex> lk(childErrorsLock);
  childErrors.push_back(text);
}

int CommitFailureChild(const std::vector<std::string>& args) {
  SetLogSink(&NoEvents, &KeepError);
  GlobalVar->SetDataFolder(args.at(0));
  if (!AccountsManager->LoadAccounts()) return 3;
  DXHold<TAccountData> ann(AccountList->GetKeyObject("Ann"));
  if (!ann) return 4;
  ann->IncBalance(Units(1), "before");
  if (!AccountsManager->WaitWritten(60000)) return 5;

  // From here on no file may grow: the next commit cannot write its journal.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  const rlim_t hard = limit.rlim_max;
  limit.rlim_cur = 1;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  MovePlayerToHouse(*ann, true, Units(2), negSkip, THouseAccount::Master, "during");
  if (!WaitFor([] { return AccountsManager->WriterFailed(); })) return 6;
  // The recovery file cannot grow either: the changes stay in memory.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ann->IncBalance(Units(4), "after");
  if (AccountsManager->QueueCount() == 0) return 7;

  limit.rlim_cur = hard;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  SaveAndCloseAccounts();
  {
    std::lock_guard<std::mutex> lk(childErrorsLock);
    for (const std::string& e : childErrors) std::printf("Error: %s\n", LineBreaksToDashes(e).c_str());
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
ChildModeRegistration commitFailureChild("accounts-commit-failure", &CommitFailureChild);

TEST_F(AccountsStore, ACommitThatFailsKeepsEveryChangeForTheNextStart) {
  TAccountData* ann = AddAccount("Ann");
  ann->IncBalance(Units(100), "start");
  UnloadAccounts();

  ChildProcess child = StartChildMode("accounts-commit-failure", {Folder()});
  std::string line, text;
  while (ReadChildLine(child, line, 120000) && line != "done") text += line + "\n";
  EXPECT_EQ(line, "done");
  ASSERT_EQ(WaitChild(child, 120000), 0) << text;
  EXPECT_NE(text.find("FATAL DATABASE ERROR - Restart Server: Accounts.db commit error, SQLite code "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("they stay in memory and are tried again"), std::string::npos) << text;
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Balance FROM Players")["Ann"], "101");

  ASSERT_TRUE(AccountsManager->LoadAccounts());
  DXHold<TAccountData> a(AccountList->GetKeyObject("Ann"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Balance(), Units(103));
  EXPECT_EQ(HouseAccounts->MasterBalance(), Units(2));
  EXPECT_EQ(ReadStoredTotals(DbPath(), true).Total(), Units(105));
  EXPECT_EQ(IntegrityCheck(DbPath()), "ok");
}

// ---- a store that cannot take what a table waits for (a full disk: nothing may grow), and takes it
// once room is back

// How often the child's errors hold a text.
int CountErrors(const std::string& text) {
  std::lock_guard<std::mutex> lk(childErrorsLock);
  int n = 0;
  for (const std::string& e : childErrors) n += e.find(text) != std::string::npos;
  return n;
}

void LimitFileSize(rlim_t size) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = size == RLIM_INFINITY ? limit.rlim_max : size;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

int StoreWaitChild(const std::vector<std::string>& args) {
  SetLogSink(&NoEvents, &KeepError);
  GlobalVar->SetDataFolder(args.at(0));
  if (!AccountsManager->LoadAccounts()) return 3;
  DXHold<TAccountData> ann(AccountList->GetKeyObject("Ann"));
  if (!ann) return 4;
  ::signal(SIGXFSZ, SIG_IGN);
  const rlim_t open = RLIM_INFINITY;

  // 1. Nothing may grow: the commit fails, then the recovery file. The wait tells once that it
  // waits, and goes on until room is back (another thread lifts the limit once told).
  LimitFileSize(1);
  MovePlayerToHouse(*ann, true, Units(2), negSkip, THouseAccount::Master, "first");
  std::atomic<int> told{0};
  std::thread room([&] {
    while (told.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    LimitFileSize(open);
  });
  const bool stored = AccountsManager->WaitThreadQueuedStored([] { return false; }, [&] { ++told; });
  room.join();
  std::printf("first stored=%d told=%d failed=%d unsaved=%d again=%d\n", stored, told.load(),
              AccountsManager->WriterFailed(), CountErrors("cannot be saved to"), CountErrors(" again (the next start"));

  // 2. Room goes again and does not come back: the caller's giveUp ends the wait, nothing stored.
  LimitFileSize(1);
  MovePlayerToHouse(*ann, true, Units(3), negSkip, THouseAccount::Master, "second");
  int asked = 0;
  told = 0;
  const bool second = AccountsManager->WaitThreadQueuedStored([&] { return ++asked >= 3; }, [&] { ++told; });
  std::printf("second stored=%d told=%d asked=%d unsaved=%d\n", second, told.load(), asked,
              CountErrors("cannot be saved to"));
  // 3. Nothing queued since: stored at once, nothing told.
  told = 0;
  const bool third = AccountsManager->WaitThreadQueuedStored([] { return true; }, [&] { ++told; });
  std::printf("third stored=%d told=%d\n", third, told.load());

  LimitFileSize(open);
  SaveAndCloseAccounts();
  std::printf("closed again=%d\n", CountErrors(" again (the next start"));
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
ChildModeRegistration storeWaitChild("accounts-store-wait", &StoreWaitChild);

TEST_F(AccountsStore, AWaitForTheStoreGoesOnUntilRoomIsBackOrItsCallerGivesUp) {
  TAccountData* ann = AddAccount("Ann");
  ann->IncBalance(Units(100), "start");
  UnloadAccounts();

  ChildProcess child = StartChildMode("accounts-store-wait", {Folder()});
  std::string line, text;
  while (ReadChildLine(child, line, 120000) && line != "done") text += line + "\n";
  EXPECT_EQ(line, "done");
  ASSERT_EQ(WaitChild(child, 120000), 0) << text;
  // Told once, stored once room was back: the operator read one line each way.
  EXPECT_NE(text.find("first stored=1 told=1 failed=1 unsaved=1 again=1\n"), std::string::npos) << text;
  // Given up: not stored, told once, the failure read once more.
  EXPECT_NE(text.find("second stored=0 told=1 asked=3 unsaved=2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("third stored=1 told=0\n"), std::string::npos) << text;
  // The service stop saved the second change too.
  EXPECT_NE(text.find("closed again=2\n"), std::string::npos) << text;

  ASSERT_TRUE(AccountsManager->LoadAccounts());
  DXHold<TAccountData> a(AccountList->GetKeyObject("Ann"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Balance(), Units(95));
  EXPECT_EQ(HouseAccounts->MasterBalance(), Units(5));
  EXPECT_EQ(IntegrityCheck(DbPath()), "ok");
}

// ---- the recovery file itself

TEST(AccountsRecoveryFile, GroupsCutShortByAKillAreLeftOutAndValuesKeepTheirBytes) {
  TempDir dir;
  RecoveryFile file(dir.Path(RecoveryFile::kFileName));
  AccountsRecord a{AccountsRecordKind::HouseUpdate, {"RingAccount", "1"}, false};
  AccountsRecord b{AccountsRecordKind::AdminUpdate, {"Pro\tfile\\", "line\r\nbreak"}, true};
  AccountsRecord c{AccountsRecordKind::PlayerDelete, {"Ann"}, true};
  ASSERT_EQ(file.Append({&a, &b}), "");
  ASSERT_EQ(file.Append({&c}), "");
  RecoveryFile::Contents whole = file.Read();
  ASSERT_EQ(whole.Records.size(), 3u);
  EXPECT_EQ(whole.Groups, 2u);
  EXPECT_FALSE(whole.CutShort);
  EXPECT_EQ(whole.Records[1].Values, b.Values);
  EXPECT_FALSE(whole.Records[0].EndsGroup);
  EXPECT_TRUE(whole.Records[1].EndsGroup);

  // Every cut inside the last group leaves the first group whole and the second out.
  const std::string bytes = ReadFileBytes(file.Path());
  const size_t firstGroupEnd = bytes.find("G\t1\t");
  ASSERT_NE(firstGroupEnd, std::string::npos);
  for (size_t cut = firstGroupEnd + 1; cut < bytes.size(); ++cut) {
    WriteFileBytes(file.Path(), bytes.substr(0, cut));
    RecoveryFile::Contents part = file.Read();
    EXPECT_EQ(part.Records.size(), 2u) << cut;
    EXPECT_TRUE(part.CutShort) << cut;
  }
  // A changed byte fails the group's check.
  std::string changed = bytes;
  changed[changed.size() - 2] = 'X';
  WriteFileBytes(file.Path(), changed);
  EXPECT_EQ(file.Read().Records.size(), 2u);

  WriteFileBytes(file.Path(), "something else\n");
  EXPECT_THROW(file.Read(), std::runtime_error);
  ASSERT_EQ(file.Remove(), "");
  EXPECT_FALSE(file.Exists());
}

}  // namespace
