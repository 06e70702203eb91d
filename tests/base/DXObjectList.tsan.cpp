// Many threads opening, using, releasing, removing and re-adding objects of one list at once.
// Every object must be freed exactly once, never while someone holds it (ASan/TSan watch the
// accesses), and the list must end empty of live objects.
#include "base/DXObjectList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_alive{0};
std::atomic<int> g_created{0};

struct Shared : DXObject {
  Shared() {
    ++g_alive;
    ++g_created;
  }
  ~Shared() override { --g_alive; }
  // Guarded by Lock: a writer keeps a == b, readers check it.
  long a = 0, b = 0;
};

TEST(DXObjectListRace, OpenReleaseRemoveAndReaddRacing) {
  DXObjectList list;
  const int kThreads = 8, kOps = 4000, kKeys = 16;
  std::atomic<long> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(1234 + t);
      for (int i = 0; i < kOps; ++i) {
        std::string key = "Key" + std::to_string(rng() % kKeys);
        switch (rng() % 6) {
          case 0: {
            auto* obj = new Shared;
            if (!list.AddKeyObject(key, obj)) delete obj;
            break;
          }
          case 1:
            list.RemoveKey(rng() % 2 ? key : "KEY" + key.substr(3));
            break;
          case 2: {  // writer
            DXHold<Shared> s(list.GetKeyObject(key));
            if (s) {
              TWriteGuard g(s->Lock);
              ++s->a;
              TReadGuard nested(s->Lock);  // the writer re-enters
              ++s->b;
            }
            break;
          }
          case 3: {  // reader by index
            int n = list.Count();
            DXHold<Shared> s(list.GetIndexObject(n ? static_cast<int>(rng() % n) : 0));
            if (s) {
              TReadGuard g(s->Lock);
              if (s->a != s->b) ++mismatches;
            }
            break;
          }
          case 4: {  // keep a pointer, drop it, reopen it by identity, remove it by identity
            DXObject* raw = list.GetKeyObject(key);
            if (!raw) break;
            DXObject::Release(raw);
            // raw may be freed by now; OpenObject only compares it with listed objects.
            if (list.OpenObject(raw)) {
              DXHold<Shared> again(raw);
              if (rng() % 4 == 0) list.RemoveObject(raw);
            }
            break;
          }
          case 5: {  // walk by keys
            for (const auto& k : list.GetKeys()) {
              DXHold<Shared> s(list.GetKeyObject(k));
              if (s) {
                TReadGuard g(s->Lock);
                if (s->a != s->b) ++mismatches;
              }
            }
            break;
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_GT(g_created.load(), kKeys);
  list.Clear(false);
  EXPECT_EQ(g_alive.load(), 0) << "an object was leaked or freed twice";
}

TEST(DXObjectListRace, HoldersOutliveARemovalOnAnotherThread) {
  for (int round = 0; round < 200; ++round) {
    DXObjectList list;
    list.AddKeyObject("k", new Shared);
    std::atomic<bool> go{false};
    std::thread holder([&] {
      while (!go) std::this_thread::yield();
      DXHold<Shared> s(list.GetKeyObject("k"));
      if (s) {
        TWriteGuard g(s->Lock);
        s->a = s->b = round;
      }
    });
    std::thread remover([&] {
      while (!go) std::this_thread::yield();
      list.RemoveKey("k");
    });
    go = true;
    holder.join();
    remover.join();
    EXPECT_EQ(list.Count(), 0);
  }
  EXPECT_EQ(g_alive.load(), 0);
}

}  // namespace
