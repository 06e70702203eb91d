// The one-player builders and the lookups by player name: the masking of hole cards and hand
// values against the known answers the browser client shares, which session a name finds, the
// ping probe, the seated test, the count of players and the player search.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/TSHAObject.h"
#include "base/TextHelpers.h"
#include "sessions/ButtonsOffer.h"
#include "sessions/CardMasking.h"
#include "sessions/PlayerPackets.h"
#include "sessions/SessionsFixture.h"
#include "settings/LangVars.h"

namespace {

const std::string kVectorFile = std::string(CARDHALL_SOURCE_DIR) + "/resources/protocol/masking_vectors.json";

// The objects of a JSON array of objects, each as its raw text.
std::vector<std::string> ObjectsOf(const std::string& array) {
  // The scan works on raw text and cuts out each outermost object. For [{"a":"}"},{"b":{}}] it
  // gives two texts: the brace inside the quotes is skipped, and the second object takes depth
  // through 1, 2, 1, 0, so it is stored once, whole.
  std::vector<std::string> objects;
  int depth = 0;
  bool inString = false;
  size_t start = 0;
  for (size_t i = 0; i < array.size(); ++i) {
    const char c = array[i];
    if (inString) {
      // Skips the character after a backslash, so an escaped quote does not end the string and let
      // braces inside it be counted.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    // The comparisons also move depth, and only when the character is a brace. An object starts
    // where depth was 0 before the increment and ends where the decrement brings it back to 0.
    if (c == '"') inString = true;
    else if (c == '{' && depth++ == 0) start = i;
    else if (c == '}' && --depth == 0) objects.push_back(array.substr(start, i - start + 1));
  }
  return objects;
}

// A file that cannot be opened gives an empty text and no error here, so the caller has to check
// what it parsed.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CardMasking, TheSharedKnownAnswers) {
  const TPacket top = ParseJsonObject(ReadFile(kVectorFile));
  const std::vector<std::string> cards = ObjectsOf(top.Value("Cards"));
  const std::vector<std::string> ranks = ObjectsOf(top.Value("Ranks"));
  // Without these minimums, a missing or empty vector file would leave the loops below with
  // nothing to compare, and the test would pass.
  ASSERT_GE(cards.size(), 3u);
  ASSERT_GE(ranks.size(), 3u);
  for (const std::string& text : cards) {
    const TPacket v = ParseJsonObject(text);
    std::array<int, 6> in{};
    const std::vector<std::string> codes = ParseJsonArray(v.Value("Cards"));
    // Must stop the test on failure, because the next loop indexes six codes.
    ASSERT_EQ(6u, codes.size());
    for (size_t i = 0; i < 6; ++i) in[i] = TextToInt(codes[i], -1);
    const std::array<std::string, 6> masked = MaskCards(v.Value("Seed"), v.Value("Salt"), in);
    EXPECT_EQ(ParseJsonArray(v.Value("Masked")), std::vector<std::string>(masked.begin(), masked.end())) << text;
  }
  for (const std::string& text : ranks) {
    const TPacket v = ParseJsonObject(text);
    // Goes through 64 bits because a rank may use all 32 bits: 4294967295 does not fit a signed
    // 32-bit integer but survives this conversion.
    const uint32_t rank = static_cast<uint32_t>(TextToInt64(v.Value("Rank"), -1));
    EXPECT_EQ(v.Value("Masked"), Hex8Text(MaskRank(v.Value("Seed"), v.Value("Salt"), rank))) << text;
  }
}

// Adds nothing to SessionsFixture; the derived name gives these tests a suite of their own.
class PlayerPackets : public SessionsFixture {};

// What the client does with an "ECards" packet: rebuild the key from its seed and the salt and
// undo the exclusive or; anything outside 0 to 53 is no card.
std::array<int, 6> Unmask(const std::string& seed, const TPacket& p) {
  // The seed comes first and the salt second. The order is part of the protocol, since the other
  // way round gives a different key.
  const std::string key = Sha256Text(seed + p.Value("Salt"));
  std::array<int, 6> cards{};
  for (size_t n = 0; n < 6; ++n) {
    const std::string masked = p.Value("Card" + std::to_string(n + 1));
    // The masked value keeps two digits even when it is below 16, and the letters are upper case.
    EXPECT_EQ(2u, masked.size());
    EXPECT_EQ(UpperCase(masked), masked);
    // Each card uses its own byte of the key, as two hex digits: Card3 has n = 2 and takes the
    // digits at 4 and 5. With a masked "3F" and key digits "33", 0x3F ^ 0x33 = 0x0C, which is card
    // 12.
    const int card = static_cast<int>(TextToInt64("$" + masked, -1) ^ TextToInt64("$" + key.substr(2 * n, 2), -1));
    cards[n] = card <= 53 ? card : 0;
  }
  return cards;
}

// Sends the same cards twice under two spellings of the name. Both packets must reach the one
// session, look different on the wire and unmask to the same cards, which include the ends of the
// range, 0 and 53.
TEST_F(PlayerPackets, HoleCardsReachTheOwnersClientMaskedWithAFreshSalt) {
  TPlayerSession* alice = AddSession("00000001", "Alice", 0);
  const std::string seed = "0A1B2C3D-" + std::string(64, 'E');
  alice->SetSeed(seed);
  SendECardsPacket("alice", "Ring 1", "R", "777", {12, 0, 53, 1, 52, 0}, false);
  SendECardsPacket("ALICE", "Ring 1", "R", "777", {12, 0, 53, 1, 52, 0}, false);
  const std::vector<std::string> got = Drain(alice);
  ASSERT_EQ(2u, got.size());
  const TPacket a = ParseJsonObject(got[0]), b = ParseJsonObject(got[1]);
  EXPECT_EQ(16u, a.Value("Salt").size());
  // A repeated salt would give the same key, and equal cards would then give equal masked text.
  EXPECT_NE(a.Value("Salt"), b.Value("Salt"));
  EXPECT_NE(got[0], got[1]) << "the same cards twice look different";
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::array<int, 6>{12, 0, 53, 1, 52, 0}), Unmask(seed, a));
  EXPECT_EQ((std::array<int, 6>{12, 0, 53, 1, 52, 0}), Unmask(seed, b));
  EXPECT_EQ("777", a.Value("Hand"));
  EXPECT_EQ(std::string::npos, got[0].find(seed)) << "the seed never leaves";
}

