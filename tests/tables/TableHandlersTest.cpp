// The player session's table handlers against a real cash table: the table window's packets in
// the order the client relies on, seat requests and buy-ins, passwords and permissions, forged
// values that never reach the table, closing a window, and self-suspension.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/DateText.h"
#include "sessions/SessionSweeps.h"
#include "support/CapturedLog.h"
#include "support/TestMoney.h"
#include "tables/SeatTable.h"

namespace {

void Send(TPlayerSession* s, const std::string& json) {
  const TPacket p = ParseJsonObject(json);
  const std::string response = p.Value("Response");
  if (response == "OpenTable") s->ProcessOpenTable(p);
  else if (response == "CloseTable") s->ProcessCloseTable(p);
  else if (response == "TableInfo") s->ProcessTableInfo(p);
  else if (response == "GameSelected") s->ProcessGameSelected(p);
  else if (response == "RequestSeat") s->ProcessRequestSeat(p);
  else if (response == "RSVP") s->ProcessRSVP(p);
  else if (response == "LeaveSeat") s->ProcessLeaveSeat(p);
  else if (response == "AddChips") s->ProcessAddChips(p);
  else if (response == "Button") s->ProcessButton(p);
  else if (response == "SitOut") s->ProcessSitOut(p);
  else if (response == "Straddle") s->ProcessStraddle(p);
  else if (response == "MixedChoice") s->ProcessMixedChoice(p);
  else if (response == "Suspend") s->ProcessSuspend(p);
  else if (response == "Register") s->ProcessRegister(p);
  else if (response == "Logout") s->ProcessLogout(p);
  else FAIL() << response;
}

std::vector<std::string> Commands(const std::vector<std::string>& packets) {
  std::vector<std::string> out;
  for (const std::string& p : packets) out.push_back(ParseJsonObject(p).Value("Command"));
  return out;
}

TEST(TableHandlers, OpenTableThenTakeASeatAndBuyIn) {
  MoneyWorld world;
  world.AddAccount("alice", 1000);
  TPlayerSession* alice = world.AddSession("alice");
  TPlayerSession* lobby = world.AddSession("watcher", "10.0.0.7");
  world.Start();
  TableHold t(OpenSeatTable("Main"));
  t->Run("");  // the table has prepared its packets
  Send(lobby, R"({"Response":"GameSelected","Table":"Main","Type":"R"})");
  EXPECT_EQ(Commands(MoneyWorld::Drain(lobby)), (std::vector<std::string>{"PlayerInfo", "Waiting"}));

  Send(alice, R"({"Response":"OpenTable","Table":"Main","Type":"R"})");
  t->Run("");
  std::vector<std::string> packets = MoneyWorld::Drain(alice);
  const std::vector<std::string> order = Commands(packets);
  ASSERT_GE(order.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 6),
            (std::vector<std::string>{"OpenTable", "Table", "TableInfo", "TableBanners", "TableMessage", "TableHeader"}));
  EXPECT_NE(packets[0].find("\"Game\":\"holdem\""), std::string::npos) << packets[0];
  EXPECT_NE(packets[2].find("\"Target\":\"Table\""), std::string::npos);
  EXPECT_NE(packets[4].find("Click an empty seat"), std::string::npos) << packets[4];

  Send(alice, R"({"Response":"RequestSeat","Table":"Main","Type":"R","Seat":"3","Password":""})");
  t->Run("");
  packets = MoneyWorld::Drain(alice);
  EXPECT_NE(MoneyWorld::Find(packets, "Reserve").find("\"Player\":\"alice\""), std::string::npos);
  const std::string invite = MoneyWorld::Find(packets, "Invite");
  for (const char* part : {"\"Timer\":30", "\"MinBuyIn\":100", "\"MaxBuyIn\":400", "\"DefBuyIn\":200",
                           "\"Balance\":1000", "\"Rathole\":\"No\""})
    EXPECT_NE(invite.find(part), std::string::npos) << part << " in " << invite;

