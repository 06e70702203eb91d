#include "base/XmlFile.h"

#include <stdexcept>

#include "base/TStringList2.h"
#include "base/TextHelpers.h"
#include "base/XmlText.h"

namespace {

constexpr size_t kMaxDepth = 10;

}  // namespace

void ParseXmlText(std::string_view text, std::vector<std::string>& lines) {
  lines.clear();
  std::vector<std::string> stack;
  size_t pos = 0;
  for (;;) {
    const size_t lt = text.find('<', pos);
    // A tag that starts in the last character is not reported.
    if (lt == std::string_view::npos || lt + 1 >= text.size()) break;
    if (text[lt + 1] == '/') {
      if (!stack.empty()) stack.pop_back();
      pos = lt + 2;
      continue;
    }
    const size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) break;  // truncated inside a tag
    std::string_view tag = text.substr(lt + 1, gt - lt - 1);
    pos = gt + 1;
    if (tag.starts_with("?xml version")) continue;
    const bool selfClosing = !tag.empty() && tag.back() == '/';
    std::string_view content;
    if (selfClosing) {
      tag.remove_suffix(1);
    } else {
      const size_t next = text.find('<', pos);
      content = text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    }
    const std::string name = "<" + Trim(tag) + ">";
    std::string line;
    for (const std::string& open : stack) line += open;
    line += name;
    line += '=';
    line += XmlUnescape(content);
    lines.push_back(std::move(line));
    if (!selfClosing && stack.size() < kMaxDepth) stack.push_back(name);
  }
}

bool ReadXmlFile(const std::string& fileName, std::vector<std::string>& lines) {
  TStringList2 file;
  try {
    file.LoadFromFile(fileName);
  } catch (const std::exception&) {
    return false;
  }
  std::string text;
  for (size_t i = 0; i < file.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += file[i];
  }
  ParseXmlText(text, lines);
  return true;
}
