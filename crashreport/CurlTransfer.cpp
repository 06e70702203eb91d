/*
 * Holds the libcurl groundwork for transfers: a handle that cleans up after itself, the options
 * they share, checks on text that goes into a URL or request, and callbacks that send from and
 * receive into strings in memory.
 */
#include "crashreport/CurlTransfer.h"

#include <curl/curl.h>

#include "crashreport/TIZESettings.h"

TTlsPolicy TTlsPolicy::FromSettings(const TIZESettings& settings) {
  TTlsPolicy p;
  p.allowSelfSigned = settings.GetPropBool("TlsAllowSelfSigned");
  p.caFile = settings.GetPropStr("TlsCaFile");
  return p;
}

CurlHandle::CurlHandle() {
  // The static makes the global initialisation run once per process, before the first easy handle.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (ready) handle_ = curl_easy_init();
  // libcurl keeps this pointer and writes to it during transfers, so the object must not move
  // while the handle lives.
  if (handle_) curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
}

CurlHandle::~CurlHandle() {
  if (handle_) curl_easy_cleanup(handle_);
}

std::string CurlHandle::ErrorText(int code) const {
  // The buffer has the more specific message; the generic one serves when it is empty. Line breaks
  // become spaces to keep the text on one line.
  std::string text = error_[0] ? std::string(error_) : std::string(curl_easy_strerror(static_cast<CURLcode>(code)));
  for (char& ch : text)
    if (ch == '\r' || ch == '\n') ch = ' ';
  return text;
}

void CurlListDeleter::operator()(curl_slist* list) const { curl_slist_free_all(list); }

void CurlCommonOptions(CURL* c, const std::string& url, const TTlsPolicy& policy, long timeoutSeconds) {
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeoutSeconds);
  // A stalled transfer ends instead of hanging the delivery.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // With a timeout of 30, a transfer below one byte per second for 120 seconds is ended. No limit
  // is set on the total time.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeoutSeconds * 4);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, policy.allowSelfSigned ? 0L : 1L);
  // The name is checked even when an unsigned certificate is allowed.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!policy.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, policy.caFile.c_str());
}

// Refuses characters that would end or split the host part of a URL. Colons pass, for IPv6
// addresses.
bool CurlHostOk(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host)
    if (c <= 0x20 || c == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\' || c == '%') return false;
  return true;
}

// Any colon counts as IPv6, so "::1" becomes "[::1]"; the host must come without a port.
std::string CurlHostInUrl(const std::string& host) {
  return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

bool HasControlBytes(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Returning 0 tells libcurl the body is complete: 10 bytes through a 4-byte buffer go as 4, 4, 2,
// then 0.
size_t CurlReadText(char* buffer, size_t size, size_t count, void* user) {
  auto* state = static_cast<CurlUploadText*>(user);
  const size_t left = state->text->size() - state->at;
  const size_t n = left < size * count ? left : size * count;
  state->text->copy(buffer, n, state->at);
  state->at += n;
  return n;
}

// Taking fewer bytes than offered makes libcurl abort with a write error.
size_t CurlWriteText(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  // Replies of trackers and upload scripts are small; a huge one is refused.
  if (out->size() + size * count > 16 * 1024 * 1024) return 0;
  out->append(data, size * count);
  return size * count;
}
