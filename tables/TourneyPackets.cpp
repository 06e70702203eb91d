// What a tournament table shows beyond the cash table's engine: its table state (whole chips, the
// chop boxes and the bounties), the statistics boxes of its players and watchers, and its stakes
// texts. Chips are whole numbers and are written as plain integers.
#include <array>
#include <string>
#include <vector>

#include "base/InfoLines.h"
#include "base/Json.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "tables/TTourneyTable.h"

namespace {

// hours + ":" + MM + ":" + SS ("1:05:09"); a negative span counts as 0.
std::string ClockText(int seconds) {
  if (seconds < 0) seconds = 0;
  // Minutes are taken modulo 60 after the division, so full hours go only into the first field.
  // 3909 seconds give 3909 / 3600 = 1, 65 % 60 = 5 and 3909 % 60 = 9, hence "1:05:09". Hours are
  // neither padded nor capped.
  const int m = seconds / 60 % 60, s = seconds % 60;
  return IntText(seconds / 3600) + ":" + (m < 10 ? "0" : "") + IntText(m) + ":" + (s < 10 ? "0" : "") + IntText(s);
}

// The lines every statistics box begins with (player and watcher alike), up to the remaining players.
void TourneyStatsHead(std::vector<std::string>& l, int lang, const TourneyStatsValues& v, int level, int nextSB,
                      int nextBB, int nextAnte) {
  using namespace LangVars;
  // Each entry is caption, bar, value, and the caller passes the whole list to AlignInfoLines once
  // it is complete. Elapsed time carries a plus sign, the countdowns below a minus sign.
  l.push_back(StatsRunningTime->Value(lang) + "|+" + ClockText(v.RunningSeconds));
  l.push_back(StatsLevelNum->Value(lang) + "|" + IntText(level));
  l.push_back(StatsNextLevel->Value(lang) + "|-" + ClockText(v.LevelSecondsLeft));
  // The ante is the third figure only when there is one: blinds 50 and 100 read "50 / 100", and
  // with an ante of 10 "50 / 100 / 10".
  l.push_back(StatsNextBlinds->Value(lang) + "|" + IntText(nextSB) + " / " + IntText(nextBB) +
              (nextAnte > 0 ? " / " + IntText(nextAnte) : std::string()));
  // The test for a negative value has to come before ClockText, which would turn the "no break"
  // value of -1 into 0:00:00, as if the break were due now.
  l.push_back(StatsNextBreak->Value(lang) + "|" +
              (v.BreakSeconds < 0 ? GameNone->Value(lang) : "-" + ClockText(v.BreakSeconds)));
  l.push_back(StatsRemaining->Value(lang) + "|" + IntText(v.Remaining) + "/" + IntText(v.Entrants));
}

// Kept apart from the head because the player's box puts his own hand counts between the two,
// while the watchers' box joins them directly.
void TourneyStatsStacks(std::vector<std::string>& l, int lang, const TourneyStatsValues& v) {
  using namespace LangVars;
  l.push_back(StatsLargestStack->Value(lang) + "|" + IntText(v.Largest));
  l.push_back(StatsAverageStack->Value(lang) + "|" + IntText(v.Average));
  l.push_back(StatsSmallestStack->Value(lang) + "|" + IntText(v.Smallest));
}

}  // namespace

// --- Table state

bool TTourneyTable::TablePassword() { return !Tourney.Password().empty(); }

