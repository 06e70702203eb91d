// The process tools: paths, the library's temporary folder, the message variables and the
// clean-up of exception messages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>

#include "crashreport/ProcessTools.h"
#include "crashreport/TextTools.h"
#include "platform/ShellFolders.h"
#include "support/TempDir.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvOverride {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may not stay good
  // once the variable changes.
  EnvOverride(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~EnvOverride() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::string old_;
  // Tells a variable that was unset from one that was set but empty; the first must be removed
  // again, not set to an empty text.
  bool had_ = false;
};

TEST(ProcessTools, PathsAreTakenFromTheProgramsFolderAndSteppedUpInOrder) {
  const std::string exeFolder = FolderOf(platform::ExecutablePath());  // ends in "/"
  // The closing slash is cut first, so that the folder's own name is the part that gets dropped.
  const std::string parent = FolderOf(exeFolder.substr(0, exeFolder.size() - 1));
  struct Case {
    std::string path, want;
  } cases[] = {
      {"../file.txt", parent + "file.txt"},
      {"file.txt", exeFolder + "file.txt"},
      {"/a/b/./c/../../d", "/a/d"},
      {"/a/b/c/../../../..", "/"},
      {"/a//b/", "/a/b/"},
  };
  // Steps are taken from left to right: in /a/b/./c/../../d the first .. leaves c, the second
  // leaves b, and d lands in /a. Stepping up beyond the root stays at the root.
  for (const Case& c : cases) EXPECT_EQ(AbsolutePath(c.path), c.want) << c.path;
  EXPECT_EQ(StripExt("/x.d/report.txt"), "/x.d/report");
  // The dot in the folder's name must not be taken for the start of an extension.
  EXPECT_EQ(StripExt("/x.d/report"), "/x.d/report");
  EXPECT_EQ(ModulePath(), platform::ExecutablePath());
  // With an address given, the module containing it is named; this function is linked into the
  // test program itself.
  EXPECT_EQ(ModulePath(reinterpret_cast<uintptr_t>(&AbsolutePath)), platform::ExecutablePath());
}

TEST(ProcessTools, TheTemporaryFolderIsMadeAndClearedWithItsFiles) {
  TempDir tmp;
  // Declared after the folder, so it is destroyed first and TMPDIR is restored before the folder
  // goes.
  EnvOverride env("TMPDIR", tmp.path());
  const std::string folder = ReportTempFolder();
  EXPECT_EQ(folder, tmp.path() + "/" + StripExt(FileNameOnly(platform::ExecutablePath())) + ".zubExcept/");
  WriteFileBytes(folder + "screenshot.png", "x");
  WriteFileBytes(folder + "report.txt", "y");
  ClearReportTempFolder();
  EXPECT_FALSE(PathExists(folder + "report.txt"));
  EXPECT_FALSE(PathExists(folder));
}

TEST(ProcessTools, MessageVariablesIgnoreCaseAndCarryTheirValues) {
  EnvOverride home("HOME", "/home/dealer");
  // The closing slash is deliberate: the expanded text below must come without it.
  EnvOverride config("XDG_CONFIG_HOME", "/home/dealer/conf/");
  SetVersionText("7.00");
  const std::string text = ExpandMessageVars(
      "%APPNAME% %AppVersion% [%exceptclass%] %exceptMsg%%lf%%desktop%|%userappdata%|%date% %time%|%bugReport%",
      "std::runtime_error", "details", "the %date% report", "");
  const std::string exe = FileNameOnly(platform::ExecutablePath());
  // Only the beginning is compared, since the date and time that follow differ with each run.
  EXPECT_EQ(text.rfind(exe + " 7.00 [std::runtime_error] Unknown\r\n/home/dealer/Desktop|/home/dealer/conf|", 0), 0u) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d, \d{1,3}ms\|)"))) << text;
  // What the report carries is not expanded again.
  EXPECT_NE(text.find("|the %date% report"), std::string::npos) << text;
  // The version text is not tied to an object of this test, so it has to be reset by hand.
  SetVersionText("");
  EXPECT_EQ(ExpandMessageVars("%modversion%", "", "", "", ""), "?");
}

TEST(ProcessTools, ExceptionMessagesAreCleanedAndPunctuated) {
  // Control characters and tabs are removed without a blank in their place, so "bad" and "thing"
  // join. A line break inside the text stays, and the blanks at the ends go.
  EXPECT_EQ(CleanExceptionMessage("  \x01 bad\tthing\r\nhappened \x1f "), "badthing\r\nhappened");
  EXPECT_EQ(CleanExceptionMessage("\x02 \x03"), "Unknown");
  // A whole run of closing dots and exclamation marks is replaced by a single dot.
  EXPECT_EQ(PunctuateMessage("It failed!!"), "It failed.");
  EXPECT_EQ(PunctuateMessage("Done.!."), "Done.");
  EXPECT_EQ(PunctuateMessage(""), ".");
}

}  // namespace
