/*
 * Reads a file whole and splits it into lines, and joins lines again with CR LF. LoadFromFile
 * hands the text to SetText, which replaces the list; a failed open or read throws before that, so
 * the former lines stay.
 */
#include "core/TStringList2.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

void TStringList2::LoadFromFile(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, since building the message may change errno.
    int err = errno;
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(err));
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw std::runtime_error("Cannot read file \"" + fileName + "\". " + std::strerror(err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);
  SetText(data);
}

void TStringList2::SetText(const std::string& text) {
  clear();
  size_t start = 0, i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      emplace_back(text, start, i - start);
      // CR LF is one line end, a lone CR or LF another: "a\r\n\rb" gives "a", "" and "b".
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // A final line end adds no empty line: "a\n" gives one line, as "a" does.
  if (start < n) emplace_back(text, start, n - start);
}

std::string TStringList2::Text() const {
  std::string out;
  for (const auto& line : *this) {
    out += line;
    out += "\r\n";
  }
  return out;
}
