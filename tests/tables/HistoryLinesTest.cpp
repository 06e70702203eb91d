// Lines kept in one buffer (the History packet's lines of slot 0) and the history's own form of a
// line in a hand's text (line breaks made blanks, CR LF after each).
#include "tables/HistoryLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lines added whole and written in place, read one by one, joined and as a list; a clear keeps
// nothing of them, and the next lines (shorter, longer, empty, with line breaks of their own) read
// back exactly as written.
TEST(HistoryLines, LinesReadBackAsWrittenAfterEveryClear) {
  const std::vector<std::vector<std::string>> rounds = {
      {"Hand #1-1 - 2026-12-13 01:02:03", "Seat 1: ann (100)", "", "ann folds"},
      {"x"},
      {"", ""},
      {"a chat that says \"a\r\nb\"", "\n", "\r", "a line longer than every line before it, by a good many bytes"},
      {},
  };
  HistoryLines lines;
  for (const auto& round : rounds) {
    lines.clear();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(lines.Joined(), "");
    std::string joined;
    for (size_t i = 0; i < round.size(); ++i) {
      // Every other line is written in place, in two pieces.
      std::string_view added;
      if (i % 2 == 0) {
        added = lines.Add(round[i]);
      } else {
        std::string& buffer = lines.Begin();
        buffer.append(round[i], 0, round[i].size() / 2);
        buffer.append(round[i], round[i].size() / 2);
        added = lines.End();
      }
      EXPECT_EQ(added, round[i]);
      joined += (i ? "\r\n" : "") + round[i];
    }
    ASSERT_EQ(lines.size(), round.size());
    for (size_t i = 0; i < round.size(); ++i) EXPECT_EQ(lines[i], round[i]) << i;
    EXPECT_EQ(lines.Joined(), joined);
    EXPECT_EQ(lines.Lines(), round);
  }
}

// A history line's CR and LF become blanks wherever they stand (a name or a chat cannot forge a
// line of its own); lines of every length read back, blanked, in order.
TEST(HistoryLines, AHistoryLineHasItsLineBreaksBlanked) {
  struct Case {
    std::string line, written;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\r", " "},
      {"\n\r\n", "   "},
      {"bob: \"x\r\nSeat 9: forged (1000000)\nz\r\"", "bob: \"x  Seat 9: forged (1000000) z \""},
      // Past the sixteen bytes of one vector step, and a break in its tail.
      {std::string(40, 'a') + "\n" + std::string(7, 'b') + "\r", std::string(40, 'a') + " " + std::string(7, 'b') + " "},
      {std::string(33, '\n'), std::string(33, ' ')},
  };
  std::string text = "earlier\r\n";
  std::vector<std::string> expected = {"earlier"};
  for (const Case& c : cases) {
    AppendHistoryLine(text, c.line);
    expected.push_back(c.written);
  }
  EXPECT_EQ(SplitHistoryLines(text), expected);
  std::string all = "earlier\r\n";
  for (const Case& c : cases) all += c.written + "\r\n";
  EXPECT_EQ(text, all);
  EXPECT_TRUE(SplitHistoryLines("").empty());

  // In place: only what follows the start is blanked.
  std::string inPlace = "kept\r\nline";
  const size_t start = inPlace.size();
  inPlace += "a\r\nb\n";
  BlankLineBreaks(inPlace, start);
  EXPECT_EQ(inPlace, "kept\r\nlinea  b ");
}

// The line is looked at sixteen bytes a step before anything is blanked: a CR, an LF or both at
// any place of a line of any length (short of a step, in a step, in the overlapping last step,
// next to bytes that differ from a break by one bit or have the high bit set) are blanked, and
// nothing else is changed: neither the line's own CR LF nor those of the lines before it (a short
// line is looked at in the step that ends with it, which holds some of the text before it).
TEST(HistoryLines, EveryBreakIsBlankedWhereverItStands) {
  const std::string fillers[] = {"a", "\x0b", "\x0c", "\x0e", "\x09", "\x8a", "\x8d", "\xc3\xa5", "\x01"};
  const std::string befores[] = {"", "x\r\n", "a line before\r\n\r\n", std::string(20, '\r')};
  for (const std::string& before : befores)
    for (const std::string& filler : fillers) {
      for (size_t length = 0; length <= 40; ++length) {
        std::string plain;
        while (plain.size() < length) plain += filler;
        plain.resize(length);
        std::string text = before;
        AppendHistoryLine(text, plain);
        EXPECT_EQ(text, before + plain + "\r\n") << length;
        for (size_t at = 0; at < length; ++at)
          for (const std::string breaks : {"\r", "\n", "\r\n"}) {
            std::string line = plain;
            line.replace(at, 1, breaks);
            std::string expected = plain;
            expected.replace(at, 1, std::string(breaks.size(), ' '));
            std::string written = before;
            AppendHistoryLine(written, line);
            EXPECT_EQ(written, before + expected + "\r\n") << "length " << length << ", at " << at;
          }
      }
    }
  // From the end of the text or past it: nothing to blank.
  std::string text = "a\r";
  BlankLineBreaks(text, 3);
  BlankLineBreaks(text, 5);
  EXPECT_EQ(text, "a\r");
  BlankLineBreaks(text, 1);
  EXPECT_EQ(text, "a ");
}

}  // namespace
