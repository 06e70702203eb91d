/*
 * Checks the rules for a new account's name, password hash and email address, the reserved names
 * and the language of the error messages. Most cases go through Check, which hands its arguments
 * to ValidateNewAccount and returns the error text, empty when the account is accepted. The
 * settings are made anew for each test, but the language texts live on between tests, so TearDown
 * resets those that are changed here. A test that changes another text has to add it to that list.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/NewAccountChecks.h"
#include "settings/SystemSettings.h"

namespace {

class NewAccountChecks : public ::testing::Test {
 protected:
  void SetUp() override { CreateSysVars(); }
  void TearDown() override {
    FreeSysVars();
    for (TLangVar* v : {LangVars::ReservedAdmin, LangVars::ReservedDealer, LangVars::ReservedSystem,
                        LangVars::AccountEmailBad, LangVars::AccountNameLengths})
      v->Reset();
  }
  static std::string Check(const std::string& player, const std::string& hash, const std::string& email,
                           bool checkName = true, int lang = 0) {
    // Starts non-empty so that a success which leaves the old text in place fails the comparison
    // below.
    std::string error = "stale";
    const bool ok = ValidateNewAccount(player, hash, email, error, lang, checkName);
    EXPECT_EQ(ok, error.empty()) << player;
    return error;
  }
};

// Stands for any hash that is not blank, the one hash rule tested here.
const std::string kHash = "0123ABCD-" + std::string(64, 'f');
// The 3 and 12 come from the settings as each test first finds them; raising the minimum changes
// the text too.
const std::string kLengths = "Player name must from 3 to 12 characters in length";
const std::string kChars = "Player name may only contain letters, numbers, dashes, and underscores";
const std::string kEmailBad = "Email address is invalid or incomplete";
const std::string kEmailLength = "Email address cannot exceed 254 characters in length";

TEST_F(NewAccountChecks, NamesHashesAndAddresses) {
  const std::string e2 = "\xC3\xA9";  // é: two bytes, one character
  std::string e12, e13;
  for (int i = 0; i < 12; ++i) e12 += e2;
  e13 = e12 + e2;
  // "@b.info" has 7 characters, so 247 letters before it make exactly 254, the longest address
  // accepted. One more "a" makes 255 and brings the length message instead of the general one.
  const std::string local254 = std::string(254 - 7, 'a') + "@b.info";
  struct Row {
    std::string player, hash, email;
    std::string error;
  };
  // Names are measured in characters, so twelve two-byte letters pass and thirteen fail. A
  // reserved name matches in any letter case but only as a whole, and the message repeats it as
  // typed. The row with a short name, no hash and no address shows that the name is checked first.
  const Row rows[] = {
      {"alice", kHash, "alice@example.com", ""},
      {"abc", kHash, "a@b.co", ""},
      {"abcdefghijkl", kHash, "a@b.co", ""},
      {"ab", kHash, "a@b.co", kLengths},
      {"abcdefghijklm", kHash, "a@b.co", kLengths},  // 13
      {e12, kHash, "a@b.co", ""},                     // 12 characters in 24 bytes
      {e13, kHash, "a@b.co", kLengths},
      {"Jos" + e2, kHash, "a@b.co", ""},
      {"\xE5\x90\x8D\xE5\x89\x8D\xE5\xA4\xAA", kHash, "a@b.co", ""},  // three CJK letters
      {"x\xD9\xA1\xD9\xA2", kHash, "a@b.co", ""},                       // Arabic-Indic digits
      {"a_b-c", kHash, "a@b.co", ""},
      {"ab cd", kHash, "a@b.co", kChars},
      {"ab.cd", kHash, "a@b.co", kChars},
      {"ab\xFF", kHash, "a@b.co", kChars},  // malformed UTF-8
      {"x\xF0\x9F\x98\x80y", kHash, "a@b.co", kChars},  // an emoji is no letter
      {"dealer", kHash, "a@b.co", "dealer is a reserved player name"},
      {"SYSTEM", kHash, "a@b.co", "SYSTEM is a reserved player name"},
      {"dealers", kHash, "a@b.co", ""},
      {"alice", "", "a@b.co", "Password hash cannot be blank"},
      {"ab", "", "", kLengths},  // the first failing check
      {"alice", kHash, "", kEmailBad},
      {"alice", kHash, local254, ""},
      {"alice", kHash, "a" + local254, kEmailLength},
      {"alice", kHash, "A.B+c%d_e-f@x-y.Example.COM", ""},
      {"alice", kHash, "a@b.co\n", kEmailBad},  // a trailing line break never matches
      {"alice", kHash, "a@b.co\r\n", kEmailBad},
      {"alice", kHash, "a@b.co\nx@y.zz", kEmailBad},
      {"alice", kHash, "a@b.c", kEmailBad},
      {"alice", kHash, "a b@c.de", kEmailBad},
      {"alice", kHash, "ab.de", kEmailBad},
      {"alice", kHash, e2 + "@b.de", kEmailBad},
      {"alice", kHash, "a@b.de\xFF", kEmailBad},
  };
  for (const Row& r : rows) EXPECT_EQ(Check(r.player, r.hash, r.email), r.error) << r.player << " / " << r.email;

  // Without the name check any name passes.
  EXPECT_EQ(Check("x", kHash, "a@b.co", false), "");
  // "x" is too short and "dealer" is reserved, so the two calls show that the flag turns off both
  // of these name rules.
  EXPECT_EQ(Check("dealer", kHash, "a@b.co", false), "");
}

TEST_F(NewAccountChecks, SettingsShapeTheNameRules) {
  SysVars::PlayerNameMin->SetsValue("5");
  EXPECT_EQ(Check("abcd", kHash, "a@b.co"), "Player name must from 5 to 12 characters in length");
  EXPECT_EQ(Check("abcde", kHash, "a@b.co"), "");

  // The minimum of 5 still applies, so these names have at least five characters; otherwise the
  // length message would come before the one about characters.
  SysVars::AllowUnicodeNames->SetbValue(false);
  EXPECT_EQ(Check("Jos\xC3\xA9x", kHash, "a@b.co"), kChars);
  EXPECT_EQ(Check("Jo-s_9Z", kHash, "a@b.co"), "");
  EXPECT_EQ(Check("x\xD9\xA1\xD9\xA2yz", kHash, "a@b.co"), kChars);
}

TEST_F(NewAccountChecks, ReservedNamesFollowTheLanguagesInUse) {
  // Only the built-in language: its texts are reserved.
  EXPECT_TRUE(IsReservedPlayerName("DEALER"));
  EXPECT_FALSE(IsReservedPlayerName("Croupier"));

  // Language 1 on with its own dealer name; the built-in one is then free, and a language that is
  // not in use reserves nothing.
  SysVars::Language1->SetbValue(true);
  LangVars::ReservedDealer->SetValue(1, "Croupier");
  LangVars::ReservedSystem->SetValue(2, "Sistema");
  EXPECT_TRUE(IsReservedPlayerName("croupier"));
  EXPECT_FALSE(IsReservedPlayerName("Dealer"));
  EXPECT_FALSE(IsReservedPlayerName("Sistema"));
  // The name is reserved through slot 1, but the message has no text of its own there and reads
  // the built-in one.
  EXPECT_EQ(Check("croupier", kHash, "a@b.co", true, 1), "croupier is a reserved player name");

  // An untranslated text of a language in use reserves what its players are shown: the built-in one.
  EXPECT_TRUE(IsReservedPlayerName("system"));
  // A text blanked out for a language reserves nothing there.
  LangVars::ReservedSystem->SetValue(1, "%blank%");
  EXPECT_FALSE(IsReservedPlayerName("system"));
  // The blanked text above is empty, and an empty name must not count as equal to it.
  EXPECT_FALSE(IsReservedPlayerName(""));

  SysVars::Language2->SetbValue(true);
  // "Sistema" was set in slot 2 earlier and begins to count only now that Language2 is on.
  EXPECT_TRUE(IsReservedPlayerName("SISTEMA"));
}

TEST_F(NewAccountChecks, MessagesInTheCallersLanguage) {
  LangVars::AccountEmailBad->SetValue(2, "Adresse ung\xC3\xBCltig");
  // The placeholders take the minimum and the maximum, which gives "Name: 3 bis 12 Zeichen".
  LangVars::AccountNameLengths->SetValue(3, "Name: %1% bis %2% Zeichen");
  EXPECT_EQ(Check("alice", kHash, "nope", true, 2), "Adresse ung\xC3\xBCltig");
  // This test turns on no language setting: the language argument alone picks the slot, and slot 1
  // has no text of its own, so the built-in message appears.
  EXPECT_EQ(Check("alice", kHash, "nope", true, 1), kEmailBad);
  EXPECT_EQ(Check("al", kHash, "a@b.co", true, 3), "Name: 3 bis 12 Zeichen");
}

}  // namespace
