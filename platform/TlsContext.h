#pragma once
// A TLS server configuration over OpenSSL 3: key file, certificate file (which may carry the
// chain), root-certificate file and the key's password. TLS 1.2 is the least version accepted,
// 1.3 is allowed; the TLS 1.2 ciphers are ECDHE key exchange with AES-GCM or ChaCha20-Poly1305.
#include <functional>
#include <string>

struct ssl_ctx_st;

namespace platform {

class TlsContext {
 public:
  TlsContext() = default;
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  std::string KeyFile;
  std::string CertFile;
  std::string RootCertFile;  // optional: certificates that complete the chain
  // Asked for the key's password when the key is read (so the current setting is used).
  std::function<std::string()> OnGetPassword;

  // Reads the files and builds the OpenSSL context. Throws NetError(Failed) naming the file and
  // OpenSSL's reason. May be called again after a change of the files.
  void Load();
  bool Loaded() const { return ctx_ != nullptr; }
  ssl_ctx_st* Handle() const { return ctx_; }

  // Takes every queued OpenSSL error of the calling thread, as one line of text.
  static std::string TakeErrorText();

  // The TLS 1.2 cipher list and TLS 1.3 suites the context allows.
  static const char* const kCipherList;
  static const char* const kCipherSuites;

 private:
  ssl_ctx_st* ctx_ = nullptr;
};

}  // namespace platform
