// Settings written from several threads at once go to System.db one row at a time, each ending
// with its last value, while other threads read and the console holds and releases the file.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "settings/SystemSettings.h"
#include "support/TempDir.h"

TEST(SystemDBThreads, ConcurrentWritesAllReachTheFile) {
  TempDir dir;
  GlobalVar->SetDataFolder(dir.path() + "/");
  ASSERT_EQ(LoadSystemSettings(), "");
  TSysVar* const vars[] = {SysVars::SiteName, SysVars::LogDays, SysVars::ChatFloodMax, SysVars::WebTopSize};
  constexpr int kWrites = 150;
  std::vector<std::thread> threads;
  for (TSysVar* v : vars)
    threads.emplace_back([v] {
      for (int i = 1; i <= kWrites; ++i) EXPECT_EQ(v->SetiValue(i), "");
    });
  threads.emplace_back([] {
    for (int i = 0; i < 50; ++i) {
      SystemDB->LockDatabase(true);
      SystemDB->LockDatabase(false);
    }
  });
  threads.emplace_back([&vars] {
    for (int i = 0; i < 2000; ++i)
      for (TSysVar* v : vars) (void)v->iValue();
  });
  for (auto& t : threads) t.join();

  TSQLite3Database db;
  db.Open(dir.Path("System.db"));
  for (TSysVar* v : vars) {
    auto st = db.Prepare("SELECT Value FROM Settings WHERE Property = ?");
    st->BindText(1, v->Key());
    ASSERT_EQ(st->Step(), 100);
    EXPECT_EQ(st->ColumnText(0), std::to_string(kWrites)) << v->Key();
  }
  FreeSysVars();
  CloseSystemSettings();
}
