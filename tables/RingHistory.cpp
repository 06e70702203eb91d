// The cash table's hand history: each line into the hand's text for the recent-hands cache
// (HHCacheText_) and, with HistorySave on, into the table's file of the day.
//
// The file: data folder + "HandHistory/HH" + HHDate + " " + the table's name made safe + ".txt",
// UTF-8 beginning with a byte-order mark, every line ended by CR LF, opened by the first line
// written and kept open until CloseHHFile (the day change, the table's close or its end).
//
// Lines are gathered in memory and written in one go: a hand's record when its closing empty
// line comes, lines between hands at the table thread's next wait (Delay), everything at
// CloseHHFile. One write per hand instead of one per line keeps the file's cost out of the hand's
// hot path; only the award of a hand whose books are stored is written line by line, before each
// line is shown (HistoryWriteThrough), so that a hand a kill leaves standing keeps its result.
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
#include "tables/HistoryLines.h"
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

void TRingGame::HandHistory(const std::string& line) { HistoryText(line); }

void TRingGame::HistoryText(std::string_view line) {
  // The table's own thread gathers its lines and hands them over under one Lock a step (before a
  // real wait, and where the hand's text is read): nothing it writes between two waits can be told
  // apart from having been written at once. Any other thread (a player's chat) adds at once.
  if (OnTableThread()) {
    AppendHistoryLine(HHGathered_, line);
    if (line.empty()) HHGatheredEnd_ = true;
    if (HHWriteThrough_) HandOverHistory();
    return;
  }
  const bool save = SysVars::HistorySave->bValue();
  TWriteGuard g(Lock);
  const size_t at = HHCacheText_.size();
  AppendHistoryLine(HHCacheText_, line);
  AddToHHFile(std::string_view(HHCacheText_).substr(at), line.empty(), save);
}

std::string& TRingGame::OpenHistoryLine() {
  if (!OnTableThread()) {
    HHLineScratch_.clear();
    return HHLineScratch_;
  }
  HHLineStart_ = HHGathered_.size();
  return HHGathered_;
}

void TRingGame::CloseHistoryLine() {
  if (!OnTableThread()) {
    HistoryText(HHLineScratch_);
    return;
  }
  BlankLineBreaks(HHGathered_, HHLineStart_);
  if (HHGathered_.size() == HHLineStart_) HHGatheredEnd_ = true;
  HHGathered_ += "\r\n";
  if (HHWriteThrough_) HandOverHistory();
}

void TRingGame::HistoryWriteThrough(bool on) {
  HHWriteThrough_ = on;
  if (!on) return;
  HandOverHistory();
  TWriteGuard g(Lock);
  WriteHHBuffer();
}

void TRingGame::HandOverHistory() {
  if (HHGathered_.empty()) return;
  // HHList's lines still in HHGathered_ are copied before it goes.
  SyncHHList();
  const bool save = SysVars::HistorySave->bValue();
  TWriteGuard g(Lock);
  // A hand's first lines go into an empty text: the buffers change places instead of a copy.
  const size_t at = HHCacheText_.size();
  if (at == 0)
    HHCacheText_.swap(HHGathered_);
  else
    HHCacheText_ += HHGathered_;
  AddToHHFile(std::string_view(HHCacheText_).substr(at), HHGatheredEnd_, save);
  HHGathered_.clear();
  HHGatheredEnd_ = false;
}

void TRingGame::AddToHHFile(std::string_view lines, bool endOfRecord, bool save) {
  if (!save) {
    // Switched off: what was gathered while it was on still goes to the file.
    if (!HHBuffer_.empty()) WriteHHBuffer();
    return;
  }
  HHBuffer_ += lines;
  if (endOfRecord || HHWriteThrough_ || HHBuffer_.size() >= kHHBufferLimit)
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
  WriteHHFile(HHBuffer_);
  // Its buffer is kept for the next hand's lines.
  HHBuffer_.clear();
}

void TRingGame::WriteHHFile(std::string_view buffer) {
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

void TRingGame::JoinHHCache(std::string& text) const {
  // The lines are kept joined, each followed by CR LF: the text is theirs without the last one.
  const size_t cached = HHCached_ ? HHCached_->size() : 0;
  const size_t size = cached + HHCacheText_.size();
  text.clear();
  if (size < 2) return;
  text.reserve(size - 2);
  if (cached > 0) text.append(*HHCached_, 0, size - 2);
  if (size - 2 > cached) text.append(HHCacheText_, 0, size - 2 - cached);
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
  HandCache::SharedText text = HHSpare_ ? std::move(HHSpare_) : std::make_shared<std::string>();
  if (HHCached_) {
    // Cached before since the last clear: the cache takes all the lines again.
    text->assign(*HHCached_);
    text->append(HHCacheText_);
  } else {
    // The hand's lines go over as they are; the table writes on in the spare buffer.
    text->swap(HHCacheText_);
  }
  HHCacheText_.clear();
  ShareHandHistory(HandNumber, text, text->size() < 2 ? 0 : text->size() - 2, &HHCached_);
  HHSpare_ = std::move(text);
}

void TRingGame::ClearHHCache() {
  // The lines gathered before the clear still go to the file.
  if (OnTableThread()) HandOverHistory();
  TWriteGuard g(Lock);
  HHCacheText_.clear();
  HHCached_.Reset();
}

std::vector<std::string> TRingGame::HHCacheLines() {
  TReadGuard g(Lock);
  // Every line is followed by its CR LF: the two texts split apart as they would together.
  std::vector<std::string> lines = HHCached_ ? SplitHistoryLines(*HHCached_) : std::vector<std::string>();
  for (std::string& line : SplitHistoryLines(HHCacheText_)) lines.push_back(std::move(line));
  return lines;
}
