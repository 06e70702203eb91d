/*
 * Supplies the paths, system facts and finished texts that exception reports and messages are made
 * of. Most functions stand alone and ask the system anew at each call; the lasting state is the
 * version text set by SetVersionText, guarded by a mutex, and the program file's version, cached
 * on first use. ExpandMessageVars draws the others together: it gathers version, time, folders and
 * system names, then replaces the variables one after another in a copy of the text.
 */
#include "crashreport/ProcessTools.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "crashreport/ModuleList.h"
#include "crashreport/ElfImage.h"
#include "crashreport/TextTools.h"
#include "platform/ShellFolders.h"

namespace {

std::mutex g_versionLock;
// Callers hold g_versionLock for as long as they use the returned reference. The string is never
// destroyed, so it outlives the static destructors at exit.
std::string& VersionText() {
  static auto* text = new std::string;  // read by the handling thread up to the very end; "" = not set
  return *text;
}

// The program file's own version, read once.
const std::string& ExecutableVersion() {
  static const auto* version = new std::string(FileVersionText(platform::ExecutablePath()));
  return *version;
}

// A variable that is set but empty counts as missing.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// Keeps at least one character, so "/" stays "/" while "/tmp//" becomes "/tmp".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "%time%": hours, minutes and seconds, then the milliseconds ("14:03:09, 27ms").
std::string TimeVarText(const std::tm& tm, long milliseconds) {
  return FormatInt(tm.tm_hour, 2, '0') + ":" + FormatInt(tm.tm_min, 2, '0') + ":" + FormatInt(tm.tm_sec, 2, '0') + ", " +
         FormatInt(milliseconds) + "ms";
}

}  // namespace

std::string ModulePath(uintptr_t address) {
  if (address == 0) return platform::ExecutablePath();
  TModule module;
  return ModuleOfAddress(address, module) ? module.Path : std::string();
}

// A dot before the last slash belongs to a folder name: "/opt/app.d/game" stays unchanged, while
// "/opt/app.d/game.bin" loses ".bin".
std::string StripExt(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName;
  return fileName.substr(0, dot);
}

