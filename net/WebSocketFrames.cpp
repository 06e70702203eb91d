/*
 * Parses client frames out of a connection's input buffer and writes server frames back to it.
 * ReadPlayerFrame alternates the pure parser with Fill until the parser reports a whole or a bad
 * frame, and only a whole frame is consumed from the buffer. The builders return complete byte
 * strings, which the write functions send with any NetError dropped.
 */
#include "net/WebSocketFrames.h"

#include "platform/NetError.h"
#include "platform/TimerSlack.h"
#include "platform/Utf8.h"

namespace WebSocketFrames {

ParsedFrame ParseClientFrame(std::string_view bytes, size_t maxPayload) {
  ParsedFrame f;
  if (bytes.size() < 2) return f;
  const auto b0 = static_cast<uint8_t>(bytes[0]);
  const auto b1 = static_cast<uint8_t>(bytes[1]);
  f.Opcode = b0 & 0x0F;
  if (!(b1 & 0x80)) {
    f.Status = ParseStatus::Bad;
    return f;
  }
  uint64_t length = b1 & 0x7F;
  size_t header = 2;
  if (length == 126) {
    if (bytes.size() < 4) return f;
    length = (static_cast<uint64_t>(static_cast<uint8_t>(bytes[2])) << 8) | static_cast<uint8_t>(bytes[3]);
    header = 4;
  } else if (length == 127) {
    if (bytes.size() < 10) return f;
    length = 0;
    for (size_t i = 2; i < 10; ++i) length = (length << 8) | static_cast<uint8_t>(bytes[i]);
    header = 10;
    if (length >> 63) {
      f.Status = ParseStatus::Bad;
      return f;
    }
  }
  // Refused from the header alone, without waiting for the payload; a length equal to the limit
  // still passes.
  if (length > maxPayload) {
    f.Status = ParseStatus::Bad;
    return f;
  }
  // The 4 is the mask key. A two-byte payload needs 2 + 4 + 2 = 8 bytes; with fewer, Consumed
  // stays 0 and the next call parses again from the start.
  const size_t total = header + 4 + static_cast<size_t>(length);
  if (bytes.size() < total) return f;
  const char* key = bytes.data() + header;
  const char* data = key + 4;
  f.Payload.resize(static_cast<size_t>(length));
  // The four key bytes repeat: payload byte 4 uses key byte 0 again.
  for (size_t i = 0; i < f.Payload.size(); ++i) f.Payload[i] = static_cast<char>(data[i] ^ key[i & 3]);
  f.Consumed = total;
  f.Status = ParseStatus::Frame;
  return f;
}

std::string TextFrame(std::string_view payload) {
  std::string out;
  const size_t n = payload.size();
  // Ten extra bytes cover the longest header: opcode, length marker and an eight-byte length.
  out.reserve(n + 10);
  out.push_back(static_cast<char>(0x81));
  if (n < 126) {
    out.push_back(static_cast<char>(n));
  } else if (n < 65536) {
    out.push_back(static_cast<char>(126));
    // Most significant byte first: n = 300 goes out as 126, 1, 44.
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
    out.push_back(static_cast<char>(n & 0xFF));
  } else {
    out.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((static_cast<uint64_t>(n) >> shift) & 0xFF));
  }
  out.append(payload);
  return out;
}

std::string CloseFrame(uint16_t code) {
  return std::string{static_cast<char>(0x88), static_cast<char>(0x02), static_cast<char>(code >> 8),
                     static_cast<char>(code & 0xFF)};
}

std::string CloseReply(std::string_view clientPayload) {
  // A single byte cannot hold a status code, so it is answered like an empty payload.
  if (clientPayload.size() < 2) return std::string{static_cast<char>(0x88), static_cast<char>(0x00)};
  return std::string{static_cast<char>(0x88), static_cast<char>(0x02), clientPayload[0], clientPayload[1]};
}

}  // namespace WebSocketFrames

using namespace WebSocketFrames;

namespace {

// Write errors are swallowed: the connection's end shows on its next read.
void WriteQuietly(platform::NetConnection& connection, const std::string& bytes) {
  try {
    connection.Write(bytes, kWriteStallMs);
  } catch (const platform::NetError&) {
  }
}

}  // namespace

void ReadPlayerFrame(platform::NetConnection& connection, bool& Bad, std::string& Text) {
  Bad = false;
  Text.clear();
  if (!connection.InputReady()) return;
  // Set once, before the loop: a client that sends byte by byte gains no time with each Fill.
  const platform::Deadline deadline = platform::DeadlineAfter(kReadTimeoutMs);
  for (;;) {
    ParsedFrame f = ParseClientFrame(connection.Buffered());
    if (f.Status == ParseStatus::Bad) {
      Bad = true;
      return;
    }
    if (f.Status == ParseStatus::Frame) {
      // Bytes of a following frame stay buffered for the next call.
      connection.Consume(f.Consumed);
      // The client closes: its close is answered with one of ours before the connection ends.
      if (f.Opcode == 8) WriteQuietly(connection, CloseReply(f.Payload));
      // An answered close (opcode 8) also ends here, as do ping, pong and continuation frames.
      if (f.Opcode != 1 || !platform::IsValidUtf8(f.Payload)) {
        Bad = true;
        return;
      }
      // An empty text frame gives the same result as no input: Text empty, Bad false.
      Text = std::move(f.Payload);
      return;
    }
    platform::IoResult r = connection.Fill(deadline);
    if (r == platform::IoResult::Timeout) throw platform::NetError(platform::NetError::Kind::Timeout, "Reading a frame: timed out");
    if (r == platform::IoResult::Closed) throw platform::NetError(platform::NetError::Kind::Closed, "Reading a frame: connection closed");
  }
}

void WriteTextFrame(platform::NetConnection& connection, std::string_view Bytes) {
  if (!Bytes.empty()) WriteQuietly(connection, TextFrame(Bytes));
}

void SendCloseFrame(platform::NetConnection& connection, uint16_t Code) { WriteQuietly(connection, CloseFrame(Code)); }

void CloseAfterPause(platform::NetConnection& connection, int waitMs) {
  // The pause is meant to the millisecond: the slack an idle connection's thread may carry for
  // its long waits goes first (a close ends the connection; nothing waits long after it).
  platform::SetTimerSlack(0);
  const platform::Deadline deadline = platform::DeadlineAfter(waitMs);
  // Every Fill shares the one deadline, so incoming data does not lengthen the pause; clearing
  // before each keeps dropped input from piling up.
  while (connection.Connected()) {
    connection.ClearInput();
    if (connection.Fill(deadline) != platform::IoResult::Ok) break;
  }
  connection.ClearInput();
  connection.Close();
}
