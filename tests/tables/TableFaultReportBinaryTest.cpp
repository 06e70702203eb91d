// A fault in a cash table's thread of the real server (a trigger that only test builds carry), in
// the table's code or inside the C library, and a SIGSEGV that another process sends: the server
// writes one report to bugreport.txt beside the program, naming the thread and its frames line by
// line, and ends with the signal; the same fault in the next run folds into that report with a
// count of 2. The error log says where the report went.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/FaultyTable.h"
#include "support/LogFiles.h"
#include "support/ReportFiles.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"
#include "support/Waits.h"

namespace {

// The line of tables/TRingGame.cpp that calls the test's fault (the line that names the trigger's
// variable after the fault function's definition).
int TriggerCallLine() {
  std::ifstream in(std::string(CARDHALL_SOURCE_DIR) + "/tables/TRingGame.cpp");
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.find("TestTriggeredTableFault();") != std::string::npos) return n;
  }
  return -1;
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

// The lines of a thread's section (its title first), up to the blank line that ends it.
std::vector<std::string> SectionLines(const std::string& file, const std::string& titleStart) {
  std::vector<std::string> lines;
  size_t at = file.find("\r\n\r\n" + titleStart);
  if (at == std::string::npos) return lines;
  at += 4;
  for (;;) {
    const size_t end = file.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    lines.push_back(file.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The words of a line.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Where a fault happens: in the table's own code, inside the C library, or a SIGSEGV that the
// test sends to the server from outside.
enum class FaultAt { Table, Libc, Sent };

void RunServerUntilItsFault(const std::string& binary, TempMachineRoot& root, FaultAt at, bool first, std::string& data,
                            std::string& errors) {
  ServerProcess server(root.path());
  server.SetBinary(binary);
  data = server.DefaultDataFolder();
  if (first) PresetFaultyTable(data);
  if (at == FaultAt::Sent) {
    // The sanitizers keep their hands off the fault.
    server.SetEnv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_abort=0:detect_leaks=0");
    ASSERT_TRUE(server.Start()) << server.Stderr();
    // Sent once the service thread sleeps in its queue: a signal that stops it inside the
    // allocator would leave the report's own allocations waiting (the report then gives up).
    ASSERT_TRUE(WaitUntil([&] { return ThreadInFutexWait(server.pid(), server.pid()); }, 60000));
    ASSERT_EQ(::kill(server.pid(), SIGSEGV), 0);
  } else {
    ArmTableFault(server, at == FaultAt::Libc ? "libc" : "");
    server.Launch({"--foreground"});
  }
  ASSERT_EQ(server.WaitExit(60000), 128 + SIGSEGV) << server.Stderr();
  errors = server.Stderr();
}

TEST(TableFaultReport, FaultsAreReportedLineByLineAndARepeatFoldsIntoItsReport) {
  struct Case {
    FaultAt at;
    const char* section;       // the thread that took the signal
    const char* message;       // how the message begins
    const char* topModule;     // where its first line stands
    const char* topFunction;   // "" for code the library does not name
  } cases[] = {
      {FaultAt::Table, "DX_Ring (Faulty) ($", "Access violation at address $", "cardhall", "TestTriggeredTableFault"},
      {FaultAt::Libc, "DX_Ring (Faulty) ($", "Access violation at address $", "libc.so.6", ""},
      {FaultAt::Sent, "DX_Service ($", "Signal SIGSEGV sent by another process: $", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section + std::string(" ") + c.message);
    TempMachineRoot root;
    TempDir program;
    // A copy of the server of its own: its bugreport.txt lies beside it.
    const std::string binary = program.Path("cardhall");
    std::filesystem::copy_file(CARDHALL_BINARY, binary);
    std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
    std::string data;
    std::string crc;
    const int runs = c.at == FaultAt::Sent ? 1 : 2;
    for (int run = 1; run <= runs; ++run) {
      std::string stderrText;
      RunServerUntilItsFault(binary, root, c.at, run == 1, data, stderrText);
      if (HasFatalFailure()) return;
      const std::string file = ReadFileBytes(program.Path("bugreport.txt"));
      ASSERT_EQ(CountReports(file), 1) << file << stderrText;
      EXPECT_EQ(HeaderValue(file, "executable"), "cardhall");
      EXPECT_EQ(HeaderValue(file, "version"), "7.33") << file;  // the program file's package note
      EXPECT_EQ(HeaderValue(file, "exception message").rfind(c.message, 0), 0u) << file;
      const std::vector<std::string> section = SectionLines(file, c.section);
      ASSERT_GE(section.size(), 2u) << file;
      const std::vector<std::string> top = Words(section[1]);
      ASSERT_GE(top.size(), 3u) << file;
      if (*c.topModule) {
        EXPECT_EQ(top[2], c.topModule) << file;
        EXPECT_NE(HeaderValue(file, "exception message").find(std::string("in module '") + c.topModule + "'"),
                  std::string::npos)
            << file;
      }
      if (*c.topFunction) {
        EXPECT_NE(section[1].find(c.topFunction), std::string::npos) << file;
      }
      if (c.at != FaultAt::Sent) {
        EXPECT_EQ(HeaderValue(file, "exception class"), "EAccessViolation (SIGSEGV)") << file;
        // The table's loop, at the line of its call of the fault (tables/TRingGame.cpp, marked
        // there), and the table's thread was started by the service's.
        const auto execute = std::find_if(section.begin(), section.end(),
                                          [](const std::string& l) { return l.find("TRingGame::Execute()") != std::string::npos; });
        ASSERT_NE(execute, section.end()) << file;
        const std::vector<std::string> w = Words(*execute);
        ASSERT_GE(w.size(), 6u);
        EXPECT_EQ(w[3], "tables/TRingGame.cpp");
        EXPECT_EQ(w[4], std::to_string(TriggerCallLine())) << *execute;
        EXPECT_EQ(section[section.size() - 2].rfind(">> created by DX_Service ($", 0), 0u) << file;
        EXPECT_NE(section.back().find("TRingGame::StartTableThread()"), std::string::npos) << file;
      } else {
        EXPECT_EQ(HeaderValue(file, "exception class"), "EExternalException (SIGSEGV)") << file;
      }
      // The service's own threads have their sections too, each listener thread under a name of
      // its own.
      EXPECT_NE(file.find("\r\n\r\nDX_Service ($"), std::string::npos) << file;
      EXPECT_NE(file.find("\r\n\r\nHTTP Listening #1 ($"), std::string::npos) << file;
      EXPECT_NE(file.find("\r\n\r\nHTTP Listening #1.2 ($"), std::string::npos) << file;
      EXPECT_NE(file.find("\r\n\r\ncpu registers:\r\nrax = "), std::string::npos) << file;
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
}

}  // namespace
