// The packet catalogue: golden texts of every packet the server sends, the builder's refusals,
// and the description the browser client reads (resources/protocol/packets.json), which must be
// what the catalogue says. CARDHALL_UPDATE_GOLDEN=1 rewrites that file from the catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/Json.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/PlayerTransport.h"
#include "sessions/TPlayerSession.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

// The packets whose golden texts are in the table of PacketGoldenTest.cpp (as real sessions
// receive them).
bool HasViewerGolden(const std::string& id);

namespace {

// Built from the source folder given at compile time, so the test compares and rewrites the file
// in the source tree whatever the working directory is.
const std::string kDescriptionFile = std::string(CARDHALL_SOURCE_DIR) + "/resources/protocol/packets.json";

// The system variables are created afresh for each test and freed after it, so values set in one
// test, such as the site name below, do not reach the next.
class PacketCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateSysVars(); }
  void TearDown() override { FreeSysVars(); }
};

// Each golden entry is keyed by the catalogue's Id and holds the built text first, the expected
// text second. The Id is not always the Command sent: "LoginError" goes out as "Login" and
// "DisconnectNotice" as "Message". The loop at the end walks the catalogue rather than this table,
// so a server packet added there without a golden text fails the test.
TEST_F(PacketCatalogueTest, EveryServerPacketMatchesItsGoldenText) {
  // The Session packet is built by a real session. Its ID and reconnect key, and the global values
  // set below, are fixed here so that the text comes out the same on every run.
  TPlayerSession session(nullptr, "0000002A", "10.0.0.1", "");
  session.SetReconKey("0123456789ABCDEF0123");
  // Checksums are written as eight hex digits with leading zeros: 0xFF must come out as
  // "000000FF".
  GlobalVar->SetAudioCheckSum(0x1A2B3C4D);
  GlobalVar->SetImageCheckSum(0xFF);
  GlobalVar->SetAvatarCount(64);
  // The quotes in the name must arrive escaped in the Session text.
  SysVars::SiteName->SetsValue("Pine \"Hall\"");
  // Given in lower case here, expected as "None" in the packet.
  SysVars::BGLogoFile->SetsValue("none");
  // Several entries give their members out of order on purpose: Message is handed Type first, yet
  // Title must lead after Command. Raw money counts ten-thousandths, so 12500 is 1.25 and 105000
  // is 10.50, with two decimals kept, while whole amounts have none. Members with a fixed value,
  // such as Pong in Ping, appear without being set.
  std::map<std::string, std::pair<std::string, std::string>> golden = {
      {"Ping", {PacketBuilder("Ping").Json(), R"({"Command":"Ping","Pong":"No"})"}},
      {"Message",
       {PacketBuilder("Message").Text("Type", "R").Text("Table", "Ring 1").Text("Text", "a/b").Text("Title", "Hi").Json(),
        R"({"Command":"Message","Title":"Hi","Text":"a\/b","Table":"Ring 1","Type":"R"})"}},
      {"DisconnectNotice", {DisconnectNoticeJson("Bye\n"), R"({"Command":"Message","Text":"Bye\n","Disconnect":"Yes"})"}},
      {"LoginError",
       {PacketBuilder("LoginError").Text("Text", "No").YesNo("Redirect", true).Json(),
        R"({"Command":"Login","Status":"Error","Text":"No","Redirect":"Yes"})"}},
      {"ValidateAccount", {PacketBuilder("ValidateAccount").Json(), R"({"Command":"ValidateAccount"})"}},
      {"BadPassword",
       {PacketBuilder("BadPassword").Text("Table", "T").Text("Type", "R").YesNo("Local", false).Json(),
        R"({"Command":"BadPassword","Table":"T","Type":"R","Local":"No"})"}},
      {"RefreshTables", {PacketBuilder("RefreshTables").Json(), R"({"Command":"RefreshTables"})"}},
      {"Balance",
       {PacketBuilder("Balance")
            .Money("Total2", TMoney::FromUnits(3))
            .Money("Available", TMoney::FromRaw(12500))
            .Money("Available2", TMoney::FromUnits(3))
            .Money("InPlay", TMoney::FromUnits(40))
            .Money("InPlay2", TMoney())
            .Money("Total", TMoney::FromRaw(412500))
            .Json(),
        R"({"Command":"Balance","Available":1.25,"Available2":3,"InPlay":40,"InPlay2":0,"Total":41.25,"Total2":3})"}},
      {"Transfer",
       {PacketBuilder("Transfer")
            .Text("Recipient", "Bob")
            .Money("Amount", TMoney::FromRaw(105000))
            .YesNo("Primary", false)
            .Text("Message", "Transfer 10.50 chips?")
            .Json(),
        R"({"Command":"Transfer","Amount":10.50,"Primary":"No","Recipient":"Bob","Message":"Transfer 10.50 chips?"})"}},
      {"Transactions",
       {PacketBuilder("Transactions")
            .Number("Count", 1)
            .Raw("Date", R"(["2026-12-12 21:00:00"])")
            .Raw("Currency", R"(["Primary"])")
            .Raw("Change", R"(["-5"])")
            .Raw("Balance", R"(["95"])")
            .Raw("Source", R"(["Transfer to Bob"])")
            .Json(),
        R"({"Command":"Transactions","Count":1,"Date":["2026-12-12 21:00:00"],"Currency":["Primary"],)"
        R"("Change":["-5"],"Balance":["95"],"Source":["Transfer to Bob"]})"}},
      {"Session",
       {session.SessionPacket().Json(),
        R"({"Command":"Session","ID":"0000002A","Site":"Pine \"Hall\"","Email":"","Web":"","AudioCrc":"1A2B3C4D",)"
        R"("ImageCrc":"000000FF","Avatars":64,"BackgroundColor":"#C9BBA1","WindowColor":"#302416",)"
        R"("WindowTextColor":"#DCCAB4","ButtonColor":"#C3BAA7","ButtonBorderColor":"#9E8F71",)"
        R"("ButtonTextColor":"#363025","ButtonDisabledColor":"#6C6049","ListColor":"#E4DED8",)"
        R"("ListTextColor":"#41372D","ListDisabledColor":"#836E5B","SeatEmptyOpacity":"0.15","SeatOpacity":"0.50",)"
        R"("RealNameEnable":"Yes","LocationEnable":"Yes","GenderEnable":"Yes","CustomMouseOver":"No","Lurking":"Yes",)"
        R"("LobbyChat":"Yes","NewAccounts":"Yes","AccountChanges":"Yes","CanSuspend":"No","BalanceResets":"No",)"
        R"("BalanceResets2":"No","ChipTransfers":"No","ChipTransfers2":"No","PasswordRecovery":"No",)"
        R"("ValidateEmails":"No","ProfileURL":"","AccountURL":"","ReconKey":"0123456789ABCDEF0123",)"
        R"("TicketsMenu":"Yes","PermissionsMenu":"Yes","PrimaryMask":"%1%","SecondaryMask":"%1%","Secondary":"No",)"
        R"("RemoveAbout":"No","BackgroundGraphic":"None","BackgroundLink":"","BackgroundTile":"No"})"}},
  };
  // Inserting into a map skips keys it already has, so an Id given in both blocks would keep its
  // first text. In Language the member "Texts" does not show up under its own name: its lines
  // become members themselves, GameYes and GameNo. Some Ids share a Command and differ in members
  // or fixed values, as ICMChopCalc and ICMChopHide do with Show "Yes" and "No".
  golden.insert({
      {"Language",
       {PacketBuilder("Language")
            .Number("Language", 2)
            .Number("Languages", 3)
            .Text("FontFamily", "Arial")
            .Lines("Texts", "GameYes=\"Ja\"\nGameNo=\"Nee\"\n")
            .Json(),
        R"({"Command":"Language","Language":2,"Languages":3,"FontFamily":"Arial","GameYes":"Ja","GameNo":"Nee"})"}},
      {"LoginSalt", {PacketBuilder("LoginSalt").Text("Salt", "0A1B2C3D").Json(), R"({"Command":"LoginSalt","Salt":"0A1B2C3D"})"}},
      {"Login",
       {PacketBuilder("Login")
            .Text("Email", "a@b.c")
            .Text("Player", "Ann")
            .Text("PlayerKey", "00112233445566778899")
            .Number("Avatar", 7)
            .YesNo("AvatarFile", true)
            .Hex8("AvatarCrc", 0xBEEF)
            .Text("Permissions", "vip")
            .Text("RealName", "Ann Lee")
            .Text("Custom3", "x")
            .Json(),
        R"({"Command":"Login","Status":"Ok","Player":"Ann","PlayerKey":"00112233445566778899","Avatar":7,)"
        R"("AvatarFile":"Yes","AvatarCrc":"0000BEEF","Permissions":"vip","RealName":"Ann Lee","Email":"a@b.c",)"
        R"("Custom3":"x"})"}},
      {"PlayerSettings",
       {PacketBuilder("PlayerSettings").Raw("Settings", R"({"Sound":"Yes"})").Json(),
        R"({"Command":"PlayerSettings","Settings":{"Sound":"Yes"}})"}},
      {"LogoutRequest",
       {PacketBuilder("LogoutRequest").Text("Message", "Ok").Json(), R"({"Command":"LogoutRequest","Message":"Ok"})"}},
      {"News", {PacketBuilder("News").Text("Text", "a<br>b").Json(), R"({"Command":"News","Text":"a<br>b"})"}},
      {"FAQ", {PacketBuilder("FAQ").Text("Text", "q").Json(), R"({"Command":"FAQ","Text":"q"})"}},
      {"MessageText", {PacketBuilder("MessageText").Text("Text", "None").Json(), R"({"Command":"Message","Text":"None"})"}},
      // The packets a table prepares and a tournament selected in the lobby.
      {"PlayerInfo",
       {PacketBuilder("PlayerInfo")
            .Text("Table", "Ring 1")
            .Text("Type", "R")
            .Number("Count", 2)
            .Raw("Player", R"(["Ann","Bob"])")
            .Raw("Chips", "[100,0.50]")
            .Raw("Net", R"(["",""])")
            .Json(),
        R"({"Command":"PlayerInfo","Table":"Ring 1","Type":"R","Count":2,"Player":["Ann","Bob"],"Chips":[100,0.50],)"
        R"("Net":["",""]})"}},
      {"Waiting",
       {PacketBuilder("Waiting").Text("Table", "Ring 1").Text("Type", "R").Number("Count", 1).Raw("Wait", R"(["Cy"])").Json(),
        R"({"Command":"Waiting","Table":"Ring 1","Type":"R","Count":1,"Wait":["Cy"]})"}},
      {"TableInfo",
       {PacketBuilder("TableInfo")
            .Text("Table", "Ring 1")
            .Text("Type", "R")
            .Text("Desc", "Friendly")
            .Number("Count", 2)
            .Raw("Line", R"(["Table name:  Ring 1","Seats:       9"])")
            .Text("Target", "Lobby")
            .Json(),
        R"({"Command":"TableInfo","Table":"Ring 1","Type":"R","Desc":"Friendly","Count":2,)"
        R"("Line":["Table name:  Ring 1","Seats:       9"],"Target":"Lobby"})"}},
      {"PlayerStats",
       {PacketBuilder("PlayerStats")
            .Text("Table", "Ring 1")
            .Text("Type", "R")
            .Number("Count", 1)
            .Raw("Line", R"(["Hands dealt:  0"])")
            .Json(),
        R"({"Command":"PlayerStats","Table":"Ring 1","Type":"R","Count":1,"Line":["Hands dealt:  0"]})"}},
      {"ICMChopCalc",
       {PacketBuilder("ICMChopCalc")
            .Text("Table", "Cup - Table 1")
            .Text("Type", "T")
            .Raw("Payouts", R"(["50","30","20"])")
            .Raw("Players", R"(["Ann","Bob","Cy"])")
            .Raw("Stacks", R"(["5000","3000","2000"])")
            .Raw("Chops", R"(["38.39","32.75","28.86"])")
            .Json(),
        R"({"Command":"ICMChopCalc","Table":"Cup - Table 1","Type":"T","Show":"Yes","Payouts":["50","30","20"],)"
        R"("Players":["Ann","Bob","Cy"],"Stacks":["5000","3000","2000"],"Chops":["38.39","32.75","28.86"]})"}},
      {"ICMChopHide",
       {PacketBuilder("ICMChopHide").Text("Table", "Cup - Table 1").Text("Type", "T").Json(),
        R"({"Command":"ICMChopCalc","Table":"Cup - Table 1","Type":"T","Show":"No"})"}},
      {"TableSelect",
       {PacketBuilder("TableSelect").Text("Name", "Final").YesNo("Password", true).Raw("Players", "[3,9]").Json(),
        R"({"Command":"TableSelect","Name":"Final","Password":"Yes","Players":[3,9]})"}},
      {"TournamentWaiting",
       {PacketBuilder("TournamentWaiting")
            .Text("Table", "Cup")
            .Text("Type", "T")
            .YesNo("SnG", false)
            .Number("Count", 2)
            .YesNo("LateReg", false)
            .Raw("Wait", R"(["Ann *","Bob"])")
            .Json(),
        R"({"Command":"Waiting","Table":"Cup","Type":"T","SnG":"No","Count":2,"LateReg":"No","Wait":["Ann *","Bob"]})"}},
      {"TournamentPlayerInfo",
       {PacketBuilder("TournamentPlayerInfo")
            .Text("Table", "Cup")
            .Text("Type", "T")
            .YesNo("SnG", true)
            .Text("Time", "0:05")
            .Number("Count", 2)
            .Raw("Player", R"(["Ann","Bob"])")
            .Raw("TNum", R"([1,""])")
            .Raw("Chips", R"([3000,"Finished"])")
            .Raw("Rank", "[1,2]")
            .Json(),
        R"({"Command":"PlayerInfo","Table":"Cup","Type":"T","SnG":"Yes","Time":"0:05","Count":2,)"
        R"("Player":["Ann","Bob"],"TNum":[1,""],"Chips":[3000,"Finished"],"Rank":[1,2]})"}},
      {"RegisterRequest",
       {PacketBuilder("RegisterRequest")
            .Text("Table", "Cup")
            .Money("BuyIn", TMoney::FromUnits(-1))
            .Text("Ticket", "Gold")
            .YesNo("TicketRequired", true)
            .YesNo("HasTicket", false)
            .YesNo("Password", false)
            .Money("Balance", TMoney::FromRaw(125000))
            .YesNo("Primary", true)
            .Json(),
        R"({"Command":"RegisterRequest","Table":"Cup","BuyIn":-1,"Ticket":"Gold","TicketRequired":"Yes",)"
        R"("HasTicket":"No","Password":"No","Balance":12.50,"Primary":"Yes"})"}},
  });
  for (const PacketEntry& e : PacketCatalogue()) {
    // Packets from the client have no golden text here, since the builder refuses to make them.
    if (!e.FromServer) continue;
    auto it = golden.find(std::string(e.Id));
    // An Id absent from this table passes only if the table in PacketGoldenTest.cpp covers it;
    // there is then no text here to check for order, so the loop moves on.
    if (it == golden.end()) {
      EXPECT_TRUE(HasViewerGolden(std::string(e.Id))) << "no golden text for " << e.Id;
      continue;
    }
    EXPECT_EQ(it->second.second, it->second.first) << e.Id;
    // The members come out in the catalogue's order.
    // The members come out in the catalogue's order; a Lines member stands for lines of any name.
    TPacket parsed = ParseJsonObject(it->second.first);
    // The lines of such a member carry names the catalogue does not list, so both the count and
    // the name check below have to be relaxed for this packet.
    const bool lines = std::any_of(e.Members.begin(), e.Members.end(),
                                   [](const PacketMember& pm) { return pm.Form == PacketForm::Lines; });
    if (!lines) {
      // Fewer is allowed because optional members may be left out; more would mean a member the
      // catalogue does not know or one written twice.
      ASSERT_LE(parsed.size(), e.Members.size()) << e.Id;
    }
    // The place in the catalogue of the last line found. It never moves back, which is what makes
    // this a check of order.
    size_t m = 0;
    for (const std::string& line : parsed) {
      // The search starts at the last place, not at the beginning. A member that belongs before it
      // is therefore not found, at runs to the end of the list and the check below fails.
      size_t at = m;
      while (at < e.Members.size() && e.Members[at].Name != LineName(line)) ++at;
      // A name that came out of a Lines member: m stays where it is, so the members after it are
      // still looked for from the right place.
      if (at == e.Members.size() && lines) continue;
      EXPECT_LT(at, e.Members.size()) << e.Id << ": " << line;
      m = at;
    }
  }
}

