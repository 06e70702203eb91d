#pragma once
// Small routines the listeners, the connection gate, the status report and the directory
// listing share: the WebSocket accept key, host tests, the address whitelist match, the public
// address of the site and its lookup, and process figures.
#include <cstdint>
#include <string>
#include <string_view>

// Base64 of the SHA-1 of key + the RFC 6455 GUID: the "Sec-WebSocket-Accept" value.
std::string WebSocketAcceptKey(std::string_view key);
// The host of "http://" + host has a "." and the text after its last "." is not a number of at
// least 0 (a domain name, not an IPv4 address).
bool IsDomainName(std::string_view host);
// The host of "http://" + host is exactly "localhost", "127.0.0.1", "[0:0:0:0:0:0:0:1]" or
// "[::1]" (case-sensitive).
bool IsLocalHost(std::string_view host);
// ip + " (proxy " + proxyIP + ")", or ip alone without a proxy address.
std::string IPWithProxyText(std::string_view ip, std::string_view proxyIP);
// Four decimal groups 0 to 255 separated by ".".
bool IsValidIPv4(std::string_view text);
// The one text form of an address, so that limits, lists and comparisons see one spelling: IPv4
// in dotted decimal, an IPv4-mapped IPv6 address as its IPv4 form, any other IPv6 address in the
// compressed lower-case form ("::1"); brackets around an IPv6 address and blanks around the text
// are dropped. Empty when the text is no IPv4 or IPv6 address.
std::string NormalizeIP(std::string_view text);
// 127.0.0.0/8 or ::1, in any form NormalizeIP accepts.
bool IsLoopbackIP(std::string_view text);
// One access-list entry against an address: IPv4 ("10.0.*.*") or IPv6 (8 groups, any of them
// "*") patterns compared group by group as text; any other entry is a host name, resolved to an
// address of the same family only when resolveNames. Never throws.
bool MatchIPWhitelist(std::string_view address, std::string_view entry, bool resolveNames);

// URLEnc's coding: each UTF-8 byte of url XOR the next byte of SHA-256(password + salt), as two
// upper-case hexadecimal digits. Exposed for the tests and for a client-side check.
std::string EncodeInternetURL(std::string_view url, std::string_view password, std::string_view salt);

// The directory service's base URL: the environment variable CARDHALL_DIRECTORY_URL when set,
// else a placeholder address that never resolves (no listing, lookups fail cleanly).
std::string DirectoryServiceURL();

// A libcurl handle for one request to a web server (curl's global set-up is done once): the URL,
// the server's user agent, the reply collected into *reply (at most 64 KiB, a longer one fails the
// transfer), errors into errorBuffer (CURL_ERROR_SIZE bytes), 10 s to connect and 20 s in all, no
// signals, TLS 1.2 at least, http and https only (redirects too). Null when curl cannot start; the
// caller cleans it up.
void* NewWebRequest(const std::string& url, std::string* reply, char* errorBuffer);

struct TPublicIPResult {
  bool Ok = false;
  std::string Address;  // the public address when Ok
  std::string Error;    // why not otherwise
};
// One GET of DirectoryServiceURL() + "/poker.php?Command=GetIP". Ok only for a reply that
// begins "IP=" followed by a plausible address (at most 99 characters); an error text, an HTML
// page or a failed request is a failure with its reason. Never throws.
TPublicIPResult LookupPublicIPResult();
// The address on success, else the failure text (for display only: never store it).
std::string LookupPublicIP();

// Working-set (resident) size of this process in bytes; 0 when unreadable.
uint64_t ProcessWorkingSet();
// Threads of this process; 0 on failure.
int ProcessThreadCount();
// Their identifiers in decimal, each followed by CR LF; empty on failure.
std::string ProcessThreadIDs();

enum class TSpecialFolder { CommonDocuments };
// The folder's path (trailing "/"), empty when it does not exist.
std::string SpecialFolderPath(TSpecialFolder folder);
