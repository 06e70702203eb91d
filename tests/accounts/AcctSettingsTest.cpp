// The account property table: its properties and lists, the two validations with their exact texts,
// what SaveTo stores, the password hash, and EmailInUse.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AccountsTestSupport.h"
#include "accounts/EmailInUse.h"
#include "accounts/LookAlikeNames.h"
#include "accounts/TAcctSettings.h"
#include "base/PasswordHash.h"
#include "base/TSHAObject.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TSysVar.h"

namespace {

// Checks the account property table in memory first, then against accounts in a loaded store. The
// plain fixture needs only the settings and a temporary data folder: texts go into properties, and
// the two validations answer with one error text or an empty one. The store fixture takes the same
// texts on through SaveTo into an account and reads them back with LoadFrom, so cleaning, house
// balancing and the stored row can be seen. Most checks are tables of rows run in a loop, with the
// row named in the failure trace.
std::vector<std::string> Names(const TAcctList& list) {
  std::vector<std::string> out;
  for (const TAcctListEntry& e : list) out.push_back(e.Name);
  return out;
}

// Fields() is one table for the class and holds pointers to members, so the member has to be
// applied to this very object before addresses can be compared. A property of another
// TAcctSettings object gives nullptr, even if it is the same member.
const TAcctSettings::Field* FieldOf(const TAcctSettings& s, const TAcctProp* p) {
  for (const TAcctSettings::Field& f : TAcctSettings::Fields())
    if (&(s.*f.Prop) == p) return &f;
  return nullptr;
}

// The 42 stored columns in their stored order. The order matters as much as the names: the edit
// and API lists below are derived from this one by position.
const std::vector<std::string> kDBNames = {
    "Player", "Creator", "AdminProfile", "Title", "Level", "RealName", "PasswordHash", "Gender", "Location",
    "Balance", "Balance2", "LastReset", "LastReset2", "Permissions", "Tickets", "ChipsTransfer", "ChipsTransfer2",
    "ChipsAccept", "ChipsAccept2", "Suspend", "Chat", "ChatColor1", "ChatColor2", "FirstLogin", "LastLogin",
    "Logins", "Email", "ValCode", "Avatar", "AvatarFile", "Custom1", "Custom2", "Custom3", "Custom4", "Custom5",
    "Note", "ERake", "ERake2", "PRake", "PRake2", "TFees", "TFees2"};

class AcctSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSysVars();
    // path() comes without a closing slash, and the data folder is set with one.
    GlobalVar->SetDataFolder(dir_.path() + "/");
  }
  void TearDown() override {
    FreeSysVars();
    // The language variable is reset separately from the system settings, so that a value set by
    // one test does not reach the next.
    LangVars::ReservedDealer->Reset();
  }
  // A property table filled as a valid new account.
  static void FillValid(TAcctSettings& s) {
    // Validate1 refuses an empty address and a name under three characters, so these values are
    // the valid base from which a row then changes a single field.
    s.Player.Value = "alice";
    s.Email.Value = "alice@example.com";
    s.PasswordHash.Value = NewPasswordHash("pw");
  }
  TempDir dir_;
  CapturedLog log_;
};

