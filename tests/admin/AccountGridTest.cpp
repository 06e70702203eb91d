// The shared property-grid pattern on the accounts grid, in the test process: the layout built from
// a stored one, the full reply and the editor under an administrator's rights, and the edits with
// their checks, their refusals and the balance moved against the house.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/TAccountData.h"
#include "accounts/TAcctSettings.h"
#include "accounts/THouseAccounts.h"
#include "admin/AccountGrid.h"
#include "admin/PropertyGrid.h"
#include "admin/TAdminSession.h"
#include "base/Json.h"
#include "base/PasswordHash.h"

namespace {

class AccountGrid : public ::testing::Test {
 protected:
  TAdminSession admin{nullptr, "A-00000021", "127.0.0.1", ""};
  TAdminSession limited{nullptr, "A-00000022", "127.0.0.1", ""};
  std::vector<std::string> accounts_;

  void SetUp() override {
    admin.SetUserName("Administrator");
    limited.SetUserName("Olga");
    limited.SetRightsJson(R"({"acctPlayer":"ReadOnly","acctEmail":"ReadWrite","acctEditButton":"ReadWrite",)"
                          R"("acctNonCreator":"ReadWrite"})");
  }
  void TearDown() override {
    for (const std::string& name : accounts_) AccountList->RemoveKey(name);
  }
  TAccountData* Make(const std::string& name, const std::string& creator = "Maria") {
    auto* a = new TAccountData(name);
    EXPECT_TRUE(AccountList->AddKeyObject(name, a));
    // The table's defaults: an account that passes every check.
    TAcctSettings s;
    s.Player.Value = name;
    s.Creator.Value = creator;
    s.Email.Value = name + "@example.com";
    s.PasswordHash.Value = NewPasswordHash("pw");
    s.Avatar.Value = "1";
    s.Balance.Value = s.Balance2.Value = "0";
    s.SaveTo(*a, true, "Test", "");
    accounts_.push_back(name);
    return a;
  }
  static std::vector<TPacket> Received(TAdminSession& s) {
    std::vector<TPacket> out;
    for (std::string t = s.QueueNext(); !t.empty(); t = s.QueueNext()) out.push_back(ParseJsonObject(t));
    return out;
  }
  static std::string Message(const TPacket& p) {
    std::string text;
    for (const std::string& line : ParseJsonArray(p.Value("Message"))) text += (text.empty() ? "" : "\n") + line;
    return text;
  }
  static TPacket Cmd(const std::string& rest) { return ParseJsonObject("{" + rest + "}"); }
};

TEST_F(AccountGrid, LayoutKeepsStoredColumnsDropsUnknownOnesAndAppendsNewOnesByRight) {
  AccountsConfig(limited, R"(["Email|No|80","Gone|Yes|50","Balance","Player|Yes|abc"])");
  const TGridLayout& l = limited.AcctColumns;
  ASSERT_EQ(42u, l.Columns.size());
  EXPECT_EQ("Email", l.Columns[0]);
  EXPECT_EQ("No", l.Show[0]);
  EXPECT_EQ("80", l.Width[0]);
  EXPECT_EQ("Player", l.Columns[1]);
  EXPECT_EQ("125", l.Width[1]);  // a width that is no number
  // "Balance" without "|" names no key: the column comes back at the end of the table's order.
  EXPECT_EQ("Online", l.Columns[2]);
  const auto at = [&](const std::string& key) {
    for (size_t i = 0; i < l.Columns.size(); ++i)
      if (l.Columns[i] == key) return i;
    return l.Columns.size();
  };
  EXPECT_EQ("No", l.Show[at("Balance")]);  // no read right
  EXPECT_EQ("Yes", l.Num[at("Balance")]);
  EXPECT_EQ("No", l.Num[at("Email")]);
  // "Reset All": the table's order, shown where readable.
  AccountsConfig(admin, "[]");
  EXPECT_EQ("Player", admin.AcctColumns.Columns[0]);
  EXPECT_EQ(std::vector<std::string>(42, "Yes"), admin.AcctColumns.Show);
}

TEST_F(AccountGrid, InitShowsReadableAccountsWithHiddenCellsAndOpensTheView) {
  Make("Ann", "Maria");
  Make("Bob", "Olga");
  AccountsConfig(limited, R"(["Player|Yes|90","Email|Yes|90","Balance|No|60"])");
  AccountsInit(limited, TPacket());
  std::vector<TPacket> got = Received(limited);
  ASSERT_EQ(1u, got.size());
  const TPacket& p = got[0];
  EXPECT_EQ("AccountsInit", p.Value("Command"));
  EXPECT_EQ("[90,90,60", p.Value("Widths").substr(0, 9));
  EXPECT_EQ(5u, ParseJsonArray(p.Value("Custom")).size());
  EXPECT_TRUE(limited.AccountsOk);
  // Both accounts are readable (acctNonCreator read); the rows hold every account of the list.
  const int count = std::stoi(p.Value("Count"));
  EXPECT_GE(count, 2);
  bool sawBob = false;
  for (int i = 1; i <= count; ++i) {
    std::vector<std::string> row = ParseJsonArray(p.Value("Values" + std::to_string(i)));
    if (row[0] != "Bob") continue;
    sawBob = true;
    EXPECT_EQ("Bob@example.com", row[1]);
    EXPECT_EQ("?", row[2]);
  }
  EXPECT_TRUE(sawBob);
  // Without acctNonCreator another's account is left out.
  TAdminSession own{nullptr, "A-00000023", "127.0.0.1", ""};
  own.SetUserName("Olga");
  AccountsInit(own, TPacket());
  TPacket mine = Received(own)[0];
  EXPECT_EQ("1", mine.Value("Count"));
  EXPECT_EQ("?", ParseJsonArray(mine.Value("Values1"))[0]);  // her own account, but no column right
}

TEST_F(AccountGrid, EditRequestSendsSevenEqualArraysWithHiddenAndLockedProperties) {
  Make("Ann");
  AccountsEditRequest(limited, Cmd(R"("Action":"Edit","Accounts":["Ann"])"));
  TPacket p = Received(limited).at(0);
  EXPECT_EQ("AccountsEditRequest", p.Value("Command"));
  EXPECT_EQ(R"(["Ann"])", p.Value("Accounts"));
  std::vector<std::string> keys = ParseJsonArray(p.Value("Key"));
  for (const char* name : {"Prop", "Val", "Edit", "Type", "Pick", "Help"})
    EXPECT_EQ(keys.size(), ParseJsonArray(p.Value(name)).size()) << name;
  EXPECT_EQ(42u, keys.size());  // the editor list without the plain password
  std::vector<std::string> vals = ParseJsonArray(p.Value("Val")), edit = ParseJsonArray(p.Value("Edit"));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_NE("Password", keys[i]);
    if (keys[i] == "Email") {
      EXPECT_EQ("Ann@example.com", vals[i]);
      EXPECT_EQ("Yes", edit[i]);
    }
    if (keys[i] == "Balance") {
      EXPECT_EQ("?", vals[i]);
      EXPECT_EQ("No", edit[i]);
    }
  }
  // Refusals: a right lacking, an account missing, an action unknown.
  AccountsEditRequest(limited, Cmd(R"("Action":"Add")"));
  AccountsEditRequest(limited, Cmd(R"("Action":"Edit","Accounts":["Ann","Nobody"])"));
  AccountsEditRequest(admin, Cmd(R"("Action":"Clone","Account":"Nobody")"));
  AccountsEditRequest(admin, Cmd(R"("Action":"Rename")"));
  std::vector<TPacket> refused = Received(limited);
  ASSERT_EQ(2u, refused.size());
  EXPECT_EQ("You do not have access rights to the Add feature", Message(refused[0]));
  EXPECT_EQ("Account not found: Nobody", Message(refused[1]));
  std::vector<TPacket> a = Received(admin);
  ASSERT_EQ(1u, a.size());
  EXPECT_EQ("Account not found: Nobody", Message(a[0]));
}

