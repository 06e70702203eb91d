// The account handlers of the player session with real stores and a mail server of the test's
// own: new accounts with their refusals in order, account changes, validation and reset codes
// (and their limits), permissions, tickets, notes, client settings and the player search.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "accounts/TAccountData.h"
#include "base/PasswordHash.h"
#include "log/TCallbackManager.h"
#include "net/TInvalidLogins.h"
#include "sessions/AccountFixture.h"
#include "sessions/PlayerPackets.h"
#include "settings/ChatFilter.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/SmtpSink.h"

namespace {

// 8 upper-case hexadecimal digits.
bool IsHex8(const std::string& s) {
  // The length is checked first, so an empty or over-long string fails before the loop. Lower-case
  // digits fail too: "0123abcd" is refused and "0123ABCD" passes.
  if (s.size() != 8) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Eight hexadecimal digits, a dash and 64 more make a hash the handlers accept as well-formed. The
// tests compare it unchanged with what the account holds, and "12345678-short" shows a shape that
// is refused.
const std::string kHash = "0A1B2C3D-" + std::string(64, 'E');

// Adds a mail sink and the site settings to the loaded stores. The sink is a member, so it already
// listens when SetUp asks for its port. Tests that need validation, callbacks or password recovery
// switch them on themselves.
class AccountHandlers : public AccountFixture {
 protected:
  void SetUp() override {
    // The base fixture loads Accounts.db and PlayerData.db with its own assertions, and the
    // settings below are laid over that state.
    AccountFixture::SetUp();
    SysVars::SiteName->SetsValue("Hall");
    SysVars::SMTPHost->SetsValue("127.0.0.1");
    SysVars::SMTPFrom->SetsValue("site@hall.test");
    // The port comes from the running sink, so mail the handlers send over loopback ends up in
    // sink_.Messages().
    SysVars::SMTPPort->SetiValue(sink_.Port());
    // This amount is what the first test expects on a new account, taken from the house rather
    // than created.
    SysVars::BalanceStarting->SetsValue("1000");
  }
  TPacket NewAccount(const std::string& player, const std::string& email = "",
                     const std::string& hash = kHash) {
    return In("NewAccount", {{"Player", player},
                             {"RealName", "Real " + player},
                             {"Hash", hash},
                             {"Location", "Town"},
                             {"Email", email.empty() ? player + "@example.test" : email},
                             {"Avatar", "3"},
                             {"Gender", "female"}});
  }
  // dir_ belongs to the base class, so it is built before the sink and destroyed after it, and the
  // path stays valid for the sink's whole life.
  SmtpSink sink_{SmtpSink::Mode::Plain, dir_.path()};
};

}  // namespace

TEST_F(AccountHandlers, ANewAccountIsCreatedFundedFromTheHouseAndStored) {
  TPlayerSession* s = AddSession("S1", "", 0);
  // Both totals are taken before the request. StoredTotal waits for the writer first, so the
  // figure read from the file is not a half-written one.
  const TMoney before = MemoryTotal(true), storedBefore = StoredTotal(true);
  s->ProcessNewAccount(NewAccount("alice"));
  std::vector<TPacket> a = Answers(s);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].Value("Command"), "ValidateAccount");
  // The first packet carries the command and nothing else; the text for the player follows in the
  // second.
  EXPECT_EQ(a[0].size(), 1u);
  EXPECT_EQ(a[1].Value("Command"), "Message");
  EXPECT_EQ(a[1].Value("Text"), "New account has been created for alice");
  DXHold<TAccountData> alice(AccountList->GetKeyObject("alice"));
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->Balance(), TMoney::FromUnits(1000));
  EXPECT_EQ(alice->PasswordHash(), kHash);
  EXPECT_EQ(alice->Gender(), "Female");
  EXPECT_EQ(alice->Avatar(), 3);
  EXPECT_EQ(alice->ValCode(), "");
  // The starting 1000 leaves the house and arrives at alice, so the sum over players and house
  // must not move. The next check asks the same of the stored file, where a move written on one
  // side only would show up.
  EXPECT_EQ(MemoryTotal(true), before);
  EXPECT_EQ(StoredTotal(true), storedBefore);
  EXPECT_EQ(ReadTextPairs(dir_.Path("Accounts.db"), "SELECT Player, Email FROM Players")["alice"], "alice@example.test");
  // SetUp emptied the notice queue, so what is drained here was queued during this test. The
  // search looks for one entry and tolerates others.
  const std::vector<std::string> notices = DrainNotices();
  EXPECT_NE(std::find(notices.begin(), notices.end(), "Add=alice"), notices.end());
  bool logged = false;
  for (const std::string& e : log_.Events()) logged = logged || e == "Account|New account created for alice";
  EXPECT_TRUE(logged);
  EXPECT_EQ(sink_.Connections(), 0) << "no mail without ValidateEmails";
  // Another case of the same name is taken.
  s->ProcessNewAccount(NewAccount("ALICE", "other@example.test"));
  // The name is refused although the address is a fresh one, so the clash can come only from the
  // name, compared without regard to case.
  EXPECT_EQ(OnlyText(s), "Player name already taken: ALICE");
  // Over-long texts are cut, a custom field only kept when the site names it, an avatar that is
  // no number is -1, and a line break after the address is trimmed away.
  SysVars::CustomField2->SetsValue("Club");
  TPacket longer = NewAccount("bob", "bob@example.test\r\n");
  longer.SetValue("RealName", std::string(80, 'r'));
  longer.SetValue("Location", std::string(80, 'l'));
  // The text starts with a digit, so a parser that stops at the first odd character would give 1.
  // The whole value has to be a number, hence the -1 expected below.
  longer.SetValue("Avatar", "1e9");
  longer.push_back("Custom1=" + std::string(10, 'a'));
  longer.push_back("Custom2=" + std::string(150, 'c'));
  s->ProcessNewAccount(longer);
  EXPECT_EQ(Answers(s).size(), 2u);
  DXHold<TAccountData> bob(AccountList->GetKeyObject("bob"));
  ASSERT_TRUE(bob);
  // Of the 80 letters sent, 50 remain, and the same holds for the location. A custom field has a
  // longer limit: 150 letters become 100.
  EXPECT_EQ(bob->RealName(), std::string(50, 'r'));
  EXPECT_EQ(bob->Location(), std::string(50, 'l'));
  EXPECT_EQ(bob->Avatar(), -1);
  EXPECT_EQ(bob->Custom1(), "");
  EXPECT_EQ(bob->Custom2(), std::string(100, 'c'));
  EXPECT_EQ(bob->Email(), "bob@example.test");
}

