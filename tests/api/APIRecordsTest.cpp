// The blacklist, connection and log commands of the API against the real server binary, each in
// text and JSON with the exact replies and error paths.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "api/ApiServer.h"
#include "support/DbFiles.h"
#include "support/LogFiles.h"

namespace {

// Requests go to a started server through `api.Api`, where a third argument of true asks for the
// JSON form, and the whole reply is compared, so field order, line ends and number or string types
// all count. Err and JErr give the expected error replies of the two forms. Every test builds its
// own ApiServer, so no entries, sessions or files carry over between them. The first two also stop
// the server and then read what it left on disk, while the log test works the other way round and
// writes its files before the start.
const std::string kRecordsOk = "Result=Ok\r\n";

// A file of the data folder with a byte-order mark and these lines, each ending CR LF.
void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  // An ofstream creates no folders, and the log test writes before the server has started; for a
  // folder that already exists this does nothing.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Binary mode keeps the CR LF pairs as written on platforms that translate line ends in text
  // mode.
  std::ofstream f(path, std::ios::binary);
  f << "\xEF\xBB\xBF";
  for (const std::string& l : lines) f << l << "\r\n";
}

// The ID of the n-th (from 1) blacklist entry.
std::string BlacklistId(ApiServer& api, int n) {
  // The reply stays in a named string because the match results point into it; the ID is copied
  // out before it goes.
  const std::string list = api.Api("BlacklistList", "Fields=id");
  std::smatch m;
  // The CR LF after the eight digits rejects a longer ID, and without a match the function returns
  // an empty string, which the caller asserts against.
  const std::regex re("ID" + std::to_string(n) + "=([0-9A-F]{8})\r\n");
  return std::regex_search(list, m, re) ? m[1].str() : std::string();
}

// One entry is added, edited and deleted while a second is added, so the calls build on each other
// and must keep their order.
TEST(APIRecords, BlacklistCommands) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  EXPECT_EQ(api.Api("BlacklistAdd", "Note=only"), Err("No blacklist parameters specified"));
  // A Player of nothing but spaces counts as not given, and a Note alone does not make an entry.
  EXPECT_EQ(api.Api("BlacklistAdd", "Player=%20%20&Note=only", true), JErr("No blacklist parameters specified"));
  // The reply below shows what is stored: " mallory " loses its outer spaces, ANY becomes Any, and
  // %7C arrives as a bar.
  EXPECT_EQ(api.Api("BlacklistAdd", "Date=2026-01-02%2003:04&Player=%20mallory%20&Match=ANY&Note=a%7Cb"), "Result=Ok");
  const std::string id = BlacklistId(api, 1);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(api.Api("BlacklistGet", "ID=" + id),
            kRecordsOk + "ID=" + id + "\r\nDate=2026-01-02 03:04\r\nPlayer=mallory\r\nIP=\r\nPC=\r\nMatch=Any\r\nNote=a|b\r\n");
  // Only Match and IP are sent, so date, player and note must come back unchanged; a Match that is
  // no known word is kept as typed, here xyz.
  EXPECT_EQ(api.Api("BlacklistEdit", "ID=" + id + "&Match=xyz&IP=10.0.0.*", true), "{\"Result\":\"Ok\"}");
  EXPECT_EQ(api.Api("BlacklistGet", "ID=" + id, true),
            "{\"Result\":\"Ok\",\"ID\":\"" + id +
                "\",\"Date\":\"2026-01-02 03:04\",\"Player\":\"mallory\",\"IP\":\"10.0.0.*\",\"PC\":\"\","
                "\"Match\":\"xyz\",\"Note\":\"a|b\"}");
  EXPECT_EQ(api.Api("BlacklistList", "Fields=player,match"),
            kRecordsOk + "Count=1\r\nPlayer1=mallory\r\nMatch1=xyz\r\n");
  EXPECT_EQ(api.Api("BlacklistList", "Fields=player,match", true),
            "{\"Result\":\"Ok\",\"Count\":1,\"Player\":[\"mallory\"],\"Match\":[\"xyz\"]}");
  // An ID that matches no entry and an ID left out get the same error.
  for (const char* command : {"BlacklistGet", "BlacklistEdit", "BlacklistDelete"}) {
    EXPECT_EQ(api.Api(command, "ID=00000000"), Err("Invalid ID")) << command;
    EXPECT_EQ(api.Api(command, "", true), JErr("Invalid ID")) << command;
  }
  EXPECT_EQ(api.Api("BlacklistAdd", "PC=ABCD&Match=all"), "Result=Ok");
  EXPECT_EQ(api.Api("BlacklistDelete", "ID=" + id), "Result=Ok");
  // The numbers in the keys are list positions, not identities: with mallory's entry gone, the
  // second one is now PC1.
  EXPECT_EQ(api.Api("BlacklistList", "Fields=pc,match"), kRecordsOk + "Count=1\r\nPC1=ABCD\r\nMatch1=All\r\n");
  ASSERT_EQ(api.Stop(), 0);
  // The list reached Blacklist.db whole.
  EXPECT_EQ(ReadTextPairs(api.Data() + "Blacklist.db", "SELECT PC, Match FROM Blacklist"),
            (std::map<std::string, std::string>{{"ABCD", "All"}}));
}

