// What a tournament prepares for the lobby and its information window: the TableInfo packet in
// every language slot (with the payout table before the start and the prizes after it), the lobby
// row with its sort text, and the PlayerInfo, Waiting and StatusInfo texts of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Json.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "tournaments/ScriptTournament.h"

namespace {

// A line's value as the client reads it (strings unquoted).
std::string LineOf(const std::string& lines, const std::string& name) {
  // The packet text goes to JSON and back, so a string loses its quotes while an array stays raw
  // text, such as [1,2,3] for Rank. Arrays of strings need ParseJsonArray on top.
  return ParseJsonObject(TPacket::FromLines(lines).Json()).Value(name);
}
std::vector<std::string> InfoRows(TTournament* t, int lang) {
  // One element for each row of the window, blank separator rows included, so a comparison also
  // checks spacing and order.
  return ParseJsonArray(LineOf(t->GetInfoPacket("Cup - Table 1", lang), "Line"));
}

class TournamentPackets : public ScriptedRun {};

// Compares the whole window row by row, first in slot 0, then in slot 3 with three texts replaced,
// and last in slot 3 with those texts taken away again.
TEST_F(TournamentPackets, TheInformationWindowInSlotsZeroAndThreeBeforeTheStart) {
  // Only these settings are given; the other values in the expected rows, such as the 10+1 buy-in
  // and the 1500 chips, come from elsewhere. MaxEntrants 10 is also where the payout rows end
  // (8-10).
  TTournament* t = w.Online("Cup", {{"Blinds", "10/20/0, 20/40/5, 30/60/5"},
                                    {"MaxEntrants", "10"},
                                    {"Seats", "5"},
                                    {"Description", "Sunday cup"},
                                    {"PayoutTickets", "Gold, Silver"}});
  {
    // Constructed directly and never put online, so UpdatePackets alone must leave the window's
    // packet without content.
    TTournament offline("Never", "");
    offline.UpdatePackets();
    EXPECT_EQ(offline.GetInfoPacket("Never - Table 1", 0), "") << "built by a run only";
  }
  t->SetInfoPacket(true);
  const TPacket packet = TPacket::FromLines(t->GetInfoPacket("Cup - Table 1", 0));
  EXPECT_EQ(LineOf(t->GetInfoPacket("Cup - Table 1", 0), "Command"), "TableInfo");
  // Value on the packet itself keeps the JSON quotes, unlike LineOf, hence the escaped quotes in
  // these three checks.
  EXPECT_EQ(packet.Value("Table"), "\"Cup - Table 1\"");
  EXPECT_EQ(packet.Value("Type"), "\"T\"");
  EXPECT_EQ(packet.Value("Desc"), "\"Sunday cup\"");
  const std::vector<std::string> rows = InfoRows(t, 0);
  EXPECT_EQ(packet.Value("Count"), std::to_string(rows.size()));
  // Values start two columns after the widest label: "Disconnect protection:" has 22 characters,
  // so they begin after 24, and the indented permission rows are padded to the same column. The
  // percentages of each payout row add up to 100.
  const std::vector<std::string> golden = {
      "Tournament name:        Cup",
      "Type:                   Freezeout",
      "Game:                   NL Hold'em",
      "Permissions:",
      "  Visible:              Yes",
      "  Register:             Yes",
      "  Unregister:           Yes",
      "  Observe:              Yes",
      "  Player chat:          Yes",
      "  Observer chat:        Yes",
      "Max entrants:           10",
      "Seats per table:        5",
      "Buy in:                 10+1",
      "Bounty:                 0",
      "Registration period:    Unlimited",
      "Late registration:      No",
      "ICM Chop:               0",
      "Starting chips:         1500",
      "Start at time:          No",
      "Start when full:        No",
      "Start on demand:        No",
      "Start now votes:        No",
      "Start with code:        No",
      "No-show minutes:        0",
      "Prize bonus:            0",
      "Turn clock:             30 seconds",
      "Time bank:              60 seconds",
      "Disconnect protection:  60 seconds",
      "Level duration:         10 minutes",
      "Break:                  No",
      "Unregister at logout:   No",
      "",
      "Entrants   Payouts (%)",
      "2-4        100.00",
      "5-7        65.00 35.00",
      "8-10       50.00 30.00 20.00",
      "",
      "Payout Tickets: Gold, Silver",
      "",
      "Level     Stakes ",
      "1         10/20/0 ",
      "2         20/40/5 ",
      "3         30/60/5 "};
  EXPECT_EQ(rows, golden);

  // Slot 3: its own labels and game names, the same values, aligned on its own widest label.
  LangVars::GameTournamentName->SetValue(3, "Überschrift des Turniers:");
  // Only the Yes text is replaced, not the No text, so the expected rows mix "Ja" with "No".
  LangVars::GameYes->SetValue(3, "Ja");
  LangVars::GameLevel->SetValue(3, "Stufe");
  t->SetInfoPacket(true);
  const std::vector<std::string> built3 = InfoRows(t, 3);
  // The rows are already copied into built3, so the texts can be reset here. They are shared
  // beyond this test, and the last comparison needs slot 3 without them.
  LangVars::GameTournamentName->SetValue(3, "");
  LangVars::GameYes->SetValue(3, "");
  LangVars::GameLevel->SetValue(3, "");
  // The new widest label has 25 characters, so values begin after 27. The width counts characters
  // and not bytes: the "Ü" takes two bytes in UTF-8 and would otherwise push the column to 28. The
  // level table keeps its own width of 10.
  const std::vector<std::string> golden3 = {
      "Überschrift des Turniers:  Cup",
      "Type:                      Freezeout",
      "Game:                      NL Hold'em",
      "Permissions:",
      "  Visible:                 Ja",
      "  Register:                Ja",
      "  Unregister:              Ja",
      "  Observe:                 Ja",
      "  Player chat:             Ja",
      "  Observer chat:           Ja",
      "Max entrants:              10",
      "Seats per table:           5",
      "Buy in:                    10+1",
      "Bounty:                    0",
      "Registration period:       Unlimited",
      "Late registration:         No",
      "ICM Chop:                  0",
      "Starting chips:            1500",
      "Start at time:             No",
      "Start when full:           No",
      "Start on demand:           No",
      "Start now votes:           No",
      "Start with code:           No",
      "No-show minutes:           0",
      "Prize bonus:               0",
      "Turn clock:                30 seconds",
      "Time bank:                 60 seconds",
      "Disconnect protection:     60 seconds",
      "Level duration:            10 minutes",
      "Break:                     No",
      "Unregister at logout:      No",
      "",
      "Entrants   Payouts (%)",
      "2-4        100.00",
      "5-7        65.00 35.00",
      "8-10       50.00 30.00 20.00",
      "",
      "Payout Tickets: Gold, Silver",
      "",
      "Stufe     Stakes ",
      "1         10/20/0 ",
      "2         20/40/5 ",
      "3         30/60/5 "};
  EXPECT_EQ(built3, golden3);
  t->SetInfoPacket(true);
  EXPECT_EQ(InfoRows(t, 3), InfoRows(t, 0)) << "a slot without its own texts reads as slot 0";
}

TEST_F(TournamentPackets, TheLobbyRowAndItsSortTextFollowTheStatus) {
  TTournament* demand = w.Online("Demand", {{"StartOnDemand", "Yes"}, {"MinPlayers", "6"}, {"LateRegMinutes", "30"}});
  // The row can still read "Offline" just after the tournament goes online, so the test waits for
  // the run to replace it before checking the rest.
  TourneyWorld::WaitFor([&] { return LineOf(demand->GetLobbyPacket(0), "Starts") != "Offline"; });
  const std::string row = demand->GetLobbyPacket(0);
  EXPECT_EQ(LineOf(row, "Starts"), "@ starts with 6 regs");
  // Numbers in the sort text are padded to eight digits so that comparing text orders them by
  // value: 00000006 comes before 00000010, while plain "6" would come after "10".
  EXPECT_EQ(LineOf(row, "StartsSort"), "@ starts with 00000006 regs");
  EXPECT_EQ(LineOf(row, "StartTime"), "No");
  EXPECT_EQ(LineOf(row, "Running"), "No");
  EXPECT_EQ(LineOf(row, "Buyin"), "10");
  EXPECT_EQ(LineOf(row, "EntryFee"), "1");
  TTournament* timed = w.Online("Timed", {{"StartTime", "2030-01-02 03:04"}});
  TourneyWorld::WaitFor([&] { return LineOf(timed->GetLobbyPacket(0), "Starts") != "Offline"; });
  EXPECT_EQ(LineOf(timed->GetLobbyPacket(0), "Starts"), "Time");
  // Checks only that a time is shown, not how it is written.
  EXPECT_NE(LineOf(timed->GetLobbyPacket(0), "StartTime"), "No");

  ScriptTournament* t = Start(3, 3, nullptr);
  TourneyWorld::WaitFor([&] { return t->GameStatus() == tsPlaying; });
  // Builds the row again after the status change, so the checks don't depend on when the run
  // itself would do it.
  t->SetLobbyPacket();
  const std::string playing = t->GetLobbyPacket(0);
  EXPECT_EQ(LineOf(playing, "Starts"), "Playing: 3/3");
  EXPECT_EQ(LineOf(playing, "StartsSort"), "Playing: 00000003/00000003");
  EXPECT_EQ(LineOf(playing, "Running"), "Yes");
}

TEST_F(TournamentPackets, PlayerInfoWaitingAndStatusFollowTheRun) {
  // StartMin 3 keeps the tournament waiting: two players register and only one votes, so the list
  // can be read without a start.
  TTournament* waiting = w.Online("Wait", {{"MaxEntrants", "10"}, {"Seats", "5"}, {"StartMin", "3"}});
  w.AddAccount("ann", 100);
  w.AddAccount("bob", 100);
  TourneyWorld::Run(waiting, {"Command=Register|Player=ann|Notify=No", "Command=Register|Player=bob|Notify=No",
                              "Command=StartNow|Player=bob|Checked=Yes"});
  const std::string wait = waiting->GetWaitPacket();
  EXPECT_EQ(LineOf(wait, "Command"), "Waiting");
  EXPECT_EQ(LineOf(wait, "Count"), "2");
  // The star marks a player who has voted to start; ann has not.
  EXPECT_EQ(ParseJsonArray(LineOf(wait, "Wait")), (std::vector<std::string>{"ann", "bob *"}));

  // Set in the hand script and polled by the test, so it is atomic. The script returns early on
  // every hand but the first, so later hands never touch it.
  std::atomic<bool> busted{false};
  ScriptTournament* t = Start(3, 3, [&](ScriptTable& table, int hand) {
    if (hand != 1) return;
    int k = 0;
    // The first occupied seat gets 0, the second 2000 and the third 3000, because k is raised
    // before it is used. LastChips is set to the same amount as Chips.
    for (int s = 1; s <= table.Seats(); ++s)
      if (TTourneyPlayer* p = table.SeatPlayer(s)) p->Chips = p->LastChips = ++k == 1 ? 0 : 1000 * k;
    // The chips must be set before this call, and the flag comes last so that the waiting test
    // sees the hand's work done.
    table.Bust(0);
    busted = true;
  });
  TourneyWorld::WaitFor([&] { return busted.load(); });
  // The chips of the hand reach the tournament as after any hand.
  std::vector<TTourneyPlayer*> seated;
  for (int s = 1; s <= t->Table(1)->Seats(); ++s)
    if (TTourneyPlayer* p = t->Table(1)->SeatPlayer(s)) seated.push_back(p);
  t->UpdateChips(seated);
  // Built after UpdateChips, so the packet shows the new stacks.
  t->SetPlayerPacket();
  const std::string info = t->GetPlayerPacket();
  EXPECT_EQ(LineOf(info, "Command"), "PlayerInfo");
  EXPECT_EQ(LineOf(info, "Count"), "3");
  EXPECT_EQ(LineOf(info, "Rank"), "[1,2,3]");
  const std::vector<std::string> chips = ParseJsonArray(LineOf(info, "Chips"));
  ASSERT_EQ(chips.size(), 3u);
  // Players are listed by stack, largest first, and the one who is out comes last with a word in
  // place of an amount, yet still counts in Count.
  EXPECT_EQ(chips[0], "3000");
  EXPECT_EQ(chips[1], "2000");
  EXPECT_EQ(chips[2], "Finished");
  const std::string status = t->GetStatusInfo();
  EXPECT_NE(status.find("Playing=2\r\n"), std::string::npos) << status;
  // The player without chips is left out of these figures: (2000 + 3000) / 2 = 2500, whereas
  // counting him would give a smallest stack of 0 and an average below 1700.
  EXPECT_NE(status.find("Smallest=2000\r\nAverage=2500\r\nLargest=3000\r\n"), std::string::npos) << status;
  EXPECT_NE(status.find("Prizepool=" + MoneyText(t->PrizePool()) + "\r\n"), std::string::npos);
  EXPECT_NE(t->GetPlayerInfo().find("Chips3=Finished\r\n"), std::string::npos) << t->GetPlayerInfo();
  EXPECT_EQ(t->StackLargest(), 3000);
  // Once started the window shows the field and the prizes in place of the payout table.
  const std::vector<std::string> rows = InfoRows(t, 0);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Entrants:               3"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Places paid:            1"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Place #1:               30"), rows.end());
  // Here the row must be missing, so find has to return the end.
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "Entrants   Payouts (%)"), rows.end());
}

}  // namespace
