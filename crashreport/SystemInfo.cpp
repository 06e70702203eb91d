/*
 * Gathers facts about the machine and this process from /proc, the OS release files, environment
 * variables and a few system calls, and words them as short texts. Lookups in "key, separator,
 * value" files go through FileValue, and durations go through TimeSpanText. The only state kept
 * between calls is the start time: RecordProgramStart must have run before ProgramUpTimeText has
 * anything to show. The other values are read afresh on each call.
 */
#include "crashreport/SystemInfo.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "crashreport/TextTools.h"
#include "platform/ScreenCapture.h"

namespace {

// 0 stands for "not recorded yet", which both the recording and the reading side test for.
std::atomic<int64_t> g_programStartMs{0};

// The monotonic clock does not jump when the wall clock is set, so a difference of two readings is
// a true duration.
int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The value of a "Key: value" or "KEY=value" line of a small system file.
std::string FileValue(const char* path, const std::string& key, char separator) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // This compares only the start of the line, so a longer key passes too. The separator test
    // below rejects it: for key LANG, the line "LANGUAGE=de" has 'U' where '=' is needed.
    if (line.compare(0, key.size(), key) != 0) continue;
    // Blanks may stand between key and separator, as the tab does in "model name\t: ..." of
    // /proc/cpuinfo.
    size_t at = line.find_first_not_of(" \t", key.size());
    if (at == std::string::npos || line[at] != separator) continue;
    std::string value = TrimBlanks(line.substr(at + 1));
    // The size test keeps a value that is a single quote character from being taken as a quoted
    // pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::string();
}

// A zero part vanishes entirely, and other parts end with a blank so that two can simply be
// joined.
std::string Units(int64_t value, const char* unit) {
  if (value == 0) return std::string();
  if (value == 1) return std::string("1 ") + unit + " ";
  return std::to_string(value) + " " + unit + "s ";
}

}  // namespace

bool RunsAsAdministrator() { return ::geteuid() == 0; }

std::string TerminalClientName() {
  const char* ssh = std::getenv("SSH_CLIENT");
  if (!ssh || !*ssh) return std::string();
  const std::string text = ssh;
  // Without a blank, find gives npos and substr returns the whole text.
  return text.substr(0, text.find(' '));
}

std::string TimeSpanText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // For 3725 seconds this gives 0 days, 1 hour, 2 minutes and 5 seconds; the result is "1 hour 2
  // minutes " and the seconds are dropped. A zero second unit is left out, so 86400 gives just "1
  // day ".
  const int64_t days = seconds / 86400, hours = (seconds / 3600) % 24, minutes = (seconds / 60) % 60, secs = seconds % 60;
  if (days > 0) return Units(days, "day") + Units(hours, "hour");
  if (hours > 0) return Units(hours, "hour") + Units(minutes, "minute");
  return Units(minutes, "minute") + Units(secs, "second");
}

std::string OsVersionText() {
  std::string name = FileValue("/etc/os-release", "PRETTY_NAME", '=');
  if (name.empty()) name = FileValue("/usr/lib/os-release", "PRETTY_NAME", '=');
  utsname u{};
  const std::string release = ::uname(&u) == 0 ? std::string(u.release) : std::string();
  if (name.empty()) name = ::uname(&u) == 0 ? std::string(u.sysname) : std::string("Linux");
  return release.empty() ? name : name + " build " + release;
}

std::string OsLanguageText() {
  // The system's default locale: the service's environment, else the machine's setting.
  std::string locale;
  // The first variable that is set and not empty wins, in the order of precedence POSIX gives them
  // for messages.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v) {
      locale = v;
      break;
    }
  if (locale.empty()) locale = FileValue("/etc/default/locale", "LANG", '=');
  if (locale.empty() || locale == "C" || locale == "POSIX" || StartsWith(locale, "C.")) return "English";
  // Cuts off territory, encoding and modifier: "de_DE.UTF-8" becomes "de". A locale without any of
  // them stays whole.
  const std::string code = locale.substr(0, locale.find_first_of("_.@"));
  static const struct {
    const char *code, *name;
  } kLanguages[] = {{"en", "English"}, {"de", "German"}, {"fr", "French"}, {"es", "Spanish"}, {"it", "Italian"},
                    {"nl", "Dutch"}, {"pt", "Portuguese"}, {"sv", "Swedish"}, {"da", "Danish"}, {"nb", "Norwegian"},
                    {"fi", "Finnish"}, {"pl", "Polish"}, {"cs", "Czech"}, {"hu", "Hungarian"}, {"ru", "Russian"},
                    {"tr", "Turkish"}, {"el", "Greek"}, {"ja", "Japanese"}, {"zh", "Chinese"}, {"ko", "Korean"}};
  for (const auto& l : kLanguages)
    if (code == l.code) return l.name;
  // A language missing from the table is shown by its code.
  return code;
}

