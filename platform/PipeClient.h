#pragma once
// One client connection to a named pipe (platform/Pipe.h): connect by name, send whole messages,
// receive whole messages. Blocking with time-outs; one thread uses an object at a time.
#include <cstdint>
#include <string>

#include "platform/PipeFrameReader.h"
#include "platform/UniqueFd.h"

namespace platform {

class PipeClient {
 public:
  enum class ReceiveResult { Message, TimedOut, Closed, Failed };

  PipeClient() = default;
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;

  // Connects to the pipe of that name under the machine root, or to a socket path given whole
  // (a name with "/"). False with LastError() when nobody serves it.
  bool Connect(const std::string& nameOrPath);
  bool Connected() const { return fd_.Valid(); }
  void Close();

  // Sends one message (at most kPipeMessageLimit bytes); false when it is too long or the
  // connection broke.
  bool Send(const std::string& message);
  // Sends bytes as they are, framing or not (for tests of the server's checks).
  bool SendRaw(const std::string& bytes);

  // Waits at most timeoutMs for the next whole message.
  ReceiveResult Receive(std::string& message, int timeoutMs);
  // True once the server has closed the connection (reads what is pending meanwhile, keeping
  // whole messages for Receive); waits at most timeoutMs.
  bool WaitClosed(int timeoutMs);

  const std::string& LastError() const { return error_; }
  int Fd() const { return fd_.Get(); }

 private:
  // One read into the frame reader: >0 bytes, 0 closed, -1 time-out, -2 failure.
  int ReadSome(int timeoutMs);

  UniqueFd fd_;
  PipeFrameReader reader_;
  bool closed_ = false;
  std::string error_;
};

}  // namespace platform
