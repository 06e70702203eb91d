// Language.db in the real server's start and stop.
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

using FieldValues = std::map<std::string, std::string>;

TEST(LanguageInService, FirstStartCreatesLanguageDbAndLaterStartsKeepItsTexts) {
  // Both servers get this one root, so the second start finds the file that the first one left.
  TempMachineRoot root;
  ServerProcess server(root.path());
  const std::string db = server.DefaultDataFolder() + "Language.db";
  ASSERT_TRUE(server.Start()) << server.Stderr();
  // The server is stopped before the file is read, so the queries see what a finished run left
  // behind.
  ASSERT_EQ(server.Stop(), 0) << server.Stderr();

  EXPECT_EQ(ReadTextPairs(db, "SELECT Name, Value FROM Meta"), (FieldValues{{"Version", "7.00"}}));
  // In SQL a NULL in any column would make the whole joined value NULL. Five empty texts give
  // exactly the four bars "||||", so that value also shows that new rows hold empty strings.
  FieldValues rows = ReadTextPairs(db, "SELECT Property, Lang1 || '|' || Lang2 || '|' || Lang3 || '|' || Lang4 || '|' || Lang5 FROM Language");
  EXPECT_EQ(rows.size(), 1036u);
  EXPECT_EQ(rows.at("ValCodeSent2"), "||||");

  // A translation and a row lost between starts: the next start keeps the one and restores the other.
  ExecuteSql(db, "UPDATE Language SET Lang1 = 'Gesperrt' WHERE Property = 'AccountBanned'");
  ExecuteSql(db, "DELETE FROM Language WHERE Property = 'HHDealt'");
  ServerProcess again(root.path());
  ASSERT_TRUE(again.Start()) << again.Stderr();
  ASSERT_EQ(again.Stop(), 0) << again.Stderr();
  rows = ReadTextPairs(db, "SELECT Property, Lang1 FROM Language");
  EXPECT_EQ(rows.size(), 1036u);
  EXPECT_EQ(rows.at("AccountBanned"), "Gesperrt");
  EXPECT_EQ(rows.at("HHDealt"), "");
}

TEST(LanguageInService, AWrongVersionIsLoggedAndTheServerRunsOnTheDefaults) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  const std::string folder = server.DefaultDataFolder();
  // The file has to be in place before the first start, so the test makes the data folder itself.
  std::filesystem::create_directories(folder);
  const std::string db = folder + "Language.db";
  ExecuteSql(db, "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
  // The version is matched as text: "7.0" is refused although it equals "7.00" as a number.
  ExecuteSql(db, "INSERT INTO Meta VALUES ('Version', '7.0')");
  ExecuteSql(db, "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, Lang4 TEXT, Lang5 TEXT)");
  // The Language table is still empty here, so adding the usual rows would change these bytes.
  const std::string before = ReadFileBytes(db);

  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_TRUE(WaitForLogLine(LogFilePath(folder, "ErrorLog", TodayText()), "Unexpected Language.db version found: 7.0"));
  ASSERT_EQ(server.Stop(), 0) << server.Stderr();
  EXPECT_EQ(ReadFileBytes(db), before);
}

TEST(LanguageInService, AFileThatIsNoDatabaseEndsTheStart) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  const std::string folder = server.DefaultDataFolder();
  std::filesystem::create_directories(folder);
  const std::string db = folder + "Language.db";
  // An SQLite file begins with a fixed header text, which a run of x does not have, so SQLite
  // refuses it as "not a database".
  WriteFileBytes(db, std::string(8192, 'x'));
  const std::string message = "Error opening Language.db: SQLite3 error: file is not a database";
  // Unlike a wrong version, this ends the process with exit code 1, and the same message goes to
  // stderr and to the error log.
  EXPECT_FALSE(server.Start());
  EXPECT_EQ(server.WaitExit(), 1);
  EXPECT_NE(server.Stderr().find(message), std::string::npos) << server.Stderr();
  EXPECT_TRUE(WaitForLogLine(LogFilePath(folder, "ErrorLog", TodayText()), message));
  EXPECT_EQ(ReadFileBytes(db), std::string(8192, 'x'));
}

}  // namespace