  Send(alice, R"({"Response":"RSVP","Table":"Main","Type":"R","BuyIn":"100","AutoRebuy":"No"})");
  t->Run("");
  packets = MoneyWorld::Drain(alice);
  const std::string table = MoneyWorld::Find(packets, "Table");
  EXPECT_NE(table.find("\"Player\":[\"\",\"\",\"alice\",\"\",\"\",\"\"]"), std::string::npos) << table;
  EXPECT_NE(table.find("\"Chips\":[\"\",\"\",100,\"\",\"\",\"\"]"), std::string::npos) << table;
  EXPECT_NE(MoneyWorld::Find(packets, "TablesSitting").find("Main"), std::string::npos);
  EXPECT_NE(MoneyWorld::Find(MoneyWorld::Drain(lobby), "PlayerInfo").find("\"Player\":[\"alice\"]"), std::string::npos)
      << "the lobby that selected the table sees the player";
  EXPECT_EQ(world.Balance("alice"), U(900));
  EXPECT_EQ(world.RingChange(), U(100));
  EXPECT_EQ(ReadFileBytes(t->CrashFile()), "\xEF\xBB\xBF" "alice=100\r\n");
  world.Check(*t, "seated");

  // Closing the window gives the seat up.
  Send(alice, R"({"Response":"CloseTable","Table":"Main","Type":"R"})");
  t->Run("");
  EXPECT_FALSE(alice->IsTableOpen("Main", "R"));
  EXPECT_EQ(world.Balance("alice"), U(1000));
  world.Check(*t, "closed the window");
}

TEST(TableHandlers, PasswordsAndPermissions) {
  MoneyWorld world;
  world.AddAccount("alice", 1000);
  world.AddAccount("bob", 1000);
  TPlayerSession* alice = world.AddSession("alice");
  TPlayerSession* observer = world.AddSession("", "10.0.0.8");
  world.Start();
  TableHold t(OpenSeatTable("Private", [](SeatTable& s) {
    s.SetPassword("secret");
    s.SetPrivateGame(true);
  }));
  Send(observer, R"({"Response":"OpenTable","Table":"Private","Type":"R","Password":"guess"})");
  std::vector<std::string> packets = MoneyWorld::Drain(observer);
  ASSERT_EQ(Commands(packets), (std::vector<std::string>{"BadPassword"}));
  EXPECT_NE(packets[0].find("\"Local\":\"No\""), std::string::npos);
  EXPECT_FALSE(observer->IsTableOpen("Private", "R"));
  Send(observer, R"({"Response":"OpenTable","Table":"Private","Type":"R","Password":"secret"})");
  EXPECT_TRUE(observer->IsTableOpen("Private", "R"));

  Send(alice, R"({"Response":"RequestSeat","Table":"Private","Type":"R","Seat":"1","Password":"nope"})");
  packets = MoneyWorld::Drain(alice);
  ASSERT_EQ(Commands(packets), (std::vector<std::string>{"BadPassword"}));
  EXPECT_NE(packets[0].find("\"Local\":\"Yes\""), std::string::npos);
  Send(alice, R"({"Response":"RequestSeat","Table":"Private","Type":"R","Seat":"1","Password":"secret"})");
  t->Run("");
  Send(alice, R"({"Response":"RSVP","Table":"Private","Type":"R","BuyIn":"150","AutoRebuy":"No"})");
  t->Run("");
  EXPECT_EQ(t->PlayerToSeat("alice"), 1);
  MoneyWorld::Drain(alice);
  Send(alice, R"({"Response":"OpenTable","Table":"Private","Type":"R"})");
  EXPECT_EQ(Commands(MoneyWorld::Drain(alice)).at(0), "OpenTable") << "a seated player needs no password";

  // A table with a play permission: nothing at all for a visitor who is not logged in, the
  // permission message for a player without it.
  t->SetPassword("");
  t->SetPermPlay("VIP");
  t->SetPermObserve("VIP");
  TPlayerSession* visitor = world.AddSession("", "10.0.0.9");
  Send(visitor, R"({"Response":"OpenTable","Table":"Private","Type":"R"})");
  EXPECT_TRUE(MoneyWorld::Drain(visitor).empty());
  TPlayerSession* bob = world.AddSession("bob", "10.0.0.10");
  Send(bob, R"({"Response":"OpenTable","Table":"Private","Type":"R"})");
  EXPECT_EQ(Commands(MoneyWorld::Drain(bob)), (std::vector<std::string>{"Message"}));
  Send(bob, R"({"Response":"RequestSeat","Table":"Private","Type":"R","Seat":"2"})");
  const std::vector<std::string> refused = MoneyWorld::Drain(bob);
  ASSERT_EQ(Commands(refused), (std::vector<std::string>{"Message"}));
  t->Run("");
  EXPECT_EQ(t->SeatCopy(2).Status, ssEmpty);
  world.Check(*t, "permissions");
}

