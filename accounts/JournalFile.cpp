/*
 * Keeps records in an append-only text file as groups that can be checked one by one. Append
 * escapes the values, puts a line count and a checksum before each group, and syncs; a failed
 * write or file sync cuts the file back to its former length. Read verifies a group completely
 * before handing out its records and stops at the first one that does not hold.
 */
#include "accounts/JournalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/Crc32.h"
#include "base/TextHelpers.h"
#include "platform/ReadFile.h"
#include "platform/UniqueFd.h"

namespace {

// Keeps a value from adding a raw tab or line feed, which Read relies on to split fields and count
// lines. A value of a, tab, b is stored as the four characters a\tb.
void AppendEscaped(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
}

std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == '\\' && i + 1 < field.size()) {
      char n = field[++i];
      // Any letter other than t, r and n stands for itself, which also turns a doubled backslash
      // into one.
      c = n == 't' ? '\t' : n == 'r' ? '\r' : n == 'n' ? '\n' : n;
    }
    out += c;
  }
  return out;
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Syncing a file does not guarantee that its directory entry reaches the disk; that takes a sync
// of the folder.
int SyncFolder(const std::string& path) {
  platform::UniqueFd dir(::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno;
  return ::fsync(dir.Get()) == 0 ? 0 : errno;
}

std::string Reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace

// With the line feed included, Read compares the whole first line: a header "X 1" does not accept
// a file that starts with "X 10".
JournalFile::JournalFile(std::string path, std::string header, std::string what)
    : path_(std::move(path)), header_(std::move(header) + "\n"), what_(std::move(what)) {}

bool JournalFile::Exists() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0;
}

std::string JournalFile::Append(const std::vector<Record>& records) {
  std::string bytes;
  size_t start = 0;
  while (start < records.size()) {
    // Finds the record that closes the group. EndsGroup values of false, true, false give two
    // groups: records 0 to 1, and record 2 alone.
    size_t end = start;
    while (end < records.size() && !records[end].EndsGroup) ++end;
    if (end == records.size()) --end;  // an unfinished group is still written as one
    std::string body;
    for (size_t i = start; i <= end; ++i) {
      body += records[i].Kind;
      if (records[i].Values)
        for (const std::string& v : *records[i].Values) {
          body += '\t';
          AppendEscaped(body, v);
        }
      body += '\n';
    }
    // The checksum covers the escaped body with its line feeds, the same bytes Read cuts out and
    // checks.
    bytes += "G\t" + IntText(static_cast<int64_t>(end - start + 1)) + "\t" + Hex8Text(Crc32(body)) + "\n";
    bytes += body;
    start = end + 1;
  }
  // Must be asked before the open, which creates the file.
  const bool created = !Exists();
  platform::UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd) return Reason("cannot open " + path_, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Reason("cannot read " + path_, errno);
  // The header goes out in the same buffer as the first groups, so cutting back to size 0 removes
  // it as well.
  if (st.st_size == 0) bytes.insert(0, header_);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Taken before ftruncate can change errno; a write that returns 0 sets none, hence EIO.
      const int error = n < 0 ? errno : EIO;
      // Whatever part got in is cut off again, so the next append starts on a group boundary.
      if (::ftruncate(fd.Get(), st.st_size) != 0) {
      }
      return Reason("cannot write " + path_, error);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd.Get()) != 0) {
    const int error = errno;
    // Not saved, so not kept either: the next try appends the same groups, and a group twice would
    // add its house amounts twice.
    if (::ftruncate(fd.Get(), st.st_size) != 0) {
    }
    return Reason("cannot sync " + path_, error);
  }
  if (created) {
    if (int error = SyncFolder(path_)) return Reason("cannot sync the folder of " + path_, error);
  }
  return "";
}

JournalFile::Contents JournalFile::Read() const {
  std::string data;
  if (int error = platform::ReadWholeFile(path_, data)) throw std::runtime_error(Reason("cannot read " + path_, error));
  Contents out;
  if (data.compare(0, header_.size(), header_) != 0) {
    // A header cut short by a kill while the first group was written holds nothing.
    if (header_.compare(0, data.size(), data) == 0) {
      // An empty file also counts as the start of a header, but nothing was lost in it, so it is
      // not reported as cut.
      out.CutShort = !data.empty();
      return out;
    }
    throw std::runtime_error(path_ + " is not a recovery file of " + what_);
  }
  size_t pos = header_.size();
  while (pos < data.size()) {
    size_t lineEnd = data.find('\n', pos);
    if (lineEnd == std::string::npos) break;
    std::vector<std::string> head = SplitText(std::string_view(data).substr(pos, lineEnd - pos), "\t");
    int64_t count = head.size() == 3 && head[0] == "G" ? TextToInt64(head[1], -1) : -1;
    // The count is positive only when the line had three fields, so it must be tested before
    // head[2] is touched.
    if (count <= 0 || head[2].size() != 8) break;
    size_t bodyStart = lineEnd + 1, bodyEnd = bodyStart;
    bool whole = true;
    for (int64_t i = 0; i < count; ++i) {
      size_t e = data.find('\n', bodyEnd);
      if (e == std::string::npos) {
        whole = false;
        break;
      }
      bodyEnd = e + 1;
    }
    if (!whole) break;
    std::string_view body = std::string_view(data).substr(bodyStart, bodyEnd - bodyStart);
    // No record of this group has been added yet, so a mismatch drops the group as a whole.
    if (Hex8Text(Crc32(body)) != head[2]) break;
    size_t p = 0;
    for (int64_t i = 0; i < count; ++i) {
      // Always finds a line feed, since the loop above counted them when it set the end of the
      // body.
      size_t e = body.find('\n', p);
      std::vector<std::string> fields = SplitText(body.substr(p, e - p), "\t");
      p = e + 1;
      ReadRecord rec;
      rec.Kind = fields[0];
      for (size_t f = 1; f < fields.size(); ++f) rec.Values.push_back(Unescape(fields[f]));
      rec.EndsGroup = i + 1 == count;
      out.Records.push_back(std::move(rec));
    }
    ++out.Groups;
    pos = bodyEnd;
  }
  // The position moves only past verified groups, so every break above leaves it short of the end.
  // Groups after a broken one are not read.
  out.CutShort = pos < data.size();
  return out;
}

std::string JournalFile::Remove() const {
  // A file that is already gone counts as removed. The folder is synced even then, so that a crash
  // does not bring the file back with groups that were already dealt with.
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return Reason("cannot remove " + path_, errno);
  if (int error = SyncFolder(path_)) return Reason("cannot sync the folder of " + path_, error);
  return "";
}
