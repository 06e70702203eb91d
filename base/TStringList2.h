#pragma once
// A list of text lines that can be loaded from a file other threads or programs are still
// writing (the daily log files while the log writer appends to them).
#include <string>
#include <vector>

class TStringList2 : public std::vector<std::string> {
 public:
  // Replaces the contents with the file's lines. Opens the file read-only without excluding other
  // readers or writers; a UTF-8 byte-order mark is dropped; lines end at CR LF, LF or CR.
  // A missing or unreadable file throws std::runtime_error naming the file.
  void LoadFromFile(const std::string& fileName);
  // Splits a text into lines the same way.
  void SetText(const std::string& text);
  // Every line followed by CR LF.
  std::string Text() const;
};
