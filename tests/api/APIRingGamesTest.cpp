// The cash-table commands of the API against the real server binary: tables made, changed, opened,
// paused and closed through the API alone, each request in text and in JSON with the exact replies;
// players seated at a table that is ejected from and closed keep every chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "api/ApiServer.h"
#include "support/DbFiles.h"
#include "support/StoredTotals.h"
#include "support/TempDir.h"
#include "support/Waits.h"

namespace {

// Long enough for seated players and a closing table on a loaded machine.
constexpr int kWaitMs = 60000;

const std::string kResultOk = "Result=Ok";
const std::string kJOk = "{\"Result\":\"Ok\"}";

std::string Status(ApiServer& api, const std::string& table) {
  const std::string reply = api.Api("RingGamesList", "Fields=Name,Status");
  const std::string key = "Name1=" + table + "\r\nStatus1=";
  const size_t at = reply.find(key);
  return at == std::string::npos ? reply : reply.substr(at + key.size(), reply.find("\r\n", at + key.size()) - at - key.size());
}

std::string StoredRows(ApiServer& api) {
  std::string ids;
  for (const auto& [id, json] : ReadTextPairs(api.Data() + "RingGames.db", "SELECT GameID, Settings FROM Games"))
    ids += id + ";";
  return ids;
}

TEST(APIRingGames, TablesAreMadeEditedAndDeletedThroughTheCashTableRules) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  RunSteps(api, {
      {"RingGamesAdd", "Seats=6", Err("No table name specified"), JErr("No table name specified")},
      {"RingGamesAdd", "Name=Low&Seats=11", Err("Seat count must be from 2 to 10"), JErr("Seat count must be from 2 to 10")},
      {"RingGamesAdd", "Name=Low&Seats=6&BuyInMin=40&BuyInMax=200&BuyInDef=50&Description=Six%20seats", kResultOk,
       JErr("Ring game already exists")},
      {"RingGamesAdd", "Name=LOW", Err("Ring game already exists"), JErr("Ring game already exists")},
      {"RingGamesAdd", "Name=High&SmallBlind=5&BigBlind=10&BuyInMin=400&BuyInMax=2000&BuyInDef=500", kResultOk,
       JErr("Ring game already exists")},
      {"RingGamesList", "Fields=Name,Status,Seats,Description",
       "Result=Ok\r\nRingGames=2\r\nName1=High\r\nStatus1=Offline\r\nDescription1=\r\nSeats1=9\r\nName2=Low\r\n"
       "Status2=Offline\r\nDescription2=Six seats\r\nSeats2=6\r\n",
       "{\"Result\":\"Ok\",\"RingGames\":2,\"Name\":[\"High\",\"Low\"],\"Status\":[\"Offline\",\"Offline\"],"
       "\"Description\":[\"\",\"Six seats\"],\"Seats\":[9,6]}"},
      {"RingGamesList", "Fields=name, seats", "Result=Ok\r\nRingGames=2\r\nName1=High\r\nName2=Low\r\n",
       "{\"Result\":\"Ok\",\"RingGames\":2,\"Name\":[\"High\",\"Low\"]}"},
      {"RingGamesEdit", "Name=nothing&Seats=4", Err("Ring game not found"), JErr("Ring game not found")},
      {"RingGamesEdit", "Name=low&NewName=high", Err("Ring game already exists"), JErr("Ring game already exists")},
      {"RingGamesEdit", "Name=low&Seats=1", Err("Seat count must be from 2 to 10"), JErr("Seat count must be from 2 to 10")},
      {"RingGamesEdit", "Name=low&Seats=4", kResultOk, kJOk},
      {"RingGamesEdit", "Name=low&NewName=Small", kResultOk, JErr("Ring game not found")},
      {"RingGamesDelete", "Name=nothing", Err("Ring game not found"), JErr("Ring game not found")},
      {"RingGamesDelete", "Name=high", kResultOk, JErr("Ring game not found")},
      // A name that is no property is refused, named; a stored key with the API's name of it.
      {"RingGamesAdd", "Name=Odd&Seatz=6", Err("Unknown parameter: Seatz"), JErr("Unknown parameter: Seatz")},
      {"RingGamesEdit", "Name=small&GameID=Tiny", Err("Unknown parameter: GameID (the API's name is Name)"),
       JErr("Unknown parameter: GameID (the API's name is Name)")},
  });
  // The rename took the table's row with it; the delete took the other.
  EXPECT_EQ(StoredRows(api), "Small;");
  const std::string get = api.Api("RingGamesGet", "Name=small");
  EXPECT_EQ(get.rfind("Result=Ok\r\nName=Small\r\nStatus=Offline\r\nCreator=\r\nDescription=Six seats\r\n", 0), 0u)
      << get;
  EXPECT_NE(get.find("\r\nSeats=4\r\n"), std::string::npos) << get;
  EXPECT_NE(get.find("\r\nBuyInDef=50\r\n"), std::string::npos) << get;
  EXPECT_NE(get.find("\r\nNote=\r\n"), std::string::npos) << get;
  const std::string json = api.Api("RingGamesGet", "Name=small", true);
  EXPECT_EQ(json.rfind("{\"Result\":\"Ok\",\"Name\":\"Small\",\"Status\":\"Offline\",", 0), 0u) << json;
  EXPECT_NE(json.find(",\"Seats\":4,"), std::string::npos) << json;
  EXPECT_EQ(api.Api("RingGamesGet", "Name=High"), Err("Ring game not found"));
  // A restart reads the tables back as the API left them.
  ASSERT_EQ(api.Stop(), 0);
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  EXPECT_EQ(api.Api("RingGamesList", "Fields=Name,Seats"), "Result=Ok\r\nRingGames=1\r\nName1=Small\r\nSeats1=4\r\n");
  const std::string events = ReadFileBytes(api.EventLog());
  EXPECT_NE(events.find("Small created from Low (*API*)"), std::string::npos);
  EXPECT_NE(events.find("Low edited (*API*)"), std::string::npos);
  EXPECT_NE(events.find("High deleted (*API*)"), std::string::npos);
}

