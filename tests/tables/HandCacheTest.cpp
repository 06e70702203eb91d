// The recent-hands cache: a ring of the last 1,000 hands keyed by the house's hand counter.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tables/HandCache.h"

namespace {

std::string Number(int i) { return std::to_string(i) + "-" + std::to_string(i % 7 + 1); }

TEST(HandCache, TheThousandAndFirstHandTakesThePlaceOfTheFirst) {
  HandCache cache;
  for (int i = 1; i <= 1000; ++i) cache.Add(Number(i), "hand " + std::to_string(i));
  EXPECT_EQ(cache.Size(), 1000u);
  EXPECT_EQ(cache.Get(Number(1)), "hand 1");
  cache.Add(Number(1001), "hand 1001");
  EXPECT_EQ(cache.Size(), 1000u);
  EXPECT_EQ(cache.Get(Number(1)), "") << "the oldest went";
  EXPECT_EQ(cache.Get(Number(2)), "hand 2");
  EXPECT_EQ(cache.Get(Number(1001)), "hand 1001");
  // And on round the ring.
  for (int i = 1002; i <= 2500; ++i) cache.Add(Number(i), "hand " + std::to_string(i));
  EXPECT_EQ(cache.Size(), 1000u);
  EXPECT_EQ(cache.Get(Number(1500)), "");
  EXPECT_EQ(cache.Get(Number(1501)), "hand 1501");
  EXPECT_EQ(cache.Get(Number(2500)), "hand 2500");
}

TEST(HandCache, AShareStoresAsAnAddAndHandsBackTheBufferItReplacedOnlyWhenFree) {
  // Small rings, one filled by Add and one by Share, mixed in: the same contents after every hand.
  // The sharer holds on to every other hand's text, as a table holds its last hand's.
  HandCache added(3), shared(3);
  std::vector<HandCache::SharedText> held;
  std::vector<std::string> given;
  for (int i = 1; i <= 8; ++i) {
    const std::string text = "hand " + std::to_string(i) + "\r\nline";
    added.Add(Number(i), text);
    if (i == 5) {
      shared.Add(Number(i), text);
      given.push_back("-");
    } else {
      // Given with a CR LF after it that is not the hand's.
      auto buffer = std::make_shared<std::string>(text + "\r\n");
      if (i % 2 == 0) held.push_back(buffer);
      shared.Share(Number(i), buffer, text.size());
      given.push_back(buffer ? *buffer : "null");
    }
    for (int k = 1; k <= i; ++k) EXPECT_EQ(shared.Get(Number(k)), added.Get(Number(k))) << i << " " << k;
    EXPECT_EQ(shared.Size(), added.Size());
  }
  // Nothing back while the ring fills; then the buffer of the hand three before, unless held (an
  // added hand's is the cache's alone).
  EXPECT_EQ(given, (std::vector<std::string>{"null", "null", "null", "hand 1\r\nline\r\n", "-", "hand 3\r\nline\r\n",
                                             "null", "hand 5\r\nline"}));
  // Held texts stay as they were.
  for (size_t k = 0; k < held.size(); ++k)
    EXPECT_EQ(*held[k], "hand " + std::to_string(2 * k + 2) + "\r\nline\r\n");
  auto text = std::make_shared<std::string>("again\r\n");
  ShareHandHistory("123456789-1", text, 5);
  EXPECT_EQ(GetHandHistory("123456789"), "again");
  ServerHandCache().Clear();
}

TEST(HandCache, BuffersThatHeldLongerHandsKeepNoMoreThanTwiceTheirTextsRoom) {
  // The buffers go round between the tables and the cache: each once held a long hand, now a short
  // one. The cache keeps them at the size of their texts, and what it hands back is no larger.
  HandCache cache(4);
  HandCache::SharedText back;
  size_t texts = 0;
  for (int i = 1; i <= 20; ++i) {
    auto buffer = back ? back : std::make_shared<std::string>();
    buffer->assign(8000, 'x');  // a long hand first
    buffer->assign("hand " + std::to_string(i) + "\r\nline\r\n");
    const size_t size = buffer->size();
    if (i > 16) texts += size;
    cache.Share(Number(i), buffer, size - 2);
    EXPECT_EQ(cache.Get(Number(i)), "hand " + std::to_string(i) + "\r\nline");
    if (buffer) {
      EXPECT_LE(buffer->capacity(), 2 * buffer->size() + HandCache::kSpareRoom) << i;
    }
    back = buffer;
  }
  EXPECT_LE(cache.Room(), 2 * texts + 4 * HandCache::kSpareRoom);
  // A buffer that fits its text goes into the cache as it is.
  auto fitting = std::make_shared<std::string>("hand 21\r\n");
  const std::string* given = fitting.get();
  HandCache::Hold hold;
  cache.Share(Number(21), fitting, 7, &hold);
  EXPECT_EQ(&*hold, given);
}

TEST(HandCache, TheKeyIsTheNumberUpToTheFirstDash) {
  HandCache cache;
  cache.Add("77-3", "first");
  cache.Add("77-9", "second");
  cache.Add("AbC", "letters");
  cache.Add("", "empty");
  EXPECT_EQ(cache.Get("77"), "first") << "the first entry stored under the key";
  EXPECT_EQ(cache.Get("77-1"), "first");
  EXPECT_EQ(cache.Get("abc-5"), "letters") << "without regard to case";
  EXPECT_EQ(cache.Get("78-3"), "");
  EXPECT_EQ(cache.Get("7"), "");
  EXPECT_EQ(HandCache::KeyOf("12-4-5"), "12");
  EXPECT_EQ(HandCache::KeyOf("-4"), "");
  // Texts keep their line breaks and any "=" they hold.
  cache.Add("90-1", "a=b\r\nc");
  EXPECT_EQ(cache.Get("90"), "a=b\r\nc");
}

TEST(HandCache, TheServersCacheIsSharedByEveryThread) {
  ServerHandCache().Clear();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 300; ++i) {
        const int n = t * 1000 + i;
        AddHandHistory(std::to_string(n) + "-1", "text " + std::to_string(n));
        (void)GetHandHistory(std::to_string(n));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(ServerHandCache().Size(), 1000u);
  EXPECT_EQ(GetHandHistory("3299-1"), "text 3299");
  ServerHandCache().Clear();
  EXPECT_EQ(GetHandHistory("3299"), "");
}

}  // namespace
