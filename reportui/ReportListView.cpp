/*
 * Turns the text of a bug report into tabs with rows and columns for a list. ParseReportText
 * splits the report into header and sections, ReportTabCaptions and ReportTabText derive captions
 * and texts from these, and PrepareReportView picks a formatter by the text's beginning, the tab
 * number and the section name. Aligned tables are found by position: FindColumns looks for places
 * where the lines share a separator, SetItems puts tabs there, and Cells splits a row again when
 * it is shown. Cuts are 1-based character positions throughout, while string indices are 0-based,
 * hence the many "- 1" terms.
 */
#include "reportui/ReportListView.h"

#include <algorithm>
#include <cctype>

#include "crashreport/TextTools.h"

using namespace report_view;

namespace {

// Splits at "\r\n" and nowhere else, so a lone "\n" stays inside its line. Empty text gives one
// empty line; the result is never an empty list.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  return text;
}

// A dollar sign anywhere in the name marks the section of a thread.
bool IsThreadSection(const std::string& name) { return name.find('$') != std::string::npos; }

// 1 + the thread sections that follow the first section.
size_t ThreadSectionCount(const TReportFields& sections) {
  // The first section is counted whatever its name, even when the list is empty, so callers still
  // check the index against the size.
  size_t k = 1;
  while (k < sections.size() && IsThreadSection(sections[k].first)) ++k;
  return k;
}

// The width of the addresses that lead the lines: the first line that begins with hexadecimal
// digits and a blank tells (8 digits on 32-bit systems, 16 here). A line such as "[...]", which
// marks code left out of a listing, tells nothing.
int AddressWidth(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    size_t n = 0;
    while (n < line.size() && std::isxdigit(static_cast<unsigned char>(line[n]))) ++n;
    // A line made up of digits alone does not count, for the blank is what proves that the address
    // has ended.
    if (n > 0 && n < line.size() && line[n] == ' ') return static_cast<int>(n);
  }
  return 8;
}

// The cell between two cuts (role r: from cut r - 1 to cut r; the last role runs to the end).
std::string Cell(const std::string& line, const std::vector<int>& cuts, int role) {
  if (role < 1 || role > static_cast<int>(cuts.size())) return {};
  // The cut itself belongs to neither cell. With cuts {10, 20}, role 1 starts at index 10 and
  // stops before index 19, which is the character at position 20.
  const size_t from = static_cast<size_t>(cuts[static_cast<size_t>(role) - 1]);
  if (from >= line.size()) return {};
  const size_t to = role < static_cast<int>(cuts.size()) ? static_cast<size_t>(cuts[static_cast<size_t>(role)]) - 1 : line.size();
  return to > from ? line.substr(from, to - from) : std::string();
}

// Empty lines and ">>" lines carry no table cells, so the column search has to pass over them.
bool IsRemarkLine(const std::string& line) { return line.empty() || StartsWith(line, ">>"); }

bool IsHexText(const std::string& text) {
  // Empty text is refused explicitly, because all_of would accept it. The cast is needed since
  // isxdigit is undefined for negative values.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

void GeneralFormat(TReportView& v) {
  v.columns = SetColumns("description|value");
  // No cuts are needed: ReportTabText has already put a tab between name and value.
  v.items = SetItems(v.text, {}, v.columns.size());
}

void DumpFormat(TReportView& v) {
  v.monospaced = true;
  v.columns = SetColumns("address|data - hexadecimal|data - chars");
  const int a = AddressWidth(TextLines(v.text));
  // The layout is fixed once the address width is known. For 8 digits the cuts are 10 and 61, so
  // the hexadecimal part fills positions 11 to 60 and the characters start at 62.
  v.items = SetItems(v.text, {a + 2, a + 53}, v.columns.size());
}

void StrictFormat(TReportView& v, const char* columns, bool monospaced) {
  v.monospaced = monospaced;
  // FindColumns overwrites separators in the text it gets, so it works on a copy and v.text keeps
  // the original.
  std::string text = v.text;
  const std::vector<int> cuts = FindColumns(text, SplitLines(text), true);
  v.columns = SetColumns(columns);
  v.items = SetItems(text, cuts, v.columns.size());
}

// The modules: aligned columns, or the short report's lines of a load address and a path (the
// file name taken from it).
void ModulesFormat(TReportView& v) {
  const std::vector<std::string> lines = TextLines(v.text);
  // One line of another form is enough to reject the short layout, because the fixed offsets below
  // would then cut that line wrongly.
  const bool shortForm = std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.size() > 19 && IsHexText(line.substr(0, 16)) && line.compare(16, 3, "  /") == 0;
  });
  if (!shortForm) return StrictFormat(v, "^handle|file name| version|path", false);
  v.columns = SetColumns("^handle|file name| version|path");
  for (const std::string& line : lines) {
    const std::string path = line.substr(18);
    // The path starts with "/", so rfind finds one. "00007f2bc5500000  /usr/lib/libc.so.6" gives
    // the handle, "libc.so.6", an empty version and the full path.
    v.items.push_back({line.substr(0, 16) + "\t" + path.substr(path.rfind('/') + 1) + "\t\t" + path, 0, false});
  }
}

