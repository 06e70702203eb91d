// The table packet builders beyond their golden texts: what reaches the hand history, the banners
// and table messages in each state, the tournament-wide builders, unknown tables, and odd texts.
#include <gtest/gtest.h>

#include "sessions/SessionsFixture.h"
#include "sessions/TablePackets.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// Calls the table packet builders directly and reads back what they left in two places: a table's
// hand history and the queues of the sessions watching it. Each test starts with one cash table
// and one logged-in session that already has it open, and adds tournaments or further viewers as
// needed. Reading a queue also empties it, so a packet count covers just what was sent since the
// last read, and leftovers would spoil the next check. Unknown names are mostly tried beside known
// ones, to show that they yield empty results and leave the others alone.
TLangSlots All(const std::string& text) {
  TLangSlots s;
  FillLanguageSlots(s, text);
  return s;
}

// Both pointers are borrowed: the objects sit in RingGameList and PlayerSessions, which the base
// TearDown clears, so a test must not delete them.
class TablePackets : public SessionsFixture {
 protected:
  // The base goes first because its CreateSysVars has to run before a game or session is added.
  void SetUp() override {
    SessionsFixture::SetUp();
    ring_ = AddRing("Ring 1");
    viewer_ = AddSession("00000001", "Ann", 0);
    viewer_->OpenTable("Ring 1", "R");
  }
  TestRingGame* ring_;
  TPlayerSession* viewer_;
};

