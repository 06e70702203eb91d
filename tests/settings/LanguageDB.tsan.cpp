/*
 * Runs four threads at once against one loaded language store and three shared texts. Two threads
 * change texts and save them, one alternates holds with vacuums, and one only fills the texts. The
 * results checked are the empty error strings of saves and vacuums; the overlap itself is there
 * for a thread sanitizer to watch.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "settings/LangVarList.h"
#include "settings/LangVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TLanguageDB.h"
#include "support/TempDir.h"

namespace {

// The console's threads save single texts and lists, a download holds the file and a vacuum runs,
// while sessions read the same texts.
TEST(LanguageDBTsanTest, SavesHoldsAndReadsOverlapSafely) {
  TempDir dir;
  GlobalVar->SetDataFolder(dir.path() + "/");
  ASSERT_EQ(LoadLanguageTexts(), "");
  TLangVar* list[] = {LangVars::HHFolds, LangVars::HHCalls, LangVars::HHBets};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 30; ++i) {
      LangVars::HHFolds->SetValue(1, "f" + std::to_string(i));
      EXPECT_EQ(LanguageDB->SaveSettingsList(list), "");
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 30; ++i) {
      LangVars::HHBets->SetValue(2, "b" + std::to_string(i));
      EXPECT_EQ(LanguageDB->SaveSettings(LangVars::HHBets), "");
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 10; ++i) {
      // Hold and release are paired before the vacuum.
      LanguageDB->LockDatabase(true);
      LanguageDB->LockDatabase(false);
      EXPECT_EQ(LanguageDB->Vacuum(), "");
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 2000; ++i) {
      for (TLangVar* v : list) (void)v->Fill(1, {"Ann", "5"});
    }
  });
  for (auto& t : threads) t.join();
  // Freed only after the joins, since every thread uses the texts.
  FreeLanguageTexts();
}

}  // namespace
