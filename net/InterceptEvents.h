#pragma once
// The byte counter attached to every web connection: adds the size of each piece received and
// sent to the traffic totals of GlobalVar (atomics: it runs on every read and write).
#include <cstddef>

#include "platform/NetConnection.h"

class InterceptEvents : public platform::ConnectionIntercept {
 public:
  void OnReceive(size_t bytes) override;
  void OnSend(size_t bytes) override;
};

// The one counter every connection shares.
extern InterceptEvents TrafficIntercept;