TEST_F(AccountHandlers, NewAccountRefusalsComeInTheirOrder) {
  // The filter term is matched inside words and in other case: "darnit", "Darn It" and "darnville"
  // are all refused further down.
  SysVars::ChatFilter->SetsValue(NormalizeFilterList("darn"));
  // With zero units no money moves. The address is replaced so that the e-mail clash and the name
  // clash can be provoked separately.
  Funded("taken", 0)->SetEmail("used@example.test");
  Funded("mallory", 0);
  // Many rows break several rules at once, and the expected text tells which check runs first. For
  // example "ab" with the address "bad" and no hash breaks three rules, and the name length must
  // win. Moving a check in the handler changes the answer of such a row.
  struct Case {
    const char* what;
    TPacket packet;
    std::string expected;
  } cases[] = {
      {"short name first", NewAccount("ab", "bad", ""), "Player name must from 3 to 12 characters in length"},
      {"long name", NewAccount("abcdefghijklm"), "Player name must from 3 to 12 characters in length"},
      {"characters before the hash", NewAccount("a b c", "bad", ""),
       "Player name may only contain letters, numbers, dashes, and underscores"},
      {"reserved", NewAccount("DEALER"), "DEALER is a reserved player name"},
      {"no hash before the e-mail", NewAccount("bob", "bad", ""), "Password hash cannot be blank"},
      {"a malformed hash counts as none", NewAccount("bob", "bad", "not-a-hash"), "Password hash cannot be blank"},
      {"e-mail length", NewAccount("bob", std::string(250, 'a') + "@x.test"),
       "Email address cannot exceed 254 characters in length"},
      {"e-mail form", NewAccount("bob", "bob@nowhere"), "Email address is invalid or incomplete"},
      {"e-mail with a line inside", NewAccount("bob", "bob@example.test\nBcc: x@y.test"),
       "Email address is invalid or incomplete"},
      {"profane name", NewAccount("darnit"),
       "Player name contains a term in our profanity filter. Please select a different name."},
      {"e-mail in use", NewAccount("bob", "USED@example.test"),
       "Email address USED@example.test is already associated with another account."},
      {"name in use", NewAccount("Taken"), "Player name already taken: Taken"},
      // Look-alikes are taken by the player they pose as.
      {"a Cyrillic a", NewAccount("t\u0430ken", "t@example.test"), "Player name already taken: taken"},
      {"rn for m", NewAccount("rnallory"), "Player name already taken: mallory"},
      {"a capital I for l in other case", NewAccount("MAIIORY"), "Player name already taken: mallory"},
  };
  TPlayerSession* s = AddSession("S1", "", 0);
  // One session serves all rows, so a refusal must leave it able to ask again, with exactly one
  // answer queued each time.
  for (Case& c : cases) {
    s->ProcessNewAccount(c.packet);
    std::vector<TPacket> a = Answers(s);
    ASSERT_EQ(a.size(), 1u) << c.what << (a.empty() ? "" : a.back().Json());
    EXPECT_EQ(a[0].Value("Command"), "Login") << c.what;
    EXPECT_EQ(a[0].Value("Status"), "Error") << c.what;
    EXPECT_EQ(a[0].Value("Text"), c.expected) << c.what;
  }
  // The other fields are valid here, so the request gets past the earlier checks and the filter on
  // this field is what answers.
  TPacket realName = NewAccount("bob");
  realName.SetValue("RealName", "Darn It");
  s->ProcessNewAccount(realName);
  EXPECT_EQ(OnlyText(s), "Real Name contains a term in our profanity filter. Please select a different name.");
  TPacket location = NewAccount("bob");
  location.SetValue("Location", "darnville");
  s->ProcessNewAccount(location);
  EXPECT_EQ(OnlyText(s), "Location contains a term in our profanity filter. Please select a different location.");
  // The switch and the login come before everything.
  TPlayerSession* logged = AddSession("S2", "carol", 0);
  // This packet has a bad name, address and hash, so the answer shows that the login check runs
  // before any of them.
  logged->ProcessNewAccount(NewAccount("ab", "bad", ""));
  EXPECT_EQ(OnlyText(logged), "Already logged in as carol");
  SysVars::AllowNewAccounts->SetbValue(false);
  // The session is still logged in as carol, so this text proves that the switch is tested even
  // before the login.
  logged->ProcessNewAccount(NewAccount("ab", "bad", ""));
  EXPECT_EQ(OnlyText(logged), "This site is not currently accepting new players");
  // Just "taken" and "mallory" are in the list: no refused request left an account behind. The
  // carol session adds none, as it was opened without an account.
  EXPECT_EQ(AccountList->Count(), 2);
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(AccountHandlers, WithValidationANewAccountGetsItsCodeByMailAndTheCallbackIsQueued) {
  SysVars::ValidateEmails->SetbValue(true);
  SysVars::CallbackEnable->SetbValue(true);
  SysVars::CallbackNewAccount->SetbValue(true);
  SysVars::CallbackURL->SetsValue("http://127.0.0.1:9/");
  std::string record;
  // Records left in the callback queue would be read in place of alice's below, so the queue is
  // emptied first.
  while (CallbackManager->QueueNext(record)) {
  }
  TPlayerSession* s = AddSession("S1", "", 0);
  s->ProcessNewAccount(NewAccount("alice"));
  std::vector<TPacket> a = Answers(s);
  // The two answers of a plain creation come first, and the notice about the code is added as a
  // third.
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[2].Value("Text"),
            "A validation code has been sent and must be entered in the login dialog to validate your account.");
  DXHold<TAccountData> alice(AccountList->GetKeyObject("alice"));
  const std::string code = alice->ValCode();
  EXPECT_TRUE(IsHex8(code)) << code;
  // There is no wait here: the test relies on the mail having reached the sink by the time the
  // handler returns.
  ASSERT_EQ(sink_.Messages().size(), 1u);
  const SmtpSink::Message m = sink_.Messages()[0];
  EXPECT_EQ(m.Rcpts, std::vector<std::string>{"alice@example.test"});
  EXPECT_NE(m.Data.find("Subject: Hall - alice Account Validation\r\n"), std::string::npos);
  EXPECT_NE(m.Data.find("Enter validation code " + code + " on the Login dialog to activate your account."),
            std::string::npos);
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  // The time differs from run to run, so the record is compared only up to that field. Fields are
  // separated by carriage returns.
  EXPECT_EQ(record.substr(0, record.find("\rTime=")), "Event=NewAccount\rPlayer=alice\rSource=Client");
  SysVars::CallbackURL->SetsValue("");
}

