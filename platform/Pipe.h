#pragma once
// The named pipe between the server and its manager, as both programs see it.
//
// A pipe name "X" is the Unix-domain stream socket run/cardhall/X under the machine root. The
// pipe carries whole messages: each is a 4-byte little-endian length followed by that many bytes,
// never split and never joined with its neighbours. A message above kPipeMessageLimit bytes is a
// protocol violation that closes the connection; its claimed length is never allocated.
//
// The server's side is TPipeServer (net/); the framing (PipeFrameReader, PipeFrameHeader), the
// name check and the client connection (PipeClient) are shared with the manager program.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// The largest message either side sends or accepts (100 MiB).
inline constexpr uint32_t kPipeMessageLimit = 104857600;
inline constexpr size_t kPipeFrameHeaderSize = 4;

class EPipeException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EPipeException "Invalid pipe name specified!" when the name is empty, has 64 or more
// characters, or holds "\" — and, since the name becomes a file name here, when it holds "/" or a
// NUL, or is "." or "..".
void CheckPipeName(const std::string& name);

// The socket's path for a pipe name: MachinePath("run/cardhall/" + name).
std::string PipePath(const std::string& name);

// The 4 bytes that precede a message of `size` bytes.
std::string PipeFrameHeader(uint32_t size);
// The whole frame of a message (header and bytes); the caller checks the limit.
std::string PipeFrame(const std::string& message);

// Marks the calling thread as one that may create and destroy pipe servers (the thread that owns
// the server's message queue). The thread that loads the program is marked at start-up.
void MarkPipeThread();
bool IsPipeThread();

}  // namespace platform
