// The console session's queue, messages, rights and view gates, and the packet builders of the
// live views, in the test process.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "admin/AdminCommands.h"
#include "admin/Broadcasts.h"
#include "admin/TAdminSession.h"
#include "base/Json.h"

namespace {

std::vector<std::string> Drain(TAdminSession& s) {
  std::vector<std::string> out;
  for (std::string text = s.QueueNext(); !text.empty(); text = s.QueueNext()) out.push_back(text);
  return out;
}

TEST(AdminSession, QueueHoldsTenThousandAndCountsTheDropped) {
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  for (size_t i = 0; i < TAdminSession::kQueueMax + 5; ++i) s.QueueAdd("{\"N\":" + std::to_string(i) + "}");
  EXPECT_EQ(TAdminSession::kQueueMax, s.QueueCount());
  EXPECT_EQ(5u, s.QueueDropped());
  EXPECT_EQ("{\"N\":0}", s.QueueNext());  // first in, first out
  s.QueueClear();
  EXPECT_EQ(0u, s.QueueCount());
  EXPECT_EQ("", s.QueueNext());
  s.SendPacket(TPacket());  // an empty packet sends nothing
  EXPECT_EQ(0u, s.QueueCount());
}

TEST(AdminSession, AdminMessageSendsOneStringPerLine) {
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  const std::pair<std::string, std::string> cases[] = {
      {"One line", R"({"Command":"AdminMessage","Message":["One line"]})"},
      {"a\r\nb\nc\rd", R"({"Command":"AdminMessage","Message":["a","b","c","d"]})"},
      {"Head:\r\n\r\n<b>x</b> \"q\"", R"({"Command":"AdminMessage","Message":["Head:","","<b>x<\/b> \"q\""]})"},
      {"", R"({"Command":"AdminMessage","Message":[""]})"},
  };
  for (const auto& [text, json] : cases) {
    s.AdminMessage(text);
    EXPECT_EQ(json, s.QueueNext()) << text;
  }
}

TEST(AdminSession, RightsReadWriteAndCreatorTests) {
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  EXPECT_FALSE(s.AdminRead("logEvent"));
  s.SetRightsJson(R"({"logEvent":"ReadOnly","ConnIP":"ReadWrite","acctNonCreator":"ReadOnly","logError":""})");
  EXPECT_TRUE(s.AdminRead("logevent"));  // keys in any case
  EXPECT_FALSE(s.AdminWrite("logEvent"));
  EXPECT_TRUE(s.AdminWrite("connIP"));
  EXPECT_FALSE(s.AdminRead("logError"));  // an empty value is no right
  EXPECT_FALSE(s.AdminRead("sysAdminButton"));
  s.SetUserName("Maria");
  EXPECT_TRUE(s.CanWriteAcct("Maria"));  // her own accounts
  EXPECT_TRUE(s.CanReadAcct("Other"));
  EXPECT_FALSE(s.CanWriteAcct("Other"));
  EXPECT_FALSE(s.CanReadRing("Other"));
  s.SetUserName("Administrator");
  EXPECT_TRUE(s.AdminWrite("sysAdminButton"));
  EXPECT_TRUE(s.CanWriteTrny("Other"));
}

TEST(AdminSession, GatesDropUntilTheViewOpensAndHonourTheirRights) {
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Maria");
  s.SetRightsJson(R"({"logEvent":"ReadOnly"})");
  s.EventLogAdd("e1");
  s.ConnectionsUpdate("c1");
  EXPECT_TRUE(Drain(s).empty());
  s.EventsOk = true;
  s.ErrorsOk = true;
  s.ConnectionsOk = true;
  s.EventLogAdd("e2");
  s.ErrorLogAdd("x");  // no "logError"
  s.ConnectionsUpdate("c2");
  s.BlacklistUpdate("b");  // view not open
  EXPECT_EQ((std::vector<std::string>{"e2", "c2"}), Drain(s));
  s.OpenAllViews();
  s.SetUserName("Administrator");
  s.ErrorLogAdd("x2");
  s.EMailListsUpdate("m");
  EXPECT_EQ((std::vector<std::string>{"x2", "m"}), Drain(s));
}

