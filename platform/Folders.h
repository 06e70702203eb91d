#pragma once
// The one routine that creates folders: every missing folder of a path, with a given mode.
#include <sys/types.h>

#include <string>

namespace platform {

// Creates `folder` and its missing parents with `mode`. Returns "" when the folder exists
// afterwards, else the failing folder and the reason: "\"/a/b\": Permission denied". Folders that
// exist keep their mode.
std::string MakeFolders(const std::string& folder, mode_t mode);

}  // namespace platform
