/*
 * Checks the network helpers: the WebSocket accept key, host and whitelist matching, building the
 * site's public URL, looking up the public address, and process figures. The URL tests set the
 * global SysVars, call BuildInternetURL and read the results from GlobalVar, so the settings must
 * be created first and freed afterwards. The lookup tests need no outside network: an environment
 * variable points the lookup at a small server on loopback, which serves one canned reply and
 * keeps the request for inspection.
 */
#include "core/NetHelpers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/Crc32.h"
#include "core/TLogData.h"
#include "core/TSHAObject.h"
#include "core/TextHelpers.h"
#include "settings/SystemSettings.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"

namespace {

TEST(NetHelpers, WebSocketAcceptKeyOfTheRfcSample) {
  EXPECT_EQ(WebSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  // A SHA-1 digest has 20 bytes, which base64 pads to 28 characters whatever the length of the
  // key.
  EXPECT_EQ(WebSocketAcceptKey("").size(), 28u);
}

TEST(NetHelpers, HostTests) {
  struct {
    const char* host;
    bool domain, local;
  } cases[] = {
      {"example.com", true, false},
      {"play.example.com:8080", true, false},
      {"192.168.1.20:8080", false, false},
      {"10.0.0.1", false, false},
      {"localhost", false, true},
      {"localhost:8080", false, true},
      {"LOCALHOST", false, false},  // case-sensitive
      {"127.0.0.1:80", false, true},
      {"[::1]:8443", false, true},
      {"[0:0:0:0:0:0:0:1]", false, true},
      {"example.", true, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDomainName(c.host), c.domain) << c.host;
    EXPECT_EQ(IsLocalHost(c.host), c.local) << c.host;
  }
  EXPECT_EQ(IPWithProxyText("1.2.3.4", ""), "1.2.3.4");
  EXPECT_EQ(IPWithProxyText("1.2.3.4", "10.0.0.1"), "1.2.3.4 (proxy 10.0.0.1)");
}

TEST(NetHelpers, MatchIPWhitelist) {
  struct {
    const char* address;
    const char* entry;
    // With resolve set, an entry may be a host name and matches through the address it resolves
    // to; a name that does not resolve matches nothing.
    bool resolve, match;
  } cases[] = {
      {"10.0.3.7", "10.0.*.*", false, true},
      {"10.0.3.7", "10.0.*", false, false},        // the fourth group is empty
      {"10.0.3.7", "10.0.3.7", false, true},
      {"10.0.3.7", "10.0.3.8", false, false},
      {"10.0.3.17", "10.0.3.1*", false, false},    // "*" is a whole group only
      {"10.0.3.1*", "10.0.3.1*", false, true},     // ...a partial one compares as text
      {"10.0.3.7", "*.*.*.*", false, true},
      {"10.0.3.7.9", "10.0.3.7", false, true},     // groups past the fourth are ignored
      {"10.0.3.7", "fe80:*:*:*:*:*:*:*", false, false},  // families differ
      {"fe80:0:0:0:1:2:3:4", "10.0.*.*", false, false},
      {"fe80:0:0:0:1:2:3:4", "fe80:*:*:*:*:*:*:*", false, true},
      {"fe80:0:0:0:1:2:3:4", "FE80:*:*:*:*:*:*:*", false, false},  // compared as written
      {"fe80::1", "fe80:0:*:*:*:*:*:*", false, false},             // no "::" expansion
      {"127.0.0.1", "localhost", false, false},    // names need resolving
      {"127.0.0.1", "localhost", true, true},
      {"127.0.0.1", "no-such-host.invalid", true, false},
      {"127.0.0.1", "", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchIPWhitelist(c.address, c.entry, c.resolve), c.match) << c.address << " / " << c.entry;
}

// The SysVars pointers are valid only between SetUp and TearDown, and each test starts with newly
// created settings.
class InternetURL : public ::testing::Test {
 protected:
  void SetUp() override { CreateSysVars(); }
  void TearDown() override { FreeSysVars(); }
};

// SSL picks the scheme and with it which port counts. The port is added only if AppendPort is
// "Yes" and it is not the scheme's default: 8443 under https is shown, 443 is not. A URL that
// already has a scheme keeps it, even when SSL says otherwise.
TEST_F(InternetURL, SchemeAndPort) {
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
    // Without a site password nothing is encoded: the checksum, salt and encoded URL stay empty
    // and only the plain URL is set.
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
  // The checksum covers the plain URL, not its encoded form.
  EXPECT_EQ(GlobalVar->URLCRC(), Hex8Text(Crc32OfText(url)));
  ASSERT_EQ(enc.size(), url.size() * 2);  // two digits per UTF-8 byte
  EXPECT_EQ(enc, EncodeInternetURL(url, "secret", salt));
  // A client that knows the password decodes it back.
  std::string key = Sha256Text("secret" + salt), decoded;
  // Each URL byte is XORed with a byte of the SHA-256 of password and salt, both written as two
  // hex digits. If the key starts with "3f", the "h" (0x68) is stored as "57", and 0x57 ^ 0x3f
  // gives 0x68 again. The key has 32 bytes, so it repeats from byte 32 on.
  for (size_t i = 0; i < url.size(); ++i) {
    // The "$" prefix makes TextToInt64 read the digits as hexadecimal.
    int e = static_cast<int>(TextToInt64("$" + enc.substr(2 * i, 2), -1));
    int k = static_cast<int>(TextToInt64("$" + key.substr(2 * (i % 32), 2), -1));
    decoded.push_back(static_cast<char>(e ^ k));
  }
  EXPECT_EQ(decoded, url);
  // The same URL and password are built again: the new salt alone must change the encoded text.
  BuildInternetURL();
  EXPECT_NE(GlobalVar->URLSalt(), salt);
  EXPECT_NE(GlobalVar->URLEnc(), enc);
}

// A one-request HTTP server on loopback that answers with a fixed reply.
class OneShotServer {
 public:
  // The port is left at 0, so the system picks a free one and getsockname reads it back. Listening
  // starts before the thread does, so a client may connect as soon as the constructor returns,
  // even if accept has not been reached yet.
  explicit OneShotServer(std::string response) : response_(std::move(response)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 1);
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      // Reached when the destructor shuts the socket down before a client has come.
      if (c < 0) return;
      char buf[4096];
      std::string req;
      // The request may arrive in pieces; the blank line ends it, since a GET has no body.
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      // Stored before the reply goes out, so it is complete once the client has its answer.
      request_ = req;
      send(c, response_.data(), response_.size(), 0);
      close(c);
    });
  }
  ~OneShotServer() {
    // Closing alone need not wake a blocked accept; shutdown does on Linux, and without it the
    // join could hang for a server that was never called.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& Request() const { return request_; }

 private:
  std::string response_, request_;
  int fd_;
  int port_ = 0;
  std::thread thread_;
};

std::string Reply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(PublicIP, LookupSuccessAndEveryKindOfFailure) {
  {
    OneShotServer server(Reply(200, "IP=203.0.113.7\r\n"));
    // The base URL ends in a slash here and has none in the failure cases; the request below must
    // still have a single slash before poker.php.
    EnvGuard env("CARDHALL_DIRECTORY_URL", server.Url() + "/");
    TPublicIPResult r = LookupPublicIPResult();
    EXPECT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Address, "203.0.113.7");
    EXPECT_NE(server.Request().find("GET /poker.php?Command=GetIP HTTP/1.1"), std::string::npos);
    EXPECT_NE(server.Request().find("User-Agent: Mozilla/5.0 (compatible; DX Server)"), std::string::npos);
  }
  // A reply counts only with status 200 and an address after "IP=": status 500 fails even with a
  // well-formed address. The empty errorPart is found in any text, so for "garbage" only a
  // non-empty error is required.
  struct {
    std::string response;
    std::string errorPart;
  } failures[] = {
      {Reply(200, "<html><body>Service down</body></html>"), "Unexpected reply: <html>"},
      {Reply(200, "IP=<script>"), "Unexpected reply"},
      {Reply(200, "Error: unknown command"), "Unexpected reply: Error"},
      {Reply(500, "IP=1.2.3.4"), "HTTP status 500"},
      {"garbage", ""},
  };
  for (const auto& f : failures) {
    OneShotServer server(f.response);
    EnvGuard env("CARDHALL_DIRECTORY_URL", server.Url());
    TPublicIPResult r = LookupPublicIPResult();
    EXPECT_FALSE(r.Ok) << f.response;
    EXPECT_TRUE(r.Address.empty());
    EXPECT_FALSE(r.Error.empty());
    EXPECT_NE(r.Error.find(f.errorPart), std::string::npos) << r.Error;
  }
  // Nothing listening.
  int port;
  {
    // Used just to obtain a port that was free a moment ago; leaving the block closes it, so the
    // lookup below is refused.
    OneShotServer closed(Reply(200, ""));
    port = std::stoi(closed.Url().substr(closed.Url().rfind(':') + 1));
  }
  EnvGuard env("CARDHALL_DIRECTORY_URL", "http://127.0.0.1:" + std::to_string(port));
  EXPECT_FALSE(LookupPublicIPResult().Ok);
  // This variant returns a text on failure too, so an empty result cannot serve as the sign of an
  // error.
  EXPECT_FALSE(LookupPublicIP().empty());
}

