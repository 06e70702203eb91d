#pragma once
// The service's side of the conversation with the manager program over the named pipe: the one
// request it answers ("Debug") and the server object itself.
#include <atomic>
#include <string>

#include "net/TPipeServer.h"

// The service's pipe server "Drovix7Pipe": set by start-up step 16, freed by shutdown step 8,
// null outside that time. The status report reads it from the console-update thread.
extern std::atomic<TPipeServer*> PipeServer;

class NamedPipeEvents {
 public:
  // A message from a manager. {"Command":"Debug"} (any case) is answered to that client alone
  // with {"Command":"Debug","Report":...}; any other command gets nothing. A message that is not
  // UTF-8 or not one JSON object breaks the protocol: that client is disconnected.
  static void OnPipeMessage(TPipeServer& Sender, TPipeHandle Pipe, const std::string& Stream);

  // "dx version         : 7.33-64": the label padded to 19 characters, the version and the
  // program's bit width.
  static std::string VersionLine();
  // The version line, CR LF, and the report of every thread of the process.
  static std::string DebugReport();
  // The whole "Debug" reply message.
  static std::string DebugReply();
};
