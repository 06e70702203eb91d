#pragma once
// The report's tabs as tables: which tabs a report has, what text each shows, and how that text
// becomes columns and rows (detected from its fixed-width layout), or stays plain text when no
// table can be found. No windows here: the exception box draws what these routines prepare.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using TReportFields = std::vector<std::pair<std::string, std::string>>;  // (name, content), in order

struct TColumn {
  std::string caption;
  int format = 0;  // 0 left-aligned, 1 right-aligned, 2 centred
  bool upperCase = false;
};
using TColumns = std::vector<TColumn>;

struct TItem {
  std::string captions;    // the cells joined by the separator, or a whole remark line
  uint32_t forceColor = 0;  // a Windows colour value (red in the low byte); 0 = the column stripes
  bool title = false;       // a heading row
};
using TItems = std::vector<TItem>;

struct TLineSpan {
  int start = 0;  // 1-based position in the text
  int len = 0;    // -1 for a line that begins with ">>"
};
using TDALine = std::vector<TLineSpan>;

constexpr uint32_t kRowWhite = 0xFFFFFF;
constexpr uint32_t kRowBlue = 0xFFF8F0;
constexpr uint32_t kRowRed = 0xF4F4FF;
constexpr uint32_t kRowCrash = 0xD0D0FF;
constexpr const char* kNoBreakSpace = "\xC2\xA0";

// What one tab shows: a table (columns and rows) or, without either, the text in an edit control.
struct TReportView {
  std::string text;
  bool monospaced = false;
  bool headers = true;
  char separator = '\t';
  TColumns columns;
  TItems items;
  bool IsTable() const { return !columns.empty() && !items.empty(); }
  // A row's cells, trimmed, "&" kept as it is; upper-cased for upper-case columns.
  std::vector<std::string> Cells(const TItem& item) const;
};

// A leak report's first header field is "allocation number".
bool IsLeakReport(const TReportFields& header);
// The tab captions of a report: "general" and "call stack(s)", then every further section.
std::vector<std::string> ReportTabCaptions(const TReportFields& header, const TReportFields& sections);
// The text of content index t (the selected tab, plus 1 for a leak report) and the name of the
// section it comes from ("" for the general and call-stack tabs).
std::string ReportTabText(int t, const TReportFields& header, const TReportFields& sections, std::string* sectionName);
// Prepares content index t's text as a table where one can be found.
TReportView PrepareReportView(int t, const std::string& sectionName, const std::string& text);

// The formatting routines (positions 1-based, as in the texts), in their own namespace: other
// floors have routines of these names.
namespace report_view {
TDALine SplitLines(const std::string& text);
// Cut positions of the columns that every line shares; their separator characters become blanks.
std::vector<int> FindColumns(std::string& text, const TDALine& lines, bool strict);
TColumns SetColumns(const std::string& spec);
TItems SetItems(const std::string& text, const std::vector<int>& cuts, size_t columns);
// A call-stack text cut into the blocks that were aligned on their own: before each run of remark
// lines that follows frames (a thread's title, a ">> created by" heading).
std::vector<std::string> SplitCreatorBlocks(const std::string& text);
}  // namespace report_view

// The report's header fields and sections read back from its text.
void ParseReportText(const std::string& bugReport, TReportFields& header, TReportFields& sections);