void ProcessesFormat(TReportView& v) {
  std::string text = v.text;
  const std::vector<int> cuts = FindColumns(text, SplitLines(text), true);
  // The number of cuts tells which optional columns the report has: 3 cuts make the four basic
  // columns, 4 add the session, 5 the two object counts, and 6 all of them.
  static const char* const kByCuts[] = {"^id|file name|priority|path", "^id|file name|session|priority|path",
                                        "^id|file name|gdi objects|user objects|priority|path",
                                        "^id|file name|session|gdi objects|user objects|priority|path"};
  // Any other count fits no caption list and would index outside the table, so the view is left
  // without columns and rows.
  if (cuts.size() < 3 || cuts.size() > 6) return;
  v.columns = SetColumns(kByCuts[cuts.size() - 3]);
  v.items = SetItems(text, cuts, v.columns.size());
}

void DisassemblyFormat(TReportView& v) {
  v.monospaced = true;
  std::vector<std::string> lines = TextLines(v.text);
  const int a = AddressWidth(lines);
  // The crash marker's column: the first ">" near the start of a line (only the crashing
  // instruction's line has one).
  int marker = 0;
  for (const std::string& line : lines) {
    // The search stops 17 characters after the address, so that a ">" further right, in the code
    // or a comment, is not taken for the marker.
    const size_t at = line.substr(0, static_cast<size_t>(a) + 17).find('>');
    if (at == std::string::npos) continue;
    marker = static_cast<int>(at) + 1;
    break;
  }
  // A marker this far right leaves room for line numbers in front of it. With 8-digit addresses a
  // marker at 10 means no line column, while one at 14 gives the cuts 9 and 13. Without a marker
  // no line column is assumed.
  const bool lineColumn = marker >= a + 3;
  v.columns = SetColumns(std::string("address|") + (lineColumn ? "line|" : "") + "asm code|comments");
  std::vector<int> cuts{a + 1};
  if (lineColumn) cuts.push_back(marker - 1);
  std::vector<bool> crash(lines.size(), false);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    const size_t dashes = line.find("; --");
    if (dashes != std::string::npos) {
      // Keeps the "; " and takes out up to 28 characters of the dashed rule; whatever follows
      // stays. Such a line gets no tab before its semicolon.
      line.erase(dashes + 2, 28);
    } else {
      // The tab moves the semicolon to at + 1, so the search goes on at at + 2; otherwise it would
      // find the same one forever.
      for (size_t at = line.find(';'); at != std::string::npos; at = line.find(';', at + 2)) line.insert(at, "\t");
    }
    line = TrimRight(line);
    for (size_t c = 0; c < cuts.size() && c + 1 < v.columns.size(); ++c)
      if (static_cast<size_t>(cuts[c]) <= line.size()) line[static_cast<size_t>(cuts[c]) - 1] = '\t';
    if (marker > 0 && static_cast<size_t>(marker) <= line.size()) {
      char& m = line[static_cast<size_t>(marker) - 1];
      // The marker and the blank that other lines have in its place are replaced alike, so the
      // code stays aligned. Any other character there belongs to the text and is kept.
      if (m == '>' || m == ' ') {
        crash[i] = m == '>';
        line.replace(static_cast<size_t>(marker) - 1, 1, kNoBreakSpace);
      }
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) v.items.push_back({lines[i], crash[i] ? kRowCrash : 0u, false});
}