TEST_F(AccountGrid, EditStoresValidValuesRefusesBadOnesAndBalancesMoneyAgainstTheHouse) {
  TAccountData* ann = Make("Ann");
  Make("Bob");
  const std::string keysEdit = R"("Action":"Edit","Accounts":["Ann"],)";
  struct Case {
    std::string fields, message;
  } cases[] = {
      {R"("Keys":["Player","Email"],"Values":["Ann","not an address"])", "Email address is invalid or incomplete"},
      {R"("Keys":["Player","Title"],"Values":["Ann","0123456789abcdefg"])", "Title cannot exceed 15 characters in length"},
      {R"("Keys":["Player","PasswordHash"],"Values":["Ann","x"])", "No password specified"},
  };
  for (const Case& c : cases) {
    AccountsEdit(admin, Cmd(keysEdit + c.fields));
    std::vector<TPacket> got = Received(admin);
    ASSERT_EQ(1u, got.size()) << c.message;
    EXPECT_EQ(c.message, Message(got[0]));
    EXPECT_EQ("Ann@example.com", ann->Email());
  }
  // A property the administrator may not write is ignored; one he may is stored.
  AccountsEdit(limited, Cmd(keysEdit + R"("Keys":["Player","Email","Title"],"Values":["Ann","new@example.com","Boss"])"));
  EXPECT_EQ("AccountsEditOk", Received(limited).at(0).Value("Command"));
  EXPECT_EQ("new@example.com", ann->Email());
  EXPECT_EQ("", ann->Title());

  // A balance edit takes its difference from the house's Master account in the same move.
  const TMoney master = HouseAccounts->MasterBalance(), before = ann->Balance();
  AccountsEdit(admin, Cmd(keysEdit + R"("Keys":["Player","Balance"],"Values":["Ann","250"])"));
  EXPECT_EQ("AccountsEditOk", Received(admin).at(0).Value("Command"));
  EXPECT_EQ(TextToMoney("250", TMoney()), ann->Balance());
  EXPECT_EQ(master - (ann->Balance() - before), HouseAccounts->MasterBalance());

  // Several accounts: the name is never changed, missing ones are notes after the reply.
  AccountsEdit(admin, Cmd(R"("Action":"Edit","Accounts":["Ann","Gone","Bob"],"Keys":["Player","Level"],"Values":["Zed","Gold"])"));
  std::vector<TPacket> got = Received(admin);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ("AccountsEditOk", got[0].Value("Command"));
  EXPECT_EQ("Gone not found", Message(got[1]));
  EXPECT_EQ("Gold", ann->Level());
  EXPECT_EQ("Ann", ann->Player());

  // An account deleted meanwhile.
  AccountList->RemoveKey("Bob");
  AccountsEdit(admin, Cmd(R"("Action":"Edit","Accounts":["Bob"],"Keys":["Level"],"Values":["x"])"));
  EXPECT_EQ("Error locating account data for Bob", Message(Received(admin).at(0)));
  // Another administrator's account without the right "acctNonCreator".
  TAdminSession own{nullptr, "A-00000024", "127.0.0.1", ""};
  own.SetUserName("Pete");
  own.SetRightsJson(R"({"acctEditButton":"ReadWrite","acctEmail":"ReadWrite"})");
  AccountsEdit(own, Cmd(R"("Action":"Edit","Accounts":["Ann"],"Keys":["Email"],"Values":["p@example.com"])"));
  EXPECT_EQ("NonCreator write access denied for: Ann", Message(Received(own).at(0)));
  EXPECT_EQ("new@example.com", ann->Email());
  // No write right for the action.
  AccountsEdit(limited, Cmd(R"("Action":"Add","Keys":[],"Values":[])"));
  EXPECT_EQ("You do not have write access to the Add feature", Message(Received(limited).at(0)));
}

