/*
 * Network and process helpers that turn outside input into plain values and report failure in the
 * value itself: an empty string, false, zero or an error text. NormalizeIP reduces addresses to
 * one spelling, and the loopback test builds on it, while a whitelist entry is first sorted into
 * IPv6, IPv4 or host name and then matched group by group. The public address lookup runs a handle
 * from NewWebRequest and accepts the reply after transfer, status, prefix and characters have
 * passed, in that order. The process figures are read afresh from /proc at each call.
 */
#include "base/NetHelpers.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dirent.h>
#include <netdb.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "base/Crc32.h"
#include "base/Random.h"
#include "base/TSHAObject.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/UrlCoding.h"
#include "crashreport/Base64.h"
#include "platform/ShellFolders.h"

namespace {

// The result has exactly max items: missing groups stay empty and text after the max-th separator
// is dropped, so a caller can index it without a check. "10.0.*" with max 4 gives "10", "0", "*"
// and "".
std::vector<std::string> Groups(std::string_view text, char sep, size_t max) {
  std::vector<std::string> out(max);
  size_t g = 0, from = 0;
  while (g < max) {
    size_t p = text.find(sep, from);
    if (p == std::string_view::npos) {
      out[g] = std::string(text.substr(from));
      break;
    }
    out[g++] = std::string(text.substr(from, p - from));
    from = p + 1;
  }
  return out;
}

std::string Resolve(std::string_view name, bool ipv6) {
  addrinfo hints{};
  // The family asked for here is what makes the cast of ai_addr further down valid.
  hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string host(name);
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return std::string();
  char buf[INET6_ADDRSTRLEN] = {};
  const void* addr = ipv6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr);
  std::string out = inet_ntop(hints.ai_family, addr, buf, sizeof buf) ? buf : "";
  freeaddrinfo(res);
  return out;
}

// curl's write callback: returning a count other than the one delivered makes curl abort, so an
// oversized reply fails instead of arriving cut short.
size_t CollectReply(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  size_t n = size * count;
  if (out->size() + n > 65536) return 0;  // the replies wanted are short texts, never pages
  out->append(data, n);
  return n;
}

}  // namespace

void* NewWebRequest(const std::string& url, std::string* reply, char* errorBuffer) {
  // The static runs the global set-up once even when several threads arrive together; if it fails,
  // later calls return null as well.
  static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  CURL* curl = curlReady ? curl_easy_init() : nullptr;
  if (!curl) return nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible; DX Server)");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectReply);
  // curl keeps this pointer and the error buffer's, and writes through them during the transfer,
  // so both must outlive it.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // A redirect may lead to another host, never to another kind of address than the web's.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // curl does not follow redirects unless told to, so this takes effect once a caller turns that
  // on. LookupPublicIPResult does not: a 301 there ends as "HTTP status 301".
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  return curl;
}

