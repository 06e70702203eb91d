// The report's tabs and the tables their texts become: captions, contents, column detection and
// the formats of the sections.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

#include "crashreport/BugReportFile.h"
#include "crashreport/ExceptionRouting.h"
#include "crashreport/LibraryStart.h"
#include "crashreport/ThreadNames.h"
#include "platform/ThreadFrame.h"
#include "reportui/ReportListView.h"
#include "support/ChildMode.h"
#include "support/TempDir.h"

using namespace report_view;

namespace {

std::vector<std::string> Row(const TReportView& v, size_t i) { return v.Cells(v.items.at(i)); }

std::vector<std::string> Captions(const TReportView& v) {
  std::vector<std::string> out;
  for (const TColumn& c : v.columns) out.push_back(c.caption);
  return out;
}

}  // namespace

TEST(ReportTabs, CaptionsFollowTheHeaderAndTheSections) {
  const TReportFields header{{"date/time", "2026-12-15"}, {"exception class", "EAccessViolation"}};
  const TReportFields threads{{"main thread ($1f2)", "a"}, {"DX_Timer ($20a)", "b"}, {"modules", "m"},
                              {"cpu registers", "r"},      {"disassembling", "d"},  {"processes", "p"}};
  EXPECT_EQ(ReportTabCaptions(header, threads),
            (std::vector<std::string>{"general", "call stacks", "modules", "cpu regs", "disasm", "processes"}));
  EXPECT_EQ(ReportTabCaptions(header, {{"main thread ($1f2)", "a"}, {"stack dump", "s"}}),
            (std::vector<std::string>{"general", "call stack", "stack dump"}));
  // A leak report has no general tab: its first tab is the call stack or the memory dump.
  const TReportFields leak{{"allocation number", "12"}, {"size", "4"}};
  EXPECT_EQ(ReportTabCaptions(leak, {{"call stack", "x"}}), (std::vector<std::string>{"call stack"}));
  EXPECT_EQ(ReportTabCaptions(leak, {{"memory dump", "x"}, {"modules", "m"}}),
            (std::vector<std::string>{"memory dump", "modules"}));

  // The texts: the header as name-tab-value lines, the threads as one text, then each section.
  std::string name;
  EXPECT_EQ(ReportTabText(0, header, threads, &name), "date/time\t2026-12-15\r\nexception class\tEAccessViolation");
  EXPECT_EQ(ReportTabText(1, header, threads, &name), ">> main thread ($1f2)\r\na\r\n\r\n>> DX_Timer ($20a)\r\nb");
  EXPECT_EQ(ReportTabText(2, header, threads, &name), "m");
  EXPECT_EQ(name, "modules");
  EXPECT_EQ(ReportTabText(5, header, threads, &name), "p");
  EXPECT_EQ(ReportTabText(6, header, threads, &name), "");
  // A leak report's content index is its tab + 1: the first tab shows its first section.
  EXPECT_EQ(ReportTabText(1, leak, {{"memory dump", "x"}, {"modules", "m"}}, &name), "x");
  EXPECT_EQ(name, "memory dump");
  EXPECT_EQ(PrepareReportView(1, name, "00401000  41 42").columns.size(), 3u);  // the dump's columns
}

TEST(ReportTabs, TheReportTextIsReadBackIntoFieldsAndSections) {
  TReportFields header, sections;
  ParseReportText("date/time          : 2026-12-15, 01:02:03\r\nexception class    : E\r\n\r\n"
                  "main thread ($1f2):\r\nline 1\r\n.\r\nline 3\r\n\r\nmodules:\r\nm\r\n",
                  header, sections);
  ASSERT_EQ(header.size(), 2u);
  EXPECT_EQ(header[0], (std::pair<std::string, std::string>{"date/time", "2026-12-15, 01:02:03"}));
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0], (std::pair<std::string, std::string>{"main thread ($1f2)", "line 1\r\n\r\nline 3"}));
  EXPECT_EQ(sections[1].first, "modules");
}

