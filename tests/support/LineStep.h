#pragma once
// A connection step of the test servers that takes one line of input: the line (its '\n' kept and
// consumed), or nothing when the step ends here (parked until input comes, the peer gone, which
// shuts the connection down, or no whole line yet).
#include <optional>
#include <string>

#include "platform/NetConnection.h"

inline std::optional<std::string> TakeLine(platform::NetConnection& c) {
  using namespace platform;
  if (c.WaitInput(DeadlineAfter(60000)) == WaitResult::Parked) return std::nullopt;
  if (c.Fill(DeadlineAfter(5000)) != IoResult::Ok) {
    c.Shutdown();
    return std::nullopt;
  }
  const size_t lf = c.Buffered().find('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  std::string line(c.Buffered().substr(0, lf + 1));
  c.Consume(lf + 1);
  return line;
}