namespace {

// A test of characters, not a parse: host names pass too, while blanks and the "<" of an HTML page
// do not.
bool PlausibleAddress(std::string_view a) {
  if (a.empty() || a.size() > 99) return false;
  for (char c : a) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == ':' ||
              c == '-' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string WebSocketAcceptKey(std::string_view key) {
  std::string input(key);
  input += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(input.data(), input.size(), digest, &len, EVP_sha1(), nullptr);
  // The 20 raw digest bytes are encoded, not their hexadecimal text, which gives 28 characters.
  return Base64EncodeBuf(digest, len);
}

bool IsDomainName(std::string_view host) {
  std::string h = UrlHostText("http://" + std::string(host));
  // A bracketed host is an IPv6 address ("[::ffff:1.2.3.4]" ends in a number too, but not always).
  if (!h.empty() && h.front() == '[') return false;
  size_t dot = h.rfind('.');
  if (dot == std::string::npos) return false;
  return TextToInt64(h.substr(dot + 1), -1) < 0;
}

bool IsLocalHost(std::string_view host) {
  std::string h = UrlHostText("http://" + std::string(host));
  return h == "localhost" || h == "127.0.0.1" || h == "[0:0:0:0:0:0:0:1]" || h == "[::1]";
}

std::string IPWithProxyText(std::string_view ip, std::string_view proxyIP) {
  std::string out(ip);
  if (!proxyIP.empty()) out.append(" (proxy ").append(proxyIP).append(")");
  return out;
}

bool IsValidIPv4(std::string_view text) {
  in_addr a{};
  std::string s(text);
  return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

std::string NormalizeIP(std::string_view text) {
  std::string s = Trim(text);
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  if (s.empty() || s.size() > 64) return {};
  char buf[INET6_ADDRSTRLEN] = {0};
  in_addr a4{};
  if (inet_pton(AF_INET, s.c_str(), &a4) == 1) return inet_ntop(AF_INET, &a4, buf, sizeof buf) ? buf : "";
  in6_addr a6{};
  if (inet_pton(AF_INET6, s.c_str(), &a6) != 1) return {};
  if (IN6_IS_ADDR_V4MAPPED(&a6)) return inet_ntop(AF_INET, a6.s6_addr + 12, buf, sizeof buf) ? buf : "";
  return inet_ntop(AF_INET6, &a6, buf, sizeof buf) ? buf : "";
}

bool IsLoopbackIP(std::string_view text) {
  const std::string ip = NormalizeIP(text);
  return ip == "::1" || ip.rfind("127.", 0) == 0;
}

// The order of the tests decides the kind of entry: a ":" means IPv6 even if there is a "*" as
// well, and a "*" without ":" means IPv4, so a name with a wildcard is never resolved.
bool MatchIPWhitelist(std::string_view address, std::string_view entry, bool resolveNames) {
  const bool addressV6 = address.find(':') != std::string_view::npos;
  bool patternV6;
  std::string pattern;
  if (entry.find(':') != std::string_view::npos) {
    patternV6 = true;
    pattern = std::string(entry);
  } else if (entry.find('*') != std::string_view::npos || IsValidIPv4(entry)) {
    patternV6 = false;
    pattern = std::string(entry);
  } else {
    if (!resolveNames || entry.empty()) return false;
    patternV6 = addressV6;
    // The name is looked up in the address's own family, as the other could not match. The lookup
    // blocks the caller; a failed one leaves the pattern empty, which counts as no match.
    pattern = Resolve(entry, addressV6);
  }
  if (patternV6 != addressV6 || pattern.empty()) return false;
  const size_t n = addressV6 ? 8 : 4;
  const char sep = addressV6 ? ':' : '.';
  std::vector<std::string> a = Groups(address, sep, n), p = Groups(pattern, sep, n);
  for (size_t i = 0; i < n; ++i)
    if (p[i] != "*" && p[i] != a[i]) return false;
  return true;
}

std::string EncodeInternetURL(std::string_view url, std::string_view password, std::string_view salt) {
  std::string keyText(password);
  keyText.append(salt);
  auto key = Sha256Digest(keyText);
  std::string bytes(url);
  // The 32 key bytes repeat, so byte 32 of the URL meets key[0] again. The same XOR with the same
  // key restores the URL.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ key[i % 32]);
  return HexText(bytes);
}

// An empty variable counts as unset. Trailing slashes are cut so that a path beginning with "/"
// can be appended without doubling it.
std::string DirectoryServiceURL() {
  const char* env = std::getenv("CARDHALL_DIRECTORY_URL");
  std::string url = env && *env ? env : "https://directory.cardhall.invalid";
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

TPublicIPResult LookupPublicIPResult() {
  TPublicIPResult result;
  std::string reply;
  // Zeroed so that an empty buffer after a failure shows that curl left no text, and its general
  // message for the code is used.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURL* curl = static_cast<CURL*>(NewWebRequest(DirectoryServiceURL() + "/poker.php?Command=GetIP", &reply, errorBuffer));
  if (!curl) {
    result.Error = "HTTP client could not be started";
    return result;
  }
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  // The status must be read before the clean-up frees the handle.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    result.Error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    return result;
  }
  // curl reports a 404 page as a completed transfer, so the status needs a test of its own.
  if (status != 200) {
    result.Error = "HTTP status " + std::to_string(status);
    return result;
  }
  std::string text = Trim(reply);
  if (text.compare(0, 3, "IP=") == 0) {
    std::string address = Trim(Utf8Left(text.substr(3), 99));
    if (PlausibleAddress(address)) {
      result.Ok = true;
      result.Address = address;
      return result;
    }
  }
  // The reply may hold any bytes, so it is made valid UTF-8 before it is cut and put into a
  // message.
  result.Error = "Unexpected reply: " + Utf8Left(ToValidUtf8(text), 100);
  return result;
}

std::string LookupPublicIP() {
  TPublicIPResult r = LookupPublicIPResult();
  return r.Ok ? r.Address : r.Error;
}

uint64_t ProcessWorkingSet() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0) {
      std::string v = Trim(line.substr(6));
      size_t sp = v.find(' ');
      // The line reads like "VmRSS:    2048 kB": the text up to the blank gives 2048, returned as
      // 2097152 bytes.
      int64_t kb = TextToInt64(v.substr(0, sp), -1);
      return kb < 0 ? 0 : static_cast<uint64_t>(kb) * 1024;
    }
  }
  return 0;
}

namespace {

std::vector<std::string> TaskIDs() {
  std::vector<std::string> ids;
  DIR* d = opendir("/proc/self/task");
  if (!d) return ids;
  while (dirent* e = readdir(d)) {
    // Thread directories are named by number; this skips "." and "..".
    if (e->d_name[0] >= '0' && e->d_name[0] <= '9') ids.emplace_back(e->d_name);
  }
  closedir(d);
  return ids;
}

}  // namespace

int ProcessThreadCount() { return static_cast<int>(TaskIDs().size()); }

std::string ProcessThreadIDs() {
  std::string out;
  for (const auto& id : TaskIDs()) out += id + "\r\n";
  return out;
}

std::string SpecialFolderPath(TSpecialFolder folder) {
  std::string path;
  switch (folder) {
    case TSpecialFolder::CommonDocuments:
      path = platform::CommonDocumentsFolder();
      break;
  }
  struct stat st {};
  // stat follows links, so a link to a folder is accepted, while a plain file at that path gives
  // an empty result.
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  return path;
}