TEST(ReportColumns, FindColumnsCutsWhereEveryLineSharesASeparator) {
  struct Case {
    const char* text;
    bool strict;
    std::vector<int> cuts;
    const char* after;  // the text with the separators blanked
  } cases[] = {
      {"eax = 1\r\nebx = 22", true, {6}, "eax   1\r\nebx   22"},  // " = " is one cut, at its last blank
      {"a|bb|c\r\nd|ee|f", true, {2, 5}, "a bb c\r\nd ee f"},
      {"name: x\r\nsize: yy", true, {6}, "name  x\r\nsize  yy"},
      {"ab cd\r\nef gh", true, {3}, "ab cd\r\nef gh"},
      {"ab cd\r\nefghij", true, {}, "ab cd\r\nefghij"},  // the longest line has no blank: no cut
      {"one two", true, {4}, "one two"},                  // a single line with text always cuts
      {"ab  cd\r\nef  gh", true, {4}, "ab  cd\r\nef  gh"},  // a blank before a blank does not count
      {">> title\r\nab cd\r\nef gh", true, {3}, ">> title\r\nab cd\r\nef gh"},  // remarks never vote
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(FindColumns(text, SplitLines(text), c.strict), c.cuts) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
  // Strict needs two lines whose blank is followed by text at that place; loose takes any.
  std::string a = "ab cd\r\nef  \r\ngh";
  EXPECT_EQ(FindColumns(a, SplitLines(a), true), std::vector<int>{});
  a = "ab cd\r\nef  \r\ngh";
  EXPECT_EQ(FindColumns(a, SplitLines(a), false), std::vector<int>{3});
  const TDALine lines = SplitLines("ab\r\n>> x\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].start, 5);
  EXPECT_EQ(lines[1].len, -1);
  EXPECT_EQ(lines[2].len, 0);
}

TEST(ReportColumns, ColumnSpecsAndRows) {
  const TColumns c = SetColumns("^handle|file name| version");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_TRUE(c[0].upperCase);
  EXPECT_EQ(c[0].caption, "handle");
  EXPECT_EQ(c[2].format, 1);
  EXPECT_EQ(c[2].caption, "version");
  TReportView v;
  v.columns = c;
  v.items = SetItems("00400000 cardhall 7.33   \r\n7f00 li", {9, 18}, 3);
  EXPECT_EQ(v.items[0].captions, "00400000\tcardhall\t7.33");
  EXPECT_EQ(Row(v, 1), (std::vector<std::string>{"7F00 LI", "", ""}));  // the cuts lie beyond it
}

TEST(ReportFormats, ModulesProcessesAndRegisters) {
  const std::string modules = "00400000 cardhall   7.33.0.0 /opt/cardhall/cardhall\r\n"
                              "7f001000 libc.so.6  2.36     /lib/libc.so.6";
  TReportView v = PrepareReportView(2, "modules", modules);
  ASSERT_TRUE(v.IsTable());
  EXPECT_EQ(Captions(v), (std::vector<std::string>{"handle", "file name", "version", "path"}));
  EXPECT_EQ(Row(v, 1), (std::vector<std::string>{"7F001000", "libc.so.6", "2.36", "/lib/libc.so.6"}));
  // Lines that share no separator still get the four columns, the whole line in the first.
  v = PrepareReportView(2, "modules", "abc def\r\nghijklm n");
  ASSERT_TRUE(v.IsTable());
  EXPECT_EQ(v.columns.size(), 4u);
  EXPECT_EQ(Row(v, 0)[0], "ABC DEF");

  // Processes: the number of columns found names them; too few or too many stay plain text.
  v = PrepareReportView(3, "processes", "12  cardhall 1 normal /opt/c\r\n345 bash     2 high   /bin/bash");
  ASSERT_TRUE(v.IsTable());
  EXPECT_EQ(Captions(v), (std::vector<std::string>{"id", "file name", "session", "priority", "path"}));
  EXPECT_FALSE(PrepareReportView(3, "processes", "12 cardhall /opt/c\r\n34 bashxxxx /bin/b").IsTable());
  EXPECT_FALSE(PrepareReportView(3, "processes", "1 a b c d e f g h\r\n2 i j k l m n o p").IsTable());

  v = PrepareReportView(3, "cpu registers", "rax = 0000000000000001\r\nrbx = 00000000deadbeef");
  ASSERT_TRUE(v.IsTable());
  EXPECT_TRUE(v.monospaced);
  EXPECT_EQ(Row(v, 1), (std::vector<std::string>{"rbx", "00000000deadbeef"}));
}

TEST(ReportFormats, DumpsAndDisassembly) {
  // The dump's cuts follow the address width: 10 and 61 for 8 digits.
  std::string row8 = "0012ff00  41 42 43 44 45 46 47 48 - 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP";
  TReportView v = PrepareReportView(3, "stack dump", row8);
  EXPECT_EQ(Row(v, 0), (std::vector<std::string>{"0012ff00", "41 42 43 44 45 46 47 48 - 49 4a 4b 4c 4d 4e 4f 50",
                                                 "ABCDEFGHIJKLMNOP"}));
  v = PrepareReportView(3, "stack dump", "00007ffc0012ff00" + row8.substr(8));
  EXPECT_EQ(Row(v, 0)[0], "00007ffc0012ff00");
  EXPECT_EQ(Row(v, 0)[2], "ABCDEFGHIJKLMNOP");

  // The listing: address, line, code and comments; the ">" row is the crash, tinted.
  const std::string listing = "00401000 0012   push rbp              ; entry\r\n"
                              "00401001 0013 > mov eax, [0]\r\n"
                              "00401006        ; " + std::string(54, '-');
  v = PrepareReportView(4, "disassembling", listing);
  ASSERT_TRUE(v.IsTable());
  EXPECT_EQ(Captions(v), (std::vector<std::string>{"address", "line", "asm code", "comments"}));
  EXPECT_EQ(Row(v, 0), (std::vector<std::string>{"00401000", "0012", "\xC2\xA0 push rbp", "; entry"}));
  EXPECT_EQ(v.items[0].forceColor, 0u);
  EXPECT_EQ(v.items[1].forceColor, kRowCrash);
  EXPECT_EQ(Row(v, 1)[2], "\xC2\xA0 mov eax, [0]");
  EXPECT_EQ(v.items[2].captions.find("; --"), v.items[2].captions.size() - 28);  // 28 dashes fewer
}

TEST(ReportFormats, CallStacksGetTheirColumnsPerCreatorBlock) {
  const std::string text = ">> main thread ($1f2)\r\n"
                           "00000000004011a0 +010 cardhall main.cpp   12 Run\r\n"
                           "00000000004011f0 +0a8 cardhall table.cpp 140 Deal\r\n"
                           ">> created by thread ($20a)\r\n"
                           "0000000000401300 cardhall pool.cpp 77 Start\r\n"
                           "0000000000401350 cardhall run.cpp  81 Loop";
  const std::vector<std::string> blocks = SplitCreatorBlocks(text);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].rfind(">> created by", 0), 0u);
  const TReportView v = PrepareReportView(1, "", text);
  ASSERT_TRUE(v.IsTable());
  EXPECT_EQ(Captions(v), (std::vector<std::string>{"address", "rel.", "module", "unit", "line", "function"}));
  EXPECT_EQ(v.columns[4].format, 1);
  ASSERT_EQ(v.items.size(), 6u);
  EXPECT_TRUE(v.items[0].title);
  EXPECT_EQ(v.items[0].forceColor, kRowWhite);
  EXPECT_EQ(Row(v, 0), std::vector<std::string>{">>"});
  EXPECT_EQ(Row(v, 2), (std::vector<std::string>{"00000000004011F0", "+0A8", "cardhall", "table.cpp", "140", "Deal"}));
  EXPECT_FALSE(v.items[3].title);  // a creator line right after the frames
  // The second block has no relative addresses: its column stays empty.
  EXPECT_EQ(Row(v, 4), (std::vector<std::string>{"0000000000401300", "", "cardhall", "pool.cpp", "77", "Start"}));
  // An internal error's first line is no title.
  EXPECT_FALSE(PrepareReportView(1, "", ">> internal error\r\n00401000 x").items.at(0).title);
}

