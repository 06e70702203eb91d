/*
 * Turns a binary form stream into a flat list of items with text properties. LoadFormDef looks up
 * the resource and ReadFormStream seeds the three main buttons, then a FormStreamReader walks the
 * nested objects recursively and appends to the same definition. Reads share one position that
 * only moves forward, and a failure returns false up through the recursion while what was read so
 * far is kept. PropertyText settles repeated properties in favour of the last.
 */
#include "reportui/AssistantForms.h"

#include <QString>
#include <cstring>

#include "crashreport/TextTools.h"

namespace {

const char* const kMainButtons[3] = {"ContinueBtn", "SkipBtn", "CancelBtn"};

class FormStreamReader {
 public:
  FormStreamReader(std::string_view data, TNVFormDef& def, std::string* error) : data_(data), def_(def), error_(error) {}

  bool Read() {
    if (data_.substr(0, 4) != "TPF0") return true;  // not a form stream: nothing to read
    pos_ = 4;
    return ReadObject();
  }

 private:
  bool Fail(const std::string& message) {
    if (error_) *error_ = message;
    return false;
  }
  bool Truncated() { return Fail("Internal error: Invalid assistant resource (truncated)."); }
  bool Byte(uint8_t& b) {
    if (pos_ >= data_.size()) return false;
    b = static_cast<uint8_t>(data_[pos_++]);
    return true;
  }
  bool Bytes(size_t n, std::string& out) {
    // pos_ never passes the end, so this subtraction cannot wrap, whereas pos_ + n could for a
    // huge n.
    if (data_.size() - pos_ < n) return false;
    out.assign(data_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  bool ShortString(std::string& out) {
    uint8_t n = 0;
    return Byte(n) && Bytes(n, out);
  }
  bool Integer(size_t size, int64_t& v) {
    std::string raw;
    if (!Bytes(size, raw)) return false;
    uint64_t u = 0;
    for (size_t i = 0; i < size; ++i) u |= static_cast<uint64_t>(static_cast<uint8_t>(raw[i])) << (8 * i);
    const uint64_t sign = uint64_t{1} << (8 * size - 1);
    // Sign-extends without a branch: the single byte FE gives u = 254 and sign = 128, then 254 ^
    // 128 = 126 and 126 - 128 = -2.
    v = static_cast<int64_t>((u ^ sign) - sign);
    return true;
  }
  bool Length(uint32_t& n) {
    int64_t v = 0;
    if (!Integer(4, v)) return false;
    // A negative count becomes a huge one, FF FF FF FF giving 4294967295, which Bytes refuses
    // unless that much data is left.
    n = static_cast<uint32_t>(v);
    return true;
  }

  // One value as text; false at the end of the data or at an unknown type.
  bool Value(std::string& text) {
    uint8_t type = 0;
    if (!Byte(type)) return Truncated();
    int64_t v = 0;
    uint32_t n = 0;
    std::string raw;
    switch (type) {
      case 2: case 3: case 4:
        if (!Integer(type == 2 ? 1 : type == 3 ? 2 : 4, v)) return Truncated();
        text = std::to_string(v);
        return true;
      case 6:  // a short string in the system's single-byte code page
        if (!ShortString(raw)) return Truncated();
        text = QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())).toUtf8().toStdString();
        return true;
      case 7:
        if (!ShortString(text)) return Truncated();
        return true;
      case 8: case 9:
        text = type == 9 ? "1" : "0";
        return true;
      case 12:
        if (!Length(n) || !Bytes(n, raw)) return Truncated();
        text = QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())).toUtf8().toStdString();
        return true;
      case 18: {
        // n counts 16-bit units, so twice as many bytes follow. Testing n first keeps the doubling
        // from wrapping where size_t has 32 bits.
        if (!Length(n) || n > data_.size() || !Bytes(size_t{n} * 2, raw)) return Truncated();
        // Units are stored low byte first: 41 00 becomes 0041, the letter A.
        std::u16string wide(n, u'\0');
        for (uint32_t i = 0; i < n; ++i)
          wide[i] = static_cast<char16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
        text = QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())).toUtf8().toStdString();
        return true;
      }
      case 20:
        if (!Length(n) || !Bytes(n, text)) return Truncated();
        return true;
      default:
        return Fail("Internal error: Invalid assistant resource (" + FormatHex(type, 2) + ").");
    }
  }

  bool ReadObject() {
    std::string className, name;
    if (!ShortString(className) || !ShortString(name)) return Truncated();
    if (name == "AbortBtn") name = "CancelBtn";
    // The class's first letter does not count: whatever stands before "NVButton" matches as
    // TNVButton below.
    if (!className.empty()) className[0] = 'T';
    // The object's item: a main button, a new item, or none (the form's own properties).
    int item = -1;
    // The seeded buttons sit at indexes 0 to 2 in kMainButtons order, so i is also the item's
    // index.
    if (className == "TNVButton") {
      for (int i = 0; i < 3; ++i)
        if (name == kMainButtons[i]) item = i;
    }
    if (item < 0 && (className == "TNVButton" || className == "TNVLabel" || className == "TNVEdit" ||
                     className == "TNVCheckBox" || className == "TNVImage")) {
      def_.items.push_back({className, name, {}});
      item = static_cast<int>(def_.items.size()) - 1;
    }
    // An object of another class gets no item: its properties go to the form's list, and the first
    // non-empty name among such objects becomes the form's.
    if (item < 0 && def_.name.empty()) def_.name = name;
    while (true) {
      std::string property, text;
      if (!ShortString(property)) return Truncated();
      if (property.empty()) break;
      if (!Value(text)) return false;
      (item >= 0 ? def_.items[static_cast<size_t>(item)].properties : def_.properties).emplace_back(property, text);
    }
    while (true) {
      if (pos_ >= data_.size()) return Truncated();
      // A zero byte closes the child list. Another value stays unread here, as it is the length
      // byte of the next child's class name.
      if (data_[pos_] == '\0') {
        ++pos_;
        return true;
      }
      if (!ReadObject()) return false;
    }
  }

  std::string_view data_;
  size_t pos_ = 0;
  TNVFormDef& def_;
  std::string* error_;
};

}  // namespace

bool ReadFormStream(std::string_view data, TNVFormDef& def, std::string* error) {
  def.items.clear();
  const char* const captions[3] = {"Next >", "Skip", "Cancel"};
  // Stream properties are appended after these defaults, so a Caption in the stream wins when
  // PropertyText looks it up.
  for (int i = 0; i < 3; ++i) def.items.push_back({"TNVButton", kMainButtons[i], {{"Caption", captions[i]}}});
  return FormStreamReader(data, def, error).Read();
}

TNVFormDef LoadFormDef(const std::string& formName, std::string* error) {
  std::string resource = "TZE" + formName;
  for (char& c : resource) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TNVFormDef def;
  // The result is dropped: a broken stream still yields what was read, and only error tells of it.
  ReadFormStream(AssistantFormResource(resource), def, error);
  return def;
}

std::string PropertyText(const TNVProperties& properties, const std::string& name) {
  for (auto it = properties.rbegin(); it != properties.rend(); ++it)
    if (it->first == name) return it->second;
  return {};
}

bool TextToBool(const std::string& text) {
  return TextEqualsCI(text, "yes") || TextEqualsCI(text, "true") || text == "1";
}
