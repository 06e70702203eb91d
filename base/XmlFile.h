#pragma once
// The small XML reader with which the console imports language files.
//
// Each element becomes one line: the names of its open ancestors from the outermost in, then its
// own name, each written "<" + tag text + ">" (attributes included), then "=", then its text up to
// the next "<" with the XML entities decoded. The XML declaration is skipped; comments, CDATA and
// other processing instructions are not recognised and read as tags. At most 10 names are kept
// open; deeper elements are reported with the path cut at 10. The reader never looks past the end
// of its text: a tag left open at the end (a truncated file) is not reported, and the text of an
// element that runs to the end is taken as far as it goes.
//
// Since every line repeats its ancestors' names, a small file could make lines without end: a file
// with a tag text over kMaxXmlTagBytes, elements nested deeper than kMaxXmlDepth, or lines adding
// up to more than kMaxXmlOutputBytes is refused whole, with the reason.
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxXmlTagBytes = 1024;
constexpr size_t kMaxXmlDepth = 100;
constexpr size_t kMaxXmlOutputBytes = 32u << 20;

// Replaces lines with the lines of text. False when the text is refused (past a bound above): lines
// is then empty and *error tells why.
bool ParseXmlText(std::string_view text, std::vector<std::string>& lines, std::string* error = nullptr);

// False when the file cannot be read or is refused (lines are left as they were, *error tells
// why); otherwise lines is replaced with the lines of the file's text (its lines joined by CR LF)
// and the result is true.
bool ReadXmlFile(const std::string& fileName, std::vector<std::string>& lines, std::string* error = nullptr);
