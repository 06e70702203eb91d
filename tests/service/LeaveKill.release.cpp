// Players leave tables in the middle of hands, and the process is killed (SIGKILL) at a step of the
// leave; the start's crash recovery must then give the leaver back exactly what the stores say was
// his. A child process plays one table of a kind with bots (its own accounts in Accounts.db, crash
// recovery on, the game clock fast), makes one player leave at a chosen moment of a hand, and dies:
// by its own hand at the chosen wait of the table after the leave (every stored change written
// first, or not), or killed by the test 0, 10 or 50 ms after the leave ran. The test then runs the
// start's recovery on the child's files and checks:
//  - the leaver holds exactly his balance while seated plus his stack as the hand began (the hand
//    undone), or plus what he keeps once the hand is settled (the chips behind his fold, or his
//    stack after the hand when he held cards); after a kill with everything written, exactly the one
//    the moment says;
//  - the money of both currencies, players and house, is what it was; the ring account is empty;
//    no crash file or stored list is left.
// The kinds: cash tables of every family and limit form that changes the path (run it twice, side
// pots and hi-lo halves, Stud's antes and bring-in, Cap Limit, 6+ Hold'em's button blinds, the
// secondary currency), and tournament tables, where leaving is resigning and the stake is the
// running list's share of the entry. The moments: any wait of a hand, folded, folded with a bet
// still out, after his clock ran out (he sits out and leaves), and in the award of a hand run twice
// after the pots were split between the runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/Clock.h"
#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "games/TournamentList.h"
#include "service/CrashRecovery.h"
#include "settings/StructureTexts.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/ChildMode.h"
#include "support/DbFiles.h"
#include "support/RingBot.h"
#include "support/TempDir.h"
#include "tables/HandTable.h"
#include "tables/TTourneyTable.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"

namespace {

#ifdef CARDHALL_EXHAUSTIVE
constexpr int kKills = 240;
#else
constexpr int kKills = 12;
#endif
constexpr int kPlayers = 6;
constexpr int64_t kStartBalance = 100000;

struct DrillKind {
  const char* Name;
  const char* Game;
  bool Primary = true;
  bool Tourney = false;
};

// Every kind of table whose leave takes a path of its own.
const std::vector<DrillKind>& Kinds() {
  static const std::vector<DrillKind> kinds = {
      {"NL Hold'em, run twice", "No Limit Hold'em"},
      {"PL Omaha Hi-Lo, run twice", "Pot Limit Omaha Hi-Lo"},
      {"NL Hold'em, secondary", "No Limit Hold'em", false},
      {"Limit Stud", "Limit Stud"},
      {"Limit Razz", "Limit Razz"},
      {"Limit Omaha Hi-Lo", "Limit Omaha Hi-Lo"},
      {"Cap Limit Hold'em", "Cap Limit Hold'em"},
      {"NL 6+ Hold'em, run twice", "No Limit 6+Hold'em"},
      {"PL Courchevel, run twice", "Pot Limit Courchevel"},
      {"Tournament NL Hold'em", "No Limit Hold'em", true, true},
      {"Tournament Limit Stud", "Limit Stud", true, true},
  };
  return kinds;
}

// The moments a player leaves at.
enum class Moment { AnyWait, Folded, BetOut, Clock, Award, Count };
const char* MomentName(int m) {
  static const char* const names[] = {"any wait",     "folded",       "folded, bet out",
                                      "after his clock", "in the award", "resigned (tournament)"};
  return names[m >= 0 && m <= 5 ? m : 0];
}

// --- The child: one table, one leave, one death.

// A line to the test, whole, before anything else can happen (the process may die right after).
void Say(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(1, text.data(), text.size()) < 0) std::_Exit(3);
}

std::string Raw(TMoney m) { return std::to_string(m.Raw()); }

void NoEvents(const std::string&, const std::string&) {}
void NoErrors(const std::string&) {}

TMoney BalanceOf(const std::string& player, bool primary) {
  DXHold<TAccountData> a(AccountList->GetKeyObject(player));
  return a ? (primary ? a->Balance() : a->Balance2()) : TMoney();
}

