#include "crashreport/CallStack.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace {

// backtrace_symbols gives "module(mangled+0xoff) [0xaddr]"; show the demangled name when there
// is one.
std::string Readable(const char* raw) {
  std::string line(raw);
  size_t open = line.find('('), plus = line.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
  std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                   std::free);
  if (status != 0 || !demangled) return line;
  return line.substr(0, open + 1) + demangled.get() + line.substr(plus);
}

}  // namespace

std::string CurrentCallstackText() {
  void* frames[64];
  int n = backtrace(frames, 64);
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, n), std::free);
  std::string text;
  // Frame 0 is this function.
  for (int i = 1; i < n; ++i) {
    if (!text.empty()) text += "\r\n";
    text += symbols ? Readable(symbols.get()[i]) : std::string("?");
  }
  return text;
}