// Mistakes in the calling code are thrown as std::logic_error while the packet is being built,
// instead of reaching a client. The second half checks the catalogue itself for the rules the
// builder and the senders rely on.
TEST_F(PacketCatalogueTest, TheBuilderRefusesPacketsTheClientWouldMisread) {
  EXPECT_THROW(PacketBuilder("NoSuchPacket"), std::logic_error);
  EXPECT_THROW(PacketBuilder("Pong"), std::logic_error);  // a client packet
  // A misspelt member name is refused rather than sent along.
  EXPECT_THROW(PacketBuilder("Message").Text("Titel", "x"), std::logic_error);
  // Command is fixed by the catalogue entry, so a caller cannot replace it.
  EXPECT_THROW(PacketBuilder("Message").Text("Command", "Other"), std::logic_error);
  // The setter must match the member's form even if the resulting text would look alike: Local is
  // a YesNo member, and Text is refused for it although "Yes" is what YesNo writes.
  EXPECT_THROW(PacketBuilder("BadPassword").Text("Local", "Yes"), std::logic_error);
  // Avatars goes out as a bare number, 64 in the golden text above, where Text would put quotes
  // around it.
  EXPECT_THROW(PacketBuilder("Session").Text("Avatars", "3"), std::logic_error);
  // Setting Title alone is fine; that other members are missing can only be known when the
  // finished packet is asked for, so it is Packet() that throws.
  EXPECT_THROW(PacketBuilder("Message").Text("Title", "x").Packet(), std::logic_error);
  // A name is one member of its packet (a JSON object has each key once, and the builder finds a
  // member by its name from wherever its last lookup stopped); an entry's Id is one per direction.
  std::map<std::pair<std::string, bool>, int> ids;
  for (const PacketEntry& e : PacketCatalogue()) {
    // The direction is part of the key, so one Id may stand once for the server and once for the
    // client.
    const std::pair<std::string, bool> key(std::string(e.Id), e.FromServer);
    // A new key starts at 0, so the first sight counts 1 and a repeat gives 2 and fails.
    EXPECT_EQ(1, ++ids[key]) << e.Id << " is in the catalogue twice";
    std::map<std::string, int> names;
    for (const PacketMember& m : e.Members) EXPECT_EQ(1, ++names[std::string(m.Name)]) << e.Id << ": " << m.Name;
  }
  // Members given out of the catalogue's order still land in their places.
  EXPECT_EQ(PacketBuilder("Bet").Number("Seat", 3).Text("Table", "T").Money("Bet", TMoney::FromUnits(5)).Text("Type", "R").Packet(),
            PacketBuilder("Bet").Text("Table", "T").Text("Type", "R").Money("Bet", TMoney::FromUnits(5)).Number("Seat", 3).Packet());
  // Members that differ per receiver come last: the senders set them on a shared packet in order.
  for (const PacketEntry& e : PacketCatalogue()) {
    // Starts over for each entry. Once one member is per viewer, every later one in the same entry
    // must be too.
    bool perViewer = false;
    for (const PacketMember& m : e.Members) {
      EXPECT_FALSE(perViewer && !m.PerViewer) << e.Id << ": " << m.Name << " follows a per-viewer member";
      perViewer = perViewer || m.PerViewer;
    }
  }
  EXPECT_THROW(PacketBuilder("Bet").Text("Bet", "12"), std::logic_error);  // money is a number
  // The form is checked the other way as well: a number is refused for a member that is not one.
  EXPECT_THROW(PacketBuilder("Chat").Number("Color", 1), std::logic_error);
  // Every client packet starts with Response, ID and PNum.
  for (const PacketEntry& e : PacketCatalogue()) {
    if (e.FromServer) continue;
    // Fatal, unlike the checks around it, because the three lines below index into the members and
    // would read past the end of a shorter list.
    ASSERT_GE(e.Members.size(), 3u);
    EXPECT_EQ("Response", e.Members[0].Name);
    EXPECT_EQ("ID", e.Members[1].Name);
    EXPECT_EQ("PNum", e.Members[2].Name);
  }
}