std::string PlayerName(int i) { return "p" + std::to_string(i); }

// What the child decided, drawn from its seed.
struct Plan {
  int kind = 0;
  Moment moment = Moment::AnyWait;
  int hand = 1;       // the hand (of the table's) to leave in, at the earliest
  int wait = 0;       // the wait of that hand to leave at, at the earliest
  bool selfKill = true;
  int killAfter = 0;  // the wait after the leave the child dies at
  bool flush = false;
  uint64_t seed = 0;
};

Plan DrawPlan(int kind, uint64_t seed, const std::string& mode) {
  std::mt19937_64 rng(seed);
  Plan p;
  p.kind = kind;
  p.seed = seed;
  p.moment = static_cast<Moment>(rng() % static_cast<uint64_t>(Moment::Count));
  p.hand = 1 + static_cast<int>(rng() % 2);
  p.wait = static_cast<int>(rng() % 12);
  p.selfKill = mode == "self";
  p.killAfter = static_cast<int>(rng() % 40);
  p.flush = rng() % 2 == 0 || Kinds()[static_cast<size_t>(kind)].Tourney;
  return p;
}

// The leave once made: who, his balance while seated, and what a kill leaves him (undone: the
// hand's stakes as it began; settled: once its result is stored).
struct Leaver {
  std::string name;
  TMoney seated, settled;
  std::string hand;  // the hand number it was made in
  int waitsAfter = 0;
  bool done = false;
};

// The kill at a wait after the leave: everything written first when the plan says so; the child
// says which of the two the stores now hold (S settled, U undone), or "-" when it does not wait.
void DieAt(const Plan& plan, bool settled) {
  // One death: a second thread that comes here meanwhile waits for it.
  static std::atomic<bool> dying{false};
  if (dying.exchange(true))
    for (;;) ::pause();
  if (plan.flush) {
    if (!AccountsManager->WaitWritten(120000)) std::_Exit(4);
    Say(std::string("kill ") + (settled ? "S" : "U"));
  } else {
    Say("kill -");
  }
  ::raise(SIGKILL);
}