TEST(APIRingGames, StateCommandsFollowTheTableAndSeatedPlayersKeepTheirChips) {
  std::vector<PresetAccount> accounts = ApiServer::DefaultAccounts();
  accounts.push_back({"carol", "pw-c", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(70)); }});
  ApiServer api({{"AllowDupePCs", "Yes"}, {"AllowDupeIPs", "Yes"}}, accounts);
  api.SetEnv("CARDHALL_GAME_SPEED", "20");
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const StoredTotals before = ReadStoredTotals(api.Accounts(), true);
  ASSERT_EQ(api.Api("RingGamesAdd", "Name=Open&Seats=6&BuyInMin=20&BuyInMax=200&BuyInDef=30&PrimaryCurrency=No&TurnClock=10&TurnWarning=5&TimeBank=0&DisconBank=0"), kResultOk);
  RunSteps(api, {
      {"RingGamesOnline", "Name=Open", Err("Secondary currency setting not enabled"),
       JErr("Secondary currency setting not enabled")},
      {"RingGamesEdit", "Name=Open&PrimaryCurrency=Yes", kResultOk, kJOk},
      {"RingGamesPause", "Name=Open", Err("Ring game is not running"), JErr("Ring game is not running")},
      {"RingGamesOffline", "Name=Open", Err("Ring game is already offline"), JErr("Ring game is already offline")},
      {"RingGamesOnline", "Name=Nothing", Err("Ring game not found"), JErr("Ring game not found")},
      {"RingGamesOnline", "Name=open", kResultOk, JErr("Ring game is already running")},
      {"RingGamesEdit", "Name=Open&Seats=4", Err("Ring game is online"), JErr("Ring game is online")},
      {"RingGamesDelete", "Name=Open", Err("Ring game is online"), JErr("Ring game is online")},
      {"RingGamesResume", "Name=Open", Err("Ring game is not paused"), JErr("Ring game is not paused")},
      {"RingGamesMessage", "Name=Open&Message=%20", Err("Message parameter missing"), JErr("Message parameter missing")},
      {"RingGamesMessage", "Name=Nothing&Message=hi", Err("Ring game not found"), JErr("Ring game not found")},
      {"RingGamesMessage", "Name=*&Message=hi", kResultOk, kJOk},
      {"RingGamesEject", "Name=Open&Player=%20", Err("Missing Player parameter"), JErr("Missing Player parameter")},
      {"RingGamesEject", "Name=Nothing&Player=alice", Err("Ring game not found"), JErr("Ring game not found")},
      {"RingGamesEject", "Name=Open&Player=alice", Err("Player not found"), JErr("Player not found")},
      {"RingGamesOpen", "Name=Open", Err("No player specified"), JErr("No player specified")},
      {"RingGamesOpen", "Name=Open&Player=bob", Err("Player bob not logged in"), JErr("Player bob not logged in")},
      {"RingGamesPlaying", "Name=Open", "Result=Ok\r\nCount=0\r\n",
       "{\"Result\":\"Ok\",\"Count\":0,\"Player\":[],\"Seat\":[],\"Chips\":[],\"Net\":[],\"Away\":[]}"},
      {"RingGamesWaiting", "Name=Open", "Result=Ok\r\nCount=0\r\n", "{\"Result\":\"Ok\",\"Count\":0,\"Wait\":[]}"},
      {"RingGamesWaiting", "Name=Nothing", Err("Ring game not found"), JErr("Ring game not found")},
  });

  // The API opens the table in alice's client; she, bob and carol sit down and play.
  auto alice = api.LogIn("alice", "pw-a");
  auto bob = api.LogIn("bob", "pw-b");
  auto carol = api.LogIn("carol", "pw-c");
  ASSERT_TRUE(alice);
  ASSERT_TRUE(bob);
  ASSERT_TRUE(carol);
  ASSERT_EQ(api.Api("RingGamesOpen", "Name=open&Player=alice"), kResultOk);
  const TPacket open = alice->UntilCommand("OpenTable");
  EXPECT_EQ(open.Value("Table"), "Open");
  EXPECT_EQ(open.Value("Type"), "R");
  int seat = 0;
  auto sit = [&](PlayerClient& p) {
    p.Send("OpenTable", R"("Table":"Open","Type":"R","Password":"")");
    p.Send("RequestSeat", R"("Table":"Open","Type":"R","Password":"","Seat":")" + std::to_string(++seat) + "\"");
    ASSERT_EQ(p.UntilCommand("Invite").Value("Table"), "Open");
    p.Send("RSVP", R"("Table":"Open","Type":"R","AutoRebuy":"No","BuyIn":"30")");
  };
  // Carol sits only once the first hand is dealt, so that it is alice's and bob's alone: bob, on
  // the button, acts first and folds when ejected (or when his clock runs out), and the next hand
  // is alice's and carol's. Three in the first hand would leave alice or carol sat out by a turn
  // that timed out, and nobody to deal to after bob. Each seat is taken with the game clock held:
  // at this speed a reserved seat's invite seconds are a moment of real time; and it stays held from
  // carol's seat until bob is ejected, as the sat-out minutes that would free bob's seat are half a
  // real minute.
  auto seated = [&](const std::string& count) {
    return WaitUntil(
        [&] { return api.Api("RingGamesPlaying", "Name=Open").find("Count=" + count + "\r\n") != std::string::npos; },
        kWaitMs);
  };
  ASSERT_TRUE(api.Server().HoldClock(true));
  sit(*alice);
  sit(*bob);
  ASSERT_TRUE(seated("2"));
  ASSERT_TRUE(api.Server().HoldClock(false));
  ASSERT_FALSE(alice->UntilCommand("Deal").empty()) << "no hand was dealt";
  ASSERT_TRUE(api.Server().HoldClock(true));
  sit(*carol);
  ASSERT_TRUE(seated("3"));
  const std::string playing = api.Api("RingGamesPlaying", "Name=Open");
  EXPECT_NE(playing.find("Player1=alice\r\nSeat1=1\r\nChips1="), std::string::npos) << playing;
  EXPECT_NE(playing.find("Player3=carol\r\nSeat3=3\r\n"), std::string::npos) << playing;
  const std::string playingJson = api.Api("RingGamesPlaying", "Name=Open", true);
  EXPECT_EQ(playingJson.rfind("{\"Result\":\"Ok\",\"Count\":3,\"Player\":[\"alice\",\"bob\",\"carol\"],\"Seat\":[1,2,3],", 0),
            0u)
      << playingJson;

  RunSteps(api, {
      {"RingGamesPause", "Name=Open", kResultOk, JErr("Ring game is already paused")},
      {"RingGamesStart", "Name=Open", Err("Ring game is not in wait mode"), JErr("Ring game is not in wait mode")},
      {"RingGamesResume", "Name=Open", kResultOk, JErr("Ring game is not paused")},
  });
  // Bob leaves his seat by the table's thread, his chips back on his account; the others play on.
  ASSERT_EQ(api.Api("RingGamesEject", "Name=Open&Player=BOB"), kResultOk);
  ASSERT_TRUE(seated("2"));
  ASSERT_TRUE(api.Server().HoldClock(false));
  ASSERT_FALSE(alice->UntilCommand("Deal").empty()) << "no hand was dealt after the ejection";
  // Closing after the hand leaves the hand to end (nobody acts: it waits on the turn clock), and
  // closing now hurries it.
  RunSteps(api, {{"RingGamesOffline", "Name=Open", kResultOk, JErr("Ring game is already closing after current hand")}});
  EXPECT_EQ(api.Api("RingGamesOffline", "Name=Open&Now=YES"), kResultOk);
  ASSERT_TRUE(WaitUntil([&] { return Status(api, "Open") == "Offline"; }, kWaitMs)) << Status(api, "Open");
  EXPECT_EQ(api.Api("RingGamesPlaying", "Name=Open"), "Result=Ok\r\nCount=0\r\n");
  EXPECT_EQ(api.Api("RingGamesDelete", "Name=Open"), kResultOk);
  ASSERT_EQ(api.Stop(), 0);
  const StoredTotals after = ReadStoredTotals(api.Accounts(), true);
  EXPECT_TRUE(after.AllParsed);
  EXPECT_EQ(MoneyText(after.Total()), MoneyText(before.Total()));
}

