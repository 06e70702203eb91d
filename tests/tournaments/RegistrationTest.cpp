// Registration and unregistration at a tournament running its own thread: the money and tickets
// they move (player, house tourney and fee balances, one transaction each), the callbacks, the
// registration crash file, the refusals, the mass unregistration of a stop, and the command
// record's reading.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "tournaments/TTournament.h"
#include "tournaments/RegistrationRace.h"
#include "tournaments/TourneyWorld.h"

namespace {

// A snapshot of the figures one registration can move. Tests subtract one snapshot from another,
// so the house balances need not start at zero.
struct Ledger {
  // Fee is the house's fee balance; Fees is the running fee total kept on the player's own
  // account. Both must move by the same amount.
  TMoney Player, Tourney, Fee, Fees;
  int Tickets = 0;
};

// The five values are fetched by separate calls, so a snapshot is consistent only while no command
// is being carried out: take it before a Run or after it. Only Gold tickets are counted.
Ledger Read(const std::string& player) {
  return {TourneyWorld::Balance(player), HouseAccounts->TourneyBalance(), HouseAccounts->FeeBalance(),
          TourneyWorld::Fees(player), TourneyWorld::Tickets(player, "Gold")};
}

// The cases are filled by position, and Player, Tourney and Fee share one type, so two numbers
// swapped in a row still compile and just expect the wrong account to move.
struct LedgerCase {
  const char* Name;
  std::vector<std::pair<std::string, std::string>> Settings;
  bool IgnoreTicket;
  // What the registration moves: the player's balance and tickets, the house's tourney and fee.
  int64_t Player, Tourney, Fee;
  // A signed change: -1 when the entry uses up the ticket, 0 when it is left alone.
  int Tickets;
  std::string CrashLine;  // the TReg line
  // Expected unchanged in both the register and the unregister callback: money, then "+" and the
  // ticket's name if one was used.
  std::string Amount;     // the callbacks' Amount
};

TEST(TourneyRegistration, EachKindOfEntryIsBookedOnBothSidesAndUnregisteringGivesEverythingBack) {
  // A paid entry costs 11, of which 10 goes to the tourney balance and 1 to the fees, hence -11,
  // 10, 1. A ticket that is required but not funded is taken on top of the full price; an optional
  // or funded one replaces the price.
  const std::vector<LedgerCase> cases = {
      {"no ticket", {}, false, -11, 10, 1, 0, "alice=10+1", "11"},
      {"free ticket", {{"Ticket", "Gold"}}, false, 0, 0, 0, -1, "alice=0+0|Gold", "0+Gold"},
      {"required, unfunded", {{"Ticket", "Gold"}, {"TicketRequired", "Yes"}}, false, -11, 10, 1, -1,
       "alice=10+1|Gold", "11+Gold"},
      {"required and funded", {{"Ticket", "Gold"}, {"TicketRequired", "Yes"}, {"TicketFunded", "Yes"}}, false, 0, 0,
       0, -1, "alice=0+0|Gold", "0+Gold"},
      {"ignoring the ticket", {{"Ticket", "Gold"}}, true, -11, 10, 1, 0, "alice=10+1", "11"},
  };
  for (const LedgerCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TourneyWorld w;
    w.AddAccount("alice", 100, "Gold, Silver");
    TPlayerSession* session = w.AddSession("alice");
    TTournament* t = w.Online("Cup", c.Settings);
    const Ledger before = Read("alice");
    const TMoney total = TourneyWorld::Total();

    TourneyWorld::Run(t, std::string("Command=Register|Player=alice|Source=Client|Notify=Yes|IgnoreTicket=") +
                             (c.IgnoreTicket ? "Yes" : "No") + "|Lang=0");
    const Ledger in = Read("alice");
    EXPECT_EQ(in.Player - before.Player, TMoney::FromUnits(c.Player));
    EXPECT_EQ(in.Tourney - before.Tourney, TMoney::FromUnits(c.Tourney));
    EXPECT_EQ(in.Fee - before.Fee, TMoney::FromUnits(c.Fee));
    EXPECT_EQ(in.Fees - before.Fees, TMoney::FromUnits(c.Fee)) << "the account's fee total";
    EXPECT_EQ(in.Tickets - before.Tickets, c.Tickets);
    // Tickets stay out of this sum. For a paid entry it is -11 + 10 + 1 = 0; for a free one all
    // three are zero.
    EXPECT_EQ((in.Player - before.Player) + (in.Tourney - before.Tourney) + (in.Fee - before.Fee), TMoney())
        << "every delta sums to zero";
    EXPECT_EQ(TourneyWorld::Total(), total);
    EXPECT_EQ(TourneyWorld::CrashText(t), c.CrashLine + "\r\n");
    EXPECT_EQ(t->WaitPosition("alice"), 1);
    // An entry made on the ticket alone does not count as paid, while the unfunded ticket entry
    // does, since chips moved too.
    EXPECT_EQ(t->PlayerPaid("alice"), c.Player != 0);
    // Reading the callbacks also empties the list, which is why the check after unregistering
    // expects the unregister event alone.
    EXPECT_EQ(TourneyWorld::Callbacks(),
              (std::vector<std::string>{"Event=TourneyRegister\rName=Cup\rPlayer=alice\rAmount=" + c.Amount +
                                        "\rLate=No"}));
    EXPECT_EQ(TourneyWorld::Messages(session),
              (std::vector<std::string>{"You are registered for Cup in position 1 of 9."}));

    // The record does not say how the entry was paid, so the tournament has to work out the refund
    // from what it kept at registration.
    TourneyWorld::Run(t, "Command=Unregister|Player=alice|Lang=0");
    const Ledger out = Read("alice");
    EXPECT_EQ(out.Player, before.Player);
    EXPECT_EQ(out.Tourney, before.Tourney);
    EXPECT_EQ(out.Fee, before.Fee);
    EXPECT_EQ(out.Fees, before.Fees);
    EXPECT_EQ(out.Tickets, before.Tickets);
    EXPECT_EQ(TourneyWorld::Total(), total);
    EXPECT_EQ(t->WaitCount(), 0);
    EXPECT_TRUE(t->TicketPlayers().empty());
    EXPECT_EQ(ReadFileBytes(t->CrashRegFile()), "") << "the last unregistration deletes the file";
    EXPECT_EQ(TourneyWorld::Callbacks(), (std::vector<std::string>{"Event=TourneyUnregister\rName=Cup\rPlayer=alice"
                                                                   "\rAmount=" + c.Amount}));
  }
}

TEST(TourneyRegistration, RefusalsSayWhyAndMoveNothing) {
  TourneyWorld w;
  w.AddAccount("alice", 100);
  // 5 is below the price of 11, so Bob fails on chips alone.
  w.AddAccount("Bob", 5);
  w.AddAccount("carol", 100);
  TPlayerSession* alice = w.AddSession("alice");
  TPlayerSession* bob = w.AddSession("Bob");
  TPlayerSession* carol = w.AddSession("carol");
  TTournament* open = w.Online("Open");
  TTournament* ticketed = w.Online("Gold Cup", {{"Ticket", "Gold"}, {"TicketRequired", "Yes"}});
  const TMoney total = TourneyWorld::Total();

  TourneyWorld::Run(open, "Command=Register|Player=Bob|Notify=Yes");
  EXPECT_EQ(TourneyWorld::Messages(bob),
            (std::vector<std::string>{"You do not have enough chips in your account to meet the buy-in requirement."}));
  EXPECT_EQ(TourneyWorld::Balance("Bob"), TMoney::FromUnits(5));
  // carol could pay the 11, but with TicketRequired a missing ticket is a refusal and chips are no
  // substitute.
  TourneyWorld::Run(ticketed, "Command=Register|Player=carol|Notify=Yes");
  EXPECT_EQ(TourneyWorld::Messages(carol),
            (std::vector<std::string>{"You do not have the required ticket for this tournament."}));

  // The second record differs in the case of both the command and the name. It must still be read
  // as a registration of the same player, and answered as a duplicate.
  TourneyWorld::Run(open, std::vector<std::string>{"Command=Register|Player=alice|Notify=Yes", "Command=register|Player=ALICE|Notify=Yes"});
  EXPECT_EQ(TourneyWorld::Messages(alice),
            (std::vector<std::string>{"You are registered for Open in position 1 of 9.",
                                      "You are already in the waiting list for Open"}))
      << "one spelling of a name waits once";
  EXPECT_EQ(TourneyWorld::Balance("alice"), TMoney::FromUnits(89)) << "charged once";
  EXPECT_EQ(open->Waiting(), (std::vector<std::string>{"alice=No|0"}));

  // The answer comes although this record carries no Notify field.
  TourneyWorld::Run(open, "Command=Unregister|Player=carol");
  EXPECT_EQ(TourneyWorld::Messages(carol), (std::vector<std::string>{"You are not in the waiting list for Open"}));
  // An account that does not exist and a command that does not exist: neither may disturb the
  // waiting list, the total or the crash file checked below.
  TourneyWorld::Run(open, "Command=Register|Player=nobody|Notify=Yes");
  TourneyWorld::Run(open, "Command=Shuffle|Player=alice");

  // This turns new entrants away but leaves alice waiting, with her line still in the crash file.
  open->SetLastGame(true);
  TourneyWorld::Run(open, "Command=Register|Player=carol|Notify=Yes");
  EXPECT_EQ(TourneyWorld::Messages(carol),
            (std::vector<std::string>{"Open will be taken offline when current game finishes."}));
  EXPECT_EQ(TourneyWorld::Total(), total);
  EXPECT_EQ(TourneyWorld::Balance("carol"), TMoney::FromUnits(100));
  EXPECT_EQ(open->WaitCount(), 1);
  EXPECT_EQ(TourneyWorld::CrashText(open), "alice=10+1\r\n");

  // A tournament taken offline takes nothing more.
  ticketed->StopGame("test");
  // StopGame may return while the tournament is still closing; its own thread finishes the job, so
  // the status is read only after this wait.
  ASSERT_TRUE(ticketed->WaitClosed(60000));
  EXPECT_EQ(ticketed->GameStatus(), tsClosed);
  ticketed->QueueAdd("Command=Register|Player=alice|Notify=Yes");
  EXPECT_EQ(TourneyWorld::Balance("alice"), TMoney::FromUnits(89));
}

TEST(TourneyRegistration, TheOverflowBeyondMaxEntrantsIsWarnedAndPositionsMoveUp) {
  TourneyWorld w;
  TTournament* t = w.Online("Duo", {{"Seats", "2"}, {"MaxEntrants", "2"}});
  std::vector<TPlayerSession*> sessions;
  for (const char* p : {"p1", "p2", "p3"}) {
    w.AddAccount(p, 50);
    sessions.push_back(w.AddSession(p));
    TourneyWorld::Run(t, std::string("Command=Register|Player=") + p + "|Notify=Yes|Lang=0");
  }
  // The third entrant is warned, not refused, and is charged like the others: p3 has a 10+1 line
  // in the crash file below.
  EXPECT_EQ(TourneyWorld::Messages(sessions[2]),
            (std::vector<std::string>{"Warning: Duo is full with 2 players. You are registered in the overflow at #3."}));
  // The waiting packet shows a voter as "p1 *", so a name sent back in that form has to find the
  // player, even one who has not voted.
  TourneyWorld::Run(t, "Command=Unregister|Player=p1 *|Lang=0");
  EXPECT_EQ(t->WaitPosition("p2"), 1) << "a name marked as a start-now voter unregisters that player";
  EXPECT_EQ(t->WaitPosition("p3"), 2);
  EXPECT_EQ(TourneyWorld::CrashText(t), "p2=10+1\r\np3=10+1\r\n");
}

TEST(TourneyRegistration, StartNowVotesAreKeptInTheWaitingEntry) {
  TourneyWorld w;
  TTournament* t = w.Online("Cup", {{"StartMin", "2"}});
  for (const char* p : {"p1", "p2"}) {
    w.AddAccount(p, 50);
    TourneyWorld::Run(t, std::string("Command=Register|Player=") + p + "|Lang=2");
  }
  // P2's vote also replaces his language 2 with 3. The vote of p1 has the value "Yes=1", which is
  // not accepted, and with no Lang given he keeps 2. That leaves one vote, below the StartMin of
  // 2, so both are still waiting.
  TourneyWorld::Run(t, std::vector<std::string>{"Command=StartNow|Player=P2|Checked=Yes|Lang=3", "Command=StartNow|Player=p1|Checked=Yes=1"});
  EXPECT_EQ(t->Waiting(), (std::vector<std::string>{"p1=No|2", "p2=Yes|3"})) << "a vote holding \"=\" is no vote";
  EXPECT_EQ(t->WaitStarters(), 1);
  EXPECT_NE(t->GetWaitPacket().find("Wait=[\"p1\",\"p2 *\"]"), std::string::npos) << t->GetWaitPacket();
}

TEST(TourneyRegistration, TheRecordReaderTakesTheFirstOfARepeatedKeyAndKeepsLanguagesInRange) {
  TourneyWorld w;
  w.AddAccount("bob", 50);
  w.AddAccount("alice", 50);
  TTournament* t = w.Online("Cup");
  CapturedLog log;
  // bob's first Lang, 9, is out of range and becomes 0, not the nearest slot 5; his second Player
  // and Lang are ignored. The record with the line break carries Lang=1, so alice showing 0 proves
  // that her entry came from the third record, where -5 became 0.
  TourneyWorld::Run(t, std::vector<std::string>{"Command=Register|Player=bob|Lang=9|Player=alice|Lang=1",
                        "Command=Register|Player=alice\r\n|Lang=1", "Command=Register|Player=alice|Lang=-5"});
  EXPECT_EQ(t->Waiting(), (std::vector<std::string>{"bob=No|0", "alice=No|0"}))
      << "a slot outside 0-5 is clamped; a record with a line break is dropped";
  EXPECT_TRUE(log.HasError("a command holding a line break was dropped"));
}

TEST(TourneyRegistration, StopGameUnregistersEveryoneWithOneCallbackAndOneHouseDebit) {
  TourneyWorld w;
  w.AddAccount("ann", 50);
  w.AddAccount("ben", 50);
  w.AddAccount("cat", 50, "Gold");
  TTournament* t = w.Online("Cup", {{"Ticket", "Gold"}});
  const TMoney total = TourneyWorld::Total();
  const TMoney tourney = HouseAccounts->TourneyBalance(), fee = HouseAccounts->FeeBalance();
  TourneyWorld::Run(t, std::vector<std::string>{"Command=Register|Player=ann", "Command=Register|Player=ben", "Command=Register|Player=cat"});
  // Two paid entries of 10 each; cat came in on the ticket and added nothing.
  EXPECT_EQ(HouseAccounts->TourneyBalance() - tourney, TMoney::FromUnits(20));
  EXPECT_EQ(TourneyWorld::CrashText(t), "ann=10+1\r\nben=10+1\r\ncat=0+0|Gold\r\n");
  // Empties the list of the three register events, so that the check after the stop sees only what
  // the stop sent.
  TourneyWorld::Callbacks();

  t->StopGame("admin");
  // The two bounds rely on tsClosed coming before tsClosing in the enum. Either may be seen here,
  // depending on how far the thread has got.
  EXPECT_GE(t->GameStatus(), tsClosed);
  EXPECT_LE(t->GameStatus(), tsClosing) << "closing, then closed by its thread";
  ASSERT_TRUE(t->WaitClosed(60000));
  EXPECT_EQ(t->GameStatus(), tsClosed);
  // Names and amounts are two lists in waiting order, matched by position: the third amount,
  // 0+Gold, belongs to cat.
  EXPECT_EQ(TourneyWorld::Callbacks(),
            (std::vector<std::string>{"Event=TourneyUnregister\rName=Cup\rPlayer=ann,ben,cat\rAmount=11,11,0+Gold"}));
  EXPECT_EQ(HouseAccounts->TourneyBalance(), tourney);
  EXPECT_EQ(HouseAccounts->FeeBalance(), fee);
  EXPECT_EQ(TourneyWorld::Total(), total);
  EXPECT_EQ(TourneyWorld::Tickets("cat", "Gold"), 1);
  EXPECT_FALSE(PathExists(t->CrashRegFile()));
  EXPECT_EQ(t->WaitCount(), 0);

  // Online again: a fresh period, the settings kept.
  t->StartGame("admin");
  EXPECT_EQ(t->GameStatus(), tsRegistering);
  EXPECT_EQ(t->RunCount(), 0);
  EXPECT_EQ(t->Ticket(), "Gold");
}

}  // namespace

namespace {

// The balance of 33 pays for three entries at 11 and the ticket gives a fourth, so 196 of the 200
// registrations have to be refused, whichever threads come first.
TEST(TourneyRegistration, TwoHundredConcurrentRegistrationsOfOneAccountNeverOverspendOrReuseTheTicket) {
  RunRegistrationRace();
}

// Each of the 40 players holds 20, enough for one entry, and every fourth has a ticket. The stop
// comes once five are waiting, while others may still be queueing, and everyone must end with 20
// and his ticket.
TEST(TourneyRegistration, RegistrationsRacingAStopAreAllRefunded) { RunStopRace(); }

}  // namespace