TEST_F(AccountHandlers, AFailedMailLeavesTheAccountAndItsCodeAndSaysSo) {
  SysVars::ValidateEmails->SetbValue(true);
  // With the sink stopped the handler finds no mail server at the configured port, which makes the
  // sending fail.
  sink_.Stop();
  TPlayerSession* s = AddSession("S1", "", 0);
  s->ProcessNewAccount(NewAccount("alice"));
  std::vector<TPacket> a = Answers(s);
  // The account is not rolled back when the mail fails. The player still gets the creation
  // message, and the failure comes after it.
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[1].Value("Text"), "New account has been created for alice");
  EXPECT_EQ(a[2].Value("Text"), "An error occurred attempting to send the validation code");
  DXHold<TAccountData> alice(AccountList->GetKeyObject("alice"));
  ASSERT_TRUE(alice);
  // The code stays on the account, so it can still be mailed by a later resend request.
  EXPECT_EQ(alice->ValCode().size(), 8u);
  ASSERT_EQ(log_.Errors().size(), 1u);
  // rfind with position 0 matches only at the start of the text. The part inside the brackets is
  // left unchecked, since it depends on how the connection failed.
  EXPECT_EQ(log_.Errors()[0].rfind("Email failure (", 0), 0u) << log_.Errors()[0];
  EXPECT_NE(log_.Errors()[0].find(") sending validation code to alice at alice@example.test"), std::string::npos);
  // A bad mail setting is a failure too, never "sent".
  sink_.Stop();
  SysVars::SMTPHost->SetsValue("");
  s->ProcessNewAccount(NewAccount("bob"));
  a = Answers(s);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[2].Value("Text"), "An error occurred attempting to send the validation code");
}

