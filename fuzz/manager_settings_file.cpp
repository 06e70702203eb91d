// The manager's readers of an imported settings file and of the pipe's messages: the file's text
// decoding (byte-order marks, UTF-16) and the manager's own JSON object reader, in both quote modes.
// Fuzzes: manager/SettingsFile.cpp manager/ManagerJson.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "manager/ManagerJson.h"
#include "manager/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text = hallkeeper::DecodeTextFile(bytes);
  auto plain = hallkeeper::ParseJsonObject(text, false);
  auto quoted = hallkeeper::ParseJsonObject(text, true);
  if (plain.size() != quoted.size()) std::abort();
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i].first != quoted[i].first) std::abort();
    const std::string& q = quoted[i].second;
    if (q != plain[i].second && q != "\"" + plain[i].second + "\"") std::abort();
  }
  // A quoted value reads back as itself.
  auto back = hallkeeper::ParseJsonObject("{\"V\":" + hallkeeper::JsonQuote(text) + "}", false);
  if (back.size() != 1 || back[0].second != text) std::abort();
  return 0;
}
