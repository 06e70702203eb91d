/*
 * Answers a pipe message in stages: the handler checks the text, matches the command, then sends a
 * JSON packet whose report begins with the version line.
 */
#include "service/NamedPipeEvents.h"

#include "base/Json.h"
#include "base/UnicodeText.h"
#include "crashreport/BugReport.h"

std::atomic<TPipeServer*> PipeServer{nullptr};

namespace {

const char* const kVersion = "7.33";

}  // namespace

std::string NamedPipeEvents::VersionLine() {
  std::string label = "dx version";
  // "dx version" has 10 characters, so nine spaces are appended; a label over 19 would be cut.
  label.resize(19, ' ');
  return label + ": " + kVersion + "-" + std::to_string(sizeof(void*) * 8);
}

std::string NamedPipeEvents::DebugReport() { return VersionLine() + "\r\n" + CreateBugReportText(); }

std::string NamedPipeEvents::DebugReply() {
  TPacket reply;
  reply.Add("Command", "\"Debug\"");
  reply.AddText("Report", DebugReport());
  return reply.Json();
}

void NamedPipeEvents::OnPipeMessage(TPipeServer& Sender, TPipeHandle Pipe, const std::string& Stream) {
  // The UTF-8 test comes first, so the JSON check only sees valid text.
  if (!IsValidUtf8(Stream) || !IsJsonObject(Stream)) {
    Sender.Disconnect(Pipe);
    return;
  }
  if (!SameText(ParseJsonObject(Stream).Value("Command"), "Debug")) return;
  Sender.Write(Pipe, DebugReply());
}
