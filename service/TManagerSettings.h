#pragma once
// The 15 registry values the manager program owns, carried from the registry read to the settings
// during the service start only.
#include <string>

struct TManagerSettings {
  std::string AdminHash;
  std::string AdminPath;
  std::string AdminTimeout;
  std::string AdminWhitelist;
  std::string HTTPPort;
  std::string WSPort;
  std::string SSL;
  std::string SSLKey;
  std::string SSLPassword;
  std::string SSLCert;
  std::string SSLRoot;
  std::string SSLRedirect;
  std::string HTTPSPort;
  std::string WSSPort;
  std::string LocalIP;
};