// Follows the property table from the static field list through the four lists built from it, then
// the attributes of each property, then the record and the reset. The expected lists are spelled
// out or derived here, so adding a property means changing them too.
TEST_F(AcctSettings, PropertiesAndTheirLists) {
  TAcctSettings s;
  // 49 is the 42 stored columns, LoggedIn, Password and the five properties that only the API list
  // has.
  ASSERT_EQ(TAcctSettings::Fields().size(), 49u);
  EXPECT_EQ(Names(s.DBList), kDBNames);
  // DBSave writes values without their names, so a property out of place would put its value under
  // another column.
  for (int i = 0; i < kPlayersColumnCount; ++i) EXPECT_EQ(s.DBList[i].Name, kPlayersColumns[i]);
  // In this list an entry carries the field's own name, unlike the grid list with its shortened
  // ones. The entry's property is traced back to its field by address.
  for (const TAcctListEntry& e : s.DBList) EXPECT_STREQ(FieldOf(s, e.Prop)->Name, e.Name.c_str());

  const std::vector<std::string> grid = {
      "Player", "Online", "Creator", "Admin", "Title", "Level", "RealName", "Gender", "Location", "Balance",
      "Balance2", "LReset", "LReset2", "Perms", "Tickets", "ChipTr", "ChipTr2", "ChipAc", "ChipAc2", "Suspend",
      "Chat", "ChatCo1", "ChatCo2", "FLogin", "LLogin", "Logins", "Email", "ValCode", "AvIndex", "AvFile",
      "Custom1", "Custom2", "Custom3", "Custom4", "Custom5", "Note", "ERake", "ERake2", "PRake", "PRake2", "TFees",
      "TFees2"};
  EXPECT_EQ(Names(s.GridList), grid);
  // The shortened names do not prove which property stands behind them, so the renamed entries are
  // checked by address: Online is LoggedIn, and AvIndex is Avatar.
  EXPECT_EQ(s.GridList[1].Prop, &s.LoggedIn);
  EXPECT_EQ(s.GridList[3].Prop, &s.AdminProfile);
  EXPECT_EQ(s.GridList[28].Prop, &s.Avatar);
  EXPECT_EQ(s.GridList[29].Prop, &s.AvatarFile);

  std::vector<std::string> edit = kDBNames;
  edit.insert(edit.begin() + 6, "Password");  // after RealName
  EXPECT_EQ(Names(s.EditList), edit);
  std::vector<std::string> api = edit;
  // The API list follows the edit list but renames two entries: after the insertion, index 6 is
  // Password and index 7 is PasswordHash. The five API-only names come at the end.
  api[6] = "PW";
  api[7] = "PWHash";
  for (const char* n : {"RingChips", "RingChips2", "RegChips", "RegChips2", "SessionID"}) api.push_back(n);
  EXPECT_EQ(Names(s.APIList), api);
  // Find ignores case, and it knows a property by the name used in the list it is given:
  // PasswordHash is "PWHash" here but "PasswordHash" in the edit list.
  EXPECT_EQ(TAcctSettings::Find(s.APIList, "pwhash"), &s.PasswordHash);
  EXPECT_EQ(TAcctSettings::Find(s.APIList, "PW"), &s.Password);
  // A name missing from the given list yields nullptr, even though the property exists in another
  // list.
  EXPECT_EQ(TAcctSettings::Find(s.EditList, "RingChips"), nullptr);

  // LoggedIn only in the grid, the API-only five only in the API list; every other property in all.
  for (const TAcctSettings::Field& f : TAcctSettings::Fields()) {
    const TAcctProp* p = &(s.*f.Prop);
    // Membership is tested by address because the same property goes by different names in
    // different lists.
    auto in = [p](const TAcctList& l) {
      for (const auto& e : l)
        if (e.Prop == p) return true;
      return false;
    };
    const std::string name = f.Name;
    const bool apiOnly = name == "RingChips" || name == "RingChips2" || name == "RegChips" ||
                         name == "RegChips2" || name == "SessionID";
    SCOPED_TRACE(name);
    // The grid shows neither the password nor its hash.
    EXPECT_EQ(in(s.GridList), !apiOnly && name != "Password" && name != "PasswordHash");
    EXPECT_EQ(in(s.EditList), !apiOnly && name != "LoggedIn");
    EXPECT_EQ(in(s.APIList), name != "LoggedIn");
    // The key is "acct" plus the field's name, for example "acctBalance", whatever name a list
    // shows. The API-only properties have none.
    EXPECT_EQ(p->AdminKey, apiOnly ? "" : "acct" + name);
    EXPECT_EQ(p->Help.empty(), apiOnly || name == "LoggedIn");
    // A new object starts with its defaults and with nothing marked: SaveTo called with false
    // copies only properties whose canEdit is set, so a caller has to mark what it wants stored.
    EXPECT_EQ(p->Value, p->Default);
    EXPECT_FALSE(p->canEdit);
    EXPECT_FALSE(p->apiInclude);
  }

  // A sample of the table's rows.
  EXPECT_EQ(s.Gender.PickList, "Male|Female|Unspecified");
  EXPECT_EQ(s.Gender.Default, "Unspecified");
  EXPECT_EQ(s.Gender.PropType, ptPick);
  EXPECT_EQ(s.AdminProfile.PropType, ptAP);
  EXPECT_EQ(s.PasswordHash.PropType, ptHash);
  EXPECT_EQ(s.AvatarFile.PropType, ptFile);
  EXPECT_EQ(s.Tickets.PropType, ptMemo);
  EXPECT_EQ(s.ChatColor1.PropType, ptColor);
  EXPECT_EQ(s.Avatar.PropLabel, "Avatar index");
  EXPECT_EQ(s.Avatar.Default, "1");
  EXPECT_EQ(s.ChipsAccept2.PropLabel, "Chips accept2");
  EXPECT_EQ(s.ChipsAccept2.Default, "Yes");
  EXPECT_EQ(s.Suspend.Default, "0000-00-00 00:00");
  EXPECT_EQ(s.Logins.Default, "0");
  EXPECT_EQ(s.TFees2.Default, "0");
  EXPECT_TRUE(s.Logins.isNum());
  EXPECT_TRUE(s.Balance.isNum());
  EXPECT_TRUE(s.Chat.isStr());
  EXPECT_EQ(s.Custom3.Help,
            "Optional custom field 3. The caption for this field is set in the Account Settings group on the System tab.");
  // This default follows a system setting, so the expected value is read from that setting instead
  // of being written out.
  EXPECT_EQ(s.Balance.Default, SysVars::BalanceStarting->sValue());
  // The text itself is not fixed, so its length is checked: "YYYY-MM-DD HH:MM" has 16 characters.
  // Both reset dates start with the same text.
  EXPECT_EQ(s.LastReset.Default.size(), 16u);
  EXPECT_EQ(s.LastReset2.Default, s.LastReset.Default);

  // A fresh object's record: "PlayerUpdate" and 42 values, each line ended by CR LF.
  const std::string record = s.DBSave();
  EXPECT_EQ(SplitText(record, "\r\n").size(), 44u);  // 43 lines and the empty rest after the last break
  // 14 is the twelve letters of the heading and its CR LF.
  EXPECT_EQ(record.substr(0, 14), "PlayerUpdate\r\n");
  EXPECT_EQ(record.substr(record.size() - 2), "\r\n");

  s.Note.Value = "x";
  s.Gender.Value = "Male";
  s.LoggedIn.Value = "Yes";
  // ResetDefaults works through the edit list: Note and Gender go back to their defaults, while
  // LoggedIn, which is not in that list, keeps its value.
  s.ResetDefaults();
  EXPECT_EQ(s.Note.Value, "");
  EXPECT_EQ(s.Gender.Value, "Unspecified");
  EXPECT_EQ(s.LoggedIn.Value, "Yes");  // not in the edit list
}

