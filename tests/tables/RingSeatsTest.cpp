// The cash table's seats: reservation and buy-in, the waiting list, added chips, the rathole rule,
// expiry on the game clock, sit-out and the crash file. Every test runs the table's own thread and
// checks after each command that no money was made or lost: accounts + house stay constant, the
// house ring balance is the chips on the table, and the crash file pays exactly those chips.
#include <gtest/gtest.h>

#include <random>

#include "accounts/AccountsBatch.h"
#include "accounts/MoneyMoves.h"
#include "games/CommandRecord.h"
#include "support/CapturedLog.h"
#include "support/TestMoney.h"
#include "tables/SeatTable.h"

namespace {

// The fields are joined as they come, without escaping, so a name or value holding "|" would break
// the record.
std::string SeatRequest(const std::string& p, int seat, const std::string& ip = "10.0.0.1") {
  return "Command=SeatRequest|Player=" + p + "|Seat=" + std::to_string(seat) + "|IP=" + ip;
}
// The buy-in is text, not a TMoney, so tests can send what a client might: "0" to decline, a
// negative amount, or "abc".
std::string SeatPlayer(const std::string& p, const std::string& buyIn, const std::string& autoRebuy = "No") {
  return "Command=SeatPlayer|Player=" + p + "|BuyIn=" + buyIn + "|AutoRebuy=" + autoRebuy + "|Lang=0";
}
std::string Unseat(const std::string& p) { return "Command=UnseatPlayer|Player=" + p; }
// The default "No" has an effect of its own: it turns off an automatic top-up set by an earlier
// request, which the "Last" step of AddedChipsWaitForTheHandAndAreTakenOnce relies on.
std::string AddChips(const std::string& p, const std::string& amount, const std::string& autoRebuy = "No") {
  return "Command=AddChips|Player=" + p + "|Amount=" + amount + "|AutoRebuy=" + autoRebuy;
}
// The default address differs from the one SeatRequest uses. The waiting list drops a player who
// shares an address with a seated one, so with equal defaults "late" and "w5" would lose their
// turn.
std::string Register(const std::string& p, const std::string& ip = "10.0.0.9") {
  return "Command=Register|Player=" + p + "|IP=" + ip + "|Lang=0";
}
std::string Unregister(const std::string& p) { return "Command=Unregister|Player=" + p + "|Lang=0"; }

bool HasEvent(const CapturedLog& log, const std::string& part) {
  for (const std::string& e : log.Events())
    if (e.find(part) != std::string::npos) return true;
  return false;
}

// Reserves a seat and buys in.
void Sit(SeatTable& t, const std::string& p, int seat, const std::string& buyIn, const std::string& ip = "10.0.0.1") {
  // The reservation has to come first, since a SeatPlayer without one takes nothing. Neither
  // answer is checked here, so Sit also serves for buy-ins that a test expects to be refused.
  t.Run(SeatRequest(p, seat, ip));
  t.Run(SeatPlayer(p, buyIn));
}

// Moves chips between two seats as a hand's result would (the table thread).
void Win(SeatTable& t, int from, int to, TMoney amount) {
  // The same amount leaves one stack and enters the other, so the chips on the table still match
  // the house ring balance. Nothing stops a stack from going below zero: the caller picks an
  // amount the seat has.
  t.OnThread([=](SeatTable& tt) {
    TWriteGuard g(tt.Lock);
    tt.Seat[from].Chips -= amount;
    tt.Seat[to].Chips += amount;
    tt.Seat[from].Hands += 1;
    tt.Seat[to].Hands += 1;
  });
  // The packet and the crash file are built from the seats, so they are renewed after the move.
  // Without this step the file would still hold the old stacks and the next money check would
  // compare against them.
  t.OnThread([](SeatTable& tt) {
    tt.SetBalancePacket();
    tt.SaveCrashList(0);
  });
}

TEST(RingSeats, ARequestReservesTheSeatAndTheAnswerBuysIn) {
  MoneyWorld world;
  world.AddAccount("alice", 1000);
  TPlayerSession* session = world.AddSession("alice");
  world.Start();
  CapturedLog log;
  TableHold t(OpenSeatTable("Main"));
  session->OpenTable("Main", "R");
  // Throws away the packets of opening the table, so the searches below see what the request
  // itself caused.
  MoneyWorld::Drain(session);

  t->Run(SeatRequest("alice", 3));
  EXPECT_EQ(t->SeatCopy(3).Status, ssReserved);
  EXPECT_EQ(t->SeatCopy(3).Action, paReserved);
  std::vector<std::string> packets = MoneyWorld::Drain(session);
  EXPECT_NE(MoneyWorld::Find(packets, "Reserve").find("\"Seat\":3"), std::string::npos);
  const std::string invite = MoneyWorld::Find(packets, "Invite");
  for (const char* part : {"\"Timer\":30", "\"MinBuyIn\":100", "\"MaxBuyIn\":400", "\"DefBuyIn\":200",
                           "\"Balance\":1000", "\"Rathole\":\"No\""})
    EXPECT_NE(invite.find(part), std::string::npos) << part << " in " << invite;
  // The lists have one entry for each of the six seats, so alice at seat 3 is the third. She is
  // shown while her seat is just reserved.
  EXPECT_NE(t->StateOnThread().find("Player=[\"\",\"\",\"alice\",\"\",\"\",\"\"]"), std::string::npos);
  world.Check(*t, "reserved");

  t->Run(SeatPlayer("alice", "100"));
  EXPECT_EQ(t->SeatCopy(3).Status, ssSkip) << "hold'em waits for the big blind";
  EXPECT_EQ(world.Balance("alice"), U(900));
  EXPECT_EQ(world.RingChange(), U(100));
  // The file starts with the UTF-8 byte order mark and ends its line with CR LF. The literal is
  // split after \xBF because the "a" of alice is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_EQ(ReadFileBytes(t->CrashFile()), "\xEF\xBB\xBF" "alice=100\r\n");
  EXPECT_NE(t->GetPlayerPacket().find("Player=[\"alice\"]"), std::string::npos) << t->GetPlayerPacket();
  EXPECT_NE(t->GetPlayerPacket().find("Chips=[100]"), std::string::npos);
  EXPECT_NE(t->StateOnThread().find("Chips=[\"\",\"\",100,\"\",\"\",\"\"]"), std::string::npos);
  packets = MoneyWorld::Drain(session);
  EXPECT_NE(MoneyWorld::Find(packets, "TablesSitting").find("Main"), std::string::npos);
  EXPECT_NE(MoneyWorld::Find(packets, "PlayerStats"), "");
  EXPECT_TRUE(HasEvent(log, "alice joins Main"));
  world.Check(*t, "seated");
  // The whole list is compared, so the reservation before the buy-in must not have raised a
  // callback of its own.
  EXPECT_EQ(world.Callbacks(), (std::vector<std::string>{"Event=RingGameJoin\rName=Main\rPlayer=alice\rAmount=100"}));

  t->Run(Unseat("alice"));
  EXPECT_EQ(world.Balance("alice"), U(1000));
  EXPECT_FALSE(PathExists(t->CrashFile())) << "no chips, no file";
  world.Check(*t, "left");
}

TEST(RingSeats, TheTableHoldsTheBuyInRange) {
  struct Case {
    const char* name;
    const char* balance;
    const char* buyIn;
    const char* seated;  // "" the seat is freed; "reserved" it stays reserved
  };
  // The table's range is 100 to 400 with a smallest chip of 0.25. So 105.37 becomes 105.25, and
  // with a balance of 150.30 a buy-in of 200 first falls to 150.30 and then to 150.25. The 0.05
  // that makes no chip stays in the account.
  const Case cases[] = {
      {"within the range", "1000", "250", "250"},
      {"above the maximum is cut to it", "1000", "9999", "400"},
      {"below the minimum is refused", "1000", "99", ""},
      {"cut to the smallest chip", "1000", "105.37", "105.25"},
      {"declined", "1000", "0", ""},
      {"a balance below the minimum", "80", "200", ""},
      {"a balance below the buy-in lowers it", "150.30", "200", "150.25"},
      {"a negative buy-in", "1000", "-50", ""},
  };
  for (const Case& c : cases) {
    // Each case gets its own world and table, so a seat or balance left by one case can't change
    // the next.
    MoneyWorld world;
    world.AddAccount("bob", M(c.balance));
    world.Start();
    TableHold t(OpenSeatTable("Range", [](SeatTable& s) { s.SetSmallestChip(M("0.25")); }));
    t->Run(SeatRequest("bob", 1));
    t->Run(SeatPlayer("bob", c.buyIn));
    const TRingGameSeat seat = t->SeatCopy(1);
    // A refused buy-in must free the reserved seat too, not just leave the money alone; otherwise
    // the seat would stay blocked until the reservation ran out.
    if (std::string(c.seated).empty()) {
      EXPECT_EQ(seat.Status, ssEmpty) << c.name;
      EXPECT_EQ(world.Balance("bob"), M(c.balance)) << c.name;
    } else {
      EXPECT_EQ(seat.Chips, M(c.seated)) << c.name;
      EXPECT_EQ(world.Balance("bob"), M(c.balance) - M(c.seated)) << c.name;
    }
    world.Check(*t, c.name);
  }
}

TEST(RingSeats, OneSeatPerPlayerAndOnlyEmptySeats) {
  MoneyWorld world;
  for (const char* p : {"ann", "bob"}) world.AddAccount(p, 1000);
  world.Start();
  TableHold t(OpenSeatTable("One"));
  t->Run(SeatRequest("ann", 1));
  t->Run(SeatRequest("ann", 2));
  // Ann has only reserved seat 1 and put no chips on it, yet that is enough to keep bob out.
  t->Run(SeatRequest("bob", 1));
  t->Run(SeatRequest("bob", 7));  // beyond the six seats
  t->Run(SeatRequest("bob", 0));
  EXPECT_EQ(t->SeatCopy(2).Status, ssEmpty);
  // A reserved seat counts as a player. The count of 1 also shows that none of bob's three
  // requests took a seat.
  EXPECT_EQ(t->Players(), 1);
  t->Run(SeatPlayer("bob", "200"));  // no reservation: nothing taken
  EXPECT_EQ(world.Balance("bob"), U(1000));
  t->Run(Register("ann"));
  EXPECT_TRUE(t->WaitingCopy().empty()) << "a reserved player cannot join the list";
  world.Check(*t, "one seat");
}

TEST(RingSeats, TheWaitingList) {
  MoneyWorld world;
  for (const char* p : {"p1", "p2", "w1", "w2", "w3", "w4"}) world.AddAccount(p, 1000);
  world.Start();
  TableHold t(OpenSeatTable("Wait", [](SeatTable& s) { s.SetSeats(2); }));
  Sit(*t, "p1", 1, "200", "10.0.0.5");
  Sit(*t, "p2", 2, "200", "127.0.0.1");
  // Sharing an address does not keep w1 off the list. Duplicates are judged later, when a seat is
  // about to be given.
  t->Run(Register("w1", "10.0.0.5"));  // shares p1's address
  t->Run(Register("W1", "10.0.0.6"));  // the same name in other letters
  t->Run(Register("w2", "0:0:0:0:0:0:0:1"));
  t->Run(Register("w3", "127.0.0.1"));
  t->Run(Register("w4", "10.0.0.8"));
  // Four entries for five registrations: "W1" was taken as w1, and the address of the first
  // registration stayed.
  EXPECT_EQ(t->WaitingCopy(), (std::vector<std::string>{"w1=10.0.0.5|0", "w2=0:0:0:0:0:0:0:1|0", "w3=127.0.0.1|0",
                                                        "w4=10.0.0.8|0"}));
  // Positions count from 1 and the name is matched without regard to case.
  EXPECT_EQ(t->WaitPosition("W3"), 3);
  EXPECT_NE(t->GetWaitPacket().find("Wait=[\"w1\",\"w2\",\"w3\",\"w4\"]"), std::string::npos);
  t->Run(Unregister("w4"));
  t->Run(Unregister("w4"));  // not waiting any more
  world.Callbacks();

  // p2 leaves: the list's first player shares an address with p1 and is dropped; the seat stays
  // free for the next one, who is reserved (loopback forms never count as duplicates).
  t->Run(Unseat("p2"));
  // An empty command carries no request; it gives the table another pass in which to serve the
  // list.
  t->Run("");
  EXPECT_EQ(t->SeatCopy(2).Player, "w2");
  EXPECT_EQ(t->SeatCopy(2).Status, ssReserved);
  // w1 was taken off for good rather than put back behind w3, and w2 left the list on being
  // reserved, before any buy-in.
  EXPECT_EQ(t->WaitingCopy(), (std::vector<std::string>{"w3=127.0.0.1|0"}));
  const std::vector<std::string> callbacks = world.Callbacks();
  // The dropped player and the one who got the seat are reported with the same action, so the
  // callback alone doesn't tell them apart.
  EXPECT_NE(std::find(callbacks.begin(), callbacks.end(), "Event=RingGameWait\rName=Wait\rPlayer=w1\rAction=Leave+"),
            callbacks.end());
  EXPECT_NE(std::find(callbacks.begin(), callbacks.end(), "Event=RingGameWait\rName=Wait\rPlayer=w2\rAction=Leave+"),
            callbacks.end());

  // While somebody waits, a click on a free seat is ignored.
  t->Run(SeatPlayer("w2", "0"));  // declines: the seat goes to w3 at the next drain
  EXPECT_EQ(t->SeatCopy(2).Player, "w3");
  t->Run(SeatPlayer("w3", "150"));
  EXPECT_EQ(t->SeatCopy(2).Chips, U(150));
  world.Check(*t, "waiting list");

  // While somebody waits, a click on a free seat is ignored and the seat goes to the list.
  t->Run(Register("w5"));
  // Both commands are queued before the table is run, so p2's click comes right behind the free
  // seat while w5 still waits. Run one by one, the seat could already be w5's when the click came,
  // and the refusal would prove nothing about the list.
  t->QueueAdd(Unseat("p1"));
  t->QueueAdd(SeatRequest("p2", 1));
  t->Run("");
  EXPECT_EQ(t->SeatCopy(1).Player, "w5");
  world.Check(*t, "click ignored");
}

TEST(RingSeats, AddedChips) {
  struct Case {
    const char* name;
    const char* buyIn;
    const char* request;
    const char* balanceAfterBuyIn;  // "" as the buy-in leaves it
    const char* chips;              // after the addition
  };
  // Here the range is 100 to 200. A stack of 180 asking for 50 would reach 230 and stops at 200;
  // "Min" aims at 100, which 180 already exceeds. With 37.30 left in the account, 120 could become
  // 157.30 and is cut to 157.25.
  const Case cases[] = {
      {"Max tops up to the maximum", "180", "Max", "", "200"},
      {"an amount is capped at the maximum", "180", "50", "", "200"},
      {"Min below the stack adds nothing", "180", "Min", "", "180"},
      {"an amount that is not a number adds nothing", "150", "lots", "", "150"},
      {"a small balance is taken to the chip", "120", "Max", "37.30", "157.25"},
      {"an empty account adds nothing", "120", "Max", "0", "120"},
      {"a negative amount adds nothing", "150", "-40", "", "150"},
  };
  for (const Case& c : cases) {
    MoneyWorld world;
    world.AddAccount("amy", 1000);
    world.Start();
    TableHold t(OpenSeatTable("Add", [](SeatTable& s) {
      s.SetSmallestChip(M("0.25"));
      s.SetBuyInMin(U(100));
      s.SetBuyInMax(U(200));
    }));
    Sit(*t, "amy", 1, c.buyIn);
    if (*c.balanceAfterBuyIn) {
      // The rest of the account goes to the house's master balance.
      DXHold<TAccountData> a(AccountList->GetKeyObject("amy"));
      AccountsBatch batch;
      // For example, after a buy-in of 120 the account holds 880, so 842.70 goes away to leave
      // 37.30. It has to land in the house's balance, because the check below wants accounts plus
      // house unchanged.
      const TMoney away = a->Balance() - M(c.balanceAfterBuyIn);
      a->DecBalance(away, "test", negSkip);
      HouseAccounts->IncBalance(THouseAccount::Master, true, away, "test");
    }
    t->Run(AddChips("amy", c.request));
    EXPECT_EQ(t->SeatCopy(1).Chips, M(c.chips)) << c.name;
    // The request must be used up even where it added nothing. One left behind could take money at
    // a later pass that the player no longer expects.
    EXPECT_TRUE(t->SeatCopy(1).Rebuy.empty()) << c.name;
    world.Check(*t, c.name);
  }
}

TEST(RingSeats, AddedChipsWaitForTheHandAndAreTakenOnce) {
  MoneyWorld world;
  world.AddAccount("ann", 1000);
  world.AddAccount("bob", 1000);
  world.Start();
  TableHold t(OpenSeatTable("Once", [](SeatTable& s) {
    s.SetBuyInMax(U(300));
    s.SetSitoutMinutes(60);  // she sits out below without losing the seat
  }));
  Sit(*t, "ann", 1, "100");
  Sit(*t, "bob", 2, "300");
  // Ann holds cards: her request waits.
  t->OnThread([](SeatTable& s) {
    TWriteGuard g(s.Lock);
    // A value above zero in the first card is what marks a seat as holding cards. Which card it is
    // doesn't matter here.
    s.Seat[1].Cards[0] = 5;
  });
  t->Run(AddChips("ann", "Max", "Yes"));
  EXPECT_EQ(t->SeatCopy(1).Chips, U(100));
  // The request is kept on the seat as text, and what "Max" amounts to is worked out when it is
  // carried out.
  EXPECT_EQ(t->SeatCopy(1).Rebuy, "Max");
  t->OnThread([](SeatTable& s) {
    TWriteGuard g(s.Lock);
    s.Seat[1].Cards[0] = 0;
    s.Seat[1].Status = ssSitOut;
    // The start time must be set along with the status, because the sit-out limit is counted from
    // it.
    s.Seat[1].SitoutStart = Now();
  });
  // Two passes on purpose: the first adds 200 and takes the account from 900 to 700. If the
  // request outlived it, the second would have a chance to charge her again.
  t->Run("");
  t->Run("");
  EXPECT_EQ(t->SeatCopy(1).Chips, U(300));
  EXPECT_EQ(world.Balance("ann"), U(700)) << "a sitting-out player is charged once";
  EXPECT_EQ(t->SeatCopy(1).AutoRebuy, U(300)) << "the automatic target is the request's";
  EXPECT_EQ(t->SeatCopy(1).RebuyCount, 1);
  world.Check(*t, "topped up");
  // Busted: the automatic top-up brings her back to the target.
  Win(*t, 1, 2, U(250));
  t->Run("");
  EXPECT_EQ(t->SeatCopy(1).Chips, U(300));
  EXPECT_EQ(world.Balance("ann"), U(450));
  world.Check(*t, "auto rebuy");
  // "Last" after a bust, without the automatic top-up.
  t->Run(AddChips("ann", "Min"));
  Win(*t, 1, 2, U(300));
  t->Run(AddChips("ann", "Last"));
  EXPECT_EQ(t->SeatCopy(1).Chips, U(100)) << "Last is the last target (Min)";
  world.Check(*t, "last");
}

// An account deleted while its player sits: the rebuy is refused with an error line (the seat keeps
// its chips and its automatic top-up) and the other seats of the pass are topped up; whether the
// account is still listed or gone from the list.
TEST(RingSeats, ASeatWhoseAccountWasDeletedIsNotToppedUpAndTheOthersAre) {
  for (const bool unlisted : {false, true}) {
    SCOPED_TRACE(unlisted ? "gone from the list" : "still listed");
    MoneyWorld world;
    CapturedLog log;
    for (const char* p : {"ann", "bob", "cy"}) world.AddAccount(p, 1000);
    world.Start();
    TableHold t(OpenSeatTable(unlisted ? "Gone" : "Deleted", [](SeatTable& s) { s.SetBuyInMax(U(300)); }));
    Sit(*t, "ann", 1, "300");
    Sit(*t, "bob", 2, "300");
    Sit(*t, "cy", 3, "300");
    // Both players already have the maximum of 300, so these requests move no money now. They set
    // the automatic target that the losses below will trigger.
    t->Run(AddChips("ann", "Max", "Yes"));
    t->Run(AddChips("bob", "Max", "Yes"));
    {
      // The block ends the hold on the account and the batch before the account is taken off the
      // list.
      DXHold<TAccountData> ann(AccountList->GetKeyObject("ann"));
      ASSERT_TRUE(ann);
      AccountsBatch batch;
      TMoney bal, bal2;
      ASSERT_TRUE(DeleteAccountToMaster(*ann, "test", bal, bal2));
    }
    if (unlisted) {
      ASSERT_TRUE(AccountList->RemoveKey("ann"));
    }
    // Ann drops to 100 and bob to 50, so both are below their target. Ann has the lower seat, so
    // if her refusal ended the pass, bob would go without his chips.
    Win(*t, 1, 3, U(200));
    Win(*t, 2, 3, U(250));
    t->Run("");
    EXPECT_EQ(t->SeatCopy(1).Chips, U(100));
    EXPECT_EQ(t->SeatCopy(1).AutoRebuy, U(300));
    EXPECT_EQ(t->SeatCopy(1).RebuyCount, 0);
    EXPECT_TRUE(log.HasError("no account ann to add chips from"));
    EXPECT_EQ(t->SeatCopy(2).Chips, U(300));
    // Bob had 700 after his buy-in and pays 250 to get from 50 back to 300.
    EXPECT_EQ(world.Balance("bob"), U(450));
    world.Check(*t, "one refused, one topped up");
  }
}

// Two seats topped up in one pass: the accounts, the ring balance and the crash file (written
// once for the pass) hold both.
TEST(RingSeats, TwoSeatsToppedUpInOnePass) {
  MoneyWorld world;
  for (const char* p : {"ann", "bob", "cy"}) world.AddAccount(p, 1000);
  world.Start();
  TableHold t(OpenSeatTable("Both", [](SeatTable& s) { s.SetBuyInMax(U(300)); }));
  Sit(*t, "ann", 1, "300");
  Sit(*t, "bob", 2, "300");
  Sit(*t, "cy", 3, "300");
  // At the maximum the requests wait.
  t->Run(AddChips("ann", "Max", "Yes"));
  t->Run(AddChips("bob", "Max", "Yes"));
  EXPECT_EQ(t->SeatCopy(1).Rebuy, "Max");
  EXPECT_EQ(t->SeatCopy(2).Rebuy, "Max");
  // Both stacks fall in one step on the table's thread. With two calls of Win the table could top
  // ann up before bob had lost anything, and it would no longer be one pass for two seats.
  t->OnThread([](SeatTable& tt) {
    {
      TWriteGuard g(tt.Lock);
      tt.Seat[1].Chips -= U(200);
      tt.Seat[2].Chips -= U(250);
      tt.Seat[3].Chips += U(450);
      for (int i = 1; i <= 3; ++i) tt.Seat[i].Hands += 1;
    }
    tt.SetBalancePacket();
    tt.SaveCrashList(0);
  });
  t->Run("");
  EXPECT_EQ(t->SeatCopy(1).Chips, U(300));
  EXPECT_EQ(t->SeatCopy(2).Chips, U(300));
  EXPECT_EQ(world.Balance("ann"), U(500));
  EXPECT_EQ(world.Balance("bob"), U(450));
  // Reading the file into a map leaves the order of its lines open. Cy holds his own 300 and the
  // 450 the others lost.
  EXPECT_EQ(MoneyWorld::CrashLines(*t),
            (std::map<std::string, TMoney>{{"ann", U(300)}, {"bob", U(300)}, {"cy", U(750)}}));
  world.Check(*t, "both topped up");
}

TEST(RingSeats, TheRatholeRule) {
  MoneyWorld world;
  for (const char* p : {"rat", "bob"}) world.AddAccount(p, 2000);
  world.Start();
  // With the clock frozen, time moves just where the test sets it, so the limits below don't
  // depend on how fast the test runs.
  FreezeClock(Now());
  const TDateTime start = Now();
  TableHold t(OpenSeatTable("Rathole", [](SeatTable& s) {
    s.SetBuyInMin(U(200));
    s.SetBuyInMax(U(400));
    s.SetRatholeMinutes(60);
  }));
  Sit(*t, "rat", 1, "400");
  Sit(*t, "bob", 2, "400");
  Win(*t, 2, 1, U(100));  // rat has 500
  t->Run(Unseat("rat"));
  world.Check(*t, "left with 500");
  // A TDateTime counts days, so minutes are divided by 1440 and, further down, seconds by 86400.
  FreezeClock(start + 30.0 / 1440);
  Sit(*t, "rat", 1, "400");
  EXPECT_EQ(t->SeatCopy(1).Status, ssEmpty) << "within the hour the minimum is what he took";
  // He left with 500, above the table's maximum of 400. The buy-in of 9999 is therefore cut to 500
  // and not to 400.
  Sit(*t, "rat", 1, "9999");
  EXPECT_EQ(t->SeatCopy(1).Chips, U(500)) << "and the maximum too";
  EXPECT_EQ(t->SeatCopy(1).Hands, 1) << "his statistics come back";
  t->Run(Unseat("rat"));
  // He left again at minute 30 with 500, which starts a new hour that ends at minute 90. A time
  // such as minute 62 would be past the first hour but still inside this one.
  FreezeClock(start + 92.0 / 1440);
  Sit(*t, "rat", 1, "300");
  EXPECT_EQ(t->SeatCopy(1).Chips, U(300)) << "after the hour the table's range applies";
  world.Check(*t, "after the hour");
  // Leaving with exactly the minimum leaves no record.
  Win(*t, 1, 2, U(100));
  t->Run(Unseat("rat"));
  Sit(*t, "rat", 1, "200");
  EXPECT_EQ(t->SeatCopy(1).Chips, U(200));
  world.Check(*t, "no record");
}

TEST(RingSeats, ExpiryOnTheGameClock) {
  MoneyWorld world;
  for (const char* p : {"res", "sit", "ghost", "late"}) world.AddAccount(p, 1000);
  world.Start();
  FreezeClock(Now());
  const TDateTime start = Now();
  TableHold t(OpenSeatTable("Expiry", [](SeatTable& s) { s.SetSitoutMinutes(5); }));
  Sit(*t, "ghost", 1, "200");
  Sit(*t, "sit", 2, "200");
  t->Run(SeatRequest("res", 3));
  // The sit-out begins at the frozen time, the same moment as the reservation of seat 3, so all
  // limits below count from start.
  auto sitOut = [&](int seat) {
    t->OnThread([seat](SeatTable& s) {
      TWriteGuard g(s.Lock);
      s.Seat[seat].Status = ssSitOut;
      s.Seat[seat].SitoutStart = Now();
    });
  };
  sitOut(1);
  sitOut(2);
  world.Callbacks();
  // The invitation lasts 30 seconds, and the two checks sit one second on either side of it.
  FreezeClock(start + 29.0 / 86400);
  t->Passes();
  EXPECT_EQ(t->SeatCopy(3).Status, ssReserved);
  FreezeClock(start + 31.0 / 86400);
  t->Passes();
  EXPECT_EQ(t->SeatCopy(3).Status, ssEmpty) << "the reservation expired after InviteSeconds";
  EXPECT_EQ(t->SeatCopy(2).Status, ssSitOut);
  // The account of the first sitting-out seat is gone: that seat is logged and skipped, the
  // other one still expires.
  TMoney ghostChips = t->SeatCopy(1).Chips;
  // Seat 1 is looked at with its account gone while its chips stay on the table. Its sit-out is
  // overdue like that of seat 2, so the failure must neither lose the 200 nor keep seat 2 from
  // expiring.
  AccountList->RemoveKey("ghost");
  CapturedLog log;
  FreezeClock(start + 6.0 / 1440);
  t->Passes();
  EXPECT_EQ(t->SeatCopy(2).Status, ssEmpty) << "sitting out for longer than SitoutMinutes";
  EXPECT_EQ(t->SeatCopy(1).Chips, ghostChips);
  EXPECT_TRUE(log.HasError("ghost"));
  EXPECT_EQ(world.Balance("sit"), U(1000));
  const std::vector<std::string> callbacks = world.Callbacks();
  EXPECT_NE(std::find(callbacks.begin(), callbacks.end(),
                      "Event=RingGameLeave\rName=Expiry\rPlayer=sit\rAmount=200\rNet=0\rExpired=Yes"),
            callbacks.end());
  EXPECT_TRUE(HasEvent(log, "sit removed from Expiry via sitout timer"));
  // The account comes back: the seat expires at the next pass and the money is all there.
  world.AddAccount("ghost", 800);
  t->Passes();
  EXPECT_EQ(t->SeatCopy(1).Status, ssEmpty);
  EXPECT_EQ(world.Balance("ghost"), U(1000));
  world.Check(*t, "expired");
}

TEST(RingSeats, ARelaxedSitOutLastsUntilSomebodyWaits) {
  MoneyWorld world;
  for (const char* p : {"sit", "other", "late"}) world.AddAccount(p, 1000);
  world.Start();
  FreezeClock(Now());
  const TDateTime start = Now();
  TableHold t(OpenSeatTable("Relaxed", [](SeatTable& s) {
    // With two seats, both taken, the waiting player can get a place only through the expiry of
    // seat 1.
    s.SetSeats(2);
    s.SetSitoutMinutes(5);
    s.SetSitoutRelaxed(true);
  }));
  Sit(*t, "sit", 1, "200");
  Sit(*t, "other", 2, "200");
  t->OnThread([](SeatTable& s) {
    TWriteGuard g(s.Lock);
    s.Seat[1].Status = ssSitOut;
    s.Seat[1].SitoutStart = Now();
  });
  // Twenty minutes is well past the limit of five, so it is the relaxed rule alone that keeps him
  // seated.
  FreezeClock(start + 20.0 / 1440);
  t->Passes();
  EXPECT_EQ(t->SeatCopy(1).Status, ssSitOut) << "nobody waits: he keeps his seat";
  t->Run(Register("late"));
  t->Passes();
  EXPECT_EQ(t->SeatCopy(1).Player, "late") << "the seat went to the waiting player";
  EXPECT_EQ(t->SeatCopy(1).Status, ssReserved);
  EXPECT_EQ(world.Balance("sit"), U(1000));
  world.Check(*t, "relaxed");
}

TEST(RingSeats, AChipAdditionDuringAHandIsInTheCrashFileAndTheClose) {
  MoneyWorld world;
  world.AddAccount("ann", 1000);
  world.AddAccount("bob", 1000);
  world.Start();
  TableHold t(OpenSeatTable("MidHand"));
  Sit(*t, "ann", 1, "200");
  Sit(*t, "bob", 2, "200");
  // A hand begins; Ann puts 50 into the pot and folds (no cards), Bob bets 20 and holds cards.
  t->OnThread([](SeatTable& s) {
    TWriteGuard g(s.Lock);
    s.HandInPlay = true;
    for (int i : {1, 2}) {
      // The stack at the start of the hand is noted before any chips are bet; the crash file and
      // the close pay from it.
      s.Seat[i].LastChips = s.Seat[i].Chips;
      s.Seat[i].DealtIn = true;
    }
    s.Seat[1].Chips -= U(50);
    // The seat's share and the pot itself are raised by the same amount, as a pot must equal what
    // the seats put into it.
    s.Seat[1].PotChips[1][1] = U(50);
    s.Pot[1][1] = U(50);
    s.Seat[2].Chips -= U(20);
    s.Seat[2].Bet = U(20);
    s.Seat[2].Cards[0] = 7;
  });
  t->Run(AddChips("ann", "Max"));
  t->Run(AddChips("bob", "Max"));
  // Ann has 150 left after her 50 in the pot, so "Max" adds 250.
  EXPECT_EQ(t->SeatCopy(1).Chips, U(400));
  EXPECT_EQ(t->SeatCopy(2).Chips, U(180)) << "a seat holding cards waits for the hand's end";
  // Ann's line is 200 from the start of the hand plus 250 added, not the 400 before her: the 50 in
  // the unfinished pot is still hers. Bob's 20 counts back in the same way.
  EXPECT_EQ(MoneyWorld::CrashLines(*t), (std::map<std::string, TMoney>{{"ann", U(450)}, {"bob", U(200)}}))
      << "the stack as the hand began plus the chips added since";
  t->Close();
  // The account stood at 550 after the buy-in of 200 and the 250 added; the close pays 450.
  EXPECT_EQ(world.Balance("ann"), U(1000));
  EXPECT_EQ(world.Balance("bob"), U(1000));
  EXPECT_FALSE(PathExists(t->CrashFile()));
  world.Check(*t, "closed mid-hand");
}

TEST(RingSeats, SitOutStraddleAndTheChoice) {
  MoneyWorld world;
  world.AddAccount("Ann", 1000);
  world.Start();
  TableHold t(OpenSeatTable("Flags", [](SeatTable& s) { s.SetAllowStraddle(true); }));
  Sit(*t, "Ann", 1, "200");
  t->Run("Command=SitOut|Player=Ann|Box=Other|Checked=Yes");
  t->Run("Command=SitOut|Player=ann|Box=SitHand|Checked=Yes");
  EXPECT_FALSE(t->SeatCopy(1).SitoutNextHand) << "an unknown box or another spelling changes nothing";
  t->Run("Command=SitOut|Player=Ann|Box=SitHand|Checked=Yes");
  t->Run("Command=SitOut|Player=Ann|Box=SitBlind|Checked=Yes");
  EXPECT_TRUE(t->SeatCopy(1).SitoutNextHand);
  EXPECT_TRUE(t->SeatCopy(1).SitoutNextBlind);
  t->Run("Command=Straddle|Player=ann|Checked=Yes");
  EXPECT_FALSE(t->IsPlayerStraddled("Ann")) << "the command matches the name exactly";
  t->Run("Command=Straddle|Player=Ann|Checked=Yes");
  EXPECT_TRUE(t->IsPlayerStraddled("ANN")) << "the query ignores case";
  // A choice that is not a number leaves the seat at -1, no choice made.
  t->Run("Command=MixedChoice|Player=Ann|Choice=x");
  EXPECT_EQ(t->SeatCopy(1).Choice, -1);
  t->Run("Command=MixedChoice|Player=Ann|Choice=2");
  EXPECT_EQ(t->SeatCopy(1).Choice, 2);
  world.Check(*t, "flags");
}

// Hands are played by the test on the table thread: a hand deals every seat in play, seats bet
// into the pot and fold, and the last seat holding cards takes the pot. Seat commands arrive
// between and during hands; after every step a close would pay exactly what the house's ring
// balance holds, and the crash file says so.
struct RandomHands {
  static bool InPlay(const TRingGameSeat& s) { return s.Status != ssEmpty && s.Status != ssReserved; }
  static void Begin(SeatTable& t) {
    if (t.HandInPlay) return;
    int n = 0;
    for (int i = 1; i <= t.Seats(); ++i)
      if (InPlay(t.Seat[i]) && t.Seat[i].Chips > TMoney()) ++n;
    // A hand needs two seats with chips. Returning without a word lets the random test ask for a
    // hand at any time.
    if (n < 2) return;
    TWriteGuard g(t.Lock);
    t.HandInPlay = true;
    t.ClearVacated();
    for (int i = 1; i <= t.Seats(); ++i) {
      TRingGameSeat& s = t.Seat[i];
      if (!InPlay(s) || s.Chips <= TMoney()) continue;
      // What a seat gets back if the hand is broken off is this stack plus the chips added since,
      // so both are set before the first bet.
      s.LastChips = s.Chips;
      s.Added = TMoney();
      s.DealtIn = true;
      // Seats count from 1, so the card is above zero and marks the seat as dealt in.
      s.Cards[0] = i;
      s.Hands += 1;
    }
  }
  static void Bet(SeatTable& t, int seat, TMoney amount) {
    TRingGameSeat& s = t.Seat[seat];
    if (!t.HandInPlay || s.Cards[0] == 0) return;
    TWriteGuard g(t.Lock);
    // A seat can't bet more than it has: with 30 left, a bet of 50 puts in 30 and the stack stops
    // at zero.
    const TMoney bet = s.Chips < amount ? s.Chips : amount;
    s.Chips -= bet;
    s.PotChips[1][1] += bet;
    t.Pot[1][1] += bet;
  }
  static void Fold(SeatTable& t, int seat) {
    int holding = 0;
    for (int i = 1; i <= t.Seats(); ++i)
      if (t.Seat[i].Cards[0] > 0) ++holding;
    // The last seat holding cards can't fold, or the pot would be left without a winner.
    if (!t.HandInPlay || holding < 2) return;
    TWriteGuard g(t.Lock);
    t.Seat[seat].Cards[0] = 0;
  }
  static void End(SeatTable& t) {
    if (!t.HandInPlay) return;
    int winner = 0;
    for (int i = 1; i <= t.Seats() && winner == 0; ++i)
      if (t.Seat[i].Cards[0] > 0) winner = i;
    std::vector<std::string> leaving;
    {
      TWriteGuard g(t.Lock);
      if (winner > 0) t.Seat[winner].Chips += t.Pot[1][1];
      t.Pot[1][1] = TMoney();
      for (int i = 1; i <= 10; ++i) {
        TRingGameSeat& s = t.Seat[i];
        s.Cards = THoleCards{};
        s.PotChips = TPotArray{};
        s.LastChips = s.Added = TMoney();
        s.DealtIn = false;
        // A player who left during the hand keeps his seat as ssRemove until now. The names are
        // collected here and handled after the loop, when the pot is paid and the hand is over, so
        // he leaves with his final stack.
        if (s.Status == ssRemove) leaving.push_back(s.Player);
      }
      t.HandInPlay = false;
    }
    t.ClearVacated();
    for (const std::string& p : leaving) t.ProcessUnseatPlayer(p);
    t.SetBalancePacket();
    t.SaveCrashList(0);
  }
};

TEST(RingSeats, TwoThousandRandomCommandsFromTwentyBots) {
  MoneyWorld world;
  std::vector<std::string> bots;
  for (int i = 0; i < 20; ++i) {
    bots.push_back("bot" + std::to_string(i));
    // One chip is 10,000 raw units, so the balances rise in steps of 25.
    world.AddAccount(bots.back(), TMoney::FromRaw(3000000 + 250000 * i));  // 300 to 775
  }
  world.Start();
  TableHold t(OpenSeatTable("Random", [](SeatTable& s) {
    s.SetSmallestChip(M("0.5"));
    s.SetBuyInMin(U(50));
    s.SetBuyInMax(U(250));
    s.SetSeats(9);
    s.SetRatholeMinutes(30);
  }));
  // The fixed seed repeats the same picks, so a failure can be found again by its step number.
  std::mt19937 rng(20261212);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* amounts[] = {"Min", "Max", "Last", "25", "33.3", "1000", "x", "-5", "0"};
  // The amounts lie on both sides of the limits of 50 and 250, with some that are declined,
  // negative or not a number.
  const char* buyIns[] = {"0", "49", "50", "75.75", "100", "250", "251", "99999", "-1", "abc"};
  int hands = 0, midHand = 0;
  for (int step = 0; step < 2000; ++step) {
    const std::string& bot = bots[static_cast<size_t>(pick(20))];
    std::string record;
    switch (pick(10)) {
      // Seat numbers run to 10 on a table of nine, so some requests ask for a seat that doesn't
      // exist.
      case 0: record = SeatRequest(bot, 1 + pick(10)); break;
      case 1: record = SeatPlayer(bot, buyIns[pick(10)], pick(2) ? "Yes" : "No"); break;
      case 2: record = Unseat(bot); break;
      case 3: record = AddChips(bot, amounts[pick(9)], pick(2) ? "Yes" : "No"); break;
      case 4: record = Register(bot); break;
      case 5: record = "Command=Unregister|Player=" + bot; break;
      case 6: t->OnThread([](SeatTable& s) { RandomHands::Begin(s); }); break;
      case 7: {
        const int seat = 1 + pick(9);
        // 5,000 raw units are half a chip, the table's smallest, so bets run from 0.5 to 50 and
        // stay on whole chips.
        const TMoney amount = TMoney::FromRaw(5000 * (1 + pick(100)));
        t->OnThread([=](SeatTable& s) { RandomHands::Bet(s, seat, amount); });
        break;
      }
      case 8: {
        const int seat = 1 + pick(9);
        t->OnThread([=](SeatTable& s) { RandomHands::Fold(s, seat); });
        break;
      }
      default:
        t->OnThread([&](SeatTable& s) {
          if (s.HandInPlay) ++hands;
          RandomHands::End(s);
        });
        break;
    }
    // Steps that play the hand leave the record empty, having already run on the table's thread.
    if (!record.empty()) t->Run(record);
    bool inHand = false;
    t->OnThread([&](SeatTable& s) { inHand = s.HandInPlay; });
    if (inHand) ++midHand;
    // What a close would pay is checked after each step, in a hand or not. The full check waits
    // until no hand is in play, as chips may lie in the pot until then.
    world.CheckClose(*t, "step " + std::to_string(step) + ": " + record);
    if (!inHand) world.Check(*t, "step " + std::to_string(step) + ": " + record);
    // Stops at the first broken step; the steps after it would start from wrong money and hide the
    // cause.
    if (::testing::Test::HasFailure()) break;
  }
  // Guards the test itself: if hands seldom began, the checks above would pass without having seen
  // chips in a pot.
  EXPECT_GT(hands, 20);
  EXPECT_GT(midHand, 200);
  t->Close();
  for (const std::string& bot : bots) EXPECT_EQ(MoneyWorld::TableChips(*t).count(bot), 0u);
  world.Check(*t, "closed");
}

}  // namespace
