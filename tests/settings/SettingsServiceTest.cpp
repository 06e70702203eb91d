// System.db in the real server's start and stop: first start, rows deleted or changed between
// starts, the manager's registry values, and files the server must refuse and leave alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST(SettingsInService, FirstStartCreatesSystemDbAndLaterStartsRepairIt) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  const std::string db = server.DefaultDataFolder() + "System.db";
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0) << server.Stderr();

  EXPECT_EQ(ReadTextPairs(db, "SELECT Name, Value FROM Meta"), (Rows{{"Version", "7.00"}}));
  Rows rows = ReadTextPairs(db, "SELECT Property, Value FROM Settings");
  EXPECT_EQ(rows.size(), 267u);
  EXPECT_EQ(rows.at("MaxSessions"), "500");
  EXPECT_EQ(rows.at("SiteNewsDate"), "");
  struct stat st {};
  ASSERT_EQ(stat(db.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ExecuteSql(db, "DELETE FROM Settings WHERE Property = 'MaxSessions'");
  ExecuteSql(db, "UPDATE Settings SET Value = 'Changed Hall' WHERE Property = 'SiteName'");
  ServerProcess again(root.path());
  ASSERT_TRUE(again.Start()) << again.Stderr();
  ASSERT_EQ(again.Stop(), 0) << again.Stderr();
  rows = ReadTextPairs(db, "SELECT Property, Value FROM Settings");
  EXPECT_EQ(rows.size(), 267u);
  EXPECT_EQ(rows.at("MaxSessions"), "500");
  EXPECT_EQ(rows.at("SiteName"), "Changed Hall");
}

TEST(SettingsInService, EveryStartCopiesTheManagersRegistryValues) {
  TempMachineRoot root;
  const std::string db = ServerProcess(root.path()).DefaultDataFolder() + "System.db";
  {
    ServerProcess server(root.path());
    ASSERT_TRUE(server.Start()) << server.Stderr();
    ASSERT_EQ(server.Stop(), 0);
  }
  // A value edited in the file gives way to the registry at the next start.
  ExecuteSql(db, "UPDATE Settings SET Value = '9999' WHERE Property = 'HTTPPort'");
  ExecuteSql(db, "UPDATE Settings SET Value = 'elsewhere' WHERE Property = 'AdminPath'");
  ServerProcess server(root.path());
  server.SetRegistryValue("HTTPPort", "8081");
  server.SetRegistryValue("AdminWhitelist", "10.0.0.*");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  Rows rows = ReadTextPairs(db, "SELECT Property, Value FROM Settings");
  EXPECT_EQ(rows.at("HTTPPort"), "8081");
  EXPECT_EQ(rows.at("AdminWhitelist"), "10.0.0.*");
  EXPECT_NE(rows.at("AdminPath"), "elsewhere");  // the registry's value (or its default) again
}

TEST(SettingsInService, AFileTheStoreRefusesEndsTheStartAndStaysUnchanged) {
  std::string random(16384, '\0');
  uint32_t x = 2463534242u;
  for (char& c : random) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  struct Case {
    const char* name;
    std::string message;
  };
  const Case cases[] = {
      {"7.01", "Unexpected System.db version found: 7.01"},
      {"no version", "Unknown System.db format found"},
      {"random", "Error opening System.db: SQLite3 error: file is not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempMachineRoot root;
    ServerProcess server(root.path());
    const std::string folder = server.DefaultDataFolder();
    std::filesystem::create_directories(folder);
    const std::string db = folder + "System.db";
    if (std::string(c.name) == "random") {
      WriteFileBytes(db, random);
    } else {
      ExecuteSql(db, "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
      ExecuteSql(db, "CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT)");
      ExecuteSql(db, "INSERT INTO Settings VALUES ('SiteName', 'Old Hall')");
      if (std::string(c.name) == "7.01") ExecuteSql(db, "INSERT INTO Meta VALUES ('Version', '7.01')");
    }
    const std::string before = ReadFileBytes(db);

    EXPECT_FALSE(server.Start());
    EXPECT_EQ(server.WaitExit(), 1);
    EXPECT_NE(server.Stderr().find(c.message), std::string::npos) << server.Stderr();
    EXPECT_TRUE(WaitForLogLine(LogFilePath(folder, "ErrorLog", TodayText()), c.message));
    EXPECT_EQ(ReadFileBytes(db), before);
  }
}

}  // namespace
