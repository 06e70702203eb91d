#include <gtest/gtest.h>

#include <sys/socket.h>

#include <openssl/ssl.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/HttpServer.h"
#include "platform/NetError.h"
#include "platform/TlsContext.h"
#include "support/TempDir.h"
#include "support/TestCertificate.h"
#include "support/TestNetClient.h"

using namespace platform;

namespace {

class TlsServerTest : public ::testing::Test {
 protected:
  // handshakeMs: how long the server waits for a client's handshake. Only the test of a silent
  // client's drop waits for it; the others have theirs long, as a busy machine may hold a handshake
  // or a request up for a while.
  void StartWith(std::shared_ptr<TlsContext> tls, int handshakeMs = 30000) {
    server.Listener.Bindings = {{"127.0.0.1", 0}};
    server.Listener.Tls = std::move(tls);
    server.HeadTimeoutMs = 30000;
    server.OnConnect = [handshakeMs](NetConnection& c) {
      c.StartTls(DeadlineAfter(handshakeMs));
      return true;
    };
    server.OnCommandGet = [](NetConnection& c, const HttpRequest& req, HttpResponse& resp) {
      resp.ContentText = req.Document + (c.IsTls() ? " tls" : " plain");
    };
    server.Start();
    port = server.Listener.Ports()[0];
  }
  TempDir dir;
  HttpServer server;
  uint16_t port = 0;
};

}  // namespace

TEST_F(TlsServerTest, VersionsAndCiphersOfTheProfile) {
  StartWith(TestCertificate::SelfSigned(dir.path()).ServerContext());
  struct Case {
    int minVersion, maxVersion;
    std::string ciphers;
    bool ok;
    const char* version;
  } cases[] = {
      {TLS1_3_VERSION, TLS1_3_VERSION, "", true, "TLSv1.3"},
      {TLS1_2_VERSION, TLS1_2_VERSION, "", true, "TLSv1.2"},
      // The client is willing (security level 0); the server must still refuse.
      {TLS1_1_VERSION, TLS1_1_VERSION, "DEFAULT@SECLEVEL=0", false, ""},
      {TLS1_VERSION, TLS1_VERSION, "DEFAULT@SECLEVEL=0", false, ""},
      // TLS 1.2 without forward secrecy or with CBC: nothing in common.
      {TLS1_2_VERSION, TLS1_2_VERSION, "AES128-GCM-SHA256:AES256-SHA", false, ""},
      {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA256", false, ""},
      {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", true, "TLSv1.2"},
  };
  for (const Case& k : cases) {
    TestNetClient c;
    ASSERT_TRUE(c.Connect(port));
    TestNetClient::TlsOptions o;
    o.MinVersion = k.minVersion;
    o.MaxVersion = k.maxVersion;
    o.Ciphers = k.ciphers;
    EXPECT_EQ(k.ok, c.StartTls(o)) << k.version << " " << k.ciphers;
    if (!k.ok) continue;
    EXPECT_EQ(k.version, c.TlsVersion());
    if (k.minVersion == TLS1_2_VERSION) {
      std::string cipher = c.TlsCipher();
      EXPECT_EQ(0u, cipher.rfind("ECDHE-", 0)) << cipher;
    }
    TestHttpResponse r;
    ASSERT_TRUE(c.Exchange("GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n", &r, 30000));
    EXPECT_EQ("/x tls", r.Body);
  }
}

TEST_F(TlsServerTest, GarbageAndSilenceOnATlsPortEndTheConnection) {
  StartWith(TestCertificate::SelfSigned(dir.path()).ServerContext(), 500);
  TestNetClient plain;
  ASSERT_TRUE(plain.Connect(port));
  plain.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(plain.WaitClosed(2000));
  EXPECT_EQ(std::string::npos, plain.Leftover().find("HTTP/1.1 200"));

  // A client that never starts its handshake is dropped once the handshake's whole wait passed.
  TestNetClient silent;
  ASSERT_TRUE(silent.Connect(port));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(silent.WaitClosed(3000));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));

  // The server still serves afterwards.
  TestNetClient good;
  ASSERT_TRUE(good.Connect(port));
  ASSERT_TRUE(good.StartTls());
  TestHttpResponse r;
  ASSERT_TRUE(good.Exchange("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n", &r, 2000));
  EXPECT_EQ("/ok tls", r.Body);
}