// The high and the low value are masked separately, each with its own salt. The first packet pins
// down how zero and a missing low are sent, the second that real values can be recovered.
TEST_F(PlayerPackets, HandValuesAreMaskedAndNoLowIsNone) {
  TPlayerSession* alice = AddSession("00000001", "Alice", 0);
  alice->SetSeed("seed");
  SendHandHelperPacket("Alice", "T1 - Table 2", "T", 0, kNoLowRank, true);
  SendHandHelperPacket("Alice", "T1 - Table 2", "T", 0x9EDCBA, 0x54321, false);
  const std::vector<std::string> got = Drain(alice);
  ASSERT_EQ(2u, got.size());
  const TPacket none = ParseJsonObject(got[0]);
  EXPECT_NE(none.Value("HSalt"), none.Value("LSalt"));
  // Zero exclusive-ored with the key is the key itself, so a high value of 0 shows up as the first
  // eight digits of the hash.
  EXPECT_EQ(Sha256Text("seed" + none.Value("HSalt")).substr(0, 8), none.Value("HRank"));
  // The same result for the low value shows that kNoLowRank is sent as a masked 0.
  EXPECT_EQ(Sha256Text("seed" + none.Value("LSalt")).substr(0, 8), none.Value("LRank"));
  EXPECT_EQ("Yes", none.Value("SixPlus"));
  const TPacket both = ParseJsonObject(got[1]);
  // Undoes the mask with the first eight hex digits of the hash, which are 32 bits. The literal
  // "seed" must match the SetSeed call above.
  auto unmask = [](const std::string& salt, const std::string& rank) {
    return static_cast<uint32_t>(TextToInt64("$" + rank, 0)) ^
           static_cast<uint32_t>(TextToInt64("$" + Sha256Text("seed" + salt).substr(0, 8), 0));
  };
  EXPECT_EQ(0x9EDCBAu, unmask(both.Value("HSalt"), both.Value("HRank")));
  EXPECT_EQ(0x54321u, unmask(both.Value("LSalt"), both.Value("LRank")));
}

