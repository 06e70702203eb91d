// The console's account, house, language, log, blacklist and e-mail list commands in the test
// process: their exact replies, refusals by right, and money moved only between an account and the
// house.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "accounts/TAccountData.h"
#include "accounts/TAcctSettings.h"
#include "accounts/TBlacklistData.h"
#include "accounts/TEMailData.h"
#include "accounts/THouseAccounts.h"
#include "admin/AccountCommands.h"
#include "admin/HouseCommand.h"
#include "admin/LanguageCommands.h"
#include "admin/ListCommands.h"
#include "admin/SystemDownload.h"
#include "admin/LogViews.h"
#include "admin/TAdminSession.h"
#include "base/Json.h"
#include "settings/LangVar.h"
#include "settings/LangVarList.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"

namespace {

// Each test calls a command handler directly with a session and a packet parsed from JSON, then
// reads what the handler queued on that session. The sessions, accounts, house, settings,
// blacklist and e-mail lists are process-wide objects, so the fixture registers what it makes and
// removes it again in TearDown. Reading answers empties the session's queue, so a test reads, or
// throws away, the replies to one command before it checks the next. Balances are compared with
// values taken in the same test, because the house carries its money from one test to the next.
TMoney M(const char* text) { return TextToMoney(text, TMoney()); }

class Commands : public ::testing::Test {
 protected:
  TAdminSession* admin = nullptr;
  TAdminSession* reader = nullptr;
  // Keys of what AddSession and Make put into the global lists, so that TearDown removes just
  // those.
  std::vector<std::string> accounts_, sessions_;