// Each row changes one field of a valid account and expects the exact text of the first check that
// fails. The name "a\nb" shows the order: its line break is also no permitted name character, yet
// the line terminator error is the one returned.
TEST_F(AcctSettings, Validate1StopsAtTheFirstFailingCheck) {
  // Lays out one image in a subfolder of the avatar folder and one outside it. The outside file
  // has to exist, otherwise "Avatar file not found" would be true for the wrong reason and the
  // rows with "..", an absolute path and the link would prove nothing.
  std::filesystem::create_directories(dir_.Path("Graphics/Avatars/sub"));
  WriteFileBytes(dir_.Path("Graphics/Avatars/sub/me.png"), "png");
  WriteFileBytes(dir_.Path("outside.png"), "png");
  // Asserted because a link that was not made would give the same "not found" text as a link that
  // is refused.
  ASSERT_EQ(::symlink(dir_.Path("outside.png").c_str(), dir_.Path("Graphics/Avatars/link.png").c_str()), 0);
  const std::string e2 = "\xC3\xA9";  // one character in two bytes
  // Twelve characters in 24 bytes: this name passes and one more character fails, which shows that
  // the limit of 12 counts characters and not bytes.
  std::string e12;
  for (int i = 0; i < 12; ++i) e12 += e2;
  // 247 letters and the seven characters of "@b.info" make exactly 254, the longest address
  // accepted. One more letter in front makes 255.
  const std::string email254 = std::string(254 - 7, 'a') + "@b.info";

  struct Row {
    const char* field;  // a field's name in the edit list, or "" for none
    std::string value;
    std::string error;
  };
  // Limits are tried on both sides where it matters, such as 15 and 16 characters for Title or 64
  // and 65 for Avatar. Avatar file names are trimmed and may use a backslash as separator, so "
  // sub\\me.png " finds the same image as "sub/me.png".
  const std::vector<Row> rows = {
      {"", "", ""},
      {"Player", "abcdefghijkl", ""},
      {"Player", "abcdefghijklm", "Player name must from 3 to 12 characters in length"},
      {"Player", "ab", "Player name must from 3 to 12 characters in length"},
      {"Player", e12, ""},
      {"Player", e12 + e2, "Player name must from 3 to 12 characters in length"},
      {"Player", "Jos" + e2, ""},
      {"Player", "ab cd", "Player name may only contain letters, numbers, dashes, and underscores"},
      {"Player", "dealer", "dealer is a reserved player name"},
      {"Player", "SYSTEM", "SYSTEM is a reserved player name"},
      {"Note", "two\nlines", "Invalid line terminator character in Note"},
      {"RealName", "cr\r", "Invalid line terminator character in RealName"},
      {"Player", "a\nb", "Invalid line terminator character in Player"},
      {"Title", std::string(15, 't'), ""},
      {"Title", std::string(16, 't'), "Title cannot exceed 15 characters in length"},
      {"Level", std::string(51, 'l'), "Level cannot exceed 50 characters in length"},
      {"Email", email254, ""},
      {"Email", "a" + email254, "Email address length exceeds 254 character limit"},
      {"Email", "", "Email address is invalid or incomplete"},
      {"Email", "a@b.c", "Email address is invalid or incomplete"},
      {"Email", "alice@example.com\n", "Invalid line terminator character in Email"},
      {"Avatar", "64", ""},
      {"Avatar", "65", "Avatar index must be from 0 to 64"},
      {"Avatar", "-1", "Avatar index must be from 0 to 64"},
      {"Avatar", "x", "Avatar index must be from 0 to 64"},
      {"Avatar", "0", "Must specify an avatar file when avatar index is 0"},
      {"AvatarFile", "sub/me.png", ""},
      {"AvatarFile", " sub\\me.png ", ""},
      {"AvatarFile", "none.png", "Avatar file not found"},
      {"AvatarFile", "../outside.png", "Avatar file not found"},
      {"AvatarFile", "sub/../../outside.png", "Avatar file not found"},
      {"AvatarFile", dir_.Path("outside.png"), "Avatar file not found"},
      {"AvatarFile", "link.png", "Avatar file not found"},  // a link out of the folder
      {"AvatarFile", "sub", "Avatar file not found"},       // a folder is no image
      {"Custom1", std::string(100, 'c'), ""},
      {"Custom4", std::string(101, 'c'), "Custom field 4 exceeds 100 character limit"},
      {"Note", std::string(250, 'n'), ""},
      {"Note", std::string(251, 'n'), "Note exceeds 250 character limit"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.field) + " = " + r.value);
    // A new object for each row, so no value from an earlier row can cause or hide an error.
    TAcctSettings s;
    FillValid(s);
    // A row without a field name leaves the base values alone and proves that they pass. Without
    // that, an expected error could come from the base itself.
    if (*r.field) TAcctSettings::Find(s.EditList, r.field)->Value = r.value;
    // The first argument turns on the checks of the name, the second the search for another player
    // with the same address.
    EXPECT_EQ(s.Validate1(true, false), r.error);
  }

  // Without the name check the name is not looked at; the avatar file with index 0 is enough.
  TAcctSettings s;
  FillValid(s);
  // One character would fail the length check if the name were looked at.
  s.Player.Value = "x";
  s.Avatar.Value = "0";
  s.AvatarFile.Value = "sub/me.png";
  EXPECT_EQ(s.Validate1(false, false), "");

  // The same name passed in the table above. Its four characters are within the length limits, so
  // what refuses it now is the setting, and the text says "ASCII".
  SysVars::AllowUnicodeNames->SetbValue(false);
  s.Player.Value = "Jos" + e2;
  EXPECT_EQ(s.Validate1(true, false), "Player name may only contain ASCII letters, numbers, dashes, and underscores");
  // The limits in the message come from the settings, as the 5 shows: four letters were enough
  // before this change.
  SysVars::PlayerNameMin->SetsValue("5");
  s.Player.Value = "abcd";
  EXPECT_EQ(s.Validate1(true, false), "Player name must from 5 to 12 characters in length");
}

