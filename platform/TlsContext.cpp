/*
 * Builds an OpenSSL server context from the certificate, key and optional root files, and turns
 * OpenSSL's error queue into exception text. Load assembles a new context beside the one in use
 * and swaps it in only after the last step has succeeded, so a failed reload leaves the previous
 * context in place. The key's password is fetched through a callback while the key file is being
 * read.
 */
#include "platform/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>

#include "platform/NetError.h"

namespace platform {

const char* const TlsContext::kCipherList =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
const char* const TlsContext::kCipherSuites =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

namespace {

// OpenSSL calls this when it reads an encrypted key and takes the result as the password's length.
// A password longer than the buffer gives -1, which fails the read instead of trying a cut
// password.
int PasswordCallback(char* buf, int size, int /*rwflag*/, void* userdata) {
  auto* self = static_cast<TlsContext*>(userdata);
  if (!self->OnGetPassword || size <= 0) return 0;
  std::string password = self->OnGetPassword();
  if (password.size() > static_cast<size_t>(size)) return -1;
  std::memcpy(buf, password.data(), password.size());
  return static_cast<int>(password.size());
}

[[noreturn]] void Fail(const std::string& what) {
  std::string reason = TlsContext::TakeErrorText();
  throw NetError(NetError::Kind::Failed, reason.empty() ? what : what + ": " + reason);
}

}  // namespace

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

std::string TlsContext::TakeErrorText() {
  std::string text;
  // Each ERR_get_error call removes the oldest entry, so the loop leaves the queue empty and a
  // later failure does not report these again.
  while (unsigned long code = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text;
}

void TlsContext::Load() {
  // Drops errors left by earlier calls on this thread, which Fail would otherwise add to its
  // message.
  ERR_clear_error();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) Fail("Cannot create the TLS context");
  // Frees the half-built context when a step below throws.
  struct Guard {
    SSL_CTX* ctx;
    ~Guard() { SSL_CTX_free(ctx); }
  } guard{ctx};

  if (!SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION)) Fail("Cannot set the least TLS version");
  if (!SSL_CTX_set_cipher_list(ctx, kCipherList)) Fail("Cannot set the TLS 1.2 ciphers");
  if (!SSL_CTX_set_ciphersuites(ctx, kCipherSuites)) Fail("Cannot set the TLS 1.3 suites");
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
  // Idle connections give their read and write buffers back; thousands of them may wait.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE |
                            SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_default_passwd_cb(ctx, PasswordCallback);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, this);

  if (CertFile.empty()) throw NetError(NetError::Kind::Failed, "No certificate file is set");
  if (KeyFile.empty()) throw NetError(NetError::Kind::Failed, "No key file is set");
  if (SSL_CTX_use_certificate_chain_file(ctx, CertFile.c_str()) != 1)
    Fail("Cannot read the certificate file \"" + CertFile + "\"");
  if (SSL_CTX_use_PrivateKey_file(ctx, KeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    Fail("Cannot read the key file \"" + KeyFile + "\"");
  if (SSL_CTX_check_private_key(ctx) != 1) Fail("The key does not belong to the certificate");
  // The root file completes the chain: OpenSSL builds the chain it sends from this store.
  if (!RootCertFile.empty() && SSL_CTX_load_verify_file(ctx, RootCertFile.c_str()) != 1)
    Fail("Cannot read the root certificate file \"" + RootCertFile + "\"");
  // The key was read with the password; nothing may call back into this object later.
  SSL_CTX_set_default_passwd_cb(ctx, nullptr);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);

  // Connections made from the old context hold their own reference to it, so this drops only the
  // one held here.
  SSL_CTX_free(ctx_);
  ctx_ = guard.ctx;
  guard.ctx = nullptr;
}

}  // namespace platform
