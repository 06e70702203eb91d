// A folder watch counts every change in its folders as soon as the call that made it returns:
// writes, new times, new, renamed and removed files, the folder itself moved or removed (after
// which it can be watched again); it refuses folders past its bound and names that are none.
#include "platform/FolderWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/TempDir.h"

namespace {

TEST(FolderWatch, EveryKindOfChangeIsCountedAtOnce) {
  TempDir dir;
  const std::string folder = dir.Path("web");
  std::filesystem::create_directories(folder + "/sub");
  WriteFileBytes(folder + "/a.txt", "a");
  platform::FolderWatch watch(8);
  ASSERT_TRUE(watch.Add(folder));
  ASSERT_TRUE(watch.Add(folder)) << "a second time";

  const std::pair<const char*, std::function<void()>> changes[] = {
      {"a write", [&] { WriteFileBytes(folder + "/a.txt", "aa"); }},
      {"a new time", [&] {
         std::filesystem::last_write_time(folder + "/a.txt",
                                          std::filesystem::last_write_time(folder + "/a.txt") + std::chrono::seconds(3));
       }},
      {"a new file", [&] { WriteFileBytes(folder + "/b.txt", "b"); }},
      {"a rename over a file", [&] { std::filesystem::rename(folder + "/b.txt", folder + "/a.txt"); }},
      {"a removal", [&] { std::filesystem::remove(folder + "/a.txt"); }},
  };
  uint64_t before = watch.Changes();
  EXPECT_EQ(before, watch.Changes()) << "nothing happened";
  for (const auto& [what, change] : changes) {
    change();
    const uint64_t now = watch.Changes();
    EXPECT_GT(now, before) << what;
    before = now;
  }
  // A folder below is a folder of its own: only its own entry changes are seen from here.
  WriteFileBytes(folder + "/sub/c.txt", "c");
  before = watch.Changes();
  WriteFileBytes(folder + "/sub/c.txt", "cc");
  EXPECT_EQ(before, watch.Changes());
}

TEST(FolderWatch, AFolderMovedOrRemovedIsAChangeAndCanBeWatchedAgain) {
  TempDir dir;
  const std::string folder = dir.Path("web");
  std::filesystem::create_directories(folder);
  platform::FolderWatch watch(1);
  ASSERT_TRUE(watch.Add(folder));
  EXPECT_FALSE(watch.Add(dir.Path("other"))) << "no such folder";
  std::filesystem::create_directories(dir.Path("other"));
  EXPECT_FALSE(watch.Add(dir.Path("other"))) << "past the bound";

  uint64_t before = watch.Changes();
  std::filesystem::rename(folder, dir.Path("moved"));
  EXPECT_GT(watch.Changes(), before);
  // The name now names a new folder, which is the one watched from here on.
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(watch.Add(folder));
  before = watch.Changes();
  WriteFileBytes(dir.Path("moved/x.txt"), "x");
  EXPECT_EQ(before, watch.Changes()) << "the moved folder is no longer watched";
  WriteFileBytes(folder + "/x.txt", "x");
  EXPECT_GT(watch.Changes(), before);
  before = watch.Changes();
  std::filesystem::remove_all(folder);
  EXPECT_GT(watch.Changes(), before);
  // The removed folder's watch is gone: the bound has room again, and a new folder under the old
  // name is watched anew.
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(watch.Add(folder));
  before = watch.Changes();
  WriteFileBytes(folder + "/a.txt", "a");
  EXPECT_GT(watch.Changes(), before);
}

TEST(FolderWatch, WithoutRoomForAnyFolderNothingIsWatched) {
  TempDir dir;
  platform::FolderWatch watch(0);
  EXPECT_FALSE(watch.Add(dir.Path("")));
  EXPECT_EQ(0u, watch.Changes());
}

}  // namespace
