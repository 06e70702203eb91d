/*
 * Checks that XmlEscape also encodes CR and LF but not the apostrophe, and that XmlUnescape
 * ignores entity case and leaves unknown or unfinished entities alone.
 */
#include "base/XmlText.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlText, EscapeAndUnescape) {
  EXPECT_EQ(XmlEscape("<a href=\"x\">Tom & Jerry's\r\n</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry's&#13;&#10;&lt;/a&gt;");
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&LT;b&Gt;", "<b>"},
      {"&apos;&APOS;", "''"},
      {"&amp;quot;", "&quot;"},  // decoded once
      {"&amp;amp;", "&amp;"},
      {"&#10;&#13;", "\n\r"},
      {"& &x; &lt", "& &x; &lt"},
      {"&", "&"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlUnescape(c.in), c.out) << c.in;
  // Text that already looks escaped must survive: "&quot;" becomes "&amp;quot;" and loses just
  // that one level.
  for (std::string t : {"&quot;", "a&b<c>\"d\"\r\n'e'", "&amp;lt;", ""}) EXPECT_EQ(XmlUnescape(XmlEscape(t)), t) << t;
}

}  // namespace
