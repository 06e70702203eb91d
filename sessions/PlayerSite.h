#pragma once
// The player web site: every HTTP request the router does not give to the console site. While the
// game server is stopped it answers 503 to every path. Routes, compared in lower case with "/"
// read as "\": "\" the start page (behind the site password when one is set), "\" + APIPath the
// remote API, "\avatar" a player's own avatar image, "\image", "\sound" and "\source" the files
// held in memory, and anything else a file of the data folder's WebRoot, or 404.
#include <string>
#include <vector>

#include "base/TMemFile.h"
#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/NetConnection.h"
#include "sessions/RequestParams.h"

void PlayerCommandGet(platform::NetConnection& connection, const platform::HttpRequest& request,
                      platform::HttpResponse& response, bool IsLocal);

// The remote API's entry (it lies above the sessions): the request's Name=Value lines, the client
// and proxy addresses; it fills the reply text and may throw. Installed by the service; while
// none is installed the API path answers that the API is not available.
using TProcessAPI = void (*)(const std::vector<std::string>& params, const std::string& clientIP,
                             const std::string& proxyIP, std::string& reply);
extern TProcessAPI ProcessAPIHook;

// The account lookup of the avatar route: the avatar file named by the player's account (as
// stored, untrimmed); false when there is no such account. Installed once the accounts exist.
using TAvatarFileLookup = bool (*)(const std::string& player, std::string& avatarFile);
extern TAvatarFileLookup AvatarFileLookup;

// The site-password form in the language index lang.
std::string BuildSitePasswordPage(int lang);

// Answers with an in-memory file, or 304 when If-Modified-Since names its date to the second. A
// text file goes gzipped to a client that takes it. A file whose URL carries its version (the
// checksum of the file or of its registry) may be kept a year; any other is checked again at
// every use. The response is written before this returns, so the caller may release the file.
void ServeMemFile(const TMemFile& file, const platform::HttpRequest& request, platform::HttpResponse& response,
                  const std::string& clientText, bool versioned = false);
// Gzips a response's ContentText (a page built for the request) when its type is text and the
// client takes gzip.
void GzipResponseText(const platform::HttpRequest& request, platform::HttpResponse& response);

// False for a path that could leave the folder it is joined to: a ".." segment (either
// separator), a NUL or other control character, a drive or stream colon.
bool IsSafeWebPath(const std::string& path);
// The file under webRoot (no trailing "/") that a request path ("\" or "/" separators) names,
// with symbolic links resolved; empty unless it is a regular file whose real path lies inside
// webRoot's real path.
std::string ResolveWebFile(const std::string& webRoot, const std::string& path);

// The folder of custom avatar images: the data folder's "Graphics/Avatars/".
std::string AvatarFolder();
constexpr size_t kMaxAvatarBytes = 512 * 1024;
// The image an account's avatar setting names inside folder: a relative path without ".."
// whose file is a PNG, JPEG or GIF (by its first bytes) of at most kMaxAvatarBytes. Fills the
// bytes, the MIME type and the file's real path; false otherwise.
bool ReadAvatarFile(const std::string& folder, const std::string& setting, std::string& bytes, std::string& mime,
                    std::string* realPath = nullptr);

// Seconds since 1970 of a file date, as Last-Modified carries it and If-Modified-Since is
// compared with it.
int64_t HttpSeconds(TDateTime localDate);
