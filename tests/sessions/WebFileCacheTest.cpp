// The web root's files kept in memory: a kept file is served until it changes, goes or is
// replaced; what resolves to nothing (or out of the root) is never kept; the byte bounds hold.
#include "sessions/WebFileCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

std::string Text(const std::shared_ptr<const TMemFile>& f) { return f ? std::string(f->Bytes()) : "<none>"; }

}  // namespace

// With its folders watched (the kept file is looked at only after a change) and without (a look
// at each request), a cache sees the same.
class KeptFiles : public testing::TestWithParam<size_t> {};
INSTANTIATE_TEST_SUITE_P(WebFileCache, KeptFiles, testing::Values(size_t{0}, size_t{64}),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return info.param ? std::string("Watched") : std::string("Unwatched");
                         });

TEST_P(KeptFiles, FollowChangesRemovalsAndReplacements) {
  TempDir dir;
  const std::string root = dir.Path("WebRoot");
  std::filesystem::create_directories(root + "/docs");
  WriteFileBytes(root + "/docs/a.txt", "first");
  WebFileCache cache(1024, 4096, GetParam());

  auto first = cache.Find(root, "\\docs\\a.txt");
  EXPECT_EQ("first", Text(first));
  EXPECT_EQ("a.txt", first->Name());
  EXPECT_EQ("text/plain", first->Mime());
  EXPECT_EQ(first, cache.Find(root, "\\docs\\a.txt")) << "unchanged: the kept copy";
  EXPECT_EQ(1u, cache.Count());

  WriteFileBytes(root + "/docs/a.txt", "second, longer");  // a new size
  EXPECT_EQ("second, longer", Text(cache.Find(root, "\\docs\\a.txt")));
  // The same size, another modification time.
  WriteFileBytes(root + "/docs/a.txt", "third!, longer");
  std::filesystem::last_write_time(root + "/docs/a.txt",
                                   std::filesystem::last_write_time(root + "/docs/a.txt") + std::chrono::seconds(5));
  EXPECT_EQ("third!, longer", Text(cache.Find(root, "\\docs\\a.txt")));
  // Replaced by another file under the same name, with the same size and time.
  const auto when = std::filesystem::last_write_time(root + "/docs/a.txt");
  WriteFileBytes(root + "/docs/b.txt", "fourth, longer");
  std::filesystem::last_write_time(root + "/docs/b.txt", when);
  std::filesystem::rename(root + "/docs/b.txt", root + "/docs/a.txt");
  EXPECT_EQ("fourth, longer", Text(cache.Find(root, "\\docs\\a.txt")));

  std::filesystem::remove(root + "/docs/a.txt");
  EXPECT_EQ("<none>", Text(cache.Find(root, "\\docs\\a.txt")));
  EXPECT_EQ(0u, cache.Count());
  EXPECT_EQ(0u, cache.Bytes());
  // A file that comes after a miss is found.
  WriteFileBytes(root + "/docs/a.txt", "back");
  EXPECT_EQ("back", Text(cache.Find(root, "/docs/a.txt")));
}

TEST(WebFileCache, ALinkPointedElsewhereOrAMovedRootIsFollowedAtOnce) {
  TempDir dir;
  const std::string root = dir.Path("WebRoot");
  std::filesystem::create_directories(root + "/files");
  WriteFileBytes(root + "/files/one.txt", "one");
  WriteFileBytes(root + "/files/two.txt", "two");
  std::filesystem::create_symlink("files/one.txt", root + "/link.txt");
  WriteFileBytes(root + "/page.txt", "page");
  WebFileCache cache(1024, 4096);
  EXPECT_EQ("one", Text(cache.Find(root, "\\link.txt")));
  EXPECT_EQ("page", Text(cache.Find(root, "\\page.txt")));

  // Neither file changed: only the link now leads to the other one.
  std::filesystem::create_symlink("files/two.txt", root + "/link.new");
  std::filesystem::rename(root + "/link.new", root + "/link.txt");
  EXPECT_EQ("two", Text(cache.Find(root, "\\link.txt")));

  // The web root moved away and another put in its place.
  std::filesystem::rename(root, dir.Path("Old"));
  EXPECT_EQ("<none>", Text(cache.Find(root, "\\page.txt")));
  std::filesystem::create_directories(root);
  WriteFileBytes(root + "/page.txt", "new page");
  EXPECT_EQ("new page", Text(cache.Find(root, "\\page.txt")));
  WriteFileBytes(root + "/page.txt", "newer page");
  EXPECT_EQ("newer page", Text(cache.Find(root, "\\page.txt"))) << "the new root is watched";
}

TEST(WebFileCache, ResolvesAsTheWebFolderDoesAndKeepsWithinItsBounds) {
  TempDir dir;
  const std::string root = dir.Path("WebRoot");
  std::filesystem::create_directories(root + "/sub");
  WriteFileBytes(dir.Path("outside.txt"), "secret");
  std::filesystem::create_symlink(dir.Path("outside.txt"), root + "/escape.txt");
  WriteFileBytes(root + "/sub/page.html", "<p>");
  std::filesystem::create_symlink(root + "/sub/page.html", root + "/inside.html");
  WriteFileBytes(root + "/big.bin", std::string(1025, 'b'));
  WriteFileBytes(root + "/k1.bin", std::string(600, '1'));
  WriteFileBytes(root + "/k2.bin", std::string(600, '2'));
  WebFileCache cache(1024, 1000);

  EXPECT_EQ("<none>", Text(cache.Find(root, "\\escape.txt")));
  EXPECT_EQ("<none>", Text(cache.Find(root, "\\..\\outside.txt")));
  EXPECT_EQ("<none>", Text(cache.Find(root, "\\sub")));
  EXPECT_EQ("<none>", Text(cache.Find(root, "\\big.bin"))) << "over the size of one file";
  EXPECT_EQ("<p>", Text(cache.Find(root, "\\inside.html")));
  EXPECT_EQ(1u, cache.Count());

  // Past the total, a file is served from a fresh read and not kept.
  EXPECT_EQ(std::string(600, '1'), Text(cache.Find(root, "\\k1.bin")));
  EXPECT_EQ(std::string(600, '2'), Text(cache.Find(root, "\\k2.bin")));
  EXPECT_EQ(2u, cache.Count());
  EXPECT_EQ(603u, cache.Bytes());
  cache.Clear();
  EXPECT_EQ(0u, cache.Count());
  EXPECT_EQ(std::string(600, '2'), Text(cache.Find(root, "\\k2.bin")));
}
