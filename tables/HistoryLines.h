#pragma once
// Lines kept in one buffer, each followed by CR LF, with where each one ends: a table's lines for
// the next History packet are added an action at a time and cleared as often, and read (joined,
// or one by one) only when someone watches. One kept buffer instead of a string a line: a line is
// filled once, in place, and its join is the buffer itself.
//
// The free helpers write the history's own form of a line (its line breaks made blanks) into such
// a text, and read it back as lines.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class HistoryLines {
 public:
  // The buffer a new line is written at the end of; End() closes it. Nothing else may be added
  // in between.
  std::string& Begin() { return text_; }
  // Closes the line written since Begin() and returns it (valid until the next change).
  std::string_view End();
  std::string_view Add(std::string_view line);
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t i) const;
  // The lines joined by CR LF (no CR LF after the last).
  std::string_view Joined() const;
  std::vector<std::string> Lines() const;
  // Empties the list, keeping its buffers.
  void clear();

 private:
  size_t StartOf(size_t i) const { return i == 0 ? 0 : ends_[i - 1] + 2; }
  std::string text_;
  std::vector<size_t> ends_;  // where each line ends (before its CR LF)
};

// Adds line to text as a history line: a CR or LF inside it becomes a blank (a chat or a name could
// forge lines of its own), and CR LF follows it.
void AppendHistoryLine(std::string& text, std::string_view line);
// The CRs and LFs of text from `from` on made blanks (a line written in place, before its CR LF).
void BlankLineBreaks(std::string& text, size_t from);
// Whether text from `from` on holds a CR or an LF.
bool HoldsLineBreak(const std::string& text, size_t from);
// The lines of a text made by AppendHistoryLine, in order.
std::vector<std::string> SplitHistoryLines(std::string_view text);
