#include "crashreport/BugReportFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "crashreport/ProcessTools.h"
#include "crashreport/TIZEException.h"
#include "crashreport/TIZESettings.h"
#include "crashreport/TextTools.h"
#include "platform/Folders.h"
#include "platform/ShellFolders.h"

namespace {

const std::string kReportStart = "\r\ndate/time";

std::mutex g_fallbackLock;
std::string& FallbackFolder() {
  static auto* folder = new std::string;
  return *folder;
}

// The file opened for this writer alone, or -1 with the reason in error.
int OpenReportFile(const std::string& path, int& error) {
  errno = 0;
  if (!ForceFolder(path)) {
    error = errno ? errno : EACCES;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  // A second writer fails rather than interleaves.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  error = 0;
  return fd;
}

// errno after a failed read, 0 when the whole file was read.
int ReadReportFile(int fd, std::string& out) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return errno;
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Writes data from byte `from` on, at the same place of the file: errno after a failed write, 0
// when all was written.
int WriteReportFile(int fd, const std::string& data, size_t from) {
  size_t done = from;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The duplicate key of a report: 9, 20 or all 31 characters of its checksums, or "" for none.
std::string DuplicateKey(const std::string& report, TIZESettings& settings) {
  const std::string crc = ReportHeaderValue(report, "callstack crc");
  if (crc.size() != 31) return std::string();  // not complete yet
  const bool exception = !ReportHeaderValue(report, "exception class").empty();
  if (!(exception ? settings.GetNoDupExcepts() : settings.GetNoDupFreezes())) return std::string();
  switch (exception ? settings.GetDupExceptDef() : settings.GetDupFreezeDef()) {
    case ddExceptAddrIdentical: return crc.substr(0, 9);
    case ddCrashStackIdentical: return crc.substr(0, 20);
    default: return crc;
  }
}

bool SameReportOrigin(const std::string& older, const std::string& report) {
  for (const char* field : {"executable", "current module", "exception class", "version"})
    if (!SameHeaderValue(older, report, field)) return false;
  if (ReportHeaderValue(older, "version").empty())
    for (const char* field : {"exec. date/time", "module date/time"})
      if (!SameHeaderValue(older, report, field)) return false;
  return true;
}

// Folds the newest older report of the same key into the new one and removes it from the file.
void FoldDuplicate(std::string& file, std::string& report, const std::string& key) {
  const std::string needle = ": " + key;
  size_t from = file.size();
  while (from > 0) {
    const size_t match = file.rfind(needle, from - 1);
    if (match == std::string::npos) return;
    from = match;
    size_t begin;
    if (const size_t before = file.rfind(kReportStart, match); before != std::string::npos) {
      begin = before + 2;
    } else if (StartsWith(file, "date/time")) {
      begin = 0;
    } else {
      continue;  // no report start: this match is not a report's
    }
    const size_t next = file.find(kReportStart, match);
    const size_t end = next == std::string::npos ? file.size() : next + 2;
    const std::string older = file.substr(begin, end - begin);
    if (!SameReportOrigin(older, report)) continue;
    const std::string counted = ReportHeaderValue(older, "count");
    const int64_t count = counted.empty() ? 1 : ParseInt(false, counted);
    InsertHeaderLine(report, "count", "callstack crc", std::to_string(count + 1));
    file.erase(begin, end - begin);
    return;
  }
}

// Drops the oldest reports until what is kept is below three quarters of the limit.
void TrimOldest(std::string& file, size_t limit) {
  const size_t keep = limit - limit / 4;
  size_t at = 1;
  for (;;) {
    const size_t next = file.find(kReportStart, at);
    if (next == std::string::npos) return;  // one report larger than the rest: nothing goes
    if (file.size() - next < keep) {
      file.erase(0, next + 2);
      return;
    }
    at = next + 1;
  }
}

// Where the reports that lie wholly before a byte of the file end (the start of the report that
// holds the byte).
size_t WholeReportsBefore(const std::string& file, size_t at) {
  if (at < 2) return 0;
  const size_t start = file.rfind(kReportStart, at - 2);
  return start == std::string::npos ? 0 : start + 2;
}

// Writes the report into the open file: appended (an older report of the same checksums folded
// into it, the oldest dropped at the size limit), or in place of what it held. Only the bytes that
// change are written. When a write fails (a full disk), the file gets its old bytes and size back,
// or, when even that fails, keeps only the reports before the first changed byte: it never holds
// a part of a report. errno of the failure, 0 on success.
int PutReport(int fd, const std::string& bugReport, TIZESettings& settings) {
  std::string original;
  if (const int error = ReadReportFile(fd, original)) return error;
  std::string report = bugReport;
  std::string file;
  if (settings.GetAppendBugReports()) {
    file = original;
    const std::string key = file.empty() ? std::string() : DuplicateKey(report, settings);
    if (!key.empty()) FoldDuplicate(file, report, key);
    const int32_t limit = settings.GetBugReportFileSize();
    if (limit > 0 && static_cast<size_t>(limit) < file.size()) TrimOldest(file, static_cast<size_t>(limit));
  }
  const std::string whole = file + report + "\r\n\r\n";
  const size_t common = std::min(original.size(), whole.size());
  size_t same = 0;
  while (same < common && original[same] == whole[same]) ++same;
  int error = WriteReportFile(fd, whole, same);
  if (!error && whole.size() < original.size() && ::ftruncate(fd, static_cast<off_t>(whole.size())) != 0) error = errno;
  if (!error) return 0;
  if (WriteReportFile(fd, original, same) != 0 || ::ftruncate(fd, static_cast<off_t>(original.size())) != 0)
    (void)!::ftruncate(fd, static_cast<off_t>(WholeReportsBefore(original, same)));
  return error;
}

}  // namespace

void SetBugReportFallbackFolder(const std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(g_fallbackLock);
    FallbackFolder() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  }
  RememberReportFiles();
}

std::string BugReportFallbackFolder() {
  std::lock_guard<std::mutex> lock(g_fallbackLock);
  return FallbackFolder();
}

bool WriteBugReportToFile(const std::string& fileName, const std::string& bugReport, TIZESettings& settings,
                          bool autoSave, std::string* writtenTo, std::string* failure) {
  if (bugReport.empty()) return false;
  const std::string configured = settings.GetBugReportFile();
  // Without a dialog here, a save that is not automatic goes to the configured file too.
  std::vector<std::string> candidates{fileName.empty() ? AbsolutePath(configured) : fileName};
  if (fileName.empty() && configured.find('/') == std::string::npos) {
    // The program's folder cannot take it (a service installed in a system folder, a full disk):
    // the service's own data folder, else the user's application data.
    std::string fallback;
    {
      std::lock_guard<std::mutex> lock(g_fallbackLock);
      fallback = FallbackFolder();
    }
    if (!fallback.empty()) candidates.push_back(fallback + configured);
    std::string appData = "%userappdata%/" + StripExt(FileNameOnly(platform::ExecutablePath())) + "/" + configured;
    appData = ExpandMessageVars(appData, "%exceptClass%", "%errorDetails%", "%bugReport%", "%exceptMsg%");
    ReplaceText(appData, ":", ".", false);
    candidates.push_back(appData);
  }
  std::string failures;
  for (const std::string& candidate : candidates) {
    int error = 0;
    const int fd = OpenReportFile(candidate, error);
    if (fd >= 0) {
      error = PutReport(fd, bugReport, settings);
      ::close(fd);
    }
    if (error == 0) {
      if (writtenTo) *writtenTo = candidate;
      if (fileName.empty() && autoSave)
        if (auto* exception = dynamic_cast<TIZEException*>(&settings)) exception->SetMailWasSaved(true);
      return true;
    }
    failures += (failures.empty() ? "to " : ", nor to ") + candidate + " (" + std::strerror(error) + ")";
  }
  if (writtenTo) *writtenTo = candidates.front();
  if (failure) *failure = failures;
  return false;
}

std::string ReportHeaderValue(const std::string& report, const std::string& field) {
  const size_t at = report.find("\r\n" + field);
  if (at == std::string::npos) return std::string();
  const size_t start = at + 2;
  size_t end = report.find("\r\n", start);
  if (end == std::string::npos) end = report.size();
  const std::string line = report.substr(start, end - start);
  const size_t colon = line.find(':');
  return colon == std::string::npos ? std::string() : TrimBlanks(line.substr(colon + 1));
}

std::string ReportSectionText(const std::string& report, const std::string& section) {
  const size_t at = report.find("\r\n\r\n" + section + ":");
  if (at == std::string::npos) return std::string();
  const size_t start = at + 4 + section.size() + 1;
  const size_t end = report.find("\r\n\r\n", start);
  return report.substr(start, (end == std::string::npos ? report.size() : end) - start);
}

void InsertHeaderLine(std::string& report, const std::string& field, const std::string& afterField,
                      const std::string& value) {
  const size_t at = report.find("\r\n" + afterField);
  if (at == std::string::npos) return;
  const size_t lineStart = at + 2;
  size_t lineEnd = report.find("\r\n", lineStart);
  if (lineEnd == std::string::npos) lineEnd = report.size();
  const size_t colon = report.find(':', lineStart + field.size());
  if (colon == std::string::npos || colon >= lineEnd) return;
  std::string label = field;
  const size_t width = colon - lineStart;
  if (label.size() < width) label.append(width - label.size(), ' ');
  report.insert(lineEnd, "\r\n" + label + ": " + value);
}

bool SameHeaderValue(const std::string& report1, const std::string& report2, const std::string& field) {
  return ReportHeaderValue(report1, field) == ReportHeaderValue(report2, field);
}

bool ForceFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  return platform::MakeFolders(folder, 0755).empty();
}
