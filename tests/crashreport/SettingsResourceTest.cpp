// The settings stream the program carries (tools/make_settings_resource) and its parser: every
// value type, a header of another class, an unknown type, the table's growth, a stream cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>

#include "crashreport/SettingsResource.h"
#include "crashreport/TIZESettings.h"

namespace {

// A stream written by hand: the header, then properties given as key and raw type-and-value bytes.
class StreamWriter {
 public:
  explicit StreamWriter(const std::string& className = "TZubExcept") {
    bytes_ = "TPF0";
    bytes_ += static_cast<char>(className.size()) + className;
    bytes_ += std::string("\x09zubExcept");
  }
  StreamWriter& Property(const std::string& key, unsigned type, const std::string& value = std::string()) {
    bytes_ += static_cast<char>(key.size()) + key + static_cast<char>(type) + value;
    return *this;
  }
  static std::string Le(uint32_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  }
  std::string End() const { return bytes_ + std::string(2, '\0'); }
  std::string Cut() const { return bytes_; }

 private:
  std::string bytes_;
};

TEST(SettingsResource, EveryValueTypeGivesItsEntry) {
  StreamWriter w;
  w.Property("I8", 2, StreamWriter::Le(0xFE, 1))
      .Property("I16", 3, StreamWriter::Le(0x8000, 2))
      .Property("I32", 4, StreamWriter::Le(100000, 4))
      .Property("Short", 6, std::string("\x04") + "\x80uro")  // code page 1252
      .Property("Ident", 7, std::string("\x09") + "ssNothing")
      .Property("Off", 8)
      .Property("On", 9)
      .Property("Long", 12, StreamWriter::Le(5, 4) + "hello")
      .Property("Wide", 18, StreamWriter::Le(3, 4) + std::string("\xe9\x00\x3d\xd8\x00\xde", 6))  // é, then U+1F600
      .Property("Utf8", 20, StreamWriter::Le(3, 4) + "\xc3\xa4x");
  std::deque<TZEProperty> props;
  size_t capacity = 0;
  std::string error;
  ASSERT_TRUE(ParseSettingsResource(w.End(), props, capacity, &error));
  EXPECT_EQ(error, "");
  ASSERT_EQ(props.size(), 10u);
  EXPECT_EQ(props[0].typ, TPropertyType::ptInteger);
  EXPECT_EQ(props[0].vInt, -2);
  EXPECT_EQ(props[1].vInt, -32768);
  EXPECT_EQ(props[2].vInt, 100000);
  EXPECT_EQ(props[3].typ, TPropertyType::ptString);
  EXPECT_EQ(props[3].vStr, "\xe2\x82\xac" "uro");
  EXPECT_EQ(props[4].vStr, "ssNothing");
  EXPECT_EQ(props[5].typ, TPropertyType::ptBoolean);
  EXPECT_FALSE(props[5].vBool);
  EXPECT_TRUE(props[6].vBool);
  EXPECT_EQ(props[7].vStr, "hello");
  EXPECT_EQ(props[8].vStr, "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(props[9].vStr, "\xc3\xa4x");
  EXPECT_EQ(capacity, 147u);
}

TEST(SettingsResource, ABadHeaderAnUnknownTypeAndAStreamCutShort) {
  std::deque<TZEProperty> props;
  size_t capacity = 0;
  std::string error;
  // Another root class: no entries and no complaint; every read then falls back.
  ASSERT_TRUE(ParseSettingsResource(StreamWriter("TOtherClass").Property("Enabled", 9).End(), props, capacity, &error));
  EXPECT_TRUE(props.empty());
  EXPECT_EQ(error, "");
  // An unknown type stops the parse; what came before stays.
  StreamWriter bad;
  bad.Property("Enabled", 9).Property("Odd", 0x0b, "xx").Property("Later", 8);
  EXPECT_FALSE(ParseSettingsResource(bad.End(), props, capacity, &error));
  EXPECT_EQ(error, "Internal error: Invalid settings resource ($b).");
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].name, "Enabled");
  // A text whose length runs past the end ends the parse like the end of the stream.
  props.clear();
  StreamWriter cut;
  cut.Property("Kept", 4, StreamWriter::Le(7, 4)).Property("Text", 12, StreamWriter::Le(1000, 4) + "short");
  EXPECT_TRUE(ParseSettingsResource(cut.Cut(), props, capacity));
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].vInt, 7);
}

TEST(SettingsResource, TheTableGrowsByTwentyPastItsFirst147Entries) {
  for (int n : {147, 148, 168}) {
    StreamWriter w;
    for (int i = 0; i < n; ++i) w.Property("K" + std::to_string(i), 9);
    std::deque<TZEProperty> props;
    size_t capacity = 0;
    ASSERT_TRUE(ParseSettingsResource(w.End(), props, capacity));
    EXPECT_EQ(props.size(), static_cast<size_t>(n));
    EXPECT_EQ(capacity, n == 147 ? 147u : n == 148 ? 167u : 187u) << n;
  }
}

TEST(SettingsResource, TheProgramsStreamHoldsItsSettings) {
  std::deque<TZEProperty> props;
  size_t capacity = 0;
  std::string error;
  ASSERT_TRUE(ParseSettingsResource(ProgramSettingsStream(), props, capacity, &error)) << error;
  ASSERT_EQ(props.size(), 135u);
  EXPECT_EQ(props.front().name, "Enabled");
  EXPECT_TRUE(props.front().vBool);
  // Only the four types this program's stream uses, and the texts as written.
  int smtpPorts = 0;
  for (const TZEProperty& p : props) {
    if (p.name == "SmtpPort") {
      EXPECT_EQ(p.vInt, smtpPorts++ == 0 ? 25 : 0);
    }
    if (p.name == "BugTrDescr") {
      EXPECT_EQ(p.vStr, "error details: \r\n%errorDetails%");
    }
    if (p.name == "F1Classes") {
      EXPECT_EQ(p.vStr, "EDBEditError");
    }
  }
  EXPECT_EQ(smtpPorts, 2);
  // A table filled from it reads the first "SmtpPort".
  TZESettingsModule table;
  FillModuleSettings(table, ProgramSettingsStream());
  EXPECT_EQ(table.props.size(), 135u);
}

}  // namespace