// A full table's waiting list, read in its order and left through the API; nobody's money moves
// for a place on the list.
TEST(APIRingGames, AFullTablesWaitingListIsReadInOrderAndLeftThroughTheApi) {
  std::vector<PresetAccount> accounts = ApiServer::DefaultAccounts();
  accounts.push_back({"carol", "pw-c", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(70)); }});
  accounts.push_back({"dave", "pw-d", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(60)); }});
  ApiServer api({{"AllowDupePCs", "Yes"}, {"AllowDupeIPs", "Yes"}}, accounts);
  api.SetEnv("CARDHALL_GAME_SPEED", "20");
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const StoredTotals before = ReadStoredTotals(api.Accounts(), true);
  ASSERT_EQ(api.Api("RingGamesAdd", "Name=Pair&Seats=2&BuyInMin=20&BuyInMax=200&BuyInDef=30&TurnClock=10&TurnWarning=5&TimeBank=0&DisconBank=0"), kResultOk);
  ASSERT_EQ(api.Api("RingGamesOnline", "Name=Pair"), kResultOk);
  auto alice = api.LogIn("alice", "pw-a");
  auto bob = api.LogIn("bob", "pw-b");
  auto carol = api.LogIn("carol", "pw-c");
  auto dave = api.LogIn("dave", "pw-d");
  ASSERT_TRUE(alice && bob && carol && dave);
  int seat = 0;
  // The seats are taken, and the list worked, with the game clock held: at this speed a reserved
  // seat's invite seconds are a moment of real time, and the sat-out minutes that would free a seat
  // (nobody answers a turn here) half a real minute.
  ASSERT_TRUE(api.Server().HoldClock(true));
  for (auto* p : {alice.get(), bob.get()}) {
    p->Send("OpenTable", R"("Table":"Pair","Type":"R","Password":"")");
    p->Send("RequestSeat", R"("Table":"Pair","Type":"R","Password":"","Seat":")" + std::to_string(++seat) + "\"");
    ASSERT_EQ(p->UntilCommand("Invite").Value("Table"), "Pair");
    p->Send("RSVP", R"("Table":"Pair","Type":"R","AutoRebuy":"No","BuyIn":"30")");
  }
  ASSERT_TRUE(WaitUntil([&] { return api.Api("RingGamesPlaying", "Name=Pair").find("Count=2\r\n") != std::string::npos; }));
  // Both join the list of the full table, carol first.
  auto waitCount = [&](const std::string& count) {
    return WaitUntil([&] { return api.Api("RingGamesWaiting", "Name=Pair").rfind("Result=Ok\r\nCount=" + count + "\r\n", 0) == 0; });
  };
  carol->Send("Register", R"("Table":"Pair","Type":"R","Password":"")");
  ASSERT_TRUE(waitCount("1")) << api.Api("RingGamesWaiting", "Name=Pair");
  dave->Send("Register", R"("Table":"Pair","Type":"R","Password":"")");
  ASSERT_TRUE(waitCount("2")) << api.Api("RingGamesWaiting", "Name=Pair");
  RunSteps(api, {
      {"RingGamesWaiting", "Name=pair", "Result=Ok\r\nCount=2\r\nWait1=carol\r\nWait2=dave\r\n",
       "{\"Result\":\"Ok\",\"Count\":2,\"Wait\":[\"carol\",\"dave\"]}"},
      {"RingGamesEject", "Name=Pair&Player=erin", Err("Player not found"), JErr("Player not found")},
  });
  // A waiting player ejected leaves the list only; the seated players play on.
  ASSERT_EQ(api.Api("RingGamesEject", "Name=Pair&Player=CAROL"), kResultOk);
  ASSERT_TRUE(waitCount("1")) << api.Api("RingGamesWaiting", "Name=Pair");
  EXPECT_EQ(api.Api("RingGamesWaiting", "Name=Pair", true), "{\"Result\":\"Ok\",\"Count\":1,\"Wait\":[\"dave\"]}");
  EXPECT_NE(api.Api("RingGamesPlaying", "Name=Pair").find("Count=2\r\n"), std::string::npos);
  EXPECT_NE(api.Api("AccountsGet", "Player=carol").find("\r\nBalance=70\r\n"), std::string::npos);
  ASSERT_TRUE(api.Server().HoldClock(false));
  EXPECT_EQ(api.Api("RingGamesOffline", "Name=Pair&Now=Yes"), kResultOk);
  ASSERT_TRUE(WaitUntil([&] { return Status(api, "Pair") == "Offline"; })) << Status(api, "Pair");
  ASSERT_EQ(api.Stop(), 0);
  const StoredTotals after = ReadStoredTotals(api.Accounts(), true);
  EXPECT_TRUE(after.AllParsed);
  EXPECT_EQ(MoneyText(after.Total()), MoneyText(before.Total()));
}

