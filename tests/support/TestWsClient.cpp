/*
 * Builds WebSocket requests and frames byte by byte and cuts incoming bytes back into frames. The
 * handshake must come first: Open sends it, ReadUpgrade takes the answer and puts bytes that
 * followed it into buf_. From then on ReadFrame and WaitClosed append what the network client
 * delivers to buf_, and TakeFrame removes whole frames from its front.
 */
#include "support/TestWsClient.h"

#include <chrono>

#include "base/Json.h"
#include "support/Waits.h"

// The code is the first two payload bytes, high byte first: 0x03 0xE8 gives 1000. A close frame
// with a shorter payload carries no code and gives 0.
uint16_t TestWsFrame::CloseCode() const {
  if (Opcode != 8 || Payload.size() < 2) return 0;
  return static_cast<uint16_t>((static_cast<uint8_t>(Payload[0]) << 8) | static_cast<uint8_t>(Payload[1]));
}

bool TestWsClient::Open(uint16_t port, bool tls, const std::string& path, const std::string& host,
                        const std::optional<std::string>& origin, const std::string& key,
                        const std::vector<std::string>& extra, const std::string& source) {
  if (!net_.Connect(port, source)) return false;
  if (tls && !net_.StartTls()) return false;
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
  // Without an origin or with an empty key the header line is left out altogether, which lets a
  // test send an incomplete handshake.
  if (origin) request += "Origin: " + *origin + "\r\n";
  if (!key.empty()) request += "Sec-WebSocket-Key: " + key + "\r\n";
  request += "Sec-WebSocket-Version: 13\r\n";
  for (const std::string& line : extra) request += line + "\r\n";
  request += "\r\n";
  return net_.Send(request);
}

bool TestWsClient::ReadUpgrade(TestHttpResponse* out, int timeoutMs) {
  // The true means that no body is expected, so reading ends with the headers. What has already
  // arrived behind them belongs to the first frames and goes to buf_.
  if (!net_.ReadResponse(out, timeoutMs, true)) return false;
  buf_ += net_.ReadAvailable(0);
  return true;
}

bool TestWsClient::Connect(uint16_t port, bool tls, const std::string& source) {
  TestHttpResponse r;
  return Open(port, tls, "/", "localhost", std::string("http://localhost"), kSampleKey, {}, source) &&
         ReadUpgrade(&r) && r.Status == 101;
}

bool TestWsClient::SendFrame(uint8_t opcode, const std::string& payload, bool masked, bool fin) {
  std::string f;
  f.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0F)));
  const uint8_t mask = masked ? 0x80 : 0;
  const size_t n = payload.size();
  // The length takes the shortest form that fits. A masked payload of 300 bytes gives 0xFE, then
  // 0x01 0x2C; from 65536 on, eight length bytes follow, high byte first.
  if (n < 126) {
    f.push_back(static_cast<char>(mask | n));
  } else if (n < 65536) {
    f.push_back(static_cast<char>(mask | 126));
    f.push_back(static_cast<char>(n >> 8));
    f.push_back(static_cast<char>(n & 0xFF));
  } else {
    f.push_back(static_cast<char>(mask | 127));
    for (int shift = 56; shift >= 0; shift -= 8) f.push_back(static_cast<char>((static_cast<uint64_t>(n) >> shift) & 0xFF));
  }
  const char key[4] = {0x37, static_cast<char>(0xFA), 0x21, 0x3D};
  if (masked) f.append(key, 4);
  // The four key bytes repeat over the payload: byte 0 and byte 4 both use key[0], so 0x48 goes
  // out as 0x7F.
  for (size_t i = 0; i < n; ++i) f.push_back(masked ? static_cast<char>(payload[i] ^ key[i & 3]) : payload[i]);
  return net_.Send(f);
}

std::optional<TestWsFrame> TestWsClient::TakeFrame() {
  if (buf_.size() < 2) return std::nullopt;
  const auto b1 = static_cast<uint8_t>(buf_[1]);
  uint64_t n = b1 & 0x7F;
  size_t head = 2;
  if (n == 126) {
    if (buf_.size() < 4) return std::nullopt;
    n = (static_cast<uint64_t>(static_cast<uint8_t>(buf_[2])) << 8) | static_cast<uint8_t>(buf_[3]);
    head = 4;
  } else if (n == 127) {
    if (buf_.size() < 10) return std::nullopt;
    n = 0;
    for (size_t i = 2; i < 10; ++i) n = (n << 8) | static_cast<uint8_t>(buf_[i]);
    head = 10;
  }
  if (b1 & 0x80) head += 4;  // a server never masks, but read what comes
  // Nothing is removed from buf_ until the whole frame is there, so a partial frame waits for the
  // next read.
  if (buf_.size() < head + n) return std::nullopt;
  TestWsFrame f;
  f.Opcode = static_cast<uint8_t>(buf_[0]) & 0x0F;
  f.Payload = buf_.substr(head, static_cast<size_t>(n));
  buf_.erase(0, head + static_cast<size_t>(n));
  return f;
}

std::optional<TestWsFrame> TestWsClient::ReadFrame(int timeoutMs) {
  const int64_t end = SteadyMs() + timeoutMs;
  for (;;) {
    // Buffered frames are tried before the clock and the connection, so frames that came just
    // before a close are still delivered, even with a time-out of 0.
    if (auto f = TakeFrame()) return f;
    const int64_t left = end - SteadyMs();
    if (left <= 0 || net_.PeerClosed()) return std::nullopt;
    buf_ += net_.ReadAvailable(static_cast<int>(left));
  }
}

std::string TestWsClient::ReadText(int timeoutMs) {
  auto f = ReadFrame(timeoutMs);
  // A frame of another kind is used up and also gives an empty text.
  return f && f->Opcode == 1 ? f->Payload : std::string();
}

bool TestWsClient::WaitClosed(int timeoutMs) {
  const int64_t end = SteadyMs() + timeoutMs;
  for (;;) {
    while (auto f = TakeFrame()) received_.push_back(*f);
    if (net_.PeerClosed()) return true;
    const int64_t left = end - SteadyMs();
    if (left <= 0) return false;
    buf_ += net_.ReadAvailable(static_cast<int>(left));
  }
}

std::string ClientPacket(const std::string& response, const std::string& id, int64_t pnum,
                         const std::vector<std::pair<std::string, std::string>>& texts) {
  TPacket p;
  p.AddText("Response", response);
  p.AddText("ID", id);
  p.AddInt("PNum", pnum);
  for (const auto& [name, value] : texts) p.AddText(name, value);
  return p.Json();
}
