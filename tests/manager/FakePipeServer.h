#pragma once
// A pipe server of the test's own (the server's side of platform/Pipe.h): it listens on a pipe
// name under the machine root, takes one client at a time and sends and reads whole messages.
#include <string>

#include "platform/Pipe.h"
#include "platform/PipeFrameReader.h"
#include "platform/UniqueFd.h"

class FakePipeServer {
 public:
  explicit FakePipeServer(const std::string& pipeName);
  bool Listening() const { return listener_.Valid(); }
  // Waits up to timeoutMs for a client.
  bool Accept(int timeoutMs = 10000);
  bool Send(const std::string& message) { return SendRaw(platform::PipeFrame(message)); }
  // Bytes as they are, framed or not.
  bool SendRaw(const std::string& bytes);
  // The next whole message from the client, false after timeoutMs.
  bool Receive(std::string& message, int timeoutMs = 10000);
  // Ends the client's connection.
  void CloseClient() { client_.Reset(); }

 private:
  platform::UniqueFd listener_, client_;
  platform::PipeFrameReader reader_;
};
