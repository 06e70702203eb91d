/*
 * Drives the line list through real files in a temporary directory and through in-memory text,
 * checking how input is cut into lines, how it is joined again, and what a failed load reports.
 */
#include "base/TStringList2.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "support/TempDir.h"

namespace {

TEST(TStringList2, ReadsAFileAnotherWriterHoldsOpenForAppending) {
  TempDir dir;
  std::string path = dir.Path("ErrorLog2026-01-02.txt");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  // The literal is in two pieces because a hex escape takes every hex digit after it, so
  // "\xBF2026" would not be the byte BF.
  std::string first = "\xEF\xBB\xBF" "2026-01-02 10:00:00|one\r\n";
  ASSERT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));

  TStringList2 list;
  list.LoadFromFile(path);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], "2026-01-02 10:00:00|one") << "byte-order mark dropped";

  std::string more = "two\r\n";
  ASSERT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
  // Loading replaces the contents: appending would give three lines here, not two.
  list.LoadFromFile(path);
  EXPECT_EQ(list.size(), 2u);
  ::close(fd);
}

TEST(TStringList2, SplitsAtEveryKindOfLineEnd) {
  // A line end closes a line, so a trailing one adds no empty entry, yet "\n" alone gives one.
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"é\r\nß", {"é", "ß"}},
  };
  for (const auto& c : cases) {
    TStringList2 list;
    list.SetText(c.text);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.lines) << c.text;
  }
  TStringList2 list;
  // The breaks come back as CR LF, even after "y", which had none.
  list.SetText("x\ny");
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

TEST(TStringList2, MissingFileThrowsNamingIt) {
  TempDir dir;
  TStringList2 list;
  list.push_back("kept?");
  try {
    list.LoadFromFile(dir.Path("absent.txt"));
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos);
  }
}

}  // namespace
