// The report of an exception object made in this process: the header's fields in their order,
// placeholders until the completion step, a section per thread with its name, and the text rules
// (one line per header value, "." for an empty section line, one ":" after a title).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "crashreport/BugReportFile.h"
#include "crashreport/CallStack.h"
#include "crashreport/TIZEException.h"
#include "crashreport/TextTools.h"
#include "crashreport/ThreadNames.h"

namespace {

ExceptionRequest CppRequest(const char* className, const char* message) {
  ExceptionRequest r{};
  r.ExceptType = TExceptType::etNormal;
  r.Source = TExceptSource::esManual;
  r.CallingThreadId = CurrentThreadId();
  std::snprintf(r.ClassName, sizeof r.ClassName, "%s", className);
  std::snprintf(r.Message, sizeof r.Message, "%s", message);
  return r;
}

TEST(ReportComposition, TheHeaderWaitsForItsChecksumsAndTheSectionsForTheirStacks) {
  // A named thread that waits: its section carries its name and its stack.
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> waiterId{0};
  std::thread waiter([&] {
    AssignThreadName(CurrentThreadId(), "DX_Waiter");
    waiterId = CurrentThreadId();
    while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (waiterId.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const uint64_t before = TIZEException::ExceptionCount();
  TIZEException e(CppRequest("EDemoError", "first line\r\nsecond   line"));
  e.SetDontCompleteYet(true);
  const std::string partial = e.GetBugReport(false);
  EXPECT_EQ(ReportHeaderValue(partial, "callstack crc"), "will be calculated soon") << partial;
  EXPECT_NE(partial.find(">> stack will be calculated soon"), std::string::npos) << partial;
  EXPECT_EQ(ReportHeaderValue(partial, "exception message"), "first line second line.");
  EXPECT_EQ(ReportHeaderValue(partial, "exception number"), std::to_string(before + 1));
  EXPECT_EQ(ReportHeaderValue(partial, "zubExcept version"), "5.1.2");
  // The header's order: date/time first, the exception's own lines last.
  EXPECT_EQ(partial.rfind("date/time", 0), 0u);
  const size_t crc = partial.find("\r\ncallstack crc"), number = partial.find("\r\nexception number"),
               cls = partial.find("\r\nexception class"), exe = partial.find("\r\nexecutable");
  EXPECT_LT(exe, crc);
  EXPECT_LT(crc, number);
  EXPECT_LT(number, cls);

  const std::string whole = e.GetBugReport(true);
  stop = true;
  waiter.join();
  EXPECT_TRUE(e.IsComplete());
  EXPECT_EQ(ReportHeaderValue(whole, "callstack crc").size(), 31u) << whole;
  EXPECT_EQ(whole.find("will be calculated soon"), std::string::npos) << whole;
  const size_t waiterAt = whole.find("\r\n\r\nDX_Waiter ($");
  ASSERT_NE(waiterAt, std::string::npos) << whole;
  // It stands in its sleep.
  EXPECT_NE(whole.find("nanosleep", waiterAt), std::string::npos) << whole;
  // Every header line's colon in one column.
  const size_t column = whole.find(':');
  for (size_t at = 0; at < whole.find("\r\n\r\n"); at = whole.find("\r\n", at) + 2) EXPECT_EQ(whole.find(':', at) - at, column);
  // A field set later goes before the checksums; the text is made again.
  e.GetBugReportHeader()->SetContent("site", "lab");
  const std::string again = e.GetBugReport(true);
  EXPECT_LT(again.find("\r\nsite"), again.find("\r\ncallstack crc"));
  EXPECT_GT(again.find("\r\nsite"), again.find("\r\ncompiled with"));
}

TEST(ReportComposition, AMessageThatIsTheClassNameIsLeftOutAndSectionLinesAreTidied) {
  TIZEException e(CppRequest("EDemoError", "EDemoError"));
  e.SetDontCompleteYet(true);
  e.GetBugReportHeader();
  EXPECT_EQ(e.GetBugReportHeader()->FindItem("exception message"), -1);
  auto sections = e.GetBugReportSections();
  sections->SetContent("Error Details", "one  \r\n\r\n  indented\t");
  sections->SetContent("title: with colon", "x");
  const std::string report = e.GetBugReport(false);
  EXPECT_NE(report.find("\r\n\r\nError Details:\r\none\r\n.\r\n  indented"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\n\r\ntitle: with colon\r\nx"), std::string::npos) << report;
  EXPECT_EQ(report.substr(report.size() - 2) == "\r\n", false);
  // The details section is what "%errorDetails%" stands for.
  e.SetPropStr("MailBody", "details: %errorDetails% of %exceptClass%");
  EXPECT_EQ(e.GetPropStr("MailBody"), "details: one  \r\n\r\n  indented of EDemoError");
}

TEST(ReportComposition, TheExceptionsSettingsAreItsOwnOverTheProgramsValues) {
  TIZEException e(CppRequest("E", "m"));
  EXPECT_EQ(e.GetBugReportFile(), "bugreport.txt");
  EXPECT_TRUE(e.SetPropBool("ListThreads", false));
  EXPECT_FALSE(e.GetListThreads());
  EXPECT_TRUE(TIZESettings::MainModuleSettings()->GetListThreads());
}

TEST(ReportComposition, RegisterAndStackDumpTexts) {
  uint64_t registers[17] = {};
  registers[0] = 0x12;
  EXPECT_EQ(TIZEException::CpuRegistersText(registers).rfind("rax = 0000000000000012\r\nrbx = 0000000000000000\r\n", 0), 0u);
  alignas(16) unsigned char stack[32];
  for (int i = 0; i < 32; ++i) stack[i] = static_cast<unsigned char>('A' + i);
  const std::string dump = TIZEException::StackDumpText(reinterpret_cast<uintptr_t>(stack));
  EXPECT_EQ(dump.substr(0, 16), AddressText(reinterpret_cast<uintptr_t>(stack)));
  EXPECT_EQ(dump.substr(16, 69), "  41 42 43 44 45 46 47 48 - 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP");
}

}  // namespace
