#include "platform/Pipe.h"

#include "platform/MachineRoot.h"

namespace platform {

namespace {

thread_local bool PipeThreadMark = false;

// The program's loading thread may own pipe servers without marking itself.
struct MarkLoadingThread {
  MarkLoadingThread() { PipeThreadMark = true; }
} const LoadingThreadMark;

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

bool IsPipeThread() { return PipeThreadMark; }

}  // namespace platform
