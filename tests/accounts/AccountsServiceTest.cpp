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
#include "support/TestNetClient.h"

namespace {

using Rows = std::map<std::string, std::string>;

// Runs the real server process on an empty temporary root, so the database checked below is the
// one it created itself. The file is read only after the stop has returned 0.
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
  // A new house starts with twelve rows, each holding the text "0", while the Players and Admin
  // tables start empty.
  for (const auto& [name, value] : house) EXPECT_EQ(value, "0") << name;
  EXPECT_TRUE(ReadTextPairs(db, "SELECT Player, Balance FROM Players").empty());
  EXPECT_TRUE(ReadTextPairs(db, "SELECT Name, Value FROM Admin").empty());
  // A normal stop must leave no recovery file behind.
  EXPECT_FALSE(std::filesystem::exists(db + "-recovery"));
}

TEST(AccountsInService, AFileOfAnotherVersionIsLeftAloneAndTheGameServerStaysOffline) {
  TempMachineRoot root;
  const std::string folder = ServerProcess(root.path()).DefaultDataFolder();
  const std::string db = folder + "Accounts.db";
  {
    ServerProcess first(root.path());
    ASSERT_TRUE(first.Start()) << first.Stderr();
    ASSERT_EQ(first.Stop(), 0);
  }
  // With AutoStart on, the second run tries to bring up the game server by itself, which is what
  // produces the autostart error expected below.
  ExecuteSql(folder + "System.db", "UPDATE Settings SET Value = 'Yes' WHERE Property = 'AutoStart'");
  // The -wal and -shm files go too, because SQLite could otherwise apply the old database's log to
  // the new file of the same name.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
  ExecuteSql(db, "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '6.00');"
                 "CREATE TABLE Players (Player TEXT PRIMARY KEY, Balance TEXT); INSERT INTO Players VALUES ('Ann', '5')");
  const std::string before = ReadFileBytes(db);

  ServerProcess server(root.path());
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_FALSE(ThreadNamesOf(server.pid()).count("DX_Accounts"));
  const std::string errors = LogFilePath(folder, "ErrorLog", TodayText());
  EXPECT_TRUE(WaitForLogLine(errors, "Unexpected Accounts.db version found: 6.00"));
  // The service runs on (its console stays reachable), but the game server does not start.
  EXPECT_TRUE(WaitForLogLine(errors, "Autostart error: Accounts are not loaded (Unexpected Accounts.db version found: "
                                     "6.00); the game server does not start without them"));
  TestNetClient client;
  TestHttpResponse response;
  ASSERT_TRUE(client.Connect(server.Port("HTTPPort")));
  ASSERT_TRUE(client.Exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &response, 30000));
  // The web port answers although the game server is down, and 503 tells the client that the
  // service is unavailable.
  EXPECT_EQ(response.Status, 503);
  ASSERT_EQ(server.Stop(), 0) << server.Stderr();
  // Compared after the stop, so that neither the refused load nor the shutdown can have changed a
  // byte.
  EXPECT_EQ(ReadFileBytes(db), before);
  EXPECT_FALSE(std::filesystem::exists(db + "-wal"));
}

TEST(AccountsInService, ACorruptFileEndsTheStart) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  const std::string folder = server.DefaultDataFolder();
  // The server has not run yet, so the folder for the prepared file must be made here.
  std::filesystem::create_directories(folder);
  const std::string db = folder + "Accounts.db";
  // A SQLite file begins with a fixed header. These 16384 equal bytes have none, so SQLite reports
  // that the file is not a database. Unlike a wrong version, this ends the process with exit code
  // 1.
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