TEST(TableHandlers, ClientValuesAreCheckedBeforeAnythingIsQueued) {
  MoneyWorld world;
  world.AddAccount("alice", 1000);
  world.AddAccount("bob", 1000);
  TPlayerSession* alice = world.AddSession("alice");
  world.Start();
  CapturedLog log;
  TableHold t(OpenSeatTable("Forged", [](SeatTable& s) { s.SetAllowStraddle(false); }));
  for (const char* seat : {"0", "x", "", "3|IP=1.2.3.4"})
    Send(alice, std::string(R"({"Response":"RequestSeat","Table":"Forged","Type":"R","Password":"","Seat":")") + seat +
                    "\"}");
  t->Run("");
  EXPECT_EQ(t->Players(), 0);
  Send(alice, R"({"Response":"RequestSeat","Table":"Forged","Type":"R","Password":"","Seat":"2"})");
  t->Run("");
  for (const char* buyIn : {"100|Player=bob", "abc", "-5", "1e9", "100\r\nx"})
    Send(alice, std::string(R"({"Response":"RSVP","Table":"Forged","Type":"R","AutoRebuy":"No","BuyIn":")") + buyIn +
                    "\"}");
  t->Run("");
  EXPECT_EQ(t->SeatCopy(2).Status, ssReserved) << "no forged buy-in reached the table";
  EXPECT_EQ(world.Balance("alice"), U(1000));
  EXPECT_EQ(world.Balance("bob"), U(1000));
  EXPECT_TRUE(log.HasError("Command refused"));
  Send(alice, R"({"Response":"RSVP","Table":"Forged","Type":"R","AutoRebuy":"yes","BuyIn":"120"})");
  t->Run("");
  EXPECT_EQ(t->SeatCopy(2).Chips, U(120));
  for (const char* amount : {"Max|AutoRebuy=Yes", "Lots", "-10"})
    Send(alice, std::string(R"({"Response":"AddChips","Table":"Forged","Type":"R","AutoRebuy":"No","Amount":")") +
                    amount + "\"}");
  t->Run("");
  EXPECT_EQ(t->SeatCopy(2).Chips, U(120));
  Send(alice, R"({"Response":"SitOut","Table":"Forged","Type":"R","Box":"SitHand|Player=bob","Checked":"Yes"})");
  Send(alice, R"({"Response":"SitOut","Table":"Forged","Type":"R","Box":"SitHand","Checked":"maybe"})");
  Send(alice, R"({"Response":"Straddle","Table":"Forged","Type":"R","Checked":"Yes"})");  // not allowed here
  t->Run("");
  EXPECT_FALSE(t->SeatCopy(2).SitoutNextHand);
  EXPECT_FALSE(t->SeatCopy(2).Straddle);
  Send(alice, R"({"Response":"SitOut","Table":"Forged","Type":"R","Box":"sithand","Checked":"Yes"})");
  t->Run("");
  EXPECT_TRUE(t->SeatCopy(2).SitoutNextHand);
  Send(alice, R"({"Response":"AddChips","Table":"Forged","Type":"R","AutoRebuy":"No","Amount":"max"})");
  t->Run("");
  EXPECT_EQ(t->SeatCopy(2).Chips, U(400));
  world.Check(*t, "forged");
}

