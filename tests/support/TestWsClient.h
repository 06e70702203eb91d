#pragma once
// A raw WebSocket client for tests: the opening handshake with chosen headers, masked or
// unmasked frames of any opcode and length (including malformed ones), and a frame reader.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/TestNetClient.h"

struct TestWsFrame {
  uint8_t Opcode = 0;
  std::string Payload;
  // The close code of a close frame (0 otherwise).
  uint16_t CloseCode() const;
};

class TestWsClient {
 public:
  static constexpr const char* kSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";

  // Connects (TLS when tls) and sends the upgrade request: "GET " + path, Host: host, Origin
  // when origin is set, the key when not empty, then the extra header lines. False when the
  // connection failed.
  bool Open(uint16_t port, bool tls = false, const std::string& path = "/", const std::string& host = "localhost",
            const std::optional<std::string>& origin = std::string("http://localhost"),
            const std::string& key = kSampleKey, const std::vector<std::string>& extra = {},
            const std::string& source = "");
  // Reads the handshake answer: the status line and headers; false when the connection closed or
  // nothing complete came within timeoutMs.
  bool ReadUpgrade(TestHttpResponse* out, int timeoutMs = 10000);
  // Open + ReadUpgrade, true for a 101.
  bool Connect(uint16_t port, bool tls = false, const std::string& source = "");

  // Speaks frames over a socket that is already upgraded (one end of a socket pair).
  void Adopt(int fd) { net_.Adopt(fd); }

  // A frame: FIN set, the opcode, masked unless told otherwise, with its true length.
  bool SendFrame(uint8_t opcode, const std::string& payload, bool masked = true, bool fin = true);
  bool SendText(const std::string& text) { return SendFrame(1, text); }
  bool SendRaw(const std::string& bytes) { return net_.Send(bytes); }
  // The next frame within timeoutMs; nothing on time-out or close.
  std::optional<TestWsFrame> ReadFrame(int timeoutMs = 10000);
  // The next text frame's payload, skipping nothing; empty when none came.
  std::string ReadText(int timeoutMs = 10000);
  // Waits until the server closes; false when it is still open after timeoutMs. Frames that
  // arrive meanwhile are collected in Received().
  bool WaitClosed(int timeoutMs = 10000);
  const std::vector<TestWsFrame>& Received() const { return received_; }
  // Raw bytes seen since the handshake and not yet taken as frames.
  const std::string& Buffered() const { return buf_; }
  bool Closed() const { return net_.PeerClosed(); }
  TestNetClient& Net() { return net_; }

 private:
  std::optional<TestWsFrame> TakeFrame();

  TestNetClient net_;
  std::string buf_;
  std::vector<TestWsFrame> received_;
};

// A client packet as the browser client writes it.
std::string ClientPacket(const std::string& response, const std::string& id, int64_t pnum,
                         const std::vector<std::pair<std::string, std::string>>& texts = {});
