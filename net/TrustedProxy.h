#pragma once
// Whose proxy header is believed: a proxy on this machine (loopback) or one of the addresses of
// the ProxyTrusted setting. From anyone else a header that names the client is ignored, so that
// nobody can give himself an address that passes an access list or escapes the failed-password
// throttle.
#include <string>

// peer: the connection's own address.
bool ProxyHeaderTrusted(const std::string& peer);
