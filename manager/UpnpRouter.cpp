/*
 * Reads, adds and deletes port mappings on a UPnP router through miniupnpc. Each operation builds
 * its own Gateway, which runs discovery again, and returns false when no usable router answers. No
 * gateway is kept between calls, so a changed router is noticed, at the price of a discovery wait
 * every time.
 */
#include "manager/UpnpRouter.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <cstdlib>
#include <string>

namespace hallkeeper {

namespace {

// The first gateway that answers, its control URLs and service type; closes them when it goes.
class Gateway {
 public:
  Gateway(const std::string& multicastInterface, int discoveryMs) {
    int error = 0;
    UPNPDev* devices = upnpDiscover(discoveryMs, multicastInterface.empty() ? nullptr : multicastInterface.c_str(),
                                    nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    if (!devices) return;
    char lan[64] = {};
    int found = UPNP_GetValidIGD(devices, &urls_, &data_, lan, sizeof lan);
    freeUPNPDevlist(devices);
    // Codes 1 and 2 are accepted as gateways. Any other nonzero code has filled in the URLs too,
    // so they are freed here; the destructor frees them only when valid_ is set.
    if (found == 1 || found == 2) {
      valid_ = true;
    } else if (found != 0) {
      FreeUPNPUrls(&urls_);
    }
  }
  ~Gateway() {
    if (valid_) FreeUPNPUrls(&urls_);
  }
  // A copy would free the same URLs a second time.
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  bool Valid() const { return valid_; }
  const char* Control() const { return urls_.controlURL; }
  const char* Service() const { return data_.first.servicetype; }

 private:
  UPNPUrls urls_{};
  IGDdatas data_{};
  bool valid_ = false;
};

}  // namespace

bool UpnpRouter::LoadPortMappings(std::vector<TEntry>& entries) const {
  entries.clear();
  Gateway gw(interface_, discoveryMs_);
  if (!gw.Valid()) return false;
  char external[40] = {};
  // An unknown external address does not fail the load; the entries just carry an empty ExtIP.
  if (UPNP_GetExternalIPAddress(gw.Control(), gw.Service(), external) != UPNPCOMMAND_SUCCESS) external[0] = '\0';
  // The entries are asked for by index until the router refuses one. With three mappings, 0 to 2
  // give entries and 3 answers 713, which is success. Any other error returns false and leaves the
  // entries read so far.
  for (int i = 0;; ++i) {
    // The library expects these sizes: 6 holds "65535" and its terminator, 4 holds "TCP" or "UDP".
    char index[16], extPort[6] = {}, intClient[40] = {}, intPort[6] = {}, protocol[4] = {}, desc[80] = {},
                    enabled[6] = {}, rHost[64] = {}, duration[16] = {};
    std::snprintf(index, sizeof index, "%d", i);
    int r = UPNP_GetGenericPortMappingEntry(gw.Control(), gw.Service(), index, extPort, intClient, intPort, protocol,
                                            desc, enabled, rHost, duration);
    // 713 (SpecifiedArrayIndexInvalid) is the end of the list.
    if (r == 713) return true;
    if (r != UPNPCOMMAND_SUCCESS) return false;
    TEntry e;
    e.Desc = desc;
    e.ExtPort = std::atoi(extPort);
    e.IntPort = std::atoi(intPort);
    e.ExtIP = external;
    e.IntIP = intClient;
    e.Protocol = protocol;
    e.Enabled = std::string(enabled) == "1";
    entries.push_back(e);
  }
}

bool UpnpRouter::AddPortMapping(int externalPort, int internalPort, bool enabled, const std::string& internalClient,
                                const std::string& protocol, const std::string& description) const {
  Gateway gw(interface_, discoveryMs_);
  if (!gw.Valid()) return false;
  // The library's own AddPortMapping always enables the mapping; the action itself is sent here so
  // that a mapping can be added disabled too.
  std::string ext = std::to_string(externalPort), in = std::to_string(internalPort);
  // The array holds bare pointers, so ext and in must outlive the command. The null pair ends the
  // list, and a lease of 0 asks for a mapping without expiry.
  UPNParg args[] = {{"NewRemoteHost", ""},
                    {"NewExternalPort", ext.c_str()},
                    {"NewProtocol", protocol.c_str()},
                    {"NewInternalPort", in.c_str()},
                    {"NewInternalClient", internalClient.c_str()},
                    {"NewEnabled", enabled ? "1" : "0"},
                    {"NewPortMappingDescription", description.c_str()},
                    {"NewLeaseDuration", "0"},
                    {nullptr, nullptr}};
  int size = 0;
  char* reply = simpleUPnPcommand(-1, gw.Control(), gw.Service(), "AddPortMapping", args, &size);
  if (!reply) return false;
  // The text is copied by length, then the reply, which the library allocated with malloc, is
  // freed before any return.
  std::string text(reply, static_cast<size_t>(size));
  std::free(reply);
  // A refusal also arrives as a reply, with an errorCode in it, so getting text back is not enough
  // to report success.
  return text.find("AddPortMappingResponse") != std::string::npos && text.find("errorCode") == std::string::npos;
}

bool UpnpRouter::RemovePortMapping(int externalPort, const std::string& protocol) const {
  Gateway gw(interface_, discoveryMs_);
  if (!gw.Valid()) return false;
  std::string ext = std::to_string(externalPort);
  // The null is the remote host: none is named, in line with the empty one sent when adding.
  return UPNP_DeletePortMapping(gw.Control(), gw.Service(), ext.c_str(), protocol.c_str(), nullptr) ==
         UPNPCOMMAND_SUCCESS;
}

}  // namespace hallkeeper
