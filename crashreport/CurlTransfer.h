#pragma once
// What the mail and upload channels share of libcurl: one easy handle with its error buffer, the
// options every transfer sets (time-outs, no signals, TLS 1.2 at least, the certificate policy),
// host checks and reading an upload from a text.
#include <cstddef>
#include <string>

class TIZESettings;
struct curl_slist;
typedef void CURL;

// How the channels treat the server's certificate. Always verified against the system's roots
// (and caFile, when set); allowSelfSigned accepts a certificate that no trusted root signed, but
// its name must still match the server.
struct TTlsPolicy {
  bool allowSelfSigned = false;  // "TlsAllowSelfSigned"
  std::string caFile;            // "TlsCaFile"
  static TTlsPolicy FromSettings(const TIZESettings& settings);
};

class CurlHandle {
 public:
  CurlHandle();
  ~CurlHandle();
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;
  explicit operator bool() const { return handle_ != nullptr; }
  CURL* get() const { return handle_; }
  // The error buffer's text, else libcurl's text of the code; on one line.
  std::string ErrorText(int code) const;

 private:
  CURL* handle_ = nullptr;
  char error_[256] = {};
};

struct CurlListDeleter {
  void operator()(curl_slist* list) const;
};

// URL, error buffer is the handle's own; connect and per-reply time-outs in seconds, TLS policy.
void CurlCommonOptions(CURL* c, const std::string& url, const TTlsPolicy& policy, long timeoutSeconds);

// A host name or address literal that cannot change a URL's meaning.
bool CurlHostOk(const std::string& host);
// The host as it goes into a URL (an IPv6 literal in brackets).
std::string CurlHostInUrl(const std::string& host);
bool HasControlBytes(const std::string& text);

// An upload read from a text.
struct CurlUploadText {
  const std::string* text;
  size_t at;
};
size_t CurlReadText(char* buffer, size_t size, size_t count, void* user);
// Collects a reply into a std::string.
size_t CurlWriteText(char* data, size_t size, size_t count, void* user);