std::string SystemUpTimeText() {
  std::ifstream in("/proc/uptime");
  double seconds = -1;
  if (!(in >> seconds) || seconds < 0) return std::string();
  return TimeSpanText(static_cast<int64_t>(seconds));
}

void RecordProgramStart() {
  int64_t expected = 0;
  // The exchange succeeds only while the value is still 0, so later calls leave the first start
  // time in place.
  g_programStartMs.compare_exchange_strong(expected, MonotonicMs());
}

std::string ProgramUpTimeText() {
  const int64_t start = g_programStartMs.load();
  if (start == 0) return std::string();
  const int64_t ms = MonotonicMs() - start;
  const std::string text = TimeSpanText(ms / 1000);
  // TimeSpanText is empty below one second, so a run of 350 ms is shown as "350 milliseconds".
  return text.empty() ? std::to_string(ms) + " milliseconds" : text;
}

std::string CpuNameText() {
  std::string name = FileValue("/proc/cpuinfo", "model name", ':');
  ReplaceText(name, "  ", " ", false, true);
  return TrimBlanks(name);
}

int CountProcessors() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, which the lower bound turns into 1.
  return n < 1 ? 1 : n > 256 ? 256 : static_cast<int>(n);
}

std::string MemoryStatusText() {
  // strtoll stops at the blank before "kB", and an empty value from a missing key becomes 0.
  auto kb = [](const char* key) { return std::strtoll(FileValue("/proc/meminfo", key, ':').c_str(), nullptr, 10); };
  const int64_t total = kb("MemTotal"), available = kb("MemAvailable");
  if (total <= 0) return std::string();
  // Adding half a megabyte before dividing rounds to the nearest: 1536 kB gives 2 MB, 1535 kB
  // gives 1 MB.
  auto mb = [](int64_t k) { return (k * 1024 + 524288) / 1048576; };
  return std::to_string(mb(available)) + "/" + std::to_string(mb(total)) + " MB (free/total)";
}

std::string DisplayModeText() {
  platform::DisplayMode mode;
  if (!platform::ReadDisplayMode(mode)) return std::string();
  return std::to_string(mode.width) + "x" + std::to_string(mode.height) + ", " + std::to_string(mode.bitsPerPixel) + " bit";
}

void MeasureProcessMemory(uint64_t& allocated, uint64_t& largestFree) {
  allocated = 0;
  largestFree = 0;
  std::ifstream in("/proc/self/maps");
  std::string line;
  uint64_t previousEnd = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    // The path is the rest of the line, not one more field, because it may contain blanks.
    std::getline(fields, path);
    path = TrimBlanks(path);
    const size_t dash = range.find('-');
    if (dash == std::string::npos) continue;
    const uint64_t begin = std::strtoull(range.substr(0, dash).c_str(), nullptr, 16);
    const uint64_t end = std::strtoull(range.substr(dash + 1).c_str(), nullptr, 16);
    // Stopping here also keeps the huge hole below the kernel's part from counting as the largest
    // free block.
    if (begin >= 0x800000000000ULL) break;  // the kernel's part of the address space
    // A run of free space that begins at address 0 is not counted.
    if (previousEnd && begin > previousEnd && begin - previousEnd > largestFree) largestFree = begin - previousEnd;
    // The kernel lists mappings in ascending address order, so the end of the last one is enough
    // to find the next gap.
    previousEnd = end;
    // Module images are files; everything else the process can touch is its own memory (space
    // only reserved, such as a sanitizer's shadow, is not).
    if ((path.empty() || path[0] != '/') && perms.compare(0, 3, "---") != 0) allocated += end - begin;
  }
}

std::string AllocatedMemoryText() {
  uint64_t allocated = 0, largest = 0;
  MeasureProcessMemory(allocated, largest);
  return FormatByteSize(static_cast<int64_t>(allocated));
}

std::string LargestFreeBlockText() {
  uint64_t allocated = 0, largest = 0;
  MeasureProcessMemory(allocated, largest);
  return FormatByteSize(static_cast<int64_t>(largest));
}

std::string FreeDiskSpaceText(const std::string& path) {
  struct statvfs s{};
  if (path.empty() || ::statvfs(path.c_str(), &s) != 0) return std::string();
  // Both factors are widened before multiplying, so the product is formed in 64 bits.
  return "(" + path + ") " + FormatByteSize(static_cast<int64_t>(s.f_bfree) * static_cast<int64_t>(s.f_frsize));
}