// Two sessions are needed, one with a player name and one without, because the replies and the log
// lines differ between them.
TEST(APIRecords, ConnectionCommands) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  EXPECT_EQ(api.Api("ConnectionsMessage", "SessionID=*&Message=hi"), "Result=Ok") << "no sessions is no error";
  auto alice = api.LogIn("alice", "pw-a");
  ASSERT_TRUE(alice);
  auto guest = api.LogIn("", "");
  ASSERT_TRUE(guest);
  // The fields are asked for in another order than the reply gives them: Status, Player, Lang, PC.
  const std::string list = api.Api("ConnectionsList", "Fields=player,pc,lang,status");
  // The optional name lets alice be listed first or second, as the order of the two sessions is
  // not fixed here.
  EXPECT_TRUE(std::regex_match(list, std::regex("Result=Ok\r\nConnections=2\r\n"
                                                "(Status1=Ok\r\nPlayer1=(alice)?\r\nLang1=0\r\nPC1=0000ABCD\r\n)"
                                                "(Status2=Ok\r\nPlayer2=(alice)?\r\nLang2=0\r\nPC2=0000ABCD\r\n)")))
      << list;
  // Times and packet counts change from run to run, so only their shape is matched; Lang and the
  // counts must be bare numbers, without quotes.
  const std::string json = api.Api("ConnectionsGet", "SessionID=" + alice->id, true);
  EXPECT_TRUE(std::regex_match(
      json, std::regex("\\{\"Result\":\"Ok\",\"SessionID\":\"" + alice->id +
                       "\",\"Status\":\"Ok\",\"Player\":\"alice\",\"Lang\":0,\"PC\":\"0000ABCD\",\"IP\":\"127.0.0.1\","
                       "\"Proxy\":\"\",\"Connect\":\"[0-9-]{10} [0-9:]{5}\",\"Login\":\"[0-9-]{10} [0-9:]{5}\","
                       "\"LastAction\":\"[0-9-]{10} [0-9:]{5}\",\"PacketsIn\":[0-9]+,\"PacketsOut\":[0-9]+\\}")))
      << json;
  for (const char* command : {"ConnectionsGet", "ConnectionsTerminate"}) {
    EXPECT_EQ(api.Api(command, "SessionID=nope"), Err("SessionID not found")) << command;
    EXPECT_EQ(api.Api(command, "", true), JErr("SessionID not found")) << command;
  }
  EXPECT_EQ(api.Api("ConnectionsMessage", "SessionID=*&Message=%20"), Err("No message specified"));
  EXPECT_EQ(api.Api("ConnectionsMessage", "SessionID=nope&Message=x", true), JErr("SessionID not found"));
  EXPECT_EQ(api.Api("ConnectionsMessage", "SessionID=" + alice->id + "&Message=Closing%20soon"), "Result=Ok");
  EXPECT_EQ(alice->Until([](const TPacket& p) { return p.Value("Command") == "Message"; }).Value("Text"),
            "Closing soon");
  EXPECT_EQ(api.Api("ConnectionsTerminate", "SessionID=" + alice->id), "Result=Ok");
  // The "Closing soon" message was taken by the wait above, so the next Message is the termination
  // notice.
  EXPECT_EQ(alice->Until([](const TPacket& p) { return p.Value("Command") == "Message"; }).Value("Text"),
            "Connection terminated by Administrator");
  EXPECT_TRUE(alice->ws.WaitClosed(30000));
  EXPECT_EQ(api.Api("ConnectionsTerminate", "SessionID=" + guest->id, true), "{\"Result\":\"Ok\"}");
  // A connected session goes once its notice is out (a second's grace on its own thread).
  std::string left;
  // The list is asked for up to 300 times with 100 ms before each repeat, about 30 seconds of
  // waiting at most; the last reply is kept so that a failure shows it.
  for (int i = 0; i < 300 && left != kRecordsOk + "Connections=0\r\n"; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    left = api.Api("ConnectionsList", "");
  }
  EXPECT_EQ(left, kRecordsOk + "Connections=0\r\n");
  ASSERT_EQ(api.Stop(), 0);
  const std::string events = ReadFileBytes(api.EventLog());
  EXPECT_NE(events.find("alice logged out session " + alice->id + ", PC 0000ABCD"), std::string::npos);
  // A session without a player name is logged under its IP address instead.
  EXPECT_NE(events.find("127.0.0.1 logged out session " + guest->id), std::string::npos);
}