// A frame line of the short report (the one written without memory): the address, its module
// and the offset there, then, when known, the function's name (as the module's symbol table has
// it) and the offset in it: "00007f2bc5574219  libc.so.6 + 0x8d219  strlen + 0x19"; outside any
// module "00007f2bc5574219  ???".
struct ShortFrame {
  std::string address, module, relAddr, function;
};

bool ParseShortFrame(const std::string& line, ShortFrame& f) {
  if (line.size() < 19 || !IsHexText(line.substr(0, 16)) || line.compare(16, 2, "  ") != 0) return false;
  // The result is filled as parsing goes on, so after a false return it may hold parts of the line
  // and must not be used.
  f = ShortFrame{line.substr(0, 16), "", "", ""};
  const std::string rest = line.substr(18);
  if (rest == "???") {
    f.module = rest;
    return true;
  }
  // The separator is five characters long, hence the + 5 below. In "libc.so.6 + 0x8d219  strlen +
  // 0x19" it is found at 9, the digits start at 14 and end before 19.
  const size_t moduleEnd = rest.find(" + 0x");
  if (moduleEnd == std::string::npos || moduleEnd == 0) return false;
  f.module = rest.substr(0, moduleEnd);
  const size_t offsetEnd = std::min(rest.find(' ', moduleEnd + 5), rest.size());
  if (!IsHexText(rest.substr(moduleEnd + 5, offsetEnd - moduleEnd - 5))) return false;
  // Without a function the frame is complete, and relAddr stays empty: the offset in the module is
  // checked but not kept.
  if (offsetEnd == rest.size()) return true;
  if (rest.compare(offsetEnd, 2, "  ") != 0) return false;
  const std::string function = rest.substr(offsetEnd + 2);
  // Searched from the end, so a function name that itself contains " + 0x" stays whole.
  const size_t plus = function.rfind(" + 0x");
  if (plus == std::string::npos || plus == 0 || !IsHexText(function.substr(plus + 5))) return false;
  f.function = function.substr(0, plus);
  // This is the offset in the function, so the example "strlen + 0x19" gives "+19".
  f.relAddr = "+" + function.substr(plus + 5);
  return true;
}

// The column roles of one block of a call stack (indices of its cuts, -1 = none). A block of the
// short report's lines has no aligned columns: its cells come from each line's own form.
struct StackPiece {
  std::string str;
  std::vector<int> cols;
  int moduleCol = -1, relAddrCol = -1, unitCol = -1, lineCol = -1, relLineCol = -1, funcCol = -1;
  bool shortForm = false;
};