// Covers the second validation: comma lists, amounts, counts and dates. Both validations have to
// be called for a full check, since each returns its own errors.
TEST_F(AcctSettings, Validate2ChecksEveryAmountAndDate) {
  struct Row {
    const char* field;
    std::string value;
    std::string error;
  };
  // Tokens are trimmed and empty ones skipped, but a space or dash inside one or a length of 16 is
  // refused. Amounts may be negative, Logins may not; a thousands comma or a number of twenty
  // digits is no amount. Dates need fixed widths and real values, so "2026-1-01 00:00" and hour 24
  // fail. "9999-99-99 99:99" is the exception, accepted as a whole for Suspend and Chat, while
  // "99:98" at its end fails. Chat also takes "No".
  const std::vector<Row> rows = {
      {"", "", ""},
      {"Permissions", "VIP, Gold ,x1", ""},
      {"Permissions", "VIP, Go ld", "Permissions contains invalid token"},
      {"Permissions", "VIP,,Gold", ""},
      {"Permissions", "A234567890123456", "Permissions contains invalid token"},
      {"Tickets", "T-1", "Tickets contains invalid token"},
      {"Balance", "12.50", ""},
      {"Balance", "-3", ""},
      {"Balance", "abc", "Balance is not a valid number"},
      {"Balance", "", "Balance is not a valid number"},
      {"Balance2", "abc", "Balance2 is not a valid number"},
      {"ERake", "1,000", "ERake is not a valid number"},
      {"PRake2", "x", "PRake2 is not a valid number"},
      {"TFees2", "99999999999999999999", "TFees2 is not a valid number"},
      {"Logins", "-1", "Logins is not a valid number"},
      {"Logins", "7", ""},
      {"FirstLogin", "2026-1-01 00:00", "First Login must in the form: YYYY-MM-DD HH:MM"},
      {"LastLogin", "2026-01-01 24:00", "Last Login must in the form: YYYY-MM-DD HH:MM"},
      {"LastReset", "", "Last Reset must in the form: YYYY-MM-DD HH:MM"},
      {"LastReset2", "2026-13-01 00:00", "Last Reset2 must in the form: YYYY-MM-DD HH:MM"},
      {"Suspend", "9999-99-99 99:99", ""},
      {"Suspend", "9999-99-99 99:98", "Suspend date must in the form: YYYY-MM-DD HH:MM"},
      {"Chat", "2027-02-03 04:05", ""},
      {"Chat", "9999-99-99 99:99", ""},
      {"Chat", "No", ""},
      {"Chat", "never", "Chat date must in the form: YYYY-MM-DD HH:MM"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.field) + " = " + r.value);
    // No valid base is filled in here: a fresh object passes as it is, as the first row shows.
    TAcctSettings s;
    if (*r.field) TAcctSettings::Find(s.EditList, r.field)->Value = r.value;
    EXPECT_EQ(s.Validate2(), r.error);
  }
}

