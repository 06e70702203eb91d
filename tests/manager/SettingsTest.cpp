// The start-up settings: their defaults and registry values, the editors' checks, the stored
// password hash, and the export file with its import.
#include <gtest/gtest.h>

#include "manager/ManagerJson.h"
#include "manager/SettingEdits.h"
#include "manager/SettingList.h"
#include "manager/SettingsFile.h"
#include "platform/Registry.h"
#include "support/TempDir.h"
#include "support/TempMachineRoot.h"

using namespace hallkeeper;

namespace {

// The three outcomes stay apart: no key, a key without the value, and a stored value that may
// itself be empty. The tests need this to tell a default that was merely shown from one that was
// written to the registry.
std::string StoredRegistryValue(const std::string& name) {
  platform::RegistryKey key;
  if (!key.Open(platform::RegistryHive::LocalMachine, kRegistryKey, false)) return "<no key>";
  return key.ReadString(name).value_or("<missing>");
}

}  // namespace

// Only two of the fifteen settings are written before Load, so the list has to mix stored values
// with defaults.
TEST(ManagerSettings, LoadReadsTheRegistryAndFallsBackToTheServersDefaults) {
  TempMachineRoot root;
  SettingList::WriteSetting("WSPort", "9090");
  SettingList::WriteSetting("AdminWhitelist", "10.0.0.*, example.org");
  SettingList list;
  ASSERT_TRUE(list.Load());
  // This is an ASSERT because the loop below indexes records 0 to 14 and would run past the end of
  // a shorter list.
  ASSERT_EQ(list.size(), 15u);
  const char* order[15] = {"AdminHash", "AdminPath", "AdminTimeout", "AdminWhitelist", "HTTPPort",
                           "WSPort",    "SSL",       "SSLKey",       "SSLPassword",    "SSLCert",
                           "SSLRoot",   "SSLRedirect", "HTTPSPort",  "WSSPort",        "LocalIP"};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(list.Records()[i].Name, order[i]);
  EXPECT_EQ(list.Value("WSPort"), "9090");
  EXPECT_EQ(list.Value("AdminWhitelist"), "10.0.0.*, example.org");
  EXPECT_EQ(list.Value("AdminPath"), "admin");
  EXPECT_EQ(list.Value("SSL"), "No");
  // A test root is a per-user root: the server listens on 8000 and 127.0.0.1 there, and so the
  // manager shows those.
  EXPECT_EQ(list.Value("HTTPPort"), "8000");
  EXPECT_EQ(list.Value("LocalIP"), "127.0.0.1");
  // Defaults are not written back; the data folder is.
  EXPECT_EQ(StoredRegistryValue("AdminPath"), "<missing>");
  // The call has a side effect: the path it works out is also stored under DataFolder, which the
  // second check below reads back.
  std::string folder = LoadDataFolderPath();
  EXPECT_EQ(folder, root.path() + "/var/lib/Quellby/Drovix 7/");
  EXPECT_EQ(StoredRegistryValue("DataFolder"), folder);
  // A stored folder wins over the default, and a closing slash is added when it lacks one, so
  // callers can append file names directly.
  SettingList::WriteSetting("DataFolder", "/srv/cards");
  EXPECT_EQ(LoadDataFolderPath(), "/srv/cards/");

  EXPECT_TRUE(list.Find("AdminHash")->isPW);
  EXPECT_TRUE(list.Find("SSLPassword")->isPW);
  // rfind with position 0 is a starts-with test, so the rest of the help text may change without
  // breaking this.
  EXPECT_EQ(list.Find("AdminTimeout")->Help.rfind("Maximum minutes", 0), 0u);
}