StackPiece AnalyzeStackColumns(const std::string& block) {
  StackPiece p;
  p.str = block;
  {
    // A block of nothing but remarks must not pass as the short form, which is why at least one
    // frame has to be seen.
    bool any = false, all = true;
    ShortFrame f;
    for (const std::string& line : TextLines(block)) {
      if (IsRemarkLine(line)) continue;
      any = true;
      all = all && ParseShortFrame(line, f);
    }
    if (any && all) {
      p.shortForm = true;
      // In the short form these numbers only say that the column exists; the cells are taken from
      // the parsed frame and not from cuts.
      p.relAddrCol = 1;
      p.moduleCol = 2;
      p.funcCol = 3;
      return p;
    }
  }
  // The loose search accepts a column that a single line confirms, as a block may have few frames.
  // It also blanks separators in p.str, so the lines are read from there afterwards.
  p.cols = FindColumns(p.str, SplitLines(p.str), false);
  const std::vector<std::string> lines = TextLines(p.str);
  const int cuts = static_cast<int>(p.cols.size());
  // "Long enough": the line reaches into the column.
  auto every = [&](int role, auto&& test) {
    bool any = false;
    for (const std::string& line : lines) {
      if (IsRemarkLine(line) || role > cuts || static_cast<int>(line.size()) < p.cols[static_cast<size_t>(role) - 1] + 1) continue;
      any = true;
      if (!test(Cell(line, p.cols, role))) return false;
    }
    return any;
  };
  p.moduleCol = 1;
  // Relative addresses such as "+1a" in the first column push the module to the second.
  if (cuts >= 2 && every(1, [](const std::string& c) {
        const std::string t = TrimBlanks(c);
        return t.size() > 1 && t[0] == '+' &&
               std::all_of(t.begin() + 1, t.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; });
      })) {
    p.relAddrCol = 1;
    p.moduleCol = 2;
  }
  if (cuts < p.moduleCol) p.moduleCol = -1;
  // Shifts the searches below by one when the relative address takes the first column.
  const int rel = p.relAddrCol >= 0 ? 1 : 0;
  // Line numbers: digits between blanks (a frame without a line leaves the cell blank, but some
  // frame has one). The blanks may follow too: where the next column is right-aligned and no cell
  // of it fills its width, its leading blank and the one between the columns make a run of cuts,
  // and the run keeps its last.
  const auto digits = [](const std::string& c) {
    const std::string t = TrimBlanks(c);
    return std::all_of(t.begin(), t.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; });
  };
  // The digits test accepts blank cells, so a wholly blank column would pass it; this asks for at
  // least one filled cell.
  const auto someDigits = [&](int role) {
    for (const std::string& line : lines)
      if (!IsRemarkLine(line) && role <= cuts && !TrimBlanks(Cell(line, p.cols, role)).empty()) return true;
    return false;
  };
  for (int i = 2 + rel; i < cuts; ++i) {
    if (!every(i + 1, digits) || !someDigits(i + 1)) continue;
    p.unitCol = i;
    p.lineCol = i + 1;
    const int further = cuts - (i + 1);
    if (further >= 2) {
      p.relLineCol = i + 2;
      p.funcCol = i + 3;
    } else if (further == 1) {
      p.funcCol = i + 2;
    }
    return p;
  }
  // Used when no line numbers were found: accepts blank cells, names with or without ".obj" at the
  // end, and the two "%" prefixes.
  const auto identifiers = [](const std::string& c) {
    std::string t = TrimBlanks(c);
    if (t.empty()) return true;
    if (t.size() > 4 && TextEqualsCI(t.substr(t.size() - 4), ".obj")) t.resize(t.size() - 4);
    return IsIdentifier(t, true) || StartsWithCI(t, "public%") || StartsWithCI(t, "segment%");
  };
  for (int j = 1 + rel; j <= cuts; ++j) {
    if (!every(j + 1, identifiers)) continue;
    if (cuts - j == 1) {
      p.unitCol = j + 1;
      p.funcCol = j + 2;
    } else {
      p.funcCol = j + 1;
    }
    return p;
  }
  if (cuts == 2) p.funcCol = 2;
  if (cuts == 3) {
    p.unitCol = 2;
    p.funcCol = 3;
  }
  return p;
}

