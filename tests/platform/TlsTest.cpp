#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <chrono>
#include <filesystem>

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
  void StartWith(std::shared_ptr<TlsContext> tls) {
    server.Listener.Bindings = {{"127.0.0.1", 0}};
    server.Listener.Tls = std::move(tls);
    server.HeadTimeoutMs = 500;
    server.OnConnect = [](NetConnection& c) {
      c.StartTls(DeadlineAfter(500));
      return true;
    };
    server.OnCommandGet = [](NetConnection& c, const HttpRequest& req, HttpResponse& resp) {
      resp.ContentText = req.Document + (c.IsTls() ? " tls" : " plain");
    };
    server.Start();
    port = server.Listener.Ports()[0];
  }
  std::shared_ptr<TlsContext> Context(const TestCertificate& cert) {
    auto tls = std::make_shared<TlsContext>();
    tls->KeyFile = cert.KeyFile;
    tls->CertFile = cert.CertFile;
    tls->RootCertFile = cert.RootFile;
    tls->Load();
    return tls;
  }
  TempDir dir;
  HttpServer server;
  uint16_t port = 0;
};

}  // namespace

TEST_F(TlsServerTest, VersionsAndCiphersOfTheProfile) {
  StartWith(Context(TestCertificate::SelfSigned(dir.path())));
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
    ASSERT_TRUE(c.Exchange("GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n", &r, 2000));
    EXPECT_EQ("/x tls", r.Body);
  }
}

TEST_F(TlsServerTest, GarbageAndSilenceOnATlsPortEndTheConnection) {
  StartWith(Context(TestCertificate::SelfSigned(dir.path())));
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
  StartWith(Context(TestCertificate::Chain(dir.path())));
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