TEST_F(AccountHandlers, ChangeAccountKeepsOrReplacesThePasswordAndRevalidatesANewAddress) {
  TAccountData* alice = Funded("alice", 0);
  // Funded sets no password, so a known hash is stored here to make "kept" and "replaced"
  // distinguishable.
  alice->SetPasswordHash(kHash);
  TPlayerSession* s = AddSession("S1", "alice", 0);
  // An empty hash leaves the field out of the packet altogether, which means "keep the password";
  // a field that is present but malformed is an error. The other values are untidy on purpose:
  // padding around the name, an avatar that is no number and a gender that is not on offer.
  auto change = [](const std::string& email, const std::string& hash) {
    std::vector<std::pair<std::string, std::string>> f = {
        {"RealName", "  Alice A  "}, {"Location", "Here"}, {"Email", email}, {"Avatar", "x"}, {"Gender", "<b>odd"}};
    if (!hash.empty()) f.push_back({"Hash", hash});
    return In("ChangeAccount", f);
  };
  // Same address in another case, no hash: password kept, no code.
  SysVars::ValidateEmails->SetbValue(true);
  // The address counts as unchanged when it differs in case only, so no code is made, yet the new
  // spelling is stored.
  s->ProcessChangeAccount(change("ALICE@example.test", ""));
  std::vector<TPacket> a = Answers(s);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].Value("Command"), "ValidateAccount");
  EXPECT_EQ(a[1].Value("Text"),
            "Your account information has been updated and will take effect on your next login.");
  EXPECT_EQ(alice->PasswordHash(), kHash);
  EXPECT_EQ(alice->RealName(), "Alice A");
  EXPECT_EQ(alice->Email(), "ALICE@example.test");
  EXPECT_EQ(alice->Gender(), "Unspecified");
  EXPECT_EQ(alice->Avatar(), -1);
  EXPECT_EQ(alice->ValCode(), "");
  EXPECT_EQ(sink_.Connections(), 0);
  // The whole list is compared, so exactly one notice may be queued for the change. Reading it
  // also empties the queue.
  EXPECT_EQ(DrainNotices(), std::vector<std::string>{"Ref=alice"});
  // A malformed hash is refused; nothing changes.
  s->ProcessChangeAccount(change("new@example.test", "12345678-short"));
  EXPECT_EQ(OnlyText(s), "Password hash cannot be blank");
  EXPECT_EQ(alice->Email(), "ALICE@example.test");
  // A new address and a new hash: a new code is mailed to the new address.
  const std::string hash2 = NewPasswordHash("secret");
  s->ProcessChangeAccount(change("new@example.test", hash2));
  a = Answers(s);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1].Value("Text"),
            "Because your email address has changed, a new validation code has been sent to new@example.test");
  EXPECT_EQ(alice->PasswordHash(), hash2);
  // Earlier steps made no connection to the sink, so the first message to arrive belongs to this
  // change.
  ASSERT_TRUE(sink_.WaitMessages(1));
  EXPECT_EQ(sink_.Messages()[0].Rcpts, std::vector<std::string>{"new@example.test"});
  EXPECT_NE(sink_.Messages()[0].Data.find("Enter the validation code " + alice->ValCode()), std::string::npos);
  // Not logged in: nothing at all; switched off: the message.
  TPlayerSession* lurker = AddSession("S2", "", 0);
  lurker->ProcessChangeAccount(change("x@example.test", ""));
  EXPECT_TRUE(Drain(lurker).empty());
  SysVars::AllowAccountChanges->SetbValue(false);
  s->ProcessChangeAccount(change("x@example.test", ""));
  EXPECT_EQ(OnlyText(s), "Account changes are currently disabled");
}