void CallStackFormat(TReportView& v) {
  std::vector<StackPiece> pieces;
  // Blocks are analysed one by one, since the same role can lie at different positions in each.
  for (const std::string& block : SplitCreatorBlocks(v.text)) pieces.push_back(AnalyzeStackColumns(block));
  const auto any = [&](int StackPiece::*role) {
    return std::any_of(pieces.begin(), pieces.end(), [&](const StackPiece& p) { return p.*role >= 0; });
  };
  std::string spec = "^address";
  std::vector<int StackPiece::*> roles;
  // The order of this table is the order of the columns on screen. A column appears as soon as one
  // block has it; rows of the other blocks get an empty cell there.
  const std::pair<int StackPiece::*, const char*> all[] = {{&StackPiece::relAddrCol, "|^ rel."}, {&StackPiece::moduleCol, "|module"},
                                                           {&StackPiece::unitCol, "|unit"},      {&StackPiece::lineCol, "| line"},
                                                           {&StackPiece::relLineCol, "| rel."},  {&StackPiece::funcCol, "|function"}};
  for (const auto& [role, caption] : all)
    if (any(role)) {
      spec += caption;
      // roles runs parallel to the columns after the address, so the rows below append their cells
      // in exactly this order.
      roles.push_back(role);
    }
  v.columns = SetColumns(spec);
  // Starts true so that a heading in the first line counts as a title, as one after an empty line
  // does. A ">> created by" line right below a frame does not.
  bool previousEmpty = true;
  bool first = true;
  for (const StackPiece& p : pieces) {
    for (const std::string& line : TextLines(p.str)) {
      if (IsRemarkLine(line)) {
        const bool title = previousEmpty && !(first && StartsWithCI(line, ">> internal error"));
        v.items.push_back({line, kRowWhite, title && !line.empty()});
      } else if (ShortFrame f; p.shortForm && ParseShortFrame(line, f)) {
        std::string row = f.address;
        for (int StackPiece::*role : roles)
          row += "\t" + (role == &StackPiece::relAddrCol ? f.relAddr
                         : role == &StackPiece::moduleCol ? f.module
                         : role == &StackPiece::funcCol   ? f.function
                                                          : std::string());
        v.items.push_back({row, 0, false});
      } else {
        // A block without cuts puts the whole line into the address column, so no text is lost.
        const size_t addressEnd = p.cols.empty() ? line.size() : std::min(line.size(), static_cast<size_t>(p.cols[0]) - 1);
        std::string row = line.substr(0, addressEnd);
        // A frame whose function has no line of its own gives its line number alone, in the
        // relative column: it goes under "line".
        std::string lineCell = p.lineCol >= 0 ? TrimBlanks(Cell(line, p.cols, p.lineCol)) : std::string();
        std::string relLineCell = p.relLineCol >= 0 ? TrimBlanks(Cell(line, p.cols, p.relLineCol)) : std::string();
        if (lineCell.empty() && !relLineCell.empty() && relLineCell[0] != '+' && relLineCell[0] != '-')
          lineCell.swap(relLineCell);
        for (int StackPiece::*role : roles) {
          std::string cell;
          const int r = p.*role;
          if (r >= 0) {
            // The module runs up to the unit's start.
            if (role == &StackPiece::moduleCol && p.unitCol > r + 1) {
              cell = Cell(line, p.cols, r);
              // A module name with blanks may have been cut apart. With the module at 1 and the
              // unit at 4, cells 1, 2 and 3 are joined again with blanks.
              for (int extra = r + 1; extra < p.unitCol; ++extra) cell += " " + Cell(line, p.cols, extra);
            } else if (role == &StackPiece::lineCol) {
              cell = lineCell;
            } else if (role == &StackPiece::relLineCol) {
              cell = relLineCell;
            } else if (role == &StackPiece::funcCol && r >= 1 && r <= static_cast<int>(p.cols.size())) {
              // The function runs to the end of the line (its name may hold blanks).
              const size_t from = static_cast<size_t>(p.cols[static_cast<size_t>(r) - 1]);
              cell = from < line.size() ? line.substr(from) : std::string();
            } else {
              cell = Cell(line, p.cols, r);
            }
          }
          row += "\t" + TrimBlanks(cell);
        }
        v.items.push_back({row, 0, false});
      }
      previousEmpty = line.empty();
      first = false;
    }
  }
}

