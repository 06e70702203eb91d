// Faults of the real server whose reports meet the worst: the program folder's disk is full (the
// preloaded shim makes it so), with the data folder's Logs/ free or full too, for the whole report
// and for the short one; and a table's thread that overflows its stack. Each leaves one whole report
// where one could be written and no part of one anywhere, one error-log line saying where it went
// or why nowhere, and the process ends with its signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crashreport/BugReportFile.h"
#include "support/FaultyTable.h"
#include "support/LogFiles.h"
#include "support/ReportFiles.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"

namespace {

// A copy of the server in a folder of its own: its bugreport.txt lies beside it.
std::string CopyOfTheServer(const TempDir& program) {
  const std::string binary = program.Path("cardhall");
  std::filesystem::copy_file(CARDHALL_BINARY, binary);
  std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
  return binary;
}

// The error log's lines that tell of a report.
std::vector<std::string> ReportLines(const std::string& dataFolder) {
  std::vector<std::string> lines;
  for (const std::string& line : ReadLogFile(LogFilePath(dataFolder, "ErrorLog", TodayText())).Lines)
    if (line.find("|An exception report ") != std::string::npos) lines.push_back(line.substr(line.find('|') + 1));
  return lines;
}

TEST(ServerFaultReport, AReportTheProgramsDiskCannotTakeGoesToTheLogsFolderOrIsToldLost) {
  const std::string older =
      "date/time          : 2026-01-02, 03:04:05, 6ms\r\nexception class    : EOlder\r\n\r\n"
      "DX_Service ($1f):\r\n0000000000401000 +000 cardhall main.cpp 1 +0 main\r\n\r\n";
  struct Case {
    bool logsFull;        // Logs/ and the user's application data lie on the full disk too
    bool handlerFaults;   // the handling thread faults: the faulting thread writes the short report
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.logsFull ? "every folder full" : "the program folder full") +
                 (c.handlerFaults ? ", the short report" : ""));
    TempMachineRoot root;
    TempDir program, appData;
    const std::string binary = CopyOfTheServer(program);
    const std::string beside = program.Path("bugreport.txt");
    WriteFileBytes(beside, older);
    ServerProcess server(root.path());
    server.SetBinary(binary);
    const std::string data = server.DefaultDataFolder();
    const std::string inLogs = data + "Logs/bugreport.txt";
    const std::string inAppData = appData.Path("cardhall/bugreport.txt");
    PresetFaultyTable(data);
    ArmTableFault(server);
    server.SetEnv("LD_PRELOAD", CARDHALL_FAULT_SHIM);
    // Room for a part of a report: a write past it is cut, as on a disk that fills up.
    server.SetEnv("CARDHALL_TEST_FULL_DISK", program.path() + "/" + (c.logsFull ? "|" + inLogs + "|" + appData.path() : ""));
    server.SetEnv("CARDHALL_TEST_DISK_FREE", "4096");
    server.SetEnv("XDG_CONFIG_HOME", appData.path());
    if (c.handlerFaults) server.SetEnv("CARDHALL_TEST_FAULT_IN_THREAD", "zubExcept - Han");
    server.Launch({"--foreground"});
    ASSERT_EQ(server.WaitExit(60000), 128 + SIGSEGV) << server.Stderr();

    // The report beside the program keeps what it held: no part of the new one.
    EXPECT_EQ(ReadFileBytes(beside), older);
    const std::vector<std::string> told = ReportLines(data);
    ASSERT_EQ(told.size(), 1u) << server.Stderr();
    if (!c.logsFull) {
      const std::string report = ReadFileBytes(inLogs);
      EXPECT_EQ(CountReports(report), 1) << report;
      EXPECT_EQ(report.substr(report.size() >= 4 ? report.size() - 4 : 0), "\r\n\r\n") << report;
      EXPECT_EQ(ReportHeaderValue(report, "exception class"), "EAccessViolation (SIGSEGV)") << report;
      // (The short report's title is the thread's system name, cut to 15 bytes.)
      EXPECT_NE(SectionOf(report, "DX_Ring (Faulty").find("TestTriggeredTableFault"), std::string::npos) << report;
      if (c.handlerFaults) {
        EXPECT_EQ(told[0], "An exception report was written to " + inLogs +
                               " (short, written without memory: the handling thread faulted while it composed the report)");
      } else {
        EXPECT_EQ(ReportHeaderValue(report, "callstack crc").size(), 31u) << report;
        EXPECT_EQ(told[0], "An exception report was written to " + inLogs);
      }
    } else {
      for (const std::string& file : {inLogs, inAppData}) EXPECT_EQ(ReadFileBytes(file), "") << file;
      // (The short report, made without memory, knows the program's folder and Logs/ only.)
      EXPECT_EQ(told[0], c.handlerFaults
                             ? "An exception report could not be written to " + beside + " (No space left on device), nor to " +
                                   inLogs + " (No space left on device) (short, written without memory: the handling thread " +
                                   "faulted while it composed the report)"
                             : "An exception report could not be written to " + beside + " (No space left on device), nor to " +
                                   inLogs + " (No space left on device), nor to " + inAppData + " (No space left on device)");
    }
  }
}

TEST(ServerFaultReport, ATableThatOverflowsItsStackShowsTheRecursionOnceAndTheTablesOwnFrames) {
  TempMachineRoot root;
  TempDir program;
  ServerProcess server(root.path());
  server.SetBinary(CopyOfTheServer(program));
  PresetFaultyTable(server.DefaultDataFolder());
  ArmTableFault(server, "overflow");
  server.Launch({"--foreground"});
  ASSERT_EQ(server.WaitExit(60000), 128 + SIGSEGV) << server.Stderr();
  const std::string report = ReadFileBytes(program.Path("bugreport.txt"));
  ASSERT_EQ(CountReports(report), 1) << report;
  const std::string section = SectionOf(report, "DX_Ring (Faulty) ($");
  // The faulting call, one recursive call, the note of the rest (an optimised build adds the copies
  // of the function it made for the first calls), then the table's own frames.
  size_t recursive = 0;
  for (size_t at = section.find("TestOverflowingRecursion"); at != std::string::npos;
       at = section.find("TestOverflowingRecursion", at + 1))
    ++recursive;
  EXPECT_GE(recursive, 2u) << section;
  EXPECT_LE(recursive, 6u) << section;
  for (const char* expected : {"\r\n>> the frame above repeats ", "TestTriggeredTableFault", "TRingGame::Execute()",
                               "\r\n>> created by DX_Service ($"})
    EXPECT_NE(section.find(expected), std::string::npos) << expected << "\n" << section;
  // Every thread of the server has its section under its name.
  EXPECT_EQ(report.find("\r\n\r\nthread $"), std::string::npos) << report;
  EXPECT_EQ(ReportLines(server.DefaultDataFolder()),
            std::vector<std::string>{"An exception report was written to " + program.Path("bugreport.txt")});
}

}  // namespace
