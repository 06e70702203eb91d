// Writers share texts with the cache from their own threads, each keeping a hold on its last one, and
// write on in the buffers the cache hands back: a buffer comes back only when nobody holds or reads
// it, so no reader ever sees a text change under it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tables/HandCache.h"

namespace {

TEST(HandCacheThreads, HandedBackBuffersAreNeverHeldElsewhere) {
  HandCache cache(8);
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&cache, w] {
      HandCache::Hold hold;
      HandCache::SharedText spare;
      for (int i = 0; i < 2000; ++i) {
        const std::string number = std::to_string(w * 100000 + i);
        HandCache::SharedText text = spare ? std::move(spare) : std::make_shared<std::string>();
        text->assign("hand " + number + "\r\n");
        cache.Share(number, text, text->size() - 2, &hold);
        // The hold's text stays as written while other writers take buffers.
        ASSERT_EQ(*hold, "hand " + number + "\r\n");
        // Gone already, or whole.
        const std::string got = cache.Get(number);
        ASSERT_TRUE(got.empty() || got == "hand " + number) << got;
        spare = std::move(text);
        if (i % 5 == 0) hold.Reset();
      }
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(cache.Size(), 8u);
}

}  // namespace