std::string AbsolutePath(const std::string& path) {
  std::string full = !path.empty() && path[0] == '/' ? path : FolderOf(platform::ExecutablePath()) + path;
  // Folder by folder: "." goes, ".." takes the folder before it along.
  std::vector<std::string> parts;
  // Position 1 is just after the leading slash. For "/a/./b/../c" the parts grow to "a" and "b",
  // ".." removes "b", and the result is "/a/c".
  size_t start = 1;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing to remove, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (part != "." && !(part.empty() && end < full.size())) {
      // An empty part gets here only at the very end of the path, so doubled slashes vanish but a
      // closing one stays: "/a//b/" yields "a", "b" and "", joined again as "/a/b/".
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out.append("/").append(p);
  return out.empty() ? std::string("/") : out;
}

// mkdir makes one level at a time, so the parent comes first; on a folder that exists it merely
// fails, which is ignored. With TMPDIR unset, a program file "game.bin" gives
// "/tmp/game.zubExcept/".
std::string ReportTempFolder() {
  std::string folder = WithoutTrailingSlash(EnvOr("TMPDIR", "/tmp"));
  ::mkdir(folder.c_str(), 0700);
  folder.append("/").append(StripExt(FileNameOnly(platform::ExecutablePath()))).append(".zubExcept");
  ::mkdir(folder.c_str(), 0700);
  return folder + "/";
}

// Asking for the folder's name also creates it, so the closing rmdir removes it even when there
// was nothing to clear. Subfolders are not descended into; one that is left makes rmdir fail and
// the folder stay.
void ClearReportTempFolder() {
  const std::string folder = ReportTempFolder();
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") ::unlink((folder + name).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(folder.c_str());
}

std::string ComputerNameText() {
  // Zero-filled and passed one byte short, so the name is terminated even if it fills the buffer.
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

std::string OsText() {
  utsname u{};
  if (::uname(&u) != 0) return std::string();
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

std::string ShellFolderPath(ShellFolder folder, bool trailingSlash) {
  const std::string home = EnvOr("HOME", "");
  std::string path;
  switch (folder) {
    case ShellFolder::Desktop: path = platform::UserDesktopFolder(); break;
    // Without HOME the fallback must be empty, not "/.config", so that the program's folder is
    // taken below.
    case ShellFolder::UserAppData: path = EnvOr("XDG_CONFIG_HOME", home.empty() ? "" : home + "/.config"); break;
    case ShellFolder::LocalAppData: path = EnvOr("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share"); break;
    case ShellFolder::CommonAppData: path = platform::CommonDocumentsFolder(); break;
  }
  if (path.empty()) path = FolderOf(platform::ExecutablePath());
  path = WithoutTrailingSlash(path);
  // The root already ends in its slash and gets no second one.
  return trailingSlash && path != "/" ? path + "/" : path;
}

void SetVersionText(const std::string& version) {
  std::lock_guard<std::mutex> lock(g_versionLock);
  VersionText() = version;
}

std::string ExpandMessageVars(const std::string& text, const std::string& exceptClass, const std::string& errorDetails,
                              const std::string& bugReport, const std::string& exceptMessage) {
  std::string out = text;
  if (out.find('%') == std::string::npos) return out;
  std::string version;
  {
    // Copied under the lock, which is released before the program file may have to be read.
    std::lock_guard<std::mutex> lock(g_versionLock);
    version = VersionText();
  }
  // Both version variables end in "version%", so this one search covers them, and texts that use
  // neither spare the file access.
  if (version.empty() && FindTextCI("version%", out)) version = ExecutableVersion();
  if (version.empty()) version = "?";
  // The clock is read once, so date and time in one text belong to the same moment.
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm tm{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &tm);
  const std::string date = FormatInt(tm.tm_year + 1900, 4, '0') + "-" + FormatInt(tm.tm_mon + 1, 2, '0') + "-" +
                           FormatInt(tm.tm_mday, 2, '0');
  const std::string time = TimeVarText(tm, static_cast<long>(now.tv_usec / 1000));
  // The report and the message go last: what they carry is not expanded again.
  ReplaceText(out, "%appname%", FileNameOnly(platform::ExecutablePath()), true);
  ReplaceText(out, "%modname%", FileNameOnly(platform::ExecutablePath()), true);
  ReplaceText(out, "%appversion%", version, true);
  ReplaceText(out, "%modversion%", version, true);
  ReplaceText(out, "%exceptClass%", exceptClass, true);
  ReplaceText(out, "%LF%", "\r\n", true);
  ReplaceText(out, "%datetime%", date + ", " + time, true);
  ReplaceText(out, "%date%", date, true);
  ReplaceText(out, "%time%", time, true);
  ReplaceText(out, "%computerName%", ComputerNameText(), true);
  ReplaceText(out, "%os%", OsText(), true);
  ReplaceText(out, "%desktop%", ShellFolderPath(ShellFolder::Desktop, false), true);
  // This folder and the two after it are looked up only when the text names them.
  if (FindTextCI("%userappdata%", out)) ReplaceText(out, "%userappdata%", ShellFolderPath(ShellFolder::UserAppData, false), true);
  if (FindTextCI("%commonappdata%", out))
    ReplaceText(out, "%commonappdata%", ShellFolderPath(ShellFolder::CommonAppData, false), true);
  if (FindTextCI("%localappdata%", out))
    ReplaceText(out, "%localappdata%", ShellFolderPath(ShellFolder::LocalAppData, false), true);
  ReplaceText(out, "%errorDetails%", errorDetails, true);
  ReplaceText(out, "%exceptMsg%", exceptMessage.empty() ? std::string("Unknown") : exceptMessage, true);
  ReplaceText(out, "%bugReport%", bugReport, true);
  return out;
}

// The cast matters: with a signed char, the bytes of UTF-8 letters would be negative and be
// dropped as control characters. Tabs go too, without a blank in their place.
std::string CleanExceptionMessage(const std::string& message) {
  std::string out;
  out.reserve(message.size());
  for (char c : message)
    if (static_cast<unsigned char>(c) >= 32 || c == '\r' || c == '\n') out += c;
  TrimBlanksInPlace(out);
  return out.empty() ? std::string("Unknown") : out;
}

// "Failed!.." becomes "Failed.", a text without closing marks gains a full stop, and an empty one
// becomes ".".
std::string PunctuateMessage(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '.' || text[end - 1] == '!')) --end;
  std::string out = text.substr(0, end);
  out += '.';
  return out;
}
