// The cash table's hand history: each line into HHCache (the hand's text for the recent-hands
// cache) and, with HistorySave on, into the table's file of the day.
//
// The file: data folder + "HandHistory/HH" + HHDate + " " + the table's name made safe + ".txt",
// UTF-8 beginning with a byte-order mark, every line ended by CR LF, opened by the first line
// written and kept open until CloseHHFile (the day change, the table's close or its end).
//
// Lines are gathered in memory and written in one piece: a hand's record when its closing empty
// line comes, lines between hands at the table thread's next wait (Delay), everything at
// CloseHHFile. One write per hand instead of one per line keeps the file's cost out of the hand's
// hot path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/LogSink.h"
#include "base/UrlCoding.h"
#include "platform/Folders.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "tables/HandCache.h"
#include "tables/TRingGame.h"

namespace {

// A buffer this large is written without waiting for the end of the hand.
constexpr size_t kHHBufferLimit = 64 * 1024;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string TRingGame::HHFileName() {
  TReadGuard g(Lock);
  return GlobalVar->DataFolder() + "HandHistory/HH" + s_.HHDate + " " + FileNameEncode(s_.GameID) + ".txt";
}

void TRingGame::HandHistory(const std::string& line) {
  // The table's own thread gathers its lines and hands them over under one Lock a step (before a
  // real wait, and where the hand's text is read): nothing it writes between two waits can be told
  // apart from having been written at once. Any other thread (a player's chat) adds at once.
  if (OnTableThread()) {
    if (HHGatheredCount_ == HHGathered_.size()) HHGathered_.emplace_back();
    HHGathered_[HHGatheredCount_++].assign(line);
    return;
  }
  const bool save = SysVars::HistorySave->bValue();
  TWriteGuard g(Lock);
  std::string text = TakeSpare(HHSpare_);
  text.assign(line);
  AddHistoryLine(std::move(text), save);
}

void TRingGame::HandOverHistory() {
  if (HHGatheredCount_ == 0) return;
  const bool save = SysVars::HistorySave->bValue();
  TWriteGuard g(Lock);
  for (size_t i = 0; i < HHGatheredCount_; ++i) {
    // The line's buffer goes to HHCache; the gathered list keeps a spare one for its next line.
    std::string text = TakeSpare(HHSpare_);
    text.swap(HHGathered_[i]);
    AddHistoryLine(std::move(text), save);
  }
  HHGatheredCount_ = 0;
}

void TRingGame::AddHistoryLine(std::string text, bool save) {
  // A line break inside a line would make lines of its own in the file and in the cache (a chat
  // or a name could forge a history line): each becomes a blank.
  if (std::memchr(text.data(), '\r', text.size()) || std::memchr(text.data(), '\n', text.size()))
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
  if (!save) {
    // Switched off: what was gathered while it was on still goes to the file.
    if (!HHBuffer_.empty()) WriteHHBuffer();
    HHCache.push_back(std::move(text));
    return;
  }
  HHBuffer_ += text;
  HHBuffer_ += "\r\n";
  const bool endOfRecord = text.empty();
  HHCache.push_back(std::move(text));
  if (endOfRecord || HHBuffer_.size() >= kHHBufferLimit)
    WriteHHBuffer();
  else
    HHPending_.store(true);
}

void TRingGame::FlushHandHistory() {
  if (!HHPending_.load()) return;
  TWriteGuard g(Lock);
  WriteHHBuffer();
}

void TRingGame::WriteHHBuffer() {
  HHPending_.store(false);
  if (HHBuffer_.empty()) return;
  std::string buffer;
  buffer.swap(HHBuffer_);
  const std::string data = GlobalVar->DataFolder();
  // No data folder is no server: nowhere to write (tables made by tests).
  if (data.empty()) return;
  std::string error;
  if (FHHHandle < 0) {
    const std::string folder = data + "HandHistory/";
    error = platform::MakeFolders(folder, 0700);
    if (error.empty()) {
      const std::string path = HHFileName();
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd < 0) {
        error = "\"" + path + "\": " + std::strerror(errno);
      } else {
        struct stat st {};
        // A new (or empty) file begins with the byte-order mark.
        if (::fstat(fd, &st) != 0 || (st.st_size == 0 && !WriteAll(fd, "\xEF\xBB\xBF", 3))) {
          error = "\"" + path + "\": " + std::strerror(errno);
          ::close(fd);
        } else {
          FHHHandle = fd;
        }
      }
    }
  }
  if (error.empty() && !WriteAll(FHHHandle, buffer.data(), buffer.size())) {
    error = std::strerror(errno);
    // Opened again by the next line: a file that failed once is not trusted to go on.
    ::close(FHHHandle);
    FHHHandle = -1;
  }
  if (!error.empty()) LogError("Error writing to hand history file for " + s_.GameID + " (" + error + ")");
}

void TRingGame::CloseHHFile() {
  if (OnTableThread()) HandOverHistory();
  TWriteGuard g(Lock);
  WriteHHBuffer();
  if (FHHHandle >= 0) {
    ::close(FHHHandle);
    FHHHandle = -1;
  }
}

std::string TRingGame::TakeSpare(std::vector<std::string>& spare) {
  std::string text;
  if (!spare.empty()) {
    text.swap(spare.back());
    spare.pop_back();
  }
  return text;
}

void TRingGame::JoinHHCache(std::string& text) const {
  size_t size = 0;
  for (const std::string& line : HHCache) size += line.size() + 2;
  text.clear();
  text.reserve(size);
  for (size_t i = 0; i < HHCache.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += HHCache[i];
  }
}

std::string TRingGame::HandHistoryText() {
  if (OnTableThread()) HandOverHistory();
  TReadGuard g(Lock);
  std::string text;
  JoinHHCache(text);
  return text;
}

void TRingGame::CacheHandHistory() {
  if (OnTableThread()) HandOverHistory();
  TWriteGuard g(Lock);
  JoinHHCache(HHText_);
  ExchangeHandHistory(HandNumber, HHText_);
}

void TRingGame::ClearHHCache() {
  // A few hands' worth of buffers at most (a table writes some forty lines a hand).
  constexpr size_t kMaxSpare = 256;
  // The lines gathered before the clear still go to the file.
  if (OnTableThread()) HandOverHistory();
  TWriteGuard g(Lock);
  // Backwards, so that the next hand's first line takes the buffer of this hand's first line.
  for (auto line = HHCache.rbegin(); line != HHCache.rend() && HHSpare_.size() < kMaxSpare; ++line)
    HHSpare_.push_back(std::move(*line));
  HHCache.clear();
}