  void SetUp() override {
    // The rights object is empty, yet the tests expect this session to be let through everywhere:
    // its access does not come from the JSON.
    admin = AddSession("A-00000031", "Administrator", "{}");
    // What is missing here matters as much as what is granted: without acctBalance2, lang2, lang3,
    // logError and any ticket or e-mail right, the refusals below can be tested with this one
    // session. Adding a right would break them.
    reader = AddSession("A-00000032", "Olga",
                        R"({"acctHouseButton":"ReadOnly","acctBalance":"ReadOnly","acctNonCreator":"ReadWrite",)"
                        R"("acctPermissions":"ReadOnly","lang1":"ReadWrite","acctBlacklist":"ReadOnly"})");
  }
  void TearDown() override {
    // An account that a test has already deleted by command is still named here, so RemoveKey is
    // also called for keys that are gone.
    for (const std::string& name : accounts_) AccountList->RemoveKey(name);
    for (const std::string& id : sessions_) AdminSessions->RemoveKey(id);
    // Blacklist entries and e-mail lists are made by the commands under test, not by the fixture,
    // so both lists are emptied whole instead of by remembered key.
    for (const std::string& id : BlacklistList->GetKeys()) BlacklistList->RemoveKey(id);
    for (const std::string& id : EmailLists->GetKeys()) EmailLists->RemoveKey(id);
    // Switches that some tests turn on go back to their off state even if the test ended early. A
    // running server, for example, would make the next copy over an active language be refused.
    GlobalVar->SetRunning(false);
    SysVars::Language1->SetsValue("No");
    SysVars::AllowDupeTickets->SetsValue("No");
  }
  // The session stays in AdminSessions until TearDown, so the returned pointer is good for the one
  // test only. The id must be new, or AddKeyObject fails the test.
  TAdminSession* AddSession(const std::string& id, const std::string& user, const std::string& rights) {
    auto* s = new TAdminSession(nullptr, id, "127.0.0.1", "");
    s->SetUserName(user);
    s->SetRightsJson(rights);
    EXPECT_TRUE(AdminSessions->AddKeyObject(id, s));
    sessions_.push_back(id);
    return s;
  }
  // Goes through TAcctSettings, so the balance is given as text and the secondary balance starts
  // at 0. Tests read Total() and the Master balance only after their last Make, which keeps the
  // making of accounts out of the comparison.
  TAccountData* Make(const std::string& name, const char* balance) {
    auto* a = new TAccountData(name);
    EXPECT_TRUE(AccountList->AddKeyObject(name, a));
    accounts_.push_back(name);
    TAcctSettings s;
    s.Player.Value = name;
    s.Balance.Value = balance;
    s.Balance2.Value = "0";
    s.SaveTo(*a, true, "Test", "");
    return a;
  }
  // QueueNext gives an empty text when nothing is left, which ends the loop. The queue is empty
  // afterwards, so a second call returns only what was queued since.
  static std::vector<TPacket> Received(TAdminSession* s) {
    std::vector<TPacket> out;
    for (std::string t = s->QueueNext(); !t.empty(); t = s->QueueNext()) out.push_back(ParseJsonObject(t));
    return out;
  }
  // The one message the command answered (lines joined by "\n"); "" when it sent no message.
  static std::string Answer(TAdminSession* s) {
    std::string text;
    for (const TPacket& p : Received(s)) {
      // Packets of other commands are dropped here and cannot be read later. A test that needs
      // both the message and the other packets calls Received instead.
      if (p.Value("Command") != "AdminMessage") continue;
      for (const std::string& line : ParseJsonArray(p.Value("Message"))) text += (text.empty() ? "" : "\n") + line;
    }
    return text;
  }
  // The first packet queued, as sent.
  static std::string Raw(TAdminSession* s) {
    std::string first = s->QueueNext();
    // The rest is thrown away so that the next read starts with the next command's reply.
    while (!s->QueueNext().empty()) {
    }
    return first;
  }
  // Takes the members without the outer braces. No "Command" member is needed, since the tests
  // call the handler itself.
  static TPacket Cmd(const std::string& rest) { return ParseJsonObject("{" + rest + "}"); }
  // Players and house together: what no console command may change.
  static TMoney Total() {
    // Counts primary balances and the house's Master only. Secondary balances and the Rake are
    // outside it, so it proves nothing about changes to those.
    TMoney total = HouseAccounts->MasterBalance();
    for (const std::string& key : AccountList->GetKeys()) total += DXHold<TAccountData>(AccountList->GetKeyObject(key))->Balance();
    return total;
  }
};

TEST_F(Commands, BalanceActionsMoveMoneyBetweenAccountAndHouseOnly) {
  TAccountData* ann = Make("Ann", "30");
  const TMoney total = Total();
  // The cases run in order on one account, each starting from the balance the last one left. Ann
  // has 30: Set 100 takes 70 from the house and Set 30 gives it back; DecZero 50 finds only 30, so
  // it takes 30 and stops at 0; DecSkip 10 then takes nothing; DecAllow 10 goes down to -10; Inc
  // 40 ends at 30.
  struct Case {
    const char* action;
    const char* amount;
    const char* after;
    const char* houseGets;
  } cases[] = {
      {"Set", "100", "100", "-70"}, {"Set", "30", "30", "70"},     {"DecZero", "50", "0", "30"},
      {"DecSkip", "10", "0", "0"},   {"DecAllow", "10", "-10", "10"}, {"Inc", "40", "30", "-40"},
      {"Bogus", "5", "30", "0"},
  };
  for (const Case& c : cases) {
    const TMoney master = HouseAccounts->MasterBalance();
    AccountsBalance(*admin, Cmd(std::string(R"("Action":")") + c.action + R"(","Primary":"Yes","Amount":")" + c.amount +
                               R"(","Accounts":["Ann","Nobody"])"));
    // Unknown names are reported before the count. DecSkip counts its account as updated although
    // no money moved, while an unknown action counts none.
    EXPECT_EQ(std::string("Unknown account: Nobody\nAccounts updated: ") + (c.action == std::string("Bogus") ? "0" : "1"),
              Answer(admin))
        << c.action;
    EXPECT_EQ(M(c.after), ann->Balance()) << c.action;
    // Both sides are checked, and then their sum: a change that reached the account but not the
    // house would pass the balance check above and fail here.
    EXPECT_EQ(master + M(c.houseGets), HouseAccounts->MasterBalance()) << c.action;
    EXPECT_EQ(total, Total()) << c.action;
  }
  AccountsBalance(*admin, Cmd(R"("Action":"Inc","Amount":"abc","Accounts":["Ann"])"));
  EXPECT_EQ("Amount is invalid: abc", Answer(admin));
  // "Primary":"No" selects the secondary balance, which has a right of its own. The refusal names
  // acctBalance2, although this session can at least read acctBalance.
  AccountsBalance(*reader, Cmd(R"("Action":"Inc","Primary":"No","Amount":"1","Accounts":["Ann"])"));
  EXPECT_EQ("You do not have write access to this feature (acctBalance2)", Answer(reader));
  EXPECT_EQ(M("30"), ann->Balance());
}

// A change that one side of its move cannot take (a balance would pass the money limit) is refused
// whole: a note names it, the count leaves it out, and neither side moves.
TEST_F(Commands, BalanceChangesPastTheMoneyLimitAreRefusedNotedAndNotCounted) {
  TAccountData* rich = Make("Rich", "900000000000010");
  TAccountData* ann = Make("Ann", "30");
  const TMoney master = HouseAccounts->MasterBalance();
  // Each stands so near its end of the range that a move of 10 more in that direction is refused:
  // 922337203685470 + 10 is already too much.
  const char* nearMax = "922337203685470";
  const char* nearMin = "-922337203685470";
  // Ann's rise in the first case is the only change accepted, so later rows expect her at
  // 900000000000030. In that case Rich would reach 1800000000000010 and is refused alone, which
  // shows that one refusal does not stop the other accounts. Setting Rich to -900000000000000 is a
  // balance within range, but the house would have to take 1800000000000010, so the move is
  // refused.
  const struct {
    const char* masterAt;
    const char* request;
    const char* answer;
    const char* richAfter;
    const char* annAfter;
  } cases[] = {
      {"0", R"("Action":"Inc","Amount":"900000000000000","Accounts":["Rich","Ann"])",
       "Rich not updated: the balance would pass the money limit\nAccounts updated: 1", "900000000000010",
       "900000000000030"},
      // The house's Master cannot fund it, or cannot take what is taken.
      {nearMin, R"("Action":"Inc","Amount":"10","Accounts":["Ann"])",
       "Ann not updated: the balance would pass the money limit\nAccounts updated: 0", "900000000000010",
       "900000000000030"},
      {nearMax, R"("Action":"DecAllow","Amount":"10","Accounts":["Ann"])",
       "Ann not updated: the balance would pass the money limit\nAccounts updated: 0", "900000000000010",
       "900000000000030"},
      {nearMax, R"("Action":"Set","Amount":"0","Accounts":["Ann"])",
       "Ann not updated: the balance would pass the money limit\nAccounts updated: 0", "900000000000010",
       "900000000000030"},
      {"0", R"("Action":"Set","Amount":"-900000000000000","Accounts":["Rich"])",
       "Rich not updated: the balance would pass the money limit\nAccounts updated: 0", "900000000000010",
       "900000000000030"},
      // An amount below zero would move the other way round.
      {"0", R"("Action":"Inc","Amount":"-5","Accounts":["Ann"])", "Amount is invalid: -5", "900000000000010",
       "900000000000030"},
  };
  for (const auto& c : cases) {
    // By way of 0: from one end of the range to the other would itself pass the limit.
    HouseAccounts->SetMasterBalance(TMoney(), "Test");
    HouseAccounts->SetMasterBalance(M(c.masterAt), "Test");
    // Taken after the Master is placed, because placing it changes the sum by itself.
    const TMoney total = Total();
    AccountsBalance(*admin, Cmd(std::string(R"("Primary":"Yes",)") + c.request));
    EXPECT_EQ(c.answer, Answer(admin)) << c.request;
    EXPECT_EQ(M(c.richAfter), rich->Balance()) << c.request;
    EXPECT_EQ(M(c.annAfter), ann->Balance()) << c.request;
    EXPECT_EQ(total, Total()) << c.request;
  }
  // The house outlives this test and TearDown does not touch it, so the Master goes back to what
  // it was, again by way of 0.
  HouseAccounts->SetMasterBalance(TMoney(), "Test");
  HouseAccounts->SetMasterBalance(master, "Test");

  // The house's own balances: refused with a message, no balances packet, nothing changed.
  const TMoney rake = HouseAccounts->RakeBalance();
  // The last row asks for a Rake that is itself within range. It is refused because the change
  // from 900000000000000 to -900000000000000 is 1800000000000000, more than can be moved at once.
  const struct {
    const char* rakeAt;
    const char* request;
  } house[] = {
      {nearMax, R"("Action":"IncRakeBalance","Amount":"100")"},
      {nearMin, R"("Action":"DecRakeBalance","Amount":"100")"},
      {"900000000000000", R"("Action":"SetRakeBalance","Amount":"-900000000000000")"},
  };
  for (const auto& h : house) {
    HouseAccounts->SetRakeBalance(TMoney(), "Test");
    HouseAccounts->SetRakeBalance(M(h.rakeAt), "Test");
    HouseAction(*admin, Cmd(std::string(R"("Primary":"Yes",)") + h.request));
    const std::vector<TPacket> got = Received(admin);
    // An accepted house action answers with a "HouseAction" packet of balances, so exactly one
    // packet, and that a message, shows that nothing was reported as done.
    ASSERT_EQ(1u, got.size()) << h.request;
    EXPECT_EQ("AdminMessage", got[0].Value("Command")) << h.request;
    EXPECT_EQ("Rake balance not changed: the balance would pass the money limit",
              ParseJsonArray(got[0].Value("Message")).at(0));
    EXPECT_EQ(M(h.rakeAt), HouseAccounts->RakeBalance()) << h.request;
  }
  HouseAccounts->SetRakeBalance(TMoney(), "Test");
  HouseAccounts->SetRakeBalance(rake, "Test");
}

TEST_F(Commands, TotalsLogBalancesAndDeleteIntoTheHouse) {
  // Must exist before the commands run, since the audit line is looked for among the events it
  // collected.
  CapturedLog log;
  Make("Ann", "30");
  Make("Bob", "12.5");
  Make("Cy", "0");
  // The unknown name is neither counted nor reported here: 30 + 12.5 gives 42.50 for two players.
  // The secondary total is withheld by right, but the rest of the answer still comes.
  AccountsCalcTotal(*reader, Cmd(R"("Accounts":["Ann","Bob","Nobody"])"));
  EXPECT_EQ("Selected players: 2\nPrimary balance total: 42.50\nSecondary balance total: (no access rights)",
            Answer(reader));
  // A single account is named in the answer; with more than one, only their number is given.
  AccountsLogBalance(*admin, Cmd(R"("Accounts":["Bob"])"));
  EXPECT_EQ("Balance recorded to event log for Bob", Answer(admin));
  AccountsLogBalance(*admin, Cmd(R"("Accounts":["Ann","Bob","Cy"])"));
  EXPECT_EQ("Balance recorded to event log for 3 selected players", Answer(admin));
  bool logged = false;
  for (const std::string& e : log.Events()) logged = logged || e == "Audit|Balance for player Bob is 12.50";
  EXPECT_TRUE(logged);

  // Read after the accounts exist and before the deletion. Ann's 30 must turn up in the Master,
  // which leaves the sum as it was.
  const TMoney total = Total(), master = HouseAccounts->MasterBalance();
  AccountsDelete(*reader, Cmd(R"("Accounts":["Ann"])"));
  EXPECT_EQ("You do not have write access to the Delete feature", Answer(reader));
  AccountsDelete(*admin, Cmd(R"("Accounts":["Ann","Nobody"])"));
  EXPECT_EQ("Nobody account not found (delete failed)\nAccount deleted: 1", Answer(admin));
  EXPECT_FALSE(AccountList->GetKeyObject("Ann"));
  EXPECT_EQ(master + M("30"), HouseAccounts->MasterBalance());
  EXPECT_EQ(total, Total());
}

TEST_F(Commands, PermissionAndTicketTokens) {
  TAccountData* ann = Make("Ann", "0");
  TAccountData* bob = Make("Bob", "0");
  // One bad token refuses the whole list: "VIP" is valid, but Ann does not get it either.
  AccountsPermission(*admin, Cmd(R"("Action":"Add","Permission":"VIP, bad one","Accounts":["Ann"])"));
  EXPECT_EQ("Permission token \"bad one\" is invalid (15 alphanumeric characters max)", Answer(admin));
  EXPECT_EQ("", ann->Permissions());
  // Tokens are stored sorted and joined with ", ", so "VIP,Gold" reads back as "Gold, VIP". The
  // answer's second number counts the names asked for, the unknown one included: 2 of 3.
  AccountsPermission(*admin, Cmd(R"("Action":"Add","Permission":"VIP,Gold","Accounts":["Ann","Bob","Nobody"])"));
  EXPECT_EQ("Accounts affected: 2 of 3", Answer(admin));
  EXPECT_EQ("Gold, VIP", bob->Permissions());
  // Find only needs the read right that this session has; Remove below needs write.
  AccountsPermission(*reader, Cmd(R"("Action":"Find","Permission":"VIP")"));
  std::vector<TPacket> found = Received(reader);
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(R"(["Ann","Bob"])", found[0].Value("Accounts"));
  AccountsPermission(*reader, Cmd(R"("Action":"Remove","Permission":"VIP","Accounts":["Ann"])"));
  EXPECT_EQ("You do not have write access to account permissions", Answer(reader));
  AccountsPermission(*admin, Cmd(R"("Action":"Remove","Permission":"VIP","Accounts":["Ann"])"));
  EXPECT_EQ("Accounts affected: 1 of 1", Answer(admin));
  // An empty Set clears every token, and the accounts still count as affected.
  AccountsPermission(*admin, Cmd(R"("Action":"Set","Permission":"","Accounts":["Ann","Bob"])"));
  EXPECT_EQ("Accounts affected: 2 of 2", Answer(admin));
  EXPECT_EQ("", bob->Permissions());
  // The second token has 16 characters, one over the limit of 15. Set words its refusal
  // differently from Add.
  AccountsPermission(*admin, Cmd(R"("Action":"Set","Permission":"A,0123456789abcdef","Accounts":["Ann"])"));
  EXPECT_EQ("Permission token is invalid: 0123456789abcdef", Answer(admin));

  // Without this setting Ann could not be expected to hold the same ticket three times, which the
  // RemoveAll count of 3 below rests on.
  SysVars::AllowDupeTickets->SetsValue("Yes");
  for (int i = 0; i < 3; ++i) AccountsTicket(*admin, Cmd(R"("Action":"Add","Ticket":"Free","Accounts":["Ann"])"));
  AccountsTicket(*admin, Cmd(R"("Action":"Add","Ticket":"Free","Accounts":["Bob"])"));
  // Drops the replies to the four Add commands, which would otherwise be joined to the next
  // answer.
  Received(admin);
  AccountsTicket(*admin, Cmd(R"("Action":"RemoveOne","Ticket":"Free","Accounts":["Bob"])"));
  EXPECT_EQ("Accounts affected: 1 of 1\nTotal tickets removed: 1", Answer(admin));
  AccountsTicket(*admin, Cmd(R"("Action":"RemoveAll","Ticket":"Free","Accounts":["Ann"])"));
  EXPECT_EQ("Accounts affected: 1 of 1\nTotal tickets removed: 3", Answer(admin));
  EXPECT_EQ("", ann->Tickets());
  AccountsTicket(*reader, Cmd(R"("Action":"Find","Ticket":"Free")"));
  EXPECT_EQ("You do not have access to account tickets", Answer(reader));
}

TEST_F(Commands, HouseActionsChangeReplyAndLog) {
  CapturedLog log;
  const TMoney rake = HouseAccounts->RakeBalance();
  // Changed directly, which queues no packet, so the one packet read below belongs to the command.
  // +7 and then -5 leaves the Rake 2 above where it began, whatever that was.
  HouseAccounts->IncRakeBalance(M("7"), "Test");
  HouseAction(*admin, Cmd(R"("Action":"DecRakeBalance","Amount":"5","Primary":"Yes")"));
  std::vector<TPacket> got = Received(admin);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("HouseAction", got[0].Value("Command"));
  EXPECT_EQ(rake + M("2"), HouseAccounts->RakeBalance());
  // A packet is walked line by line in the order sent, so this also fixes the order of the
  // members.
  std::vector<std::string> names;
  for (const std::string& line : got[0]) names.emplace_back(LineName(line));
  EXPECT_EQ((std::vector<std::string>{"Command", "Master", "Ring", "Rake", "Tourney", "Fee", "House", "Players"}), names);
  // The amount is checked even for UpdateBalances, which moves no money, so callers must send a
  // valid one such as "0". Action names are case-sensitive.
  const struct {
    TAdminSession* who;
    const char* request;
    const char* message;
  } refusals[] = {
      {admin, R"("Action":"IncFeeBalance","Amount":"abc")", "Amount is invalid: abc"},
      {admin, R"("Action":"UpdateBalances","Amount":"abc")", "Amount is invalid: abc"},
      {admin, R"("Action":"updatebalances","Amount":"0")", "Unknown House Action: updatebalances"},
      {reader, R"("Action":"SetMasterBalance","Amount":"0")", "You do not have write to the House feature"},
  };
  for (const auto& r : refusals) {
    HouseAction(*r.who, Cmd(r.request));
    EXPECT_EQ(r.message, Answer(r.who)) << r.request;
  }
  // Showing and logging the balances need only the read right; SetMasterBalance above was refused
  // to the same session.
  HouseAction(*reader, Cmd(R"("Action":"UpdateBalances","Amount":"0","Primary":"No")"));
  EXPECT_EQ("HouseAction", Received(reader).at(0).Value("Command"));
  HouseAction(*reader, Cmd(R"("Action":"LogBalances","Amount":"0","Primary":"No")"));
  std::vector<TPacket> logged = Received(reader);
  ASSERT_EQ(1u, logged.size());  // the message alone
  std::vector<std::string> audit;
  // Keeps only the balance's name: "Audit|" is 6 characters, and the text is cut at " is ", so
  // amounts left by other tests do not matter. The names end in 2 because "Primary" was "No".
  for (const std::string& e : log.Events())
    if (e.rfind("Audit|", 0) == 0) audit.push_back(e.substr(6, e.find(" is ") - 6));
  EXPECT_EQ((std::vector<std::string>{"Master2 Account balance", "Ring2 Account balance", "Rake2 Account balance",
                                      "Tourney2 Account balance", "Entry Fee2 Account balance", "Total House2 balance",
                                      "Total Player2 balance"}),
            audit);
  // This session is never added to AdminSessions and has no rights set; the handler answers on the
  // object it is given.
  TAdminSession none(nullptr, "A-00000039", "127.0.0.1", "");
  none.SetUserName("Nobody");
  HouseAction(none, Cmd(R"("Action":"UpdateBalances","Amount":"0")"));
  EXPECT_EQ("You do not have access to the House feature", Answer(&none));
}

TEST_F(Commands, LanguageEditCopyAndDelete) {
  // The list is global to the process and may already have been built, so it is built only when
  // empty.
  if (LangVarList.Count() == 0) BuildLangVarList();
  TLangVar* text = LangVarList.FindText("MessageTerminated");
  ASSERT_NE(nullptr, text);
  // An edit is answered by a broadcast to the sessions that have the view open. Without this call
  // the update read below would not reach the reader.
  reader->OpenAllViews();
  // The key is found in any case, and the update gives it back in its own spelling.
  LanguageEdit(*reader, Cmd(R"("Key":"messageterminated","Value":"Bye","Language":"1")"));
  EXPECT_EQ("Bye", text->Value(1, true));
  EXPECT_EQ(R"({"Command":"LanguageUpdate","Keys":["MessageTerminated"],"Values":["Bye"],"Language":1})",
            Raw(reader));
  LanguageEdit(*reader, Cmd(R"("Key":"MessageTerminated","Value":"x","Language":"2")"));
  EXPECT_EQ("You do not have write access to Language 2 column", Answer(reader));

  // Each row passes the checks of the rows before it: a valid source column, then a different
  // destination, then the right to read the source, then the right to write the destination.
  // Column 0 can be read without a right of its own.
  const struct {
    const char* request;
    const char* message;
  } refusals[] = {
      {R"("Source":"x","Destination":"1","Keys":["*"])", "Only items in the Default or Language columns can be copied"},
      {R"("Source":"1","Destination":"1","Keys":["*"])", "Destination column must be different than source column"},
      {R"("Source":"3","Destination":"1","Keys":["*"])", "You do not have access rights to Language 3 column"},
      {R"("Source":"0","Destination":"2","Keys":["*"])", "You do not have write access to Language 2 column"},
  };
  for (const auto& r : refusals) {
    LanguageCopy(*reader, Cmd(r.request));
    EXPECT_EQ(r.message, Answer(reader)) << r.request;
  }
  // A language counts as active only when it is enabled and the server runs, so both are set here.
  // The copy further down works with the language still enabled, once the server is stopped.
  SysVars::Language1->SetsValue("Yes");
  GlobalVar->SetRunning(true);
  LanguageCopy(*admin, Cmd(R"("Source":"0","Destination":"1","Keys":["*"])"));
  EXPECT_EQ("You must take the server offline before copying over active language settings", Answer(admin));
  LanguageDelete(*admin, Cmd(R"("Language":"1","Keys":["*"])"));
  EXPECT_EQ("You must take the server offline before deleting active language settings", Answer(admin));
  GlobalVar->SetRunning(false);
  LanguageCopy(*admin, Cmd(R"("Source":"0","Destination":"1","Keys":["*","x"])"));
  EXPECT_EQ("Bye", text->Value(1, true));  // "*" among others is a key like any
  LanguageCopy(*admin, Cmd(R"("Source":"0","Destination":"1","Keys":["*"])"));
  EXPECT_EQ(text->Value(0, true), text->Value(1, true));
  // The count is of the keys asked for, not of texts removed, so "NoSuchKey" makes it 2. A lone
  // "*" stands for the whole list and counts every item.
  LanguageDelete(*admin, Cmd(R"("Language":"1","Keys":["MessageTerminated","NoSuchKey"])"));
  EXPECT_EQ("Items deleted: 2", Answer(admin));
  EXPECT_EQ("", text->Value(1, true));
  LanguageDelete(*admin, Cmd(R"("Language":"0","Keys":["*"])"));
  EXPECT_EQ("Only items in the Language columns can be deleted", Answer(admin));
  LanguageDelete(*admin, Cmd(R"("Language":"1","Keys":["*"])"));
  EXPECT_EQ("Items deleted: " + std::to_string(LangVarList.Count()), Answer(admin));

  // Init: the columns a console may not read show "?" for every text but the headers.
  Received(reader);
  // The queue was emptied just above because the reader's open view also collected the updates
  // from the copies and deletions.
  LanguageInit(*reader, TPacket());
  TPacket init = Received(reader).at(0);
  EXPECT_EQ(std::to_string(LangVarList.Count()), init.Value("Count"));
  EXPECT_EQ(R"(["No","Yes","No","No","No","No"])", init.Value("Enable"));
  std::vector<std::string> keys = ParseJsonArray(init.Value("Key")), col3 = ParseJsonArray(init.Value("Value3"));
  ASSERT_EQ(keys.size(), col3.size());
  // A header has an empty key. The check goes both ways: headers must not be masked, and every
  // other row must be, since the reader has no lang3 right.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].empty(), col3[i] != "?") << keys[i];
}

TEST_F(Commands, LogViewsGiveTheListByRight) {
  // Without the right, the view still opens and gets an empty list instead of a refusal.
  ErrorLogInit(*reader, TPacket());
  EXPECT_EQ(R"({"Command":"ErrorLogInit","Count":0,"Log":[]})", Raw(reader));
  EXPECT_TRUE(reader->ErrorsOk);
  reader->ErrorLogAdd("line");  // no "logError": the gate drops it
  EXPECT_TRUE(Received(reader).empty());
}

TEST_F(Commands, BlacklistAndEmailListEditors) {
  reader->OpenAllViews();
  admin->OpenAllViews();
  BlacklistAction(*reader, Cmd(R"("Action":"Add","Player":"x")"));
  EXPECT_EQ("You do not have write access to the Blacklist feature", Answer(reader));
  // Makes one entry for each name, and a Match left out becomes "Any". Each entry is sent as an
  // update of its own, hence two packets.
  BlacklistAction(*admin, Cmd(R"("Action":"AddAccounts","Accounts":["Ann","Bob"],"Note":"spam")"));
  std::vector<TPacket> adds = Received(admin);
  ASSERT_EQ(2u, adds.size());
  EXPECT_EQ("Add", adds[0].Value("Action"));
  EXPECT_EQ("Ann", adds[0].Value("Player"));
  EXPECT_EQ("Any", adds[0].Value("Match"));
  EXPECT_EQ(2u, Received(reader).size());  // read right: the same packets
  // The ID is made by the command, so the test can learn it only from the update.
  const std::string annID = adds[0].Value("ID");
  BlacklistAction(*admin, Cmd(R"("Action":"Edit","BLID":"nope","Player":"Cy")"));
  EXPECT_EQ("Blacklist entry not found for ID \"nope\"", Answer(admin));
  // The known ID is removed although the other is not found: first comes the "Del" update, then
  // the message about "gone".
  BlacklistAction(*admin, Cmd(R"("Action":"Remove","BLIDs":[")" + annID + R"(","gone"])"));
  std::vector<TPacket> del = Received(admin);
  ASSERT_EQ(2u, del.size());
  EXPECT_EQ("Del", del[0].Value("Action"));
  EXPECT_EQ("Blacklist entry not found for ID \"gone\"", ParseJsonArray(del[1].Value("Message")).at(0));
  BlacklistInit(*admin, TPacket());
  EXPECT_EQ(R"(["Bob"])", Received(admin).at(0).Value("Player"));
  TAdminSession blind(nullptr, "A-00000038", "127.0.0.1", "");
  blind.SetUserName("Nobody");
  // With no right at all, the answer has the same columns, all empty, and no message.
  BlacklistInit(blind, TPacket());
  EXPECT_EQ(R"({"Command":"BlacklistInit","ID":[],"Date":[],"Player":[],"IP":[],"PC":[],"Match":[],"Note":[]})",
            Raw(&blind));

  // Addresses are stored sorted, and list names are compared without regard to case, so "news"
  // below collides with "News".
  EMailListsAction(*admin, Cmd(R"("Action":"Add","Name":"News","List":["b@x.org","a@x.org"])"));
  EXPECT_EQ(R"({"Command":"EMailListsUpdate","Name":"News","Action":"Add","List":["a@x.org","b@x.org"]})", Raw(admin));
  EMailListsAction(*admin, Cmd(R"("Action":"Add","Name":"news","List":[])"));
  EXPECT_EQ("Error: EMail list \"news\" already exists", Answer(admin));  // and no broadcast
  EMailListsAction(*admin, Cmd(R"("Action":"Ref","Name":"Old","List":[])"));
  EXPECT_EQ("Error: EMail list \"Old\" not found", Answer(admin));
  EMailListsInit(*admin, TPacket());
  EXPECT_EQ(R"({"Command":"EMailListsInit","Names":["News"],"List0":["a@x.org","b@x.org"]})",
            Raw(admin));
  EMailListsSend(*reader, Cmd(R"("To":"a@x.org")"));
  EXPECT_EQ("You do not have access to account email addresses", Answer(reader));
}

TEST_F(Commands, MailingToAListStopsAtTheFirstFailure) {
  CapturedLog log;
  TempDir certs;
  SmtpSink sink(SmtpSink::Mode::Plain, certs.path());
  sink.RejectRecipient("b@x.org");
  const std::string host = SysVars::SMTPHost->sValue(), port = SysVars::SMTPPort->sValue(),
                    from = SysVars::SMTPFrom->sValue();
  SysVars::SMTPHost->SetsValue("127.0.0.1");
  SysVars::SMTPPort->SetsValue(std::to_string(sink.Port()));
  SysVars::SMTPFrom->SetsValue("room@cardhall.test");
  EMailListsSend(*admin, Cmd(R"("Separate":"Yes","To":"a@x.org, b@x.org, c@x.org","Subject":"News","Body":"Hello")"));
  const std::string answer = Answer(admin);
  // Only the start is compared, since the text after "Error: " depends on the mail server's reply.
  EXPECT_EQ(0u, answer.rfind("Emails sent: 1\nError: ", 0)) << answer;
  ASSERT_EQ(1u, sink.Messages().size());
  EXPECT_EQ(std::vector<std::string>{"a@x.org"}, sink.Messages()[0].Rcpts);
  // Sent together, To and CC make one mail, so the count is 1 for two recipients.
  EMailListsSend(*admin, Cmd(R"("Separate":"No","To":"a@x.org","CC":"c@x.org","Subject":"News","Body":"Hello")"));
  EXPECT_EQ("Emails sent: 1", Answer(admin));
  SysVars::SMTPHost->SetsValue(host);
  SysVars::SMTPPort->SetsValue(port);
  SysVars::SMTPFrom->SetsValue(from);
}

}  // namespace

namespace {

// The folder browser's rows as "name size" texts, and its Path, from the last SystemBrowse sent.
struct Listing {
  std::string Path, Select;
  std::vector<std::string> Rows;
};
Listing LastListing(TAdminSession* s) {
  Listing out;
  for (std::string t = s->QueueNext(); !t.empty(); t = s->QueueNext()) {
    TPacket p = ParseJsonObject(t);
    // Later listings overwrite earlier ones, so the last one queued is returned; with none, the
    // Listing stays empty and the path checks fail.
    if (p.Value("Command") != "SystemBrowse") continue;
    out = Listing{p.Value("Path"), p.Value("Select"), {}};
    const std::vector<std::string> names = ParseJsonArray(p.Value("Name")), sizes = ParseJsonArray(p.Value("Size"));
    for (size_t i = 0; i < names.size() && i < sizes.size(); ++i) out.Rows.push_back(names[i] + " " + sizes[i]);
  }
  return out;
}

}  // namespace

TEST_F(Commands, FolderBrowsingAndDownloadsStayInTheDataFolderThroughLinksAndAKeyServesOnce) {
  TempDir dir;
  const std::string data = dir.Path("data/");
  // A destructor puts the folder back, so it is restored even when an ASSERT leaves the test
  // early.
  struct Restore {
    std::string Folder = GlobalVar->DataFolder();
    ~Restore() { GlobalVar->SetDataFolder(Folder); }
  } restore;
  ASSERT_EQ(0, ::system(("mkdir -p '" + data + "Logs' '" + dir.Path("outside") + "'").c_str()));
  WriteFileBytes(data + "Accounts.db", "x");
  WriteFileBytes(dir.Path("outside/secret.txt"), "secret");
  // Two links lead out of the data folder, one to a folder and one to a file. Both appear in the
  // listing; the tests below are about what happens when they are followed.
  ASSERT_EQ(0, ::symlink(dir.Path("outside").c_str(), (data + "Away").c_str()));
  ASSERT_EQ(0, ::symlink(dir.Path("outside/secret.txt").c_str(), (data + "secret.txt").c_str()));
  GlobalVar->SetDataFolder(data);
  TAdminSession* local = AddSession("A-00000033", "Dora", R"({"sysDataFolder":"ReadOnly","sysDownload":"ReadOnly"})");

  // At the data folder itself: no way up; one level down: the root and parent rows.
  SystemBrowseStart(*local, Cmd(R"("Title":"Pick","Type":"File","Path":"/")"));
  // The path "/" was asked for, but a session held to the data folder gets that folder. Folders
  // come before files, and a link shows its target's size: 6 for "secret".
  Listing top = LastListing(local);
  EXPECT_EQ(data, top.Path);
  EXPECT_EQ((std::vector<std::string>{"Away <folder>", "Logs <folder>", "Accounts.db 1", "secret.txt 6"}), top.Rows);
  SystemEditBrowse(*local, Cmd(R"("Type":"Folder","Path":)" + JsonQuote(data) + R"(,"Name":"Logs")"));
  Listing logs = LastListing(local);
  EXPECT_EQ(data + "Logs/", logs.Path);
  EXPECT_EQ(".." , logs.Select);
  EXPECT_EQ((std::vector<std::string>{"/ <root>", ".. <parent>"}), logs.Rows);
  // Up, to the root, into a link that leads out, or with a climbing name: back at the data folder.
  for (const char* name : {"..", "/", "Away"}) {
    SystemEditBrowse(*local, Cmd(R"("Type":"File","Path":)" + JsonQuote(data) + R"(,"Name":")" + name + "\""));
    EXPECT_EQ(data, LastListing(local).Path) << name;
  }
  // Going up selects the folder just left, so the list opens at "Logs".
  SystemEditBrowse(*local, Cmd(R"("Type":"File","Path":)" + JsonQuote(data + "Logs/") + R"(,"Name":"..")"));
  Listing up = LastListing(local);
  EXPECT_EQ(data, up.Path);
  EXPECT_EQ("Logs", up.Select);
  // The administrator with every folder goes through the link and up past the data folder.
  SystemEditBrowse(*admin, Cmd(R"("Type":"File","Path":)" + JsonQuote(data) + R"(,"Name":"Away")"));
  EXPECT_EQ(dir.Path("outside/"), LastListing(admin).Path);
  // Up from "/" leads to the list of drives, which has an empty path and, here, one row.
  SystemEditBrowse(*admin, Cmd(R"("Type":"File","Path":"/","Name":"..")"));
  Listing roots = LastListing(admin);
  EXPECT_EQ("", roots.Path);
  EXPECT_EQ((std::vector<std::string>{"/ <drive>"}), roots.Rows);

