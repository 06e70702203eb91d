/*
 * Makes the prefixes of the path in turn, shortest first; an empty return means success.
 */
#include "platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::string MakeFolders(const std::string& folder, mode_t mode) {
  if (folder.empty()) return "\"\": empty path";
  size_t pos = 0;
  while (pos <= folder.size()) {
    size_t slash = folder.find('/', pos);
    if (slash == std::string::npos) slash = folder.size();
    const std::string partial = folder.substr(0, slash);
    pos = slash + 1;
    // For /srv/data the first prefix is empty and skipped, then come /srv and /srv/data.
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
      return "\"" + partial + "\": " + std::strerror(errno);
  }
  // EEXIST also comes for a plain file, so the type is checked last.
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) return "\"" + folder + "\": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "\"" + folder + "\": it exists and is not a folder";
  return "";
}

}  // namespace platform
