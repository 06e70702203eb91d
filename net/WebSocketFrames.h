#pragma once
// The WebSocket framing that the player and console transports speak over the raw connection:
// client frames must be masked, at most 65536 payload bytes; server frames are single unmasked
// text frames; a close frame carries a code and no text.
//
// ParseClientFrame is the pure part (no I/O), shared by the connection reader and the fuzz
// target; ReadPlayerFrame reads one frame from a connection without ever waiting when no byte
// is there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/NetConnection.h"

namespace WebSocketFrames {

inline constexpr size_t kMaxClientPayload = 65536;
// A frame once begun must arrive whole within this time; a write that makes no progress for
// this long fails.
inline constexpr int kReadTimeoutMs = 10000;
inline constexpr int kWriteStallMs = 10000;

enum class ParseStatus {
  NeedMore,  // the bytes so far are the start of an acceptable frame
  Bad,       // unmasked, or a length over the limit (or with its top bit set)
  Frame,     // one whole frame: Opcode, Payload (unmasked) and Consumed are set
};

struct ParsedFrame {
  ParseStatus Status = ParseStatus::NeedMore;
  uint8_t Opcode = 0;  // the low 4 bits of the first byte; FIN and the reserved bits are ignored
  size_t Consumed = 0;
  std::string Payload;
};

// Reads one client frame from the front of bytes. The announced length is checked before any
// payload is looked at, so nothing is ever sized by it.
ParsedFrame ParseClientFrame(std::string_view bytes, size_t maxPayload = kMaxClientPayload);

// One server text frame: 0x81, the length in 1, 3 or 9 bytes, the payload.
std::string TextFrame(std::string_view payload);
// The close frame 0x88 0x02 and the code, most significant byte first.
std::string CloseFrame(uint16_t code);
// The answer to a client's close frame: a close frame with the client's status code, or with
// none when the client gave none.
std::string CloseReply(std::string_view clientPayload);

}  // namespace WebSocketFrames

// Reads at most one client frame (the connection's own thread). Nothing waiting: Text empty and
// Bad false, at once. A frame that is unmasked, too long, not a text frame, or text that is not
// well-formed UTF-8, sets Bad; a close frame sets it too, after its answer (CloseReply) was written. Once a frame has begun, a time-out or a closed connection throws
// platform::NetError.
void ReadPlayerFrame(platform::NetConnection& connection, bool& Bad, std::string& Text);
// Writes one server text frame straight to the connection (nothing for empty bytes); write
// errors are swallowed.
void WriteTextFrame(platform::NetConnection& connection, std::string_view Bytes);
// Writes the close frame; write errors are swallowed.
void SendCloseFrame(platform::NetConnection& connection, uint16_t Code);
// Waits waitMs (dropping whatever the peer sends meanwhile, ending early only when the peer has
// closed), then closes the connection and discards its input. The connection's own thread, whose
// timer slack goes back to its default first (the pause is kept to the millisecond).
void CloseAfterPause(platform::NetConnection& connection, int waitMs);