// Checks how a hash is made, that it matches its own password and no other, and which shapes of
// stored text count as a hash.
TEST_F(AcctSettings, PasswordHashes) {
  TAcctSettings s;
  s.Password.Value = "pw";
  s.PasswordToHash();
  const std::string first = s.PasswordHash.Value;
  // 8 characters of salt, the dash and 64 hex digits make 73. Asserted because the code below cuts
  // the salt out by position.
  ASSERT_EQ(first.size(), 73u);
  EXPECT_TRUE(s.HashOK());
  EXPECT_TRUE(PasswordMatchesHash("pw", first));
  EXPECT_FALSE(PasswordMatchesHash("pw2", first));
  // Passwords are compared with their case, unlike the hash text itself.
  EXPECT_FALSE(PasswordMatchesHash("PW", first));
  // The browser's form: salt, "-", SHA-256 of the upper-case SHA-256 text of password + salt.
  const std::string salt = first.substr(0, 8);
  // Built here step by step as the browser does it. The inner digest is hashed as text, so its
  // letter case is part of the input: lower-case digits there would give a different result.
  EXPECT_EQ(first, salt + "-" + Sha256Text(Sha256Text("pw" + salt)));
  EXPECT_EQ(UpperCase(first), first);
  s.PasswordToHash();
  EXPECT_NE(s.PasswordHash.Value.substr(0, 8), salt);  // a new salt each time
  EXPECT_TRUE(PasswordMatchesHash("pw", s.PasswordHash.Value));
  // A stored hash in lower case still checks.
  EXPECT_TRUE(PasswordMatchesHash("pw", LowerCase(first)));
  // Accepting either case for the stored text must not make a wrong password match.
  EXPECT_FALSE(PasswordMatchesHash("pw2", LowerCase(first)));
  // An empty password is hashed like any other text.
  s.Password.Value = "";
  s.PasswordToHash();
  EXPECT_TRUE(PasswordMatchesHash("", s.PasswordHash.Value));

  struct Shape {
    std::string hash;
    bool ok;
  };
  // A text of the right shape that is the hash of no password used here. It separates the two
  // questions asked in the loop: HashOK looks at the form, while PasswordMatchesHash has to refuse
  // well-formed and malformed texts alike.
  const std::string good = "0123abcd-" + std::string(64, 'e');
  // One departure per row: a character too few or too many, another separator, a letter beyond f
  // in the salt or in the digest, and no text at all.
  const Shape shapes[] = {{good, true},
                          {UpperCase(good), true},
                          {good.substr(0, 72), false},
                          {good + "0", false},
                          {"0123abcd+" + std::string(64, 'e'), false},
                          {"0123abcg-" + std::string(64, 'e'), false},
                          {"0123abcd-" + std::string(63, 'e') + "x", false},
                          {"", false}};
  for (const Shape& sh : shapes) {
    s.PasswordHash.Value = sh.hash;
    EXPECT_EQ(s.HashOK(), sh.ok) << sh.hash;
    EXPECT_FALSE(PasswordMatchesHash("pw", sh.hash));
  }
  // The argument counts random bytes, and each byte gives two hex digits.
  EXPECT_EQ(CryptoRandomHex(4).size(), 8u);
  EXPECT_NE(CryptoRandomHex(16), CryptoRandomHex(16));
}

