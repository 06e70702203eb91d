// The report file: a repeated report folds the older one into itself with a count, reports that
// differ stay apart, the oldest go when the file outgrows its limit, and the file keeps parsing.
// And the report text's own routines: header values, sections, inserted lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crashreport/BugReportFile.h"
#include "crashreport/ProcessTools.h"
#include "crashreport/TIZESettings.h"
#include "support/ChildMode.h"
#include "support/ReportFiles.h"
#include "support/TempDir.h"

namespace {

// A report as the composer makes it: header lines with aligned colons, then sections.
std::string Report(const std::string& crc, const std::string& exceptionClass = "EAccessViolation (SIGSEGV)",
                   const std::string& body = "thread $1f:\r\n0000000000401000 +000 cardhall main.cpp 1 +0 main") {
  std::string text = "date/time         : 2026-12-14, 10:00:00, 1ms\r\n"
                     "executable        : cardhall\r\n"
                     "exec. date/time   : 2026-12-14 09:00\r\n"
                     "callstack crc     : " + crc + "\r\n"
                     "exception number  : 1";
  if (!exceptionClass.empty()) text += "\r\nexception class   : " + exceptionClass;
  return text + "\r\n\r\n" + body;
}

std::string Crc(unsigned a, unsigned b, unsigned c) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "$%08x, $%08x, $%08x", a, b, c);
  return buf;
}

struct ReportFile : ::testing::Test {
  TempDir dir;
  std::string path = dir.Path("bugreport.txt");
  TIZESettings settings{true};
  std::string Write(const std::string& report) {
    EXPECT_TRUE(WriteBugReportToFile(path, report, settings, true));
    return ReadFileBytes(path);
  }
};

TEST_F(ReportFile, TheSameFaultFoldsIntoTheNewReportWithItsCount) {
  std::string file = Write(Report(Crc(1, 2, 3)));
  EXPECT_EQ(file, Report(Crc(1, 2, 3)) + "\r\n\r\n");  // the first report at offset 0, as it is
  file = Write(Report(Crc(1, 2, 4)));  // the third checksum does not count (DupExceptDef 1)
  EXPECT_EQ(CountReports(file), 1) << file;
  EXPECT_EQ(ReportHeaderValue(file, "count"), "2");
  EXPECT_NE(file.find("callstack crc     : $00000001, $00000002, $00000004\r\ncount             : 2\r\n"), std::string::npos)
      << file;
  file = Write(Report(Crc(1, 2, 5)));
  EXPECT_EQ(CountReports(file), 1);
  EXPECT_EQ(ReportHeaderValue(file, "count"), "3");
}

TEST_F(ReportFile, ReportsThatDifferStayApart) {
  Write(Report(Crc(1, 2, 3)));
  std::string file = Write(Report(Crc(1, 2, 3), "EZeroDivide (SIGFPE)"));  // another class
  EXPECT_EQ(CountReports(file), 2);
  file = Write(Report(Crc(1, 9, 3)));  // another crashed stack
  EXPECT_EQ(CountReports(file), 3);
  file = Write(Report("will be calculated soon"));  // not complete: never folded
  file = Write(Report("will be calculated soon"));
  EXPECT_EQ(CountReports(file), 5);
  EXPECT_EQ(ReportHeaderValue(file, "count"), "");
  // A repeated one folds the newest of its kind and leaves the others.
  file = Write(Report(Crc(1, 2, 3)));
  EXPECT_EQ(CountReports(file), 5);
  EXPECT_EQ(file.substr(file.rfind("\r\ndate/time") + 2), Report(Crc(1, 2, 3)).insert(Report(Crc(1, 2, 3)).find("\r\nexception number"), "\r\ncount             : 2") + "\r\n\r\n");
}

