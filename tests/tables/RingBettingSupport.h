#pragma once
// A cash table for the betting tests, played on the test's own thread (no table thread): the test
// sets the seats and the round, scripted players answer each turn through the one-player packet
// tap, and the game clock runs fast so every turn clock passes in milliseconds.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/Money.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/CardFixtures.h"
#include "support/RingBot.h"
#include "support/TestMoney.h"
#include "tables/SeatTable.h"
#include "tables/TRingGame.h"

class BetTable : public TRingGame {
 public:
  explicit BetTable(const std::string& game, int seats = 6) : TRingGame("Bets", "") {
    SetGameType(game);
    SetMixedList("");
    SetSeats(seats);
    SetSmallestChip(U(1));
    SetTurnClock(10);
    SetTurnWarning(5);
    SetBankClock(0);
    SetDisconBank(0);
    SetGameStatus(rsRunning);
    UpdateHandGame();
    Street = 3;
    PreFlop = PreTurn = true;
  }
  // A player in the hand with chips behind and two (stud: three) cards.
  void SitIn(int seat, const std::string& player, int64_t chips, std::string_view cards = "") {
    TRingGameSeat& s = Seat[seat];
    s.Player = player;
    s.Status = ssPlaying;
    s.Chips = U(chips);
    s.LastChips = s.Chips;
    s.DealtIn = true;
    s.TimeBank = BankClock();
    s.DisTimeBank = DisconBank();
    s.Cards = cards.empty() ? THoleCards{2 * seat - 1, 2 * seat, 0, 0, 0, 0, 0} : ::Seat(cards);
  }
  void Post(int seat, int64_t amount) {
    Seat[seat].Bet += U(amount);
    Seat[seat].Chips -= U(amount);
  }
  // Chips behind + bets + pots: what no step of a hand may change.
  TMoney Money() {
    TMoney sum;
    for (int i = 1; i <= 10; ++i) sum += Seat[i].Chips + Seat[i].Bet;
    for (int r = 1; r <= 2; ++r)
      for (int p = 1; p <= 9; ++p) sum += Pot[r][p];
    return sum;
  }
  // The history lines of the hand so far.
  std::vector<std::string> History() { return HHCacheLines(); }
  void ClearHistory() { ClearHHCache(); }
  using TRingGame::ProcessButtonClick;
};

inline std::string Click(const std::string& player, const std::string& button, const std::string& amount = "0") {
  return "Command=ButtonClick|Player=" + player + "|Button=" + button + "|Amount=" + amount;
}

// The fields of a Buttons packet in one line: "B1|B2|B3|B4 Call=.. Min=.. Max=.. Inc=.. BB=.. Bet=.. Pot=..",
// with BringIn when it is not 0.
inline std::string ButtonsLine(const TPacket& p) {
  std::string line = PacketText(p, "Button1") + "|" + PacketText(p, "Button2") + "|" + PacketText(p, "Button3") +
                     "|" + PacketText(p, "Button4");
  if (!PacketMoney(p, "BringIn").IsZero()) line += " BringIn=" + MoneyText(PacketMoney(p, "BringIn"));
  for (const char* f : {"Call", "MinRaise", "MaxRaise", "IncRaise", "BB", "Bet", "Pot"})
    line += std::string(" ") + f + "=" + MoneyText(PacketMoney(p, f));
  return line;
}

// Players answering their turns from a script. Each turn's Buttons packet (Button1 "Fold" or
// "Bring") takes the player's next script entry: records separated by ";" are queued together
// ("Raise 20" is the click Raise with Amount 20; an entry starting "Command=" is queued as it is).
// A player whose script is used up stays silent (his clock runs out).
class Scripted {
 public:
  struct Seen {
    std::string player;
    TPacket packet;
    uint64_t at = 0;  // game clock
  };
  explicit Scripted(TRingGame& table) : table_(table) {}
  void Add(const std::string& player, std::vector<std::string> script = {}) {
    auto bot = std::make_unique<RingBot>(table_, player, 1, RingBot::Style::Silent);
    bot->OnPacket = [this, player](const TPacket& p) { Receive(player, p); };
    bots_.push_back(std::move(bot));
    scripts_[player] = std::deque<std::string>(script.begin(), script.end());
  }
  // Every one-player packet seen, in order.
  std::vector<Seen> all;
  // The turns' Buttons packets, in order.
  std::vector<Seen> turns;
  // Called with each packet before the script answers.
  std::function<void(const std::string&, const TPacket&)> hook;

  std::vector<std::string> TurnLines() const {
    std::vector<std::string> out;
    for (const Seen& s : turns) out.push_back(s.player + ": " + ButtonsLine(s.packet));
    return out;
  }

 private:
  void Receive(const std::string& player, const TPacket& p) {
    all.push_back({player, p, ClockMs()});
    if (hook) hook(player, p);
    if (PacketText(p, "Command") != "Buttons") return;
    const std::string b1 = PacketText(p, "Button1");
    if (b1 != "Fold" && b1 != "Bring") return;
    turns.push_back({player, p, ClockMs()});
    std::deque<std::string>& script = scripts_[player];
    if (script.empty()) return;
    const std::string entry = script.front();
    script.pop_front();
    for (const std::string& part : SplitText(entry, ";")) {
      if (part.empty()) continue;
      if (part.rfind("Command=", 0) == 0) {
        table_.QueueAdd(part);
        continue;
      }
      const size_t blank = part.find(' ');
      table_.QueueAdd(blank == std::string::npos ? Click(player, part)
                                                 : Click(player, part.substr(0, blank), part.substr(blank + 1)));
    }
  }
  TRingGame& table_;
  std::vector<std::unique_ptr<RingBot>> bots_;
  std::map<std::string, std::deque<std::string>> scripts_;
};

// The test's world: money and sessions (MoneyWorld), the bot tap, a fast game clock, and the
// settings the betting reads put back afterwards.
struct BetWorld {
  MoneyWorld money;
  explicit BetWorld(double speed = 2000) {
    money.FastClock(speed);
    RingBot::Install();
  }
  ~BetWorld() {
    RingBot::Uninstall();
    SysVars::AutoCheck->SetDefault();
    SysVars::StrictLimitCap->SetDefault();
  }
};
