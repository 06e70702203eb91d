#include "platform/Pipe.h"

#include <unistd.h>

#include "platform/MachineRoot.h"
#include "platform/ThreadName.h"

namespace platform {

namespace {

thread_local bool PipeThreadMark = false;

// The program's loading thread, the one whose id is the process id, may own pipe servers without
// marking itself. (Not marked from a static constructor: an optimiser may fold such a store into
// the variable's initial value, which every thread would then start with.)
bool IsLoadingThread() { return CurrentThreadId() == static_cast<uint32_t>(getpid()); }

}  // namespace

void CheckPipeName(const std::string& name) {
  if (name.empty() || name.size() >= 64 || name == "." || name == ".." ||
      name.find_first_of(std::string("\\/\0", 3)) != std::string::npos)
    throw EPipeException("Invalid pipe name specified!");
}

std::string PipePath(const std::string& name) { return MachinePath("run/cardhall/" + name); }

std::string PipeFrameHeader(uint32_t size) {
  std::string header(kPipeFrameHeaderSize, '\0');
  for (size_t i = 0; i < kPipeFrameHeaderSize; ++i) header[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return header;
}

std::string PipeFrame(const std::string& message) {
  std::string frame = PipeFrameHeader(static_cast<uint32_t>(message.size()));
  frame += message;
  return frame;
}

void MarkPipeThread() { PipeThreadMark = true; }

bool IsPipeThread() { return PipeThreadMark || IsLoadingThread(); }

}  // namespace platform