TEST_F(AccountHandlers, ResetAndResendMailCodesAtMostOncePerMinutePerAccount) {
  TPlayerSession* s = AddSession("S1", "", 0);
  s->ProcessResetPassword(In("ResetPassword", {{"Player", "alice"}}));
  EXPECT_EQ(OnlyText(s), "Password resets are currently disabled");
  // Resending is refused here with both features off. Once AllowPasswordRecovery is on, it gets
  // past this refusal without ValidateEmails being set in this test.
  s->ProcessResendValCode(In("ResendValCode", {{"Player", "alice"}}));
  EXPECT_EQ(OnlyText(s), "Account validation is currently disabled");
  SysVars::AllowPasswordRecovery->SetbValue(true);
  // The unknown name is echoed with its angle brackets escaped, so it shows as text and not as
  // markup.
  s->ProcessResetPassword(In("ResetPassword", {{"Player", "<b>nobody"}}));
  EXPECT_EQ(OnlyText(s), "Unknown player: &lt;b&gt;nobody");
  // The account is stored as "Alice" while the requests say "alice" and "ALICE". Lookup ignores
  // case, and the log line at the end uses the stored spelling.
  TAccountData* alice = Funded("Alice", 0);
  s->ProcessResendValCode(In("ResendValCode", {{"Player", "alice"}}));
  EXPECT_EQ(OnlyText(s), "No validation is pending for this account.");
  // A fixed code shows that a resend mails the pending code again instead of making a new one.
  alice->SetValCode("0123ABCD");
  s->ProcessResendValCode(In("ResendValCode", {{"Player", "ALICE"}}));
  EXPECT_EQ(OnlyText(s),
            "A validation code has been sent and must be entered in the login dialog to validate your account.");
  ASSERT_EQ(sink_.Messages().size(), 1u);
  EXPECT_NE(sink_.Messages()[0].Data.find("Enter validation code 0123ABCD"), std::string::npos);
  // Within the minute: no second mail, and the pending code stays.
  s->ProcessResendValCode(In("ResendValCode", {{"Player", "alice"}}));
  EXPECT_EQ(OnlyText(s), "An error occurred attempting to send the validation code");
  // The reset is held back by the mail the resend sent: both kinds of request share one time limit
  // per account. The pending code must not be replaced, or the player would hold a mailed code
  // that no longer works.
  s->ProcessResetPassword(In("ResetPassword", {{"Player", "alice"}}));
  EXPECT_EQ(OnlyText(s), "An error occurred attempting to send the validation code");
  EXPECT_EQ(alice->ValCode(), "0123ABCD");
  EXPECT_EQ(sink_.Messages().size(), 1u);
  // A minute later the reset replaces the pending code with a "P" code.
  ResetCodeMailTimes();
  s->ProcessResetPassword(In("ResetPassword", {{"Player", "alice"}}));
  EXPECT_EQ(OnlyText(s),
            "A validation code has been sent and must be entered in the login dialog to change your password.");
  // "P" and eight hexadecimal digits make nine characters, which sets a reset code apart from the
  // eight of a validation code.
  EXPECT_TRUE(alice->ValCode().size() == 9 && alice->ValCode()[0] == 'P' && IsHex8(alice->ValCode().substr(1)))
      << alice->ValCode();
  ASSERT_EQ(sink_.Messages().size(), 2u);
  EXPECT_NE(sink_.Messages()[1].Data.find("Subject: Hall - Password Reset\r\n"), std::string::npos);
  EXPECT_NE(sink_.Messages()[1].Data.find("Enter validation code " + alice->ValCode() +
                                           " on the Login dialog to reset your password."),
            std::string::npos);
  bool logged = false;
  for (const std::string& e : log_.Events())
    logged = logged || e == "Account|Password change code emailed to Alice at Alice@example.test";
  EXPECT_TRUE(logged);
}