TEST_F(PlayerPackets, ANameFindsTheFirstLoggedInSessionWhateverItsCase) {
  // This session has no player name, so it is what an empty name would find if lookups did not
  // refuse one.
  AddSession("00000003", "", 4);
  AddSession("00000005", "Alice", 2);
  AddSession("00000007", "alice", 3);  // a stale second session: key order decides
  EXPECT_EQ("00000005", GetPlayerSessionID("ALICE"));
  EXPECT_EQ(2, GetPlayerLanguage("alice"));
  EXPECT_EQ("", GetPlayerSessionID(""));
  EXPECT_EQ(-1, GetPlayerLanguage(""));
  EXPECT_EQ("", GetPlayerSessionID("Bob"));
  EXPECT_EQ(-1, GetPlayerLanguage("Bob"));
  // The count goes by sessions, so the two that share Alice's name count as two.
  EXPECT_EQ(2, CountLoggedInPlayers()) << "a lurker is no player";
  EXPECT_TRUE(HasPlayerSession("ALICE"));
  EXPECT_FALSE(HasPlayerSession("Bob"));
  EXPECT_FALSE(HasPlayerSession(""));
  // The name follows the session: a login as somebody else, the end of a login, the end of the
  // session, and a new session that takes an ended one's ID.
  {
    DXHold<TPlayerSession> first(PlayerSessions->GetKeyObject("00000005"));
    // Renaming the first match must uncover the second: "Alice" now leads to 00000007, and
    // 00000005 answers to "Carol" only.
    first->SetPlayer("Carol");
  }
  EXPECT_EQ("00000007", GetPlayerSessionID("Alice"));
  EXPECT_EQ("00000005", GetPlayerSessionID("carol"));
  {
    DXHold<TPlayerSession> second(PlayerSessions->GetKeyObject("00000007"));
    // EndLogin hands back the name the session held, in that session's own spelling.
    EXPECT_EQ("alice", second->EndLogin());
  }
  EXPECT_EQ("", GetPlayerSessionID("Alice"));
  EXPECT_FALSE(HasPlayerSession("alice"));
  PlayerSessions->RemoveKey("00000005");
  EXPECT_EQ("", GetPlayerSessionID("Carol"));
  // Reuses the removed key, so a name entry left over from the old session would show up as Carol
  // finding Dora's session.
  AddSession("00000005", "Dora", 1);
  EXPECT_EQ("", GetPlayerSessionID("Carol"));
  EXPECT_EQ("00000005", GetPlayerSessionID("dora"));
  // Two of the remaining sessions have no name by now, 00000003 and 00000007. A packet sent to an
  // empty name must not land in either, which the loop below checks.
  SendClearPacket("", "Ring 1", "R");
  SendClearPacket("Nobody", "Ring 1", "R");
  for (const char* id : {"00000003", "00000005", "00000007"}) {
    DXHold<TPlayerSession> s(PlayerSessions->GetKeyObject(id));
    EXPECT_TRUE(Drain(s.get()).empty()) << id;
  }
}

// Unlike the other lookups, this one tells upper from lower case. It returns the time of the last
// action, and the flag decides whether a Ping is queued as well.
TEST_F(PlayerPackets, ThePingProbeMatchesTheNameExactly) {
  TPlayerSession* alice = AddSession("00000001", "Alice", 0);
  alice->SetLastAction(45000.5);
  EXPECT_EQ(0, SendPingPacket("alice", true));
  EXPECT_TRUE(Drain(alice).empty());
  EXPECT_EQ(45000.5, SendPingPacket("Alice", false));
  EXPECT_TRUE(Drain(alice).empty());
  EXPECT_EQ(45000.5, SendPingPacket("Alice", true));
  EXPECT_EQ(std::vector<std::string>{R"({"Command":"Ping","Pong":"Yes"})"}, Drain(alice));
  // A result of 0 does not prove that the player is missing: here the session is found and pinged,
  // and its last action simply is 0.
  alice->SetLastAction(0);
  EXPECT_EQ(0, SendPingPacket("Alice", true));
  EXPECT_EQ(1u, Drain(alice).size());
  EXPECT_EQ(0, SendPingPacket("", true));
}