// The rows fix where checks differ between settings. Reserved admin paths match in any case, and a
// value of blanks alone is refused, yet " admin " is stored with its blanks. A timeout is
// normalised, so "007" becomes "7", while a port keeps its text, so "080" stays "080". A quote in
// the SSL password passes unchanged.
TEST(ManagerSettings, PromptedValuesAreCheckedAsTheEditorDoes) {
  struct Case {
    const char* name;
    const char* typed;
    const char* error;  // empty: accepted
    const char* stored;
  } cases[] = {
      {"AdminPath", "AdminImage", "Admin path cannot be blank or a reserved string (adminimage, adminsource, admindownload)", ""},
      {"AdminPath", "adminsource", "Admin path cannot be blank or a reserved string (adminimage, adminsource, admindownload)", ""},
      {"AdminPath", "   ", "Admin path cannot be blank or a reserved string (adminimage, adminsource, admindownload)", ""},
      {"AdminPath", " admin ", "", " admin "},
      {"AdminTimeout", "007", "", "7"},
      {"AdminTimeout", "10000", "", "10000"},
      {"AdminTimeout", "10001", "Timeout must be a number from 0 to 10000", ""},
      {"AdminTimeout", "abc", "Timeout must be a number from 0 to 10000", ""},
      {"AdminTimeout", "-1", "Timeout must be a number from 0 to 10000", ""},
      {"HTTPPort", "0", "Port must be a number from 1 to 65535", ""},
      {"WSPort", "65536", "Port must be a number from 1 to 65535", ""},
      {"HTTPSPort", "x1", "Port must be a number from 1 to 65535", ""},
      {"WSSPort", "080", "", "080"},
      {"HTTPPort", "8443", "", "8443"},
      {"SSLPassword", "p\"w", "", "p\"w"},
  };
  for (const Case& c : cases) {
    // A fresh string for each row keeps an earlier row's result from satisfying a later one.
    std::string stored;
    EXPECT_EQ(CheckPromptedValue(c.name, c.typed, stored), c.error) << c.name << " " << c.typed;
    // The stored text is compared for accepted rows only; after a refusal its content is not
    // checked.
    if (!*c.error) {
      EXPECT_EQ(stored, c.stored) << c.name << " " << c.typed;
    }
  }
}

TEST(ManagerSettings, PortsMustDifferAsTexts) {
  TempMachineRoot root;
  SettingList list = SettingList::Defaults();
  list.Set("HTTPPort", "8000");
  list.Set("WSPort", "8080");
  list.Set("HTTPSPort", "8443");
  list.Set("WSSPort", "8444");
  EXPECT_TRUE(PortsUnique(list));
  list.Set("WSPort", "8000");
  EXPECT_FALSE(PortsUnique(list));
  list.Set("WSPort", "08000");  // another text for the same number still counts as different
  EXPECT_TRUE(PortsUnique(list));
  // HTTP and WS still differ as "8000" and "08000", so the clash found here is the one between the
  // two secure ports, both "8443".
  list.Set("WSSPort", "8443");
  EXPECT_FALSE(PortsUnique(list));
}

