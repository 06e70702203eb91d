// The client frame reader on arbitrary bytes: first the pure parser frame after frame, then the
// connection reader through a real socket whose peer has sent everything and closed, so every
// wait ends at once. Nothing may be sized by an announced length, a frame may never be taken
// past the bytes that came, and every text handed on must be well-formed UTF-8.
// Fuzzes: net/WebSocketFrames.cpp platform/NetConnection.cpp platform/Utf8.cpp
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/WebSocketFrames.h"
#include "platform/NetConnection.h"
#include "platform/NetError.h"
#include "platform/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // A small limit as well as the real one, so that both sides of the limit are reached.
  for (size_t limit : {size_t(16), WebSocketFrames::kMaxClientPayload}) {
    std::string_view rest = bytes;
    for (;;) {
      WebSocketFrames::ParsedFrame f = WebSocketFrames::ParseClientFrame(rest, limit);
      if (f.Status != WebSocketFrames::ParseStatus::Frame) {
        if (!f.Payload.empty() || f.Consumed != 0) std::abort();
        break;
      }
      if (f.Consumed > rest.size() || f.Consumed < 6 || f.Payload.size() > limit ||
          f.Payload.size() + 6 > f.Consumed)
        std::abort();
      rest.remove_prefix(f.Consumed);
    }
  }

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fds[1], SHUT_WR);
  {
    platform::NetConnection connection(fds[0], nullptr);
    try {
      for (int frames = 0; frames < 10000; ++frames) {
        bool bad = false;
        std::string text;
        ReadPlayerFrame(connection, bad, text);
        if (bad) break;
        if (!platform::IsValidUtf8(text) || text.size() > WebSocketFrames::kMaxClientPayload) std::abort();
        if (text.empty() && connection.Buffered().empty() && !connection.InputReady()) break;
      }
    } catch (const platform::NetError&) {
    }
  }
  ::close(fds[1]);
  return 0;
}
