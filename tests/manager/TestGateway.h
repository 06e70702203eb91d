#pragma once
// A small Internet gateway device of the test's own: it answers SSDP searches on the loopback
// interface (UDP 1900, group 239.255.255.250), serves its device description over HTTP on a loopback
// port, and keeps a table of port mappings that its WANIPConnection control adds, lists and
// deletes. Port 1900 is fixed by the protocol, so a test runs it in a network namespace of its own.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"

class TestGateway {
 public:
  struct Mapping {
    std::string ExtPort, Protocol, IntPort, IntClient, Enabled, Desc;
  };

  TestGateway();
  ~TestGateway();
  // Binds both sockets and starts answering; false with Error() when it cannot.
  bool Start();
  const std::string& Error() const { return error_; }
  std::vector<Mapping> Mappings();
  // SOAP actions seen, in order.
  std::vector<std::string> Actions();

 private:
  void Ssdp();
  void Http();
  std::string Answer(const std::string& request);

  platform::UniqueFd udp_, tcp_, stop_;
  int httpPort_ = 0;
  std::atomic<bool> running_{false};
  std::thread ssdp_, http_;
  std::mutex m_;
  std::vector<Mapping> mappings_;
  std::vector<std::string> actions_;
  std::string error_;
};

// Puts this process into a new network namespace (and, when not root, a user namespace that maps
// it to root) with the loopback interface up. False with the reason when the system refuses. Only
// for a single-threaded process (a child mode).
bool EnterOwnNetworkNamespace(std::string& why);