// The stored form is the salt, a dash and the digest. The password followed by the salt is hashed,
// and the hex text of that digest is hashed again. A change to the order, the letter case or the
// number of rounds would make hashes already stored stop matching.
TEST(ManagerSettings, AdminHashIsTheServersSaltedDoubleHash) {
  // Known answer: salt "0000ABCD", password "secret".
  EXPECT_EQ(AdminHashWithSalt("secret", "0000ABCD"),
            "0000ABCD-" + Sha256Text(Sha256Text("secret0000ABCD")));
  // This pins the digest text as 64 upper-case hex digits, which the length and character checks
  // below build on.
  EXPECT_EQ(Sha256Text(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
  std::string a = MakeAdminHash("pässword"), b = MakeAdminHash("pässword");
  // 8 characters of salt, 1 dash and 64 hex digits make 73. The length is asserted first because
  // the next lines index into the text.
  ASSERT_EQ(a.size(), 73u);
  EXPECT_EQ(a[8], '-');
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
  // Hashing again with the salt cut from the result must give the same text, which shows that the
  // first eight characters are the salt really used.
  EXPECT_EQ(a, AdminHashWithSalt("pässword", a.substr(0, 8)));
  EXPECT_NE(a, b);  // a fresh salt each time
}

TEST(ManagerSettings, ListsPicksAndShownValues) {
  EXPECT_EQ(ListToLines("10.0.0.*, example.org"), "10.0.0.*\nexample.org");
  // Going back to the stored form trims blanks around each line, takes both CR LF and LF as line
  // ends and drops empty lines, so stray input adds no empty entry.
  EXPECT_EQ(LinesToList("  10.0.0.*\r\n\nexample.org \n"), "10.0.0.*, example.org");
  EXPECT_EQ(LinesToList(""), "");

  std::vector<std::string> addresses{"192.0.2.5", "198.51.100.7"};
  // The choices are "All", the loopback address and then the machine's addresses in the order
  // given: 1 + 1 + 2 = 4. The stored text names loopback and the second address, so boxes 1 and 3
  // are checked.
  auto choices = LocalIPChoices("127.0.0.1, 198.51.100.7", addresses);
  ASSERT_EQ(choices.size(), 4u);
  EXPECT_EQ(choices[0].Text, "All");
  EXPECT_FALSE(choices[0].Checked);
  EXPECT_TRUE(choices[1].Checked);
  EXPECT_FALSE(choices[2].Checked);
  EXPECT_TRUE(choices[3].Checked);
  std::string error;
  EXPECT_EQ(LocalIPFromChoices(choices, error), "127.0.0.1, 198.51.100.7");
  choices[0].Checked = true;  // "All" with others checked stores "All"
  EXPECT_EQ(LocalIPFromChoices(choices, error), "All");
  for (auto& c : choices) c.Checked = false;
  // With nothing checked the result is empty and the reason is in error, so a caller has to look
  // at error before storing the result.
  EXPECT_EQ(LocalIPFromChoices(choices, error), "");
  EXPECT_EQ(error, "You must check at least one box");

  // The one-character value is shown as ten asterisks, so the mask does not give away the length.
  // An empty password is shown as empty, which lets the user see that none is set.
  TPropRec masked{"SSLPassword", "SSL password", "x", true, ""};
  EXPECT_EQ(DisplayValue(masked, addresses), "**********");
  masked.Value.clear();
  EXPECT_EQ(DisplayValue(masked, addresses), "");
  // "All" is spelled out for display only, with loopback ahead of the machine's addresses; a
  // specific address is shown as stored.
  TPropRec local{"LocalIP", "Local IP address", "All", false, ""};
  EXPECT_EQ(DisplayValue(local, addresses), "All (127.0.0.1, 192.0.2.5, 198.51.100.7)");
  local.Value = "127.0.0.1";
  EXPECT_EQ(DisplayValue(local, addresses), "127.0.0.1");
}

TEST(ManagerSettings, ConsoleAddressLeavesOutPort80) {
  TempMachineRoot root;
  SettingList list = SettingList::Defaults();
  // 80 is the default port of HTTP, so the address works without it; any other port, such as 8888
  // below, has to be named.
  list.Set("HTTPPort", "80");
  list.Set("AdminPath", "admin");
  EXPECT_EQ(AdminConsoleUrl(list), "http://localhost/admin");
  list.Set("HTTPPort", "8888");
  EXPECT_EQ(AdminConsoleUrl(list), "http://localhost:8888/admin");
}

// The export file never carries the administrator's stored hash: the console's reconnect takes that
// value as it is, so the file would be a key to the console.
TEST(ManagerSettingsFile, ExportHasTwoLinesAndNoAdministratorHash) {
  TempMachineRoot root;
  SettingList list = SettingList::Defaults();
  const std::string hash = MakeAdminHash("secret");
  list.Set("AdminHash", hash);
  list.Set("SSLPassword", "key \"pass\"");
  list.Set("SSLKey", "C:\\keys\\site.key");
  std::string text = ExportSettingsText(list);
  ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  // The position of the first line break, plus 2 for the break itself and minus 3 for the byte
  // order mark, is the length of the header line.
  EXPECT_EQ(text.substr(3, text.find("\r\n") + 2 - 3), "{\"FileType\":\"ManagerSettings\",\"Version\":\"7.33\"}\r\n");
  EXPECT_EQ(text.find("AdminHash"), std::string::npos);
  // The text from position 9 is the digest without salt and dash. Digest and salt are searched for
  // separately, so that neither can slip out under another name.
  EXPECT_EQ(text.find(hash.substr(9)), std::string::npos);
  EXPECT_EQ(text.find(hash.substr(0, 8)), std::string::npos);
  // The settings object starts right after the first line break. AdminPath, second in the list's
  // order, leads it because AdminHash is left out.
  size_t second = text.find("\r\n") + 2;
  EXPECT_EQ(text.substr(second, 21), "{\"AdminPath\":\"admin\",");
  EXPECT_NE(text.find(R"("SSLPassword":"key \"pass\"")"), std::string::npos);
  EXPECT_NE(text.find(R"("SSLKey":"C:\\keys\\site.key")"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), "}\r\n");
  // The first blank of the second line must be the one after "key" in the password, three
  // characters into the match.
  EXPECT_EQ(text.find(' ', second), text.find("key \\\"pass") + 3);  // no blanks but inside values
}

TEST(ManagerSettingsFile, ImportRoundTripsAndLeavesThePasswordAsItIs) {
  TempMachineRoot root;
  SettingList list = SettingList::Defaults();
  const std::string hash = MakeAdminHash("secret");
  list.Set("AdminHash", hash);
  list.Set("HTTPPort", "8123");
  list.Set("AdminWhitelist", "10.0.0.*, example.org");
  list.Set("SSLRoot", "/etc/ssl/root.pem");
  // The backslash and the line break must be escaped on export; a raw line break would split the
  // settings object over two lines.
  list.Set("SSLPassword", "p\\w\n2");
  const std::string file = root.Path("settings.txt");
  ASSERT_EQ(ExportSettingsFile(list, file), "");
  SettingList before = list;

  // Every value changed, the password too.
  SettingList changed = SettingList::Defaults();
  // Each value is overwritten first, so one that the import failed to restore would show up as
  // "changed".
  for (const TPropRec& rec : before.Records()) changed.Set(rec.Name, "changed");
  const std::string changedHash = MakeAdminHash("other");
  changed.Set("AdminHash", changedHash);
  EXPECT_EQ(ImportSettingsText(ReadFileBytes(file), changed), ImportResult::Imported);
  // Loading again replaces the list with what the registry holds, so the comparisons below prove
  // that the import stored the values and did not only update the list in memory.
  ASSERT_TRUE(changed.Load());
  for (const TPropRec& rec : before.Records()) {
    if (rec.Name == "AdminHash") continue;
    EXPECT_EQ(changed.Value(rec.Name), rec.Value) << rec.Name;
    EXPECT_EQ(StoredRegistryValue(rec.Name), rec.Value) << rec.Name;
  }
  // The file does not name AdminHash, so the hash in force before the import has to survive it, in
  // the list and in the registry.
  EXPECT_EQ(changed.Value("AdminHash"), changedHash);
  EXPECT_EQ(StoredRegistryValue("AdminHash"), changedHash);
}

TEST(ManagerSettingsFile, ImportTakesKnownNamesOnlyAndRefusesOtherFilesWhole) {
  TempMachineRoot root;
  SettingList list;
  ASSERT_TRUE(list.Load());
  // Only HTTPPort; another version; an unknown name; a name in another case; a repeated name.
  EXPECT_EQ(ImportSettingsText("{\"FileType\":\"ManagerSettings\",\"Version\":\"9.99\"}\r\n"
                               "{\"HTTPPort\":\"8001\",\"Nonsense\":\"1\",\"wsport\":\"1\",\"HTTPPort\":\"8002\"}\r\n",
                               list),
            ImportResult::Imported);
  // For a repeated name the last value wins: 8001 is followed by 8002.
  EXPECT_EQ(list.Value("HTTPPort"), "8002");
  EXPECT_EQ(StoredRegistryValue("HTTPPort"), "8002");
  // Names match by exact case, so "wsport" leaves WSPort at its default.
  EXPECT_EQ(list.Value("WSPort"), "8080");
  EXPECT_EQ(StoredRegistryValue("Nonsense"), "<missing>");

  // The header is accepted here, even with a bare LF after it, but no known name follows. That is
  // reported apart from a file of the wrong kind.
  EXPECT_EQ(ImportSettingsText("{\"FileType\":\"ManagerSettings\"}\n{\"Other\":\"1\"}", list), ImportResult::NoneFound);
  // Refused are an empty text, a header with no settings line, another file type and a header with
  // a blank in front. The check after the loop shows that none of them touched the list.
  const char* refused[] = {"", "{\"FileType\":\"ManagerSettings\"}", "{\"FileType\":\"Accounts\"}\r\n{\"HTTPPort\":\"1\"}",
                           " {\"FileType\":\"ManagerSettings\"}\r\n{\"HTTPPort\":\"1\"}"};
  for (const char* text : refused) EXPECT_EQ(ImportSettingsText(text, list), ImportResult::NotSettingsFile) << text;
  EXPECT_EQ(list.Value("HTTPPort"), "8002");

  // An older file that names AdminHash still sets it; a UTF-16 file is read by its mark.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("{\"FileType\":\"ManagerSettings\"}\r\n{\"AdminHash\":\"\",\"AdminPath\":\"cons\"}"))
    utf16 += std::string(1, c) + '\0';
  // A value different from the file's makes the effect of the import visible.
  list.Set("AdminHash", "X-Y");
  EXPECT_EQ(ImportSettingsText(utf16, list), ImportResult::Imported);
  EXPECT_EQ(list.Value("AdminPath"), "cons");
  EXPECT_EQ(StoredRegistryValue("AdminHash"), "");
}
