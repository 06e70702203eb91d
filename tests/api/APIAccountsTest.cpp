// The account commands of the API against the real server binary: a table of requests run in
// order, each in text and in JSON, with the exact replies; the stored money stays exact.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "api/ApiServer.h"
#include "base/UrlCoding.h"
#include "support/DbFiles.h"
#include "support/StoredTotals.h"

namespace {

// Drives the account commands through an ApiServer and compares whole replies, then what is left
// in the stored accounts. Each row of a RunSteps table is sent twice, first for the text reply and
// then for the JSON one, so a command that changes something acts twice and the second reply
// starts from the first one's result. Rows also build on the rows above them, so moving, adding or
// dropping one changes the figures expected further down. The money tests take the stored totals
// before the first request and again after Stop, and the two must be equal. Notes, search and a
// logged-in player are tested with single calls instead of a table.
const std::string kOk = "Result=Ok\r\n";

// Runs credits and debits in both balances, then looks at the same moves from three sides: the
// replies, alice's transaction list and the stored database. Alice starts at 100 and bob at 30,
// with 5 in bob's second balance.
TEST(APIAccounts, BalanceCommandsMoveMoneyWithTheHouseAndRefuseBadInput) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  // Both baselines are read before any request, because the table moves money in the first and in
  // the second balance and each is compared on its own at the end.
  const StoredTotals before = ReadStoredTotals(api.Accounts(), true);
  const StoredTotals before2 = ReadStoredTotals(api.Accounts(), false);
  // Alice goes 100, 125, 150 and then 150.50, 151. Bob's debit of 50 with Negative=Zero takes the
  // 30 there is, and the JSON repeat finds 0 and takes 0. Negative=skip leaves 151 alone, since
  // 500 is more than alice has. With no Negative at all a balance may go below zero: bob's second
  // one runs 5, 6, 7, 2, -3. An unknown account or a bad Amount is reported ahead of a bad
  // Negative.
  RunSteps(api, {
      {"AccountsIncBalance", "Player=ALICE&Amount=25", kOk + "Balance=125\r\n", "{\"Result\":\"Ok\",\"Balance\":150}"},
      {"AccountsIncBalance", "Player=alice&Amount=0.5&Log=promo", kOk + "Balance=150.50\r\n",
       "{\"Result\":\"Ok\",\"Balance\":151}"},
      {"AccountsIncBalance2", "Player=bob&Amount=1", kOk + "Balance2=6\r\n", "{\"Result\":\"Ok\",\"Balance2\":7}"},
      {"AccountsIncBalance", "Player=alice&Amount=0", Err("Invalid Amount"), JErr("Invalid Amount")},
      {"AccountsIncBalance", "Player=alice&Amount=-5", Err("Invalid Amount"), JErr("Invalid Amount")},
      {"AccountsIncBalance", "Player=alice&Amount=abc", Err("Invalid Amount"), JErr("Invalid Amount")},
      {"AccountsIncBalance", "Player=alice", Err("Invalid Amount"), JErr("Invalid Amount")},
      {"AccountsIncBalance", "Player=alice&Amount=99999999999999999999999", Err("Invalid Amount"),
       JErr("Invalid Amount")},
      {"AccountsIncBalance", "Player=nobody&Amount=5", Err("Unknown account"), JErr("Unknown account")},
      {"AccountsDecBalance", "Player=bob&Amount=50&Negative=Zero", kOk + "Amount=30\r\nBalance=0\r\n",
       "{\"Result\":\"Ok\",\"Amount\":0,\"Balance\":0}"},
      {"AccountsDecBalance", "Player=alice&Amount=500&Negative=skip", kOk + "Amount=0\r\nBalance=151\r\n",
       "{\"Result\":\"Ok\",\"Amount\":0,\"Balance\":151}"},
      {"AccountsDecBalance", "Player=alice&Amount=1&Negative=xyz", Err("Invalid Negative"), JErr("Invalid Negative")},
      {"AccountsDecBalance", "Player=nobody&Amount=1&Negative=xyz", Err("Unknown account"), JErr("Unknown account")},
      {"AccountsDecBalance", "Player=alice&Amount=0&Negative=xyz", Err("Invalid Amount"), JErr("Invalid Amount")},
      {"AccountsDecBalance2", "Player=bob&Amount=5", kOk + "Amount=5\r\nBalance2=2\r\n",
       "{\"Result\":\"Ok\",\"Amount\":5,\"Balance2\":-3}"},
  });
  // The moves are in alice's transaction list once its writer stored them: two of 25 ("API"),
  // two of 0.50 ("API: promo", the request's Log) and the two skipped debits at 0; the refused
  // requests left none.
  std::string rows;
  // The list is filled after the replies, so it is polled: the first try comes at once, later ones
  // 100 ms apart, for about a minute at most. It ends early when all six rows are there.
  for (int i = 0; i < 600 && rows.find("Count=6\r\n") == std::string::npos; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rows = api.Api("AccountsTransactions", "Player=ALICE&DateStart=2000-01-01%2000:00:00");
  }
  // If the polling gave up, this stops the test and prints the last reply, since the counts below
  // would mean nothing on a partial list.
  ASSERT_NE(rows.find("Result=Ok\r\nCount=6\r\n"), std::string::npos) << rows;
  // Counts matches that do not overlap. The patterns take the line break on both sides, so two
  // lines of the same field standing directly one after the other would count as one; here other
  // fields lie between them.
  auto count = [&rows](const std::regex& re) {
    return std::distance(std::sregex_iterator(rows.begin(), rows.end(), re), std::sregex_iterator());
  };
  // Some credits were asked for as ALICE and others as alice; the rows all carry the stored
  // spelling.
  EXPECT_EQ(count(std::regex("\r\nPlayer[1-6]=alice\r\n")), 6) << rows;
  // The decimals are optional in this pattern and the next, so the count does not depend on how an
  // amount is padded: 25 or 25.00, 0.5 or 0.50.
  EXPECT_EQ(count(std::regex("\r\nChange[1-6]=25(\\.00)?\r\n")), 2) << rows;
  EXPECT_EQ(count(std::regex("\r\nChange[1-6]=0\\.50?\r\n")), 2) << rows;
  EXPECT_EQ(count(std::regex("\r\nChange[1-6]=0\r\n")), 2) << rows;
  // Four rows are the two credits of 25 and the two skipped debits. The line break right after API
  // keeps the promo rows out of this count.
  EXPECT_EQ(count(std::regex("\r\nSource[1-6]=API\r\n")), 4) << rows;
  EXPECT_EQ(count(std::regex("\r\nSource[1-6]=API: promo\r\n")), 2) << rows;
  EXPECT_EQ(count(std::regex("\r\nDate[1-6]=20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n")), 6) << rows;
  const std::string json = api.Api("AccountsTransactions", "Player=alice", true);
  // Searching backwards from position 0 can match only there, so this asks whether the reply
  // starts with the text. No dates are given this time and all six rows still come.
  EXPECT_EQ(json.rfind("{\"Result\":\"Ok\",\"Count\":6,\"Date\":[\"", 0), 0u) << json;
  EXPECT_NE(json.find("\"Player\":[\"alice\",\"alice\",\"alice\",\"alice\",\"alice\",\"alice\"]"), std::string::npos) << json;
  // Another player's list, and a range that holds nothing.
  EXPECT_EQ(api.Api("AccountsTransactions", "Player=nobody"), kOk + "Count=0\r\n");
  // The end date lies before every move. An empty result is still Ok, and in JSON each column
  // stays present as an empty array.
  EXPECT_EQ(api.Api("AccountsTransactions", "Player=alice&DateEnd=2000-01-01%2000:00:00", true),
            "{\"Result\":\"Ok\",\"Count\":0,\"Date\":[],\"Player\":[],\"Currency\":[],\"Change\":[],"
            "\"Balance\":[],\"Source\":[]}");
  // The stored figures are read after the server has ended with code 0, when it can no longer
  // change them.
  ASSERT_EQ(api.Stop(), 0);
  // Alice gained 51 and bob lost 30, so the players hold 21 more than before; the total stays
  // equal only if the house gave exactly that.
  EXPECT_EQ(ReadStoredTotals(api.Accounts(), true).Total(), before.Total());
  // Two credits of 1 and two debits of 5 took 8 from bob's second balance, which must have gone to
  // the house.
  EXPECT_EQ(ReadStoredTotals(api.Accounts(), false).Total(), before2.Total());
  const auto balances = StoredPairs(api.Accounts(), "SELECT Player, Balance FROM Players");
  // Compared as text: two halves added to 150 must be stored as 151, with no rounding remainder
  // behind it.
  EXPECT_EQ(balances.at("alice"), "151");
  EXPECT_EQ(balances.at("bob"), "0");
}

