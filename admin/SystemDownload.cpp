/*
 * Lets a console administrator walk the server's folders and pick one file to fetch. An opening
 * request or a double-click is turned into a folder and a row to select, and both go to
 * SystemBrowse, which resolves the path, applies the folder rights and sends the rows as parallel
 * arrays. A download request sends no file content: it leaves a key and the path in the session
 * and answers with the address that carries the key.
 */
#include "admin/SystemDownload.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "admin/ConsoleFiles.h"
#include "admin/TAdminSession.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/Random.h"
#include "base/TextHelpers.h"
#include "settings/TGlobalVar.h"

namespace {

// stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
// does not.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct BrowseRow {
  std::string Name, Size, Date;
};

std::string FileDate(time_t seconds) {
  return DateTimeText(16, UnixToLocalDateTime(static_cast<double>(seconds)));
}

}  // namespace

void SystemBrowseStart(TAdminSession& Session, const TPacket& Packet) {
  std::string path = Packet.Value("Path");
  const std::string data = GlobalVar ? GlobalVar->DataFolder() : std::string();
  if (path.empty()) path = data;
  if (!Session.AdminRead("sysAllFolders")) {
    if (!Session.AdminRead("sysDataFolder")) {
      Session.AdminMessage("You do not have folder browse rights on the server");
      return;
    }
    // Without the all-folders right the requested path is not examined at all but replaced by the
    // data folder.
    path = data;
  }
  // The folder of the current value, with its file (or last folder) selected.
  std::string folder = path, select;
  // An existing folder ending in a slash is listed as it stands. Otherwise the last part becomes
  // the selection: /srv/data/a.png lists /srv/data/ with a.png selected. For a missing /srv/gone/
  // the search starts before the final slash, giving /srv/ and gone.
  if (!IsFolder(path) || path.back() != '/') {
    const size_t slash = path.find_last_of('/', path.back() == '/' ? path.size() - 2 : std::string::npos);
    if (slash != std::string::npos) {
      folder = path.substr(0, slash + 1);
      select = path.substr(slash + 1);
      if (!select.empty() && select.back() == '/') select.pop_back();
    }
  }
  SystemBrowse(Session, Packet.Value("Title"), Packet.Value("Type"), folder, select);
}

void SystemEditBrowse(TAdminSession& Session, const TPacket& Packet) {
  std::string path = Packet.Value("Path");
  const std::string name = Packet.Value("Name");
  std::string select;
  if (name != "..") {
    // "/" is the root row; anything else is a folder of the listed one (or the root at the list
    // of roots). A name never climbs: it may not hold a separator or be "." / "..".
    if (name == "/") {
      path = "/";
    } else {
      if (name.empty() || name == "." || name.find('/') != std::string::npos) return;
      path += name;
    }
    select = "..";
  } else if (path == "/") {
    path.clear();
    select = "/";
  } else {
    // Going up from /srv/data/ drops the final slash, selects data and leaves /srv/, so the folder
    // just left is the selected row. At the list of roots the path is empty, no slash is found and
    // nothing is answered.
    if (!path.empty() && path.back() == '/') path.pop_back();
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return;
    select = path.substr(slash + 1);
    path.erase(slash + 1);
  }
  SystemBrowse(Session, Packet.Value("Title"), Packet.Value("Type"), path, select);
}

void SystemBrowse(TAdminSession& Session, const std::string& Title, const std::string& Type, std::string Path,
                  const std::string& Select) {
  Path = ResolvedPath(Path);
  if (!Path.empty() && !IsFolder(Path)) Path.clear();
  const bool allFolders = Session.AdminRead("sysAllFolders");
  const std::string data = DataFolderResolved();
  if (!allFolders) {
    if (!Session.AdminRead("sysDataFolder")) return;
    if (!InsideDataFolder(Path)) Path = data;
  }
  std::vector<BrowseRow> rows;
  if (Path.empty()) {
    rows.push_back({"/", "<drive>", ""});
  } else {
    // With only the data-folder right, the data folder itself gets no parent row, so the way up
    // ends there. At / only the parent row is added, since a root row would lead to the same
    // place.
    if (allFolders || Path != data) {
      if (Path.size() > 1) rows.push_back({"/", "<root>", ""});
      rows.push_back({"..", "<parent>", ""});
    }
    std::vector<BrowseRow> folders, files;
    if (DIR* dir = ::opendir(Path.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Path and name are joined directly, so the resolved folder must end in a slash. A
        // dangling link or an entry removed meanwhile fails here and is left out; sockets and
        // devices match neither branch below.
        if (::stat((Path + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
          folders.push_back({name, "<folder>", ""});
        else if (Type != "Folder" && S_ISREG(st.st_mode))
          files.push_back({name, std::to_string(static_cast<long long>(st.st_size)), FileDate(st.st_mtime)});
      }
      ::closedir(dir);
    }
    // The file system's order is no order at all here: by name, as a person looks for them.
    auto byName = [](const BrowseRow& a, const BrowseRow& b) { return a.Name < b.Name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    rows.insert(rows.end(), folders.begin(), folders.end());
    rows.insert(rows.end(), files.begin(), files.end());
  }
  std::vector<std::string> names, sizes, dates;
  for (const BrowseRow& row : rows) {
    names.push_back(row.Name);
    sizes.push_back(row.Size);
    dates.push_back(row.Date);
  }
  TPacket answer;
  answer.AddText("Command", "SystemBrowse");
  answer.AddText("Title", Title);
  answer.AddText("Path", Path);
  answer.AddText("Select", Select);
  answer.AddText("Type", Type);
  answer.AddInt("Count", static_cast<int64_t>(rows.size()));
  answer.Add("Name", JsonArray(names, true));
  answer.Add("Size", JsonArray(sizes, true));
  answer.Add("Date", JsonArray(dates, true));
  Session.SendPacket(answer);
}

void SystemBrowseDownload(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminRead("sysDownload")) {
    Session.AdminMessage("You do not have download rights on the server");
    return;
  }
  const bool allFolders = Session.AdminRead("sysAllFolders");
  if (!allFolders && !Session.AdminRead("sysDataFolder")) return;
  std::string path = Trim(Packet.Value("Path"));
  const std::string name = Trim(Packet.Value("Name"));
  // Two dots are refused wherever they stand, so even a file named a..b.txt cannot be fetched this
  // way.
  if (path.empty() || name.empty() || path.find("..") != std::string::npos || name.find("..") != std::string::npos ||
      name.find_first_of("\\/") != std::string::npos)
    return;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.back() != '/') path += '/';
  const std::string file = path + name;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // Outside the data folder a missing file is not even reported to the data-folder-only.
    if (allFolders || InsideDataFolder(ResolvedPath(path))) Session.AdminMessage("File not found: " + file);
    return;
  }
  // The file itself, links resolved, must lie in the data folder unless every folder is allowed.
  if (!allFolders && !InsideDataFolder(ResolvedPath(file))) return;
  const std::string key = RandomHex(10);
  // The session splits this text at the first equals sign, so the path may contain one but the key
  // may not. Only one entry is pending at a time: a second request makes the first key useless.
  Session.SetDownload(key + "=" + file);
  TPacket answer;
  answer.AddText("Command", "SystemBrowseDownload");
  answer.AddText("HRef", "AdminDownload?Key=" + key);
  answer.AddText("Name", name);
  Session.SendPacket(answer);
}