TEST_F(PlayerPackets, SeatedAnywhereLooksAtCashTablesThenTournaments) {
  AddRing("Ring 1")->Seats[2].Player = "Ann";
  TestRingGame* reserved = AddRing("Ring 2");
  // The second value marks the seat as reserved, so Bob's name is on the seat without his sitting
  // there.
  reserved->Seats[0] = {"Bob", true, "", TMoney()};
  AddTournament("Sunday")->AddTable().Seated = {"Cy"};
  EXPECT_TRUE(IsPlayerSeated("ann"));
  EXPECT_FALSE(IsPlayerSeated("Bob")) << "a reserved seat is no seat";
  EXPECT_TRUE(IsPlayerSeated("CY"));
  EXPECT_FALSE(IsPlayerSeated(""));
  EXPECT_FALSE(IsPlayerSeated("Dee"));
}

TEST_F(PlayerPackets, ThePlayerSearchListsWhereThePlayerWaitsAndSits) {
  using namespace LangVars;
  AddSession("00000001", "Bob", 0);
  TestRingGame* a = AddRing("Alpha <1>");
  // The lower case spelling must still match the search for "Bob".
  a->Waiting = {"bob"};
  TestRingGame* b = AddRing("Beta & Co");
  // Bob is second in line and also seated here, so this table must give two lines, the waiting one
  // first.
  b->Waiting = {"x", "Bob"};
  b->Seats[4].Player = "Bob";
  TestRingGame* hidden = AddRing("Gamma");
  // A plain permission shows the table only to those who hold it, while one with a leading minus,
  // as on Delta below, hides it from those who hold it.
  hidden->Perm = "vip";
  hidden->Waiting = {"Bob"};
  TestRingGame* notForNovices = AddRing("Delta");
  notForNovices->Perm = "-novice";
  notForNovices->Waiting = {"Bob"};
  // A table without Bob, so the tournament part must still say "(none)".
  AddTournament("Sunday")->AddTable();

  const std::string head = "<b>Bob is logged in</b><br><br><b>Ring Games</b><br>";
  const std::string tail = "<br><b>Tournaments</b><br>(none)<br>";
  const std::string alpha = "In waiting list for Alpha &lt;1&gt;<br>";
  const std::string beta = "In waiting list for Beta &amp; Co<br>Seated at Beta &amp; Co<br>";
  const std::string delta = "In waiting list for Delta<br>";
  const std::string gamma = "In waiting list for Gamma<br>";

  // Administrator sees every table without an account being added here, and the blanks around the
  // name are trimmed. Delta comes before Gamma although it was added later, so the list follows
  // the table names.
  EXPECT_EQ(head + alpha + beta + delta + gamma + tail, GetPlayerSearchText("Administrator", "  Bob ", 0));
  TAccountData* novice = AddAccount("Nina");
  novice->AddPermission("novice", "test");
  // Nina holds "novice", which hides Delta, and lacks "vip", which hides Gamma. Her account is
  // found although the case differs.
  EXPECT_EQ(head + alpha + beta + tail, GetPlayerSearchText("nina", "Bob", 0));
  AddAccount("Vic")->AddPermission("vip", "test");
  EXPECT_EQ(head + alpha + beta + delta + gamma + tail, GetPlayerSearchText("Vic", "Bob", 0));
  // Without an account the searcher holds no permission: nothing hidden is shown.
  EXPECT_EQ(head + alpha + beta + delta + tail, GetPlayerSearchText("", "Bob", 0));
  EXPECT_EQ(head + alpha + beta + delta + tail, GetPlayerSearchText("Stranger", "Bob", 0));

  // A name that is blank after trimming gives the language text alone, without headings.
  EXPECT_EQ(SearchNoName->Value(0), GetPlayerSearchText("Administrator", " \t", 0));
  EXPECT_EQ("<b>&lt;i&gt;x&amp; is not logged in</b><br><br><b>Ring Games</b><br>(none)<br>" + tail,
            GetPlayerSearchText("Administrator", "<i>x&", 0));
}

