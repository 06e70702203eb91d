/*
 * Flattens XML into lines of path and value in a single forward scan from one "<" to the next.
 * Opening tags extend a stack of names that prefixes later lines, and closing tags shorten it
 * without their names being compared. ReadXmlFile loads a file, joins its lines and hands the text
 * to ParseXmlText, replacing the caller's lines only on success.
 */
#include "base/XmlFile.h"

#include <stdexcept>

#include "base/TStringList2.h"
#include "base/TextHelpers.h"
#include "base/XmlText.h"

namespace {

constexpr size_t kMaxDepth = 10;

}  // namespace

bool ParseXmlText(std::string_view text, std::vector<std::string>& lines, std::string* error) {
  lines.clear();
  // Drops the lines gathered so far and returns false, so that a caller never sees part of a
  // refused text.
  auto refuse = [&lines, error](const std::string& why) {
    lines.clear();
    if (error) *error = why;
    return false;
  };
  std::vector<std::string> stack;
  size_t open = 0;  // elements open now, also those deeper than the kept path
  size_t output = 0;
  size_t pos = 0;
  for (;;) {
    const size_t lt = text.find('<', pos);
    // A tag that starts in the last character is not reported.
    if (lt == std::string_view::npos || lt + 1 >= text.size()) break;
    if (text[lt + 1] == '/') {
      if (!stack.empty()) stack.pop_back();
      if (open > 0) --open;
      // The search for the next "<" passes over the rest of the closing tag and the text behind
      // it: in "<a>x<b>y</b>z</a>" the "z" is not reported.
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
      // Without its slash, "<a/>" gives the same line as "<a></a>": "<a>=".
      tag.remove_suffix(1);
    } else {
      const size_t next = text.find('<', pos);
      content = text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    }
    // Every line repeats the names of its open ancestors: without bounds a small file of long,
    // deeply nested tags would make lines without end.
    if (tag.size() > kMaxXmlTagBytes)
      return refuse("XML tag longer than " + std::to_string(kMaxXmlTagBytes) + " bytes at byte " +
                    std::to_string(lt));
    // Self-closing elements are exempt because they never stay open.
    if (!selfClosing && open >= kMaxXmlDepth)
      return refuse("XML elements nested deeper than " + std::to_string(kMaxXmlDepth) + " levels at byte " +
                    std::to_string(lt));
    const std::string name = "<" + Trim(tag) + ">";
    std::string line;
    // "<a><b>x</b></a>" gives "<a>=" and then "<a><b>=x".
    for (const std::string& ancestor : stack) line += ancestor;
    line += name;
    line += '=';
    line += XmlUnescape(content);
    output += line.size();
    // Tested before the line is stored, so the kept lines never exceed the bound.
    if (output > kMaxXmlOutputBytes)
      return refuse("XML file too large: its lines exceed " + std::to_string(kMaxXmlOutputBytes) + " bytes");
    lines.push_back(std::move(line));
    if (!selfClosing) {
      if (stack.size() < kMaxDepth) stack.push_back(name);
      ++open;
    }
  }
  return true;
}

bool ReadXmlFile(const std::string& fileName, std::vector<std::string>& lines, std::string* error) {
  TStringList2 file;
  try {
    file.LoadFromFile(fileName);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  std::string text;
  for (size_t i = 0; i < file.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += file[i];
  }
  // ParseXmlText clears its output at once, so a separate vector keeps the caller's lines intact
  // on a refusal.
  std::vector<std::string> parsed;
  if (!ParseXmlText(text, parsed, error)) return false;
  lines = std::move(parsed);
  return true;
}
