#include "tables/HistoryLines.h"

std::string_view HistoryLines::End() {
  const size_t start = StartOf(ends_.size());
  const size_t end = text_.size();
  ends_.push_back(end);
  text_ += "\r\n";
  return std::string_view(text_).substr(start, end - start);
}

std::string_view HistoryLines::Add(std::string_view line) {
  text_.append(line);
  return End();
}

std::string_view HistoryLines::operator[](size_t i) const {
  const size_t start = StartOf(i);
  return std::string_view(text_).substr(start, ends_[i] - start);
}

std::string_view HistoryLines::Joined() const {
  return ends_.empty() ? std::string_view() : std::string_view(text_).substr(0, ends_.back());
}

std::vector<std::string> HistoryLines::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(ends_.size());
  for (size_t i = 0; i < ends_.size(); ++i) lines.emplace_back((*this)[i]);
  return lines;
}

void HistoryLines::clear() {
  text_.clear();
  ends_.clear();
}

void AppendHistoryLine(std::string& text, std::string_view line) {
  const size_t at = text.size();
  text.append(line);
  BlankLineBreaks(text, at);
  text += "\r\n";
}

void BlankLineBreaks(std::string& text, size_t from) {
  // One pass without a branch a character over fixed bounds (the compiler makes it a vector loop).
  char* p = text.data() + from;
  char* const end = text.data() + text.size();
  for (; p < end; ++p) *p = *p == '\r' || *p == '\n' ? ' ' : *p;
}

std::vector<std::string> SplitHistoryLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string_view::npos; end = text.find("\r\n", start)) {
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}