// Builds the state as name=JSON lines, each ended by CR LF. The body takes no lock, though it
// reads seats, pots, board and the mirrored seat extras. The password flag comes in as an argument
// because a table may call the tournament only while holding no lock of its own.
std::string TTourneyTable::TableStateLocked(bool password, const std::string& game, const std::string& shortType) {
  (void)game;
  const int seats = Seats();
  // Read once, so that the away times of all seats are measured from the same moment.
  const TDateTime now = Now();
  std::string t;
  auto line = [&t](const char* name, const std::string& json) {
    t += name;
    t += "=";
    t += json;
    t += "\r\n";
  };
  // Per seat: the value of an occupied seat, else the empty seat's default.
  auto seatsJson = [&](const std::string& empty, auto value) {
    std::string a = "[";
    for (int i = 1; i <= seats; ++i) {
      if (i > 1) a += ",";
      // An empty seat still gets an entry, so position in the array always equals seat number
      // minus one. With three seats and only seat 2 taken, the array holds default, value,
      // default.
      a += Seat[i].Status == ssEmpty ? empty : value(i, Seat[i]);
    }
    return a + "]";
  };
  const std::string emptyText = "\"\"";
  // For text fields, which need quoting and escaping. Numeric fields call seatsJson directly and
  // go out bare.
  auto text = [&](auto field) {
    return seatsJson(emptyText, [&](int, const TRingGameSeat& s) { return JsonQuote(field(s)); });
  };
  line("Password", JsonQuote(password ? "Yes" : "No"));
  line("Seats", IntText(seats));
  line("Dealer", IntText(Dealer));
  line("Special", "0");
  line("Turn", IntText(Turn));
  line("Game", JsonQuote(shortType));
  line("Avatar", seatsJson(emptyText, [](int, const TRingGameSeat& s) { return IntText(s.Avatar); }));
  line("AvatarCrc", text([](const TRingGameSeat& s) { return s.AvatarCrc; }));
  line("Player", text([](const TRingGameSeat& s) { return s.Player; }));
  line("Title", text([](const TRingGameSeat& s) { return s.Title; }));
  line("Level", text([](const TRingGameSeat& s) { return s.Level; }));
  line("Custom", text([](const TRingGameSeat& s) { return s.Custom; }));
  line("RealName", text([](const TRingGameSeat& s) { return s.RealName; }));
  line("Gender", text([](const TRingGameSeat& s) { return s.Gender; }));
  line("Location", text([](const TRingGameSeat& s) { return s.Location; }));
  // The enum's integer value is what viewers receive, so renumbering the actions changes the
  // packet.
  line("Action", seatsJson("0", [](int, const TRingGameSeat& s) { return IntText(static_cast<int>(s.Action)); }));
  // An empty seat gives an empty string rather than 0, which keeps it distinct from a seated
  // player with no chips left.
  line("Chips", seatsJson(emptyText, [](int, const TRingGameSeat& s) { return IntText(s.Chips.WholeUnits()); }));
  line("Time", seatsJson("0", [](int, const TRingGameSeat& s) { return IntText(s.TimeBank); }));
  line("Away", text([&](const TRingGameSeat& s) {
         if (s.SitoutStart == 0) return std::string();
         // Dates count in days, so the difference times 1440 is minutes. The tiny addend keeps a
         // full minute from being truncated to the one before by floating-point error, and a start
         // later than now counts as 0. An absence of 65 minutes reads "1:05".
         const int64_t minutes = std::max<int64_t>(0, static_cast<int64_t>((now - s.SitoutStart) * 1440.0 + 1e-7));
         return IntText(minutes / 60) + ":" + (minutes % 60 < 10 ? "0" : "") + IntText(minutes % 60);
       }));
  line("Bet", seatsJson(emptyText, [](int, const TRingGameSeat& s) { return IntText(s.Bet.WholeUnits()); }));
  // Chop and bounty come from the per-seat copies that MirrorSeatExtras fills, not from the player
  // objects.
  line("Chop", seatsJson("\"No\"", [&](int i, const TRingGameSeat&) {
         return JsonQuote(seatChop_[static_cast<size_t>(i)] ? "Yes" : "No");
       }));
  line("Bounty", seatsJson("0", [&](int i, const TRingGameSeat&) { return MoneyText(seatBounty_[static_cast<size_t>(i)]); }));
  const bool stud = Is7Card();
  for (int c = 1; c <= 7; ++c) {
    // In stud, cards 3 to 6 lie face up and 1, 2 and 7 are hidden; in other games every hole card
    // is hidden.
    const bool hidden = !stud || c == 1 || c == 2 || c == 7;
    const std::string name = "Card" + IntText(c);
    line(name.c_str(), seatsJson(emptyText, [&](int, const TRingGameSeat& s) {
           const int card = s.Cards[static_cast<size_t>(c - 1)];
           // A hidden card goes out as 53 until the seat shows, while 0 stays 0, so viewers see
           // that a card is there but not which. In stud, a card 20 in third place is sent as 20,
           // in first place as 53.
           return IntText(card > 0 && hidden && !s.Show ? 53 : card);
         }));
  }
  // Sums the pots and the bets still in front of the seats: pots of 300 with bets of 50 and 100
  // give 450.
  int64_t total = 0;
  std::string pots = "[";
  for (int p = 1; p <= 9; ++p) {
    if (p > 1) pots += ",";
    pots += IntText(Pot[1][p].WholeUnits());
    total += Pot[1][p].WholeUnits();
  }
  line("Pot", pots + "]");
  for (int i = 1; i <= seats; ++i)
    if (Seat[i].Status != ssEmpty) total += Seat[i].Bet.WholeUnits();
  line("Total", IntText(total));
  std::string board = "[";
  for (size_t b = 0; b < 5; ++b) board += (b ? "," : "") + IntText(Board[b]);
  line("Board", board + "]");
  line("Board2", "[0,0,0,0,0]");
  return t;
}