TEST_F(PlayerPackets, TheSearchShowsTournamentSeatsAndWaits) {
  AddSession("00000001", "Bob", 0);
  TestTournament* t = AddTournament("Sunday");
  // The empty first table makes the number in "Sunday - Table 2" meaningful, as tables are counted
  // from 1.
  t->AddTable();
  t->AddTable().Seated = {"Bob"};
  // Monday has no tables; being registered is enough to be listed as waiting.
  AddTournament("Monday")->Registered = {"bob"};
  EXPECT_EQ(
      "<b>Bob is logged in</b><br><br><b>Ring Games</b><br>(none)<br><br><b>Tournaments</b><br>"
      "In waiting list for Monday<br>Seated at Sunday - Table 2<br>",
      GetPlayerSearchText("Administrator", "Bob", 0));
}


// Whether a table's per-seat packets can reach anybody: a logged-in player, or the tap for the
// IDs it takes; and the Buttons tap, which answers for Wanted: an offer it refuses goes nowhere,
// one it takes is never written as lines.
namespace tap {
// The taps are plain functions with nothing captured, so what they see is collected here, outside
// the test body.
std::vector<std::string> lines, offers;
// Value gives the command as the packet holds it, with its JSON quotes, which is why the test
// expects "Carl:\"Clear\"".
void Lines(const std::string& player, const TPacket& p) { lines.push_back(player + ":" + p.Value("Command")); }
bool OnlyButtons(std::string_view id) { return id == "Buttons"; }
bool WantsAll(const std::string&, std::string_view) { return true; }
bool TakesBob(const std::string& player, const ButtonsOffer& o) {
  if (player != "Bob") return false;
  // Stores a text of its own, because the list outlives the offer that was passed in.
  offers.push_back(player + ":" + std::string(o.Button1));
  return true;
}
}  // namespace tap

TEST_F(PlayerPackets, PacketsForSeatsAreWantedOnlyWhenSomebodyCanReadThem) {
  struct Case {
    const char* what;
    // With kinds set, the tap is limited by OnlyButtons; without it, the tap has no filter and
    // takes every packet ID. The last two columns are the expected answers.
    bool login, lurker, tapSet, kinds;
    bool nextMove, buttons;
  };
  const Case cases[] = {
      {"nobody", false, false, false, false, false, false},
      {"a session that has not logged in", false, true, false, false, false, false},
      {"a logged-in player", true, false, false, false, true, true},
      {"a tap that takes everything", false, false, true, false, true, true},
      {"a tap that takes Buttons only", false, false, true, true, false, true},
      {"a logged-in player and a narrow tap", true, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    if (c.login) AddSession("00000001", "Alice", 0);
    if (c.lurker) AddSession("00000002", "", 0);
    if (c.tapSet) SetPlayerPacketTap(&tap::Lines, nullptr, nullptr, c.kinds ? &tap::OnlyButtons : nullptr);
    EXPECT_EQ(c.nextMove, PlayerPacketsWanted("NextMove")) << c.what;
    EXPECT_EQ(c.buttons, PlayerPacketsWanted("Buttons")) << c.what;
    // The tap and the session list are shared state, and the next case adds the same keys again,
    // so both are emptied after each case.
    SetPlayerPacketTap(nullptr);
    PlayerSessions->Clear(true);
  }

  tap::lines.clear();
  SetPlayerPacketTap(&tap::Lines, &tap::WantsAll, &tap::TakesBob);
  ButtonsOffer offer;
  offer.Table = "Ring 1";
  offer.Type = "R";
  offer.Button1 = "Fold";
  // Bob's offer is taken by TakesBob, so it appears in offers and leaves nothing in lines.
  SendButtonsPacket("Bob", offer);
  SendButtonsPacket("Carl", offer);  // refused by the Buttons tap: no lines either
  // A Clear is no Buttons offer, so it reaches Lines even for Carl, whose offer was refused.
  SendClearPacket("Carl", "Ring 1", "R");
  SetPlayerPacketTap(nullptr);
  EXPECT_EQ(std::vector<std::string>{"Bob:Fold"}, tap::offers);
  EXPECT_EQ(std::vector<std::string>{"Carl:\"Clear\""}, tap::lines);
}

}  // namespace