// The refusal expected when a balance is raised and the house cannot take the other side, both on
// adding an account and on editing one.
const char* const kMasterFull = "Balance cannot be set: the house's Master account would pass the money limit";

// Follows the account carol from creation to deletion, with dave, erin, fred and zed for the
// refusals. Carol must still exist when the table ends, because the checks after it read what the
// table left behind.
TEST(APIAccounts, AddEditGetListPasswordTokensAndDelete) {
  ApiServer api;
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  const StoredTotals before = ReadStoredTotals(api.Accounts(), true);
  // What can be done only once succeeds in text and is refused in JSON: the second add finds the
  // account, the second removal finds no permission. Without Fields, AccountsList gives the number
  // of all accounts, 3, even with Players=alice; with Fields it filters and sorts by name. The
  // money limit needs its rows in this order: erin's 500000000000000 still fits, so the same sum
  // for fred or carol is refused while erin holds it, and setting erin to 0 gives it back.
  RunSteps(api, {
      {"AccountsAdd", "Player=carol&PW=pw-c&Balance=40&Email=c%40x.org", kOk + "Balance=40\r\nBalance2=0\r\n",
       JErr("Account already exists")},
      {"AccountsAdd", "Player=dave&PWHash=1234-abc", Err("No password (or invalid hash) specified"),
       JErr("No password (or invalid hash) specified")},
      {"AccountsPassword", "Player=carol&PW=pw-c", kOk + "Verified=Yes\r\n", "{\"Result\":\"Ok\",\"Verified\":\"Yes\"}"},
      {"AccountsPassword", "Player=carol&PW=nope", kOk + "Verified=No\r\n", "{\"Result\":\"Ok\",\"Verified\":\"No\"}"},
      {"AccountsPassword", "Player=carol", Err("Missing PW parameter"), JErr("Missing PW parameter")},
      {"AccountsPassword", "Player=zed&PW=x", Err("Unknown player"), JErr("Unknown player")},
      {"AccountsEdit", "Player=carol&Title=Boss&Note=a%7Cb", "Result=Ok", "{\"Result\":\"Ok\"}"},
      {"AccountsEdit", "Player=zed&Title=Boss", Err("Account not found"), JErr("Account not found")},
      {"AccountsPermission", "Player=carol&Permission=vip&Action=add", "Result=Ok",
       JErr("Permission already assigned")},
      {"AccountsPermission", "Player=carol&Permission=vip&Action=Query", kOk + "Query=Yes\r\n",
       "{\"Result\":\"Ok\",\"Query\":\"Yes\"}"},
      {"AccountsPermission", "Player=carol&Permission=a%20b&Action=add", Err("Permission is invalid"),
       JErr("Permission is invalid")},
      {"AccountsPermission", "Player=carol&Permission=abcdefghijklmnop&Action=add", Err("Permission is invalid"),
       JErr("Permission is invalid")},
      {"AccountsPermission", "Player=carol&Permission=vip&Action=remove", "Result=Ok", JErr("Permission not found")},
      {"AccountsPermission", "Player=carol&Permission=vip&Action=grant", Err("Action parameter is invalid"),
       JErr("Action parameter is invalid")},
      {"AccountsPermission", "Player=carol&Action=add", Err("No Permission specified"), JErr("No Permission specified")},
      {"AccountsPermission", "Player=carol&Permission=vip", Err("No Action specified"), JErr("No Action specified")},
      {"AccountsPermission", "Player=zed&Permission=vip&Action=add", Err("Unknown Player specified"),
       JErr("Unknown Player specified")},
      {"AccountsTicket", "Player=carol&Ticket=free5&Action=add", "Result=Ok", JErr("Ticket already assigned")},
      {"AccountsTicket", "Player=carol&Ticket=free5&Action=query", kOk + "Query=Yes\r\nCount=1\r\n",
       "{\"Result\":\"Ok\",\"Query\":\"Yes\",\"Count\":1}"},
      {"AccountsTicket", "Player=carol&Ticket=-x&Action=add", Err("Ticket is invalid"), JErr("Ticket is invalid")},
      {"AccountsTicket", "Player=carol&Ticket=gone&Action=remove", Err("Ticket not found"), JErr("Ticket not found")},
      {"AccountsVerifyKey", "Key=k", Err("No Player specified"), JErr("No Player specified")},
      {"AccountsVerifyKey", "Player=carol", Err("No Key specified"), JErr("No Key specified")},
      {"AccountsVerifyKey", "Player=carol&Key=k", Err("Player not logged in"), JErr("Player not logged in")},
      {"AccountsList", "Players=alice", kOk + "Accounts=3\r\n", "{\"Result\":\"Ok\",\"Accounts\":3}"},
      {"AccountsList", "Fields=player,title,balance&Players=carol,ALICE",
       kOk + "Accounts=2\r\nPlayer1=alice\r\nTitle1=\r\nBalance1=100\r\nPlayer2=carol\r\nTitle2=Boss\r\nBalance2=40\r\n",
       "{\"Result\":\"Ok\",\"Accounts\":2,\"Player\":[\"alice\",\"carol\"],\"Title\":[\"\",\"Boss\"],\"Balance\":[100,40]}"},
      // A blank after a comma ends the list of fields.
      {"AccountsList", "Fields=player,%20balance", kOk + "Accounts=3\r\nPlayer1=alice\r\nPlayer2=bob\r\nPlayer3=carol\r\n",
       "{\"Result\":\"Ok\",\"Accounts\":3,\"Player\":[\"alice\",\"bob\",\"carol\"]}"},
      {"AccountsDelete", "Player=zed", Err("Unknown account"), JErr("Unknown account")},
      // A parameter that is no account field is refused, named (with the API's name of a stored one).
      {"AccountsAdd", "Player=erin&PW=pw-e&Balnce=5", Err("Unknown parameter: Balnce"),
       JErr("Unknown parameter: Balnce")},
      {"AccountsEdit", "Player=carol&PasswordHash=x", Err("Unknown parameter: PasswordHash (the API's name is PWHash)"),
       JErr("Unknown parameter: PasswordHash (the API's name is PWHash)")},
      // Balances the money cannot hold, or whose other side the house's Master account cannot take,
      // are refused; nothing is made or changed.
      {"AccountsAdd", "Player=erin&PW=pw-e&Email=e%40x.org&Balance=99999999999999999", Err("Balance is not a valid number"),
       JErr("Balance is not a valid number")},
      {"AccountsAdd", "Player=erin&PW=pw-e&Email=e%40x.org&Balance=500000000000000", kOk + "Balance=500000000000000\r\nBalance2=0\r\n",
       JErr("Account already exists")},
      {"AccountsAdd", "Player=fred&PW=pw-f&Email=f%40x.org&Balance=500000000000000", Err(kMasterFull), JErr(kMasterFull)},
      {"AccountsGet", "Player=fred", Err("Unknown account"), JErr("Unknown account")},
      {"AccountsEdit", "Player=carol&Balance=500000000000000&Title=Rich", Err(kMasterFull), JErr(kMasterFull)},
      {"AccountsEdit", "Player=erin&Balance=0", "Result=Ok", "{\"Result\":\"Ok\"}"},
  });
  const std::string carol = api.Api("AccountsGet", "Player=carol");
  // The refused edit carried a new Title next to the Balance. Boss instead of Rich shows that an
  // edit is taken as a whole or not at all.
  EXPECT_NE(carol.find("\r\nTitle=Boss\r\n"), std::string::npos) << "the refused edit changed nothing: " << carol;
  EXPECT_NE(carol.find("\r\nBalance=40\r\n"), std::string::npos) << carol;
  EXPECT_EQ(api.Api("AccountsDelete", "Player=erin"), "Result=Ok");
  // Asked for as Carol, stored as carol: the name is found in any case.
  const std::string got = api.Api("AccountsGet", "Player=Carol");
  EXPECT_NE(got.find("\r\nTitle=Boss\r\n"), std::string::npos) << got;
  // The note was sent with its bar percent-encoded and must come back decoded.
  EXPECT_NE(got.find("\r\nNote=a|b\r\n"), std::string::npos) << got;
  // The one permission was added and removed again, so the line is there with nothing after it.
  EXPECT_NE(got.find("\r\nPermissions=\r\n"), std::string::npos) << got;
  // Only the ticket that was accepted is left; the refused one and the removal of an unknown one
  // changed nothing.
  EXPECT_NE(got.find("\r\nTickets=free5\r\n"), std::string::npos) << got;
  // The equals sign matters here, as a search for PW alone would hit the PWHash line that the
  // reply does hold.
  EXPECT_EQ(got.find("\r\nPW="), std::string::npos) << "the plain password is never returned";
  // A stored hash has 8 hex digits, a hyphen and 64 more. The table's 1234-abc does not have that
  // form and was refused.
  EXPECT_TRUE(std::regex_search(got, std::regex("\r\nPWHash=[0-9A-F]{8}-[0-9A-F]{64}\r\n"))) << got;
  const std::string key = api.Api("AccountsSessionKey", "Player=carol");
  // The match covers the whole reply, so an extra line or a key of another length fails.
  EXPECT_TRUE(std::regex_match(key, std::regex("Result=Ok\r\nPlayer=carol\r\nSessionKey=[0-9A-F]{20}\r\n"))) << key;
  EXPECT_EQ(api.Api("AccountsSessionKey", "Player=zed"), Err("Unknown player"));
  // The deletion pays the balance back to the house.
  EXPECT_EQ(api.Api("AccountsDelete", "Player=carol"), "Result=Ok");
  EXPECT_EQ(api.Api("AccountsGet", "Player=carol", true), JErr("Unknown account"));
  ASSERT_EQ(api.Stop(), 0);
  // Carol's 40 came from the house on creation and went back on deletion, and erin's sum did the
  // same, so the total is where it began.
  EXPECT_EQ(ReadStoredTotals(api.Accounts(), true).Total(), before.Total());
  // The row itself is gone from the table, which the unknown account reply alone would not prove.
  EXPECT_EQ(StoredPairs(api.Accounts(), "SELECT Player, Balance FROM Players").count("carol"), 0u);
}

}  // namespace