TEST_F(ReportFile, TheDuplicateRuleFollowsTheSettings) {
  TIZESettings own(false);
  own.SetPropInt("DupExceptDef", ddExceptAddrIdentical);
  ASSERT_TRUE(WriteBugReportToFile(path, Report(Crc(1, 2, 3)), own, true));
  ASSERT_TRUE(WriteBugReportToFile(path, Report(Crc(1, 7, 8)), own, true));
  EXPECT_EQ(CountReports(ReadFileBytes(path)), 1);
  own.SetPropBool("NoDupExcepts", false);
  ASSERT_TRUE(WriteBugReportToFile(path, Report(Crc(1, 7, 8)), own, true));
  EXPECT_EQ(CountReports(ReadFileBytes(path)), 2);
  // A freeze report (no exception class) follows DupFreezeDef: all three checksums.
  ASSERT_TRUE(WriteBugReportToFile(path, Report(Crc(5, 6, 7), ""), own, true));
  ASSERT_TRUE(WriteBugReportToFile(path, Report(Crc(5, 6, 8), ""), own, true));
  EXPECT_EQ(CountReports(ReadFileBytes(path)), 4);
  ASSERT_TRUE(WriteBugReportToFile(path, Report(Crc(5, 6, 8), ""), own, true));
  EXPECT_EQ(CountReports(ReadFileBytes(path)), 4);
  // Without appending the file holds the newest report alone.
  own.SetPropBool("AppendBugReps", false);
  ASSERT_TRUE(WriteBugReportToFile(path, Report(Crc(9, 9, 9)), own, true));
  EXPECT_EQ(ReadFileBytes(path), Report(Crc(9, 9, 9)) + "\r\n\r\n");
}

TEST_F(ReportFile, FiveHundredReportsKeepTheFileNearItsLimitAndParsing) {
  const std::string filler(150, 'x');
  for (unsigned i = 0; i < 500; ++i) Write(Report(Crc(i, i + 1, i + 2), "EAccessViolation (SIGSEGV)", "thread $1f:\r\n" + filler));
  const std::string file = ReadFileBytes(path);
  EXPECT_GT(file.size(), 75000u);
  EXPECT_LT(file.size(), 101000u);
  // Every report whole: each begins with its date/time line, ends with a blank line and carries
  // its own checksums; the newest is last.
  EXPECT_EQ(file.rfind("date/time", 0), 0u);
  EXPECT_EQ(file.substr(file.size() - 4), "\r\n\r\n");
  const int n = CountReports(file);
  EXPECT_GT(n, 150);
  size_t at = 0;
  for (int k = 0; k < n; ++k) {
    const size_t next = file.find("\r\ndate/time", at + 1);
    const std::string one = file.substr(at, (next == std::string::npos ? file.size() : next + 2) - at);
    EXPECT_EQ(ReportHeaderValue("\r\n" + one, "callstack crc").size(), 31u) << one;
    at = next + 2;
  }
  EXPECT_NE(file.find(Crc(499, 500, 501)), std::string::npos);
}

TEST_F(ReportFile, OldReportsGoBelowThreeQuartersButOneLargeReportStays) {
  std::string big;
  for (unsigned i = 0; i < 60; ++i) big += Report(Crc(i, 0, 0), "E", "s:\r\n" + std::string(1900, 'y')) + "\r\n\r\n";
  WriteFileBytes(path, big);
  ASSERT_GT(big.size(), 120000u);
  const std::string file = Write(Report(Crc(100, 0, 0)));
  const size_t newest = file.rfind("\r\ndate/time") + 2;
  EXPECT_LT(newest, 75000u);
  EXPECT_GT(newest, 70000u);

  const std::string huge = Report(Crc(200, 0, 0), "E", "s:\r\n" + std::string(110000, 'z')) + "\r\n\r\n";
  WriteFileBytes(path, huge);
  const std::string kept = Write(Report(Crc(201, 0, 0)));
  EXPECT_EQ(kept.rfind(huge, 0), 0u);  // not trimmed: no report start to cut at
}

TEST_F(ReportFile, AReportThatCannotBeWrittenBesideTheProgramGoesToTheFallbackFolder) {
  // A folder where the file would be stands for a folder the service may not write (the tests
  // may run as root, who writes everywhere).
  const std::string name = "bugreport-blocked-" + std::to_string(::getpid()) + ".txt";
  const std::string beside = AbsolutePath(name);
  ASSERT_EQ(::mkdir(beside.c_str(), 0755), 0) << beside;
  TIZESettings own(false);
  own.SetPropStr("BugRepFile", name);
  SetBugReportFallbackFolder(dir.Path("Logs"));
  std::string where;
  const bool ok = WriteBugReportToFile("", Report(Crc(1, 2, 3)), own, true, &where);
  SetBugReportFallbackFolder("");
  ::rmdir(beside.c_str());
  EXPECT_TRUE(ok);
  EXPECT_EQ(where, dir.Path("Logs/" + name));
  EXPECT_EQ(ReadFileBytes(where), Report(Crc(1, 2, 3)) + "\r\n\r\n");
}

