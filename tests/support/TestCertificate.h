#pragma once
// Certificates made by the test itself (OpenSSL API, no outside files): a self-signed one, or a
// leaf signed by a test root, written as PEM files into a folder.
#include <memory>
#include <string>

namespace platform {
class TlsContext;
}

struct TestCertificate {
  std::string KeyFile;   // the leaf's key (encrypted with the password when one was given)
  std::string CertFile;  // the leaf's certificate
  std::string RootFile;  // the signing root's certificate (chain form only)

  enum class KeyKind { EC, RSA };
  // A self-signed certificate for "localhost" and 127.0.0.1.
  static TestCertificate SelfSigned(const std::string& folder, const std::string& password = "",
                                    KeyKind kind = KeyKind::EC);
  // A leaf for "localhost" signed by a fresh root ("Cardhall Test Root").
  static TestCertificate Chain(const std::string& folder);
  // The same chain with other subject names ("DNS:other.test"), for a certificate that does not
  // match the server it is served from.
  static TestCertificate ChainFor(const std::string& folder, const std::string& altNames);

  // A server's TLS context with this certificate (and its chain's root), loaded.
  std::shared_ptr<platform::TlsContext> ServerContext() const;
};
