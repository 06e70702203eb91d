// The site identifier kept in the data folder.
#include "settings/SerialNumber.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/TGlobalVar.h"
#include "support/TempDir.h"

namespace {

class InDataFolder {
 public:
  InDataFolder() : saved_(GlobalVar->DataFolder()) { GlobalVar->SetDataFolder(dir_.path() + "/"); }
  ~InDataFolder() { GlobalVar->SetDataFolder(saved_); }
  std::string File() const { return dir_.Path(kSiteIDFile); }
  const std::string& Path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string saved_;
};

TEST(SerialNumber, MadeOnceStoredAndReadBack) {
  InDataFolder data;
  ASSERT_EQ(LoadSerialNumber(), "");
  const std::string first = GlobalVar->SerialNumber();
  EXPECT_TRUE(IsSerialNumberText(first)) << first;
  EXPECT_EQ(ReadFileBytes(data.File()), "\xEF\xBB\xBF" + first + "\r\n");
  GlobalVar->SetSerialNumber("");
  ASSERT_EQ(LoadSerialNumber(), "");
  EXPECT_EQ(GlobalVar->SerialNumber(), first);

  InDataFolder other;
  ASSERT_EQ(LoadSerialNumber(), "");
  EXPECT_NE(GlobalVar->SerialNumber(), first) << "each site draws its own";
}

TEST(SerialNumber, ADamagedFileIsReplacedAndAnUnwritableFolderIsReported) {
  for (const char* damaged : {"", "garbage", "0123-4567-89ab-cdef", "0123-4567-89AB-CDE", "\xEF\xBB\xBF\r\n"}) {
    InDataFolder data;
    WriteFileBytes(data.File(), damaged);
    ASSERT_EQ(LoadSerialNumber(), "") << damaged;
    EXPECT_TRUE(IsSerialNumberText(GlobalVar->SerialNumber())) << damaged;
    EXPECT_EQ(ReadFileBytes(data.File()).substr(3, 19), GlobalVar->SerialNumber());
  }
  InDataFolder data;
  WriteFileBytes(data.File(), "  0123-4567-89AB-CDEF  \n");
  EXPECT_EQ(LoadSerialNumber(), "");
  EXPECT_EQ(GlobalVar->SerialNumber(), "0123-4567-89AB-CDEF") << "blanks around it are no damage";
}

TEST(SerialNumber, AFolderThatCannotBeWrittenIsReported) {
  TempDir dir;
  WriteFileBytes(dir.Path("not-a-folder"), "x");
  const std::string saved = GlobalVar->DataFolder();
  GlobalVar->SetDataFolder(dir.Path("not-a-folder") + "/");
  std::string error = LoadSerialNumber();
  GlobalVar->SetDataFolder(saved);
  EXPECT_NE(error.find("Site identifier not stored: "), std::string::npos) << error;
  EXPECT_TRUE(IsSerialNumberText(GlobalVar->SerialNumber())) << "the run goes on with a new one";
}

}  // namespace