TEST_F(AccountGrid, TwoConsolesEditingOneAccountKeepEachOthersChanges) {
  TAccountData* ann = Make("Ann");
  TAdminSession second{nullptr, "A-00000025", "127.0.0.1", ""};
  second.SetUserName("Administrator");
  // Both opened the editor on the same values; each sends only what it changed.
  AccountsEditRequest(admin, Cmd(R"("Action":"Edit","Accounts":["Ann"])"));
  AccountsEditRequest(second, Cmd(R"("Action":"Edit","Accounts":["Ann"])"));
  Received(admin);
  Received(second);
  AccountsEdit(admin, Cmd(R"("Action":"Edit","Accounts":["Ann"],"Keys":["Player","Title"],"Values":["Ann","Boss"])"));
  AccountsEdit(second, Cmd(R"("Action":"Edit","Accounts":["Ann"],"Keys":["Player","Level"],"Values":["Ann","Gold"])"));
  EXPECT_EQ("AccountsEditOk", Received(second).at(0).Value("Command"));
  EXPECT_EQ("Boss", ann->Title());
  EXPECT_EQ("Gold", ann->Level());
  // The later console's next editor shows the earlier one's change.
  AccountsEditRequest(second, Cmd(R"("Action":"Edit","Accounts":["Ann"])"));
  TPacket form = Received(second).at(0);
  std::vector<std::string> keys = ParseJsonArray(form.Value("Key")), vals = ParseJsonArray(form.Value("Val"));
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == "Title") {
      EXPECT_EQ("Boss", vals[i]);
    }
  }
}