TEST(TableHandlers, AFoldCarriesItsShowMaskAndAlwaysReachesTheTable) {
  MoneyWorld world;
  world.AddAccount("alice", 1000);
  TPlayerSession* alice = world.AddSession("alice");
  world.Start();
  TableHold t(OpenSeatTable("Folds"));
  Send(alice, R"({"Response":"RequestSeat","Table":"Folds","Type":"R","Password":"","Seat":"2"})");
  Send(alice, R"({"Response":"RSVP","Table":"Folds","Type":"R","AutoRebuy":"No","BuyIn":"120"})");
  t->Run("");
  struct Case {
    const char* button;
    const char* amount;
    const char* seatButton;
    const char* mask;
    const char* seatAmount;
  };
  for (const Case& c : {Case{"Fold", "ud", "Fold", "ud", "0"}, Case{"Fold", "1,000", "Fold", "0", "0"},
                        Case{"Show", "uudd|x", "Show", "0", "0"}, Case{"Raise", "12.5", "Raise", "0", "12"},
                        // refused before the table: the seat keeps the last click
                        Case{"Raise", "1,000", "Raise", "0", "12"}}) {
    SCOPED_TRACE(std::string(c.button) + " " + c.amount);
    Send(alice, std::string(R"({"Response":"Button","Table":"Folds","Type":"R","Button":")") + c.button +
                    R"(","Amount":")" + c.amount + "\"}");
    t->Run("");
    const TRingGameSeat seat = t->SeatCopy(2);
    EXPECT_EQ(seat.Button, c.seatButton);
    EXPECT_EQ(seat.ShowMask, c.mask);
    EXPECT_EQ(seat.Amount, TextToMoney(c.seatAmount, TMoney()));
  }
}

TEST(TableHandlers, SeatRequestsFollowTheTableStatusAndAddresses) {
  MoneyWorld world;
  world.AddAccount("alice", 1000);
  world.AddAccount("bob", 1000);
  TPlayerSession* alice = world.AddSession("alice", "10.0.0.5");
  TPlayerSession* bob = world.AddSession("bob", "10.0.0.5");
  world.Start();
  TableHold t(OpenSeatTable("Status"));
  Send(alice, R"({"Response":"RequestSeat","Table":"Status","Type":"R","Seat":"1","Password":""})");
  t->Run("");
  Send(bob, R"({"Response":"RequestSeat","Table":"Status","Type":"R","Seat":"2","Password":""})");
  const std::vector<std::string> dupe = MoneyWorld::Drain(bob);
  ASSERT_EQ(Commands(dupe), (std::vector<std::string>{"Message"}));
  EXPECT_NE(dupe[0].find("A player with your IP address is already seated at Status"), std::string::npos) << dupe[0];
  t->SetGameStatus(rsPaused);
  t->SetAllowDupeIPs(true);
  Send(bob, R"({"Response":"RequestSeat","Table":"Status","Type":"R","Seat":"2","Password":""})");
  t->SetGameStatus(rsRunning);
  t->Run("");
  EXPECT_EQ(t->SeatCopy(2).Status, ssReserved) << "a paused table takes the request";
  world.Check(*t, "status");
}