// Copies the chop ticks and bounties under the table's lock for TableStateLocked. After a change
// to either, call it before SetTablePacket, as ICMChopUpdate does, or the state shows the old
// values. It covers all ten entries whatever the seat count, so a vacated seat is reset.
void TTourneyTable::MirrorSeatExtras() {
  TWriteGuard g(Lock);
  for (size_t i = 1; i <= 10; ++i) {
    const TTourneyPlayer* p = player_[static_cast<int>(i)];
    seatChop_[i] = p && p->ICMChop;
    seatBounty_[i] = p ? p->OwnBounty : TMoney();
  }
}

// --- Statistics

void TTourneyTable::SendPlayerStats(int SeatNum) {
  if (SeatNum < 1 || SeatNum > 10) return;
  TTourneyPlayer* p = player_[SeatNum];
  if (!p || !HasPlayerSession(p->Player())) return;
  // A negative language means not looked up yet; the answer is kept on the player for later hands.
  // If it is still out of range, the next line uses the default language for this box only.
  if (p->Lang < 0) p->Lang = GetPlayerLanguage(p->Player());
  const int lang = p->Lang >= 0 && p->Lang < kLanguageSlotCount ? p->Lang : DefaultLanguage();
  const TourneyStatsValues v = Tourney.StatsValues(p->Player());
  using namespace LangVars;
  std::vector<std::string> l;
  TourneyStatsHead(l, lang, v, Level, NextSB, NextBB, NextAnte);
  l.push_back(StatsHandsDealt->Value(lang) + "|" + IntText(p->Hands));
  // The hands that count for flops may be fewer than all hands dealt, and are then written as
  // well: 3 flops in 10 such hands out of 12 begin "3/10", but "3" alone when both counts are
  // equal. With none, the line is left out, which also avoids a percentage of zero.
  if (p->FlopHands > 0)
    l.push_back(StatsFlopsSeen->Value(lang) + "|" + IntText(p->Flops) +
                (p->Hands != p->FlopHands ? "/" + IntText(p->FlopHands) : std::string()) + " (" +
                PercentText(p->Flops, p->FlopHands) + "%)");
  l.push_back(StatsPotsWon->Value(lang) + "|" + IntText(p->Wins) + " (" + PercentText(p->Wins, p->Hands) + "%)");
  TourneyStatsStacks(l, lang, v);
  l.push_back(StatsYourStack->Value(lang) + "|" + IntText(p->Chips));
  l.push_back(StatsYourRank->Value(lang) + "|" + IntText(v.Rank) + "/" + IntText(v.Remaining));
  l.push_back(StatsRebuys->Value(lang) + "|" + IntText(p->RebuyCount));
  l.push_back(StatsAddOns->Value(lang) + "|" + IntText(p->AddOnCount));
  l.push_back(StatsKnockouts->Value(lang) + "|" + IntText(p->KOCount));
  l.push_back(StatsBounties->Value(lang) + "|" + MoneyText(p->Bounties));
  const std::vector<std::string> aligned = AlignInfoLines(l);
  SendPacketToPlayer(p->Player(), PacketBuilder("PlayerStats")
                                      .Text("Table", GetTableID())
                                      .Text("Type", "T")
                                      .Number("Count", static_cast<int64_t>(aligned.size()))
                                      .Raw("Line", InfoLinesJson(aligned))
                                      .LinesText());
}

