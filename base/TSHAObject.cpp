/*
 * Computes SHA-256 through OpenSSL's EVP digest calls, on a context the object owns from
 * constructor to destructor. HashBuffer feeds it in pieces, and FinalizeHash writes Hash and marks
 * the object spent. The free functions run that sequence for one text.
 */
#include "base/TSHAObject.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

#include "base/TextHelpers.h"

TSHAObject::TSHAObject() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1) {
    // A constructor that throws gets no destructor call, so the context is freed here; OpenSSL
    // accepts null.
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
    throw std::bad_alloc();
  }
}

TSHAObject::~TSHAObject() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void TSHAObject::HashBuffer(const void* buffer, size_t size) {
  if (spent_) throw std::logic_error("TSHAObject used after FinalizeHash");
  if (size == 0) return;
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), buffer, size);
  total_ += size;
}

void TSHAObject::FinalizeHash() {
  if (spent_) throw std::logic_error("TSHAObject finalized twice");
  spent_ = true;
  unsigned int len = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), Hash.data(), &len);
}

std::array<uint8_t, 32> Sha256Digest(std::string_view bytes) {
  TSHAObject sha;
  sha.HashBuffer(bytes);
  sha.FinalizeHash();
  return sha.Hash;
}

std::string Sha256Text(std::string_view text) {
  auto d = Sha256Digest(text);
  return HexText(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}