int RingChild(const Plan& plan) {
  const DrillKind& kind = Kinds()[static_cast<size_t>(plan.kind)];
  const bool primary = kind.Primary;
  const std::string id = std::string("Drill ") + kind.Name;
  std::mt19937_64 rng(plan.seed * 7 + 1);
  RingBot::Install();
  std::vector<std::unique_ptr<RingBot>> bots;
  Leaver leaver;
  int handsSeen = 0, waitInHand = 0;
  std::string lastHand, waitHand;
  std::string silent;  // the bot that lets its clock run out
  // Each player's worth (his balance plus what the crash list holds for him) at every point the
  // stores may be left at by a kill, in order: at each hand's start, its end, between hands. The
  // accounts writer may be a few hands behind the table when a kill comes unannounced; the
  // leaver's worth after the kill must then be one of these (and nothing in between).
  std::map<std::string, std::vector<TMoney>> history;
  auto note = [&history](const std::string& player, TMoney worth) {
    std::vector<TMoney>& h = history[player];
    if (h.empty() || h.back() != worth) h.push_back(worth);
  };
  // The bots before the table plays (its thread reads the list); they play at the one table.
  std::atomic<RingGameBase*> at{nullptr};
  for (int i = 1; i <= kPlayers; ++i)
    bots.push_back(std::make_unique<RingBot>([&at](std::string_view) { return at.load(); }, PlayerName(i),
                                             plan.seed * 31 + static_cast<uint64_t>(i), RingBot::Style::Random));
  // Every hand that can be run twice is: a leave in its award comes after the pots were split.
  for (auto& b : bots) b->SetTwiceAnswer("Twice");
  HandTable* t = OpenHandTable(id, [&](HandTable& s) {
    s.SetPrimaryCurrency(primary);
    s.SetGameType(kind.Game);
    s.SetSeats(kPlayers);
    TRakeArray percent{}, cap{};
    for (int d = 2; d <= 10; ++d) {
      percent[d] = TMoney::FromUnits(5);
      cap[d] = TMoney::FromUnits(3);
    }
    s.SetRakePercent(percent);
    s.SetRakeCap(cap);
    s.SetRunItTwice(true);
    s.SetSmallestChip(TMoney::FromRaw(2500));
    s.SetSmallBlind(TMoney::FromUnits(1));
    s.SetBigBlind(TMoney::FromUnits(2));
    s.SetSmallBet(TMoney::FromUnits(2));
    s.SetBigBet(TMoney::FromUnits(4));
    s.SetAnte(TMoney::FromRaw(5000));
    s.SetBringIn(TMoney::FromUnits(1));
    s.SetCapLimit(TMoney::FromUnits(60));
    s.SetBuyInMin(TMoney::FromUnits(40));
    s.SetBuyInMax(TMoney::FromUnits(200));
    s.SetBuyInDef(TMoney::FromUnits(100));
    s.SetStartMin(2);
    s.SetTurnClock(30);
    s.SetTurnWarning(10);
    s.OnWait = [&](HandTable& table) {
      if (!leaver.done) {
        for (int p = 1; p <= kPlayers; ++p) {
          const std::string name = PlayerName(p);
          const int seat = table.PlayerToSeat(name);
          const TMoney balance = BalanceOf(name, primary);
          if (seat == 0) {
            note(name, balance);
            continue;
          }
          const TRingGameSeat& st = table.Seat[seat];
          // Once the hand's books are stored (before its award is shown) a seat is worth its chips
          // and what the award still owes it.
          if (table.HandInPlay && st.DealtIn)
            note(name, balance + st.LastChips + st.Added);
          else
            note(name, balance + st.Chips + st.Awarded);
        }
      }
      if (table.HandInPlay && table.HandNumber != lastHand) {
        lastHand = table.HandNumber;
        ++handsSeen;
        if (!leaver.done && plan.moment == Moment::Clock && handsSeen >= plan.hand && silent.empty()) {
          silent = PlayerName(1 + static_cast<int>(rng() % kPlayers));
          for (auto& b : bots)
            if (b->Player() == silent) b->SetStyle(RingBot::Style::Silent);
        }
      }
      if (leaver.done) {
        // What a settled hand leaves him: his chips at the table and what the award still owes
        // them while he sits, his balance once he has gone (the chips behind his fold, or his stack
        // after the hand).
        const int seat = table.PlayerToSeat(leaver.name);
        const TMoney now = seat > 0 ? leaver.seated + table.Seat[seat].Chips + table.Seat[seat].Awarded
                                    : BalanceOf(leaver.name, primary);
        if (now != leaver.settled) {
          leaver.settled = now;
          Say("settled " + Raw(now));
        }
        if (plan.selfKill && leaver.waitsAfter++ == plan.killAfter)
          DieAt(plan, !table.HandInPlay || table.HandNumber != leaver.hand);
        return;
      }
      // In a hand's award its books are stored (HandInPlay is over) while its pots are still shown
      // out one by one: the award's own moment leaves there.
      const bool inAward = !table.HandInPlay && !SumPotChips(table.Pot).IsZero();
      if ((!table.HandInPlay && !(inAward && plan.moment == Moment::Award)) || handsSeen < plan.hand) return;
      if (waitHand != table.HandNumber) {
        waitHand = table.HandNumber;
        waitInHand = 0;
      }
      if (waitInHand++ < plan.wait && handsSeen == plan.hand) return;
      // Long past the planned hand with no such moment (no hand run twice, nobody's clock ran
      // out): any wait will do.
      const Moment moment = handsSeen > plan.hand + 20 ? Moment::AnyWait : plan.moment;
      int chosen = 0;
      std::vector<int> seats;
      for (int i = 1; i <= table.Seats(); ++i)
        if (!table.Seat[i].Player.empty() && table.Seat[i].DealtIn) seats.push_back(i);
      if (seats.size() < 2) return;
      std::shuffle(seats.begin(), seats.end(), rng);
      for (int i : seats) {
        const TRingGameSeat& st = table.Seat[i];
        const bool folded = st.Cards[0] == 0;
        bool fits = false;
        switch (moment) {
          case Moment::AnyWait: fits = true; break;
          case Moment::Folded: fits = folded && st.Bet.IsZero(); break;
          case Moment::BetOut: fits = folded && st.Bet > TMoney(); break;
          case Moment::Clock: fits = st.Player == silent && st.Status == ssSitOut; break;
          case Moment::Award: fits = folded && table.HV.TwiceMarker > 0 && table.Board[9] != 0; break;
          case Moment::Count: break;
        }
        if (fits) {
          chosen = i;
          break;
        }
      }
      if (chosen == 0) return;
      const TRingGameSeat& st = table.Seat[chosen];
      leaver.name = st.Player;
      leaver.hand = table.HandNumber;
      leaver.seated = BalanceOf(leaver.name, primary);
      // The hand undone: his stack as it began plus what he added since; once its books are stored
      // no kill undoes it.
      leaver.settled = leaver.seated + st.Chips + st.Awarded;
      const TMoney undone = table.HandInPlay ? leaver.seated + st.LastChips + st.Added : leaver.settled;
      leaver.done = true;
      std::string before = "history";
      for (const TMoney worth : history[leaver.name]) before += " " + Raw(worth);
      Say(before);
      Say("leave " + leaver.name + " " + (primary ? "P" : "S") + " " + Raw(undone) + " " + Raw(leaver.settled) + " " +
          std::to_string(static_cast<int>(moment)));
      table.ProcessUnseatPlayer(leaver.name);
      if (plan.selfKill && plan.killAfter == 0) DieAt(plan, false);
      leaver.waitsAfter = 1;
    };
  });
  at.store(t);
  // Between hands the bots that went broke sit down again with a new buy-in (their seats sat out
  // first), so that hands go on; the leaver never comes back.
  t->SetAfterPass([&](HandTable& s) {
    for (int i = 1; i <= s.Seats(); ++i) {
      TRingGameSeat& seat = s.Seat[i];
      if (seat.Status == ssSitOut && !seat.Player.empty()) s.QueueAdd("Command=UnseatPlayer|Player=" + seat.Player);
    }
    for (int p = 1; p <= kPlayers; ++p) {
      const std::string name = PlayerName(p);
      if (name == leaver.name || s.PlayerToSeat(name) != 0) continue;
      for (int i = 1; i <= s.Seats(); ++i)
        if (s.Seat[i].Status == ssEmpty) {
          s.SitBot(name, i, "100", "10.0.0." + std::to_string(p));
          break;
        }
    }
  });
  for (int i = 1; i <= kPlayers; ++i) t->SitBot(PlayerName(i), i, "100", "10.0.0." + std::to_string(i));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Say("noleave");
  std::_Exit(0);
}

