/*
 * Keeps small name and value lists in text files that several processes may read and rewrite.
 * Parsing and formatting work on strings alone, while the KeyValueFile methods add the file access
 * and hold a lock for the whole operation. A write puts the complete new content in a temporary
 * file and renames it into place, so a reader meets either the old file or the new one. Failures
 * surface as KeyValueFileError.
 */
#include "platform/KeyValueFile.h"

#include "platform/Folders.h"
#include "platform/ReadFile.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

std::string Reason(const std::string& what, const std::string& path, int err) {
  return what + " \"" + path + "\": " + std::strerror(err);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result
// is never empty.
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void WriteAll(int fd, const std::string& data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    // write may take fewer bytes than asked, so the loop goes on from the first byte not yet
    // taken.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw KeyValueFileError(Reason("Cannot write", path, errno));
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string EscapeValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash that ends the text has nothing to escape and is kept as it stands.
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    char next = text[++i];
    if (next == 'n') out += '\n';
    else if (next == 'r') out += '\r';
    else out += next;  // "\\" and any unknown escape: the character itself
  }
  return out;
}

bool ValidValueName(const std::string& name) {
  return name.find_first_of("=\r\n") == std::string::npos;
}

int FindValue(const KeyValues& values, const std::string& name) {
  for (size_t i = 0; i < values.size(); ++i)
    if (SameName(values[i].first, name)) return static_cast<int>(i);
  return -1;
}

KeyValues ParseKeyValues(const std::string& text) {
  KeyValues values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A CR here comes from a CRLF line end: EscapeValue writes a value's own CR as a backslash and
    // "r", so dropping it loses no data.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first "=" splits the line, so a value may hold more of them: "a=b=c" gives the name "a"
    // and the value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    if (FindValue(values, name) >= 0) continue;
    values.emplace_back(std::move(name), UnescapeValue(line.substr(eq + 1)));
  }
  return values;
}

std::string FormatKeyValues(const KeyValues& values) {
  std::string text;
  for (const auto& [name, value] : values) {
    text += name;
    text += '=';
    text += EscapeValue(value);
    text += '\n';
  }
  return text;
}

namespace {

// Key files and their folders are the operator's alone.
void MakeKeyFolders(const std::string& folder) {
  if (folder.empty()) return;
  std::string error = MakeFolders(folder, 0700);
  if (!error.empty()) throw KeyValueFileError("Cannot create folder " + error);
}

}  // namespace

// The lock sits on a file of its own because the rename in WriteUnlocked puts a new inode under
// the data file's name, and a flock held on the old one would no longer keep others out.
KeyValueFile::Locked::Locked(const KeyValueFile& file, bool exclusive) {
  std::string lockPath = file.LockPath();
  if (exclusive) MakeKeyFolders(ParentOf(lockPath));
  fd_.Reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd_ && !exclusive && (errno == ENOENT || errno == EACCES || errno == EROFS)) {
    // A reader that cannot make the lock file (no folder yet, or read-only place) reads unlocked.
    return;
  }
  if (!fd_) throw KeyValueFileError(Reason("Cannot open", lockPath, errno));
  while (::flock(fd_.Get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    // Kept before the descriptor is closed, which may change errno.
    int err = errno;
    fd_.Reset();
    throw KeyValueFileError(Reason("Cannot lock", lockPath, err));
  }
}

KeyValueFile::Locked::~Locked() {
  // Closing the descriptor (fd_ going) releases the flock.
}

bool KeyValueFile::Exists() const {
  struct stat st{};
  return ::stat(path_.c_str(), &st) == 0;
}

KeyValues KeyValueFile::Read() const {
  Locked lock(*this, false);
  return ReadUnlocked(true);
}

KeyValues KeyValueFile::ReadUnlocked(bool missingOk) const {
  // A key file is a handful of short values; anything huge is not one of ours.
  std::string data;
  int err = ReadWholeFile(path_, data, 16u << 20);
  // Just a missing file counts as empty. Any other failure throws, or Update would write its
  // change over entries it could not read.
  if (err == ENOENT && missingOk) return {};
  if (err) throw KeyValueFileError(Reason("Cannot read", path_, err));
  return ParseKeyValues(data);
}

void KeyValueFile::WriteUnlocked(const KeyValues& values) const {
  // Checked before anything on disk is touched: a name such as "a=b" would be read back as "a".
  for (const auto& entry : values)
    if (!ValidValueName(entry.first)) throw KeyValueFileError("Invalid value name \"" + entry.first + "\"");
  MakeKeyFolders(ParentOf(path_));
  // Beside the target, so the rename stays within one file system; the process id keeps the names
  // of two processes apart.
  std::string tmp = path_ + ".tmp" + std::to_string(::getpid());
  {
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd) throw KeyValueFileError(Reason("Cannot write", tmp, errno));
    try {
      ::fchmod(fd.Get(), 0600);
      WriteAll(fd.Get(), FormatKeyValues(values), tmp);
      // Flushed before the rename, so that a crash does not leave the file's name on content that
      // never reached the disk.
      if (::fsync(fd.Get()) != 0) throw KeyValueFileError(Reason("Cannot write", tmp, errno));
    } catch (...) {
      ::unlink(tmp.c_str());
      throw;
    }
  }
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw KeyValueFileError(Reason("Cannot replace", path_, err));
  }
}

void KeyValueFile::Write(const KeyValues& values) const {
  Locked lock(*this, true);
  WriteUnlocked(values);
}

bool KeyValueFile::Remove() const {
  bool existed;
  {
    Locked lock(*this, true);
    existed = ::unlink(path_.c_str()) == 0;
    // ENOENT means there was nothing to remove and gives false instead of an error.
    if (!existed && errno != ENOENT) throw KeyValueFileError(Reason("Cannot delete", path_, errno));
  }
  return existed;
}

}  // namespace platform
