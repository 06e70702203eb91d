/*
 * Checks how the site's public address is built from settings and how a looked-up address replaces
 * it. BuildInternetURL reads the settings and leaves its results in GlobalVar, so the tests set
 * the inputs, call it and then read the plain, checksum, salt and encoded values. The lookup test
 * points an environment variable at a local HTTP server and compares the stored setting, the
 * returned error and the log.
 */
#include "net/InternetURL.h"

#include <gtest/gtest.h>

#include "base/Crc32.h"
#include "base/NetHelpers.h"
#include "base/TSHAObject.h"
#include "base/TextHelpers.h"
#include "log/TLogData.h"
#include "settings/SystemSettings.h"
#include "support/EnvGuard.h"
#include "support/FormPostServer.h"
#include "support/TempDir.h"

namespace {

class InternetURL : public ::testing::Test {
 protected:
  void SetUp() override { CreateSysVars(); }
  void TearDown() override { FreeSysVars(); }
};

TEST_F(InternetURL, SchemeAndPort) {
  // With SSL on and HTTPS port 8443 the result ends in :8443 if AppendPort is Yes and has no port
  // if it is No; 443 is left out even with Yes. The last row keeps the scheme as typed, capitals
  // included, although SSL is on.
  struct {
    const char* url;
    const char* ssl;
    int httpPort, httpsPort;
    const char* append;
    const char* result;
  } cases[] = {
      {"poker.example.com", "Yes", 80, 443, "Yes", "https://poker.example.com"},
      {"poker.example.com", "Yes", 80, 8443, "Yes", "https://poker.example.com:8443"},
      {"poker.example.com", "Yes", 80, 8443, "No", "https://poker.example.com"},
      {"poker.example.com", "No", 8080, 443, "Yes", "http://poker.example.com:8080"},
      {"poker.example.com", "No", 80, 443, "Yes", "http://poker.example.com"},
      {"HTTP://poker.example.com", "Yes", 80, 443, "No", "HTTP://poker.example.com"},
  };
  for (const auto& c : cases) {
    SysVars::InternetURL->SetsValue(c.url);
    SysVars::SSL->SetsValue(c.ssl);
    SysVars::HTTPPort->SetiValue(c.httpPort);
    SysVars::HTTPSPort->SetiValue(c.httpsPort);
    SysVars::AppendPort->SetsValue(c.append);
    SysVars::SitePassword->SetsValue("");
    BuildInternetURL();
    EXPECT_EQ(GlobalVar->URLDec(), c.result);
    EXPECT_EQ(GlobalVar->URLCRC(), "");
    EXPECT_EQ(GlobalVar->URLSalt(), "");
    EXPECT_EQ(GlobalVar->URLEnc(), "");
  }
}

TEST_F(InternetURL, EncodedWithThePasswordAndAFreshSalt) {
  SysVars::InternetURL->SetsValue("https://caf\xC3\xA9.example");
  SysVars::SitePassword->SetsValue("secret");
  BuildInternetURL();
  std::string url = GlobalVar->URLDec(), salt = GlobalVar->URLSalt(), enc = GlobalVar->URLEnc();
  EXPECT_EQ(salt.size(), 8u);
  EXPECT_EQ(GlobalVar->URLCRC(), Hex8Text(Crc32OfText(url)));
  ASSERT_EQ(enc.size(), url.size() * 2);  // two digits per UTF-8 byte
  EXPECT_EQ(enc, EncodeInternetURL(url, "secret", salt));
  // A client that knows the password decodes it back.
  std::string key = Sha256Text("secret" + salt), decoded;
  // Two hex digits make one byte, XORed with the hash byte at the same place; the 32 hash bytes
  // would repeat from byte 32 on. This URL has 21 bytes, so enc has 42 digits, and the accented
  // letter's first byte (i = 11) is read from digits 22 and 23.
  for (size_t i = 0; i < url.size(); ++i) {
    int e = static_cast<int>(TextToInt64("$" + enc.substr(2 * i, 2), -1));
    int k = static_cast<int>(TextToInt64("$" + key.substr(2 * (i % 32), 2), -1));
    decoded.push_back(static_cast<char>(e ^ k));
  }
  EXPECT_EQ(decoded, url);
  BuildInternetURL();
  EXPECT_NE(GlobalVar->URLSalt(), salt);
  EXPECT_NE(GlobalVar->URLEnc(), enc);
}

// A one-request HTTP server on loopback that answers with a fixed reply.
TEST(PublicIP, OnlyASuccessfulLookupReplacesInternetURL) {
  TempDir dir;
  GlobalVar->SetDataFolder(dir.path() + "/");
  CreateSysVars();
  LogData = new TLogData;
  SysVars::InternetURL->SetsValue("old.example.com");
  {
    // The status is 200 here too: the body decides whether a lookup succeeded, so an error page
    // must leave the old address alone.
    FormPostServer server({HttpReply(200, "<html>Bad Gateway</html>")});
    EnvGuard env("CARDHALL_DIRECTORY_URL", server.Url());
    std::string error = LookupAndStoreInternetURL();
    EXPECT_NE(error.find("Public address lookup failed: Unexpected reply: <html>"), std::string::npos) << error;
  }
  EXPECT_EQ(SysVars::InternetURL->sValue(), "old.example.com");
  EXPECT_NE(LogData->GetAllErrors().find("Public address lookup failed"), std::string::npos);
  {
    FormPostServer server({HttpReply(200, "IP=198.51.100.23")});
    EnvGuard env("CARDHALL_DIRECTORY_URL", server.Url());
    EXPECT_EQ(LookupAndStoreInternetURL(), "");
  }
  EXPECT_EQ(SysVars::InternetURL->sValue(), "198.51.100.23");
  delete LogData;
  LogData = nullptr;
  FreeSysVars();
}

}  // namespace