TEST_F(AccountHandlers, CodeRequestsCountInTheFailedPasswordThrottle) {
  SysVars::AllowPasswordRecovery->SetbValue(true);
  SysVars::BadPasswordMax->SetiValue(3);
  Funded("alice", 0);
  // Another address than the other tests' sessions, so the shared throttle starts empty for it.
  auto* s = new TPlayerSession(nullptr, "S9", "10.9.9.9", "");
  ASSERT_TRUE(PlayerSessions->AddKeyObject("S9", s));
  // The names differ on purpose: the count belongs to the address, so trying another name each
  // time does not avoid it. The third miss reaches the maximum of 3.
  for (int i = 0; i < 3; ++i) {
    s->ProcessResetPassword(In("ResetPassword", {{"Player", "nobody" + std::to_string(i)}}));
    EXPECT_EQ(OnlyText(s), "Unknown player: nobody" + std::to_string(i));
  }
  EXPECT_TRUE(InvalidLogins->IsBlocked("10.9.9.9"));
  // This account exists and has had no mail yet, so the refusal comes from the blocked address and
  // not from the once-a-minute limit. The text is the same as for a failed mail.
  s->ProcessResetPassword(In("ResetPassword", {{"Player", "alice"}}));
  EXPECT_EQ(OnlyText(s), "An error occurred attempting to send the validation code");
  EXPECT_EQ(sink_.Connections(), 0);
  SysVars::BadPasswordMax->SetiValue(0);
}