// --- The tournament's child: one table of a sit-and-go; the leave is a resignation.

class DrillTourneyTable : public TTourneyTable {
 public:
  DrillTourneyTable(TourneyHost& host, int n, std::function<void(DrillTourneyTable&)>& onWait)
      : TTourneyTable(host, n), onWait_(onWait) {}
  ~DrillTourneyTable() override {
    StopThread();
    JoinThread(60000);
  }

 protected:
  void OfferSeats() override {
    TTourneyTable::OfferSeats();
    if (onWait_) onWait_(*this);
  }

 private:
  std::function<void(DrillTourneyTable&)>& onWait_;
};

class DrillTournament : public TTournament {
 public:
  using TTournament::TTournament;
  std::function<void(DrillTourneyTable&)> OnWait;
  // After the finishers are off the running list with their prizes (the table's thread).
  std::function<void(const std::vector<TTourneyPlayer*>&)> OnFinished;
  bool UnseatPlayers(std::vector<TTourneyPlayer*>& Finished, const std::function<bool()>& waitStored) override {
    const bool stored = TTournament::UnseatPlayers(Finished, waitStored);
    if (OnFinished) OnFinished(Finished);
    return stored;
  }

 protected:
  std::unique_ptr<TTourneyTable> MakeTable(int n) override {
    return std::make_unique<DrillTourneyTable>(*this, n, OnWait);
  }
};

