/*
 * Gives the installation its identifier: a valid one found in the data folder is taken over,
 * otherwise a new one is drawn, put into GlobalVar and then written to disk. Because it is set
 * before the write, a failed write costs only the stored copy and yields an error text. GlobalVar
 * must know its data folder before LoadSerialNumber is called.
 */
#include "settings/SerialNumber.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Random.h"
#include "base/TextHelpers.h"
#include "platform/ReadFile.h"
#include "settings/TGlobalVar.h"

namespace {

std::string NewSerialNumber() {
  std::string hex = RandomHex(8);
  return hex.substr(0, 4) + "-" + hex.substr(4, 4) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4);
}

// Written whole beside the target and renamed over it, so a crash never leaves half a file.
std::string WriteWhole(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  // Owner-only, as everything in the data folder.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return temp + ": " + std::strerror(errno);
  size_t done = 0;
  // One write may take fewer bytes than asked, so the loop goes on from done until all are out.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The message is built first because close and unlink may change errno.
      std::string error = temp + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return error;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string error = temp + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return error;
  }
  // The temporary file lies in the same folder, so the rename stays on one file system and
  // replaces the old file in one step.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    std::string error = path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return error;
  }
  return std::string();
}

}  // namespace

bool IsSerialNumberText(const std::string& text) {
  if (text.size() != 19) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Positions 4, 9 and 14 hold the hyphens between the four groups.
    if (i % 5 == 4) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::string LoadSerialNumber() {
  const std::string path = GlobalVar->DataFolder() + kSiteIDFile;
  std::string bytes;
  if (platform::ReadWholeFile(path, bytes, 4096) == 0) {
    // The file is written with this byte order mark and a line break; both must go before the
    // strict 19-character test.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    std::string stored = Trim(bytes);
    if (IsSerialNumberText(stored)) {
      GlobalVar->SetSerialNumber(stored);
      return std::string();
    }
  }
  const std::string serial = NewSerialNumber();
  GlobalVar->SetSerialNumber(serial);
  std::string error = WriteWhole(path, "\xEF\xBB\xBF" + serial + "\r\n");
  return error.empty() ? std::string() : "Site identifier not stored: " + error;
}