void AutoFormat(TReportView& v) {
  std::vector<std::string> lines = TextLines(v.text);
  bool monospaced = true;
  int longLines = 0, shortLines = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t at = line.find_first_not_of(' ');
    const char c = at == std::string::npos ? '\0' : line[at];
    // One line with another start, an empty one included, ends the fixed-width reading. A "^" line
    // does too, so captions and this mode exclude each other.
    if (!(c == '+' || c == '-' || (i == 0 && !line.empty() && line[0] == '!'))) monospaced = false;
    (line.size() > 80 ? longLines : shortLines)++;
  }
  const bool caret = StartsWith(v.text, "^");
  // Running text is not forced into a table: lines over 80 characters must be fewer than a fifth
  // of the others. 3 long and 16 short lines pass (15 < 16), 3 and 15 do not. A leading "^" skips
  // this test.
  if (!((lines.size() > 1 && longLines * 5 < shortLines) || caret)) return;
  v.monospaced = monospaced;
  v.headers = caret;
  std::string text = v.text;
  std::vector<int> cuts;
  size_t columns = 1;
  if (monospaced) {
    for (std::string& line : lines)
      if (!line.empty() && line[0] == ' ') line.replace(0, 1, kNoBreakSpace);
    text = JoinLines(lines);
  } else if (text.find('\t') == std::string::npos) {
    cuts = FindColumns(text, SplitLines(text), true);
    columns = cuts.size() + 1;
  } else {
    // The row with the most tabs decides, so no row has more cells than there are columns.
    for (const std::string& line : lines) columns = std::max<size_t>(columns, static_cast<size_t>(CountItems(line, '\t')));
  }
  v.columns.assign(columns, TColumn{});
  v.items = SetItems(text, cuts, columns);
  if (caret && !v.items.empty()) {
    // The first row holds the captions: "^name\tsize" becomes "name|size". A further "^" or blank
    // in front of a caption then has its meaning for SetColumns.
    std::string spec = v.items.front().captions.substr(1);
    ReplaceText(spec, "\t", "|", false);
    const TColumns captions = SetColumns(spec);
    for (size_t i = 0; i < captions.size() && i < v.columns.size(); ++i) v.columns[i] = captions[i];
    // Removed once the captions are taken, or it would appear again as data.
    v.items.erase(v.items.begin());
  }
  if (monospaced)
    for (size_t i = 0; i < v.items.size(); ++i) {
      std::string& row = v.items[i].captions;
      // Indented rows now begin with the no-break space, so the colour goes to "+" rows at the
      // left edge alone.
      if (!row.empty() && row[0] == '+') v.items[i].forceColor = kRowBlue;
      if (!row.empty() && row[0] == '!') {
        v.items[i].forceColor = kRowRed;
        if (i == 0) row.erase(0, 1);
      }
    }
}

}  // namespace

std::vector<std::string> TReportView::Cells(const TItem& item) const {
  std::vector<std::string> cells;
  // A remark row yields one cell whatever the number of columns, so callers must not index the
  // result by column without checking.
  if (StartsWith(item.captions, ">>")) return {">>"};
  size_t start = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    // The last column takes the rest of the row, including separators that are still in it.
    size_t end = c + 1 < columns.size() ? item.captions.find(separator, start) : std::string::npos;
    std::string cell = start <= item.captions.size() ? item.captions.substr(start, end == std::string::npos ? std::string::npos : end - start)
                                                    : std::string();
    TrimBlanksInPlace(cell);
    if (columns[c].upperCase)
      std::transform(cell.begin(), cell.end(), cell.begin(), [](char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); });
    cells.push_back(cell);
    // When a row runs out of cells, the start moves past its end; the remaining columns then get
    // empty cells, and substr is not called out of range.
    start = end == std::string::npos ? item.captions.size() + 1 : end + 1;
  }
  return cells;
}

bool IsLeakReport(const TReportFields& header) { return !header.empty() && header.front().first == "allocation number"; }

std::vector<std::string> ReportTabCaptions(const TReportFields& header, const TReportFields& sections) {
  std::vector<std::string> tabs;
  // A leak report has no "general" caption, though ReportTabText still answers tab 0 with the
  // header. Without thread sections its first caption therefore belongs to t = 1.
  if (!IsLeakReport(header)) tabs = {"general", "call stack"};
  else tabs = {!sections.empty() && sections.front().first == "memory dump" ? "memory dump" : "call stack"};
  if (sections.size() >= 2 && IsThreadSection(sections[1].first) && tabs.back() == "call stack") tabs.back() += "s";
  // The thread sections share the call stack tab and get no captions of their own.
  for (size_t i = ThreadSectionCount(sections); i < sections.size(); ++i) {
    const std::string& name = sections[i].first;
    tabs.push_back(name == "cpu registers" ? "cpu regs" : name == "disassembling" ? "disasm" : name);
  }
  return tabs;
}