// A view's full reply is built without its lock: an update meanwhile neither waits for the build
// (the live-view thread serves every console) nor overtakes the reply, which the page applies by
// clearing the grid first; a build that throws stops holding.
TEST(AdminSession, UpdatesDuringAViewBuildFollowItsReply) {
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Administrator");
  TPacket reply;
  reply.AddText("Command", "ConnectionsInit");
  for (bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "a second Init while open" : "the first Init");
    TAdminSession::ViewBuild build(s, s.ConnCS);
    std::thread gui([&] { s.ConnectionsUpdate("c1"); });  // would wait on the view's lock before
    gui.join();
    s.AccountsUpdate("a");  // another view, closed: dropped as ever
    EXPECT_TRUE(Drain(s).empty());
    build.End(s.ConnectionsOk, reply);
    s.ConnectionsUpdate("c2");
    EXPECT_EQ((std::vector<std::string>{reply.Json(), "c1", "c2"}), Drain(s));
  }
  try {
    TAdminSession::ViewBuild build(s, s.AcctCS);
    throw std::runtime_error("walk failed");
  } catch (const std::runtime_error&) {
  }
  s.AccountsOk = true;
  s.AccountsUpdate("a2");
  EXPECT_EQ((std::vector<std::string>{"a2"}), Drain(s));
}

TEST(AdminSession, CommandTableKnowsItsCommandsInAnyCaseAndNoOperations) {
  EXPECT_NE(nullptr, FindAdminCommand("AdminLogin"));
  EXPECT_NE(nullptr, FindAdminCommand("adminconnectionsinit"));
  EXPECT_EQ(FindAdminCommand("ConnectionsInit"), FindAdminCommand("CONNECTIONSINIT"));
  for (const char* name : {"KillDuplicates", "AccountsUpdate", "AdminRead", "QueueAdd", "", "Admin Login"})
    EXPECT_EQ(nullptr, FindAdminCommand(name)) << name;
}

TEST(AdminBroadcasts, WatchedGamePacketsReadTheGamesLines) {
  EXPECT_EQ(R"({"Command":"RingGamesPlaying","Table":"T1","Count":2,"Players":["Ann","Bob"],"Chips":[10.5,0],"Nets":[-2,3]})",
            BuildRingGamesPlayingPacket("T1", "Count=2\r\nPlayer1=Ann\r\nChips1=10.5\r\nNet1=-2\r\nPlayer2=Bob\r\n"
                                              "Chips2=x\r\nNet2=3\r\n")
                .Json());
  // A missing or broken count is none.
  EXPECT_EQ(R"({"Command":"RingGamesPlaying","Table":"T1","Count":0,"Players":[],"Chips":[],"Nets":[]})",
            BuildRingGamesPlayingPacket("T1", "Count=abc\r\nPlayer1=Ann").Json());
  EXPECT_EQ(R"({"Command":"RingGamesWaiting","Table":"T1","Count":2,"Players":["Ann","Bob"]})",
            BuildRingGamesWaitingPacket("T1", "Ann=1\r\nBob=2\r\n").Json());
  EXPECT_EQ(R"({"Command":"TournamentsWaiting","Table":"G","Count":1,"Players":["Cy"]})",
            BuildTournamentsWaitingPacket("G", "Cy=x").Json());
  EXPECT_EQ(R"({"Command":"TournamentsPlaying","Table":"G","Count":1,"Players":["Cy"],"NoShows":["No"],"Tables":["2"],"Chips":["1500"],"Ranks":["0"]})",
            BuildTournamentsPlayingPacket("G", "Count=1\nPlayer1=Cy\nNoShow1=No\nTable1=2\nChips1=1500\nRank1=0").Json());
}

}  // namespace