// Each row sends the same line with a different sender and settings, then compares the history
// with the row's last field.
TEST_F(TablePackets, ChatReachesTheHandHistoryOnlyFromPlayers) {
  struct Case {
    const char* name;
    std::string sender;
    bool historyChat, logAdminChat, written;
  };
  // The reserved names are read from the language texts instead of being spelled out, so the rows
  // still hold if those texts are changed.
  const std::string dealer = LangVars::ReservedDealer->Value(0);
  const std::string system = LangVars::ReservedSystem->Value(0);
  const std::string admin = LangVars::ReservedAdmin->Value(0);
  // HistoryChat gates everything: with it off, LogAdminChat alone writes nothing. With it on,
  // LogAdminChat decides for the admin name only, since the dealer and system rows have it on and
  // still stay out.
  const Case cases[] = {
      {"player", "Ann", true, false, true},
      {"history off", "Ann", false, true, false},
      {"no sender", "", true, true, false},
      {"dealer", dealer, true, true, false},
      {"system", system, true, true, false},
      {"admin, logged", admin, true, true, true},
      {"admin, not logged", admin, true, false, false},
      {"the dealer's text in other case is a player's name", "dealer", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ring_->History.clear();
    SysVars::HistoryChat->SetbValue(c.historyChat);
    SysVars::LogAdminChat->SetbValue(c.logAdminChat);
    TLangSlots names = All(c.sender);
    // A differing slot 2 shows that both the reserved-name check and the written line go by slot
    // 0.
    names[2] = "not slot 0";
    SendChatPacket("Ring 1", "R", "#000000", "", names, All("hello"), false);
    EXPECT_EQ(c.written ? 1u : 0u, ring_->History.size());
    if (c.written) {
      EXPECT_EQ(c.sender + ": \"hello\"", ring_->History[0]);
    }
    EXPECT_EQ(1u, Drain(viewer_).size()) << "the packet goes out in every case";
  }
}

// Each CR or LF turns into one space of its own, so the CR LF pair in the name leaves two spaces:
// "Ann\r\nB" is written as "Ann  B".
TEST_F(TablePackets, AChatLineStaysOneLineOfTheHandHistory) {
  SendChatPacket("Ring 1", "R", "", "", All("Ann\r\nB"), All("one\rtwo\nthree"), true);
  ASSERT_EQ(1u, ring_->History.size());
  EXPECT_EQ("Ann  B: \"one two three\"", ring_->History[0]);
  TPacket packet = ParseJsonObject(Drain(viewer_).at(0));
  EXPECT_EQ("one\rtwo\nthree", packet.Value("Text")) << "the packet keeps the text as it is";
  EXPECT_EQ("Yes", packet.Value("Chips"));
}

// Table numbers in names count from 1 while Tables counts from 0, so "Sunday - Table 2" is
// Tables[1] and Tables[0] must stay empty.
TEST_F(TablePackets, ChatAtATournamentTableReachesThatTablesHistory) {
  TestTournament* t = AddTournament("Sunday");
  t->AddTable();
  TestTourneyTable& second = t->AddTable();
  SendChatPacket("Sunday - Table 2", "T", "", "", All("Ann"), All("hi"), false);
  EXPECT_EQ(std::vector<std::string>{"Ann: \"hi\""}, second.History());
  EXPECT_TRUE(t->Tables[0]->History().empty());
  // Unknown tables and tournaments write nothing and fail nothing.
  SendChatPacket("Sunday - Table 3", "T", "", "", All("Ann"), All("hi"), false);
  SendChatPacket("Monday - Table 1", "T", "", "", All("Ann"), All("hi"), false);
  SendChatPacket("Nowhere", "R", "", "", All("Ann"), All("hi"), false);
  EXPECT_EQ(1u, second.History().size());
}

// Ann and Cy read slot 0 and Bob slot 2, so the same call has to produce two renderings. The fixed
// size of eight, with Player and Text in the last two places, would expose a member repeated or
// left over from another language.
TEST_F(TablePackets, EveryViewerPacketCarriesEachMemberOnceInItsPlace) {
  TPlayerSession* second = AddSession("00000002", "Bob", 2);
  TPlayerSession* third = AddSession("00000003", "Cy", 0);
  second->OpenTable("Ring 1", "R");
  third->OpenTable("Ring 1", "R");
  TLangSlots names = All("Dealer");
  names[2] = "Croupier";
  SendChatPacket("Ring 1", "R", "#1", "T", names, All("x"), false);
  for (TPlayerSession* s : {viewer_, second, third}) {
    const TPacket p = ParseJsonObject(Drain(s).at(0));
    ASSERT_EQ(8u, p.size());
    EXPECT_EQ("Player", std::string(LineName(p[6])));
    EXPECT_EQ("Text", std::string(LineName(p[7])));
    EXPECT_EQ(s == second ? "Croupier" : "Dealer", p.Value("Player"));
  }
}

TEST_F(TablePackets, ATableNobodyWatchesSendsNothing) {
  SendBetPacket("Ring 2", "R", 1, TMoney::FromUnits(1));
  SendBetPacket("Ring 1", "T", 1, TMoney::FromUnits(1));  // the type is part of the name
  EXPECT_TRUE(Drain(viewer_).empty());
  viewer_->CloseTable("Ring 1", "R");
  SendBetPacket("Ring 1", "R", 1, TMoney::FromUnits(1));
  EXPECT_TRUE(Drain(viewer_).empty());
}

// The fixture opened "Ring 1"; closing it as "RING 1" and reopening it as "ring 1" must leave one
// entry. An entry missed because of its case would show up as a second packet.
TEST_F(TablePackets, ViewersAreFoundWhateverTheCaseAndNeverAfterTheirSessionEnded) {
  viewer_->CloseTable("RING 1", "R");
  viewer_->OpenTable("ring 1", "R");
  SendHotSeatPacket("Ring 1", "R", 2);
  EXPECT_EQ(1u, Drain(viewer_).size());

  // A session that ended but is still held by someone is no viewer; a newer session that took
  // its ID is one only for the tables it opened itself, also after the old one is freed.
  DXHold<TPlayerSession> old(PlayerSessions->GetKeyObject("00000001"));
  // The hold keeps the removed session alive, and viewer_ still points to it, so viewer_ must not
  // be used once old is reset.
  ASSERT_TRUE(PlayerSessions->RemoveKey("00000001"));
  TPlayerSession* newer = AddSession("00000001", "Bob", 0);
  SendHotSeatPacket("Ring 1", "R", 2);
  EXPECT_TRUE(Drain(old.get()).empty());
  EXPECT_TRUE(Drain(newer).empty());
  newer->OpenTable("Ring 1", "R");
  old.reset();  // the old session goes; its table entry with it
  SendHotSeatPacket("Ring 1", "R", 3);
  // Only seat 3 arrives: seat 2 was sent before the newer session opened the table, and opening
  // does not replay it.
  EXPECT_EQ(std::vector<std::string>{R"({"Command":"HotSeat","Table":"Ring 1","Type":"R","Seat":3})"}, Drain(newer));
  newer->CloseTable("Ring 1", "R");
  SendHotSeatPacket("Ring 1", "R", 4);
  EXPECT_TRUE(Drain(newer).empty());
}

// Cap is 50 in every row, yet " - 50" appears on the left only where CapGame is on. The middle
// text follows the status, and the 3 in the waiting text matches StartMinimum.
TEST_F(TablePackets, CashTableBannersFollowTheTablesState) {
  struct Case {
    TRingStatus status;
    bool cap;
    const char* left;
    std::string middle;
  };
  const Case cases[] = {
      {rsRunning, false, "NL Hold'em", ""},
      {rsPaused, true, "NL Hold'em - 50", LangVars::TableMessagePause->Value(0)},
      {rsWaiting, false, "NL Hold'em", "Waiting for 3 ready players"},
      {rsClosed, false, "NL Hold'em", ""},
  };
  ring_->StartMinimum = 3;
  ring_->Cap = TMoney::FromUnits(50);
  for (const Case& c : cases) {
    ring_->Status = c.status;
    ring_->CapGame = c.cap;
    const TTableBanners b = GetTableBanners("Ring 1", "R", 0);
    EXPECT_EQ(c.left, b.Left);
    EXPECT_EQ(c.middle, b.Middle);
    EXPECT_EQ("10/20", b.Right);
  }
  const TTableBanners none = GetTableBanners("Nowhere", "R", 0);
  EXPECT_EQ("", none.Left + none.Middle + none.Right);
}

// Sync stays set throughout. The break text wins while both flags are on, and once the other table
// has no players the sync text disappears although the flag remains.
TEST_F(TablePackets, TournamentTableBannersShowTheBreakAndTheWaitForOtherTables) {
  TestTournament* t = AddTournament("Sunday");
  TestTourneyTable& one = t->AddTable();
  TestTourneyTable& two = t->AddTable();
  one.Seated = {"Ann"};
  two.Seated = {"Bob"};
  one.Sync = true;
  EXPECT_EQ(LangVars::TableMessageSync->Value(0), GetTableBanners("Sunday - Table 1", "T", 0).Middle);
  one.Break = true;
  EXPECT_EQ(LangVars::TableMessageBreak->Value(0), GetTableBanners("Sunday - Table 1", "T", 0).Middle);
  one.Break = false;
  two.Seated.clear();  // only one table left: nothing to wait for
  EXPECT_EQ("", GetTableBanners("Sunday - Table 1", "T", 0).Middle);
  EXPECT_EQ("NL Hold'em", GetTableBanners("Sunday - Table 1", "T", 0).Left);
  EXPECT_EQ("25/50", GetTableBanners("Sunday - Table 1", "T", 0).Right);
  EXPECT_EQ("", GetTableBanners("Sunday - Table 3", "T", 0).Left);
}

// The checks run in order: a seated player gets no text, a waiting one gets a position counted
// from 1 (Bob at index 3 is #4), and others are told to click while a seat is free. Names match in
// any case.
TEST_F(TablePackets, TheTableMessageTellsEachWatcherHowToJoin) {
  ring_->Seats.resize(2);
  ring_->Seats[0].Player = "Ann";
  ring_->Waiting = {"a", "b", "c", "Bob"};
  EXPECT_EQ("", GetTableMessageText("ANN", "Ring 1", "R", 0));
  EXPECT_EQ("Your waiting list position is #4", GetTableMessageText("bob", "Ring 1", "R", 0));
  EXPECT_EQ(LangVars::TableMessageClick->Value(0), GetTableMessageText("Cy", "Ring 1", "R", 0));
  // This fills the last of the two seats, so the same stranger is now pointed to the waiting list
  // text instead of a seat.
  ring_->Seats[1].Player = "Dee";
  EXPECT_EQ(LangVars::TableMessageJoin->Value(0), GetTableMessageText("Cy", "Ring 1", "R", 0));
  EXPECT_EQ(LangVars::TableMessageJoin->Value(0), GetTableMessageText("", "Ring 1", "R", 0));
  EXPECT_EQ("", GetTableMessageText("Cy", "Nowhere", "R", 0));

  TestTournament* t = AddTournament("Sunday");
  t->AddTable().Seated = {"Ann"};
  // For a tournament the position comes from Registered, again counted from 1: Bob at index 1 is
  // #2.
  t->Registered = {"x", "Bob"};
  EXPECT_EQ("", GetTableMessageText("Ann", "Sunday - Table 1", "T", 0));
  EXPECT_EQ("Your waiting list position is #2", GetTableMessageText("Bob", "Sunday - Table 1", "T", 0));
  EXPECT_EQ(LangVars::TableMessageRegister->Value(0), GetTableMessageText("Cy", "Sunday - Table 1", "T", 0));
  EXPECT_EQ(LangVars::TableMessageRegister->Value(0), GetTableMessageText("", "Sunday - Table 1", "T", 0));
  EXPECT_EQ("", GetTableMessageText("Cy", "Sunday - Table 2", "T", 0));
}

// Three header lines come first, then the table's own text, closed with a CR LF that it lacked. An
// unknown table still gets the header, with "/" escaped as "\/".
TEST_F(TablePackets, TheTextsOfATableViewForKnownAndUnknownTables) {
  ring_->TablePacket = "Seat1=\"Ann\"\r\nPot=12.50";
  EXPECT_EQ("Command=\"Table\"\r\nTable=\"Ring 1\"\r\nType=\"R\"\r\nSeat1=\"Ann\"\r\nPot=12.50\r\n",
            BuildTablePacket("Ring 1", "R"));
  EXPECT_EQ("Command=\"Table\"\r\nTable=\"No\\/where\"\r\nType=\"R\"\r\n", BuildTablePacket("No/where", "R"));
  EXPECT_EQ("Command=\"Table\"\r\nTable=\"T - Table 1\"\r\nType=\"T\"\r\n", BuildTablePacket("T - Table 1", "T"));
  // A failed lookup must leave the caller's string as it was, so it starts with a recognisable
  // value.
  std::string hand = "untouched";
  EXPECT_FALSE(GetTableHandNumber("Nowhere", "R", hand));
  EXPECT_FALSE(GetTableHandNumber("T - Table 1", "T", hand));
  EXPECT_EQ("untouched", hand);
  EXPECT_TRUE(GetTableInfoPacket("Nowhere", "R", 0).empty());
  EXPECT_TRUE(GetTableInfoPacket("T - Table 1", "T", 0).empty());
  ring_->Straddled = {"Ann"};
  EXPECT_TRUE(IsPlayerStraddled("ann", "Ring 1", "R"));
  EXPECT_FALSE(IsPlayerStraddled("Ann", "Ring 1", "T"));
  EXPECT_FALSE(IsPlayerStraddled("Ann", "Nowhere", "R"));
}

// Table 2 has a viewer but nobody seated: its viewer still gets the packet, while its history is
// skipped. Cy watches two tables and gets one packet for each, in table order.
TEST_F(TablePackets, TournamentChatReachesEveryTableAndItsHistory) {
  TestTournament* t = AddTournament("Sunday");
  for (int i = 0; i < 3; ++i) t->AddTable();
  t->Tables[0]->Seated = {"Ann"};
  t->Tables[2]->Seated = {"Cy"};
  TPlayerSession* two = AddSession("00000002", "Bob", 0);
  TPlayerSession* both = AddSession("00000003", "Cy", 0);
  viewer_->OpenTable("Sunday - Table 1", "T");
  two->OpenTable("Sunday - Table 2", "T");
  both->OpenTable("Sunday - Table 1", "T");
  both->OpenTable("Sunday - Table 3", "T");
  SendTournamentChatPacket("Sunday", "#FFF", All("Dealer"), All("Level 2"), true);
  EXPECT_EQ(std::vector<std::string>{"Dealer: \"Level 2\""}, t->Tables[0]->History());
  EXPECT_TRUE(t->Tables[1]->History().empty()) << "a table without players";
  EXPECT_EQ(std::vector<std::string>{"Dealer: \"Level 2\""}, t->Tables[2]->History());
  EXPECT_EQ("Sunday - Table 1", ParseJsonObject(Drain(viewer_).at(0)).Value("Table"));
  EXPECT_EQ("Sunday - Table 2", ParseJsonObject(Drain(two).at(0)).Value("Table"));
  const std::vector<std::string> got = Drain(both);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ("Sunday - Table 1", ParseJsonObject(got[0]).Value("Table"));
  EXPECT_EQ("Sunday - Table 3", ParseJsonObject(got[1]).Value("Table"));

  // The last argument here switches the history, unlike the last one of SendChatPacket, which ends
  // up in the packet's Chips member.
  SendTournamentChatPacket("Sunday", "#FFF", All("Dealer"), All("again"), false);
  EXPECT_EQ(1u, t->Tables[0]->History().size()) << "History off";
  SendTournamentChatPacket("Monday", "#FFF", All("Dealer"), All("x"), true);
  SendTournamentTableInfoPacket("Monday");
  // The single packet is "again"; the two calls for the unknown tournament added nothing.
  EXPECT_EQ(1u, Drain(viewer_).size());
}

TEST_F(TablePackets, OddTextsTravelIntactAndValid) {
  // The lone byte 0xC3 starts a UTF-8 sequence that never finishes, so it should come back as
  // U+FFFD, the bytes EF BF BD, with all before it unchanged.
  const std::string odd = "q\"b\\s/<&>\t\xF0\x9F\x82\xA1 \xC3";  // ends in a broken sequence
  SendReservePacket("Ring 1", "R", odd, 1);
  SendChatPacket("Ring 1", "R", odd, odd, All(odd), All(odd), false);
  SendHistoryPacket("Ring 1", "R", odd, All(odd + "\r\n" + odd));
  SendReservePacket("Ring 1", "R", "a\x01z\xE2\x80\xA8", 1);
  const std::vector<std::string> got = Drain(viewer_);
  ASSERT_EQ(4u, got.size());
  const std::string expected = "q\"b\\s/<&>\t\xF0\x9F\x82\xA1 \xEF\xBF\xBD";
  EXPECT_EQ(expected, ParseJsonObject(got[0]).Value("Player"));
  const TPacket chat = ParseJsonObject(got[1]);
  EXPECT_EQ(expected, chat.Value("Text"));
  EXPECT_EQ(expected, chat.Value("Title"));
  EXPECT_EQ(expected, chat.Value("Color"));
  // The history text travels as a JSON array with one element per line, so the CR LF splits it in
  // two and each half has its own broken end replaced.
  EXPECT_EQ(std::vector<std::string>({expected, expected}), ParseJsonArray(ParseJsonObject(got[2]).Value("Text")));
  EXPECT_NE(std::string::npos, got[3].find(R"("Player":"a\u0001z\u2028")")) << got[3];
}

// Seat 10 is written as 0, which keeps one character per seat, and the given order is kept: {10,
// 5} becomes "05".
TEST_F(TablePackets, DealSeatsAreOneDigitEach) {
  EXPECT_EQ("1234567890", DealSeatsText({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ("", DealSeatsText({}));
  EXPECT_EQ("05", DealSeatsText({10, 5}));
}

}  // namespace