// Nothing a player asked for is done once he has logged out. Still queued at his logout (the table's
// thread held), the join of the waiting list, a seat with its buy-in and chips asked for are dropped
// by the table, also when his session keeps its places at a logout; his ways out (leaving the seat)
// still run. Each player's session is kept in hand: the logout takes it out of the list.
TEST(TableHandlers, WhatAPlayerQueuedIsDroppedWhenHeLogsOutFirst) {
  MoneyWorld world;
  world.AddAccount("ann", 1000);
  world.AddAccount("bob", 1000);
  world.AddAccount("cid", 1000);
  world.AddAccount("dee", 1000);
  std::vector<DXHold<TPlayerSession>> kept;
  auto session = [&](const std::string& player, const std::string& ip) {
    TPlayerSession* s = world.AddSession(player, ip);
    EXPECT_TRUE(s->OpenObj());
    kept.emplace_back(s);
    return s;
  };
  TPlayerSession* ann = session("ann", "10.0.0.1");
  TPlayerSession* bob = session("bob", "10.0.0.2");
  TPlayerSession* cid = session("cid", "10.0.0.3");
  TPlayerSession* dee = session("dee", "10.0.0.4");
  world.Start();
  TableHold t(OpenSeatTable("Gone"));
  // cid and dee sit first; their sessions keep their places at a logout.
  for (auto [s, seat] : {std::pair{cid, "3"}, std::pair{dee, "4"}}) {
    Send(s, std::string(R"({"Response":"RequestSeat","Table":"Gone","Type":"R","Password":"","Seat":")") + seat + "\"}");
    t->Run("");
    Send(s, R"({"Response":"RSVP","Table":"Gone","Type":"R","BuyIn":"100","AutoRebuy":"No"})");
    t->Run("");
    s->UnregOnLogout = false;
  }
  ASSERT_EQ(world.Balance("cid"), U(900));
  world.Callbacks();

  t->Hold();
  Send(ann, R"({"Response":"Register","Table":"Gone","Type":"R","Password":""})");
  Send(bob, R"({"Response":"RequestSeat","Table":"Gone","Type":"R","Seat":"2","Password":""})");
  Send(bob, R"({"Response":"RSVP","Table":"Gone","Type":"R","BuyIn":"100","AutoRebuy":"No"})");
  Send(cid, R"({"Response":"AddChips","Table":"Gone","Type":"R","Amount":"Max","AutoRebuy":"No"})");
  Send(dee, R"({"Response":"LeaveSeat","Table":"Gone","Type":"R"})");
  for (TPlayerSession* s : {ann, bob, cid, dee}) Send(s, R"({"Response":"Logout"})");
  t->Release();

  // The table offers a free seat to the first on its list: no seat is held for ann either.
  EXPECT_TRUE(t->WaitingCopy().empty()) << "ann's join";
  for (int i = 1; i <= 6; ++i)
    EXPECT_TRUE(t->SeatCopy(i).Player != "ann" && t->SeatCopy(i).Player != "bob") << "seat " << i;
  EXPECT_EQ(world.Balance("bob"), U(1000));
  EXPECT_EQ(t->SeatCopy(3).Chips, U(100)) << "cid's chips asked for";
  EXPECT_EQ(world.Balance("cid"), U(900));
  EXPECT_EQ(t->SeatCopy(4).Status, ssEmpty) << "dee's way out";
  EXPECT_EQ(world.Balance("dee"), U(1000));
  const std::vector<std::string> callbacks = world.Callbacks();
  for (const std::string& c : callbacks)
    EXPECT_TRUE(c.find("Player=ann") == std::string::npos && c.find("Player=bob") == std::string::npos) << c;
  world.Check(*t, "after the logouts");
}

