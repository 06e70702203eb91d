// A fault in a cash table's thread of the real server (a trigger that only test builds carry):
// the server writes one report to bugreport.txt beside the program, naming the table's thread and
// the faulting function, and ends with the fault's signal; the same fault in the next run folds
// into that report with a count of 2. The error log says where the report went.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "support/DbFiles.h"
#include "support/LogFiles.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/TestNetClient.h"

namespace {

int CountReports(const std::string& file) {
  int n = file.rfind("date/time", 0) == 0 ? 1 : 0;
  for (size_t at = file.find("\r\ndate/time"); at != std::string::npos; at = file.find("\r\ndate/time", at + 1)) ++n;
  return n;
}

std::string HeaderValue(const std::string& report, const std::string& field) {
  const size_t at = report.find("\r\n" + field);
  if (at == std::string::npos) return std::string();
  const size_t colon = report.find(':', at);
  const size_t end = report.find("\r\n", at + 2);
  std::string value = report.substr(colon + 1, end - colon - 1);
  value.erase(0, value.find_first_not_of(' '));
  return value;
}

TEST(TableFaultReport, AFaultInATablesThreadIsReportedAndARepeatFoldsIntoItsReport) {
  TempMachineRoot root;
  TempDir program;
  // A copy of the server of its own: its bugreport.txt lies beside it.
  const std::string binary = program.Path("cardhall");
  std::filesystem::copy_file(CARDHALL_BINARY, binary);
  std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
  std::string data;
  std::string crc;
  for (int run = 1; run <= 2; ++run) {
    ServerProcess server(root.path());
    server.SetBinary(binary);
    data = server.DefaultDataFolder();
    if (run == 1) {
      PresetSystemSettings(data, {{"AutoStart", "Yes"}, {"SiteName", "Test room"}});
      ExecuteSql(data + "RingGames.db",
                 "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
                 "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
                 "INSERT INTO Games VALUES('Faulty', '{\"GameID\":\"Faulty\",\"AutoStart\":\"Yes\",\"Seats\":\"6\"}');");
    }
    for (const char* name : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"})
      server.SetRegistryValue(name, std::to_string(FreeLoopbackPort()));
    server.SetEnv("CARDHALL_TEST_TABLE_FAULT", "Faulty");
    // The sanitizers keep their hands off the fault.
    server.SetEnv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_abort=0:detect_leaks=0");
    server.Launch({"--foreground"});
    ASSERT_EQ(server.WaitExit(60000), 128 + SIGSEGV) << server.Stderr();
    EXPECT_NE(server.Stderr().find("An exception was reported in " + program.Path("bugreport.txt")), std::string::npos)
        << server.Stderr();

    const std::string file = ReadFileBytes(program.Path("bugreport.txt"));
    ASSERT_EQ(CountReports(file), 1) << file;
    EXPECT_EQ(HeaderValue(file, "exception class"), "EAccessViolation (SIGSEGV)") << file;
    EXPECT_EQ(HeaderValue(file, "executable"), "cardhall");
    const size_t section = file.find("\r\n\r\nDX_Ring (Faulty) ($");
    ASSERT_NE(section, std::string::npos) << file;
    EXPECT_NE(file.find("TestTriggeredTableFault", section), std::string::npos) << file;
    EXPECT_NE(file.find("TRingGame::Execute", section), std::string::npos) << file;
    // The service's own threads have their sections too.
    EXPECT_NE(file.find("\r\n\r\nDX_Service ($"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\n\r\ncpu registers:\r\nrax = 0000000000000000"), std::string::npos) << file;
    if (run == 1) {
      EXPECT_EQ(HeaderValue(file, "count"), "");
      crc = HeaderValue(file, "callstack crc");
    } else {
      EXPECT_EQ(HeaderValue(file, "count"), "2") << file;
      EXPECT_EQ(HeaderValue(file, "callstack crc").substr(0, 20), crc.substr(0, 20));
    }
    const std::string errors = ReadFileBytes(LogFilePath(data, "ErrorLog", TodayText()));
    EXPECT_NE(errors.find("An exception report was written to " + program.Path("bugreport.txt")), std::string::npos)
        << errors;
  }
}

}  // namespace
