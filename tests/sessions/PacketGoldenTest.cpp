// Golden texts of the lobby, table and one-player packets as real sessions receive them: three
// sessions in languages 0, 2 and 2 that watch the tables (and are logged in), and a fourth that
// watches nothing and is not logged in. Each row sends one packet through its builder and names,
// per session, the exact JSON texts its queue holds afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "accounts/TPlayerData.h"
#include "base/DateText.h"
#include "base/Random.h"
#include "base/TextHelpers.h"
#include "sessions/CardMasking.h"
#include "sessions/LobbyPackets.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TLoginsManager.h"
#include "sessions/TablePackets.h"
#include "sessions/SessionsFixture.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/TempDir.h"

namespace {

using Texts = std::vector<std::string>;

// Rows are not independent: the first test sends them one after another on a single fixture, so
// whatever a row changes in the ring, the settings or the sessions is still there for the rows
// below it. Moving or deleting a row can therefore break a later one.
struct GoldenRow {
  // May hold several names separated by commas when one call sends a chain of packets, as the
  // table loading row does. The catalogue test splits it at the commas, while the packet test uses
  // it only to label failures.
  std::string Id;  // the catalogue entry (or the game's prepared packet) the row shows
  // Runs when the test reaches the row, not when the table is built, so it sees the state left by
  // the rows above.
  std::function<void()> Send;
  // The position is the session's index in the test's own array, so both must keep the same order.
  // Within one session the number of texts and their order count too, and an empty list means that
  // nothing at all may arrive.
  std::array<Texts, 4> Expected;  // per session: Ann (0), Bob (2), Cy (2), the lurker (0)
};

// The fill has to come before the assignment to slot 2, since filling afterwards could overwrite
// the text for that language. Giving the two slots different texts lets a row show that a viewer
// in language 2 did not get the language 0 text.
TLangSlots Slots(const std::string& slot0, const std::string& slot2) {
  TLangSlots s;
  FillLanguageSlots(s, slot0);
  s[2] = slot2;
  return s;
}

// Holds the small world that the rows send into: four sessions, an open ring game, a closed one
// and a tournament with one table. The expected texts are derived from the values set here, so a
// change to a name, seat, hand number or prepared packet has to be carried over to the rows.
class PacketGolden : public SessionsFixture {
 protected:
  // The base fixture is set up first because the calls below use its helpers to add sessions and
  // games.
  void SetUp() override {
    SessionsFixture::SetUp();
    SysVars::AllowLurkers->SetbValue(false);
    // Only language 2 is given its own wording here. The texts expected for language 0, such as
    // "Call", "Raise" and "Table is on pause", come from what these variables hold already, so
    // changing that wording changes the golden texts as well.
    SetText(LangVars::PlayerActionCall, 2, "Appel");
    SetText(LangVars::PlayerActionRaise, 2, "Relance");
    // The placeholder appears twice on purpose to pin that a single occurrence is replaced: for
    // Bob in fourth place the rows expect "Place #4, %1%", with the second one left as it stands.
    SetText(LangVars::TableMessagePosition, 2, "Place #%1%, %1%");
    SetText(LangVars::TableMessageClick, 2, "Cliquez");
    SetText(LangVars::TableMessagePause, 2, "En pause");
    SetText(LangVars::ReservedSystem, 2, "Systeme");
    // Shows up as the title of the dialog packets sent to Bob, whose language is 2, where the
    // caller passes just the message text.
    SetText(LangVars::DialogMessage, 2, "Avis");
    // Used for the left banner, "SL Hold'em - 50" in language 2. The same words in the lobby rows
    // come from the ring's own lobby text further down, not from this variable.
    SetText(LangVars::GameNoLimitHoldem, 2, "SL Hold'em");

    // The rows mostly address Bob as "bob", so they also pin that the receiver is found whatever
    // the letter case. The ping rows are the exception and expect the exact spelling.
    ann_ = AddSession("00000001", "Ann", 0);
    bob_ = AddSession("00000002", "Bob", 2);
    cy_ = AddSession("00000003", "Cy", 2);
    lurker_ = AddSession("00000004", "", 0);
    // Two of these four tables have no game behind them: the tournament gets a single table, so
    // there is no "T1 - Table 9", and no ring called "Ghost" is added. They let the rows show what
    // a viewer receives for a table that cannot be found: no header at all, and a Table packet
    // without seats.
    for (TPlayerSession* s : {ann_, bob_, cy_}) {
      s->OpenTable("Ring 1", "R");
      s->OpenTable("T1 - Table 1", "T");
      s->OpenTable("T1 - Table 9", "T");
      s->OpenTable("Ghost", "R");
      // Selecting the ring is a separate matter from watching its table. The PlayerInfo row goes
      // to the sessions that selected "Ring 1", with the name compared letter for letter.
      s->SetCurrentRingGame("Ring 1");
    }
    ann_->SetCurrentTournament("T1");
    bob_->SetCurrentSitNGo("T1");
    cy_->SetCurrentTournament("T2");
    bob_->SetSeed("3F2A91C0-50D858E0985ECC7F60418AAF0CC5AB587F42C2570A884095A9E8CCACD0F6545C");
    lurker_->SetCurrentRingGame("ring 1");  // not the same text: not selected

    ring_ = AddRing("Ring 1");
    // Makes Ann a seated player, which is why she is expected to get no TableMessage while the
    // other two viewers do.
    ring_->Seats[0].Player = "Ann";
    // Bob's place is his index plus one: three names stand before him, so his index is 3 and the
    // message says 4. Adding a name ahead of him changes two golden texts, the TableMessage row
    // and the table loading row.
    ring_->Waiting = {"w1", "w2", "w3", "Bob"};
    ring_->HandNumber = "1234";
    // Prepared packets are lines of Name=value. Quoted values come out as JSON strings and bare
    // ones as numbers, so these lines become "Seat1":"Ann","Pot":0, placed after the table name
    // and type.
    ring_->TablePacket = "Seat1=\"Ann\"\r\nPot=0\r\n";
    // The slash is already escaped in this text, since the C++ literal yields 1\/2. The golden
    // text shows exactly one backslash, so a prepared value must pass through without being
    // escaped a second time.
    ring_->InfoByLang[0] = "Command=\"TableInfo\"\r\nText=\"Blinds 1\\/2\"";
    ring_->InfoByLang[2] = "Command=\"TableInfo\"\r\nText=\"Blindes 1\\/2\"";
    ring_->LobbyByLang[0] =
        "ID=\"Ring 1\"\r\nGame=\"NL Hold'em\"\r\nGameIndex=3\r\nPrimary=\"Yes\"\r\nSeats=10\r\nStartCode=0\r\n"
        "StakesLo=1\r\nStakesHi=2\r\nBuyinMin=20\r\nBuyinMax=200\r\nPlayers=1\r\nWaiting=4\r\nPassword=\"No\"\r\n"
        "VisPerm=\"\"";
    // Stops after Seats on purpose. The lobby packet lists a fixed set of columns, and the rows
    // expect each one missing here, from StartCode to VisPerm, as an empty string in its array
    // instead of being dropped.
    ring_->LobbyByLang[2] = "ID=\"Ring 1\"\r\nGame=\"SL Hold'em\"\r\nGameIndex=3\r\nPrimary=\"Yes\"\r\nSeats=10";
    ring_->PlayerPacket = "Command=\"PlayerInfo\"\r\nPlayer=[\"Ann\"]\r\nChips=[200]";
    // A closed ring must stay out of the lobby, which is why the RingGameLobby rows expect a Count
    // of 1 although two rings exist.
    AddRing("Ring 0")->Status = rsClosed;

    // The lobby row asks for "T1" and "T9" but expects a Count of 1, because no tournament T9 is
    // ever added and an unknown name is skipped.
    t1_ = AddTournament("T1");
    TestTourneyTable& table = t1_->AddTable();
    // Ann's seat is at the only table, and the tournament chat and info rows expect "T1 - Table 1"
    // as the table name.
    table.Seated = {"Ann"};
    table.HandNumber = "77";
    // Carries an empty Table entry, while the language 2 text below has none. The rows pin both
    // cases: an existing entry is filled in where it stands, ahead of Text, and a missing one is
    // appended at the end.
    t1_->InfoByLang[0] = "Command=\"TableInfo\"\r\nTable=\"\"\r\nText=\"Level 1\"";
    t1_->InfoByLang[2] = "Command=\"TableInfo\"\r\nText=\"Niveau 1\"";
    t1_->LobbyPacket = "ID=\"T1\"\r\nSnG=\"No\"\r\nGame=\"NL Hold'em\"\r\nBuyin=10\r\nReg=3\r\nVisPerm=\"-novice\"";
    // Sent as prepared, so the names here are plain text and need not agree with the ring's
    // waiting list.
    t1_->WaitPacket = "Command=\"Waiting\"\r\nPlayer=[\"Bob\",\"Cy\"]";
  }