// One box serves all watchers, so it has no personal lines. It is built in every language slot,
// which is why a table without viewers returns first.
void TTourneyTable::SendObserverStats() {
  if (!TableHasViewers(GetTableID(), "T")) return;
  const TourneyStatsValues v = Tourney.StatsValues(std::string());
  std::array<std::vector<std::string>, kLanguageSlotCount> lines;
  for (int lang = 0; lang < kLanguageSlotCount; ++lang) {
    std::vector<std::string> l;
    TourneyStatsHead(l, lang, v, Level, NextSB, NextBB, NextAnte);
    TourneyStatsStacks(l, lang, v);
    lines[static_cast<size_t>(lang)] = AlignInfoLines(l);
  }
  SendObserverStatsPacket(GetTableID(), "T", lines);
}

// --- Stakes texts

std::string TTourneyTable::GetHHStakes(int Lang) {
  if (Lang < 0 || Lang >= kLanguageSlotCount) Lang = 0;
  const std::string game = CurrentGame();
  const int64_t sb = SmallBlind().WholeUnits(), bb = BigBlind().WholeUnits(), ante = Ante().WholeUnits();
  // Limit games show the bet sizes, so a big blind of 100 gives "100/200". The test matches only
  // at the start of the name, so "No Limit" takes the other branch: "50/100" for blinds of 50 and
  // 100, or a fixed "0/0" for a 6+ game.
  std::string text;
  if (game.rfind("Limit", 0) == 0)
    text = LangVars::HHStakes->Value(Lang) + " " + IntText(bb) + "/" + IntText(2 * bb);
  else
    text = LangVars::HHBlinds->Value(Lang) + " " +
           (game.find("6+") != std::string::npos ? std::string("0/0") : IntText(sb) + "/" + IntText(bb));
  if (ante > 0) text += " " + LangVars::HHAnte->Value(Lang) + " " + IntText(ante);
  return text;
}

std::string TTourneyTable::GetStakesBanner() {
  const std::string game = CurrentGame();
  const TMoney sb = SmallBlind(), bb = BigBlind(), ante = Ante();
  // With no stakes at all the banner is empty instead of a row of zeros.
  if (sb.IsZero() && bb.IsZero() && ante.IsZero()) return std::string();
  // Same split as in GetHHStakes, without captions: double the big blind for limit games,
  // otherwise small and big blind, with any ante as a third part.
  std::string banner = game.rfind("Limit", 0) == 0 ? ShortMoneyText(bb) + "/" + ShortMoneyText(bb * 2)
                                                    : ShortMoneyText(sb) + "/" + ShortMoneyText(bb);
  if (ante > TMoney()) banner += "/" + ShortMoneyText(ante);
  return banner;
}

// An unknown language falls back to slot 0. Tournament "Sunday" at table 3 gives "Sunday - ", the
// caption in that language, then " 3".
std::string TTourneyTable::GetTableHHID(int Lang) {
  if (Lang < 0 || Lang >= kLanguageSlotCount) Lang = 0;
  return Tourney.GameID() + " - " + LangVars::HHTableNumber->Value(Lang) + " " + IntText(tableNum_);
}
