// PlayerData.db, Blacklist.db and EMailLists.db in the real server's start and stop.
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

// The databases are read straight from disk, and only after Stop has returned 0, so the checks see
// what a finished process left behind. The rows are put in from outside between two runs, because
// a start that made the tables anew would lose them.
TEST(RecordsInService, TheFirstStartCreatesTheThreeFilesAndTheirRowsSurviveARestart) {
  TempMachineRoot root;
  // This ServerProcess is never started; it only supplies the path. File names are appended to the
  // path directly.
  const std::string folder = ServerProcess(root.path()).DefaultDataFolder();
  {
    ServerProcess server(root.path());
    ASSERT_TRUE(server.Start()) << server.Stderr();
    // The thread runs when the server has accepted PlayerData.db; the next test expects it to be
    // absent after a refused version.
    EXPECT_TRUE(ThreadNamesOf(server.pid()).count("DX_PlayerData"));
    ASSERT_EQ(server.Stop(), 0) << server.Stderr();
  }
  for (const char* file : {"PlayerData.db", "Blacklist.db", "EMailLists.db"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ReadTextPairs(folder + file, "SELECT Name, Value FROM Meta"), (Rows{{"Version", "7.00"}}));
  }
  EXPECT_TRUE(ReadTextPairs(folder + "PlayerData.db", "SELECT Author, Subject FROM Notes").empty());
  EXPECT_FALSE(std::filesystem::exists(folder + "PlayerData.db-recovery"));

  // No server is running here, so the second start meets these rows as existing data. An INSERT
  // without a column list needs one value for each column, so a changed table layout breaks these
  // three statements.
  ExecuteSql(folder + "Blacklist.db", "INSERT INTO Blacklist VALUES ('2026-01-01 00:00', 'Ann', '', '', 'Any', 'x')");
  ExecuteSql(folder + "EMailLists.db", "INSERT INTO Emails VALUES ('Club', '[\"a@b.co\",\"c@d.co\"]')");
  ExecuteSql(folder + "PlayerData.db", "INSERT INTO Settings VALUES ('Ann', '{\"Sound\":true}')");
  {
    ServerProcess server(root.path());
    ASSERT_TRUE(server.Start()) << server.Stderr();
    ASSERT_EQ(server.Stop(), 0) << server.Stderr();
  }
  EXPECT_EQ(ReadTextPairs(folder + "Blacklist.db", "SELECT Player, Note FROM Blacklist"), (Rows{{"Ann", "x"}}));
  EXPECT_EQ(ReadTextPairs(folder + "EMailLists.db", "SELECT Name, List FROM Emails"),
            (Rows{{"Club", "[\"a@b.co\",\"c@d.co\"]"}}));
  EXPECT_EQ(ReadTextPairs(folder + "PlayerData.db", "SELECT Player, Value FROM Settings"),
            (Rows{{"Ann", "{\"Sound\":true}"}}));
}

TEST(RecordsInService, FilesOfAnotherVersionAreLoggedAndLeftAlone) {
  TempMachineRoot root;
  const std::string folder = ServerProcess(root.path()).DefaultDataFolder();
  std::filesystem::create_directories(folder);
  const char* files[] = {"PlayerData.db", "Blacklist.db", "EMailLists.db"};
  for (const char* file : files)
    ExecuteSql(folder + file,
               "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '6.00')");
  std::map<std::string, std::string> before;
  // Whole files are compared instead of rows, so an added table or a rewritten header would show
  // as well.
  for (const char* file : files) before[file] = ReadFileBytes(folder + file);

  ServerProcess server(root.path());
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_FALSE(ThreadNamesOf(server.pid()).count("DX_PlayerData"));
  const std::string errors = LogFilePath(folder, "ErrorLog", TodayText());
  for (const char* file : files) EXPECT_TRUE(WaitForLogLine(errors, std::string("Unexpected ") + file + " version found: 6.00"));
  ASSERT_EQ(server.Stop(), 0) << server.Stderr();
  // Reading after the stop also covers anything written during shutdown.
  for (const char* file : files) EXPECT_EQ(ReadFileBytes(folder + file), before[file]) << file;
}

TEST(RecordsInService, ADamagedBlacklistEndsTheStart) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  const std::string folder = server.DefaultDataFolder();
  std::filesystem::create_directories(folder);
  // SQLite takes an empty file for a new database, so the file needs content: 16384 equal bytes do
  // not carry the SQLite header, which gives the "not a database" error.
  WriteFileBytes(folder + "Blacklist.db", std::string(16384, '\x5a'));
  EXPECT_FALSE(server.Start());
  // The process ends by itself with code 1, whereas a file of another version only costs a log
  // line.
  EXPECT_EQ(server.WaitExit(), 1);
  const std::string message = "Error opening Blacklist.db: SQLite3 error: file is not a database";
  EXPECT_NE(server.Stderr().find(message), std::string::npos) << server.Stderr();
}

}  // namespace
