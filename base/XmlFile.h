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
#include <string>
#include <string_view>
#include <vector>

// Replaces lines with the lines of text.
void ParseXmlText(std::string_view text, std::vector<std::string>& lines);

// False when the file cannot be read (lines are left as they were); otherwise lines is replaced
// with the lines of the file's text (its lines joined by CR LF) and the result is true.
bool ReadXmlFile(const std::string& fileName, std::vector<std::string>& lines);
