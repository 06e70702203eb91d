#pragma once
// The machine's own network addresses, as the listeners would bind them with LocalIP "All".
#include <string>
#include <vector>

namespace platform {

// The IPv4 addresses of the interfaces that are up, loopback ones left out, in the order the
// system lists them, each once. Empty when the system cannot list them.
std::vector<std::string> LocalIPv4Addresses();

}  // namespace platform