  // Must be called after SetUp. Building the rows sends nothing, so the catalogue test can call it
  // without a logins manager, but running the login rows needs one.
  std::vector<GoldenRow> Rows();

  TPlayerSession *ann_, *bob_, *cy_, *lurker_;
  // Gives the player notes row a real folder for its database and belongs to the fixture, so it
  // outlives the row that uses it.
  TempDir data_;
  TestRingGame* ring_;
  TestTournament* t1_;
};

// The same text for the three viewers, nothing for the lurker.
std::array<Texts, 4> All3(const std::string& json) { return {Texts{json}, Texts{json}, Texts{json}, Texts{}}; }
// Language 0 for Ann, language 2 for Bob and Cy.
std::array<Texts, 4> ByLang(const std::string& lang0, const std::string& lang2) {
  return {Texts{lang0}, Texts{lang2}, Texts{lang2}, Texts{}};
}
// Only Bob (language 2), who is addressed as "bob".
std::array<Texts, 4> BobOnly(Texts texts) { return {Texts{}, std::move(texts), Texts{}, Texts{}}; }
// A row with this value still checks something: each of the four queues has to be empty after the
// send.
const std::array<Texts, 4> kNobody{};

// Some rows rely on earlier ones. The banner row pauses the ring and gives it a cap, which the
// table loading row at the end expects to find. LoginsChanges continues from the list that
// LoginsFull builds, and the first Invite row must come before the one that adds Bob's account.
std::vector<GoldenRow> PacketGolden::Rows() {
  // The table name and type that most packets carry right after the command, spliced into the
  // expected texts so that these show only what differs.
  const std::string R = R"("Table":"Ring 1","Type":"R")";
  const std::string T = R"("Table":"T1 - Table 1","Type":"T")";
  TReplayRec replay;
  ClearReplayRec(replay);
  replay.Hand = "99";
  // The expected Replay texts are produced by ReplayToJson itself, so that row pins the wrapping
  // around the data and the choice of language, not the layout of the replay record.
  replay.Game = Slots("NL Hold'em", "SL Hold'em");
  // Converted by the same helper instead of being written out, because the result depends on the
  // time zone of the machine that runs the test.
  const std::string loginTime = LocalToUTCText("2026-03-01 12:00:00", 19);

  // Raw money counts ten thousand to the unit: 125000 is expected as 12.50 and 455000 as 45.50,
  // while whole amounts such as 100 print without decimals. In the Deal row seat 10 is written as
  // the digit 0, so seats 1, 4, 9 and 10 give "1490". In the History row a line break at the end
  // adds no extra entry, so two lines stay two, and an empty text still yields one empty entry.
  return {
      // ------------------------------------------------ table packets (Part of every viewer)
      {"ActionChips", [] { SendActionChipsPacket("Ring 1", "R", "bet", paCall, paRaise, 800, 3, TMoney::FromRaw(125000)); },
       ByLang(R"({"Command":"ActionChips",)" + R + R"(,"Sound":"bet","Time":800,"Chips":12.50,"Seat":3,"Action1":"Call","Action2":"Raise"})",
              R"({"Command":"ActionChips",)" + R + R"(,"Sound":"bet","Time":800,"Chips":12.50,"Seat":3,"Action1":"Appel","Action2":"Relance"})")},
      {"ActionChips", [] { SendActionChipsPacket("Ring 1", "R", "", paCall, paNone, 0, 10, TMoney()); },
       ByLang(R"({"Command":"ActionChips",)" + R + R"(,"Sound":"","Time":0,"Chips":0,"Seat":10,"Action1":"Call","Action2":""})",
              R"({"Command":"ActionChips",)" + R + R"(,"Sound":"","Time":0,"Chips":0,"Seat":10,"Action1":"Appel","Action2":""})")},
      {"Bet", [] { SendBetPacket("Ring 1", "R", 4, TMoney::FromUnits(100)); },
       All3(R"({"Command":"Bet",)" + R + R"(,"Bet":100,"Seat":4})")},
      {"BetCollection", [] { SendBetCollectionPacket("Ring 1", "R", 1, "Seat1=10\r\nSeat4=2.50"); },
       All3(R"({"Command":"BetCollection",)" + R + R"(,"Pot":1,"Seat1":10,"Seat4":2.50})")},
      {"Cards", [] { SendCardsPacket("Ring 1", "R", {12, 33, 53, 0, 0, 0, 7}, 7, 2); },
       All3(R"({"Command":"Cards",)" + R + R"(,"Card1":12,"Card2":33,"Card3":53,"Card4":0,"Card5":0,"Card6":0,"Card7":0,"Seat":2})")},
      {"Cards", [] { SendCardsPacket("Ring 1", "R", {1, 2, 3, 4, 5, 6, 9}, 7, 8); },
       All3(R"({"Command":"Cards",)" + R + R"(,"Card1":1,"Card2":2,"Card3":3,"Card4":4,"Card5":5,"Card6":6,"Card7":9,"Seat":8})")},
      {"Chat", [] { SendChatPacket("Ring 1", "R", "#FF0000", "VIP", Slots("Ann", "Ann-2"), Slots("hi </b> & \"you\"", "salut"), false); },
       ByLang(R"({"Command":"Chat",)" + R + R"(,"Color":"#FF0000","Title":"VIP","Chips":"No","Player":"Ann","Text":"hi <\/b> & \"you\""})",
              R"({"Command":"Chat",)" + R + R"(,"Color":"#FF0000","Title":"VIP","Chips":"No","Player":"Ann-2","Text":"salut"})")},
      {"Deal", [] { SendDealPacket("Ring 1", "R", DealSeatsText({1, 4, 9, 10})); },
       All3(R"({"Command":"Deal",)" + R + R"(,"Seats":"1490"})")},
      {"Dealer", [] { SendDealerPacket("Ring 1", "R", 5); }, All3(R"({"Command":"Dealer",)" + R + R"(,"Dealer":5})")},
      {"Flop", [] { SendFlopPacket("Ring 1", "R", 1, 49, 50, 51, true); },
       All3(R"({"Command":"Flop",)" + R + R"(,"Stage":1,"Courchevel":"Yes","Board1":49,"Board2":50,"Board3":51})")},
      {"History", [] { SendHistoryPacket("Ring 1", "R", "1234", Slots("", "Line one\r\nLine \"two\"\r\n")); },
       ByLang(R"({"Command":"History",)" + R + R"(,"Hand":"1234","Text":[""]})",
              R"({"Command":"History",)" + R + R"(,"Hand":"1234","Text":["Line one","Line \"two\""]})")},
      {"HotSeat", [] { SendHotSeatPacket("Ring 1", "R", 6); }, All3(R"({"Command":"HotSeat",)" + R + R"(,"Seat":6})")},
      {"LevelTimer", [] { SendLevelTimerPacket("T1 - Table 1", "T", 3, 600, true); },
       All3(R"({"Command":"LevelTimer",)" + T + R"(,"Level":3,"Timer":600,"Pause":"Yes"})")},
      {"PotAward", [] { SendPotAwardPacket("Ring 1", "R", 1, 2, "Seat1=30\r\nMask1=31"); },
       All3(R"({"Command":"PotAward",)" + R + R"(,"Pot":1,"Board":2,"Seat1":30,"Mask1":31})")},
      {"PotRake", [] { SendPotRakePacket("Ring 1", "R", 1, TMoney::FromUnits(30), TMoney::FromRaw(455000), TMoney::FromRaw(15000)); },
       All3(R"({"Command":"PotRake",)" + R + R"(,"Pot":1,"Value":30,"Total":45.50,"Rake":1.50})")},
      {"PreFlop", [] { SendPreFlopPacket("Ring 1", "R", 17); }, All3(R"({"Command":"PreFlop",)" + R + R"(,"Board1":17})")},
      {"Replay", [replay] { SendReplayPacket("Ring 1", "R", replay); },
       ByLang(R"({"Command":"Replay",)" + R + R"(,"Data":)" + ReplayToJson(replay, 0) + "}",
              R"({"Command":"Replay",)" + R + R"(,"Data":)" + ReplayToJson(replay, 2) + "}")},
      {"Reserve", [] { SendReservePacket("Ring 1", "R", "Zo\xC3\xAB \"Z\"\n", 7); },
       All3(R"({"Command":"Reserve",)" + R + R"(,"Player":"Zo)" "\xC3\xAB" R"( \"Z\"\n","Seat":7})")},
      {"River", [] { SendRiverPacket("Ring 1", "R", 2, 44); }, All3(R"({"Command":"River",)" + R + R"(,"Stage":2,"Board5":44})")},
      {"RunItTwice", [] { SendRunItTwicePacket("Ring 1", "R", R"(["Yes","No"])"); },
       All3(R"({"Command":"RunItTwice",)" + R + R"(,"Seats":["Yes","No"]})")},
      {"SpecialSeat", [] { SendSpecialSeatPacket("Ring 1", "R", 8); }, All3(R"({"Command":"SpecialSeat",)" + R + R"(,"Seat":8})")},
      {"StraddleLive", [] { SendStraddleLivePacket("Ring 1", "R", true); },
       All3(R"({"Command":"StraddleLive",)" + R + R"(,"Live":"Yes"})")},
      {"Street", [] { SendStreetPacket("Ring 1", "R", 4, {0, 12, 0, 0, 53, 0, 0, 9}); },
       All3(R"({"Command":"Street",)" + R + R"(,"Street":4,"Cards":[0,12,0,0,53,0,0,9]})")},
      {"SuspendChat", [] { SendSuspendChatPacket("Ring 1", "R", false); },
       All3(R"({"Command":"SuspendChat",)" + R + R"(,"Suspend":"No"})")},
      {"Table", [] { SendTablePacket("Ring 1", "R", true); },
       All3(R"({"Command":"Table",)" + R + R"(,"Seat1":"Ann","Pot":0,"Closed":"Yes"})")},
      {"Table", [] { SendTablePacket("Ghost", "R", false); }, All3(R"({"Command":"Table","Table":"Ghost","Type":"R","Closed":"No"})")},
      {"TableBanners",
       [this] {
         // The pause produces the middle banner and the cap of 50 is appended to the game name on
         // the left. Neither is reset afterwards, and the table loading row expects the same
         // banner again.
         ring_->Status = rsPaused;
         ring_->CapGame = true;
         ring_->Cap = TMoney::FromUnits(50);
         SendTableBannersPacket("Ring 1", "R");
       },
       ByLang(R"({"Command":"TableBanners",)" + R + R"(,"Left":"NL Hold'em - 50","Middle":"Table is on pause","Right":"10\/20"})",
              R"({"Command":"TableBanners",)" + R + R"(,"Left":"SL Hold'em - 50","Middle":"En pause","Right":"10\/20"})")},
      {"TableGame", [] { SendTableGamePacket("Ring 1", "R", "holdem", "no", false); },
       All3(R"({"Command":"TableGame",)" + R + R"(,"Game":"holdem","Limit":"no","Straddle":"No"})")},
      {"EndBreak", [] { SendEndBreakPacket("T1 - Table 1", "T", Slots("End the break?", "Fin de pause ?")); },
       ByLang(R"({"Command":"EndBreak",)" + T + R"(,"Caption":"End the break?"})",
              R"({"Command":"EndBreak",)" + T + R"(,"Caption":"Fin de pause ?"})")},
      {"ObserverStats",
       [] {
         std::array<std::vector<std::string>, kLanguageSlotCount> lines;
         // Every language gets the English lines first and slot 2 is replaced after that. Count in
         // the packet is the number of lines, here 2.
         lines.fill({"Level number:  3", "Next break:    None"});
         lines[2] = {"Niveau :  3", "Pause :   Aucune"};
         SendObserverStatsPacket("T1 - Table 1", "T", lines);
       },
       ByLang(R"({"Command":"ObserverStats",)" + T + R"(,"Count":2,"Line":["Level number:  3","Next break:    None"]})",
              R"({"Command":"ObserverStats",)" + T + R"(,"Count":2,"Line":["Niveau :  3","Pause :   Aucune"]})")},
      {"ICMChop", [] { SendICMChopPacket("T1 - Table 1", "T", R"(["Yes","No","Yes"])", Slots("Chop?", "Partager ?")); },
       ByLang(R"({"Command":"ICMChop",)" + T + R"(,"Seats":["Yes","No","Yes"],"Caption":"Chop?"})",
              R"({"Command":"ICMChop",)" + T + R"(,"Seats":["Yes","No","Yes"],"Caption":"Partager ?"})")},
      // Ann is seated (no packet), Bob is fourth on the waiting list, Cy watches a table with seats.
      {"TableMessage", [] { SendTableMessagePacket("Ring 1", "R"); },
       {Texts{}, Texts{R"({"Command":"TableMessage",)" + R + R"(,"Text":"Place #4, %1%"})"},
        Texts{R"({"Command":"TableMessage",)" + R + R"(,"Text":"Cliquez"})"}, Texts{}}},
      {"TableHeader", [] { SendTableHeaderPacket("Ring 1", "R"); },
       All3(R"({"Command":"TableHeader",)" + R + R"(,"Hand":"1234"})")},
      {"TableHeader", [] { SendTableHeaderPacket("T1 - Table 1", "T"); },
       All3(R"({"Command":"TableHeader",)" + T + R"(,"Hand":"77"})")},
      {"TableHeader", [] { SendTableHeaderPacket("T1 - Table 9", "T"); }, kNobody},
      {"TableHeader", [] { SendTableHeaderPacket("Ghost", "R"); }, kNobody},
      {"TableImage", [] { SendTableImagePacket("Ring 1", "R", "Felt/Green"); },
       All3(R"({"Command":"TableImage",)" + R + R"(,"Graphic":"Felt\/Green"})")},
      {"TimeLeft", [] { SendTimeLeftPacket("Ring 1", "R", 2, 15, true); },
       All3(R"({"Command":"TimeLeft",)" + R + R"(,"Seat":2,"Time":15,"Beep":"Yes"})")},
      {"Total", [] { SendTotalPacket("Ring 1", "R", TMoney::FromRaw(455000)); }, All3(R"({"Command":"Total",)" + R + R"(,"Total":45.50})")},
      {"Turn", [] { SendTurnPacket("Ring 1", "R", 0, 22); }, All3(R"({"Command":"Turn",)" + R + R"(,"Stage":0,"Board4":22})")},
      {"TournamentChat", [] { SendTournamentChatPacket("T1", "#00FF00", Slots("Ann", "Ann-2"), Slots("gl", "bonne chance"), false); },
       ByLang(R"({"Command":"Chat","Type":"T","Color":"#00FF00","Table":"T1 - Table 1","Player":"Ann","Text":"gl"})",
              R"({"Command":"Chat","Type":"T","Color":"#00FF00","Table":"T1 - Table 1","Player":"Ann-2","Text":"bonne chance"})")},
      {"TableInfo", [] { SendTournamentTableInfoPacket("T1"); },
       ByLang(R"({"Command":"TableInfo","Table":"T1 - Table 1","Text":"Level 1"})",
              R"({"Command":"TableInfo","Text":"Niveau 1","Table":"T1 - Table 1"})")},

      // ------------------------------------------------ lobby
      {"RingGameLobby", [] { BroadcastRingGameLobbyPacket(""); },
       ByLang(R"({"Command":"RingGameLobby","Clear":"Yes","Count":1,"ID":["Ring 1"],"Game":["NL Hold'em"],"GameIndex":[3],)"
              R"("Primary":["Yes"],"Seats":[10],"StartCode":[0],"StakesLo":[1],"StakesHi":[2],"Ante":[""],"BuyinMin":[20],)"
              R"("BuyinMax":[200],"Players":[1],"Waiting":[4],"Password":["No"],"VisPerm":[""]})",
              R"({"Command":"RingGameLobby","Clear":"Yes","Count":1,"ID":["Ring 1"],"Game":["SL Hold'em"],"GameIndex":[3],)"
              R"("Primary":["Yes"],"Seats":[10],"StartCode":[""],"StakesLo":[""],"StakesHi":[""],"Ante":[""],"BuyinMin":[""],)"
              R"("BuyinMax":[""],"Players":[""],"Waiting":[""],"Password":[""],"VisPerm":[""]})")},
      {"TournamentLobby", [] { BroadcastTournamentLobbyPacket("T1\r\nT9\r\n"); },
       All3(R"({"Command":"TournamentLobby","Clear":"No","Count":1,"ID":["T1"],"SnG":["No"],"Shootout":[""],)"
            R"("Game":["NL Hold'em"],"GameIndex":[""],"Primary":[""],"Buyin":[10],"EntryFee":[""],"Ticket":[""],"Rebuy":[""],)"
            R"("Reentry":[""],"TS":[""],"PreReg":[""],"Reg":[3],"Max":[""],"Starts":[""],"StartsSort":[""],"StartMin":[""],)"
            R"("StartTime":[""],"StartCode":[""],"Running":[""],"Tables":[""],"Password":[""],"VisPerm":["-novice"]})")},
      {"PlayerInfo", [] { BroadcastPlayerInfoPacket("Ring 1", "R"); },
       All3(R"({"Command":"PlayerInfo","Player":["Ann"],"Chips":[200]})")},
      // Ann selected T1 as a tournament and Bob as a sit-and-go; Cy selected another.
      {"Waiting", [] { BroadcastWaitingPacket("T1", "T"); },
       {Texts{R"({"Command":"Waiting","Player":["Bob","Cy"]})"}, Texts{R"({"Command":"Waiting","Player":["Bob","Cy"]})"},
        Texts{}, Texts{}}},
      {"Waiting", [] { BroadcastWaitingPacket("T1", "X"); }, kNobody},
      {"LobbyChat", [] { BroadcastLobbyChatPacket("*System*", "Welcome\r\nall", "#0000FF", ""); },
       ByLang(R"({"Command":"LobbyChat","Player":"System","Text":"Welcome\r\nall","Color":"#0000FF","Title":""})",
              R"({"Command":"LobbyChat","Player":"Systeme","Text":"Welcome\r\nall","Color":"#0000FF","Title":""})")},

      // ------------------------------------------------ logged-in players
      {"LoginsFull",
       [this] {
         // Has to be on before the list is sent, since the row expects Ann's real name in it. It
         // stays on for the LoginsChanges row.
         SysVars::ClientRealNames->SetbValue(true);
         auto list = LoginsManager();
         for (TPlayerSession* s : {ann_, bob_, cy_}) {
           s->SetLoggedIn(TextToDateTime("2026-03-01 12:00:00"));
           // The bar in this location and in Ann's real name, like the quotes around her middle
           // initial, must reach the client unchanged and must not split a value into two columns.
           s->SetLocation(s == bob_ ? "Rio|BR" : "Oslo");
           s->SetRealName(s == ann_ ? "Ann \"A\" B|C" : "");
           list->NewLogin(s);
         }
         // One broadcast after all three logins gives each of them a single full list with a Total
         // of 3. The fourth session has not logged in yet and gets nothing.
         list->BroadcastLogins();
       },
       All3(R"({"Command":"Logins","Clear":"Yes","Total":3,"Player":["Ann","Bob","Cy"],)"
            R"("RealName":["Ann \"A\" B|C","",""],"Location":["Oslo","Rio|BR","Oslo"],"Login":[")" + loginTime + R"(",")" +
            loginTime + R"(",")" + loginTime + R"("]})")},
      {"LoginsChanges",
       [this] {
         auto list = LoginsManager();
         // Sessions at this stage are expected to receive just the changes, with Remove and the
         // new names, whereas the fourth session, whose stage is not set here, gets the whole list
         // marked with Clear.
         for (TPlayerSession* s : {ann_, bob_, cy_}) s->SetLogStage(2);
         // Cy gets no packet from here on, and the others see the name under Remove. One logout
         // and one login leave the Total at 3.
         list->NewLogout(cy_);
         // From this row on the fourth session is a named, logged-in player. The rows below still
         // expect nothing for it because they address Bob.
         lurker_->SetPlayer("Dee|x");
         lurker_->SetLocation("Lima");
         lurker_->SetLoggedIn(TextToDateTime("2026-03-01 12:00:00"));
         list->NewLogin(lurker_);
         list->BroadcastLogins();
       },
       {Texts{R"({"Command":"Logins","Remove":["Cy"],"Total":3,"Player":["Dee|x"],"RealName":[""],"Location":["Lima"],"Login":[")" +
              loginTime + R"("]})"},
        Texts{R"({"Command":"Logins","Remove":["Cy"],"Total":3,"Player":["Dee|x"],"RealName":[""],"Location":["Lima"],"Login":[")" +
              loginTime + R"("]})"},
        Texts{},
        Texts{R"({"Command":"Logins","Clear":"Yes","Total":3,"Player":["Ann","Bob","Dee|x"],)"
              R"("RealName":["Ann \"A\" B|C","",""],"Location":["Oslo","Rio|BR","Lima"],"Login":[")" + loginTime + R"(",")" +
              loginTime + R"(",")" + loginTime + R"("]})"}}},

      // ------------------------------------------------ to one player, addressed as "bob"
      {"Clear", [] { SendClearPacket("bob", "Ring 1", "R"); }, BobOnly({R"({"Command":"Clear",)" + R + "}"})},
      {"TableMessage", [] { SendPlayerTableMessagePacket("bob", "Ring 1", "R", "Wait <here>"); },
       BobOnly({R"({"Command":"TableMessage",)" + R + R"(,"Text":"Wait <here>"})"})},
      {"TableMessage", [] { SendPlayerTableMessagePacket("bob", "Ring 7", "R", "not watched"); }, kNobody},
      {"Permissions",
       [] {
         // While the server runs, new permissions are followed by both complete lobby lists, so
         // Bob gets three packets in this order. The next row switches it off and expects none,
         // not even the permissions themselves.
         GlobalVar->SetRunning(true);
         SendPermissionsPacket("bob", "vip,-novice");
       },
       BobOnly({R"({"Command":"Permissions","Perms":"vip,-novice"})",
                R"({"Command":"RingGameLobby","Clear":"Yes","Count":1,"ID":["Ring 1"],"Game":["SL Hold'em"],"GameIndex":[3],)"
                R"("Primary":["Yes"],"Seats":[10],"StartCode":[""],"StakesLo":[""],"StakesHi":[""],"Ante":[""],"BuyinMin":[""],)"
                R"("BuyinMax":[""],"Players":[""],"Waiting":[""],"Password":[""],"VisPerm":[""]})",
                R"({"Command":"TournamentLobby","Clear":"Yes","Count":1,"ID":["T1"],"SnG":["No"],"Shootout":[""],)"
                R"("Game":["NL Hold'em"],"GameIndex":[""],"Primary":[""],"Buyin":[10],"EntryFee":[""],"Ticket":[""],"Rebuy":[""],)"
                R"("Reentry":[""],"TS":[""],"PreReg":[""],"Reg":[3],"Max":[""],"Starts":[""],"StartsSort":[""],"StartMin":[""],)"
                R"("StartTime":[""],"StartCode":[""],"Running":[""],"Tables":[""],"Password":[""],"VisPerm":["-novice"]})"})},
      {"Permissions",
       [] {
         GlobalVar->SetRunning(false);
         SendPermissionsPacket("bob", "vip");
       },
       kNobody},
      {"FoldCards", [] { SendFoldCardsPacket("bob", "Ring 1", "R", true); },
       BobOnly({R"({"Command":"FoldCards",)" + R + R"(,"Ghost":"Yes"})"})},
      {"Buttons",
       [] {
         // The amounts follow the order of the JSON members: bring-in 0, call 2, minimum raise 4,
         // maximum raise 125.50 from raw 1255000, raise step 2, multiple 1, big blind 2, bet 2 and
         // pot 3.50 from raw 35000. The final 30 is the time bank. The parameters share one type,
         // so the compiler will not notice two that are swapped.
         SendButtonsPacket("bob", "Ring 1", "R", "Fold", "Call", "Raise", "", false, TMoney(), TMoney::FromUnits(2),
                           TMoney::FromUnits(4), TMoney::FromRaw(1255000), TMoney::FromUnits(2), TMoney::FromUnits(1),
                           TMoney::FromUnits(2), TMoney::FromUnits(2), TMoney::FromRaw(35000), 30);
       },
       BobOnly({R"({"Command":"Buttons",)" + R +
                R"(,"Button1":"Fold","Button2":"Call","Button3":"Raise","Button4":"","Preflop":"No","BringIn":0,"Call":2,)"
                R"("MinRaise":4,"MaxRaise":125.50,"IncRaise":2,"Multiple":1,"BB":2,"Bet":2,"Pot":3.50,"TimeBank":30})"})},
      {"TableCapBanner", [] { SendTableCapBannerPacket("bob", "Ring 1", "R", "Cap 20"); },
       BobOnly({R"({"Command":"TableCapBanner",)" + R + R"(,"Cap":"Cap 20"})"})},
      {"ECards",
       [] {
         // A fixed key makes the random draws repeat from run to run, and the plain reseed
         // afterwards takes the generator off that sequence before later rows use it.
         SeedRandomWithKey({1, 2, 3});
         // Card 0 is in the list on purpose: its golden text asks for at least one hexadecimal
         // digit, so an absent card has to be masked like the others and must not show up as an
         // empty string.
         SendECardsPacket("bob", "Ring 1", "R", "1234", {1, 52, 0, 53, 27, 14}, true);
         SeedRandom();
       },
       BobOnly({R"({"Command":"ECards",)" + R +
                R"(,"Salt":"@","Hand":"1234","Card1":"@","Card2":"@","Card3":"@","Card4":"@","Card5":"@","Card6":"@","Show":"Yes"})"})},
      {"HandHelper",
       [] {
         SeedRandomWithKey({1, 2, 3});
         // The same holds for the missing low rank, which is expected as a masked value and not as
         // an empty one.
         SendHandHelperPacket("bob", "Ring 1", "R", 0x9EDCBA, kNoLowRank, false);
         SeedRandom();
       },
       BobOnly({R"({"Command":"HandHelper",)" + R + R"(,"HSalt":"@","LSalt":"@","HRank":"@","LRank":"@","SixPlus":"No"})"})},
      {"Invite", [] { SendInvitePacket("bob", "Ring 1", 20, TMoney(), TMoney(), TMoney(), true, false); }, kNobody},  // no account
      {"Invite",
       [this] {
         // The balance is read from this account, raw 1234500 giving 123.45. The row above shows
         // that without an account no invitation is sent.
         AddAccount("Bob")->LoadBalance2(TMoney::FromRaw(1234500));
         SendInvitePacket("bob", "Ring 1", 20, TMoney::FromUnits(20), TMoney::FromUnits(200), TMoney::FromUnits(100), false, true);
       },
       BobOnly({R"({"Command":"Invite","Table":"Ring 1","Type":"R","Timer":20,"MinBuyIn":20,"MaxBuyIn":200,"DefBuyIn":100,)"
                R"("Balance":123.45,"Primary":"No","Rathole":"Yes"})"})},
      {"MixedChoice", [] { SendMixedChoicePacket("Ring 1", "bob", R"(["Hold'em","Razz"])", 2); },
       BobOnly({R"({"Command":"MixedChoice","Table":"Ring 1","Type":"R","Games":["Hold'em","Razz"],"Select":2})"})},
      {"NextMove", [] { SendNextMovePacket("bob", "Ring 1", "R", TMoney::FromRaw(5000)); },
       BobOnly({R"({"Command":"NextMove",)" + R + R"(,"Call":0.50})"})},
      {"MessageAddon", [] { SendMessageAddonPacket("bob", "Add chips?", "T1 - Table 1", "T"); },
       BobOnly({R"({"Command":"MessageAddon","Title":"Avis","Text":"Add chips?",)" + T + "}"})},
      {"Rules6Holdem", [] { SendRules6HoldemPacket("bob", "Ring 1", "R"); }, BobOnly({R"({"Command":"Rules6Holdem",)" + R + "}"})},
      {"SitOut", [] { SendSitOutPacket("bob", "Ring 1", "R", false); }, BobOnly({R"({"Command":"SitOut",)" + R + R"(,"Show":"No"})"})},
      {"TablesSitting",
       [] {
         // Each call sends the whole list again, not just the change, hence three packets for
         // three calls. An entry is the type letter followed by the name, so type R and "Ring 1"
         // make "RRing 1".
         AddTablesSitting("bob", "Ring 1", "R");
         AddTablesSitting("bob", "T1", "T");
         RemoveTablesSitting("bob", "Ring 1", "R");
       },
       BobOnly({R"({"Command":"TablesSitting","Tables":["RRing 1"]})", R"({"Command":"TablesSitting","Tables":["RRing 1","TT1"]})",
                R"({"Command":"TablesSitting","Tables":["TT1"]})"})},
      {"TablesWaiting",
       [] {
         // Waiting tables are kept apart from the sitting ones: "TT1" is still in that list, yet
         // it does not appear here. Removing the last entry sends an empty array.
         AddTablesWaiting("bob", "Ring/2", "R");
         RemoveTablesWaiting("bob", "Ring/2", "R");
       },
       BobOnly({R"({"Command":"TablesWaiting","Tables":["RRing\/2"]})", R"({"Command":"TablesWaiting","Tables":[]})"})},
      {"Message", [] { SendPlayerMessage("bob", "Seat taken", "Ring 1", "R"); },
       BobOnly({R"({"Command":"Message","Title":"Avis","Text":"Seat taken",)" + R + "}"})},
      {"Message", [] { SendPacketToPlayer("bob", "Command=\"Message\"\r\nText=\"raw\"\r\n"); },
       BobOnly({R"({"Command":"Message","Text":"raw"})"})},
      {"PlayerNotes",
       [this] {
         GlobalVar->SetDataFolder(data_.path() + "/");
         // A failed ASSERT leaves only this lambda. The test then goes on to compare the queues
         // and reports the missing packets as well.
         ASSERT_TRUE(PlayerData->OpenDB());
         PlayerData->SaveNote("Bob", "Ann", "3", "No", "bluffs a lot \"often\"", true);
         // A note kept by Ann about Bob. It must not turn up in Bob's packet, which lists the
         // notes he wrote and not those written about him.
         PlayerData->SaveNote("Ann", "Bob", "1", "Yes", "not Bob's", true);
         // The notes have to be in the store before the packet is built from it, so the row waits
         // for the writing to finish.
         ASSERT_TRUE(PlayerData->WaitWritten(30000));
         bob_->SendPacket(BuildPlayerNotesPacket("Bob"));
         // Closing the store here lets the second packet show the empty form, in which all four
         // arrays are present but have no entries.
         PlayerData->Reset();
         GlobalVar->SetDataFolder("");
         bob_->SendPacket(BuildPlayerNotesPacket("Bob"));  // the store closed: no notes
       },
       BobOnly({R"({"Command":"PlayerNotes","Subject":["Ann"],"Color":["3"],"Chat":["No"],"Note":["bluffs a lot \"often\""]})",
                R"({"Command":"PlayerNotes","Subject":[],"Color":[],"Chat":[],"Note":[]})"})},
      {"PingProbe", [] { SendPingPacket("Bob", true); }, BobOnly({R"({"Command":"Ping","Pong":"Yes"})"})},
      {"PingProbe", [] { SendPingPacket("bob", true); }, kNobody},  // letter case counts here
      {"OpenTable,Table,TableInfo,TableBanners,TableMessage,TableHeader,Straddle",
       [this] {
         // Upper case on purpose: the Straddle packet at the end of the chain is expected for Bob
         // all the same, so the names are matched without regard to case.
         ring_->Straddled = {"BOB"};
         // One call sends seven packets, and their order is part of the contract. TableInfo gains
         // a Target entry here, the Table packet comes without Closed, and raw 2500 becomes a
         // MinChip of 0.25. The banner texts rely on the pause and the cap set by the earlier
         // banner row.
         LoadTableForPlayer("bob", "Ring 1", "R", "holdem", "no", "", "Table01", "", "#FFEE00", false, false, true, true,
                            false, false, TMoney(), TMoney::FromRaw(2500));
       },
       BobOnly({R"({"Command":"OpenTable",)" + R +
                    R"(,"Game":"holdem","Limit":"no","Mix":"","Graphic":"Table01","OnColor":"#FFFFFF","OffColor":"#FFEE00",)"
                    R"("Beep":"No","SnG":"No","Straddle":"Yes","Primary":"Yes","CanResign":"No","OnBreak":"No","RebuyFee":0,)"
                    R"("MinChip":0.25})",
                R"({"Command":"Table",)" + R + R"(,"Seat1":"Ann","Pot":0})",
                R"({"Command":"TableInfo","Text":"Blindes 1\/2","Target":"Table"})",
                R"({"Command":"TableBanners",)" + R + R"(,"Left":"SL Hold'em - 50","Middle":"En pause","Right":"10\/20"})",
                R"({"Command":"TableMessage",)" + R + R"(,"Text":"Place #4, %1%"})",
                R"({"Command":"TableHeader",)" + R + R"(,"Hand":"1234"})",
                R"({"Command":"Straddle",)" + R + R"(,"Check":"Yes"})"})},
  };
}

// "@" in an expected text stands for any run of upper-case hexadecimal digits (the masked values
// and salts, whose exact values the masking test pins).
bool MatchesWithWildcards(const std::string& expected, const std::string& actual) {
  // The two positions move separately, because one wildcard character in the expected text can
  // cover many characters of the actual one.
  size_t e = 0, a = 0;
  while (e < expected.size()) {
    if (expected[e] == '@') {
      // The wildcard runs up to the next quote, so it has to be the last thing inside a quoted
      // value. Anything written between it and that quote would be skipped, and without a closing
      // quote the match fails.
      const size_t close = expected.find('"', e);
      if (close == std::string::npos) return false;
      e = close;
      // Remembers where the run starts so that an empty one can be told apart. For an expected "@"
      // the actual "3F" passes, while "" has no digit and "3f" stops at the lower-case letter. A
      // quote is not a digit, so the run cannot go past the end of the value.
      const size_t start = a;
      while (a < actual.size() && isxdigit(static_cast<unsigned char>(actual[a])) && !islower(static_cast<unsigned char>(actual[a]))) ++a;
      if (a == start) return false;
      continue;
    }
    // Also catches an actual text that ends too early, and the length is tested before the
    // character is read.
    if (a >= actual.size() || expected[e] != actual[a]) return false;
    ++e;
    ++a;
  }
  // Extra characters after the expected text count as a mismatch too.
  return a == actual.size();
}

// Sends each row once and then looks at all four queues, so a packet that reaches the wrong
// session fails just as a missing one does.
TEST_F(PacketGolden, EveryPacketReachesExactlyItsReceiversInTheirLanguage) {
  // Must exist before the login rows run, since they fetch it through LoginsManager().
  CreateLoginsManager();
  // Same order as the Expected array of a row; the loop below pairs the two by index.
  TPlayerSession* sessions[4] = {ann_, bob_, cy_, lurker_};
  // All rows are built before the first one is sent, so expected texts that are computed, such as
  // the login time, do not depend on what the rows do.
  for (GoldenRow& row : Rows()) {
    SCOPED_TRACE(row.Id);
    // Empties what setup or the previous row left behind, so that only packets from this Send are
    // counted.
    for (TPlayerSession* s : sessions) Drain(s);
    row.Send();
    for (int i = 0; i < 4; ++i) {
      const Texts got = Drain(sessions[i]);
      // Fatal on purpose: the loop below indexes the expected texts by the number received, which
      // is valid only when both sizes agree.
      ASSERT_EQ(row.Expected[static_cast<size_t>(i)].size(), got.size()) << "session " << i;
      for (size_t k = 0; k < got.size(); ++k) {
        const std::string& expected = row.Expected[static_cast<size_t>(i)][k];
        // A wrong text does not stop the run, so several differing packets can be reported at
        // once.
        EXPECT_TRUE(MatchesWithWildcards(expected, got[k]))
            << "session " << i << "\n expected " << expected << "\n      got " << got[k];
      }
    }
  }
  FreeLoginsManager();
}

// The ids the rows show; every server entry of the catalogue has a golden text here or in the
// catalogue's own test.
const std::set<std::string>& ViewerGoldenIds() {
  // Kept by hand and separate from the rows: a new catalogue entry shown here needs both a row and
  // its name in this set. It is built on the first call and lives until the program ends, so
  // returning a reference is fine.
  static const std::set<std::string> ids = {
      "ActionChips", "Bet", "BetCollection", "Cards", "Chat", "Deal", "Dealer", "Flop", "History", "HotSeat",
      "LevelTimer", "PotAward", "PotRake", "PreFlop", "Replay", "Reserve", "River", "RunItTwice", "SpecialSeat",
      "StraddleLive", "Street", "SuspendChat", "Table", "TableBanners", "TableGame", "EndBreak", "ObserverStats", "ICMChop",
      "TableMessage", "TableHeader", "TableImage", "TimeLeft", "Total", "Turn", "TournamentChat", "RingGameLobby",
      "TournamentLobby", "LobbyChat", "LoginsFull", "LoginsChanges", "Clear", "Permissions", "FoldCards", "Buttons",
      "TableCapBanner", "ECards", "HandHelper", "Invite", "MixedChoice", "NextMove", "MessageAddon", "Rules6Holdem",
      "SitOut", "TablesSitting", "TablesWaiting", "PingProbe", "OpenTable", "Straddle", "PlayerNotes"};
  return ids;
}

// Guards the hand-kept set against the rows and the catalogue without sending any packet. The
// check starts from the set, so row ids that are not in it, such as "Waiting" or "PlayerInfo", are
// accepted without a catalogue lookup.
TEST_F(PacketGolden, EveryRowShowsACatalogueEntryAndEveryShownEntryHasARow) {
  std::set<std::string> shown;
  // Splitting first lets the chained row count for each of its packets. This is how "OpenTable"
  // and "Straddle", which have no row of their own, are found.
  for (const GoldenRow& row : Rows())
    for (const std::string& id : SplitText(row.Id, ",")) shown.insert(id);
  for (const std::string& id : ViewerGoldenIds()) {
    EXPECT_TRUE(shown.count(id)) << id << " has no row";
    // Looking up an id must not throw, so a name that is misspelled here or gone from the
    // catalogue is reported with its text.
    EXPECT_NO_THROW(CatalogueEntry(id)) << id;
  }
}

}  // namespace

// Read by the catalogue's test: the entries whose golden texts live here.
bool HasViewerGolden(const std::string& id) { return ViewerGoldenIds().count(id) > 0; }
