#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/XmlFile.h"
#include "support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

Lines Parse(const std::string& text) {
  Lines lines{"stale"};
  ParseXmlText(text, lines);
  return lines;
}

TEST(XmlFileTest, ElementsBecomePathLines) {
  struct Case {
    const char* text;
    Lines expected;
  };
  const Case cases[] = {
      // The root's text is what stands before its first child, line break and indentation included.
      {"<root>\r\n  <a>x</a>\r\n  <b>y</b>\r\n</root>", {"<root>=\r\n  ", "<root><a>=x", "<root><b>=y"}},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<T><K>a &amp; b &LT;c&gt;</K></T>",
       {"<T>=", "<T><K>=a & b <c>"}},
      // Attributes belong to the name; a self-closing tag has no text and opens nothing.
      {"<L id=\"1\"><E  k='v' />after<F>z</F></L>", {"<L id=\"1\">=", "<L id=\"1\"><E  k='v'>=", "<L id=\"1\"><F>=z"}},
      // Closing tags are not matched by name: each one closes the innermost element.
      {"<a><b></x><c>t</c></a><d>u</d>", {"<a>=", "<a><b>=", "<a><c>=t", "<d>=u"}},
      // Extra closing tags never take the path below empty.
      {"</a></b><c>v</c>", {"<c>=v"}},
      // Comments and CDATA are read as tags.
      {"<a><!-- note --><b>w</b></a>", {"<a>=", "<a><!-- note -->=", "<a><!-- note --><b>=w"}},
      {"no tags at all", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

TEST(XmlFileTest, PathsStopGrowingAtTenLevels) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "<e" + std::to_string(i) + ">";
  const Lines lines = Parse(text);
  ASSERT_EQ(lines.size(), 12u);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "<e" + std::to_string(i) + ">";
  EXPECT_EQ(lines[9], ten + "=");
  EXPECT_EQ(lines[10], ten + "<e10>=");
  EXPECT_EQ(lines[11], ten + "<e11>=");
}

TEST(XmlFileTest, TruncatedTextsEndTheScanWithoutReadingPastTheEnd) {
  // Every cut of a small language file: no read past the end (ASan watches), and what was complete
  // before the cut is reported.
  const std::string full =
      "<?xml version=\"1.0\"?>\r\n<Language>\r\n  <Text Key=\"AccountBanned\">Gesperrt &amp; raus</Text>\r\n"
      "  <Empty/>\r\n</Language>";
  for (size_t n = 0; n <= full.size(); ++n) {
    const std::string cut = full.substr(0, n);
    const Lines lines = Parse(cut);
    EXPECT_LE(lines.size(), 3u) << n;
  }
  EXPECT_EQ(Parse("<a>text"), (Lines{"<a>=text"}));
  EXPECT_EQ(Parse("<a>te<"), (Lines{"<a>=te"}));       // a tag starting in the last character
  EXPECT_EQ(Parse("<a>te<b c=\"1"), (Lines{"<a>=te"}));  // a tag never closed
  EXPECT_EQ(Parse("<a>te</"), (Lines{"<a>=te"}));
}

// Every line repeats its open ancestors' names: half a megabyte of long nested tags followed by
// many small elements would make lines of gigabytes. Such files are refused, with the reason.
TEST(XmlFileTest, FilesPastTheBoundsAreRefused) {
  std::string wide;
  for (int i = 0; i < 10; ++i) wide += "<" + std::string(1000, static_cast<char>('a' + i)) + ">";
  for (int i = 0; i < 100000; ++i) wide += "<x/>";
  std::string deep;
  for (size_t i = 0; i <= kMaxXmlDepth; ++i) deep += "<e" + std::to_string(i) + ">";
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"repeated long ancestors", wide, "XML file too large"},
      {"a tag past the bound", "<root><" + std::string(kMaxXmlTagBytes + 1, 't') + ">x</t></root>", "XML tag longer than"},
      {"nesting past the bound", deep, "nested deeper than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines{"stale"};
    std::string error;
    EXPECT_FALSE(ParseXmlText(c.text, lines, &error));
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Right at the bounds a file is read.
  std::string fits;
  for (size_t i = 0; i < kMaxXmlDepth; ++i) fits += "<e>";
  Lines lines;
  EXPECT_TRUE(ParseXmlText(fits + "<" + std::string(kMaxXmlTagBytes, 't') + "/>", lines));
  EXPECT_EQ(lines.size(), kMaxXmlDepth + 1);

  // A refused file leaves the caller's lines as they were.
  TempDir dir;
  WriteFileBytes(dir.Path("big.xml"), wide);
  Lines kept{"old"};
  std::string error;
  EXPECT_FALSE(ReadXmlFile(dir.Path("big.xml"), kept, &error));
  EXPECT_EQ(kept, (Lines{"old"}));
  EXPECT_NE(error.find("XML file too large"), std::string::npos);
}

TEST(XmlFileTest, ReadsAFileOrLeavesTheLinesAlone) {
  TempDir dir;
  const std::string path = dir.Path("Language.xml");
  WriteFileBytes(path, "\xEF\xBB\xBF<root>\n<a>one</a>\r\n<b>two\nlines</b>\n</root>\n");
  Lines lines{"old"};
  ASSERT_TRUE(ReadXmlFile(path, lines));
  // The byte-order mark is dropped and the file's lines are joined by CR LF.
  EXPECT_EQ(lines, (Lines{"<root>=\r\n", "<root><a>=one", "<root><b>=two\r\nlines"}));

  Lines kept{"old"};
  EXPECT_FALSE(ReadXmlFile(dir.Path("missing.xml"), kept));
  EXPECT_EQ(kept, (Lines{"old"}));
}

}  // namespace