TEST_F(AccountGrid, AddCreatesAnAccountOnceAndRefusesATakenName) {
  Make("Ann");
  // As the console does: the Add form's defaults, filled in, every row sent back.
  AccountsEditRequest(admin, Cmd(R"("Action":"Add")"));
  TPacket form = Received(admin).at(0);
  std::vector<std::string> keys = ParseJsonArray(form.Value("Key")), vals = ParseJsonArray(form.Value("Val"));
  auto submit = [&](const std::string& player, const std::string& hash, const char* balance = nullptr) {
    std::vector<std::string> v = vals;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == "Player") v[i] = player;
      if (keys[i] == "Balance" && balance) v[i] = balance;
      if (keys[i] == "Email") v[i] = player + "@example.com";
      if (keys[i] == "PasswordHash") v[i] = hash;
      if (keys[i] == "Creator") {
        EXPECT_EQ("Administrator", v[i]);
      }
    }
    AccountsEdit(admin, Cmd(R"("Action":"Add","Keys":)" + JsonArray(keys, true) + R"(,"Values":)" + JsonArray(v, true)));
    return Received(admin);
  };
  const std::string hash = NewPasswordHash("pw");
  const TMoney master = HouseAccounts->MasterBalance();
  std::vector<TPacket> got = submit("Newbie", hash);
  accounts_.push_back("Newbie");
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("AccountsEditOk", got[0].Value("Command")) << Message(got[0]);
  DXHold<TAccountData> made(AccountList->GetKeyObject("Newbie"));
  ASSERT_TRUE(made);
  EXPECT_EQ("Newbie@example.com", made->Email());
  // The starting balance came from the house.
  EXPECT_EQ(master - made->Balance(), HouseAccounts->MasterBalance());
  const std::string taken = Message(submit("ann", hash).at(0));
  EXPECT_TRUE(taken == "Player ann already exists" || taken.find("reads like an existing player") != std::string::npos)
      << taken;
  EXPECT_EQ("No password specified", Message(submit("Third", "").at(0)));
  EXPECT_FALSE(AccountList->GetKeyObject("Third"));

  // A starting balance the house's Master cannot fund refuses the account whole: no account is
  // left with half its values, no money moves.
  const TMoney masterNow = HouseAccounts->MasterBalance();
  HouseAccounts->SetMasterBalance(TextToMoney("-922337203685470", TMoney()), "Test");
  const TMoney poor = HouseAccounts->MasterBalance();
  got = submit("Fourth", hash, "10");
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("Balance cannot be set: the house's Master account would pass the money limit", Message(got[0]));
  EXPECT_FALSE(AccountList->GetKeyObject("Fourth"));
  EXPECT_EQ(poor, HouseAccounts->MasterBalance());
  // The same for an edit: refused before anything of it is stored.
  AccountsEdit(admin, Cmd(R"("Action":"Edit","Accounts":["Newbie"],"Keys":["Email","Balance"],)"
                          R"("Values":["changed@example.com","1000000"])"));
  got = Received(admin);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("Balance cannot be set: the house's Master account would pass the money limit", Message(got[0]));
  EXPECT_EQ("Newbie@example.com", made->Email());
  EXPECT_EQ(poor, HouseAccounts->MasterBalance());
  HouseAccounts->SetMasterBalance(masterNow, "Test");
  got = submit("Fourth", hash, "10");
  accounts_.push_back("Fourth");
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("AccountsEditOk", got[0].Value("Command")) << Message(got[0]);
  EXPECT_EQ(TextToMoney("10", TMoney()), DXHold<TAccountData>(AccountList->GetKeyObject("Fourth"))->Balance());
}

}  // namespace
