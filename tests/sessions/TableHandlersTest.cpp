// The table handlers' tournament branches through the tournament bases: the first table of a
// tournament named alone, table numbers out of range, the password of a private tournament, a
// window that closes without leaving, and the records queued on a tournament table; and the first
// state a cash table's new viewer gets while the table builds a newer one.
#include <gtest/gtest.h>

#include "sessions/SessionsFixture.h"
#include "sessions/TablePackets.h"
#include "support/CapturedLog.h"

namespace {

class TableHandlers : public SessionsFixture {
 protected:
  static TPacket P(const std::string& json) { return ParseJsonObject(json); }
  static std::vector<std::string> Commands(TPlayerSession* s) {
    std::vector<std::string> out;
    for (const std::string& t : Drain(s)) out.push_back(ParseJsonObject(t).Value("Command"));
    return out;
  }
};

TEST_F(TableHandlers, ATournamentNamedAloneOpensItsFirstTable) {
  TestTournament* final = AddTournament("Final");
  TestTourneyTable& first = final->AddTable();
  for (int i = 1; i < 6; ++i) final->AddTable();
  TPlayerSession* s = AddSession("s1", "ann", 0);
  CapturedLog log;
  s->ProcessOpenTable(P(R"({"Table":"Final","Type":"T"})"));
  EXPECT_TRUE(s->IsTableOpen("Final - Table 1", "T"));
  EXPECT_EQ(Commands(s).at(0), "OpenTable");
  EXPECT_EQ(first.QueuedCommands(), (std::vector<std::string>{"Command=Reconnect|Player=ann"}));

  s->ProcessOpenTable(P(R"({"Table":"Final - Table 7","Type":"T"})"));
  EXPECT_TRUE(Drain(s).empty()) << "a table beyond the tournament's tables does nothing";
  s->ProcessOpenTable(P(R"({"Table":"Semi\r\nfinal","Type":"T"})"));
  s->ProcessOpenTable(P(R"({"Table":"Final","Type":"X"})"));
  EXPECT_TRUE(Drain(s).empty());
  ASSERT_EQ(log.Errors().size(), 1u) << ::testing::PrintToString(log.Errors());
  EXPECT_EQ(log.Errors()[0], "OpenTable error: \"Semi - final\" (T) not found, session ID: s1");

  // Closing a tournament table's window only closes the view.
  s->ProcessCloseTable(P(R"({"Table":"Final - Table 1","Type":"T"})"));
  EXPECT_FALSE(s->IsTableOpen("Final - Table 1", "T"));
  EXPECT_EQ(first.QueuedCommands().size(), 1u);
}

TEST_F(TableHandlers, ANewViewerOfATournamentTableHearsItsLevelAndClockAtOnce) {
  // The table itself tells them only as a hand begins: a viewer who comes during a break, a pause
  // or a long hand would see no level until then.
  struct Case {
    TourneyTableBase::LevelClock clock;
    const char* packet;
  } cases[] = {
      {{3, 125, false}, R"({"Command":"LevelTimer","Table":"Cup - Table 2","Type":"T","Level":3,"Timer":125,"Pause":"No"})"},
      {{4, 600, true}, R"({"Command":"LevelTimer","Table":"Cup - Table 2","Type":"T","Level":4,"Timer":600,"Pause":"Yes"})"},
      {{0, 0, false}, R"({"Command":"LevelTimer","Table":"Cup - Table 2","Type":"T","Level":0,"Timer":0,"Pause":"No"})"},
  };
  TestTournament* cup = AddTournament("Cup");
  cup->AddTable();
  TestTourneyTable& second = cup->AddTable();
  TPlayerSession* guest = AddSession("s1", "", 0);
  for (const Case& c : cases) {
    second.Clock = c.clock;
    guest->ProcessOpenTable(P(R"({"Table":"Cup - Table 2","Type":"T"})"));
    std::vector<std::string> timers;
    for (const std::string& t : Drain(guest))
      if (ParseJsonObject(t).Value("Command") == "LevelTimer") timers.push_back(t);
    EXPECT_EQ(timers, std::vector<std::string>{c.packet});
  }
  // A cash table has no level to tell.
  AddRing("Main");
  guest->ProcessOpenTable(P(R"({"Table":"Main","Type":"R"})"));
  for (const std::string& t : Drain(guest)) EXPECT_NE(ParseJsonObject(t).Value("Command"), "LevelTimer") << t;
}

TEST_F(TableHandlers, APrivateTournamentAsksStrangersForItsPassword) {
  TestTournament* t = AddTournament("Club");
  t->AddTable().Seated = {"bob"};
  t->PasswordText = "pw";
  t->Private = true;
  TPlayerSession* ann = AddSession("s1", "ann", 0);
  TPlayerSession* bob = AddSession("s2", "bob", 0);
  ann->ProcessOpenTable(P(R"({"Table":"Club - Table 1","Type":"T","Password":"no"})"));
  EXPECT_EQ(Commands(ann), (std::vector<std::string>{"BadPassword"}));
  ann->ProcessOpenTable(P(R"({"Table":"Club - Table 1","Type":"T","Password":"pw"})"));
  EXPECT_TRUE(ann->IsTableOpen("Club - Table 1", "T"));
  bob->ProcessOpenTable(P(R"({"Table":"Club - Table 1","Type":"T"})"));
  EXPECT_TRUE(bob->IsTableOpen("Club - Table 1", "T")) << "a seated player needs no password";
}

TEST_F(TableHandlers, ATournamentSelectedInTheLobbyAnswersTableSelect) {
  TestTournament* t = AddTournament("Club \"9\"");
  t->AddTable();
  TPlayerSession* s = AddSession("s1", "", 0);
  s->ProcessTableSelect(P(R"({"Table":"Club \"9\""})"));
  EXPECT_EQ(Drain(s), (std::vector<std::string>{R"({"Command":"TableSelect","Name":"Club \"9\"","Password":"No","Players":[]})"}));
  t->PasswordText = "pw";
  s->ProcessTableSelect(P(R"({"Table":"Club \"9\""})"));
  EXPECT_EQ(Drain(s), (std::vector<std::string>{R"({"Command":"TableSelect","Name":"Club \"9\"","Password":"No","Players":[]})"}))
      << "a password without a private tournament asks nothing";
  t->Private = true;
  s->ProcessTableSelect(P(R"({"Table":"Club \"9\""})"));
  EXPECT_EQ(Drain(s), (std::vector<std::string>{R"({"Command":"TableSelect","Name":"Club \"9\"","Password":"Yes","Players":[]})"}));
  s->ProcessTableSelect(P(R"({"Table":"Nowhere"})"));
  EXPECT_TRUE(Drain(s).empty());
}

TEST_F(TableHandlers, RecordsOnATournamentTableAreChecked) {
  TestTournament* t = AddTournament("Cup");
  TestTourneyTable& table = t->AddTable();
  TPlayerSession* ann = AddSession("s1", "ann", 0);
  TPlayerSession* guest = AddSession("s2", "", 0);
  guest->ProcessButton(P(R"({"Table":"Cup - Table 1","Type":"T","Button":"Fold","Amount":"0"})"));
  ann->ProcessButton(P(R"({"Table":"Cup - Table 1","Type":"T","Button":"Raise","Amount":"12.5"})"));
  ann->ProcessButton(P(R"({"Table":"Cup - Table 1","Type":"T","Button":"Call|Player=bob","Amount":"0"})"));
  ann->ProcessSitOut(P(R"({"Table":"Cup - Table 1","Type":"T","Box":"SitHand","Checked":"yes"})"));
  ann->ProcessSitOut(P(R"({"Table":"Cup - Table 1","Type":"T","Box":"Elsewhere","Checked":"Yes"})"));
  EXPECT_EQ(table.QueuedCommands(),
            (std::vector<std::string>{"Command=ButtonClick|Player=ann|Button=Raise|Amount=12.5",
                                      "Command=SitOut|Player=ann|Box=SitHand|Checked=Yes"}));
  // A tournament without rebuys says so.
  ann->OpenTable("Cup - Table 1", "T");
  ann->ProcessAddChips(P(R"({"Table":"Cup - Table 1","Type":"T"})"));
  EXPECT_EQ(Commands(ann), (std::vector<std::string>{"Message"}));
  EXPECT_EQ(table.QueuedCommands().size(), 2u);
}

// A cash table that builds a new state, and sends it to its viewers, while a new viewer's session
// reads the one built before: as the table's own thread can, between that read and its send.
class RebuildingRing : public TestRingGame {
 public:
  using TestRingGame::TestRingGame;
  std::string GetTablePacket() override {
    const std::string read = TablePacket;
    if (rebuilds_ > 0 && !sending_) {
      --rebuilds_;
      TablePacket = "Chips=[" + std::to_string(180 + rebuilds_) + "]";
      ++version_;
      sending_ = true;  // the table's own send reads what it built
      SendTablePacket(GameID(), "R", false);
      sending_ = false;
    }
    return read;
  }
  uint64_t TablePacketVersion() override { return version_; }
  int rebuilds_ = 0;
  bool sending_ = false;
  uint64_t version_ = 7;
};

TEST_F(TableHandlers, ANewViewerOfACashTableIsLeftWithItsNewestState) {
  // rebuilds: how many reads the table builds under; 9 builds on past the reads a session makes.
  for (int rebuilds : {0, 1, 2, 9}) {
    SCOPED_TRACE("rebuilds " + std::to_string(rebuilds));
    auto* ring = new RebuildingRing("Main");
    ASSERT_TRUE(RingGameList->AddKeyObject("Main", ring));
    ring->TablePacket = "Chips=[150]";
    ring->rebuilds_ = rebuilds;
    TPlayerSession* s = AddSession("s1", "ann", 0);
    s->ProcessOpenTable(P(R"({"Table":"Main","Type":"R"})"));
    std::vector<std::string> states;
    for (const std::string& text : Drain(s)) {
      const TPacket p = ParseJsonObject(text);
      if (p.Value("Command") == "Table") states.push_back(p.Value("Chips"));
    }
    ASSERT_FALSE(states.empty());
    if (rebuilds <= 4) EXPECT_EQ(states.back(), ring->TablePacket.substr(6)) << ::testing::PrintToString(states);
    // A table that never stops building sends each new state itself; the session stops reading.
    else EXPECT_LE(states.size(), 9u) << ::testing::PrintToString(states);
    PlayerSessions->Clear(true);
    RingGameList->Clear(true);
  }
}

}  // namespace