// One kind of game as the race below drives it.
struct RaceKind {
  const char* Add;
  const char* Delete;
  const char* List;
  const char* CountKey;
  const char* Db;
};

// The names the list command lists, sorted.
std::vector<std::string> ListedNames(ApiServer& api, const RaceKind& kind) {
  const std::string reply = api.Api(kind.List, "Fields=Name");
  std::vector<std::string> names;
  for (size_t at = reply.find("\r\nName"); at != std::string::npos; at = reply.find("\r\nName", at + 2)) {
    const size_t eq = reply.find('=', at);
    names.push_back(reply.substr(eq + 1, reply.find("\r\n", eq) - eq - 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> StoredNames(ApiServer& api, const RaceKind& kind) {
  std::vector<std::string> names;
  for (const auto& [id, json] : ReadTextPairs(api.Data() + kind.Db, "SELECT GameID, Settings FROM Games"))
    names.push_back(id);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(APIRingGames, AddsAndDeletesOfOneNameFromSixteenThreadsLeaveTheListAndTheDatabaseAgreeing) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const RaceKind kinds[] = {{"RingGamesAdd", "RingGamesDelete", "RingGamesList", "RingGames", "RingGames.db"},
                            {"TournamentsAdd", "TournamentsDelete", "TournamentsList", "Tournaments", "Tournaments.db"}};
  constexpr int kRounds = 20, kThreads = 16;
  for (const RaceKind& kind : kinds) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(kind.Add) + " round " + std::to_string(round));
      // Each thread adds and deletes the one name, half of them in the other order; a second name
      // of the round stays, so that the lists are never trivially empty.
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
          for (int step = 0; step < 2; ++step)
            api.Api((step + t) % 2 == 0 ? kind.Add : kind.Delete, "Name=Race");
        });
      for (std::thread& t : threads) t.join();
      ASSERT_EQ(api.Api(kind.Add, "Name=Kept" + std::to_string(round)), "Result=Ok");
      EXPECT_EQ(ListedNames(api, kind), StoredNames(api, kind));
    }
  }
  // The next start lists exactly what was stored.
  std::vector<std::vector<std::string>> stored;
  for (const RaceKind& kind : kinds) stored.push_back(StoredNames(api, kind));
  ASSERT_EQ(api.Stop(), 0);
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  for (size_t k = 0; k < std::size(kinds); ++k) {
    EXPECT_EQ(ListedNames(api, kinds[k]), stored[k]) << kinds[k].List;
    EXPECT_EQ(stored[k].size(), static_cast<size_t>(kRounds) + (std::count(stored[k].begin(), stored[k].end(), "Race")))
        << kinds[k].List;
  }
}

}  // namespace