// The table may be running a command of the player at the moment he logs out, past the look at
// his login: the logout then asks the table to take him off the list and the seat after it, so
// the join it finishes does not outlast the logout.
TEST(TableHandlers, ACommandRunningAtTheLogoutIsFollowedByTheWayOut) {
  class JoinHeld : public SeatTable {
   public:
    using SeatTable::SeatTable;
    std::mutex lock;
    std::condition_variable changed;
    bool running = false, go = false;

   protected:
    void ProcessRegister(const std::string& Player, const std::string& IP, int Lang) override {
      {
        std::unique_lock g(lock);
        running = true;
        changed.notify_all();
        changed.wait(g, [this] { return go; });
      }
      SeatTable::ProcessRegister(Player, IP, Lang);
    }
  };
  MoneyWorld world;
  world.AddAccount("ann", 1000);
  TPlayerSession* ann = world.AddSession("ann");
  ASSERT_TRUE(ann->OpenObj());
  DXHold<TPlayerSession> keep(ann);
  world.Start();
  auto* held = new JoinHeld("Held", "");
  held->SetPrimaryCurrency(true);
  RingGameList->AddKeyObject("Held", held);
  held->StartGame("test");
  TableHold t(held);
  Send(ann, R"({"Response":"Register","Table":"Held","Type":"R","Password":""})");
  {
    std::unique_lock g(held->lock);
    ASSERT_TRUE(held->changed.wait_for(g, std::chrono::seconds(60), [&] { return held->running; }));
  }
  EXPECT_TRUE(held->SessionCommandRuns());
  Send(ann, R"({"Response":"Logout"})");
  {
    std::lock_guard g(held->lock);
    held->go = true;
  }
  held->changed.notify_all();
  t->Run("");
  // Neither on the list nor in the seat the table would have offered him from it.
  EXPECT_TRUE(t->WaitingCopy().empty());
  for (int i = 1; i <= t->Seats(); ++i) EXPECT_NE(t->SeatCopy(i).Player, "ann") << "seat " << i;
  EXPECT_FALSE(held->SessionCommandRuns());
}

// A logout on another thread (the console's termination, a new login elsewhere, the idle sweep) can
// end the login while a handler is between its look at the player and its queueing: the record it
// then queues is dropped, whatever the table would have done with it. The handler is held in its
// look at the table's password, where it has read its player; the join of the waiting list (the
// case once seen) and a seat request.
TEST(TableHandlers, ARecordOfAHandlerThatALogoutOvertookIsNotQueued) {
  class PasswordHeld : public SeatTable {
   public:
    using SeatTable::SeatTable;
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<std::thread::id> held{};
    bool entered = false, go = false;
    std::string Password() override {
      if (std::this_thread::get_id() == held.load()) {
        std::unique_lock g(lock);
        entered = true;
        changed.notify_all();
        changed.wait(g, [this] { return go; });
      }
      return SeatTable::Password();
    }
  };
  for (const char* packet : {R"({"Response":"Register","Table":"Held","Type":"R","Password":""})",
                             R"({"Response":"RequestSeat","Table":"Held","Type":"R","Seat":"2","Password":""})"}) {
    SCOPED_TRACE(packet);
    CapturedLog log;
    MoneyWorld world;
    world.AddAccount("ann", 1000);
    TPlayerSession* ann = world.AddSession("ann");
    ASSERT_TRUE(ann->OpenObj());
    DXHold<TPlayerSession> keep(ann);
    world.Start();
    auto* held = new PasswordHeld("Held", "");
    held->SetPrimaryCurrency(true);
    held->SetBuyInMin(U(100));
    held->SetBuyInMax(U(400));
    held->SetSeats(6);
    RingGameList->AddKeyObject("Held", held);
    held->StartGame("test");
    TableHold t(held);
    std::thread handler([&] {
      held->held.store(std::this_thread::get_id());
      Send(ann, packet);
    });
    {
      std::unique_lock g(held->lock);
      ASSERT_TRUE(held->changed.wait_for(g, std::chrono::seconds(60), [&] { return held->entered; }));
    }
    LogoutSession(*ann);
    {
      std::lock_guard g(held->lock);
      held->go = true;
    }
    held->changed.notify_all();
    handler.join();
    t->Run("");
    EXPECT_TRUE(t->WaitingCopy().empty());
    for (int i = 1; i <= t->Seats(); ++i) EXPECT_NE(t->SeatCopy(i).Player, "ann") << "seat " << i;
    EXPECT_EQ(world.Balance("ann"), U(1000));
    world.Check(*t, "after the logout");
  }
}

