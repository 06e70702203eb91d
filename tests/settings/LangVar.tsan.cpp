#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "settings/LangVar.h"

namespace {

// Readers on many threads while a writer changes a slot: each read sees a whole old or new text.
TEST(LangVarTsanTest, ReadersSeeWholeTextsWhileAWriterChangesASlot) {
  TLangVar v("Key", "default", "Label", "", true);
  const std::string a(200, 'a'), b(300, 'b');
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string s = v.Value(2, false);
        if (s != a && s != b && s != "default") ++torn;
        const std::string f = v.Fill(2, {"x"});
        if (f != a && f != b && f != "default") ++torn;
      }
    });
  for (int i = 0; i < 2000; ++i) v.SetValue(2, (i % 2) ? a : b);
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