// The player's line of the running list ("name=share+fee"), as amount plus fee; zero when none.
TMoney RunLine(const std::string& file, const std::string& player) {
  std::string text = ReadFileBytes(file);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text = text.substr(3);
  for (const std::string& line : SplitText(text, "\r\n")) {
    if (line.substr(0, line.find('=')) != player) continue;
    std::string value = line.substr(line.find('=') + 1);
    value = value.substr(0, value.find('|'));
    const size_t plus = value.find('+');
    TMoney total = TextToMoney(value.substr(0, plus), TMoney());
    if (plus != std::string::npos) total += TextToMoney(value.substr(plus + 1), TMoney());
    return total;
  }
  return TMoney();
}

int TourneyChild(const Plan& plan) {
  const DrillKind& kind = Kinds()[static_cast<size_t>(plan.kind)];
  const std::string id = std::string("Drill ") + kind.Name;
  std::mt19937_64 rng(plan.seed * 7 + 1);
  SetClockSpeed(1e5);
  TTrnySettings s;
  s.GameID.Value = id;
  const std::vector<std::pair<std::string, std::string>> values = {
      {"GameType", kind.Game},
      {"Seats", std::to_string(kPlayers)},
      {"MaxEntrants", std::to_string(kPlayers)},
      {"StartFull", "Yes"},
      {"BuyIn", "10"},
      {"EntryFee", "1"},
      {"CanResign", "Yes"},
      // Deep stacks and slow levels: the hands of a run come one after another, with turns to
      // resign in, rather than a few all-ins of the antes.
      {"StartingChips", "3000"},
      {"Blinds", "10/20/2, 15/30/3, 20/40/4, 30/60/6, 50/100/10, 75/150/15, 100/200/20, 150/300/30"},
      {"LevelDuration", "20"},
      {"Payout", "2-9, 70.00, 30.00"},
      {"MaxRuns", "1"},
      {"TurnClock", "30"},
  };
  for (const auto& [key, value] : values) TTrnySettings::Find(s.PropertyList, key)->Value = value;
  if (const std::string refusal = s.Validate(true); !refusal.empty()) {
    Say("refused " + refusal);
    std::_Exit(5);
  }
  auto* t = new DrillTournament(id, "drill");
  s.SaveTo(*t);
  t->UpdatePackets();
  TournamentList->AddKeyObject(id, t);
  Leaver leaver;
  int handsSeen = 0;
  std::string lastHand, waitHand;
  int waitInHand = 0;
  TMoney undone;
  std::atomic<bool> left{false};
  t->OnFinished = [&](const std::vector<TTourneyPlayer*>& finished) {
    for (const TTourneyPlayer* p : finished)
      if (leaver.done && p->Player() == leaver.name) {
        // Usually nothing; a resigned player who took every other stack in his last hand finishes
        // first.
        const TMoney now = leaver.seated + p->Winnings + p->Bounties;
        if (now != leaver.settled) {
          leaver.settled = now;
          Say("settled " + Raw(now));
        }
      }
  };
  t->OnWait = [&](DrillTourneyTable& table) {
    if (table.HandInPlay && table.HandNumber != lastHand) {
      lastHand = table.HandNumber;
      ++handsSeen;
    }
    if (leaver.done) {
      // His share of the running list while he is on it (his prize once his finish is in: said
      // as it is stored).
      bool finished = false;
      for (const TTournament::Finish& f : t->Finishers()) finished = finished || f.Player == leaver.name;
      if (!finished) {
        const TMoney now = leaver.seated + RunLine(t->CrashRunFile(), leaver.name);
        if (now != undone) {
          undone = now;
          Say("undone " + Raw(now));
        }
      }
      if (plan.selfKill && leaver.waitsAfter++ >= plan.killAfter) DieAt(plan, finished);
      return;
    }
    if (!table.HandInPlay) return;
    std::vector<int> seats;
    for (int i = 1; i <= table.Seats(); ++i) {
      TTourneyPlayer* p = table.SeatPlayer(i);
      if (p && !p->Resigned && p->Chips > 0 && table.Seat[i].DealtIn) seats.push_back(i);
    }
    if (seats.size() < 2) return;
    // The planned hand and wait; sooner when the run is down to its last players (all-ins bust
    // them quickly on the fast clock).
    const bool late = t->PlayersRemaining() <= 3;
    if (handsSeen < plan.hand && !late) return;
    if (waitHand != table.HandNumber) {
      waitHand = table.HandNumber;
      waitInHand = 0;
    }
    if (waitInHand++ < plan.wait && handsSeen == plan.hand && !late) return;
    const int chosen = seats[static_cast<size_t>(rng() % seats.size())];
    leaver.name = table.SeatPlayer(chosen)->Player();
    leaver.hand = table.HandNumber;
    leaver.seated = BalanceOf(leaver.name, true);
    undone = leaver.seated + RunLine(t->CrashRunFile(), leaver.name);
    leaver.settled = leaver.seated;  // no prize, unless his finish pays one
    leaver.done = true;
    Say("leave " + leaver.name + " P " + Raw(undone) + " " + Raw(leaver.settled) + " 5");
    left.store(true);
    table.ProcessResign(leaver.name);
    if (plan.selfKill && plan.killAfter == 0) DieAt(plan, false);
    leaver.waitsAfter = 1;
  };
  RingBot::Install();
  std::vector<std::unique_ptr<RingBot>> bots;
  const RingBot::Route route = [t, id](std::string_view table) -> RingGameBase* {
    std::string tournament;
    int number = 0;
    SplitTourneyTableName(table, tournament, number);
    return tournament == id && number >= 1 && number <= 100 ? t->Table(number) : nullptr;
  };
  // Bots that play as a cash table's players mostly do (all-ins are rare): a run of all-in bots
  // may end in its first hand, before the planned one.
  for (int i = 1; i <= kPlayers; ++i)
    bots.push_back(std::make_unique<RingBot>(route, PlayerName(i), plan.seed * 31 + static_cast<uint64_t>(i),
                                             RingBot::Style::Table));
  t->StartGame("drill");
  for (int i = 1; i <= kPlayers; ++i) t->QueueAdd("Command=Register|Player=" + PlayerName(i) + "|Notify=No");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The run may end before the planned wait comes (its tables stop): every finish is stored by
    // then, his among them.
    if (!left.load()) continue;
    const TTrnyStatus status = t->GameStatus();
    if (status == tsResetting || status <= tsRegistering) DieAt(plan, true);
  }
  Say("noleave");
  std::_Exit(0);
}