TEST(PublicIP, OnlyASuccessfulLookupReplacesInternetURL) {
  TempDir dir;
  GlobalVar->SetDataFolder(dir.path() + "/");
  CreateSysVars();
  // The failed lookup is reported twice, as the return value and in this log, so the log must
  // exist before the call.
  LogData = new TLogData;
  SysVars::InternetURL->SetsValue("old.example.com");
  {
    OneShotServer server(Reply(200, "<html>Bad Gateway</html>"));
    EnvGuard env("CARDHALL_DIRECTORY_URL", server.Url());
    std::string error = LookupAndStoreInternetURL();
    EXPECT_NE(error.find("Public address lookup failed: Unexpected reply: <html>"), std::string::npos) << error;
  }
  EXPECT_EQ(SysVars::InternetURL->sValue(), "old.example.com");
  EXPECT_NE(LogData->GetAllErrors().find("Public address lookup failed"), std::string::npos);
  {
    OneShotServer server(Reply(200, "IP=198.51.100.23"));
    EnvGuard env("CARDHALL_DIRECTORY_URL", server.Url());
    // An empty text means success, and the bare address is stored without a scheme.
    EXPECT_EQ(LookupAndStoreInternetURL(), "");
  }
  EXPECT_EQ(SysVars::InternetURL->sValue(), "198.51.100.23");
  delete LogData;
  // The pointer is global, so it must not be left dangling for the tests that follow.
  LogData = nullptr;
  FreeSysVars();
}

TEST(NetHelpers, ProcessFigures) {
  EXPECT_GT(ProcessWorkingSet(), 1024u * 1024u);
  int before = ProcessThreadCount();
  EXPECT_GE(before, 1);
  std::atomic<bool> stop{false};
  std::thread t([&] {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // The helper thread has to stay alive until both the count and the list are taken, which is why
  // stop is set only after them.
  EXPECT_EQ(ProcessThreadCount(), before + 1);
  std::string ids = ProcessThreadIDs();
  // On Linux the first thread's id equals the process id.
  EXPECT_NE(ids.find(std::to_string(getpid()) + "\r\n"), std::string::npos);
  size_t lines = 0;
  for (size_t p = 0; (p = ids.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(before + 1));
  stop = true;
  t.join();
}

}  // namespace
