// The player session's registration, start and tournament-table handlers against real tournaments
// (and stand-in cash tables and tournament tables where the tables are needed): what each queues,
// what it refuses and with which packet, and that client values never reach a record raw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Json.h"
#include "games/RingGameList.h"
#include "sessions/TableHandlers.h"
#include "support/CapturedLog.h"
#include "support/TestRingGame.h"
#include "tournaments/TourneyWorld.h"

namespace {

// Builds a client packet. The values are put in as they are, so a test can pass one containing a
// separator and see what the handler makes of it.
TPacket In(const std::string& response, const std::vector<std::pair<std::string, std::string>>& fields) {
  TPacket p;
  p.push_back("Response=" + response);
  for (const auto& [name, value] : fields) p.push_back(name + "=" + value);
  return p;
}

// Every packet queued on the session, parsed, the queue emptied.
std::vector<TPacket> Answers(TPlayerSession* s) {
  // An empty string from QueueNext marks the end of the queue. Since reading removes the packets,
  // each call returns just what was queued since the previous one.
  std::vector<TPacket> out;
  for (std::string json = s->QueueNext(); !json.empty(); json = s->QueueNext()) out.push_back(ParseJsonObject(json));
  return out;
}

// Keeps the order and the duplicates, so comparing the result checks how many packets were sent
// and in which sequence.
std::vector<std::string> Commands(const std::vector<TPacket>& answers) {
  std::vector<std::string> out;
  for (const TPacket& p : answers) out.push_back(p.Value("Command"));
  return out;
}

class RegistrationHandlers : public ::testing::Test {
 protected:
  // The ring game list is global and outlives the fixture, so a game left in it would still be
  // there for the next test.
  void TearDown() override { RingGameList->Clear(true); }
  // Runs the handler and waits until the tournament's thread has done what it queued (a record
  // queued after it is taken after it).
  static void Handle(void (*handler)(TPlayerSession&, const TPacket&), TPlayerSession* s, const TPacket& p,
                     TTournament* t = nullptr) {
    // The handler itself runs on the test's thread; only the work it queues for a tournament is
    // done elsewhere. Without a tournament passed in there is no waiting, which suits handlers
    // that answer at once and names that match no open tournament.
    handler(*s, p);
    if (t) TourneyWorld::Run(t, "Command=Sync");
  }
  TourneyWorld w;
};

TEST_F(RegistrationHandlers, RegisterChecksThePasswordOrThePermissionAndRegisterPayIgnoresTheTicket) {
  w.AddAccount("alice", 100, "Gold");
  TPlayerSession* s = w.AddSession("alice");
  // Has both a password and a ticket alice holds, so the same tournament shows the password check
  // and the choice between ticket and money.
  TTournament* locked = w.Online("Locked", {{"Password", "secret"}, {"Ticket", "Gold"}});
  Handle(HandleRegister, s, In("Register", {{"Table", "Locked"}, {"Type", "T"}, {"Password", "wrong"}}), locked);
  std::vector<TPacket> a = Answers(s);
  // The wrong password is answered to the player and leaves no entry behind.
  ASSERT_EQ(Commands(a), (std::vector<std::string>{"BadPassword"}));
  EXPECT_EQ(a[0].Value("Local"), "No");
  EXPECT_EQ(locked->WaitCount(), 0);
  // RegisterPay: the ticket is kept and the buy-in paid, whatever the packet says.
  Handle(HandleRegisterPay, s,
         In("RegisterPay", {{"Table", "Locked"}, {"Type", "T"}, {"Password", "secret"}, {"IgnoreTicket", "No"}}),
         locked);
  EXPECT_EQ(locked->WaitCount(), 1);
  EXPECT_EQ(TourneyWorld::Tickets("alice", "Gold"), 1);
  // The price is 11, so paying takes the balance from 100 to 89 while the ticket count stays at
  // one.
  EXPECT_EQ(TourneyWorld::Balance("alice"), TMoney::FromUnits(89));
  EXPECT_EQ(Commands(Answers(s)), (std::vector<std::string>{"TablesWaiting", "Message"}))
      << "the registration's message and the session's waiting tables";

  // No password here, only permissions. The refusal is a plain Message, unlike the BadPassword
  // packet of a tournament with a password.
  TTournament* members = w.Online("Members", {{"PermRegister", "vip"}, {"PermUnregister", "vip"}});
  Handle(HandleRegister, s, In("Register", {{"Table", "Members"}, {"Type", "T"}, {"Password", ""}}), members);
  a = Answers(s);
  ASSERT_EQ(Commands(a), (std::vector<std::string>{"Message"}));
  EXPECT_EQ(members->WaitCount(), 0);
  // Leaving asks for the password as well. A wrong one keeps the entry; the right one below
  // removes it and gives the 11 back, so the balance returns to 100.
  Handle(HandleUnregister, s, In("Unregister", {{"Table", "Locked"}, {"Type", "T"}, {"Password", "no"}}), locked);
  EXPECT_EQ(Commands(Answers(s)), (std::vector<std::string>{"BadPassword"}));
  EXPECT_EQ(locked->WaitCount(), 1);
  Handle(HandleUnregister, s, In("Unregister", {{"Table", "Locked"}, {"Type", "T"}, {"Password", "secret"}}), locked);
  EXPECT_EQ(locked->WaitCount(), 0);
  EXPECT_EQ(TourneyWorld::Balance("alice"), TMoney::FromUnits(100));
}

// A registration that a player's session queued and the tournament takes only after he logged out
// is dropped: no entry, no charge. The same record from no session (the console, the API) enters.
TEST_F(RegistrationHandlers, ARegistrationTakenAfterItsPlayersLogoutIsDropped) {
  w.AddAccount("alice", 100);
  TPlayerSession* s = w.AddSession("alice");
  ASSERT_TRUE(s->OpenObj());  // held here: the logout takes it out of the list
  DXHold<TPlayerSession> keep(s);
  TTournament* t = w.Online("Cup", {});
  // Taken while alice is still logged in, as a handler would do when it queues her registration.
  const CommandOrigin origin = s->Origin();
  // Both must hold before the logout. Otherwise the record could be dropped for another reason and
  // the test would prove nothing about logging out.
  ASSERT_TRUE(origin.FromSession());
  ASSERT_TRUE(origin.Lasts());
  s->ProcessLogout({});
  EXPECT_FALSE(origin.Lasts()) << "the logout ended the login's mark";
  // Counted from before it is queued, as Run counts its own records: a count read after the
  // tournament took it waited for one record too few.
  const uint64_t done = t->CommandsDone();
  // The record carries the origin of a login that has already ended, so the tournament finds it
  // outdated when its thread gets there.
  t->QueueAdd("Command=Register|Player=alice|Notify=No", origin);
  t->QueueAdd("Command=Sync");
  // Two records were queued, the registration and the Sync. A dropped record counts as done too,
  // so waiting for both shows that the registration was looked at and not merely still pending.
  TourneyWorld::WaitFor([&] { return t->CommandsDone() >= done + 2; });
  EXPECT_EQ(t->WaitCount(), 0);
  EXPECT_EQ(TourneyWorld::Balance("alice"), TMoney::FromUnits(100));
  EXPECT_FALSE(t->SessionCommandRuns());
  // The same text without an origin is accepted, so it was the ended login and nothing in the
  // record itself that caused the drop.
  TourneyWorld::Run(t, "Command=Register|Player=alice|Notify=No");
  EXPECT_EQ(t->WaitCount(), 1);
}

TEST_F(RegistrationHandlers, NothingIsQueuedForAMissingOrClosedTournamentOrBeforeRegistrationOpens) {
  w.AddAccount("alice", 100);
  TPlayerSession* s = w.AddSession("alice");
  // Registration opens 60 minutes before the start, at 09:00 on a day far ahead, so the tournament
  // stays in its pre-registration period during the test.
  TTournament* later = w.Online("Later", {{"StartTime", "2099-01-01 10:00"}, {"RegMinutes", "60"}});
  EXPECT_TRUE(later->PreRegPeriod());
  Handle(HandleRegister, s, In("Register", {{"Table", "Later"}, {"Type", "T"}, {"Password", ""}}), later);
  // A Register before the opening is ignored without an answer; it is the RegisterRequest below
  // that tells the player why.
  EXPECT_TRUE(Answers(s).empty());
  EXPECT_EQ(later->WaitCount(), 0);
  Handle(HandleRegisterRequest, s, In("RegisterRequest", {{"Table", "Later"}}));
  std::vector<TPacket> a = Answers(s);
  ASSERT_EQ(Commands(a), (std::vector<std::string>{"Message"}));
  EXPECT_EQ(a[0].Value("Text"), "Registration period not yet open for this tournament");
  // No tournament is passed to Handle, as there is none whose thread could be waited for.
  Handle(HandleRegister, s, In("Register", {{"Table", "Nowhere"}, {"Type", "T"}, {"Password", ""}}));
  // The close must be complete before the next requests. Until then the tournament could still be
  // found, and RegisterRequest would answer with the message seen above instead of silence.
  later->StopGame("test");
  ASSERT_TRUE(later->WaitClosed(60000));
  Handle(HandleRegister, s, In("Register", {{"Table", "Later"}, {"Type", "T"}, {"Password", ""}}));
  Handle(HandleRegisterRequest, s, In("RegisterRequest", {{"Table", "Later"}}));
  EXPECT_TRUE(Answers(s).empty());
  EXPECT_EQ(later->QueueEmpty(), true);
  EXPECT_EQ(TourneyWorld::Balance("alice"), TMoney::FromUnits(100));
}

TEST_F(RegistrationHandlers, RegisterRequestTellsThePriceTheTicketAndTheBalance) {
  w.AddAccount("alice", 100, "Gold");
  TPlayerSession* s = w.AddSession("alice");
  // A funded ticket tournament shows a buy-in of -1 in place of a price.
  w.Online("Funded", {{"Ticket", "Gold"}, {"TicketRequired", "Yes"}, {"TicketFunded", "Yes"}, {"Password", "x"}});
  w.Online("Paid", {{"PrimaryCurrency", "No"}});
  Handle(HandleRegisterRequest, s, In("RegisterRequest", {{"Table", "Funded"}}));
  // Compares the whole text, so the order of the fields and the difference between numbers and
  // quoted strings are checked as well. The Password field says Yes and does not give the password
  // away.
  EXPECT_EQ(s->QueueNext(),
            R"({"Command":"RegisterRequest","Table":"Funded","BuyIn":-1,"Ticket":"Gold","TicketRequired":"Yes",)"
            R"("HasTicket":"Yes","Password":"Yes","Balance":100,"Primary":"Yes"})");
  Handle(HandleRegisterRequest, s, In("RegisterRequest", {{"Table", "Paid"}}));
  const std::vector<TPacket> a = Answers(s);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].Value("BuyIn"), "11");
  EXPECT_EQ(a[0].Value("Balance"), "0") << "the secondary balance for a secondary-currency tournament";
  EXPECT_EQ(a[0].Value("HasTicket"), "No");
}