int LeaveKillChild(const std::vector<std::string>& args) {
  SetLogSink(&NoEvents, &NoErrors);
  GlobalVar->SetDataFolder(args.at(0));
  const Plan plan = DrawPlan(std::stoi(args.at(1)), std::stoull(args.at(2)), args.at(3));
  SysVars::CrashRecovery->SetsValue("Yes");
  SysVars::RebuySeconds->SetsValue("0");
  if (!AccountsManager->LoadAccounts()) return 3;
  SetClockSpeed(1e6);
  // A reservation outlasts a loaded machine's pause between a seat and its buy-in.
  SysVars::InviteSeconds->SetsValue("10000000");
  Say("ready");
  return Kinds()[static_cast<size_t>(plan.kind)].Tourney ? TourneyChild(plan) : RingChild(plan);
}
ChildModeRegistration leaveKillChild("leave-kill", &LeaveKillChild);

// --- The test: the kills, the recoveries and the checks.

struct Totals {
  TMoney primary, secondary;
};

Totals MoneyTotals() {
  Totals t;
  for (const std::string& key : AccountList->GetKeys()) {
    DXHold<TAccountData> a(AccountList->GetKeyObject(key));
    t.primary += a->Balance();
    t.secondary += a->Balance2();
  }
  for (THouseAccount h : {THouseAccount::Master, THouseAccount::Ring, THouseAccount::Rake, THouseAccount::Tourney,
                          THouseAccount::Fee}) {
    t.primary += HouseAccounts->Balance(h, true);
    t.secondary += HouseAccounts->Balance(h, false);
  }
  return t;
}