TEST(ReportFormats, OtherSectionsAreTablesOnlyWhenTheirLinesAreShort) {
  // "^" asks for headers from the first row.
  TReportView v = PrepareReportView(5, "plugins", "^name\t^ count\r\ntables\t3\r\nlobby\t1");
  ASSERT_TRUE(v.IsTable());
  EXPECT_TRUE(v.headers);
  ASSERT_EQ(v.columns.size(), 2u);
  EXPECT_EQ(v.columns[1].caption, "count");
  EXPECT_EQ(v.columns[1].format, 1);
  EXPECT_EQ(v.items.size(), 2u);
  // A diff-like text is monospaced, one column, rows tinted by their sign.
  v = PrepareReportView(5, "changes", "!first\r\n+ added\r\n- removed");
  ASSERT_TRUE(v.IsTable());
  EXPECT_TRUE(v.monospaced);
  EXPECT_FALSE(v.headers);
  EXPECT_EQ(v.items[0].captions, "first");
  EXPECT_EQ(v.items[0].forceColor, kRowRed);
  EXPECT_EQ(v.items[1].forceColor, kRowBlue);
  // Long lines, or one line, stay text.
  EXPECT_FALSE(PrepareReportView(5, "notes", std::string(100, 'x') + "\r\nshort").IsTable());
  EXPECT_FALSE(PrepareReportView(5, "notes", "one line").IsTable());
  // A placeholder is never a call stack, even on the call-stack tab.
  EXPECT_FALSE(PrepareReportView(1, "", ">> will be calculated soon").IsTable());
}

