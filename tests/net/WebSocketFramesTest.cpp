// The WebSocket frames of the player protocol: what a client frame may be, and the exact bytes of
// the server's text and close frames.
#include <gtest/gtest.h>

#include <string>

#include "base/NetHelpers.h"
#include "net/WSServerEvents.h"
#include "net/WebSocketFrames.h"

namespace {

using WebSocketFrames::ParseClientFrame;
using WebSocketFrames::ParseStatus;

// A client frame header: first byte, then the length in its form, mask bit set unless told not.
std::string Header(uint8_t first, uint64_t length, bool masked = true, int form = 0) {
  std::string h(1, static_cast<char>(first));
  const uint8_t m = masked ? 0x80 : 0;
  if (form == 0) form = length < 126 ? 1 : length < 65536 ? 2 : 8;
  if (form == 1) {
    h.push_back(static_cast<char>(m | length));
  } else if (form == 2) {
    h.push_back(static_cast<char>(m | 126));
    h.push_back(static_cast<char>(length >> 8));
    h.push_back(static_cast<char>(length & 0xFF));
  } else {
    h.push_back(static_cast<char>(m | 127));
    for (int s = 56; s >= 0; s -= 8) h.push_back(static_cast<char>((length >> s) & 0xFF));
  }
  return h;
}

std::string Masked(uint8_t first, const std::string& payload, int form = 0) {
  std::string f = Header(first, payload.size(), true, form);
  const char key[4] = {1, 2, 3, 4};
  f.append(key, 4);
  for (size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
  return f;
}

TEST(ClientFrame, AcceptedFramesUnmaskTheirPayloadInEveryLengthForm) {
  struct Case {
    uint8_t first;
    size_t length;
    int form;
  } cases[] = {
      {0x81, 0, 1}, {0x81, 5, 1}, {0x81, 125, 1}, {0x81, 126, 2}, {0x81, 65535, 2}, {0x81, 65536, 8},
      {0x81, 7, 2},       // a short length in the 16-bit form is still read
      {0x01, 3, 1},       // FIN clear: the frame is taken whole all the same
      {0xF1, 3, 1},       // reserved bits are ignored
      {0x82, 4, 1},       // a binary frame parses; the reader refuses it
  };
  for (const Case& c : cases) {
    std::string payload(c.length, 'x');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
    std::string bytes = Masked(c.first, payload, c.form) + "next";
    auto f = ParseClientFrame(bytes);
    ASSERT_EQ(ParseStatus::Frame, f.Status) << c.length;
    EXPECT_EQ(c.first & 0x0F, f.Opcode);
    EXPECT_EQ(payload, f.Payload);
    EXPECT_EQ(bytes.size() - 4, f.Consumed);
    // Every cut short of the whole frame asks for more.
    for (size_t cut : {size_t(0), size_t(1), bytes.size() / 2, bytes.size() - 5})
      EXPECT_EQ(ParseStatus::NeedMore, ParseClientFrame(bytes.substr(0, cut)).Status) << c.length << " cut " << cut;
  }
}

TEST(ClientFrame, BadFramesAreKnownFromTheirHeaderAlone) {
  // Only the header: no payload is needed (nor waited for) to refuse these.
  const std::string cases[] = {
      Header(0x81, 5, false),                          // unmasked
      Header(0x81, 65537, true, 8),                    // one byte over the limit
      Header(0x81, 0x8000000000000000ull, true, 8),    // 64-bit length with its top bit set
      Header(0x81, 0xFFFFFFFFFFFFFFFFull, true, 8),
      Header(0x81, 0x7FFFFFFFFFFFFFFFull, true, 8),
  };
  for (const std::string& h : cases) EXPECT_EQ(ParseStatus::Bad, ParseClientFrame(h).Status);
  // The limit is a parameter.
  EXPECT_EQ(ParseStatus::Bad, ParseClientFrame(Masked(0x81, "abc"), 2).Status);
  EXPECT_EQ(ParseStatus::Frame, ParseClientFrame(Masked(0x81, "ab"), 2).Status);
}

TEST(ServerFrame, TextFramesUseTheShortestLengthFormAndCloseFramesCarryTheCode) {
  struct Case {
    size_t length;
    std::string head;
  } cases[] = {
      {0, std::string("\x81\x00", 2)},
      {125, "\x81\x7D"},
      {126, std::string("\x81\x7E\x00\x7E", 4)},
      {65535, "\x81\x7E\xFF\xFF"},
      {65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
  };
  for (const Case& c : cases) {
    std::string payload(c.length, 'p');
    std::string frame = WebSocketFrames::TextFrame(payload);
    EXPECT_EQ(c.head, frame.substr(0, c.head.size())) << c.length;
    EXPECT_EQ(c.head.size() + c.length, frame.size());
  }
  EXPECT_EQ(std::string("\x88\x02\x0F\xA0", 4), WebSocketFrames::CloseFrame(4000));
  EXPECT_EQ(std::string("\x88\x02\x0F\xA3", 4), WebSocketFrames::CloseFrame(4003));
  EXPECT_EQ(std::string("\x88\x02\x03\xE8", 4), WebSocketFrames::CloseFrame(1000));
}

TEST(ProxyHeader, OnlyAnAddressInTheFirstItemNamesTheClient) {
  struct Case {
    const char* value;
    const char* client;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {" 203.0.113.7 , 10.0.0.1", "203.0.113.7"},
      {"2001:DB8::1, 10.0.0.1", "2001:db8::1"},
      {"[2001:db8::1]", "2001:db8::1"},
      {"::ffff:198.51.100.4", "198.51.100.4"},
      {"unknown", ""},
      {"evil.example.com", ""},
      {"10.0.0.1:8080", ""},
      {"", ""},
      {"256.1.1.1", ""},
      {"1.2.3", ""},
      {"<script>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.client, WSServerEvents::ProxyClientAddress(c.value)) << c.value;
}

TEST(Addresses, OneFormForEveryAddressAndLoopbackInBothFamilies) {
  struct Case {
    const char* text;
    const char* normal;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"127.45.6.7", "127.45.6.7", true},
      {"::1", "::1", true},
      {"0:0:0:0:0:0:0:1", "::1", true},
      {"[::1]", "::1", true},
      {"::ffff:127.0.0.1", "127.0.0.1", true},
      {"::FFFF:10.1.2.3", "10.1.2.3", false},
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1", false},
      {" 10.0.0.1 ", "10.0.0.1", false},
      {"010.0.0.1", "", false},
      {"128.0.0.1", "128.0.0.1", false},
      {"localhost", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.normal, NormalizeIP(c.text)) << c.text;
    EXPECT_EQ(c.loopback, IsLoopbackIP(c.text)) << c.text;
  }
}

}  // namespace
