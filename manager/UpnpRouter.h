#pragma once
// The router's static port mappings over UPnP (miniupnpc): the gateway is found by SSDP on the
// local network and driven through its WANIPConnection control.
#include <string>
#include <vector>

namespace hallkeeper {

// One mapping of the router.
struct TEntry {
  std::string Desc;
  int ExtPort = 0;
  int IntPort = 0;
  std::string ExtIP;
  std::string IntIP;
  std::string Protocol;  // "TCP" or "UDP"
  bool Enabled = false;
};

class UpnpRouter {
 public:
  // multicastInterface: the local address to send the SSDP search from (empty: the system's
  // choice). discoveryMs: how long to wait for gateways to answer.
  explicit UpnpRouter(std::string multicastInterface = std::string(), int discoveryMs = 2000)
      : interface_(std::move(multicastInterface)), discoveryMs_(discoveryMs) {}

  // Reads every mapping into `entries` (cleared first). False when no gateway answers or a read
  // fails (the entries read so far stay).
  bool LoadPortMappings(std::vector<TEntry>& entries) const;
  bool AddPortMapping(int externalPort, int internalPort, bool enabled, const std::string& internalClient,
                      const std::string& protocol, const std::string& description) const;
  bool RemovePortMapping(int externalPort, const std::string& protocol) const;

 private:
  std::string interface_;
  int discoveryMs_;
};

}  // namespace hallkeeper