namespace {

// A fault in a named worker of a child process that the library reports: a real report.
__attribute__((noinline)) void FaultForTheTabs() { asm volatile("xor %%eax, %%eax\n\tmovl $1, (%%rax)" ::: "rax", "memory"); }

int ReportAFault(const std::vector<std::string>& args) {
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  SetBugReportFile(args.at(0));
  InstallExceptionLibrary();
  std::thread worker = platform::FramedThread([] {
    AssignThreadName(CurrentThreadId(), "DX_Tabs");
    FaultForTheTabs();
  });
  worker.join();
  return 0;
}
ChildModeRegistration g_reportAFault("report-a-fault", &ReportAFault);

bool IsHex(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

TEST(ReportFormats, TheCallStackTabOfARealFaultReportIsSplitIntoItsColumns) {
  TempDir dir;
  setenv("ASAN_OPTIONS", "handle_segv=0:detect_leaks=0", 1);
  ChildProcess child = StartChildMode("report-a-fault", {dir.Path("bugreport.txt")}, dir.Path("stderr.txt"));
  ASSERT_EQ(WaitChild(child, 60000), 128 + SIGSEGV);
  const std::string report = ReadFileBytes(dir.Path("bugreport.txt"));
  TReportFields header, sections;
  ParseReportText(report, header, sections);
  const TReportView v = PrepareReportView(1, "", ReportTabText(1, header, sections, nullptr));
  ASSERT_TRUE(v.IsTable()) << report;
  EXPECT_EQ(Captions(v), (std::vector<std::string>{"address", "rel.", "module", "unit", "line", "rel.", "function"}));
  size_t frames = 0, titles = 0, creators = 0;
  bool faultSeen = false;
  for (size_t i = 0; i < v.items.size(); ++i) {
    const TItem& item = v.items[i];
    if (item.forceColor == kRowWhite) {
      if (item.title) ++titles;
      if (item.captions.rfind(">> created by ", 0) == 0) ++creators;
      continue;
    }
    // Every frame: its address, offset and module in their own cells; a function, and its file
    // and line where the program has them.
    const std::vector<std::string> cells = Row(v, i);
    ASSERT_EQ(cells.size(), 7u) << item.captions;
    EXPECT_TRUE(cells[0].size() == 16 && IsHex(cells[0])) << item.captions;
    EXPECT_TRUE(cells[1].size() > 1 && cells[1][0] == '+' && IsHex(cells[1].substr(1))) << item.captions;
    EXPECT_FALSE(cells[2].empty()) << item.captions;
    EXPECT_EQ(cells[2].find(' '), std::string::npos) << item.captions;
    if (!cells[3].empty()) {
      EXPECT_NE(cells[3].find('.'), std::string::npos) << item.captions;  // a source file
      EXPECT_TRUE(!cells[4].empty() && std::all_of(cells[4].begin(), cells[4].end(), ::isdigit)) << item.captions;
    }
    if (cells[6].find("FaultForTheTabs") != std::string::npos) {
      faultSeen = true;
      EXPECT_EQ(cells[2], "test_reportui");
      EXPECT_EQ(cells[3], "reportui/ReportListViewTest.cpp");
    }
    ++frames;
  }
  EXPECT_TRUE(faultSeen) << report;
  // A title row per thread, and the threads that the exception library started show their creator.
  EXPECT_GE(titles, 2u);
  EXPECT_GE(creators, 1u);
  EXPECT_GT(frames, titles);
}

namespace {

// What a frame line of a report's call stack holds, read by its words: address, offset and module,
// then unit, line and distance from the function's line where it has them, then the function.
std::vector<std::string> FrameByWords(const std::string& line) {
  std::vector<std::pair<size_t, std::string>> words;  // (end in the line, word)
  for (size_t at = line.find_first_not_of(' '); at != std::string::npos; at = line.find_first_not_of(' ', at)) {
    const size_t end = std::min(line.find(' ', at), line.size());
    words.emplace_back(end, line.substr(at, end - at));
    at = end;
  }
  const auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  const auto number = [](const std::string& s) { return !s.empty() && std::all_of(s.begin(), s.end(), ::isdigit); };
  const auto rest = [&](size_t word) {
    if (word == 0 || word > words.size()) return std::string();
    const size_t from = line.find_first_not_of(' ', words[word - 1].first);
    return from == std::string::npos ? std::string() : line.substr(from);
  };
  std::vector<std::string> f{upper(words.at(0).second), upper(words.at(1).second), words.at(2).second, "", "", "", ""};
  if (words.size() >= 5 && number(words[4].second)) {
    f[3] = words[3].second;
    f[4] = words[4].second;
    const bool relative = words.size() >= 6 && (words[5].second[0] == '+' || words[5].second[0] == '-');
    if (relative) f[5] = words[5].second;
    f[6] = rest(relative ? 6 : 5);
  } else {
    f[6] = rest(3);
  }
  return f;
}

}  // namespace

// Reports this build wrote (a table's fault, a fault inside the C library and a signal sent from
// outside, all in the server; a frozen main thread), cut down to a few of their threads: every
// frame's row holds what its line of the report says, column by column, and the listing's rows
// their whole addresses.
TEST(ReportFormats, RealReportsRowsHoldWhatTheirLinesSay) {
  for (const char* name : {"table_fault", "libc_fault", "sent_signal", "freeze"}) {
    SCOPED_TRACE(name);
    const std::string report = ReadFileBytes(std::string(CARDHALL_SOURCE_DIR) + "/tests/reportui/reports/" + name + ".txt");
    ASSERT_FALSE(report.empty());
    TReportFields header, sections;
    ParseReportText(report, header, sections);
    const std::string stack = ReportTabText(1, header, sections, nullptr);
    const TReportView v = PrepareReportView(1, "", stack);
    ASSERT_TRUE(v.IsTable());
    EXPECT_EQ(Captions(v), (std::vector<std::string>{"address", "rel.", "module", "unit", "line", "rel.", "function"}));
    std::vector<std::string> lines;
    for (size_t at = 0; at <= stack.size();) {
      const size_t end = std::min(stack.find("\r\n", at), stack.size());
      lines.push_back(stack.substr(at, end - at));
      at = end + 2;
    }
    ASSERT_EQ(v.items.size(), lines.size());
    size_t frames = 0, withLines = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty() || lines[i].rfind(">>", 0) == 0) {
        EXPECT_EQ(v.items[i].forceColor, kRowWhite) << lines[i];
        continue;
      }
      EXPECT_EQ(Row(v, i), FrameByWords(lines[i])) << lines[i];
      ++frames;
      if (!Row(v, i)[4].empty()) ++withLines;
    }
    EXPECT_GT(withLines, 3u);
    EXPECT_GT(frames, withLines);  // the C library's frames have no lines

    std::string listingName;
    int t = 2;
    for (; t < 10 && listingName != "disassembling"; ++t) ReportTabText(t, header, sections, &listingName);
    if (listingName != "disassembling") continue;  // a freeze has no listing
    const std::string listing = ReportTabText(t - 1, header, sections, &listingName);
    const TReportView d = PrepareReportView(t - 1, listingName, listing);
    ASSERT_TRUE(d.IsTable());
    size_t crash = 0, at = 0;
    for (const TItem& item : d.items) {
      const size_t end = std::min(listing.find("\r\n", at), listing.size());
      const std::string line = listing.substr(at, end - at);
      at = end + 2;
      const std::string first = line.substr(0, line.find(' '));
      EXPECT_EQ(d.Cells(item)[0], first) << line;
      EXPECT_TRUE(first == "[...]" || (first.size() == 16 && IsHex(first))) << line;
      if (item.forceColor == kRowCrash) ++crash;
    }
    EXPECT_EQ(crash, 1u) << listing;
  }
}

