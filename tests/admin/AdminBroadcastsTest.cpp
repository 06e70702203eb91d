// The live-view broadcasts over console sessions of the test process: who receives what, with the
// cells the receiver's rights hide, and the idle logout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/TAccountData.h"
#include "admin/Broadcasts.h"
#include "admin/TAdminSession.h"
#include "base/Clock.h"
#include "base/Json.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// Console sessions in AdminSessions for one test, taken out again at its end.
class Consoles : public ::testing::Test {
 protected:
  TAdminSession* Add(const std::string& id, const std::string& user, const std::string& rights = "{}") {
    auto* s = new TAdminSession(nullptr, id, "127.0.0.1", "");
    s->SetUserName(user);
    s->SetRightsJson(rights);
    EXPECT_TRUE(AdminSessions->AddKeyObject(id, s));
    ids_.push_back(id);
    return s;
  }
  static std::vector<TPacket> Received(TAdminSession* s) {
    std::vector<TPacket> out;
    for (std::string text = s->QueueNext(); !text.empty(); text = s->QueueNext()) out.push_back(ParseJsonObject(text));
    return out;
  }
  void TearDown() override {
    for (const std::string& id : ids_) AdminSessions->RemoveKey(id);
    for (const std::string& name : accounts_) AccountList->RemoveKey(name);
    SysVars::AdminTimeout->SetsValue("0");
  }
  void AddAccount(const std::string& name, const std::string& creator) {
    auto* account = new TAccountData(name);
    account->SetCreator(creator);
    ASSERT_TRUE(AccountList->AddKeyObject(name, account));
    accounts_.push_back(name);
  }
  std::vector<std::string> ids_, accounts_;
};

TEST_F(Consoles, AccountUpdatesHideCellsByRightAndOthersAccountsByCreator) {
  AddAccount("Zed", "Maria");
  TAdminSession* admin = Add("A-00000011", "Administrator");
  TAdminSession* limited = Add("A-00000012", "Olga", R"({"acctNonCreator":"ReadOnly","acctPlayer":"ReadOnly"})");
  TAdminSession* own = Add("A-00000013", "Pete");  // may not read others' accounts
  TAdminSession* closed = Add("A-00000014", "Administrator");  // view not open
  TAdminSession* out = Add("A-00000015", "");  // not logged in
  for (TAdminSession* s : {admin, limited, own, out}) s->AccountsOk = true;

  BroadcastAccountsUpdatePacket("Zed", "Ref");
  std::vector<TPacket> a = Received(admin), l = Received(limited);
  ASSERT_EQ(1u, a.size());
  ASSERT_EQ(1u, l.size());
  EXPECT_EQ("Zed", a[0].Value("ID"));
  EXPECT_EQ("Ref", a[0].Value("Action"));
  TPacket all = ParseJsonObject(a[0].Value("Values")), some = ParseJsonObject(l[0].Value("Values"));
  EXPECT_EQ(all.size(), some.size());
  EXPECT_GT(all.size(), 10u);
  EXPECT_EQ("Zed", all.Value("Player"));
  EXPECT_EQ("Zed", some.Value("Player"));
  EXPECT_EQ("Maria", all.Value("Creator"));
  EXPECT_EQ("?", some.Value("Creator"));
  // Every cell is a string, numbers too, as in the full rows of AccountsInit: a column has one type.
  for (const std::string& values : {a[0].Value("Values"), l[0].Value("Values")}) {
    EXPECT_NE(std::string::npos, values.find(R"("Balance":")")) << values;
    for (size_t at = values.find("\":"); at != std::string::npos; at = values.find("\":", at + 2))
      EXPECT_EQ('"', values[at + 2]) << values.substr(0, at + 8);
  }
  EXPECT_TRUE(Received(own).empty());
  EXPECT_TRUE(Received(closed).empty());
  EXPECT_TRUE(Received(out).empty());

  // A deletion reaches every open view, whoever created the account; a gone account sends nothing.
  BroadcastAccountsUpdatePacket("Zed", "Del");
  EXPECT_EQ(1u, Received(own).size());
  EXPECT_EQ(1u, Received(admin).size());
  BroadcastAccountsUpdatePacket("Nobody", "Ref");
  EXPECT_TRUE(Received(admin).empty());
}

TEST_F(Consoles, LogLinesStatusAndIdleLogout) {
  TAdminSession* admin = Add("A-00000021", "Administrator");
  TAdminSession* idle = Add("A-00000022", "");  // never logged in
  BroadcastErrorLogAddPacket("2026-12-14 10:00:00|x");  // the view is not open: dropped
  admin->ErrorsOk = true;
  BroadcastErrorLogAddPacket("2026-12-14 10:00:01|y");
  BroadcastStatusUpdatePacket();
  std::vector<TPacket> got = Received(admin);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ("2026-12-14 10:00:01|y", got[0].Value("Log"));
  EXPECT_EQ("StatusUpdate", got[1].Value("Command"));
  EXPECT_TRUE(Received(idle).empty());

  // With AdminTimeout 5: idle for five minutes and a second, logged in or not, gets the logout
  // once, as its last packet (its connection closes once it is written); a fresh command resets
  // the idle time.
  SysVars::AdminTimeout->SetsValue("5");
  TAdminSession* fresh = Add("A-00000029", "Administrator");
  admin->SetLastAction(Now() - (5 * 60 + 1) / 86400.0);
  idle->SetLastAction(Now() - (5 * 60 + 1) / 86400.0);
  fresh->SetLastAction(Now());
  SendIdleAdminLogoutPacket();
  SendIdleAdminLogoutPacket();
  for (TAdminSession* s : {admin, idle}) {
    got = Received(s);
    ASSERT_EQ(1u, got.size()) << s->ID();
    EXPECT_EQ("Session exceeded idle timeout limit", got[0].Value("Message"));
    EXPECT_TRUE(s->Ending());
  }
  TPacket later;
  later.AddText("Command", "StatusUpdate");
  idle->SendPacket(later);
  EXPECT_TRUE(Received(idle).empty()) << "nothing is queued after the last packet";
  EXPECT_TRUE(Received(fresh).empty());
  EXPECT_FALSE(fresh->Ending());
  EXPECT_EQ("Administrator", admin->UserName());
}

TEST_F(Consoles, DebugAnswerGoesToTheAskingSessionOnly) {
  TAdminSession* asker = Add("A-00000031", "");
  TAdminSession* other = Add("A-00000032", "Administrator");
  EXPECT_TRUE(SendConnectionsDebugPacket("A-00000031", "00000007", R"(["line 1","line 2"])"));
  EXPECT_FALSE(SendConnectionsDebugPacket("A-0000FFFF", "00000007", "[]"));
  EXPECT_EQ(R"({"Command":"ConnectionsDebug","ID":"00000007","Info":["line 1","line 2"]})", asker->QueueNext());
  EXPECT_EQ("", asker->QueueNext());
  EXPECT_TRUE(Received(other).empty());
}

}  // namespace
