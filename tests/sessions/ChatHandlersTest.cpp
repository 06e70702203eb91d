// The chat, lobby and information handlers of a player session, and the session's own tests of
// seats, permissions, duplicate addresses and suspensions, on real sessions without connections
// whose queues the tests read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/DateText.h"
#include "base/UnicodeText.h"
#include "sessions/HeldSeatLookup.h"
#include "sessions/SessionSweeps.h"
#include "sessions/Suspension.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "sessions/SessionsFixture.h"

namespace {

class ChatHandlers : public SessionsFixture {
 protected:
  // As the dispatch gets it from the client's JSON.
  TPacket Chat(const std::string& table, const std::string& type, const std::string& text) {
    return ParseJsonObject(R"({"Table":)" + JsonQuote(table) + R"(,"Type":)" + JsonQuote(type) + R"(,"Text":)" +
                           JsonQuote(text) + "}");
  }
  // The chat packets a session received, as parsed packets.
  static std::vector<TPacket> Received(TPlayerSession* s, const std::string& command) {
    std::vector<TPacket> out;
    for (const std::string& json : Drain(s)) {
      TPacket p = ParseJsonObject(json);
      if (p.Value("Command") == command) out.push_back(p);
    }
    return out;
  }
};

TEST_F(ChatHandlers, TableChatReachesTheTablesViewersWithTheRightColourAndTitle) {
  SysVars::ChatTitle->SetsValue("Yes");
  TestRingGame* ring = AddRing("Ring 1");
  ring->Seats[2].Player = "Ann";
  AddAccount("Ann")->SetTitle(" Pro ");
  AddAccount("Bob")->SetChatColor2("#123456");
  AddAccount("Cy");
  TPlayerSession* ann = AddSession("1", "Ann", 0);
  TPlayerSession* bob = AddSession("2", "Bob", 0);
  TPlayerSession* cy = AddSession("3", "Cy", 0);
  TPlayerSession* elsewhere = AddSession("4", "", 0);
  for (TPlayerSession* s : {ann, bob, cy}) s->OpenTable("Ring 1", "R");
  elsewhere->OpenTable("Ring 2", "R");

  struct Row {
    TPlayerSession* from;
    std::string text, arrives, color, title;
  };
  const std::string emoji = "\xF0\x9F\x98\x80";
  const Row rows[] = {
      {ann, "  hello   there  ", "hello there", "#0000FF", "Pro"},    // seated: the player colour
      {bob, "hi :)", "hi " + Utf8Char(0x1F60A), "#123456", ""},      // an observer: his own colour
      {cy, std::string(249, 'a') + emoji + std::string(50, 'b'), std::string(249, 'a') + emoji,
       SysVars::ChatColorObserver->sValue(), ""},                    // cut at 250 characters, the emoji whole
      // No override turns the rest of a line around, no hidden character splits a word; the
      // joiner of an emoji sequence stays.
      {bob, "pay \u202Eyob\u202C \u2066x\u2069 da\u200Brn\u00AD \U0001F468\u200D\U0001F469\u200F",
       "pay yob x darn \U0001F468\u200D\U0001F469", "#123456", ""},
  };
  for (const Row& r : rows) {
    r.from->ProcessChat(Chat("Ring 1", "R", r.text));
    for (TPlayerSession* viewer : {ann, bob, cy}) {
      std::vector<TPacket> lines = Received(viewer, "Chat");
      ASSERT_EQ(1u, lines.size()) << r.text;
      EXPECT_EQ(r.arrives, lines[0].Value("Text"));
      EXPECT_EQ(r.from->Player(), lines[0].Value("Player"));
      EXPECT_EQ(r.color, lines[0].Value("Color"));
      EXPECT_EQ(r.title, lines[0].Value("Title"));
    }
    EXPECT_TRUE(Drain(elsewhere).empty());
  }
  // Blanks only send nothing.
  ann->ProcessChat(Chat("Ring 1", "R", "    "));
  for (TPlayerSession* viewer : {ann, bob, cy}) EXPECT_TRUE(Drain(viewer).empty());
}

// A line whose player is logged out by another thread (the console, a new login elsewhere) after the
// handler read his login is not said: the table's viewers get nothing. The handler is held in its
// look at the player's seat.
TEST_F(ChatHandlers, ALineOvertakenByItsPlayersLogoutIsNotSaid) {
  CapturedLog log;
  auto* ring = new HeldSeatLookup("Ring 1");
  ASSERT_TRUE(RingGameList->AddKeyObject("Ring 1", ring));
  AddAccount("Ann");
  AddAccount("Bob");
  TPlayerSession* ann = AddSession("1", "Ann", 0);
  TPlayerSession* bob = AddSession("2", "Bob", 0);
  ASSERT_TRUE(ann->OpenObj());  // the logout takes it out of the list
  DXHold<TPlayerSession> keep(ann);
  for (TPlayerSession* s : {ann, bob}) s->OpenTable("Ring 1", "R");
  ring->HoldAndRun([&] { ann->ProcessChat(Chat("Ring 1", "R", "still here")); }, [&] { LogoutSession(*ann); });
  EXPECT_TRUE(Received(bob, "Chat").empty());
  EXPECT_TRUE(Received(ann, "Chat").empty());
  // Bob, logged in, is still heard.
  bob->ProcessChat(Chat("Ring 1", "R", "hello"));
  EXPECT_EQ(Received(bob, "Chat").size(), 1u);
}

TEST_F(ChatHandlers, TableChatIsTakenOnlyFromASessionThatHasTheTableOpen) {
  TestRingGame* ring = AddRing("Ring 1");
  ring->Seats[2].Player = "Ann";
  AddAccount("Ann");
  AddAccount("Eve");
  TPlayerSession* ann = AddSession("1", "Ann", 0);
  TPlayerSession* eve = AddSession("2", "Eve", 0);
  ann->OpenTable("Ring 1", "R");
  eve->OpenTable("Ring 2", "R");
  struct Row {
    TPlayerSession* from;
    std::string table, type;
  };
  const Row rows[] = {
      {eve, "Ring 1", "R"},  // never opened
      {eve, "ring 1", "R"},  // another spelling of it
      {eve, "Ring 2", "T"},  // open, but as a cash table
      {eve, "Cup - Table 1", "T"},
  };
  for (const Row& r : rows) {
    r.from->ProcessChat(Chat(r.table, r.type, "spoofed"));
    EXPECT_TRUE(Received(ann, "Chat").empty()) << r.table << " " << r.type;
    EXPECT_TRUE(Received(eve, "Chat").empty()) << r.table << " " << r.type;
  }
  // Opened, the same chat arrives; closed again, it is refused again.
  eve->OpenTable("Ring 1", "R");
  eve->ProcessChat(Chat("Ring 1", "R", "hello"));
  EXPECT_EQ(1u, Received(ann, "Chat").size());
  eve->CloseTable("Ring 1", "R");
  Drain(eve);
  eve->ProcessChat(Chat("Ring 1", "R", "gone"));
  EXPECT_TRUE(Received(ann, "Chat").empty());
}

TEST_F(ChatHandlers, SeatedAtATournamentTableByItsName) {
  TestTournament* cup = AddTournament("Cup");
  cup->AddTable();
  cup->AddTable().Seated = {"Ann"};
  TPlayerSession* ann = AddSession("1", "Ann", 0);
  struct Row {
    std::string table, type;
    bool seated;
  };
  const Row rows[] = {
      {"Cup - Table 2", "T", true},
      {"Cup - Table 1", "T", false},
      {"Cup - Table 3", "T", false},   // no such table
      {"Cup - Table 0", "T", false},
      {"Cup - Table x", "T", false},
      {"Mug - Table 2", "T", false},   // no such tournament
      {"Cup - Table 2", "R", false},   // no such cash game
  };
  for (const Row& r : rows) EXPECT_EQ(r.seated, ann->IsSeated(r.table, r.type)) << r.table << " " << r.type;
  // The tournament's chat permission decides at its tables.
  cup->Perm = "vip";
  TAccountData* account = AddAccount("Ann");
  EXPECT_EQ(LangVars::MessagePlayerChatPerm->Value(0), ann->AllowPlayerChat(*account, "Cup - Table 2", "T"));
  EXPECT_EQ("", ann->AllowPlayerChat(*account, "Nowhere", "R"));  // an unknown table allows chat
  account->AddPermission("vip", "test");
  EXPECT_EQ("", ann->AllowObserverChat(*account, "Cup - Table 1", "T"));
}

TEST_F(ChatHandlers, RefusalsAndTheFloodLine) {
  TestRingGame* ring = AddRing("Ring 1");
  ring->Perm = "vip";
  TAccountData* ann = AddAccount("Ann");
  TPlayerSession* s = AddSession("1", "Ann", 0);
  TPlayerSession* other = AddSession("2", "Bob", 0);
  AddAccount("Bob");
  s->OpenTable("Ring 1", "R");
  other->OpenTable("Ring 1", "R");
  auto message = [&] {
    std::vector<TPacket> m = Received(s, "Message");
    return m.size() == 1 ? m[0].Value("Text") + "|" + m[0].Value("Table") : std::string("none");
  };
  s->ProcessChat(Chat("Ring 1", "R", "hi"));
  EXPECT_EQ(LangVars::MessageObserverChatPerm->Value(0) + "|Ring 1", message());
  ring->Perm = "";
  ann->SetChat("9999-99-99 99:99");
  s->ProcessChat(Chat("Ring 1", "R", "hi"));
  EXPECT_EQ(LangVars::MessageChatDisabled->Value(0) + "|Ring 1", message());
  s->ProcessLobbyChat(Chat("", "", "hi"));
  EXPECT_EQ(LangVars::MessageChatDisabled->Value(0) + "|", message());
  // A suspension that ended a minute ago: chat as usual.
  ann->SetChat(DateTimeText(16, Now() - 1.0 / 1440));
  SysVars::TableChat->SetsValue("No");
  s->ProcessChat(Chat("Ring 1", "R", "hi"));
  EXPECT_EQ(LangVars::MessageTableChatDisabled->Value(0) + "|Ring 1", message());
  SysVars::TableChat->SetsValue("Yes");
  // With ChatFloodPenalty 0 the flood test is off.
  SysVars::ChatFloodMax->SetsValue("1");
  SysVars::ChatFloodPeriod->SetsValue("60");
  for (int i = 0; i < 3; ++i) s->ProcessChat(Chat("Ring 1", "R", "line"));
  EXPECT_EQ(3u, Received(other, "Chat").size());
  Drain(s);
  SysVars::ChatFloodPenalty->SetsValue("5");
  SetText(LangVars::ReservedSystem, 2, "Systeem");
  SetText(LangVars::MessageChatFlood, 2, "%1% spamt");
  other->SetLanguage(2);
  s->ProcessChat(Chat("Ring 1", "R", "one"));
  s->ProcessChat(Chat("Ring 1", "R", "two"));
  std::vector<TPacket> seen = Received(other, "Chat");
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("one", seen[0].Value("Text"));
  EXPECT_EQ("Ann spamt", seen[1].Value("Text"));  // the viewer's language
  EXPECT_EQ("Systeem", seen[1].Value("Player"));
  EXPECT_EQ(SysVars::ChatColorSystem->sValue(), seen[1].Value("Color"));
  // The flood started the penalty: the account's chat is suspended now.
  EXPECT_TRUE(ReadSuspension(ann->Chat(), "Chat", "Ann").Suspended);
}

TEST_F(ChatHandlers, SuspensionTexts) {
  TDateTime now = 0;
  ASSERT_TRUE(TryEncodeDateTime(2026, 5, 1, 12, 0, 30, 0, now));
  struct Row {
    std::string text;
    bool suspended, indefinite;
    int64_t days, hours, minutes;
  };
  const Row rows[] = {
      {"0000-00-00 00:00", false, false, 0, 0, 0},
      {"9999-99-99 99:99", true, true, 0, 0, 0},
      {"2026-05-01 12:01", true, false, 0, 0, 1},    // 30 seconds left: shown as one minute
      {"2026-05-01 12:00", false, false, 0, 0, 0},   // past
      {"2026-05-03 15:10", true, false, 2, 3, 9},
      {"soon", true, true, 0, 0, 0},                 // unreadable: indefinitely
      {"2026-02-30 10:00", true, true, 0, 0, 0},
      {"", false, false, 0, 0, 0},                   // never set
  };
  CapturedLog log;
  for (const Row& r : rows) {
    TSuspension s = ReadSuspension(r.text, "Suspend", "Ann", now);
    EXPECT_EQ(r.suspended, s.Suspended) << r.text;
    EXPECT_EQ(r.indefinite, s.Indefinite) << r.text;
    EXPECT_EQ(r.days, s.Days) << r.text;
    EXPECT_EQ(r.hours, s.Hours) << r.text;
    EXPECT_EQ(r.minutes, s.Minutes) << r.text;
  }
  ReadSuspension("soon", "Suspend", "Ann", now);
  EXPECT_EQ(2u, log.Errors().size()) << "each unreadable value is reported once";
}

TEST_F(ChatHandlers, DuplicateAddressesAndComputers) {
  struct Row {
    std::string mine, other;
    bool dupe;
  };
  const Row rows[] = {
      {"10.0.0.5", "10.0.0.5", true},
      {"10.0.0.5", "10.0.0.6", false},
      {"127.0.0.1", "127.0.0.1", false},
      {"127.4.5.6", "127.4.5.6", false},  // all of 127.0.0.0/8
      {"::1", "::1", false},
      {"0:0:0:0:0:0:0:1", "0:0:0:0:0:0:0:1", false},
      {"::ffff:127.0.0.1", "::ffff:127.0.0.1", false},
      {"::ffff:10.0.0.5", "10.0.0.5", true},  // one address in two spellings
      {"192.168.1.9", "192.168.1.9", false},  // whitelisted
  };
  SysVars::DupeIPWhitelist->SetsValue("10.9.*.*, 192.168.1.*");
  for (const Row& r : rows) {
    auto* me = new TPlayerSession(nullptr, "A", r.mine, "");
    auto* other = new TPlayerSession(nullptr, "B", r.other, "");
    other->SetPlayer("Bob");
    ASSERT_TRUE(PlayerSessions->AddKeyObject("A", me));
    ASSERT_TRUE(PlayerSessions->AddKeyObject("B", other));
    EXPECT_EQ(r.dupe, me->IsDupeIP()) << r.mine << " / " << r.other;
    other->SetPlayer("");  // a lurker at the address counts for nothing
    EXPECT_FALSE(me->IsDupeIP()) << r.mine;
    PlayerSessions->Clear(true);
  }
  TPlayerSession* me = AddSession("A", "", 0);
  TPlayerSession* other = AddSession("B", "Bob", 0);
  me->SetPC("ABCDEF01");
  other->SetPC("abcdef01");
  EXPECT_FALSE(me->IsDupePC());
  other->SetPC("ABCDEF01");
  EXPECT_TRUE(me->IsDupePC());
}

bool g_debugCalled = false;
std::string g_debugInfo;
bool DebugHook(const std::string& admin, const std::string& session, const std::string& info) {
  g_debugCalled = true;
  g_debugInfo = admin + "|" + session + "|" + info;
  return true;
}

TEST_F(ChatHandlers, DebugLinesGoOnOnlyAsAnArrayAndOnlyWithAConsole) {
  TPlayerSession* s = AddSession("7", "", 0);
  auto debug = [&](const std::string& info) {
    TPacket p = ParseJsonObject(R"({"AdminID":"A1"})");
    p.Add("Info", info);
    g_debugCalled = false;
    s->ProcessDebug(p);
  };
  debug(R"(["one","two"])");
  EXPECT_FALSE(g_debugCalled) << "no console: dropped";
  SetSessionHooks(nullptr, &DebugHook);
  debug(R"(["one", "t\u0077o\n"])");
  EXPECT_TRUE(g_debugCalled);
  EXPECT_EQ(R"(A1|7|["one","two\n"])", g_debugInfo);
  for (const char* bad : {R"({"a":1})", R"("text")", "[1,", "", "[\"a\"] x"}) {
    debug(bad);
    EXPECT_FALSE(g_debugCalled) << bad;
  }
  SetSessionHooks(nullptr, nullptr);
}

TEST_F(ChatHandlers, FaqAndNewsForPlayersAndLurkers) {
  TPlayerSession* lurker = AddSession("1", "", 0);
  TPlayerSession* player = AddSession("2", "Ann", 0);
  SysVars::AllowLurkers->SetsValue("No");
  lurker->ProcessFAQ({});
  EXPECT_TRUE(Drain(lurker).empty());
  player->ProcessFAQ({});
  std::vector<std::string> none = Drain(player);
  ASSERT_EQ(1u, none.size());
  EXPECT_EQ("Message", ParseJsonObject(none[0]).Value("Command"));
  EXPECT_EQ(LangVars::FAQNone->Value(0), ParseJsonObject(none[0]).Value("Text"));
  EXPECT_EQ(2u, ParseJsonObject(none[0]).size());
  SysVars::SiteNews->SetsValue("Line one\nLine two");
  player->ProcessNews({});
  EXPECT_EQ((std::vector<std::string>{R"({"Command":"News","Text":"Line one<br>Line two"})"}), Drain(player));
  SysVars::AllowLurkers->SetsValue("Yes");
  lurker->ProcessNews({});
  EXPECT_EQ(1u, Drain(lurker).size());
}

}  // namespace
