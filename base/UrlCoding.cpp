/*
 * Writes and reads percent escapes for URLs, form values and file names, and cuts the host out of
 * a URL. The encoders go byte by byte, while the decoders differ in what an escape means:
 * URLDecode makes it a code point, FormDecode a raw byte that is read as UTF-8 at the end. So
 * "%C3%A9" is two characters to URLDecode and one, U+00E9, to FormDecode, which is therefore the
 * one that reverses URLEncode for non-ASCII text.
 */
#include "base/UrlCoding.h"

#include "base/TextHelpers.h"
#include "base/UnicodeText.h"

namespace {

const char kHexUpper[] = "0123456789ABCDEF";

// The byte written as two hexadecimal digits at text[i], or -1 (also past the end).
int HexPair(std::string_view text, size_t i) {
  if (i + 1 >= text.size()) return -1;
  int hi = HexDigitValue(text[i]), lo = HexDigitValue(text[i + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

void AppendPercent(std::string& out, unsigned char b) {
  out.push_back('%');
  out.push_back(kHexUpper[b >> 4]);
  out.push_back(kHexUpper[b & 0xF]);
}

bool KeptInUri(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '\'': case '(': case ')': case '*': case '-': case '.': case '_': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string URLEncode(std::string_view text) {
  std::string out;
  // The worst case, each byte becoming three, so the string need not grow in the loop.
  out.reserve(text.size() * 3);
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (KeptInUri(b)) out.push_back(c);
    else AppendPercent(out, b);
  }
  return out;
}

std::string URLDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '%') {
      // Copy a whole character, so that a sequence is never split.
      size_t start = i;
      Utf8Next(text, i);
      out.append(text.substr(start, i - start));
      continue;
    }
    ++i;
    int byte = HexPair(text, i);
    if (byte >= 0) {
      // "%E9" appends U+00E9, which takes two bytes in the output.
      AppendUtf8(out, static_cast<char32_t>(byte));
      i += 2;
    } else {
      out.push_back('%');
      // "%zz!" becomes "%!": whole characters are skipped, not bytes, so the copy resumes on a
      // boundary.
      for (int k = 0; k < 2 && i < text.size(); ++k) Utf8Next(text, i);
    }
  }
  return out;
}

std::string FormDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
      ++i;
    } else if (c == '%') {
      int byte = HexPair(text, ++i);
      if (byte >= 0) {
        bytes.push_back(static_cast<char>(byte));
        i += 2;
      } else {
        // The two characters that should have been digits go, whole: a cut inside a UTF-8
        // sequence would leave a stray byte behind.
        bytes.push_back('?');
        for (int k = 0; k < 2 && i < text.size(); ++k) Utf8Next(text, i);
      }
    } else {
      bytes.push_back(c);
      ++i;
    }
  }
  // Checked only once all bytes are together, as one character may be spread over several escapes.
  return ToValidUtf8(bytes);
}

std::string FileNameEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // "%" is escaped as well, or a name that already holds "%41" would decode to "A".
      case '/': case '\\': case '?': case '*': case ':': case '|': case '"': case '<': case '>': case '%':
        AppendPercent(out, static_cast<unsigned char>(c));
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string UrlHostText(std::string_view url) {
  size_t p = url.find("://");
  std::string_view rest = p == std::string_view::npos ? url : url.substr(p + 3);
  // The path goes first, so that an "@" or ":" in it is not taken for the end of the user part or
  // the start of a port.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest = rest.substr(at + 1);
  // Handled before the cut at ":", since an IPv6 address contains colons itself.
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    return std::string(close == std::string_view::npos ? rest : rest.substr(0, close + 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}
