// Accounts.db in the real server's start and stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/DbFiles.h"
#include "support/LogFiles.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"

namespace {

using Rows = std::map<std::string, std::string>;

TEST(AccountsInService, TheFirstStartCreatesAccountsDbAndTheWriterRunsUntilTheStop) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  const std::string db = server.DefaultDataFolder() + "Accounts.db";
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_TRUE(ThreadNamesOf(server.pid()).count("DX_Accounts"));
  ASSERT_EQ(server.Stop(), 0) << server.Stderr();

  EXPECT_EQ(ReadTextPairs(db, "SELECT Name, Value FROM Meta"), (Rows{{"Version", "7.00"}}));
  Rows house = ReadTextPairs(db, "SELECT Name, Value FROM House");
  EXPECT_EQ(house.size(), 12u);
  for (const auto& [name, value] : house) EXPECT_EQ(value, "0") << name;
  EXPECT_TRUE(ReadTextPairs(db, "SELECT Player, Balance FROM Players").empty());
  EXPECT_TRUE(ReadTextPairs(db, "SELECT Name, Value FROM Admin").empty());
  EXPECT_FALSE(std::filesystem::exists(db + "-recovery"));
}

TEST(AccountsInService, AFileOfAnotherVersionIsLoggedAndLeftAloneWhileTheServiceRuns) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  const std::string folder = server.DefaultDataFolder();
  std::filesystem::create_directories(folder);
  const std::string db = folder + "Accounts.db";
  ExecuteSql(db, "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '6.00');"
                 "CREATE TABLE Players (Player TEXT PRIMARY KEY, Balance TEXT); INSERT INTO Players VALUES ('Ann', '5')");
  const std::string before = ReadFileBytes(db);
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_FALSE(ThreadNamesOf(server.pid()).count("DX_Accounts"));
  EXPECT_TRUE(WaitForLogLine(LogFilePath(folder, "ErrorLog", TodayText()), "Unexpected Accounts.db version found: 6.00"));
  ASSERT_EQ(server.Stop(), 0) << server.Stderr();
  EXPECT_EQ(ReadFileBytes(db), before);
  EXPECT_FALSE(std::filesystem::exists(db + "-wal"));
}

TEST(AccountsInService, ACorruptFileEndsTheStart) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  const std::string folder = server.DefaultDataFolder();
  std::filesystem::create_directories(folder);
  const std::string db = folder + "Accounts.db";
  WriteFileBytes(db, std::string(16384, '\x5a'));
  const std::string before = ReadFileBytes(db);
  EXPECT_FALSE(server.Start());
  EXPECT_EQ(server.WaitExit(), 1);
  const std::string message = "Error opening Accounts.db: SQLite3 error: file is not a database";
  EXPECT_NE(server.Stderr().find(message), std::string::npos) << server.Stderr();
  EXPECT_TRUE(WaitForLogLine(LogFilePath(folder, "ErrorLog", TodayText()), message, 1000));
  EXPECT_EQ(ReadFileBytes(db), before);
}

}  // namespace
