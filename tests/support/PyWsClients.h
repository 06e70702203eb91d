#pragma once
// Several python3-websockets clients at once (tests/support/ws_clients.py), driven from a test:
// each call sends one command to the script and returns its answer.
#include <sys/types.h>

#include <string>
#include <vector>

struct PyWsAnswer {
  bool Ok = false;
  std::string Error;
  std::vector<std::string> Messages;  // the texts received, in order
  bool Found = false;                 // recv: the awaited command arrived
  int Closed = 0;                     // the close code once the server closed (1006 without a frame)
  // The first message whose "Command" is command (with Status when given); empty when none.
  std::string Find(const std::string& command, const std::string& status = "") const;
  // The "Command" of each message, in order.
  std::vector<std::string> Commands() const;
};

class PyWsClients {
 public:
  PyWsClients();
  ~PyWsClients();
  PyWsClients(const PyWsClients&) = delete;
  PyWsClients& operator=(const PyWsClients&) = delete;

  bool Open(const std::string& name, const std::string& url, const std::string& origin = "http://127.0.0.1");
  void Send(const std::string& name, const std::string& text);
  // Up to and including the first message with that Command ("" any), the close, or timeoutS.
  PyWsAnswer Recv(const std::string& name, const std::string& until, double timeoutS = 30);
  // What arrives within waitS seconds (to show that nothing, or nothing more, arrives).
  PyWsAnswer Quiet(const std::string& name, double waitS);
  PyWsAnswer WaitClose(const std::string& name, double timeoutS = 30);
  // Ends the TCP connection without a close frame.
  void Drop(const std::string& name);
  void Close(const std::string& name);

 private:
  PyWsAnswer Call(const std::string& json);
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};
