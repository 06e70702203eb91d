#include "accounts/HeldEventLines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "log/TLogData.h"

namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// How much of the run of lines the file holds as it is, at the offset: the bytes up to the end of
// the last whole line that stands there (a full disk may have taken a run only in part).
size_t FileHolds(const std::string& path, uint64_t offset, std::string_view run) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  std::string got(run.size(), '\0');
  size_t done = 0;
  while (done < got.size()) {
    const ssize_t n = ::pread(fd.Get(), got.data() + done, got.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  size_t same = 0;
  while (same < done && got[same] == run[same]) ++same;
  const size_t lineEnd = run.rfind('\n', same == 0 ? 0 : same - 1);
  return same == 0 || lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
}

// "time|event|description": each undone line logged again in its own category.
void ReportUndone(std::string_view run) {
  for (size_t at = 0; at < run.size();) {
    size_t end = run.find("\r\n", at);
    if (end == std::string_view::npos) end = run.size();
    const std::string_view line = run.substr(at, end - at);
    at = end + 2;
    const size_t bar1 = line.find('|');
    const size_t bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos) continue;
    LogEvent(std::string(line.substr(bar1 + 1, bar2 - bar1 - 1)),
             "Undone by the restart: " + std::string(line.substr(bar2 + 1)) + " (" +
                 std::string(line.substr(0, bar1)) + ")");
  }
}

}  // namespace

void HeldEventLines::Open(const std::string& folder, uint64_t storedPass) {
  Close();
  path_ = folder + kFileName;
  uint64_t noted = 0;
  {
    platform::UniqueFd old(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text = old ? ReadAll(old.Get()) : std::string();
    size_t at = text.find('\n');
    // "EventLogPass <pass> <length of the notes that follow>"
    const std::vector<std::string> header =
        SplitText(at == std::string::npos ? std::string() : text.substr(0, at), " ");
    if (header.size() == 3 && header[0] == kPassRow) {
      noted = static_cast<uint64_t>(std::max<int64_t>(TextToInt64(header[1], 0), 0));
      const int64_t length = TextToInt64(header[2], -1);
      if (length >= 0 && at + 1 + static_cast<size_t>(length) <= text.size()) text.resize(at + 1 + static_cast<size_t>(length));
    }
    // The runs of a pass Accounts.db does not hold, as far as the notes are whole.
    while (noted > storedPass && at != std::string::npos && at + 1 < text.size()) {
      const size_t lineEnd = text.find('\n', at + 1);
      if (lineEnd == std::string::npos) break;
      const std::vector<std::string> fields = SplitText(text.substr(at + 1, lineEnd - at - 1), " ");
      if (fields.size() != 3) break;
      const int64_t offset = TextToInt64(fields[1], -1), length = TextToInt64(fields[2], -1);
      if (offset < 0 || length < 0 || lineEnd + 1 + static_cast<size_t>(length) > text.size()) break;
      const std::string_view run = std::string_view(text).substr(lineEnd + 1, static_cast<size_t>(length));
      // Only what reached the log: a run noted but not written left nothing to undo there, one
      // written in part (a full disk) its whole lines.
      if (fields[0].find('/') == std::string::npos)
        ReportUndone(run.substr(0, FileHolds(folder + "Logs/" + fields[0], static_cast<uint64_t>(offset), run)));
      at = lineEnd + static_cast<size_t>(length);
    }
  }
  pass_ = std::max(noted, storedPass);
  runs_.clear();
  complained_ = false;
  // The notes are dealt with: a new file for this run's.
  fd_.Reset(::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd_) LogError("Accounts.db: " + path_ + " cannot be written (" + std::strerror(errno) +
                     "); a kill before a commit may leave event lines of changes it undid without a word");
}

uint64_t HeldEventLines::Write(std::string_view lines, size_t& taken) {
  TLogData* log = LogData;
  taken = lines.size();
  if (!log || lines.empty()) return 0;
  ++pass_;
  int failed = 0;
  taken = log->WriteHeldEvents(lines, [&](const std::string& name, uint64_t offset, std::string_view run) {
    const size_t before = runs_.size();
    runs_ += name + " " + std::to_string(offset) + " " + std::to_string(run.size()) + "\n";
    runs_.append(run);
    if (Note()) return true;
    if (failed == 0) failed = errno ? errno : EIO;
    // Not noted, so not written: the notes as they were (they fit where they stood).
    runs_.resize(before);
    Note();
    return false;
  });
  // Said after the log let go of its lock.
  if (failed != 0 && !complained_)
    LogError("Accounts.db: " + path_ + " cannot be written (" + std::strerror(failed) +
             "); event lines wait until the changes they record are stored");
  complained_ = complained_ || failed != 0;
  return pass_;
}

bool HeldEventLines::Note() {
  if (!fd_) return true;  // said when it could not be opened
  // Written over the file's start and never cut: the header says how much of it counts, so the
  // file's size changes only when the notes outgrow it (a cut is a change of the file's size,
  // which the next commit's sync would have to carry).
  const std::string text =
      std::string(kPassRow) + " " + std::to_string(pass_) + " " + std::to_string(runs_.size()) + "\n" + runs_;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd_.Get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void HeldEventLines::Stored() { runs_.clear(); }

void HeldEventLines::Close() {
  fd_.Reset();
  runs_.clear();
}
