// The cash table's prepared packets, golden: the table state of an empty table and of a reserved
// seat, the lobby row of a 6+ table, the information lines with their rake table, the player
// statistics, the player and waiting lists and the stakes texts.
#include <gtest/gtest.h>

#include <thread>

#include "base/Json.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/TRingGame.h"
#include "support/TestMoney.h"

namespace {

// The value of one Name=Value line of a prepared text.
std::string LineOf(const std::string& text, const std::string& name) {
  // The "=" is part of the key, so "Board" finds "Board=" and passes over "Board2=".
  const std::string key = name + "=";
  size_t at = text.rfind("\n" + key);
  at = text.rfind(key, 0) == 0 ? 0 : (at == std::string::npos ? std::string::npos : at + 1);
  if (at == std::string::npos) return "<none>";
  const size_t end = text.find("\r\n", at);
  return text.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

// The whole text is compared, so the order of the lines, the quoting and the CRLF ends are fixed
// as well as the values. With two seats each per-seat array has two entries, and an empty seat
// still holds its place with "" or 0.
TEST(RingPackets, AnEmptyTable) {
  TRingGame t("Empty", "");
  t.SetSeats(2);
  t.SetTablePacket();
  EXPECT_EQ(t.GetTablePacket(),
            "Password=\"No\"\r\nSeats=2\r\nDealer=1\r\nSpecial=0\r\nTurn=0\r\nStraddle=\"No\"\r\nRunItTwice=\"No\"\r\n"
            "Game=\"holdem\"\r\nAvatar=[\"\",\"\"]\r\nAvatarCrc=[\"\",\"\"]\r\nPlayer=[\"\",\"\"]\r\n"
            "Title=[\"\",\"\"]\r\nLevel=[\"\",\"\"]\r\nCustom=[\"\",\"\"]\r\nRealName=[\"\",\"\"]\r\n"
            "Gender=[\"\",\"\"]\r\nLocation=[\"\",\"\"]\r\nAction=[0,0]\r\nChips=[\"\",\"\"]\r\nTime=[0,0]\r\n"
            "Away=[\"\",\"\"]\r\nBet=[\"\",\"\"]\r\nTwice=[\"No\",\"No\"]\r\nBounty=[0,0]\r\n"
            "Card1=[\"\",\"\"]\r\nCard2=[\"\",\"\"]\r\nCard3=[\"\",\"\"]\r\nCard4=[\"\",\"\"]\r\nCard5=[\"\",\"\"]\r\n"
            "Card6=[\"\",\"\"]\r\nCard7=[\"\",\"\"]\r\nPot=[0,0,0,0,0,0,0,0,0]\r\nTotal=0\r\n"
            "Board=[0,0,0,0,0]\r\nBoard2=[0,0,0,0,0]\r\n");
  // Unlike the table packet, the player texts skip empty seats: the arrays are empty here instead
  // of holding two blanks.
  t.SetPlayerPacket();
  EXPECT_EQ(t.GetPlayerPacket(),
            "Command=\"PlayerInfo\"\r\nTable=\"Empty\"\r\nType=\"R\"\r\nCount=0\r\nPlayer=[]\r\nChips=[]\r\nNet=[]\r\n");
  EXPECT_EQ(t.GetPlayerInfo(), "Count=0\r\n");
}

// The player-info and balance texts are built at their first read, from the seats as they were at
// their last Set: a change after the Set shows only after the next one, each text follows its own
// Set, and a reader on another thread (a session opening the table, the console) gets the same.
TEST(RingPackets, PlayerInfoAndBalancesAreTheSeatsOfTheLastSetWhenReadLater) {
  TRingGame t("Later", "");
  t.SetSeats(3);
  // The write guard lives for one call, so the table's lock is free again before the Set and Get
  // calls that follow.
  auto seat = [&](int i, const char* player, TMoney chips, TMoney net) {
    TWriteGuard g(t.Lock);
    t.Seat[i].Player = player;
    t.Seat[i].Status = ssPlaying;
    t.Seat[i].Chips = chips;
    t.Seat[i].Net = net;
  };
  // Runs one getter on a fresh thread and joins it before returning, so the text is complete when
  // it is compared. This tests a read from another thread, not reads at the same time.
  auto elsewhere = [&](std::string (TRingGame::*get)()) {
    std::string text;
    std::thread([&] { text = (t.*get)(); }).join();
    return text;
  };
  // Seat 2 stays empty, so Bob is the second player listed while his seat is 3: the info text
  // below must say Player2=Bob with Seat2=3.
  seat(1, "Ann", U(100), U(5));
  seat(3, "Bob", M("50.25"), U(-5));
  t.SetPlayerPacket();
  t.SetBalancePacket();
  // Both changes come after the Sets but before the first read. A text built from the live seats
  // would show Ann with 300 and Cy in the list.
  seat(1, "Ann", U(300), U(5));
  seat(2, "Cy", U(10), U(0));
  EXPECT_EQ(LineOf(t.GetPlayerPacket(), "Player"), "[\"Ann\",\"Bob\"]");
  EXPECT_EQ(LineOf(t.GetPlayerPacket(), "Chips"), "[100,50.25]");
  EXPECT_EQ(t.GetPlayerInfo(),
            "Player1=Ann\r\nSeat1=1\r\nChips1=100\r\nNet1=5\r\nAway1=0\r\n"
            "Player2=Bob\r\nSeat2=3\r\nChips2=50.25\r\nNet2=-5\r\nAway2=0\r\nCount=2\r\n");
  EXPECT_EQ(t.GetBalancePacket(), "Ann=100\r\nBob=50.25\r\n");
  EXPECT_EQ(elsewhere(&TRingGame::GetPlayerPacket), t.GetPlayerPacket());
  EXPECT_EQ(elsewhere(&TRingGame::GetBalancePacket), t.GetBalancePacket());

  // The player texts' Set alone: the balances stay those of their own last Set.
  t.SetPlayerPacket();
  // Now the three seats appear in seat order, so Cy takes the second place and Bob moves to the
  // third.
  EXPECT_EQ(LineOf(t.GetPlayerPacket(), "Chips"), "[300,10,50.25]");
  EXPECT_EQ(LineOf(t.GetPlayerPacket(), "Count"), "3");
  EXPECT_EQ(LineOf(t.GetPlayerInfo(), "Seat2"), "2");
  EXPECT_EQ(t.GetBalancePacket(), "Ann=100\r\nBob=50.25\r\n");
  t.SetBalancePacket();
  EXPECT_EQ(elsewhere(&TRingGame::GetBalancePacket), "Ann=300\r\nCy=10\r\nBob=50.25\r\n");

  // Several Sets before any read: the last one is what every reader gets, the info text included.
  seat(2, "Cy", U(20), U(0));
  // This state, with Cy at 20, is replaced by the next Sets without having been read; no text
  // below may show it.
  t.SetPlayerPacket();
  t.SetBalancePacket();
  seat(2, "Cy", U(30), U(0));
  {
    TWriteGuard g(t.Lock);
    // A default seat put in place of Ann's empties it, so Cy becomes Player1 although he still
    // sits in seat 2.
    t.Seat[1] = TRingGameSeat();
  }
  t.SetPlayerPacket();
  t.SetBalancePacket();
  // Bob's change to 1 chip and net 0 comes after the last Sets, so the texts below keep his 50.25
  // and -5.
  seat(3, "Bob", U(1), U(0));
  EXPECT_EQ(elsewhere(&TRingGame::GetPlayerInfo),
            "Player1=Cy\r\nSeat1=2\r\nChips1=30\r\nNet1=0\r\nAway1=0\r\n"
            "Player2=Bob\r\nSeat2=3\r\nChips2=50.25\r\nNet2=-5\r\nAway2=0\r\nCount=2\r\n");
  EXPECT_EQ(LineOf(t.GetPlayerPacket(), "Chips"), "[30,50.25]");
  EXPECT_EQ(t.GetBalancePacket(), "Cy=30\r\nBob=50.25\r\n");
}

// The waiting list's own lines (name=address|...) are the table's; the packet names only.
struct WaitingTable : TRingGame {
  using TRingGame::TRingGame;
  using TRingGame::Waiting;
};

TEST(RingPackets, TheWaitingPacket) {
  WaitingTable t("Empty", "");
  t.SetWaitPacket();
  EXPECT_EQ(t.GetWaitPacket(), "Command=\"Waiting\"\r\nTable=\"Empty\"\r\nType=\"R\"\r\nCount=0\r\nWait=[]\r\n");
  {
    TWriteGuard g(t.Lock);
    // The packet takes the part before "=" as the name. The quotes inside the first name must come
    // out escaped, or the Wait array would not be valid JSON.
    t.Waiting = {"Ann \"A\"=10.0.0.1|0", "Bob=10.0.0.2|0"};
  }
  t.SetWaitPacket();
  EXPECT_EQ(t.GetWaitPacket(),
            "Command=\"Waiting\"\r\nTable=\"Empty\"\r\nType=\"R\"\r\nCount=2\r\nWait=[\"Ann \\\"A\\\"\",\"Bob\"]\r\n");
}

TEST(RingPackets, AReservedSeatAndSeatedCardsThatAreNotShown) {
  TRingGame t("Seats", "");
  t.SetSeats(3);
  t.SetPassword("pw");
  {
    TWriteGuard g(t.Lock);
    t.Seat[2].Player = "Ann \"A\"";
    t.Seat[2].Status = ssReserved;
    t.Seat[2].Action = paReserved;
    // Times are counted in days and a day has 1440 minutes, so this puts the start 65 minutes
    // back. The table packet shows that as "1:05", the info text as plain 65.
    t.Seat[2].SitoutStart = Now() - 65.0 / 1440;
    t.Seat[3].Player = "Bob";
    t.Seat[3].Status = ssPlaying;
    t.Seat[3].Chips = M("150.5");
    t.Seat[3].Bet = U(20);
    t.Seat[3].Net = U(-5);
    // Two nonzero hole cards, so that a leak would show: Card1 and Card2 must read 53 for Bob, not
    // 12 and 40.
    t.Seat[3].Cards = {12, 40, 0, 0, 0, 0, 0};
    t.Pot[1][1] = U(30);
  }
  t.SetTablePacket();
  const std::string p = t.GetTablePacket();
  EXPECT_EQ(LineOf(p, "Password"), "\"Yes\"");
  EXPECT_EQ(LineOf(p, "Player"), "[\"\",\"Ann \\\"A\\\"\",\"Bob\"]");
  // Three cases side by side: an empty seat gives "", a reserved one 0, a playing one its chips,
  // with 150.5 written as 150.50.
  EXPECT_EQ(LineOf(p, "Chips"), "[\"\",0,150.50]");
  EXPECT_EQ(LineOf(p, "Action"), "[0," + std::to_string(static_cast<int>(paReserved)) + ",0]");
  EXPECT_EQ(LineOf(p, "Away"), "[\"\",\"1:05\",\"\"]");
  EXPECT_EQ(LineOf(p, "Card1"), "[\"\",0,53]") << "a hole card travels only through ECards";
  EXPECT_EQ(LineOf(p, "Card2"), "[\"\",0,53]");
  // The total is the pot of 30 plus Bob's bet of 20 that is still in front of him.
  EXPECT_EQ(LineOf(p, "Total"), "50");
  // The setting is back at its default before the packet is read, yet the nets are blank: the
  // value that counts is the one in force at the Set. The info text further down still carries the
  // nets.
  SysVars::ClientNetChips->SetsValue("No");
  t.SetPlayerPacket();
  SysVars::ClientNetChips->SetDefault();
  EXPECT_EQ(LineOf(t.GetPlayerPacket(), "Player"), "[\"Ann \\\"A\\\"\",\"Bob\"]");
  EXPECT_EQ(LineOf(t.GetPlayerPacket(), "Net"), "[\"\",\"\"]");
  EXPECT_EQ(t.GetPlayerInfo(),
            "Player1=Ann \"A\"\r\nSeat1=2\r\nChips1=0\r\nNet1=0\r\nAway1=65\r\n"
            "Player2=Bob\r\nSeat2=3\r\nChips2=150.50\r\nNet2=-5\r\nAway2=0\r\nCount=2\r\n");
  t.SetBalancePacket();
  EXPECT_EQ(t.GetBalancePacket(), "Ann \"A\"=0\r\nBob=150.50\r\n");
  // Stud shows the up cards 3 to 6.
  t.SetGameType("Limit Stud");
  t.SetMixedList("");
  {
    TWriteGuard g(t.Lock);
    // The third and the seventh card are both set, to 7 and 9. The third must show as it is, while
    // the seventh is hidden as 53.
    t.Seat[3].Cards = {12, 40, 7, 8, 0, 0, 9};
  }
  t.SetTablePacket();
  EXPECT_EQ(LineOf(t.GetTablePacket(), "Card3"), "[\"\",0,7]");
  EXPECT_EQ(LineOf(t.GetTablePacket(), "Card7"), "[\"\",0,53]");
}

TEST(RingPackets, TheLobbyRowOfA6PlusTable) {
  TRingGame t("Six", "");
  t.SetGameType("No Limit 6+Hold'em");
  t.SetMixedList("");
  t.SetSeats(6);
  t.SetAnte(U(2));
  t.SetBuyInMin(U(100));
  t.SetBuyInMax(U(500));
  t.SetPermPlay("VIP");
  t.SetPermObserve("VIP");
  t.SetPrimaryCurrency(true);
  t.SetLobbyPacket();
  EXPECT_EQ(t.GetLobbyPacket(0),
            "ID=\"Six\"\r\nGame=\"NL 6+Hold'em\"\r\nGameIndex=5\r\nPrimary=\"Yes\"\r\nSeats=6\r\n"
            "StartCode=\"No\"\r\nStakesLo=0\r\nStakesHi=0\r\nAnte=2\r\nBuyinMin=100\r\nBuyinMax=500\r\n"
            "Players=0\r\nWaiting=0\r\nPassword=\"Perm+\"\r\nVisPerm=\"\"\r\n");
  // The blinds were never set and count as 0; the ante of 2 adds the third part of the banner and
  // the "Ante 2" of the history text.
  EXPECT_EQ(t.GetStakesBanner(), "0/0/2");
  EXPECT_EQ(t.GetHHStakes(0), "Blinds 0/0 Ante 2");
  t.SetPassword("x");
  t.SetPrivateGame(true);
  // The row is prepared ahead, so it is set again after the changes. With a password the field
  // says "Yes+" where the permissions alone gave "Perm+".
  t.SetLobbyPacket();
  EXPECT_EQ(LineOf(t.GetLobbyPacket(3), "Password"), "\"Yes+\"");
}

TEST(RingPackets, TableInfoWithItsRakeLines) {
  TRingGame t("Info", "");
  t.SetSeats(9);
  t.SetSmallBlind(U(1));
  t.SetBigBlind(U(2));
  t.SetBuyInMin(U(40));
  t.SetBuyInMax(U(200));
  t.SetSmallestChip(M("0.01"));
  t.SetTurnClock(20);
  t.SetBankClock(30);
  t.SetSitoutMinutes(15);
  t.SetDescription("Friendly");
  // Both arrays are indexed by the number of players, so the entries 0 and 1 stay zero and the
  // rows run from 2 to 10.
  TRakeArray percent{}, cap{};
  for (int n = 2; n <= 10; ++n) {
    percent[n] = U(5);
    cap[n] = U(3);
  }
  t.SetRakePercent(percent);
  t.SetRakeCap(cap);
  const std::string text = t.GetInfoPacket(0);
  EXPECT_EQ(text.substr(0, text.find("Line=")),
            "Command=\"TableInfo\"\r\nTable=\"Info\"\r\nType=\"R\"\r\nDesc=\"Friendly\"\r\nCount=23\r\n");
  TPacket info = TPacket::FromLines(text);
  EXPECT_EQ(info.Value("Command"), "\"TableInfo\"");
  EXPECT_EQ(info.Value("Desc"), "\"Friendly\"");
  EXPECT_EQ(ParseJsonArray(info.Value("Line")).size(), 23u);
  const std::string lines = info.Value("Line");
  // The widest label, "Disconnect protection:", puts every value in column 25.
  auto at = [](const std::string& label, const std::string& value) {
    // Pads the label to 24 characters and quotes the result, so a match covers one whole array
    // entry. "Disconnect protection:" has 22 characters and gets two spaces. A label longer than
    // 24 would make the unsigned subtraction wrap around.
    return JsonQuote(label + std::string(24 - label.size(), ' ') + value);
  };
  // Equal rows for 2 to 10 players fold into the one line "2+ players". The bare "Rake:" is
  // wrapped in std::string because the elements of a braced list must share one type.
  for (const std::string& part : {at("Table name:", "Info"), at("Type:", "Ring Game"), std::string("\"Rake:\""),
                                  at("  2+ players:", "5% (3 cap)"), at("Blinds:", "1/2"), at("Ante:", "0"),
                                  at("Max sitout:", "15 minutes"), at("Turn clock:", "20 seconds"),
                                  at("Disconnect protection:", "0 seconds")})
    EXPECT_NE(lines.find(part), std::string::npos) << part << " in " << lines;
  EXPECT_EQ(lines.find("Duplicate IPs"), std::string::npos) << "hidden while the system setting is No";

  // A rake that changes with the player count lists every count up to the last change.
  percent[3] = U(4);
  // The rows are now 5, 4 and then 3 percent from four players up. The last change is at 4, so
  // that line gets the "+" and stands for 4 to 10.
  for (int n = 4; n <= 10; ++n) percent[n] = U(3);
  t.SetRakePercent(percent);
  const std::string changed = TPacket::FromLines(t.GetInfoPacket(0)).Value("Line");
  EXPECT_NE(changed.find(at("  2 players:", "5% (3 cap)")), std::string::npos) << changed;
  EXPECT_NE(changed.find(at("  3 players:", "4% (3 cap)")), std::string::npos) << changed;
  EXPECT_NE(changed.find(at("  4+ players:", "3% (3 cap)")), std::string::npos) << changed;
  // No rake at all.
  t.SetRakePercent(TRakeArray{});
  // The cap of 3 is still set, but with every percentage at zero the rake lines give way to a
  // single "None".
  const std::string none = TPacket::FromLines(t.GetInfoPacket(0)).Value("Line");
  EXPECT_NE(none.find(at("Rake:", "None")), std::string::npos) << none;
}

TEST(RingPackets, PlayerStatsOfASeatWithoutHands) {
  auto* session = new TPlayerSession(nullptr, "S-stats", "10.0.0.1", "");
  session->SetPlayer("Ann");
  // The session has to be registered before the stats are sent, as the test reads them from this
  // session's queue. It carries the same player name as the seat.
  PlayerSessions->AddKeyObject("S-stats", session);
  TRingGame t("Stats", "");
  {
    TWriteGuard g(t.Lock);
    t.Seat[4].Player = "Ann";
    t.Seat[4].Status = ssPlaying;
    t.Seat[4].StartTime = Now() - 125.0 / 1440;
  }
  t.SendPlayerStats(4);
  // With no hands the share of pots won is 0.0%, not a division by zero, and there is no "Flops
  // seen" line, which leaves five. The start 125 minutes ago reads 2:05.
  EXPECT_EQ(session->QueueNext(),
            "{\"Command\":\"PlayerStats\",\"Table\":\"Stats\",\"Type\":\"R\",\"Count\":5,\"Line\":["
            "\"Hands dealt:  0\",\"Pots won:     0 (0.0%)\",\"Net chips:    0\",\"Time:         2:05\","
            "\"Rebuys:       0\"]}");
  {
    TWriteGuard g(t.Lock);
    // One flop in three gives 33.3% and two wins in three 66.7%. Hands and FlopHands are equal
    // here, so the test does not tell which of them the flop share is divided by.
    t.Seat[4].Hands = 3;
    t.Seat[4].FlopHands = 3;
    t.Seat[4].Flops = 1;
    t.Seat[4].Wins = 2;
  }
  t.SendPlayerStats(4);
  const std::string stats = session->QueueNext();
  EXPECT_NE(stats.find("\"Flops seen:   1 (33.3%)\""), std::string::npos) << stats;
  EXPECT_NE(stats.find("\"Pots won:     2 (66.7%)\""), std::string::npos) << stats;
  // The session list is global, so it is emptied here to keep this session out of later tests.
  PlayerSessions->Clear(true);
}

}  // namespace