TEST_F(TlsServerTest, RootFileCompletesTheChain) {
  StartWith(TestCertificate::Chain(dir.path()).ServerContext());
  TestNetClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(c.StartTls());
  EXPECT_EQ(2, c.PeerChainLength());
}

TEST(TlsContext, KeyPasswordIsAskedWhenTheKeyIsReadAndFailuresNameTheFile) {
  TempDir dir;
  TestCertificate cert = TestCertificate::SelfSigned(dir.path(), "s3cret", TestCertificate::KeyKind::RSA);
  std::string current = "wrong";
  int asked = 0;
  TlsContext tls;
  tls.KeyFile = cert.KeyFile;
  tls.CertFile = cert.CertFile;
  tls.OnGetPassword = [&] {
    ++asked;
    return current;
  };
  try {
    tls.Load();
    FAIL() << "loaded with a wrong password";
  } catch (const NetError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find(cert.KeyFile)) << e.what();
  }
  EXPECT_FALSE(tls.Loaded());
  current = "s3cret";  // the setting changed: the next load reads it
  tls.Load();
  EXPECT_TRUE(tls.Loaded());
  EXPECT_GE(asked, 2);

  TlsContext missing;
  missing.KeyFile = cert.KeyFile;
  missing.CertFile = dir.Path("nothing.crt");
  try {
    missing.Load();
    FAIL();
  } catch (const NetError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("nothing.crt")) << e.what();
  }
  TlsContext mismatched;
  std::filesystem::create_directory(dir.Path("other"));
  TestCertificate other = TestCertificate::SelfSigned(dir.Path("other"));
  mismatched.KeyFile = other.KeyFile;
  mismatched.CertFile = cert.CertFile;
  EXPECT_THROW(mismatched.Load(), NetError);
}

// A TLS record larger than a read: the rest waits decrypted inside OpenSSL while the socket is
// empty, and the owner's wait must end on it rather than sleep until the peer sends again.
TEST(TlsConnection, InputHeldByTlsEndsTheWaitThoughTheSocketIsEmpty) {
  TempDir dir;
  const TestCertificate cert = TestCertificate::SelfSigned(dir.path());
  auto tls = cert.ServerContext();
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  NetConnection conn(fds[0], tls);
  ASSERT_TRUE(conn.ClaimOwner());
  TestNetClient client;
  client.Adopt(fds[1]);
  bool handshake = false;
  std::thread peer([&] { handshake = client.StartTls(); });
  conn.StartTls(DeadlineAfter(5000));
  peer.join();
  ASSERT_TRUE(handshake);

  const std::string record(10000, 'r');  // one record: more than one read takes
  ASSERT_TRUE(client.Send(record));
  ASSERT_EQ(WaitResult::Input, conn.WaitInput(DeadlineAfter(5000)));
  ASSERT_EQ(IoResult::Ok, conn.Fill(DeadlineAfter(1000)));
  size_t total = conn.Buffered().size();
  ASSERT_LT(total, record.size());
  conn.ClearInput();
  for (int reads = 0; total < record.size() && reads < 10; ++reads) {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(conn.InputReady());
    EXPECT_EQ(WaitResult::Input, conn.WaitInput(DeadlineAfter(3000)));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    ASSERT_EQ(IoResult::Ok, conn.Fill(DeadlineAfter(1000)));
    total += conn.Buffered().size();
    conn.ClearInput();
  }
  EXPECT_EQ(record.size(), total);
  // All taken: now the wait runs to its deadline.
  EXPECT_EQ(WaitResult::Timeout, conn.WaitInput(DeadlineAfter(50)));
}