namespace {

// Tests the refusals of AccountsNotes first, then storing and reading back, and last
// AccountsSearch for a player who is offline and then logged in. The refusals come while no notes
// are stored, so that a count of 0 after them proves they wrote nothing.
TEST(APIAccounts, NotesAndSearch) {
  ApiServer api;
  // Asked for before the server starts, as the last part registers alice for the tournament Cup.
  api.WithGames();
  ASSERT_TRUE(api.Start()) << api.Server().Stderr();
  // The arrays run in parallel: entry 1 of Subject, Color, Chat and Note together is one note. The
  // name is in capitals on purpose, and a set for alice must accept it.
  const std::string data =
      R"({"Player":"ALICE","Count":2,"Label":["Fish","Shark"],"Subject":["bob","carl"],"Color":["1","2"],)"
      R"("Chat":["Yes","No"],"Note":["calls a lot","bluffs"]})";
  const std::string encoded = URLEncode(data);
  EXPECT_EQ(api.Api("AccountsNotes", "Player=alice"), Err("No Action specified"));
  // Encrypted and Data are both missing here, and the reply names Encrypted.
  EXPECT_EQ(api.Api("AccountsNotes", "Player=alice&Action=set", true), JErr("Missing Encrypted parameter"));
  EXPECT_EQ(api.Api("AccountsNotes", "Player=zed&Action=get"), Err("Unknown account in Player parameter"));
  EXPECT_EQ(api.Api("AccountsNotes", "Player=alice&Action=drop"), Err("Action parameter is invalid"));
  // The data names ALICE while the request names bob; notes are not stored under a name other than
  // the one inside them.
  EXPECT_EQ(api.Api("AccountsNotes", "Player=bob&Action=set&Encrypted=no&Data=" + encoded),
            Err("Player name mismatch in Data parameter"));
  // Count says 2 but the arrays hold one entry each. The absent Label is not the reason, as the
  // rounds further down leave it out and succeed.
  EXPECT_EQ(api.Api("AccountsNotes", "Player=alice&Action=add&Encrypted=no&Data=" +
                                         URLEncode(R"({"Player":"alice","Count":2,"Subject":["bob"],"Color":["1"],"Chat":["Yes"],"Note":["x"]})")),
            Err("Array count mismatch in Data parameter"));
  // Shows the empty form and also that the mismatched set just above left nothing with bob.
  EXPECT_EQ(api.Api("AccountsNotes", "Player=bob&Action=get"),
            kOk + "Player=bob\r\nCount=0\r\nEncrypted=Yes\r\n");
  EXPECT_EQ(api.Api("AccountsNotes", "Player=bob&Action=get", true),
            R"({"Result":"Ok","Player":"bob","Count":0,"Encrypted":"Yes","Label":[],"Subject":[],"Color":[],"Chat":[],"Note":[]})");
  // Texts inside Data are held to the rules of every stored text; a note alone may run over lines.
  struct BadData {
    const char* Json;
    const char* Error;
  };
  // In these raw strings the escapes stay plain characters, so a zero byte never cuts the C string
  // short; the character comes into being when the server reads the JSON, and the check has to
  // look at the decoded text. The number in the error counts from 1: the second label is Label2.
  const BadData bad[] = {
      {R"({"Player":"alice","Count":1,"Subject":["b\u0000ob"],"Color":["1"],"Chat":["Yes"],"Note":["x"]})",
       "Subject1 in Data parameter holds a control character (U+0000)"},
      {R"({"Player":"alice","Count":1,"Label":["ok","\u202Eevil"],"Subject":["bob"],"Color":["1"],"Chat":["Yes"],"Note":["x"]})",
       "Label2 in Data parameter holds a direction override (U+202E)"},
      {R"({"Player":"alice","Count":1,"Subject":["bob"],"Color":["1"],"Chat":["Yes"],"Note":["bell\u0007"]})",
       "Note1 in Data parameter holds a control character (U+0007)"},
  };
  for (const BadData& b : bad)
    EXPECT_EQ(api.Api("AccountsNotes", "Player=alice&Action=set&Encrypted=no&Data=" + URLEncode(b.Json)), Err(b.Error));
  // Neither the add with the wrong count nor the three bad texts stored anything for alice.
  EXPECT_EQ(api.Api("AccountsNotes", "Player=alice&Action=get"), kOk + "Player=alice\r\nCount=0\r\nEncrypted=Yes\r\n");
  // Answered once stored: the read right after a write sees it, each time.
  EXPECT_EQ(api.Api("AccountsNotes", "Player=alice&Action=set&Encrypted=no&Data=" + encoded), "Result=Ok");
  const std::string got = api.Api("AccountsNotes", "Player=alice&Action=get");
  // Count covers the notes and not the labels: two labels were sent, and an empty Label3 still
  // follows.
  EXPECT_NE(got.find("Player=alice\r\nCount=2\r\nEncrypted=Yes\r\nLabel1=Fish\r\nLabel2=Shark\r\nLabel3=\r\n"),
            std::string::npos) << got;
  // The search stops at the equals sign of Note1, because the text after it is scrambled.
  EXPECT_NE(got.find("Subject1=bob\r\nColor1=1\r\nChat1=Yes\r\nNote1="), std::string::npos) << got;
  EXPECT_EQ(got.find("calls a lot"), std::string::npos) << "notes are returned scrambled";
  // The round number goes into the colour, so a read that still returned the previous write would
  // be noticed. A set replaces the list: round 0 brings the count from 2 down to 1.
  for (int round = 0; round < 5; ++round) {
    // The doubled backslash puts a JSON escape into the request, so the stored note really has two
    // lines, which a note may have.
    const std::string note = "round " + std::to_string(round) + "\\nsecond line";
    ASSERT_EQ(api.Api("AccountsNotes", "Player=alice&Action=set&Encrypted=no&Data=" +
                                           URLEncode(R"({"Player":"alice","Count":1,"Subject":["dan"],"Color":[")" +
                                                     std::to_string(round) + R"("],"Chat":["No"],"Note":[")" + note +
                                                     "\"]}")),
              "Result=Ok");
    const std::string now = api.Api("AccountsNotes", "Player=alice&Action=get", true);
    EXPECT_NE(now.find(R"("Count":1,)"), std::string::npos) << now;
    EXPECT_NE(now.find(R"("Subject":["dan"],"Color":[")" + std::to_string(round) + R"("],"Chat":["No"])"),
              std::string::npos)
        << now;
  }

