/*
 * Checks the URL coders against fixed tables and shows where they differ. URLEncode escapes UTF-8
 * byte by byte, while URLDecode makes a character of an escape, so it does not undo URLEncode
 * beyond ASCII. FormDecode makes bytes of escapes, reads "+" as a space and marks bad input with
 * "?" or U+FFFD. FileNameEncode leaves non-ASCII text raw, which is why URLDecode can reverse it.
 */
#include "base/UrlCoding.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlCoding, URLEncode) {
  struct {
    // std::string rather than const char*, because one input holds a NUL byte that would end a C
    // string early.
    std::string in, out;
  } cases[] = {
      {" ", "%20"},
      {"\xC3\xA9", "%C3%A9"},
      {"~", "~"},
      {"AZaz09!'()*-._~", "AZaz09!'()*-._~"},
      {"a+b&c=d/e?f#g%", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25"},
      {std::string("\x00\x1F\x7F", 3), "%00%1F%7F"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(URLEncode(c.in), c.out) << c.in;
}

TEST(UrlCoding, URLDecode) {
  struct {
    std::string in, out;
  } cases[] = {
      {"a+b%C3%A9", "a+b\xC3\x83\xC2\xA9"},  // two characters for two bytes, "+" kept
      {"Table%3A1%2F2", "Table:1/2"},
      {"%41%6a", "Aj"},
      {"50%", "50%"},                        // never reads past the end
      {"50%4", "50%"},
      {"%zz!", "%!"},                        // the two characters after a bad "%" are dropped
      {"%\xC3\xA9x", "%"},                   // ...counted as characters, not bytes
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"%00", std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(URLDecode(c.in), c.out) << c.in;
}

// Bytes from neighbouring escapes join into one UTF-8 sequence: %E2%82%AC gives the single
// character U+20AC, where URLDecode would give three.
TEST(UrlCoding, FormDecode) {
  struct {
    std::string in, out;
  } cases[] = {
      {"a+b%C3%A9", "a b\xC3\xA9"},
      {"%E2%82%AC", "\xE2\x82\xAC"},
      {"x%zzy", "x?y"},
      {"%z\xC3\xA9x", "?x"},                   // the two skipped characters go whole
      {"%\xE2\x82\xAC\xC3\xA9!", "?!"},
      {"%", "?"},
      {"%4", "?"},
      {"%C3", "\xEF\xBF\xBD"},                 // a lone lead byte
      {"%FF%FEok", "\xEF\xBF\xBD\xEF\xBF\xBDok"},
      {"\xC3\xA9+", "\xC3\xA9 "},             // raw UTF-8 passes through
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormDecode(c.in), c.out) << c.in;
}

TEST(UrlCoding, FileNameEncodeRoundTripsThroughURLDecode) {
  EXPECT_EQ(FileNameEncode("a/b\\c?d*e:f|g\"h<i>j%k"), "a%2Fb%5Cc%3Fd%2Ae%3Af%7Cg%22h%3Ci%3Ej%25k");
  EXPECT_EQ(FileNameEncode("Hold'em 1/2 \xC3\xA9"), "Hold'em 1%2F2 \xC3\xA9");
  // The "%41" in the last name must come back as written: its "%" is encoded as "%25", so decoding
  // yields "%41" and not "A".
  for (std::string name : {"Table 1", "NL 1/2: Turbo", "100% <Bounty>", "C:\\x|y*\"z\"", "\xC3\xA9t\xC3\xA9 %41"})
    EXPECT_EQ(URLDecode(FileNameEncode(name)), name) << name;
}

// The scheme is optional; user data, port and path are cut off, while letter case and IPv6
// brackets stay.
TEST(UrlCoding, UrlHostText) {
  struct {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://example.com/x", "example.com"},
      {"https://user:pw@Play.Example.org:8443/p?q", "Play.Example.org"},
      {"http://[::1]:8080/", "[::1]"},
      {"http://127.0.0.1:80", "127.0.0.1"},
      {"example.com:8080", "example.com"},
      {"", ""},
      {"http://", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlHostText(c.url), c.host) << c.url;
}

}  // namespace