TEST_F(AccountHandlers, PermissionsAndTicketsDialogs) {
  SysVars::PermissionsMenu->SetbValue(true);
  SysVars::TicketsMenu->SetbValue(true);
  // Without this setting the repeated "A" given below might not be kept, and the count in "A(2)"
  // depends on it.
  SysVars::AllowDupeTickets->SetbValue(true);
  TAccountData* alice = Funded("alice", 0);
  TPlayerSession* s = AddSession("S1", "alice", 0);
  s->ProcessPermissions({});
  std::vector<TPacket> a = Answers(s);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].Value("Title"), "Your Permissions");
  EXPECT_EQ(a[0].Value("Text"), "There are currently no permissions assigned to your account");
  alice->SetPermissions("Vip, Chat");
  alice->SetTickets("B, A, A");
  // Assigned as "Vip, Chat" and shown as "Chat, Vip": the dialog lists the names sorted, not in
  // the order they were given.
  s->ProcessPermissions({});
  EXPECT_EQ(OnlyText(s), "Chat, Vip");
  s->ProcessTickets({});
  a = Answers(s);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].Value("Title"), "Your Tournament Tickets");
  EXPECT_EQ(a[0].Value("Text"), "A(2), B");
  // With the menu off the request is dropped without any reply, unlike the switched-off account
  // changes, which answer with a message.
  SysVars::TicketsMenu->SetbValue(false);
  s->ProcessTickets({});
  EXPECT_TRUE(Drain(s).empty());
}

TEST(TicketsSummary, CountsRepeatedTokensInCaseSensitiveOrder) {
  EXPECT_EQ(TicketsSummary(""), "");
  EXPECT_EQ(TicketsSummary("A, A, B, C, C, C"), "A(2), B, C(3)");
  // Capitals sort before small letters, so "B" comes ahead of "a", and "B" and "b" are counted as
  // different tickets.
  EXPECT_EQ(TicketsSummary("b, B, a"), "B, a, b");
}

TEST_F(AccountHandlers, NotesAreCheckedCutAndTheLabelsRowIsKeptWhole) {
  Funded("alice", 0);
  Funded("bob", 0);
  TPlayerSession* s = AddSession("S1", "alice", 0);
  // Three values are out of range at once: colour "11" is stored as "0", chat "no" as "Yes"
  // because "No" is matched exactly, and the note of 300 letters is cut to 250.
  s->ProcessPlayerNote(In("PlayerNote", {{"Subject", "bob"}, {"Color", "11"}, {"Chat", "no"},
                                         {"Note", std::string(300, 'n')}}));
  // No account is called ghost, so this note is dropped; the count of 3 rows below would be 4
  // otherwise.
  s->ProcessPlayerNote(In("PlayerNote", {{"Subject", "ghost"}, {"Color", "2"}, {"Note", "x"}}));
  Funded("cat", 0);
  s->ProcessPlayerNote(In("PlayerNote", {{"Subject", "cat"}, {"Color", "abc"}, {"Chat", "No"}, {"Note", "sly"}}));
  std::string labels = "[";
  // Eleven labels of 20 letters, each with two quotes, give 242 characters; ten commas and two
  // brackets bring the row to 254.
  for (int i = 0; i < 11; ++i) labels += std::string(i ? "," : "") + "\"" + std::string(20, 'a' + i) + "\"";
  labels += "]";
  // If the row fitted the ordinary note limit, keeping it whole would prove nothing, so the test
  // stops here in that case.
  ASSERT_GT(labels.size(), kNoteMaxChars);
  s->ProcessPlayerNote(In("PlayerNote", {{"Subject", "*labels*"}, {"Color", "0"}, {"Chat", "Yes"}, {"Note", labels}}));
  EXPECT_TRUE(Drain(s).empty()) << "no reply";
  // Notes are written in the background, so the test waits before it reads them back.
  ASSERT_TRUE(PlayerData->WaitWritten(30000));
  std::string subject, color, chat, note;
  // The result is the number of rows. The four strings are JSON arrays in step, so position 0 in
  // each belongs to "*labels*", which comes first although it was saved last.
  ASSERT_EQ(PlayerData->GetNotes("alice", subject, color, chat, note), 3);
  EXPECT_EQ(subject, "[\"*labels*\",\"bob\",\"cat\"]");
  EXPECT_EQ(color, "[\"0\",\"0\",\"0\"]");
  EXPECT_EQ(chat, "[\"Yes\",\"Yes\",\"No\"]");
  // The labels are JSON themselves and are stored as text inside the array, so they have to be
  // quoted once more for the comparison.
  EXPECT_EQ(note, "[" + JsonQuote(labels) + ",\"" + std::string(250, 'n') + "\",\"sly\"]");
  // A labels row over its own limit is refused, never cut inside its JSON.
  s->ProcessPlayerNote(In("PlayerNote", {{"Subject", "*labels*"}, {"Note", "[\"" + std::string(3000, 'z') + "\"]"}}));
  ASSERT_TRUE(PlayerData->WaitWritten(30000));
  PlayerData->GetNotes("alice", subject, color, chat, note);
  EXPECT_EQ(note, "[" + JsonQuote(labels) + ",\"" + std::string(250, 'n') + "\",\"sly\"]");
}