// What the child said of its round.
struct Round {
  bool left = false, killedByTest = false;
  std::string leaver;
  bool primary = true;
  int moment = 0;
  std::vector<TMoney> undone;  // every value the running list gave him (one at a cash table)
  TMoney settled;
  std::vector<TMoney> history;  // his worth at the points the stores may lag at before the leave
  std::string kill;  // "S", "U", "-" (the child's own kill), "" (the test's)
};

void ReadLine(Round& r, const std::string& line) {
  const std::vector<std::string> w = SplitText(line, " ");
  if (w.empty()) return;
  if (w[0] == "leave" && w.size() == 6) {
    r.left = true;
    r.leaver = w[1];
    r.primary = w[2] == "P";
    r.undone.push_back(TMoney::FromRaw(std::stoll(w[3])));
    r.settled = TMoney::FromRaw(std::stoll(w[4]));
    r.moment = std::stoi(w[5]);
  } else if (w[0] == "settled" && w.size() == 2) {
    r.settled = TMoney::FromRaw(std::stoll(w[1]));
  } else if (w[0] == "undone" && w.size() == 2) {
    r.undone.push_back(TMoney::FromRaw(std::stoll(w[1])));
  } else if (w[0] == "history") {
    for (size_t i = 1; i < w.size(); ++i) r.history.push_back(TMoney::FromRaw(std::stoll(w[i])));
  } else if (w[0] == "kill" && w.size() == 2) {
    r.kill = w[1];
  }
}

