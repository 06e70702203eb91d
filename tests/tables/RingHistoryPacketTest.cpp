// What a watcher is sent of a hand's history: the History packets of a hand, read in order, hold
// the hand's lines as written up to its summary, the lines the hand's text holds; a text holding a
// line break reaches the watcher as written, the hand's text with blanks in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Json.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "tables/HandScript.h"

namespace {

// The lines of every History packet the watcher got, in order.
std::vector<std::string> PacketLines(const HandSeen& seen) {
  std::vector<std::string> lines;
  for (const TPacket& p : seen.TableOf("History"))
    for (std::string& line : ParseJsonArray(p.Value("Text"))) lines.push_back(std::move(line));
  return lines;
}

// The hand's text up to its summary line, as lines.
std::vector<std::string> LinesBeforeSummary(const HandSeen& seen) {
  std::vector<std::string> lines = seen.HistoryLines();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == LangVars::HHSummary->Value(0)) {
      lines.resize(i);
      break;
    }
  return lines;
}

HandSeen PlayShowdown(const std::string& id) {
  MoneyWorld world;
  std::vector<ScriptPlayer> players;
  for (const char* name : {"ann", "bob", "cy"}) {
    players.push_back({name, "100", false, "", RingBot::Style::Passive});
    world.AddAccount(name, 1000);
  }
  world.Start();
  return PlayScriptedHand(world, id, players, {}, [](HandTable& t) { t.SetGameType("Limit Hold'em"); });
}

TEST(RingHistoryPackets, TheWatcherIsSentTheHandsLinesInOrder) {
  const HandSeen seen = PlayShowdown("Packets");
  const std::vector<std::string> sent = PacketLines(seen);
  ASSERT_GT(sent.size(), 10u) << seen.History;
  EXPECT_EQ(sent, LinesBeforeSummary(seen)) << seen.History;
}

TEST(RingHistoryPackets, ALineBreakInATextIsSentAsWrittenAndBlankedInTheHandsText) {
  LangVars::HHCalls->SetValue(0, "%1% calls %2%\r\nSeat 9: forged");
  const HandSeen seen = PlayShowdown("Breaks");
  LangVars::HHCalls->Reset();
  const std::vector<std::string> history = seen.HistoryLines();
  size_t blanked = 0;
  for (const std::string& line : history)
    if (line.find(" calls ") != std::string::npos) {
      EXPECT_NE(line.find("  Seat 9: forged"), std::string::npos) << line;
      ++blanked;
    }
  EXPECT_GT(blanked, 0u) << seen.History;
  EXPECT_EQ(std::count(history.begin(), history.end(), "Seat 9: forged"), 0) << "no line of its own in the text";
  // The watcher's lines: each call followed by the text's own second line.
  std::vector<std::string> expected;
  for (const std::string& line : LinesBeforeSummary(seen)) {
    const size_t cut = line.find("  Seat 9: forged");
    if (cut == std::string::npos) {
      expected.push_back(line);
      continue;
    }
    expected.push_back(line.substr(0, cut));
    expected.push_back("Seat 9: forged");
  }
  EXPECT_EQ(PacketLines(seen), expected) << seen.History;
}

}  // namespace
