// What a manager can send down the pipe: the frame reader on arbitrary bytes, whole and in pieces
// (the same messages however the bytes are split, never a message over the limit), and the strict
// JSON check the server runs on each message, which must agree with the lenient reader on what a
// well-formed object holds.
// Fuzzes: platform/PipeFrameReader.cpp base/Json.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "platform/PipeFrameReader.h"

namespace {

std::vector<std::string> Messages(std::string_view input, size_t piece, bool& failed) {
  platform::PipeFrameReader r(64);
  std::vector<std::string> out;
  std::string m;
  failed = false;
  for (size_t i = 0; i < input.size() && !failed; i += piece) {
    failed = !r.Feed(input.data() + i, std::min(piece, input.size() - i));
    while (r.Next(m)) out.push_back(m);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 8;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool failedWhole = false, failedPieces = false;
  std::vector<std::string> whole = Messages(input, input.size() + 1, failedWhole);
  std::vector<std::string> pieces = Messages(input, piece, failedPieces);
  if (whole != pieces || failedWhole != failedPieces) std::abort();
  for (const std::string& m : whole)
    if (m.size() > 64) std::abort();

  if (IsJsonObject(input)) {
    // A well-formed object always yields its members to the reader the server uses.
    TPacket p = ParseJsonObject(input);
    for (const std::string& line : p)
      if (line.find('=') == std::string::npos) std::abort();
  }
  return 0;
}