// Chips asked for wait on the seat until it holds no cards. His logout comes first (his session
// leaves the seat, which he keeps to the end of the hand): when he folds, the chips he asked for are
// not added, with a line in the event log; he leaves with what he had.
TEST(TableHandlers, ChipsAskedForBeforeALogoutAreNotAddedAfterIt) {
  CapturedLog log;
  MoneyWorld world;
  world.AddAccount("cid", 1000);
  TPlayerSession* cid = world.AddSession("cid", "10.0.0.3");
  ASSERT_TRUE(cid->OpenObj());
  DXHold<TPlayerSession> keep(cid);
  world.Start();
  TableHold t(OpenSeatTable("Adds"));
  Send(cid, R"({"Response":"RequestSeat","Table":"Adds","Type":"R","Password":"","Seat":"3"})");
  t->Run("");
  Send(cid, R"({"Response":"RSVP","Table":"Adds","Type":"R","BuyIn":"100","AutoRebuy":"No"})");
  t->Run("");
  ASSERT_EQ(world.Balance("cid"), U(900));
  // In a hand: his cards hold the chips he asks for back.
  t->OnThread([](SeatTable& s) { s.Seat[3].Cards[0] = 12; });
  Send(cid, R"({"Response":"AddChips","Table":"Adds","Type":"R","Amount":"Max","AutoRebuy":"No"})");
  t->Run("");
  EXPECT_EQ(t->SeatCopy(3).Rebuy, "Max");
  EXPECT_EQ(t->SeatCopy(3).Chips, U(100));
  Send(cid, R"({"Response":"Logout"})");
  t->Run("");
  EXPECT_EQ(t->SeatCopy(3).Status, ssRemove) << "the seat goes at the end of his hand";
  // He folds: the seat holds no cards, the chips are looked at again.
  t->OnThread([](SeatTable& s) { s.Seat[3].Cards.fill(0); });
  EXPECT_EQ(t->SeatCopy(3).Chips, U(100));
  EXPECT_EQ(t->SeatCopy(3).Rebuy, "");
  EXPECT_EQ(world.Balance("cid"), U(900));
  world.Check(*t, "the chips not added");
  bool logged = false;
  for (const std::string& e : log.Events()) logged = logged || e == "Table|cid's AddChips at Adds dropped: his login ended";
  EXPECT_TRUE(logged);
  t->OnThread([](SeatTable& s) { s.ProcessUnseatPlayer("cid"); });
  EXPECT_EQ(world.Balance("cid"), U(1000));
  world.Check(*t, "after he left");
}

TEST(TableHandlers, SelfSuspension) {
  MoneyWorld world;
  world.AddAccount("alice", 10);
  TPlayerSession* alice = world.AddSession("alice");
  SysVars::AllowSuspend->SetsValue("Yes");
  const TDateTime now = Now();
  FreezeClock(now);
  CapturedLog log;
  auto suspend = [&] {
    DXHold<TAccountData> a(AccountList->GetKeyObject("alice"));
    return a->Suspend();
  };
  for (const char* ignored : {"1000001", "-1", "x", "99999999999999999999"})
    Send(alice, std::string(R"({"Response":"Suspend","Minutes":")") + ignored + "\"}");
  EXPECT_TRUE(MoneyWorld::Drain(alice).empty());
  Send(alice, R"({"Response":"Suspend","Minutes":"60"})");
  EXPECT_EQ(suspend(), DateTimeText(16, now + 61.0 / 1440)) << "now + 61 minutes, cut to the minute";
  EXPECT_EQ(Commands(MoneyWorld::Drain(alice)), (std::vector<std::string>{"Message"}));
  EXPECT_FALSE(log.Events().empty());
  Send(alice, R"({"Response":"Suspend","Minutes":"0"})");
  EXPECT_EQ(suspend(), "0000-00-00 00:00");
  SysVars::AllowSuspend->SetsValue("No");
  Send(alice, R"({"Response":"Suspend","Minutes":"60"})");
  EXPECT_EQ(suspend(), "0000-00-00 00:00");
  SysVars::AllowSuspend->SetDefault();
}

}  // namespace