TEST(LeaveKill, EveryLeaverGetsExactlyHisStakeBackWhateverTheMomentOfTheKill) {
  TempDir dir;
  const std::string folder = dir.path() + "/";
  GlobalVar->SetDataFolder(folder);
  SetLogSink(&NoEvents, &NoErrors);
  ASSERT_TRUE(AccountsManager->LoadAccounts());
  HouseAccounts->SetMasterBalance(TMoney::FromUnits(kStartBalance * 10), "setup");
  HouseAccounts->SetMasterBalance2(TMoney::FromUnits(kStartBalance * 10), "setup");
  for (int i = 1; i <= kPlayers; ++i) {
    auto* a = new TAccountData(PlayerName(i));
    ASSERT_TRUE(AccountList->AddKeyObject(PlayerName(i), a));
    a->SetBalance(TMoney::FromUnits(kStartBalance), "setup");
    a->SetBalance2(TMoney::FromUnits(kStartBalance), "setup");
    a->SaveAccount();
  }
  ASSERT_TRUE(AccountsManager->WaitWritten(60000));
  const Totals start = MoneyTotals();
  UnloadAccounts();

  std::mt19937_64 rng(20261216);
  std::map<std::string, int> byKind, byMoment;
  int leaves = 0, exact = 0, undoneSeen = 0, settledSeen = 0, lagged = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const int kind = kill % static_cast<int>(Kinds().size());
    const uint64_t seed = rng();
    // A third of the kills come from the test 0, 10 or 50 ms after the leave ran; the rest at a
    // wait of the table after it (tournament tables: always there, everything written first).
    const bool byTest = !Kinds()[static_cast<size_t>(kind)].Tourney && rng() % 3 == 0;
    const int delayMs = std::array<int, 3>{0, 10, 50}[rng() % 3];
    const std::string where = "kill " + std::to_string(kill) + " (" + Kinds()[static_cast<size_t>(kind)].Name +
                              ", seed " + std::to_string(seed) + (byTest ? ", by the test" : "") + ")";
    SCOPED_TRACE(where);
    ChildProcess child = StartChildMode("leave-kill", {folder, std::to_string(kind), std::to_string(seed),
                                                       byTest ? "test" : "self"});
    Round round;
    std::string line;
    while (ReadChildLine(child, line, 180000)) {
      ReadLine(round, line);
      if (round.left && byTest && !round.killedByTest) {
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(child.Pid, SIGKILL);
        round.killedByTest = true;
      }
      if (line == "noleave") break;
    }
    const int exit = WaitChild(child, 60000);
    ASSERT_TRUE(round.left) << "no leave came (exit " << exit << ")";
    ASSERT_EQ(exit, 128 + SIGKILL);
    ++leaves;
    ++byKind[Kinds()[static_cast<size_t>(kind)].Name];
    ++byMoment[MomentName(round.moment)];

    // The next start's recovery, then what everybody holds.
    GlobalVar->SetDataFolder(folder);
    ASSERT_TRUE(AccountsManager->LoadAccounts());
    // What the stores held at the kill, for the message of a failure.
    std::string stored = "balance " + MoneyText(BalanceOf(round.leaver, round.primary)) + "; lists:";
    for (const auto& [row, value] : AccountsManager->StoredHouseRows(kCrashStakesRowPrefix))
      if (!value.empty()) stored += " [" + row + ": " + LineBreaksToDashes(value) + "]";
    RecoverCrashFiles();
    const TMoney got = BalanceOf(round.leaver, round.primary);
    const Totals now = MoneyTotals();
    const TMoney ring = HouseAccounts->Balance(THouseAccount::Ring, true),
                 ring2 = HouseAccounts->Balance(THouseAccount::Ring, false);
    std::vector<std::string> left;
    if (std::filesystem::exists(folder + "CrashProtect"))
      for (const auto& e : std::filesystem::directory_iterator(folder + "CrashProtect"))
        if (e.path().extension() == ".dat" || e.is_directory()) left.push_back(e.path().filename().string());
    std::vector<std::string> rows;
    for (const auto& [row, value] : AccountsManager->StoredHouseRows(kCrashStakesRowPrefix))
      if (!value.empty() && value != kCrashStakesHandedOver) rows.push_back(row + ": " + value);
    UnloadAccounts();

    std::string allowed;
    for (const TMoney u : round.undone) allowed += " " + MoneyText(u) + " (undone)";
    allowed += " " + MoneyText(round.settled) + " (settled)";
    bool fits = got == round.settled;
    for (const TMoney u : round.undone) fits = fits || got == u;
    // A kill that did not wait for the writer may find it a few hands behind the leave.
    const bool behind = !fits && std::find(round.history.begin(), round.history.end(), got) != round.history.end();
    fits = fits || (round.kill != "S" && round.kill != "U" && behind);
    if (behind) allowed += " (or, written before the leave's hand:";
    for (const TMoney h : round.history) allowed += " " + MoneyText(h);
    if (behind) allowed += ")";
    lagged += behind;
    EXPECT_TRUE(fits) << round.leaver << " holds " << MoneyText(got) << "; a kill may leave him" << allowed
                      << "; stored at the kill: " << stored;
    if (round.kill == "S" || round.kill == "U") {
      const TMoney expected = round.kill == "S" ? round.settled : round.undone.back();
      EXPECT_EQ(got, expected) << round.leaver << ", everything written before the kill (" << round.kill << ")";
      ++exact;
    }
    const bool undone = std::find(round.undone.begin(), round.undone.end(), got) != round.undone.end();
    undoneSeen += undone && !behind;
    settledSeen += !undone && !behind;
    EXPECT_EQ(now.primary, start.primary);
    EXPECT_EQ(now.secondary, start.secondary);
    EXPECT_EQ(ring, TMoney());
    EXPECT_EQ(ring2, TMoney());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(rows.empty()) << rows.front();
    if (::testing::Test::HasFailure()) break;
  }
  std::printf(
      "%d kills, %d leavers checked: %d with everything written (each exactly what the moment says), %d with "
      "the leave's hand undone, %d with it settled, %d with the writer still before that hand\n",
      kKills, leaves, exact, undoneSeen, settledSeen, lagged);
  for (const auto& [name, n] : byKind) std::printf("  %-28s %d\n", name.c_str(), n);
  for (const auto& [name, n] : byMoment) std::printf("  %-28s %d\n", name.c_str(), n);
  EXPECT_EQ(leaves, kKills);
  EXPECT_GT(undoneSeen, 0);
  EXPECT_GT(settledSeen, 0);
  SetLogSink(nullptr, nullptr);
  GlobalVar->SetDataFolder("");
}

}  // namespace
