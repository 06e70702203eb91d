#pragma once
// A player's WebSocket client of the real server: the session, a login, packets sent in sequence
// and the first packet that matches read back.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Json.h"
#include "support/TestWsClient.h"

class PlayerClient {
 public:
  TestWsClient ws;
  std::string id;
  int pnum = 1;

  // Connected to the WebSocket port, with a session; logged in as player unless player is empty.
  // Null when a step failed (the login refused included).
  static std::unique_ptr<PlayerClient> LogIn(uint16_t wsPort, const std::string& player, const std::string& password,
                                             const std::string& pc = "0000ABCD");

  void Send(const std::string& response, const std::string& fields);
  // The first packet for which wanted holds; empty after 60 s or a closed connection.
  template <class Wanted>
  TPacket Until(Wanted wanted, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      const std::string text = ws.ReadText(60000);
      if (text.empty()) break;
      TPacket p = ParseJsonObject(text);
      if (wanted(p)) return p;
    }
    return {};
  }
  TPacket UntilCommand(const std::string& command, int seconds = 60) {
    return Until([&](const TPacket& p) { return p.Value("Command") == command; }, seconds);
  }
};
