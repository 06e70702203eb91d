// History lines from the sessions' threads (table chat) while the table's own thread runs and
// writes what they left between hands at each of its waits: every line reaches the day file whole.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/TextHelpers.h"
#include "games/RingGameList.h"
#include "settings/TGlobalVar.h"
#include "support/TempDir.h"
#include "tables/TRingGame.h"

namespace {

TEST(RingHistoryThreads, ChatLinesWhileTheTableWaits) {
  TempDir dir;
  GlobalVar->SetDataFolder(dir.path() + "/");
  auto* table = new TRingGame("Chatty", "");
  table->SetHHDate("2026-12-13");
  RingGameList->AddKeyObject("Chatty", table);
  table->StartGame("test");
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([table, k] {
      for (int i = 0; i < 200; ++i) table->HandHistory("chat " + std::to_string(k) + " " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  table->StopGameNow("test");
  ASSERT_TRUE(table->WaitClosed(60000));
  const std::string path = table->HHFileName();
  RingGameList->RemoveKey("Chatty");
  std::string text = ReadFileBytes(path);
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  text.erase(0, 3);
  const std::vector<std::string> lines = SplitText(text, "\r\n");
  ASSERT_EQ(lines.size(), 801u);
  for (size_t i = 0; i < 800; ++i) EXPECT_EQ(lines[i].rfind("chat ", 0), 0u) << lines[i];
  GlobalVar->SetDataFolder("");
}

}  // namespace