// ---- SaveTo and LoadFrom on accounts of a loaded Accounts.db

class AcctSettingsStore : public AccountsStore {
 protected:
  // The order matters: the store is taken down while the settings still exist, and they are freed
  // after it.
  void TearDown() override {
    AccountsStore::TearDown();
    FreeSysVars();
  }
};

// Validation is not called here, so the rows show what SaveTo itself does with raw input. All rows
// work on one account, and each one reads the result back through a new object.
TEST_F(AcctSettingsStore, SaveToStoresCleanedValues) {
  auto* account = AddAccount("Ann");
  ASSERT_TRUE(account);
  DXHold<TAccountData> hold(AccountList->GetKeyObject("Ann"));
  TAcctSettings s;
  s.LoadFrom(*account, false);
  const std::string email254 = std::string(254 - 7, 'a') + "@b.info";
  struct Row {
    const char* field;
    std::string value;
    std::string stored;      // what the account then holds (through LoadFrom)
    std::string writtenBack; // the property's value after SaveTo
  };
  // The order of the rows counts, because the account keeps its values between them. "junk" leaves
  // the 1.25 of the row before, and avatar index 0 is stored as 1 until "mine.png" is set, after
  // which 0 stays 0. RealName is trimmed and then cut to 50, while Custom2 keeps its leading
  // space, which counts towards its 100. Gender, Chat and an empty LastReset also change the
  // property; the other cleaned values leave the typed text in it.
  const std::vector<Row> rows = {
      {"Gender", "FEMALE", "Female", "Female"},
      {"Gender", "male", "Male", "Male"},
      {"Gender", "Other", "Unspecified", "Unspecified"},
      {"Chat", "No", "9999-99-99 99:99", "9999-99-99 99:99"},
      {"Chat", "Yes", "0000-00-00 00:00", "0000-00-00 00:00"},
      {"Chat", "2027-01-01 00:00", "2027-01-01 00:00", "2027-01-01 00:00"},
      {"RealName", "  " + std::string(60, 'r') + "  ", std::string(50, 'r'), "  " + std::string(60, 'r') + "  "},
      {"Location", " Paris ", "Paris", " Paris "},
      {"Email", " " + email254 + " ", email254, " " + email254 + " "},  // stored whole, never cut
      {"ValCode", " AB12 ", "AB12", " AB12 "},
      {"Custom2", " " + std::string(120, 'c'), " " + std::string(99, 'c'), " " + std::string(120, 'c')},
      {"LastReset", "", "0000-00-00 00:00", "0000-00-00 00:00"},
      {"Logins", "x", "0", "x"},
      {"Logins", "12", "12", "12"},
      {"ChipsTransfer", "no", "No", "no"},
      {"ChipsTransfer", "maybe", "Yes", "maybe"},
      {"Permissions", "b, a,a", "a, b", "b, a,a"},
      {"ERake", "1.25", "1.25", "1.25"},
      {"ERake", "junk", "1.25", "junk"},  // an amount that is no amount leaves the field alone
      {"Avatar", "7", "7", "7"},
      {"Avatar", "0", "1", "0"},  // index 0 without a file of its own: the first communal avatar
      {"AvatarFile", "../../etc/passwd", "", "../../etc/passwd"},  // never outside the avatar folder
      {"AvatarFile", "/etc/passwd", "", "/etc/passwd"},
      {"AvatarFile", "mine.png", "mine.png", "mine.png"},
      {"Avatar", "0", "0", "0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.field) + " = " + r.value);
    // A new object with a single marked property: its other properties hold defaults, which must
    // not overwrite what earlier rows stored.
    TAcctSettings edit;
    TAcctProp* p = TAcctSettings::Find(edit.EditList, r.field);
    ASSERT_TRUE(p);
    p->Value = r.value;
    p->canEdit = true;
    edit.SaveTo(*account, false, "Test", "");
    EXPECT_EQ(p->Value, r.writtenBack);
    // Read through a second object, because the edited one still holds the typed text and would
    // not show what was stored.
    TAcctSettings back;
    back.LoadFrom(*account, false);
    EXPECT_EQ(TAcctSettings::Find(back.EditList, r.field)->Value, r.stored);
  }
  // Only the properties marked for copying were copied.
  TAcctSettings back;
  back.LoadFrom(*account, false);
  EXPECT_EQ(back.Note.Value, "");
  EXPECT_EQ(back.Balance.Value, "0");
  EXPECT_EQ(back.Password.Value, "");
}

// Money set on an account is taken from the house, so accounts and house together stay at zero in
// both balances. The test sets amounts, tries an invalid one, lowers the first balance, and then
// checks the sums in the database file.
TEST_F(AcctSettingsStore, BalanceEditsAreBalancedAgainstTheHouse) {
  auto* account = AddAccount("Ann");
  ASSERT_TRUE(account);
  // Lets the writes of the new account finish before the balance edits begin.
  WaitWritten();
  TAcctSettings s;
  s.LoadFrom(*account, false);
  // The value is the new balance, not a change. Ann starts at 0, so 100 here means a change of
  // +100 and -100 for the house.
  s.Balance.Value = "100";
  s.Balance2.Value = "7.5";
  s.Balance.canEdit = s.Balance2.canEdit = true;
  s.SaveTo(*account, false, "Admin", "bonus");
  EXPECT_EQ(account->Balance(), TMoney::FromUnits(100));
  EXPECT_EQ(HouseAccounts->MasterBalance(), TMoney::FromUnits(-100));
  // Raw amounts count ten-thousandths: 7.5 is 75000, and the house holds the negative of it.
  EXPECT_EQ(HouseAccounts->MasterBalance2(), TMoney::FromRaw(-75000));
  bool accountEvent = false, houseEvent = false;
  // The flags collect over all events, so neither the position of the two lines nor other events
  // between them matter.
  for (const std::string& e : log_.Events()) {
    accountEvent |= e == "Account|Ann set balance 100 net +100 (Admin: bonus)";
    houseEvent |= e == "House|Master -100 balance -100 (Admin Ann)";
  }
  EXPECT_TRUE(accountEvent);
  EXPECT_TRUE(houseEvent);

  // A text that is no amount changes nothing on either side.
  s.Balance.Value = "lots";
  s.SaveTo(*account, false, "Admin", "");
  EXPECT_EQ(account->Balance(), TMoney::FromUnits(100));
  EXPECT_EQ(HouseAccounts->MasterBalance(), TMoney::FromUnits(-100));

  // From 100 down to 40 is a change of -60 for Ann and +60 for the house, which then stands at
  // -40. Balance2 is no longer marked and keeps its 7.5.
  s.Balance.Value = "40";
  s.Balance2.canEdit = false;
  s.SaveTo(*account, false, "API", "");
  // The checks below read the database file and not the objects in memory, so the pending writes
  // have to be finished first.
  WaitWritten();
  // Zero means that both sides were stored: 40 against -40, and 7.5 against -7.5.
  EXPECT_EQ(ReadStoredTotals(DbPath(), true).Total(), TMoney());
  EXPECT_EQ(ReadStoredTotals(DbPath(), false).Total(), TMoney());
  EXPECT_EQ(StoredPairs(DbPath(), "SELECT Player, Balance FROM Players")["Ann"], "40");
}

// The property table and the account each build the list of stored values on their own. They have
// to agree in order, count and the text of each value.
TEST_F(AcctSettingsStore, TheStoredRowIsTheTablesRecord) {
  auto* account = AddAccount("Ann");
  ASSERT_TRUE(account);
  TAcctSettings fill;
  fill.Player.Value = "Ann";
  fill.Email.Value = "ann@example.com";
  fill.Title.Value = "Boss";
  fill.Tickets.Value = "T2, T1";
  fill.Balance.Value = "12.5";
  fill.PRake.Value = "0.25";
  // No property is marked here; the call passes true where the tests above mark properties and
  // pass false.
  fill.SaveTo(*account, true, "Test", "");
  TAcctSettings s;
  s.LoadFrom(*account, false);
  // Built from the account's own row values in the form that DBSave uses: the heading, then one
  // value per line, each ended by CR LF.
  std::string record = "PlayerUpdate\r\n";
  for (const std::string& v : account->RowValues()) record += v + "\r\n";
  EXPECT_EQ(s.DBSave(), record);
}

// Addresses are compared without regard to case, and the named player's own account is left out of
// the search.
TEST_F(AcctSettingsStore, EmailInUseByAnotherPlayer) {
  AddAccount("Ann")->SetEmail("Ann@Example.com");
  // Bob has no address on purpose: if empty texts were compared, the search for "" below would
  // find him.
  AddAccount("Bob")->SetEmail("");
  AddAccount("\xC3\x89mile")->SetEmail("emile@example.com");
  EXPECT_TRUE(EmailInUse("ann@example.COM", "Bob"));
  EXPECT_FALSE(EmailInUse("ann@example.com", "ANN"));  // her own
  EXPECT_FALSE(EmailInUse("", "Cy"));                  // no address is nobody's
  EXPECT_FALSE(EmailInUse("cy@example.com", "Cy"));
  // The name is matched without regard to case beyond ASCII too: the player asked for differs from
  // the stored one in the case of its accented first letter.
  EXPECT_FALSE(EmailInUse("EMILE@example.com", "\xC3\xA9MILE"));

  TAcctSettings s;
  s.Player.Value = "Cyril";
  s.Email.Value = "ANN@example.com";
  // The same two values pass on the next line, where the second argument is false, so the error
  // comes from the search alone.
  EXPECT_EQ(s.Validate1(true, true), "Email address already used by another player");
  EXPECT_EQ(s.Validate1(true, false), "");
}

// Two names count as alike when their skeletons are equal. Holder uses this to find an existing
// account that a new name could be confused with, and the name check of Validate1 reports it.
TEST_F(AcctSettingsStore, NamesThatReadAlikeAreOneName) {
  struct Pair {
    std::string a, b;
    bool alike;
  } pairs[] = {
      {"alice", "\u0430lice", true},     // a Cyrillic a
      {"mallory", "rnallory", true},     // rn for m
      {"Bob", "B\u043EB", true},         // a Cyrillic o, in other case
      {"paypal", "paypa1", true},        // 1 for l
      {"Zo\u00EB", "Zoe\u0308", true},   // composed and decomposed
      {"alice", "alicia", false},
      {"Jos\u00E9", "Jose", false},
  };
  for (const Pair& p : pairs)
    EXPECT_EQ(LookAlikeNames::Skeleton(p.a) == LookAlikeNames::Skeleton(p.b), p.alike) << p.a << " " << p.b;
  // The byte C0 does not occur in valid UTF-8, and such a text gets an empty skeleton.
  EXPECT_EQ(LookAlikeNames::Skeleton("bad\xC0"), "");

  AddAccount("alice");
  AddAccount("Mallory");
  // The answer is the existing player's name as stored, not the text that was asked for.
  EXPECT_EQ(LookAlikeNames::Holder("\u0430lice"), "alice");
  // Both rules work together here: RN is read as m, and case is ignored.
  EXPECT_EQ(LookAlikeNames::Holder("RNALLORY"), "Mallory");
  EXPECT_EQ(LookAlikeNames::Holder("ALICE"), "");  // the same name, which the list refuses itself
  EXPECT_EQ(LookAlikeNames::Holder("carol"), "");

  TAcctSettings s;
  s.Player.Value = "\u0430lice";
  s.Email.Value = "x@example.com";
  // The message names the existing player, whose name looks the same on screen as the one refused.
  EXPECT_EQ(s.Validate1(true, false), "Player name reads like an existing player's: alice");
  s.Player.Value = "Alice";  // an edit of the account itself
  EXPECT_EQ(s.Validate1(true, false), "");
}

}  // namespace
