// The prize table: the structure line the field selects, each place's whole units of the pool,
// the remainder and the residue, the automatic chop's count, and the cases where the structure
// pays more places than can finish.
#include "tournaments/PrizeTable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "settings/StructureTexts.h"

namespace {

// The entrants this line is for, then the percentage of each place from first down. The four add
// up to 100, so 132.00 splits into 59.40, 36.96, 22.44 and 13.20 when cents are allowed.
const std::string kLine = "11-20, 45.00, 28.00, 17.00, 10.00";

TMoney M(const char* text) { return TextToMoney(text, TMoney::FromRaw(-1)); }

// Adds up just the places the table says it pays. Money assigned past Places would therefore show
// up as missing from the pool.
TMoney Sum(const PrizeTable& t) {
  TMoney s;
  for (int p = 1; p <= t.Places; ++p) s += t.Prize(p);
  return s;
}

// The unit is the step prizes are rounded to and cap the number of places that can finish. The
// expected prizes start at first place.
struct PrizeCase {
  const char* name;
  TMoney pool, unit;
  int entrants, cap;
  std::string payout, chop;
  std::vector<std::string> tickets;
  std::vector<TMoney> prizes;
  int places, chopCount;
};

TEST(PrizeTable, TheWorkedExamplesAndEdgeCases) {
  const TMoney one = TMoney::FromUnits(1), cent = M("0.01");
  // Two of the rows traced. A pool of 117 gives 52.65, 32.76, 19.89 and 11.70, which round to 53,
  // 33, 20 and 12; that is one too many, so the last place gets 11. With 50, 30 and 10 percent of
  // 100, ten units remain; handed out one at a time from first place they add 4, 3 and 3, giving
  // 54, 33 and 13.
  const std::vector<PrizeCase> cases = {
      {"11 at 12.00, whole units: one unit left goes to first", M("132"), one, 11, 11, kLine, "No", {},
       {M("60"), M("37"), M("22"), M("13")}, 4, 0},
      {"the same in cents", M("132"), cent, 11, 11, kLine, "No", {}, {M("59.40"), M("36.96"), M("22.44"), M("13.20")}, 4, 0},
      {"13 at 9.00: the last place gets what is left", M("117"), one, 13, 13, kLine, "No", {},
       {M("53"), M("33"), M("20"), M("11")}, 4, 0},
      {"3 entrants select 2-4: one place, the whole pool", M("30"), one, 3, 3, DefaultPayoutStructure(), "No", {}, {M("30")}, 1, 0},
      {"25 beyond the last line take the last line", M("250"), one, 25, 25, "2-4, 100.00|11-20, 45.00, 28.00, 17.00, 10.00", "No",
       {}, {M("113"), M("70"), M("42"), M("25")}, 4, 0},
      {"1 below the first line: first takes the pool unrounded", M("10.5"), one, 1, 1, "2-4, 100.00", "No", {}, {M("10.5")}, 1, 0},
      {"a ticket-only satellite chops three equal tickets", TMoney(), one, 9, 9, "2-10, 100.00", "Equal",
       {"Sunday", "Sunday", "Sunday"}, {TMoney()}, 0, 3},
      {"equal prizes count for the chop", M("300"), one, 3, 3, "3, 33.34x3", "50/50", {}, {M("100"), M("100"), M("100")}, 3, 3},
      {"a pool that is no whole number of units: the residue to first", M("100.005"), cent, 5, 5, "5-7, 65.00, 35.00", "No",
       {}, {M("65.0050"), M("35")}, 2, 0},
      {"more places than can finish: capped, their units to the paid ones", M("20"), one, 2, 2, "2-4, 50.00, 30.00, 20.00", "No",
       {}, {M("12"), M("8")}, 2, 0},
      {"over 100 percent: the later places get what is left", M("100"), one, 5, 5, "5-7, 80.00, 40.00, 10.00", "No", {},
       {M("80"), M("20"), TMoney()}, 3, 0},
      {"under 100 percent: the remainder goes round from first", M("100"), one, 5, 5, "5-7, 50.00, 30.00, 10.00", "No", {},
       {M("54"), M("33"), M("13")}, 3, 0},
      {"an item that is no number pays nothing", M("100"), one, 5, 5, "5-7, 60.00, abc, 40.00", "No", {},
       {M("60"), TMoney(), M("40")}, 3, 0},
  };
  for (const PrizeCase& c : cases) {
    const PrizeTable t = PrizeTable::Compute(c.pool, c.unit, c.entrants, c.cap, c.payout, c.chop, c.tickets);
    EXPECT_EQ(t.Places, c.places) << c.name;
    EXPECT_EQ(t.ChopCount, c.chopCount) << c.name;
    // The ticket-only case lists one zero prize although it has no places, so this also asks for a
    // prize past Places and expects zero.
    for (size_t i = 0; i < c.prizes.size(); ++i)
      EXPECT_EQ(t.Prize(static_cast<int>(i) + 1), c.prizes[i]) << c.name << ", place " << i + 1;
    if (c.pool > TMoney()) {
      EXPECT_EQ(Sum(t), c.pool) << c.name << ": the prizes add up to the pool";
    }
  }
}

TEST(PrizeTable, ThePrizesAlwaysAddUpToThePool) {
  std::mt19937_64 rng(45);
  for (int i = 0; i < 3000; ++i) {
    // Any raw amount below ten million units. Most are no whole number of units or cents, so the
    // residue is exercised along with the rounding.
    const TMoney pool = TMoney::FromRaw(static_cast<int64_t>(rng() % 100000000000ULL));
    const TMoney unit = rng() % 2 ? TMoney::FromUnits(1) : TMoney::FromRaw(100);
    const int entrants = 1 + static_cast<int>(rng() % 1200);
    // From one place up to the whole field, so the structure often pays more places than the cap
    // allows and their share has to go to the places that remain.
    const int cap = 1 + static_cast<int>(rng() % static_cast<uint64_t>(entrants));
    const PrizeTable t = PrizeTable::Compute(pool, unit, entrants, cap, DefaultPayoutStructure(), "No", {});
    // Compared exactly, without a tolerance: not one raw unit may be lost or created by the
    // rounding.
    ASSERT_EQ(Sum(t), pool) << pool.Raw() << " for " << entrants << " capped at " << cap;
    ASSERT_LE(t.Places, cap);
    // With the default structure, handing out the remainder and the residue must not lift a place
    // above the one before it.
    for (int p = 2; p <= t.Places; ++p) ASSERT_LE(t.Prize(p), t.Prize(p - 1)) << "place " << p;
  }
}

}  // namespace