// PacketInto writes over the lines already in the packet, so the danger is a remnant of the one
// before: a line too many or the tail of a longer text. Packet(), which starts from nothing, gives
// the expected result each time.
TEST_F(PacketCatalogueTest, APacketRefilledOverAnothersLinesIsThePacketBuiltAfresh) {
  // One TPacket takes packet after packet (the one-player tap does so): each time it must hold
  // exactly what Packet() makes, whatever the lines held before (more, fewer, longer, shorter).
  const std::string longText(300, 'x');
  // The order matters, as each packet is written over the one before it. Buttons comes first with
  // many lines, one of them over 300 characters long, and Bet follows with few short ones;
  // BetCollection then brings a long line again, and Ping is left with only its fixed members.
  const std::vector<PacketBuilder> builders = {
      PacketBuilder("Buttons").Text("Table", "Ring " + longText).Text("Type", "R").Text("Button1", "Fold")
          .Text("Button2", "Call").Text("Button3", "Raise").Text("Button4", "").YesNo("Preflop", true)
          .Money("BringIn", TMoney()).Money("Call", TMoney::FromUnits(20)).Money("MinRaise", TMoney::FromUnits(40))
          .Money("MaxRaise", TMoney::FromRaw(123456789)).Money("IncRaise", TMoney::FromUnits(20))
          .Money("Multiple", TMoney::FromUnits(1)).Money("BB", TMoney::FromUnits(20)).Money("Bet", TMoney())
          .Money("Pot", TMoney::FromUnits(30)).Number("TimeBank", 30),
      PacketBuilder("Bet").Text("Table", "T").Text("Type", "R").Money("Bet", TMoney::FromUnits(5)).Number("Seat", 3),
      // A Lines member spreads into several lines of its own, empty lines and both line ends skipped.
      PacketBuilder("BetCollection").Text("Table", "T").Text("Type", "R").Number("Pot", 2)
          .Lines("Seats", "Seat1=20\r\n\r\nSeat4=" + longText + "\nSeat9=0.50\r\n"),
      // A member given twice keeps its last value; "/" and quotes are escaped as Text escapes them.
      PacketBuilder("Message").Text("Title", "first").Text("Text", "a/\"b\"").Text("Table", "T").Text("Type", "R")
          .Text("Title", "second"),
      PacketBuilder("Ping"),
  };
  // Lives outside both loops so that it keeps its old lines. In the second round Buttons is
  // written over the short Ping, which covers growing as well as shrinking.
  TPacket refilled;
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < builders.size(); ++i) {
      builders[i].PacketInto(refilled);
      EXPECT_EQ(builders[i].Packet(), refilled) << round << " " << i;
    }
  EXPECT_EQ("Title=\"second\"", builders[3].Packet()[1]);
  // Command, Table, Type and Pot make four lines, and Seat1, Seat4 and Seat9 from the Lines member
  // make seven. The empty line between Seat1 and Seat4 adds none.
  EXPECT_EQ(7u, builders[2].Packet().size());
  // A packet that lacks a member is refused here too.
  TPacket none;
  EXPECT_THROW(PacketBuilder("Message").Text("Title", "x").PacketInto(none), std::logic_error);
}

