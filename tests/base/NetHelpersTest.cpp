/*
 * Checks network and process helpers, from the WebSocket handshake key and host tests to the
 * public IP lookup and the process's own thread figures. The text helpers run through tables of
 * cases. The lookup is pointed at a small local HTTP server through an environment variable, so
 * prepared replies take the place of the real service. Thread figures are compared before and
 * during the life of one extra thread.
 */
#include "base/NetHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "base/Crc32.h"
#include "base/TSHAObject.h"
#include "base/TextHelpers.h"
#include "support/EnvGuard.h"
#include "support/FormPostServer.h"

namespace {

TEST(NetHelpers, WebSocketAcceptKeyOfTheRfcSample) {
  EXPECT_EQ(WebSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  // A SHA-1 digest has 20 bytes, which Base64 writes as 28 characters whatever the key's length.
  EXPECT_EQ(WebSocketAcceptKey("").size(), 28u);
}

// A port after the host doesn't change the answer. The flags aren't opposites: a numeric address
// outside loopback is neither a domain name nor local.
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
      // Bracketed hosts are IPv6 addresses, whatever their last group looks like.
      {"[::ffff:1.2.3.4]", false, false},
      {"[::ffff:1.2.3.4]:8080", false, false},
      {"[2001:db8::a.b]", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDomainName(c.host), c.domain) << c.host;
    EXPECT_EQ(IsLocalHost(c.host), c.local) << c.host;
  }
  EXPECT_EQ(IPWithProxyText("1.2.3.4", ""), "1.2.3.4");
  EXPECT_EQ(IPWithProxyText("1.2.3.4", "10.0.0.1"), "1.2.3.4 (proxy 10.0.0.1)");
}

// Entry and address are compared group by group as text, with "*" matching one whole group.
// Nothing is normalised, so "fe80::1" doesn't match an entry that spells out its groups. Host
// names match only when the resolve flag is set.
TEST(NetHelpers, MatchIPWhitelist) {
  struct {
    const char* address;
    const char* entry;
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

TEST(PublicIP, LookupSuccessAndEveryKindOfFailure) {
  {
    FormPostServer server({HttpReply(200, "IP=203.0.113.7\r\n")});
    // The address ends in a slash here but not in the failure cases below; the request must still
    // ask for "/poker.php" with a single slash.
    EnvGuard env("CARDHALL_DIRECTORY_URL", server.Url() + "/");
    TPublicIPResult r = LookupPublicIPResult();
    EXPECT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Address, "203.0.113.7");
    EXPECT_NE(server.Requests().at(0).Head.find("GET /poker.php?Command=GetIP HTTP/1.1"), std::string::npos);
    EXPECT_NE(server.Requests().at(0).Head.find("User-Agent: Mozilla/5.0 (compatible; DX Server)"), std::string::npos);
  }
  struct {
    std::string response;
    std::string errorPart;
  } failures[] = {
      {HttpReply(200, "<html><body>Service down</body></html>"), "Unexpected reply: <html>"},
      {HttpReply(200, "IP=<script>"), "Unexpected reply"},
      {HttpReply(200, "Error: unknown command"), "Unexpected reply: Error"},
      {HttpReply(500, "IP=1.2.3.4"), "HTTP status 500"},
      {"garbage", ""},
  };
  for (const auto& f : failures) {
    FormPostServer server({f.response});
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
    // Started only to obtain a port number; leaving the block destroys the server, so the lookup
    // below finds no listener there.
    FormPostServer closed({HttpReply(200, "")});
    port = std::stoi(closed.Url().substr(closed.Url().rfind(':') + 1));
  }
  EnvGuard env("CARDHALL_DIRECTORY_URL", "http://127.0.0.1:" + std::to_string(port));
  EXPECT_FALSE(LookupPublicIPResult().Ok);
  EXPECT_FALSE(LookupPublicIP().empty());
}

TEST(NetHelpers, ProcessFigures) {
  EXPECT_GT(ProcessWorkingSet(), 1024u * 1024u);
  int before = ProcessThreadCount();
  EXPECT_GE(before, 1);
  std::atomic<bool> stop{false};
  std::thread t([&] {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(ProcessThreadCount(), before + 1);
  std::string ids = ProcessThreadIDs();
  // On Linux the main thread's ID equals the process ID, so it must be in the list.
  EXPECT_NE(ids.find(std::to_string(getpid()) + "\r\n"), std::string::npos);
  size_t lines = 0;
  for (size_t p = 0; (p = ids.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(before + 1));
  // Must come before join, or the thread's loop never ends and join blocks for good. The checks
  // above don't return early, so this point is reached even when one fails.
  stop = true;
  t.join();
}

}  // namespace

