/*
 * Loopback passes before the setting is read; another peer is normalized once and tried against
 * the entries in turn until one matches.
 */
#include "net/TrustedProxy.h"

#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

bool ProxyHeaderTrusted(const std::string& peer) {
  if (IsLoopbackIP(peer)) return true;
  const std::string normal = NormalizeIP(peer);
  if (normal.empty()) return false;
  std::string list = SysVars::ProxyTrusted->sValue();
  for (size_t at; (at = list.find(", ")) != std::string::npos;) list.replace(at, 2, "\n");
  size_t from = 0;
  while (from < list.size()) {
    size_t end = list.find_first_of("\r\n", from);
    if (end == std::string::npos) end = list.size();
    const std::string entry = Trim(std::string_view(list).substr(from, end - from));
    // Addresses only: a proxy's name is not looked up for every request.
    if (!entry.empty() && MatchIPWhitelist(normal, entry, false)) return true;
    // After "\r\n" the next pass starts at the "\n" and skips an empty entry.
    from = end + 1;
  }
  return false;
}
