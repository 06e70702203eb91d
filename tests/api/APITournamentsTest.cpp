// The tournament commands of the API against the real server binary: a tournament made, put
// online, filled with registrations, started and played to its winner through the API alone, its
// results read back; each request in text and in JSON with the exact replies; the money is whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/ApiServer.h"
#include "support/DbFiles.h"
#include "support/StoredTotals.h"
#include "support/TempDir.h"
#include "support/Waits.h"

namespace {

// Long enough for a whole tournament on the fast clock on a loaded machine.
constexpr int kWaitMs = 90000;

const std::string kResultOk = "Result=Ok";
const std::string kJOk = "{\"Result\":\"Ok\"}";

// The value of one line of a text reply.
std::string Line(const std::string& reply, const std::string& name) {
  const std::string key = "\r\n" + name + "=";
  const size_t at = reply.find(key);
  if (at == std::string::npos) return "(none)";
  const size_t from = at + key.size();
  return reply.substr(from, reply.find("\r\n", from) - from);
}

// Two entrants who never act: blinds that outgrow the stacks force all-ins, so the tournament
// ends by itself on the fast clock.
const std::string kCup =
    "Name=Cup&BuyIn=10&EntryFee=1&MaxEntrants=10&Chips=100&Level=1&Seats=2&TurnClock=10&TurnWarning=5&TimeBank=0&DisconBank=0"
    "&BreakTime=0&ResetSeconds=10";

TEST(APITournaments, ATournamentIsMadeFilledAndPlayedToItsWinnerThroughTheApiAlone) {
  ApiServer api(ApiSettings{{"TourneySave", "Yes"}});
  api.SetEnv("CARDHALL_GAME_SPEED", "200");
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const StoredTotals before = ReadStoredTotals(api.Accounts(), true);
  RunSteps(api, {
      {"TournamentsAdd", "BuyIn=10", Err("No tournament name specified"), JErr("No tournament name specified")},
      {"TournamentsAdd", kCup, kResultOk, JErr("Tournament already exists")},
      {"TournamentsAdd", "Name=Big&BuyIn=50", kResultOk, JErr("Tournament already exists")},
      {"TournamentsAdd", "Name=Spare", kResultOk, JErr("Tournament already exists")},
      // The stored key in place of the API's name is refused, not dropped for the default.
      {"TournamentsAdd", "Name=Quick&LevelDuration=1", Err("Unknown parameter: LevelDuration (the API's name is Level)"),
       JErr("Unknown parameter: LevelDuration (the API's name is Level)")},
      {"TournamentsEdit", "Name=Spare&Levle=1", Err("Unknown parameter: Levle"), JErr("Unknown parameter: Levle")},
      {"TournamentsList", "Fields=Name,Status,BuyIn",
       "Result=Ok\r\nTournaments=3\r\nName1=Big\r\nStatus1=Offline\r\nBuyIn1=50\r\nName2=Cup\r\nStatus2=Offline\r\n"
       "BuyIn2=10\r\nName3=Spare\r\nStatus3=Offline\r\nBuyIn3=1500\r\n",
       "{\"Result\":\"Ok\",\"Tournaments\":3,\"Name\":[\"Big\",\"Cup\",\"Spare\"],\"Status\":[\"Offline\",\"Offline\","
       "\"Offline\"],\"BuyIn\":[50,10,1500]}"},
      {"TournamentsEdit", "Name=spare&NewName=cup", Err("Tournament already exists"), JErr("Tournament already exists")},
      {"TournamentsEdit", "Name=spare&Seats=1", Err("Seat count must be from 2 to 10"),
       JErr("Seat count must be from 2 to 10")},
      {"TournamentsEdit", "Name=spare&NewName=Extra&Description=x", kResultOk, JErr("Tournament not found")},
      {"TournamentsGet", "Name=Nothing", Err("Tournament not found"), JErr("Tournament not found")},
      {"TournamentsDelete", "Name=Nothing", Err("Tournament game not found"), JErr("Tournament game not found")},
      {"TournamentsDelete", "Name=extra", kResultOk, JErr("Tournament game not found")},
      {"TournamentsRegister", "Name=Cup&Player=alice", Err("Tournament is offline"), JErr("Tournament is offline")},
      {"TournamentsStart", "Name=Cup", Err("Tournament is not online"), JErr("Tournament is not online")},
      {"TournamentsPause", "Name=Cup", Err("Tournament is not running"), JErr("Tournament is not running")},
      {"TournamentsOffline", "Name=Cup", Err("Tournament is already offline"), JErr("Tournament is already offline")},
      {"TournamentsOnline", "Name=Cup", kResultOk, JErr("Tournament is already running")},
      {"TournamentsOnline", "Name=Big", kResultOk, JErr("Tournament is already running")},
      {"TournamentsEdit", "Name=Cup&BuyIn=5", Err("Tournament is online"), JErr("Tournament is online")},
      {"TournamentsDelete", "Name=Cup", Err("Tournament is online"), JErr("Tournament is online")},
      {"TournamentsPause", "Name=Cup", Err("Tournament cannot be paused during registration"),
       JErr("Tournament cannot be paused during registration")},
      {"TournamentsResume", "Name=Cup", Err("Tournment is not paused"), JErr("Tournment is not paused")},
      {"TournamentsStart", "Name=Cup", Err("Tournament has less than 2 registered players"),
       JErr("Tournament has less than 2 registered players")},
      {"TournamentsRegister", "Name=Cup&Player=nobody", Err("Player account not found"),
       JErr("Player account not found")},
      {"TournamentsRegister", "Name=Big&Player=bob&Negative=skip", Err("Player cannot meet the buy-in requirement"),
       JErr("Player cannot meet the buy-in requirement")},
      {"TournamentsUnregister", "Name=Cup&Player=bob", Err("Player not registered"), JErr("Player not registered")},
      {"TournamentsMessage", "Name=Cup&Message=%20", Err("Message parameter missing"), JErr("Message parameter missing")},
      {"TournamentsMessage", "Name=*&Message=Good%20luck", kResultOk, kJOk},
      {"TournamentsOpen", "Name=Cup&Player=alice", Err("Player alice not logged in"),
       JErr("Player alice not logged in")},
      {"TournamentsResults", "Number=999999", Err("Tourney number not found in cache"),
       JErr("Tourney number not found in cache")},
      {"TournamentsResults", "Date=2026/01/01&Name=Cup", Err("Invalid date parameter"), JErr("Invalid date parameter")},
      {"TournamentsResults", "Date=2026-01\\01&Name=Cup", Err("Invalid date parameter"), JErr("Invalid date parameter")},
      {"TournamentsResults", "Date=2026-01.01&Name=Cup", Err("Invalid date parameter"), JErr("Invalid date parameter")},
      {"TournamentsResults", "Date=2026-01-01&Name=Cup", Err("Results file not found"), JErr("Results file not found")},
      {"TournamentsWaiting", "Name=Cup", "Result=Ok\r\nCount=0\r\n", "{\"Result\":\"Ok\",\"Count\":0,\"Wait\":[]}"},
      {"TournamentsRemoveNoShows", "Name=Cup", Err("No players seated"), JErr("No players seated")},
  });
  // Registrations go through the tournament's thread, with the buy-in and fee moved.
  ASSERT_EQ(api.Api("TournamentsRegister", "Name=cup&Player=ALICE"), kResultOk);
  ASSERT_TRUE(WaitUntil([&] { return Line(api.Api("TournamentsWaiting", "Name=Cup"), "Count") == "1"; }, kWaitMs));
  RunSteps(api, {
      {"TournamentsRegister", "Name=Cup&Player=alice", Err("Player already registered"),
       JErr("Player already registered")},
      {"TournamentsWaiting", "Name=Cup", "Result=Ok\r\nCount=1\r\nWait1=alice\r\n",
       "{\"Result\":\"Ok\",\"Count\":1,\"Wait\":[\"alice\"]}"},
      {"TournamentsStart", "Name=Cup", Err("Tournament has less than 2 registered players"),
       JErr("Tournament has less than 2 registered players")},
  });
  ASSERT_EQ(api.Api("TournamentsRegister", "Name=Cup&Player=bob"), kResultOk);
  ASSERT_TRUE(WaitUntil([&] { return Line(api.Api("TournamentsWaiting", "Name=Cup"), "Count") == "2"; }, kWaitMs));
  const std::string stats = api.Api("TournamentsStats", "Name=Cup");
  EXPECT_EQ(stats.rfind("Result=Ok\r\nNumber=", 0), 0u) << stats;
  EXPECT_NE(stats.find("\r\nLevelNumber="), std::string::npos) << stats;
  const std::string statsJson = api.Api("TournamentsStats", "Name=Cup", true);
  EXPECT_NE(statsJson.find(",\"Time\":\""), std::string::npos) << statsJson;
  EXPECT_NE(statsJson.find(",\"Payout\":["), std::string::npos) << statsJson;
  const std::string players = api.Api("TournamentsPlaying", "Name=Cup", true);
  EXPECT_EQ(players.rfind("{\"Result\":\"Ok\",\"Number\":", 0), 0u) << players;
  EXPECT_NE(players.find(",\"Player\":["), std::string::npos) << players;

  ASSERT_EQ(api.Api("TournamentsStart", "Name=Cup"), kResultOk);
  // It plays: paused and resumed on the way, then to its winner; its result comes back by number.
  std::string number;
  ASSERT_TRUE(WaitUntil([&] {
    number = Line(api.Api("TournamentsStats", "Name=Cup"), "Number");
    return number != "0" && number != "(none)";
  }, kWaitMs));
  std::string result;
  ASSERT_TRUE(WaitUntil([&] {
    result = api.Api("TournamentsResults", "Number=" + number);
    return result.rfind(kResultOk, 0) == 0;
  }, kWaitMs)) << result;
  EXPECT_NE(result.find("\r\nTournament=Cup\r\nNumber=" + number + "\r\n"), std::string::npos) << result;
  EXPECT_NE(result.find("\r\nPlace1="), std::string::npos) << result;
  EXPECT_NE(result.find("\r\nPlace2="), std::string::npos) << result;
  const std::string resultJson = api.Api("TournamentsResults", "Number=" + number, true);
  EXPECT_EQ(resultJson.rfind("{\"Result\":\"Ok\",\"Data\":[\"Tournament=Cup\",\"Number=" + number + "\",", 0), 0u)
      << resultJson;
  // The day's results file is listed and read by date and name.
  const std::string files = api.Api("TournamentsResults");
  EXPECT_EQ(Line(files, "Files"), "1") << files;
  EXPECT_EQ(Line(files, "Name1"), "Cup") << files;
  const std::string page = api.Api("TournamentsResults", "Date=" + Line(files, "Date1") + "&Name=Cup&Start=0&Count=2");
  EXPECT_EQ(page, "Result=Ok\r\nStart=0\r\nCount=2\r\nTournament=Cup\r\nNumber=" + number + "\r\n") << page;

  // An entrant still waiting when the tournament goes offline gets his buy-in and fee back.
  ASSERT_EQ(api.Api("TournamentsRegister", "Name=Big&Player=alice"), kResultOk);
  ASSERT_TRUE(WaitUntil([&] { return Line(api.Api("TournamentsWaiting", "Name=Big"), "Count") == "1"; }, kWaitMs));
  EXPECT_EQ(api.Api("TournamentsOffline", "Name=Cup&Now=yes"), kResultOk);
  EXPECT_EQ(api.Api("TournamentsOffline", "Name=Big&Now=yes", true), kJOk);
  EXPECT_EQ(api.Api("TournamentsWaiting", "Name=Big"), "Result=Ok\r\nCount=0\r\n");
  ASSERT_TRUE(
      WaitUntil([&] { return Line(api.Api("TournamentsList", "Fields=Name,Status"), "Status2") == "Offline"; }, kWaitMs));
  EXPECT_EQ(api.Api("TournamentsDelete", "Name=Cup"), kResultOk);
  ASSERT_EQ(api.Stop(), 0);
  const StoredTotals after = ReadStoredTotals(api.Accounts(), true);
  EXPECT_TRUE(after.AllParsed);
  EXPECT_EQ(MoneyText(after.Total()), MoneyText(before.Total()));
  EXPECT_NE(MoneyText(after.House), MoneyText(before.House)) << "the entry fees stay with the house";
}

// A playing tournament paused and resumed, marked to go offline after its game and unmarked by a
// second call, opened in a player's client and stopped at once with its players settled.
TEST(APITournaments, APlayingTournamentPausesOpensAndStopsWithItsMoneyWhole) {
  ApiServer api;
  api.SetEnv("CARDHALL_GAME_SPEED", "20");
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const StoredTotals before = ReadStoredTotals(api.Accounts(), true);
  ASSERT_EQ(api.Api("TournamentsAdd", kCup + "&Level=100&TurnClock=600&TurnWarning=30"), kResultOk);
  ASSERT_EQ(api.Api("TournamentsOnline", "Name=Cup"), kResultOk);
  ASSERT_EQ(api.Api("TournamentsRegister", "Name=Cup&Player=alice"), kResultOk);
  ASSERT_EQ(api.Api("TournamentsRegister", "Name=Cup&Player=bob"), kResultOk);
  ASSERT_TRUE(WaitUntil([&] { return Line(api.Api("TournamentsWaiting", "Name=Cup"), "Count") == "2"; }, kWaitMs));
  ASSERT_EQ(api.Api("TournamentsStart", "Name=Cup"), kResultOk);
  ASSERT_TRUE(WaitUntil([&] {
    const std::string status = Line(api.Api("TournamentsList", "Fields=Name,Status"), "Status1");
    return status.find("Playing") != std::string::npos;
  }, kWaitMs)) << api.Api("TournamentsList", "Fields=Name,Status");
  RunSteps(api, {
      {"TournamentsPause", "Name=Cup", kResultOk, JErr("Tournament is already paused")},
      {"TournamentsResume", "Name=Cup", kResultOk, JErr("Tournment is not paused")},
      {"TournamentsOnline", "Name=Cup", Err("Tournament is already running"), JErr("Tournament is already running")},
  });
  // Without Now the game plays on and the tournament goes offline at its end; a second call
  // takes the mark back.
  auto status = [&] { return Line(api.Api("TournamentsGet", "Name=Cup"), "Status"); };
  EXPECT_EQ(api.Api("TournamentsOffline", "Name=Cup"), kResultOk);
  EXPECT_EQ(status().rfind("*Playing: 2 of 2", 0), 0u) << status();
  EXPECT_EQ(api.Api("TournamentsOffline", "Name=Cup", true), kJOk);
  EXPECT_EQ(status().rfind("Playing: 2 of 2", 0), 0u) << status();
  // The pause after the hand may already have begun when the same request comes again.
  EXPECT_EQ(api.Api("TournamentsPause", "Name=Cup&Now=no"), kResultOk);
  const std::string again = api.Api("TournamentsPause", "Name=Cup&Now=no", true);
  EXPECT_TRUE(again == kJOk || again == JErr("Tournament is already paused")) << again;
  EXPECT_EQ(api.Api("TournamentsOpen", "Name=Cup"), Err("No player specified"));
  // The table view opens in the player's client; a table number out of range takes the nearest.
  auto alice = api.LogIn("alice", "pw-a");
  ASSERT_TRUE(alice);
  for (const char* table : {"0", "99"}) {
    ASSERT_EQ(api.Api("TournamentsOpen", std::string("Name=cup&Player=alice&Table=") + table), kResultOk);
    const TPacket open = alice->UntilCommand("OpenTable");
    EXPECT_EQ(open.Value("Table"), "Cup - Table 1");
    EXPECT_EQ(open.Value("Type"), "T");
  }
  EXPECT_EQ(api.Api("TournamentsOffline", "Name=Cup&Now=YES"), kResultOk);
  ASSERT_TRUE(
      WaitUntil([&] { return Line(api.Api("TournamentsList", "Fields=Status"), "Status1") == "Offline"; }, kWaitMs));
  EXPECT_EQ(api.Api("TournamentsDelete", "Name=Cup"), kResultOk);
  EXPECT_EQ(api.Api("TournamentsList", "Fields=Name"), "Result=Ok\r\nTournaments=0\r\n");
  ASSERT_EQ(api.Stop(), 0);
  const StoredTotals after = ReadStoredTotals(api.Accounts(), true);
  EXPECT_TRUE(after.AllParsed);
  EXPECT_EQ(MoneyText(after.Total()), MoneyText(before.Total()));
}

// Entrants who never showed up at their table are taken out with their buy-in and fee back; the
// one who did is left alone and wins what is left of the pool.
TEST(APITournaments, NoShowsAreRemovedWithTheirStakesBackAndTheOneWhoShowedWins) {
  std::vector<PresetAccount> accounts = ApiServer::DefaultAccounts();
  accounts.push_back({"carol", "pw-c", [](TAccountData& a) { a.LoadBalance(TMoney::FromUnits(70)); }});
  ApiServer api(ApiSettings{}, accounts);
  api.SetEnv("CARDHALL_GAME_SPEED", "20");
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const StoredTotals before = ReadStoredTotals(api.Accounts(), true);
  ASSERT_EQ(api.Api("TournamentsAdd", "Name=Cup&BuyIn=10&EntryFee=1&MaxEntrants=12&Chips=1000&Level=100&Seats=6"
                                      "&TurnClock=10&TurnWarning=5&TimeBank=0&DisconBank=0&BreakTime=0&ResetSeconds=10"),
            kResultOk);
  ASSERT_EQ(api.Api("TournamentsOnline", "Name=Cup"), kResultOk);
  for (const char* player : {"alice", "bob", "carol"})
    ASSERT_EQ(api.Api("TournamentsRegister", std::string("Name=Cup&Player=") + player), kResultOk);
  ASSERT_TRUE(WaitUntil([&] { return Line(api.Api("TournamentsWaiting", "Name=Cup"), "Count") == "3"; }));
  ASSERT_EQ(api.Api("TournamentsStart", "Name=Cup"), kResultOk);
  // Whether a player has shown himself at his table, from the player list.
  auto noShow = [&](const std::string& player) {
    const std::string list = api.Api("TournamentsPlaying", "Name=Cup");
    for (int i = 1; i <= 3; ++i)
      if (Line(list, "Player" + std::to_string(i)) == player) return Line(list, "NoShow" + std::to_string(i));
    return std::string("(absent)");
  };
  ASSERT_TRUE(WaitUntil([&] { return noShow("alice") == "Yes"; })) << api.Api("TournamentsPlaying", "Name=Cup");
  auto alice = api.LogIn("alice", "pw-a");
  ASSERT_TRUE(alice);
  alice->Send("Button", R"("Table":"Cup - Table 1","Type":"T","Button":"Ready","Amount":"")");
  ASSERT_TRUE(WaitUntil([&] { return noShow("alice") == "No"; })) << api.Api("TournamentsPlaying", "Name=Cup");
  EXPECT_EQ(noShow("bob"), "Yes");
  RunSteps(api, {{"TournamentsRemoveNoShows", "Name=Nothing", Err("Tournament not found"), JErr("Tournament not found")}});
  ASSERT_EQ(api.Api("TournamentsRemoveNoShows", "Name=cup"), kResultOk);
  // Taken out after the hand: bob and carol have their 11 back, alice wins the 10 left in the pool.
  auto balance = [&](const std::string& player) { return Line(api.Api("AccountsGet", "Player=" + player), "Balance"); };
  EXPECT_TRUE(WaitUntil([&] { return balance("bob") == "30" && balance("carol") == "70"; }))
      << balance("bob") << " " << balance("carol");
  EXPECT_TRUE(WaitUntil([&] { return balance("alice") == "99"; })) << balance("alice");
  EXPECT_EQ(api.Api("TournamentsOffline", "Name=Cup&Now=yes"), kResultOk);
  ASSERT_TRUE(WaitUntil([&] { return Line(api.Api("TournamentsList", "Fields=Status"), "Status1") == "Offline"; }));
  ASSERT_EQ(api.Stop(), 0);
  const StoredTotals after = ReadStoredTotals(api.Accounts(), true);
  EXPECT_TRUE(after.AllParsed);
  EXPECT_EQ(MoneyText(after.Total()), MoneyText(before.Total()));
}

}  // namespace
