// The rights catalogue as the service start fills it, and AdminData.db in a running service.
#include <gtest/gtest.h>

#include <string>

#include "accounts/TAdminRights.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "service/ServiceSteps.h"
#include "settings/SystemSettings.h"
#include "support/ServerProcess.h"
#include "support/TempMachineRoot.h"

namespace {

TEST(StoresInService, TheCatalogueHoldsTheAreasThatExistToday) {
  BuildSysVarList();
  AdminRights->Clear();
  FillRightsCatalogue();
  // The tournament property table is still to come (its fixed entries are here); with it the area
  // reaches 86 (tests/accounts/AdminRightsTest.cpp).
  EXPECT_EQ(AdminRights->GetSysKey().size(), 275u);
  EXPECT_EQ(AdminRights->GetTrnyKey().size(), 10u);
  // The cash-game area: its ten fixed entries, the 49 stored properties of the cash-table property
  // table in order, then Status; each labelled as the table labels it.
  ASSERT_EQ(AdminRights->GetRingKey().size(), 60u);
  ASSERT_EQ(AdminRights->GetRingProp().size(), 60u);
  EXPECT_EQ(AdminRights->GetRingKey()[9], "ringActionButton");
  EXPECT_EQ(AdminRights->GetRingKey()[10], "ringGameID");
  EXPECT_EQ(AdminRights->GetRingProp()[10], "Name");
  EXPECT_EQ(AdminRights->GetRingKey()[13], "ringAutoStart");
  EXPECT_EQ(AdminRights->GetRingProp()[13], "Auto online");
  EXPECT_EQ(AdminRights->GetRingKey()[26], "ringStartMinimum");
  EXPECT_EQ(AdminRights->GetRingKey()[41], "ringDisBank");
  EXPECT_EQ(AdminRights->GetRingProp()[41], "Disconnect bank");
  EXPECT_EQ(AdminRights->GetRingKey()[58], "ringNote");
  EXPECT_EQ(AdminRights->GetRingKey().back(), "ringGameStatus");
  EXPECT_EQ(AdminRights->GetRingProp().back(), "Status");
  // The account table: its 12 fixed entries, the 43 of its edit list in order, then LoggedIn.
  EXPECT_EQ(AdminRights->GetAcctKey().size(), 56u);
  EXPECT_EQ(AdminRights->GetAcctProp().size(), 56u);
  EXPECT_EQ(AdminRights->GetAcctKey()[12], "acctPlayer");
  EXPECT_EQ(AdminRights->GetAcctProp()[12], "Player");
  EXPECT_EQ(AdminRights->GetAcctKey()[18], "acctPassword");
  EXPECT_EQ(AdminRights->GetAcctKey()[41], "acctAvatar");
  EXPECT_EQ(AdminRights->GetAcctProp()[41], "Avatar index");
  EXPECT_EQ(AdminRights->GetAcctKey()[54], "acctTFees2");
  EXPECT_EQ(AdminRights->GetAcctKey().back(), "acctLoggedIn");
  EXPECT_EQ(AdminRights->GetAcctProp().back(), "Logged In");
  EXPECT_EQ(AdminRights->GetConnKey().size(), 25u);
  EXPECT_EQ(AdminRights->GetConnProp().size(), 25u);
  EXPECT_EQ(AdminRights->GetLogKey().size(), 2u);
  EXPECT_EQ(AdminRights->GetLangKey().size(), 7u);
  // The connections view's columns, named by their column.
  EXPECT_EQ(AdminRights->GetConnKey()[4], "connID");
  EXPECT_EQ(AdminRights->GetConnProp()[4], "SessionID");
  EXPECT_EQ(AdminRights->GetConnKey()[15], "connPacketsOut");
  EXPECT_EQ(AdminRights->GetConnProp()[15], "PacketsOut");
  AdminRights->Clear();
}

TEST(StoresInService, TheFirstStartCreatesAdminDataDb) {
  TempMachineRoot root;
  ServerProcess server(root.path());
  ASSERT_TRUE(server.Start({"ManualStart"})) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0) << server.Stderr();
  TSQLite3Database db;
  db.OpenUnchanged(server.DefaultDataFolder() + "AdminData.db");
  auto version = db.Prepare("SELECT Value FROM Meta WHERE Name = 'Version'");
  ASSERT_EQ(version->Step(), 100);
  EXPECT_EQ(version->ColumnText(0), "7.00");
  auto rows = db.Prepare("SELECT COUNT(*) FROM Settings");
  ASSERT_EQ(rows->Step(), 100);
  EXPECT_EQ(rows->ColumnText(0), "0");
  EXPECT_EQ(server.Stderr().find("AdminData"), std::string::npos) << server.Stderr();
}

}  // namespace