// The files carry past dates and known lines, so what the server logs during the run cannot change
// the expected replies.
TEST(APIRecords, LogReadersPageListAndRefuse) {
  ApiServer api;
  const std::string logs = api.Data() + "Logs/";
  WriteLines(logs + "EventLog2020-01-01.txt", {"e1", "e2", "e3", "e4"});
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("line " + std::to_string(i));
  WriteLines(logs + "ErrorLog2020-01-01.txt", ten);
  // These lines are JSON themselves: the text reply repeats them as they are, while the JSON reply
  // holds them as objects in Data, not as quoted strings.
  WriteLines(logs + "Callback2020-01-01.txt", {R"({"Event":"Login","Player":"a"})", R"({"Event":"Timer"})"});
  WriteLines(logs + "LobbyChat2020-01-01.txt", {"chat"});
  WriteLines(logs + "LobbyChat2020-01-02.txt", {"chat"});
  // The %2F is literally part of the file name and stands for the slash in A/B, which is how the
  // list shows the name and how the request gives it.
  WriteLines(api.Data() + "HandHistory/HH2020-01-01 A%2FB.txt", {"Hand #1", "Seat 1"});
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const struct {
    std::string Command, Params, Text, Json;
  } cases[] = {
      {"LogsEvent", "Date=2020-01-01&Start=-10", kRecordsOk + "Start=0\r\nCount=4\r\ne1\r\ne2\r\ne3\r\ne4\r\n",
       R"({"Result":"Ok","Start":0,"Count":4,"Data":["e1","e2","e3","e4"]})"},
      {"LogsEvent", "Date=2020-01-01&Start=100", kRecordsOk + "Start=100\r\nCount=0\r\n",
       R"({"Result":"Ok","Start":100,"Count":0,"Data":[]})"},
      {"LogsEvent", "Date=2020-01-01&Start=-2&Count=2", kRecordsOk + "Start=2\r\nCount=2\r\ne3\r\ne4\r\n",
       R"({"Result":"Ok","Start":2,"Count":2,"Data":["e3","e4"]})"},
      {"LogsEvent", "Date=1999-01-01", Err("Event log file not found"), JErr("Event log file not found")},
      {"LogsEvent", "Date=../../etc/passwd", Err("Event log file not found"), JErr("Event log file not found")},
      {"LogsError", "Date=2020-01-01&Start=2&Count=2", kRecordsOk + "Start=2\r\nCount=2\r\nline 3\r\nline 4\r\n",
       R"({"Result":"Ok","Start":2,"Count":2,"Data":["line 3","line 4"]})"},
      {"LogsError", "Date=1999-01-01", Err("Error log file not found"), JErr("Error log file not found")},
      {"LogsCallback", "Date=2020-01-01",
       kRecordsOk + "Start=0\r\nCount=2\r\n" + R"({"Event":"Login","Player":"a"})" + "\r\n" + R"({"Event":"Timer"})" + "\r\n",
       R"({"Result":"Ok","Start":0,"Count":2,"Data":[{"Event":"Login","Player":"a"},{"Event":"Timer"}]})"},
      {"LogsCallback", "Date=1999-01-01", Err("Callback log file not found"), JErr("Callback log file not found")},
      {"LogsLobbyChat", "", kRecordsOk + "Files=2\r\nDate1=2020-01-01\r\nDate2=2020-01-02\r\n",
       R"({"Result":"Ok","Files":2,"Date":["2020-01-01","2020-01-02"]})"},
      {"LogsLobbyChat", "Date=1999-01-01", Err("Lobby chat log file not found"), JErr("Lobby chat log file not found")},
      {"LogsHandHistory", "", kRecordsOk + "Files=1\r\nDate1=2020-01-01\r\nName1=A/B\r\n",
       R"({"Result":"Ok","Files":1,"Date":["2020-01-01"],"Name":["A\/B"]})"},
      {"LogsHandHistory", "Date=2020-01-01&Name=A/B&Count=1", kRecordsOk + "Start=0\r\nCount=1\r\nHand #1\r\n",
       R"({"Result":"Ok","Start":0,"Count":1,"Data":["Hand #1"]})"},
      {"LogsHandHistory", "Date=2020-01-01&Name=C", Err("Hand history file not found"),
       JErr("Hand history file not found")},
      {"LogsHandHistory", "Hand=123", Err("Hand not found in cache"), JErr("Hand not found in cache")},
  };
  // Reading changes nothing, so the same request can be sent twice, once for each form; the trace
  // names the failing row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command + " " + c.Params);
    EXPECT_EQ(api.Api(c.Command, c.Params), c.Text);
    EXPECT_EQ(api.Api(c.Command, c.Params, true), c.Json);
  }
}

}  // namespace
