// The blacklist test of the session start and the login, against entries in BlacklistList: "All"
// and "Any" entries, address patterns of both families, host names, computers compared exactly,
// and the entry that names nothing.
#include <gtest/gtest.h>

#include "accounts/TBlacklistData.h"
#include "sessions/PlayerPackets.h"

namespace {

// Tests IsBlacklisted against entries put into BlacklistList, which the tests share and which is
// therefore emptied after each of them. The first test goes through a table: Only makes one entry
// the whole list, and the probes then give a player, an address and a computer with the expected
// answer. The second fills the list with several entries, to see that the search goes on past
// those that do not match.
struct Entry {
  const char* player;
  const char* ip;
  const char* pc;
  const char* match;
};

// An empty player stands for a session without a login: it cannot match an entry's player, but its
// address or computer can still bar it.
struct Probe {
  const char* player;
  const char* ip;
  const char* pc;
  bool barred;
};

struct Case {
  const char* name;
  Entry entry;
  std::vector<Probe> probes;
};

class Blacklist : public ::testing::Test {
 protected:
  void TearDown() override { BlacklistList->Clear(true); }
  // Empties the list first, so that an answer can come from no other entry.
  void Only(const Entry& e) {
    BlacklistList->Clear(true);
    const std::string id = "0000000" + std::to_string(++count_);
    ASSERT_TRUE(BlacklistList->AddKeyObject(id, new TBlacklistData(id, "2026-01-01 00:00", e.player, e.ip, e.pc, e.match, "")));
  }
  int count_ = 0;
};

TEST_F(Blacklist, EachKindOfEntryBarsWhatItNames) {
  const Case cases[] = {
      {"All: player and computer",
       {"bob", "", "X1", "All"},
       {{"Bob", "10.0.0.1", "X1", true}, {"Bob", "10.0.0.1", "x1", false}, {"Cy", "10.0.0.1", "X1", false},
        {"", "10.0.0.1", "X1", false}}},
      {"Any: player or computer",
       {"bob", "", "X1", "Any"},
       {{"Bob", "10.0.0.1", "x1", true}, {"Cy", "10.0.0.1", "X1", true}, {"Cy", "10.0.0.1", "x1", false},
        {"", "10.0.0.1", "X1", true}}},
      {"IPv4 pattern",
       {"", "10.0.*.*", "", "All"},
       {{"", "10.0.7.9", "", true}, {"Ann", "10.1.7.9", "", false}, {"", "::ffff:10.0.7.9", "", true}}},
      {"IPv4 address",
       {"", "192.0.2.7", "", "Any"},
       {{"", "192.0.2.7", "", true}, {"", "192.0.2.70", "", false}}},
      {"IPv6 pattern, any spelling",
       {"", "2001:DB8:0:0:*:*:*:*", "", "All"},
       {{"", "2001:db8::5", "", true}, {"", "2001:0db8:0000:0000:0001:0:0:5", "", true}, {"", "2001:db9::5", "", false},
        {"", "10.0.0.1", "", false}}},
      {"IPv6 address, compressed in the entry",
       {"", "2001:db8::5", "", "All"},
       {{"", "2001:db8:0:0:0:0:0:5", "", true}, {"", "2001:db8::6", "", false}}},
      {"a host name never matches",
       {"", "localhost", "", "Any"},
       {{"", "127.0.0.1", "", false}, {"", "::1", "", false}}},
      {"All: player and address",
       {"Bob", "10.0.*.*", "", "All"},
       {{"BOB", "10.0.1.1", "", true}, {"Bob", "10.9.1.1", "", false}, {"", "10.0.1.1", "", false}}},
      {"the blank entry bars nobody", {"", "", "", "All"}, {{"Ann", "10.0.0.1", "X1", false}, {"", "", "", false}}},
      {"the blank Any entry bars nobody", {"", "", "", "Any"}, {{"Ann", "10.0.0.1", "X1", false}}},
      {"another match word never matches", {"bob", "", "", "all"}, {{"Bob", "", "", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Only(c.entry);
    for (const Probe& p : c.probes)
      EXPECT_EQ(p.barred, IsBlacklisted(p.player, p.ip, p.pc)) << p.player << " / " << p.ip << " / " << p.pc;
  }
}

TEST_F(Blacklist, OneMatchingEntryAmongManyIsEnough) {
  EXPECT_FALSE(IsBlacklisted("Bob", "10.0.0.1", "X1"));  // an empty list
  int n = 0;
  // The blank entry must neither bar anyone nor end the search. PC-9 is caught by the third entry,
  // and ANN by the second, without an address or computer.
  for (const Entry& e : {Entry{"", "", "", "All"}, Entry{"ann", "", "", "All"}, Entry{"", "", "PC-9", "Any"}}) {
    const std::string id = "A000000" + std::to_string(++n);
    BlacklistList->AddKeyObject(id, new TBlacklistData(id, "", e.player, e.ip, e.pc, e.match, ""));
  }
  EXPECT_FALSE(IsBlacklisted("Bob", "10.0.0.1", "X1"));
  EXPECT_TRUE(IsBlacklisted("Bob", "10.0.0.1", "PC-9"));
  EXPECT_TRUE(IsBlacklisted("ANN", "", ""));
}

}  // namespace
