// The password hashes the browser client makes (resources/protocol/password_vectors.json, which
// the client's own tests read too) are the ones the server makes and accepts.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "base/Json.h"
#include "base/PasswordHash.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PasswordHash, TheSharedKnownAnswers) {
  const TPacket top = ParseJsonObject(ReadFile(std::string(CARDHALL_SOURCE_DIR) + "/resources/protocol/password_vectors.json"));
  const std::vector<std::string> passwords = ParseJsonArray(top.Value("Password"));
  const std::vector<std::string> salts = ParseJsonArray(top.Value("Salt"));
  const std::vector<std::string> stored = ParseJsonArray(top.Value("Stored"));
  ASSERT_GE(passwords.size(), 3u);
  ASSERT_EQ(passwords.size(), salts.size());
  ASSERT_EQ(passwords.size(), stored.size());
  for (size_t i = 0; i < passwords.size(); ++i) {
    EXPECT_EQ(stored[i], PasswordHashWithSalt(passwords[i], salts[i])) << i;
    EXPECT_TRUE(PasswordMatchesHash(passwords[i], stored[i])) << i;
    EXPECT_FALSE(PasswordMatchesHash(passwords[i] + "x", stored[i])) << i;
  }
}

// A reconnect's proof is the whole stored form of the last login; only its digest counts.
TEST(PasswordHash, SameHashDigestComparesTheDigestsOnly) {
  const std::string stored = PasswordHashWithSalt("pw", "0A1B2C3D");
  const std::string digest = stored.substr(9);
  std::string lower = stored;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(SameHashDigest(stored, stored));
  EXPECT_TRUE(SameHashDigest(lower, stored));
  EXPECT_TRUE(SameHashDigest("FFFFFFFF-" + digest, stored));  // any salt
  EXPECT_TRUE(SameHashDigest("-" + digest, stored));
  EXPECT_FALSE(SameHashDigest(digest, stored));  // no "-"
  EXPECT_FALSE(SameHashDigest("0A1B2C3D-" + digest.substr(1), stored));
  EXPECT_FALSE(SameHashDigest("0A1B2C3D-" + digest + "0", stored));
  EXPECT_FALSE(SameHashDigest("", stored));
  EXPECT_FALSE(SameHashDigest(stored, ""));  // a disabled login matches nothing
  EXPECT_FALSE(SameHashDigest("x-", "x-"));
}

}  // namespace