  // Downloads: a file in the data folder, never one a link leads out to (silently), nor a path
  // that climbs; the key is good for one fetch.
  auto download = [&](TAdminSession* s, const std::string& path, const std::string& name) {
    // Returns an empty text when no download was prepared, which is how the refusals below are
    // recognised.
    SystemBrowseDownload(*s, Cmd(R"("Path":)" + JsonQuote(path) + R"(,"Name":)" + JsonQuote(name)));
    std::string href;
    for (const TPacket& p : Received(s))
      if (p.Value("Command") == "SystemBrowseDownload") href = p.Value("HRef");
    return href;
  };
  EXPECT_EQ("", download(local, data, "secret.txt"));
  EXPECT_EQ("", download(local, data + "Away/", "secret.txt"));
  EXPECT_EQ("", download(local, data + "Logs/../", "Accounts.db"));
  EXPECT_NE("", download(admin, data, "secret.txt"));
  const std::string href = download(local, data, "Accounts.db");
  ASSERT_EQ(0u, href.rfind("AdminDownload?Key=", 0));
  // "AdminDownload?Key=" is 18 characters long; what follows is the key.
  const std::string key = href.substr(18);
  std::string file;
  // A wrong key must not use up the pending one: the right key still works on the next line.
  EXPECT_FALSE(local->TakeDownload("X" + key.substr(1), file));
  EXPECT_TRUE(local->TakeDownload(key, file));
  EXPECT_EQ(data + "Accounts.db", file);
  EXPECT_FALSE(local->TakeDownload(key, file)) << "a key serves one fetch";
}
