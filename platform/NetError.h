#pragma once
// The one exception type of the network layer. Handlers above it let these pass without a log
// line (a peer that vanished or stalled is no fault of the server) and log everything else.
#include <stdexcept>
#include <string>

namespace platform {

class NetError : public std::runtime_error {
 public:
  enum class Kind {
    Closed,   // the peer closed, or the connection was shut down
    Timeout,  // a wait ran past its deadline
    Failed,   // a socket or TLS failure
  };
  NetError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace platform
