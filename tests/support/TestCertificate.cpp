/*
 * Makes keys and X.509 certificates in memory with OpenSSL and writes them as PEM files whose
 * paths go back to the caller. SelfSigned makes one certificate that vouches for itself, while
 * ChainFor makes a root first and signs a leaf with the root's key. ServerContext hands the paths
 * to a platform TLS context and loads it, so the files must still be there at that time.
 */
#include "support/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

#include "platform/TlsContext.h"

namespace {

EVP_PKEY* NewKey(TestCertificate::KeyKind kind) {
  EVP_PKEY* key = kind == TestCertificate::KeyKind::EC ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048);
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("certificate extension failed");
  // X509_add_ext stores a copy, at the end for -1, so the extension made here still has to be
  // freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Without an issuer the certificate carries its own name as issuer and is signed with its own key.
// The caller owns the result and frees it.
X509* NewCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca, long serial,
              const char* altNames = "DNS:localhost,IP:127.0.0.1") {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // The start lies an hour back, so a clock slightly behind this one still finds the certificate
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  if (ca) {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, signer, NID_basic_constraints, "CA:FALSE");
    AddExtension(cert, signer, NID_subject_alt_name, altNames);
  }
  // Signing comes last because the signature covers the fields and extensions set above; a later
  // change would break it.
  if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256())) throw std::runtime_error("signing failed");
  return cert;
}

void WriteKey(const std::string& path, EVP_PKEY* key, const std::string& password) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  // An empty password means no cipher, and the key is then written unencrypted.
  const EVP_CIPHER* cipher = password.empty() ? nullptr : EVP_aes_256_cbc();
  int ok = PEM_write_PrivateKey(f, key, cipher,
                                password.empty() ? nullptr : reinterpret_cast<const unsigned char*>(password.data()),
                                static_cast<int>(password.size()), nullptr, nullptr);
  std::fclose(f);
  if (!ok) throw std::runtime_error("cannot write key " + path);
}

void WriteCert(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  PEM_write_X509(f, cert);
  std::fclose(f);
}

}  // namespace

TestCertificate TestCertificate::SelfSigned(const std::string& folder, const std::string& password, KeyKind kind) {
  EVP_PKEY* key = NewKey(kind);
  X509* cert = NewCert(key, "localhost", nullptr, nullptr, false, 1);
  TestCertificate out;
  out.KeyFile = folder + "/server.key";
  out.CertFile = folder + "/server.crt";
  WriteKey(out.KeyFile, key, password);
  WriteCert(out.CertFile, cert);
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

TestCertificate TestCertificate::Chain(const std::string& folder) {
  return ChainFor(folder, "DNS:localhost,IP:127.0.0.1");
}

TestCertificate TestCertificate::ChainFor(const std::string& folder, const std::string& altNames) {
  EVP_PKEY* rootKey = NewKey(KeyKind::EC);
  X509* root = NewCert(rootKey, "Cardhall Test Root", nullptr, nullptr, true, 1);
  EVP_PKEY* key = NewKey(KeyKind::EC);
  // The leaf gets serial 2 because the root, which has the same issuer name, already uses 1. The
  // root's key is never written, so no further leaf can be signed once this returns.
  X509* leaf = NewCert(key, "localhost", root, rootKey, false, 2, altNames.c_str());
  TestCertificate out;
  out.KeyFile = folder + "/leaf.key";
  out.CertFile = folder + "/leaf.crt";
  out.RootFile = folder + "/root.crt";
  WriteKey(out.KeyFile, key, "");
  WriteCert(out.CertFile, leaf);
  WriteCert(out.RootFile, root);
  X509_free(leaf);
  X509_free(root);
  EVP_PKEY_free(key);
  EVP_PKEY_free(rootKey);
  return out;
}

std::shared_ptr<platform::TlsContext> TestCertificate::ServerContext() const {
  auto tls = std::make_shared<platform::TlsContext>();
  tls->KeyFile = KeyFile;
  tls->CertFile = CertFile;
  tls->RootCertFile = RootFile;
  tls->Load();
  return tls;
}