std::string ReportTabText(int t, const TReportFields& header, const TReportFields& sections, std::string* sectionName) {
  if (sectionName) sectionName->clear();
  if (t < 0) return {};
  if (t == 0) {
    std::vector<std::string> lines;
    // The tab is the separator that GeneralFormat relies on.
    for (const auto& [name, content] : header) lines.push_back(name + "\t" + content);
    return JoinLines(lines);
  }
  const size_t k = ThreadSectionCount(sections);
  if (t == 1 && !IsLeakReport(header)) {
    std::string text;
    // The empty line and the ">> " heading are what SplitCreatorBlocks and CallStackFormat use to
    // tell the threads apart and to find their titles.
    for (size_t i = 0; i < k && i < sections.size(); ++i)
      text += (i ? "\r\n\r\n" : "") + (">> " + sections[i].first) + "\r\n" + sections[i].second;
    return text;
  }
  // Steps over the stack sections, which share tab 1. With k = 3, tab 2 gives index 3, the first
  // section after them. As t and k are at least 1 here, the result cannot fall below 0.
  const size_t index = static_cast<size_t>(t) + k - 2;
  if (index >= sections.size()) return {};
  if (sectionName) *sectionName = sections[index].first;
  return sections[index].second;
}

TReportView PrepareReportView(int t, const std::string& sectionName, const std::string& text) {
  TReportView v;
  v.text = text;
  if (t < 0) return v;
  // The order of the tests matters. A leading remark says more about the text than the tab does,
  // and "memory dump" is asked before t == 1 because that tab of a leak report may hold a dump.
  if (StartsWithCI(text, ">> will be")) AutoFormat(v);
  else if (StartsWithCI(text, ">> internal")) CallStackFormat(v);
  else if (t == 0) GeneralFormat(v);
  else if (sectionName == "memory dump") DumpFormat(v);
  else if (t == 1) CallStackFormat(v);
  else if (sectionName == "modules") ModulesFormat(v);
  else if (sectionName == "cpu registers") StrictFormat(v, "reg.|content", true);
  else if (sectionName == "stack dump") DumpFormat(v);
  else if (sectionName == "processes") ProcessesFormat(v);
  else if (sectionName == "disassembling") DisassemblyFormat(v);
  else AutoFormat(v);
  return v;
}

TDALine report_view::SplitLines(const std::string& text) {
  TDALine lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const bool remark = text.compare(start, 2, ">>") == 0;
    // Starts are 1-based, and a length of -1 takes a remark line out of the column search.
    // "ab\r\n>> x" gives {1, 2} and {5, -1}.
    lines.push_back({static_cast<int>(start) + 1, remark ? -1 : static_cast<int>(end - start)});
    if (end == text.size()) break;
    start = end + 2;
  }
  return lines;
}

// Returns the positions where all lines that reach them have the same separator, and blanks those
// separators in the text. For "ab  12" and "c   34" the result is {4}, strict or not: the strict
// search refuses position 3 because no text follows it, the loose one finds 3 and 4 and merges
// them.
std::vector<int> report_view::FindColumns(std::string& text, const TDALine& lines, bool strict) {
  std::vector<int> cuts;
  const TLineSpan* longest = nullptr;
  int withText = 0;
  for (const TLineSpan& l : lines) {
    if (l.len > 0) ++withText;
    // The longest line serves as the pattern, as it reaches all the columns; with equal lengths
    // the first one is kept.
    if (l.len >= 0 && (!longest || l.len > longest->len)) longest = &l;
  }
  if (!longest) return cuts;
  // Turns a position within a line into a reference into the text. The text must keep its length
  // meanwhile, or the line starts would no longer fit.
  const auto at = [&](const TLineSpan& l, int p) -> char& { return text[static_cast<size_t>(l.start + p - 2)]; };
  // The ends are left out: a cut needs text on both sides, and the test for ": " reads one
  // character ahead.
  for (int p = 2; p <= longest->len - 1; ++p) {
    const char c = at(*longest, p);
    if (!(c == ' ' || c == '=' || c == '|' || (c == ':' && at(*longest, p + 1) == ' '))) continue;
    bool same = true;
    int matches = 0;
    for (const TLineSpan& l : lines) {
      if (l.len < p) continue;  // shorter lines and ">>" lines do not vote
      if (at(l, p) != c) {
        same = false;
        break;
      }
      // A blank counts as evidence when text starts right after it, which is the look of a
      // column's left edge.
      if (c != ' ' || (p < l.len && at(l, p + 1) != ' ')) ++matches;
    }
    // Strict mode wants two such lines, so a chance gap in one line makes no column; with a single
    // line of text there is no second one to ask for.
    if (!same || !(!strict || withText == 1 || matches > 1)) continue;
    for (const TLineSpan& l : lines)
      if (l.len >= p) at(l, p) = ' ';
    // A run of neighbouring cuts is one gap and keeps its last position, where the next column
    // begins.
    if (!cuts.empty() && cuts.back() == p - 1) cuts.back() = p;
    else cuts.push_back(p);
  }
  return cuts;
}