TEST_F(RegistrationHandlers, StartNowAndStartCodes) {
  TPlayerSession* s = w.AddSession("alice");
  w.AddAccount("alice", 100);
  w.AddAccount("bob", 100);
  // StartMin is 2, so alice on her own cannot start it even with the right code.
  TTournament* t = w.Online("Cup", {{"StartCode", "4242"}, {"StartMin", "2"}});
  TTournament* plain = w.Online("Plain");
  Handle(HandleRegister, s, In("Register", {{"Table", "Cup"}, {"Type", "T"}, {"Password", ""}}), t);
  // Empties the queue of the registration's packets, since the text helper below accepts exactly
  // one answer.
  Answers(s);
  // A vote that is no Yes/No is refused by the record, and nothing is queued.
  CapturedLog log;
  // The bar separates the fields of a record. Passed on unchecked, this value would add a Lang
  // field of the client's choosing.
  Handle(HandleStartNow, s, In("StartNow", {{"Table", "Cup"}, {"Checked", "Yes|Lang=3"}}), t);
  EXPECT_TRUE(log.HasError("Command refused")) << ::testing::PrintToString(log.Errors());
  EXPECT_EQ(t->WaitStarters(), 0);
  Handle(HandleStartNow, s, In("StartNow", {{"Table", "Cup"}, {"Checked", "yes"}}), t);
  // The client's lower-case yes is stored as Yes, so the record holds one spelling whatever was
  // sent.
  EXPECT_EQ(t->Waiting(), (std::vector<std::string>{"alice=Yes|0"}));

  // Sends a start code and returns the text of the answer. Anything other than a single packet
  // without Table and Type gives a question mark, which matches none of the expected texts and so
  // fails the comparison.
  auto text = [&](const TPacket& p) {
    Handle(HandleStartCode, s, p);
    const std::vector<TPacket> a = Answers(s);
    return a.size() == 1 && a[0].Value("Table").empty() && a[0].Value("Type").empty() ? a[0].Value("Text")
                                                                                         : std::string("?");
  };
  EXPECT_EQ(text(In("StartCode", {{"Table", "Plain"}, {"Type", "T"}, {"Code", "1"}})),
            "Start Code feature is not enabled for Plain");
  // The code is right, yet the number of players is what gets reported: that check comes before
  // the code is compared.
  EXPECT_EQ(text(In("StartCode", {{"Table", "Cup"}, {"Type", "T"}, {"Code", "4242"}})),
            "At least 2 players must register before tournament can be started.");
  TourneyWorld::Run(t, "Command=Register|Player=bob");
  EXPECT_EQ(text(In("StartCode", {{"Table", "Cup"}, {"Type", "T"}, {"Code", "x"}})), "Start Code is incorrect.");
  // A wrong code must not leave a start reason behind, or the tournament might begin by itself.
  EXPECT_EQ(t->StartReason(), srNone);
  // The spaces around the code are ignored. Handle is not asked to wait here, because the change
  // of status is awaited below.
  Handle(HandleStartCode, s, In("StartCode", {{"Table", "Cup"}, {"Type", "T"}, {"Code", " 4242 "}}));
  // The code starts the run: both players are seated.
  TourneyWorld::WaitFor([&] { return t->GameStatus() != tsRegistering; });
  EXPECT_EQ(t->Entrants(), 2);
  EXPECT_EQ(t->PlayersRemaining(), 2);
  // Closed before the queue is emptied, so packets from the run do not mix with the single answers
  // expected from the ring game.
  t->StopGame("test");
  ASSERT_TRUE(t->WaitClosed(60000));
  (void)Answers(s);
  plain->StopGame("test");
  ASSERT_TRUE(plain->WaitClosed(60000));

  auto* ring = new TestRingGame("Ring");
  ring->Code = 77;
  // With the right code 77 a running table still refuses, so its status is checked before the
  // code.
  ring->Status = rsRunning;
  ASSERT_TRUE(RingGameList->AddKeyObject("Ring", ring));
  EXPECT_EQ(text(In("StartCode", {{"Table", "Ring"}, {"Type", "R"}, {"Code", "77"}})),
            "Ring table is not in waiting mode.");
  ring->Status = rsWaiting;
  EXPECT_EQ(text(In("StartCode", {{"Table", "Ring"}, {"Type", "R"}, {"Code", "78"}})), "Start Code is incorrect.");
  // The correct code changes the status before the handler returns, so it can be read straight
  // away.
  Handle(HandleStartCode, s, In("StartCode", {{"Table", "Ring"}, {"Type", "R"}, {"Code", "77"}}));
  EXPECT_EQ(ring->Status, rsRunning);
}

