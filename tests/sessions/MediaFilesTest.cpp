#include "sessions/MediaFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Crc32.h"
#include "base/Resources.h"
#include "base/TSendStream.h"
#include "settings/TGlobalVar.h"
#include "support/TempDir.h"

namespace {

// These 37 names and the table graphic make up the 38 images that the first test counts.
const char* const kImageNames[] = {
    "Block", "ChatStats", "Checked", "Chop", "Close", "CloseHover", "Grad16H", "Grad32H", "Grad16", "Grad20",
    "Grad25", "Grad30", "Grad35", "Grad40", "Max", "MaxHover", "Min", "MinHover", "DXLogo", "Rabbit",
    "RadioChecked", "Resize", "RunTwice", "Seat", "SeatEmpty", "TableIcons", "TotalPlate", "Unchecked",
    "Logo", "MobileIcon", "Loader", "Cards1", "Cards2", "Cards3", "Cards4", "Chips", "Avatars"};
const char* const kSoundResources[] = {"BeepOgg", "BetOgg", "CardOgg", "CheckOgg", "LoginOgg", "PotOgg",
                                       "BeepMp3", "BetMp3", "CardMp3", "CheckMp3", "LoginMp3", "PotMp3"};

// Stand-in media: each resource's bytes are its own name (prefix changes them all). The bytes
// live to the end of the program, as real resources do.
struct FakeMedia {
  std::vector<std::string> names, bytes;
  std::vector<TResource> table;
  explicit FakeMedia(const std::string& prefix) {
    for (const char* n : kImageNames) names.push_back(n);
    for (const char* n : kSoundResources) names.push_back(n);
    names.push_back("DXTable");
    for (const auto& n : names) bytes.push_back(prefix + n);
    // The table is filled only after names and bytes are complete, since a later push_back could
    // move the strings that its entries were made from.
    for (size_t i = 0; i < names.size(); ++i) table.push_back({names[i], bytes[i]});
    RegisterResources(table.data(), table.size());
  }
};

void UseMedia(const std::string& prefix) {
  // Earlier sets are kept when a new one is registered, and the unique_ptr keeps each set at its
  // address while the vector grows.
  static std::vector<std::unique_ptr<FakeMedia>> kept;
  kept.push_back(std::make_unique<FakeMedia>(prefix));
}

TEST(MediaFiles, RegistriesChecksumsAndTableName) {
  UseMedia("v1:");
  LoadImageFiles();
  LoadAudioFiles();
  EXPECT_EQ(ImageFileCount(), 38u);
  EXPECT_EQ(AudioFileCount(), 12u);
  uint32_t imageSum = 0;
  // A plain 32-bit sum that wraps on overflow, so the order in which the files are added makes no
  // difference.
  for (const char* n : kImageNames) imageSum += Crc32(std::string("v1:") + n);
  EXPECT_EQ(GlobalVar->ImageCheckSum(), imageSum);  // the table graphic is not in the sum
  uint32_t audioSum = 0;
  for (const char* n : kSoundResources) audioSum += Crc32(std::string("v1:") + n);
  EXPECT_EQ(GlobalVar->AudioCheckSum(), audioSum);
  EXPECT_EQ(GlobalVar->AvatarCount(), 64);

  // Eight zero-padded hex digits and the terminating null. The table's ID is built from the
  // checksum of its bytes, so a changed graphic gets a new name.
  char hex[9];
  snprintf(hex, sizeof hex, "%08X", Crc32(std::string("v1:DXTable")));
  EXPECT_EQ(GlobalVar->TableID(), std::string("Table") + hex);
  EXPECT_EQ(GlobalVar->TableFinalID(), GlobalVar->TableID());

  std::string got;
  EXPECT_TRUE(WithImageFile("loader", [&](const TMemFile& f) {  // any case
    EXPECT_EQ(f.Mime(), "image/gif");
    EXPECT_EQ(f.Source(), "Resource");
    TSendStream s(f.Bytes());
    got.resize(s.Size());
    // Asks for ten bytes more than the stream holds. Only the 9 bytes of "v1:Loader" may be
    // written, which is just what the buffer has room for.
    EXPECT_EQ(s.Read(got.data(), got.size() + 10), got.size());
  }));
  EXPECT_EQ(got, "v1:Loader");
  EXPECT_TRUE(WithImageFile(GlobalVar->TableID(), [](const TMemFile& f) { EXPECT_EQ(f.Bytes(), "v1:DXTable"); }));
  EXPECT_TRUE(WithAudioFile("BET.MP3", [](const TMemFile& f) { EXPECT_EQ(f.Mime(), "audio/mpeg"); }));
  // An unknown name returns false and the callback is not run, which ADD_FAILURE would reveal.
  EXPECT_FALSE(WithAudioFile("bet.wav", [](const TMemFile&) { ADD_FAILURE(); }));

  // Same bytes, same sums on the next start; changed bytes, changed sums.
  FreeImageFiles();
  FreeAudioFiles();
  EXPECT_FALSE(WithImageFile("Logo", [](const TMemFile&) { ADD_FAILURE(); }));
  LoadImageFiles();
  EXPECT_EQ(GlobalVar->ImageCheckSum(), imageSum);
  UseMedia("v2:");
  // The images from v1 are still loaded here while the sounds were freed, so this covers both a
  // reload over a filled registry and a load into an empty one.
  LoadImageFiles();
  LoadAudioFiles();
  EXPECT_NE(GlobalVar->ImageCheckSum(), imageSum);
  EXPECT_NE(GlobalVar->AudioCheckSum(), audioSum);
  FreeImageFiles();
  FreeAudioFiles();
}

TEST(MediaFiles, FreeingWaitsForARouteThatIsSendingAFile) {
  UseMedia("lock:");
  LoadImageFiles();
  // The flags set the order: sending says the callback is running with the file, release lets it
  // finish, and freed is set once FreeImageFiles has returned.
  std::atomic<bool> sending{false}, release{false}, freed{false};
  std::thread route([&] {
    WithImageFile("Chips", [&](const TMemFile& f) {
      sending = true;
      while (!release) std::this_thread::yield();
      EXPECT_FALSE(freed.load());
      EXPECT_EQ(f.Bytes(), "lock:Chips");  // still alive while the route holds the read side
    });
  });
  while (!sending) std::this_thread::yield();
  // Started only after the callback is running. If the free came first, the image would not be
  // found and the wait for sending would not end.
  std::thread stopper([&] {
    FreeImageFiles();
    freed = true;
  });
  // Gives the stopper time to reach the lock. A slow machine only makes the check below weaker; it
  // cannot make it fail wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(freed.load());
  // Must come before the joins, because the route spins until it is set and the stopper waits for
  // the route.
  release = true;
  route.join();
  stopper.join();
  EXPECT_TRUE(freed.load());
  EXPECT_EQ(ImageFileCount(), 0u);
}

TEST(MemFile, ResourcesAndDiskFiles) {
  TResource r[] = {{"Blob", "abc"}};
  RegisterResources(r, 1);
  TMemFile res("Blob", true, "");
  // An empty type for a resource falls back to the general binary type, while the disk file below
  // gets its type from the extension, in any case.
  EXPECT_EQ(res.Mime(), "application/octet-stream");
  EXPECT_EQ(res.Name(), "Blob");
  EXPECT_EQ(res.Size(), 3u);
  EXPECT_EQ(res.Crc(), Crc32("abc"));
  EXPECT_GT(res.Date(), 0);  // the program file's time
  EXPECT_THROW(TMemFile("NoSuchResource", true, "image/png"), std::runtime_error);

  TempDir dir;
  WriteFileBytes(dir.Path("page.HTML"), "<html></html>");
  TMemFile file(dir.Path("page.HTML"), false);
  EXPECT_EQ(file.Source(), "File");
  EXPECT_EQ(file.Name(), "page.HTML");
  EXPECT_EQ(file.Mime(), "text/html");
  EXPECT_EQ(file.Bytes(), "<html></html>");
  EXPECT_EQ(file.Crc(), Crc32("<html></html>"));
  // Dates count in days, so 1.0 / 24 allows an hour's difference.
  EXPECT_NEAR(file.Date(), Now(), 1.0 / 24);
  EXPECT_EQ(TMemFile(dir.Path("page.HTML"), false, "text/plain").Mime(), "text/plain");
  EXPECT_THROW(TMemFile(dir.Path("missing.png"), false), std::runtime_error);
  // A directory is refused like a missing file.
  EXPECT_THROW(TMemFile(dir.path(), false), std::runtime_error);
  // The dot belongs to the directory, so the file itself has no extension.
  EXPECT_EQ(MimeTypeOfFile("a.b/noext"), "application/octet-stream");
  EXPECT_EQ(MimeTypeOfFile("x.Png"), "image/png");
}

TEST(MemFile, SendStreamIsAViewThatNeverReadsPastTheEnd) {
  std::string block = "0123456789";
  TSendStream s(block);
  char buf[4];
  EXPECT_EQ(s.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // After four bytes, a request for 100 is cut to the six that remain, and the next Read returns
  // 0.
  EXPECT_EQ(s.ReadView(100), "456789");
  EXPECT_EQ(s.Read(buf, 4), 0u);
  // A seek past the end stops at the size, 10, so the position stays within the block.
  s.Seek(1000);
  EXPECT_EQ(s.Position(), 10u);
  s.Seek(8);
  EXPECT_EQ(s.ReadView(5).data(), block.data() + 8);  // in place, no copy
}

}  // namespace
