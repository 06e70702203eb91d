/*
 * Checks a registry key that is stored as a text file of name=value lines below a machine root.
 * Each test sets up a temporary root before it opens a key, so that the paths resolve inside it.
 * Values are written through one RegistryKey and read back through another or straight from the
 * file, which shows that the file, not the object, holds the state. The later tests plant broken
 * files by hand and let several threads write to one key at once.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <thread>
#include <vector>

#include "support/TempMachineRoot.h"

using platform::RegistryHive;
using platform::RegistryKey;

namespace {

const char* kKey = "Software\\Quellby\\Drovix 7";

// Gives -1 when stat fails, so a missing file can match no expected mode; the mask drops the file
// type bits and leaves, say, 0600.
int Mode(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_mode & 0777;
}

TEST(Registry, KeyIsAnOwnerOnlyFileUnderTheMachineRoot) {
  TempMachineRoot root;
  RegistryKey key;
  ASSERT_TRUE(key.Open(RegistryHive::LocalMachine, kKey, true)) << key.LastError();
  // The parts of the key path become folders and the last one the file name, its space kept, with
  // ".reg" added.
  std::string file = root.Path("etc/cardhall/registry/HKLM/Software/Quellby/Drovix 7.reg");
  EXPECT_EQ(key.FilePath(), file);
  ASSERT_TRUE(key.WriteString("AdminHash", "secret"));
  EXPECT_EQ(Mode(file), 0600);
  EXPECT_EQ(Mode(file + ".lock"), 0600);
  EXPECT_EQ(Mode(root.Path("etc/cardhall/registry")), 0700);
  EXPECT_EQ(ReadFileBytes(file), "AdminHash=secret\n");
}

TEST(Registry, ValuesRoundTripWithEscapesAndCaseInsensitiveNames) {
  TempMachineRoot root;
  RegistryKey key;
  ASSERT_TRUE(key.Open(RegistryHive::LocalMachine, kKey, true));
  // Holds real line breaks, a "=" and also a backslash followed by the letter n: unless
  // backslashes are escaped too, that pair would come back as a line break.
  const std::string tricky = "C:\\data\\new\nline\r\n=é\\n";
  ASSERT_TRUE(key.WriteString("DataFolder", tricky));
  ASSERT_TRUE(key.WriteString("HTTPPort", "8000"));
  ASSERT_TRUE(key.WriteString("httpport", "8001"));  // same value, stored name kept

  RegistryKey again;
  // Forward slashes and a leading slash name the same key as kKey; without create this opens only
  // because the file is already there.
  ASSERT_TRUE(again.Open(RegistryHive::LocalMachine, "/Software/Quellby/Drovix 7", false));
  EXPECT_EQ(again.ReadString("datafolder"), tricky);
  EXPECT_EQ(again.ReadInteger("HTTPPORT"), 8001);
  // Two names, not three: the write to "httpport" replaced the value 8000 and left the spelling of
  // the first write.
  EXPECT_EQ(again.GetValueNames(), (std::vector<std::string>{"DataFolder", "HTTPPort"}));
  EXPECT_FALSE(again.ReadString("Missing").has_value());

  EXPECT_TRUE(again.DeleteValue("DATAFOLDER"));
  EXPECT_FALSE(again.DeleteValue("DataFolder"));
  // This object was opened before the deletion through the other one, so it must not answer from
  // what it had read earlier.
  EXPECT_FALSE(key.ValueExists("DataFolder"));
}

// The server's write after a console login holds only while nobody set the value anew meanwhile.
TEST(Registry, AConditionalWriteHoldsOnlyWhileTheValueIsUnchanged) {
  using Result = RegistryKey::WriteResult;
  struct Case {
    const char* Name;
    // An empty Stored means the value is never written beforehand; an empty Expected means the
    // write carries no condition.
    std::optional<std::string> Stored, Expected;
    Result Outcome;
    std::string After;
  };
  // An absent value does not count as changed: with "old" expected and nothing stored, the write
  // still goes through.
  const Case cases[] = {
      {"unchanged", std::string("old"), std::string("old"), Result::Written, "new"},
      {"set anew meanwhile", std::string("other"), std::string("old"), Result::Changed, "other"},
      {"absent", std::nullopt, std::string("old"), Result::Written, "new"},
      {"no condition", std::string("other"), std::nullopt, Result::Written, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempMachineRoot root;
    RegistryKey key;
    ASSERT_TRUE(key.Open(RegistryHive::LocalMachine, kKey, true));
    if (c.Stored) {
      ASSERT_TRUE(key.WriteString("AdminHash", *c.Stored));
    }
    // Preset so that a call which leaves it alone shows up: in the absent case it has to be
    // emptied, not just left.
    std::optional<std::string> found = "untouched";
    EXPECT_EQ(key.WriteStringIf("adminhash", c.Expected, "new", &found), c.Outcome);
    EXPECT_EQ(found, c.Stored);
    EXPECT_EQ(key.ReadString("AdminHash"), c.After);
  }
}

TEST(Registry, HostileInputGivesErrorsOrDefaultsNeverACrash) {
  TempMachineRoot root;
  // Invalid key paths.
  for (const char* bad : {"", "\\", "Software\\..\\x", "Software\\\\x", "a\\.\\b"}) {
    // A new object for each path, so that an error text cannot be left over from the path before.
    RegistryKey key;
    EXPECT_FALSE(key.Open(RegistryHive::LocalMachine, bad, true)) << bad;
    EXPECT_FALSE(key.LastError().empty());
  }
  // A missing key is not made without create.
  RegistryKey absent;
  EXPECT_FALSE(absent.Open(RegistryHive::CurrentUser, "Software\\Nobody", false));

  // Garbage lines are skipped; the first of two equal names wins; numbers are checked.
  std::string file = RegistryKey::KeyFilePath(RegistryHive::LocalMachine, kKey);
  // Of these lines, "80x" has a trailing letter, " 8080" a leading space, and Big exceeds 64 bits:
  // their text is kept but gives no integer. The last line is a lone backslash, an escape with
  // nothing after it.
  WriteFileBytes(file, "no equals sign\r\nHTTPPort=80x\r\nWSPort= 8080\nhttpport=1\n=empty name\nBig=99999999999999999999\n\\");
  RegistryKey key;
  ASSERT_TRUE(key.Open(RegistryHive::LocalMachine, kKey, false)) << key.LastError();
  EXPECT_EQ(key.ReadString("HTTPPort"), "80x");
  EXPECT_FALSE(key.ReadInteger("HTTPPort").has_value());
  EXPECT_FALSE(key.ReadInteger("WSPort").has_value());
  EXPECT_FALSE(key.ReadInteger("Big").has_value());
  EXPECT_EQ(key.ReadString(""), "empty name");

  // Names that cannot be stored are refused.
  EXPECT_FALSE(key.WriteString("a=b", "x"));
  // A value may hold a line break, as the round trip shows, but a name may not.
  EXPECT_FALSE(key.WriteString("line\nbreak", "x"));

  // A key "file" that cannot be read (a folder in its place) fails to open with the path named.
  std::string other = RegistryKey::KeyFilePath(RegistryHive::LocalMachine, "Software\\Broken");
  ::mkdir(root.Path("etc/cardhall/registry/HKLM/Software").c_str(), 0700);
  ::mkdir(other.c_str(), 0700);
  RegistryKey broken;
  EXPECT_FALSE(broken.Open(RegistryHive::LocalMachine, "Software\\Broken", true));
  EXPECT_NE(broken.LastError().find("Broken.reg"), std::string::npos) << broken.LastError();
}

TEST(Registry, ConcurrentWritersThroughSeparateOpensLoseNothing) {
  TempMachineRoot root;
  const int kWriters = 6, kValues = 40;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      // Each thread opens the key for itself, so the writers share the file and no object; a
      // writer that saved a stale copy would wipe out the others' values.
      RegistryKey key;
      ASSERT_TRUE(key.Open(RegistryHive::LocalMachine, kKey, true));
      for (int i = 0; i < kValues; ++i)
        ASSERT_TRUE(key.WriteString("W" + std::to_string(w) + "_" + std::to_string(i), std::to_string(i)));
    });
  }
  for (auto& t : writers) t.join();
  RegistryKey key;
  ASSERT_TRUE(key.Open(RegistryHive::LocalMachine, kKey, false));
  // 6 writers with 40 distinct names each make 240; one lost update leaves fewer.
  EXPECT_EQ(key.GetValueNames().size(), static_cast<size_t>(kWriters * kValues));
  EXPECT_EQ(key.ReadInteger("W3_39"), 39);
}

}  // namespace