TEST_F(AccountHandlers, SettingsMergeIntoTheStoredObjectAndOddInputStoresNothing) {
  TPlayerSession* s = AddSession("S1", "alice", 0);
  // The starting settings are given to the session and not written to the store. "Sound" turning
  // up in the stored text below shows that the merge begins with the session's copy.
  s->SetClientSettings("{\"Sound\":\"On\",\"Deck\":2}");
  // Deck changes from 2 to 4 and keeps its place, Theme is added at the end, and Sound stays. The
  // theme's text is a"b\c, so the quote and the backslash must come through the merge still
  // escaped.
  s->ProcessPlayerSettings(In("PlayerSettings", {{"Settings", "{\"Theme\":\"a\\\"b\\\\c\",\"Deck\":4}"}}));
  ASSERT_TRUE(PlayerData->WaitWritten(30000));
  EXPECT_EQ(PlayerData->GetSettings("alice"), "{\"Sound\":\"On\",\"Deck\":4,\"Theme\":\"a\\\"b\\\\c\"}");
  EXPECT_EQ(s->ClientSettings(), PlayerData->GetSettings("alice"));
  // An empty value removes the key instead of storing it blank.
  s->ProcessPlayerSettings(In("PlayerSettings", {{"Settings", "{\"Sound\":\"\"}"}}));
  ASSERT_TRUE(PlayerData->WaitWritten(30000));
  EXPECT_EQ(PlayerData->GetSettings("alice"), "{\"Deck\":4,\"Theme\":\"a\\\"b\\\\c\"}");
  // The refused shapes are an array at the top, an object or a list as a value, text that is not
  // JSON, and an object that is not closed. Each is followed by a check that the earlier settings
  // stand.
  for (const char* odd : {"[1,2]", "{\"Nested\":{\"a\":1}}", "{\"List\":[1]}", "not json", "{\"a\":1"}) {
    s->ProcessPlayerSettings(In("PlayerSettings", {{"Settings", odd}}));
    ASSERT_TRUE(PlayerData->WaitWritten(30000));
    EXPECT_EQ(PlayerData->GetSettings("alice"), "{\"Deck\":4,\"Theme\":\"a\\\"b\\\\c\"}") << odd;
  }
  EXPECT_TRUE(Drain(s).empty());
}

TEST_F(AccountHandlers, PlayerSearchAnswersInTheSearchDialog) {
  TPlayerSession* s = AddSession("S1", "", 0);
  s->ProcessPlayerSearch(In("PlayerSearch", {{"Player", "nobody"}, {"Table", "T1"}, {"TT", "R"}}));
  std::vector<TPacket> a = Answers(s);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].Value("Title"), "Player Search");
  // The expected text comes from the search function itself, so this test covers the packet around
  // it and not the wording.
  EXPECT_EQ(a[0].Value("Text"), GetPlayerSearchText("", "nobody", 0));
  // The table is passed back unchanged, and the value that arrived as "TT" returns under the name
  // "Type".
  EXPECT_EQ(a[0].Value("Table"), "T1");
  EXPECT_EQ(a[0].Value("Type"), "R");
}