// A child that writes one report to a file (args: the file, the report's checksums, its body's
// size, "append" or "replace") and prints "written" or "failed " + why.
int WriteOneReport(const std::vector<std::string>& args) {
  TIZESettings own(false);
  own.SetPropBool("AppendBugReps", args.at(3) == "append");
  const std::vector<unsigned> crc{static_cast<unsigned>(std::stoul(args.at(1))), 2, 3};
  const std::string report = Report(Crc(crc[0], crc[1], crc[2]), "EAccessViolation (SIGSEGV)",
                                    "thread $1f:\r\n" + std::string(std::stoul(args.at(2)), 'b'));
  std::string where, failure;
  const bool ok = WriteBugReportToFile(args.at(0), report, own, true, &where, &failure);
  std::printf("%s%s\n", ok ? "written" : "failed ", failure.c_str());
  return 0;
}
ChildModeRegistration g_reportWriter("report-write", &WriteOneReport);

// On a disk that has room for a part of the report only (the preloaded shim's), the write fails
// and the file holds what it held: appended, folded into an older report (which moves the rest of
// the file), or in place of the file's reports.
TEST_F(ReportFile, AReportTheDiskCannotTakeWholeLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::string before;  // the file's content
    unsigned crc;        // the new report's first checksum
    const char* how;
  } cases[] = {
      {"appended", Report(Crc(5, 2, 3)) + "\r\n\r\n", 1, "append"},
      {"folded", Report(Crc(1, 2, 3)) + "\r\n\r\n" + Report(Crc(7, 8, 9)) + "\r\n\r\n", 1, "append"},
      {"in place", Report(Crc(5, 2, 3)) + "\r\n\r\n", 1, "replace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, c.before);
    setenv("LD_PRELOAD", CARDHALL_FAULT_SHIM, 1);
    setenv("CARDHALL_TEST_FULL_DISK", (dir.path() + "/").c_str(), 1);
    setenv("CARDHALL_TEST_DISK_FREE", "64", 1);
    ChildProcess child = StartChildMode("report-write", {path, std::to_string(c.crc), "2000", c.how});
    unsetenv("LD_PRELOAD");
    unsetenv("CARDHALL_TEST_FULL_DISK");
    unsetenv("CARDHALL_TEST_DISK_FREE");
    std::string line;
    EXPECT_TRUE(ReadChildLine(child, line, 60000));
    EXPECT_EQ(WaitChild(child, 60000), 0);
    EXPECT_EQ(line, "failed to " + path + " (No space left on device)");
    EXPECT_EQ(ReadFileBytes(path), c.before);
  }
}

TEST(ReportText, HeaderValuesSectionsAndInsertedLines) {
  std::string report = Report(Crc(1, 2, 3), "E", "cpu registers:\r\nrax = 0\r\n\r\nstack dump:\r\n.\r\nline");
  EXPECT_EQ(ReportHeaderValue(report, "executable"), "cardhall");
  EXPECT_EQ(ReportHeaderValue(report, "date/time"), "");  // the first line is never found
  EXPECT_EQ(ReportHeaderValue(report, "missing"), "");
  EXPECT_EQ(ReportSectionText(report, "stack dump"), "\r\n.\r\nline");
  EXPECT_EQ(ReportSectionText(report, "cpu registers"), "\r\nrax = 0");
  InsertHeaderLine(report, "count", "callstack crc", "7");
  EXPECT_NE(report.find("$00000003\r\ncount             : 7\r\nexception number"), std::string::npos) << report;
  const std::string before = report;
  InsertHeaderLine(report, "count", "no such field", "7");
  EXPECT_EQ(report, before);
  EXPECT_TRUE(SameHeaderValue(report, Report(Crc(1, 2, 3)), "callstack crc"));
  EXPECT_TRUE(SameHeaderValue(report, Report(Crc(1, 2, 3)), "version"));  // both empty
  TempDir dir;
  EXPECT_TRUE(ForceFolder(dir.Path("a/b/c/file.txt")));
  struct stat st{};
  EXPECT_EQ(::stat(dir.Path("a/b/c").c_str(), &st), 0);
  EXPECT_FALSE(ForceFolder("no-folder.txt"));
}

}  // namespace