TColumns report_view::SetColumns(const std::string& spec) {
  TColumns columns;
  const int count = CountItems(spec, '|');
  for (int i = 1; i <= count; ++i) {
    TColumn c;
    c.caption = ItemOfList(spec, i, '|');
    // The marks are read in this order, "^" before the blank, so "^ rel." gives upper case, format
    // 1 and the caption "rel.", while " ^rel." would keep its "^".
    if (StartsWith(c.caption, "^")) {
      c.upperCase = true;
      c.caption.erase(0, 1);
    }
    if (StartsWith(c.caption, " ")) {
      c.format = 1;
      c.caption.erase(0, 1);
    }
    columns.push_back(c);
  }
  return columns;
}

TItems report_view::SetItems(const std::string& text, const std::vector<int>& cuts, size_t columns) {
  TItems items;
  for (std::string line : TextLines(text)) {
    line = TrimRight(line);
    for (size_t c = 0; c < cuts.size() && c + 1 < columns; ++c)
      if (static_cast<size_t>(cuts[c]) <= line.size()) line[static_cast<size_t>(cuts[c]) - 1] = '\t';
    items.push_back({line, 0, false});
  }
  return items;
}

std::vector<std::string> report_view::SplitCreatorBlocks(const std::string& text) {
  const std::vector<std::string> lines = TextLines(text);
  std::vector<size_t> starts{0};
  for (size_t i = 1; i < lines.size(); ++i) {
    // Each thread's frames (and the creator's after them) were aligned on their own: a block
    // begins wherever remark lines (a title, a ">> created by" heading) follow frames.
    if (!IsRemarkLine(lines[i]) || IsRemarkLine(lines[i - 1])) continue;
    // The run of empty and ">>" lines that begins here must lead to a line with text.
    size_t j = i;
    while (j < lines.size() && IsRemarkLine(lines[j])) ++j;
    // Remarks that no frame follows stay at the end of the current block, so no block consists of
    // trailing remarks alone.
    if (j < lines.size()) starts.push_back(i);
  }
  std::vector<std::string> blocks;
  for (size_t b = 0; b < starts.size(); ++b) {
    const size_t end = b + 1 < starts.size() ? starts[b + 1] : lines.size();
    blocks.push_back(JoinLines(std::vector<std::string>(lines.begin() + static_cast<long>(starts[b]), lines.begin() + static_cast<long>(end))));
  }
  return blocks;
}

void ParseReportText(const std::string& bugReport, TReportFields& header, TReportFields& sections) {
  header.clear();
  sections.clear();
  std::vector<std::string> lines;
  // Accepts "\n" as well as "\r\n", unlike TextLines. Text that ends with a line break yields one
  // more empty line.
  for (size_t start = 0; start <= bugReport.size();) {
    size_t end = bugReport.find('\n', start);
    if (end == std::string::npos) end = bugReport.size();
    std::string line = bugReport.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  size_t i = 0;
  // The header ends at the first empty line; lines in it without a colon are skipped.
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    // The first colon separates, so a value such as "12:30" keeps its own.
    const size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    header.emplace_back(TrimBlanks(lines[i].substr(0, colon)), TrimBlanks(lines[i].substr(colon + 1)));
  }
  while (i < lines.size()) {
    for (; i < lines.size() && lines[i].empty(); ++i) {
    }
    if (i >= lines.size()) break;
    // The first line after the gap is the title whatever it says. Its final colon is dropped so
    // that the name matches those PrepareReportView compares with.
    std::string title = lines[i++];
    if (!title.empty() && title.back() == ':') title.pop_back();
    std::vector<std::string> content;
    // The report writes an empty line of a section as ".".
    for (; i < lines.size() && !lines[i].empty(); ++i) content.push_back(lines[i] == "." ? std::string() : lines[i]);
    // Joined with "\r\n" whatever the report used, because the formatters split at nothing else.
    sections.emplace_back(title, JoinLines(content));
  }
}