  EXPECT_EQ(api.Api("AccountsSearch", "Player=zed"), Err("Unknown player"));
  // The text reply leaves out the lists that the JSON reply below shows as arrays, since every
  // count is 0.
  EXPECT_EQ(api.Api("AccountsSearch", "Player=ALICE"),
            kOk + "Player=alice\r\nLoggedIn=No\r\nRingWaitCount=0\r\nRingPlayCount=0\r\nTrnyRegCount=0\r\nTrnyPlayCount=0\r\n");
  auto alice = api.LogIn("alice", "pw-a");
  ASSERT_TRUE(alice);
  alice->Send("GameSelected", R"("Table":"Cup","Type":"T")");
  alice->Send("Register", R"("Table":"Cup","Type":"T","Password":"","IgnoreTicket":"No")");
  // Waits for the server's message about the registration. Without this the search could run
  // before the registration was handled and still count 0.
  ASSERT_NE(alice->Until([](const TPacket& p) { return p.Value("Command") == "Message"; }).Value("Text").find("registered"),
            std::string::npos);
  // Cup is counted as registered and not as playing, and LoggedIn has changed to Yes since the
  // first search.
  EXPECT_EQ(api.Api("AccountsSearch", "Player=alice", true),
            R"({"Result":"Ok","Player":"alice","LoggedIn":"Yes","RingWaitCount":0,"RingPlayCount":0,"TrnyRegCount":1,)"
            R"("TrnyPlayCount":0,"RingWaitName":[],"RingPlayName":[],"RingPlayChips":[],"TrnyRegName":["Cup"],)"
            R"("TrnyRegChips":[11],"TrnyPlayName":[],"TrnyPlayTable":[]})");
}

}  // namespace