// The short report (the one a fault writes without memory when its report cannot be made; this
// one of a fault inside the loader's lock whose handling thread faulted too) has no aligned
// columns: each frame's row holds its address, the offset in its function, its module and its
// function, as the line says, and nothing under unit or line; its modules tab splits each line into
// the load address, the file name and the path.
TEST(ReportFormats, TheShortReportsRowsHoldWhatItsLinesSay) {
  const std::string report = ReadFileBytes(std::string(CARDHALL_SOURCE_DIR) + "/tests/reportui/reports/short_report.txt");
  ASSERT_FALSE(report.empty());
  TReportFields header, sections;
  ParseReportText(report, header, sections);
  const TReportView v = PrepareReportView(1, "", ReportTabText(1, header, sections, nullptr));
  ASSERT_TRUE(v.IsTable());
  EXPECT_EQ(Captions(v), (std::vector<std::string>{"address", "rel.", "module", "function"}));
  const std::vector<std::vector<std::string>> expected = {
      {"00007FD0EFBE8E70", "+0", "libcardhall_fault_shim.so", "FaultAtEntry"},
      {"00007FD0EC96D53D", "+18D", "libc.so.6", "dl_iterate_phdr"},
      {"00007FD0EFBE9043", "+13", "libcardhall_fault_shim.so", "FaultInsideLoaderLock"},
      {"000055872DDDB445", "+B5", "test_crashreport", "_ZN12_GLOBAL__N_18CallShimEPKc"},
  };
  // The thread's title and the remark first.
  ASSERT_GT(v.items.size(), expected.size() + 2);
  EXPECT_TRUE(v.items[0].title);
  EXPECT_EQ(v.items[1].forceColor, kRowWhite);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Row(v, i + 2), expected[i]) << v.items[i + 2].captions;
  for (size_t i = 2; i < v.items.size(); ++i) {
    const std::vector<std::string> cells = Row(v, i);
    ASSERT_EQ(cells.size(), 4u) << v.items[i].captions;
    EXPECT_NE(cells[3], "") << v.items[i].captions;
  }

  std::string name;
  int t = 2;
  for (; t < 10 && name != "modules"; ++t) ReportTabText(t, header, sections, &name);
  ASSERT_EQ(name, "modules");
  const TReportView m = PrepareReportView(t - 1, name, ReportTabText(t - 1, header, sections, &name));
  ASSERT_TRUE(m.IsTable());
  EXPECT_EQ(Captions(m), (std::vector<std::string>{"handle", "file name", "version", "path"}));
  const auto shim = std::find_if(m.items.begin(), m.items.end(), [&](const TItem& item) {
    return m.Cells(item)[1] == "libcardhall_fault_shim.so";
  });
  ASSERT_NE(shim, m.items.end());
  EXPECT_EQ(m.Cells(*shim)[3], "/src/cardhall/build/asan/tests/libcardhall_fault_shim.so");
}