// A few parts of the description are checked on their own first, so that a failure names the entry
// concerned. The last check then compares the whole text with the stored file.
TEST_F(PacketCatalogueTest, TheClientsDescriptionIsTheCatalogue) {
  const std::string json = PacketCatalogueJson();
  TPacket top = ParseJsonObject(json);
  // Value gives a nested object back as JSON text, so each level has to be parsed again before its
  // names can be looked up.
  TPacket server = ParseJsonObject(top.Value("Server"));
  // Each entry must stand under the side that sends it.
  for (const PacketEntry& e : PacketCatalogue())
    EXPECT_TRUE(ParseJsonObject(top.Value(e.FromServer ? "Server" : "Client")).HasName(e.Id)) << e.Id;
  TPacket ping = ParseJsonObject(server.Value("Ping"));
  // A fixed member carries its value in the description, so its reader learns it from there. Pong
  // is listed although no caller sets it.
  EXPECT_EQ(R"([{"Name":"Command","Form":"fixed","Value":"Ping"},{"Name":"Pong","Form":"fixed","Value":"No"}])",
            ping.Value("Members"));
  TPacket client = ParseJsonObject(top.Value("Client"));
  EXPECT_TRUE(client.HasName("Reconnect"));
  // A member that may be left out is marked as Optional in its description; PWHash in Reconnect
  // stands as the example.
  EXPECT_NE(std::string::npos, client.Value("Reconnect").find(R"({"Name":"PWHash","Form":"text","Optional":true})"));

  // Only the exact value "1" rewrites the file; unset or anything else leaves it alone. This runs
  // before the file is read, so in an update run the comparison below sees the new text.
  if (const char* update = std::getenv("CARDHALL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    // The stream is a temporary, flushed and closed at the end of this statement, so the read
    // below finds the complete file.
    std::ofstream(kDescriptionFile, std::ios::binary) << json;
  }
  // Binary for reading as for writing, so that line ends are not translated and the comparison is
  // byte for byte.
  std::ifstream in(kDescriptionFile, std::ios::binary);
  ASSERT_TRUE(in) << kDescriptionFile;
  std::stringstream file;
  file << in.rdbuf();
  // Any difference fails, even in spacing or order, so a change to the catalogue has to come with
  // a rewritten file.
  EXPECT_EQ(json, file.str()) << "resources/protocol/packets.json is not the catalogue; run this test with "
                                 "CARDHALL_UPDATE_GOLDEN=1 to rewrite it";
}

}  // namespace