TEST_F(RegistrationHandlers, ARingGameRegistrationCarriesTheAddressAndTableRequestsGoToTheTable) {
  TPlayerSession* s = w.AddSession("alice");
  auto* ring = new TestRingGame("Ring");
  ASSERT_TRUE(RingGameList->AddKeyObject("Ring", ring));
  Handle(HandleRegister, s, In("Register", {{"Table", "Ring"}, {"Type", "R"}, {"Password", ""}}));
  // The password sent here appears in neither the record nor an answer. Only the registration
  // carries the player's address.
  Handle(HandleUnregister, s, In("Unregister", {{"Table", "Ring"}, {"Type", "R"}, {"Password", "any"}}));
  EXPECT_EQ(ring->QueuedCommands(), (std::vector<std::string>{"Command=Register|Player=alice|IP=10.0.0.1|Lang=0",
                                                              "Command=Unregister|Player=alice|Lang=0"}));

  // A tournament's table 1 takes the table requests.
  RecordingTournament* final = w.Online<RecordingTournament>("Final", {{"CanResign", "No"}});
  // The requests name a table and not the tournament, so the handler has to find the tournament's
  // table from this text.
  const std::string name = "Final - Table 1";
  Handle(HandleResignTournament, s, In("ResignTournament", {{"Table", name}}));
  EXPECT_TRUE(final->TableCommands().empty()) << "no resigning where the tournament does not allow it";
  // Switched on while the tournament is open. The same packet as before now gets through, and the
  // single Resign in the list at the end confirms that the first one left nothing.
  final->SetCanResign(true);
  Handle(HandleResignTournament, s, In("ResignTournament", {{"Table", name}}));
  Handle(HandleEndBreakRequest, s, In("EndBreakRequest", {{"Table", name}, {"Checked", "Yes"}}));
  Handle(HandleICMChopRequest, s, In("ICMChopRequest", {{"Table", name}, {"Checked", "No"}}));
  Handle(HandleICMChopSelect, s, In("ICMChopSelect", {{"Table", name}, {"Select", "2"}}));
  // A value with a field separator, which would name another player, is dropped whole and not cut
  // down to the 2.
  Handle(HandleICMChopSelect, s, In("ICMChopSelect", {{"Table", name}, {"Select", "2|Player=bob"}}));
  // The tournament exists but has no table 9, so the request goes nowhere and must not fall back
  // to table 1.
  Handle(HandleEndBreakRequest, s, In("EndBreakRequest", {{"Table", "Final - Table 9"}, {"Checked", "Yes"}}));
  // Six requests were sent since resigning was allowed and four arrive, in the order sent. Each
  // names alice, the session's player, and no record holds a name taken from the packet.
  EXPECT_EQ(final->TableCommands(),
            (std::vector<std::string>{"Command=Resign|Player=alice", "Command=EndBreak|Player=alice|Checked=Yes",
                                      "Command=ICMChop|Player=alice|Checked=No",
                                      "Command=ICMChopSelect|Player=alice|Select=2"}));
}

}  // namespace
