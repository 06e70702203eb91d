/*
 * Builds the client files into a registry and hands them by name to requests. The registry and the
 * sum of its CRCs are one shared state: both are replaced or cleared under MediaLock's write side,
 * so neither changes without the other. LoadClientFiles has to run before WithClientFile can find
 * a file.
 */
#include "sessions/ClientFiles.h"

#include <map>
#include <memory>
#include <string>

#include "base/UnicodeText.h"
#include "sessions/MediaFiles.h"

namespace {

using Registry = std::map<std::string, std::unique_ptr<TMemFile>, TextLess>;

std::unique_ptr<Registry> g_files;
uint32_t g_crc = 0;

// One routine per type, as each adds its file in the same way.
void AddClientFile(Registry& reg, uint32_t& crc, const char* name, const char* mime) {
  auto file = std::make_unique<TMemFile>(name, true, mime);
  // Unsigned addition wraps: FFFFFFFF plus 2 gives 1.
  crc += file->Crc();
  reg[name] = std::move(file);
}
void AddClientFileHtml(Registry& reg, uint32_t& crc, const char* name) { AddClientFile(reg, crc, name, "text/html"); }
void AddClientFileJs(Registry& reg, uint32_t& crc, const char* name) {
  AddClientFile(reg, crc, name, "application/javascript");
}
void AddClientFileCss(Registry& reg, uint32_t& crc, const char* name) { AddClientFile(reg, crc, name, "text/css"); }
void AddClientFileManifest(Registry& reg, uint32_t& crc, const char* name) {
  AddClientFile(reg, crc, name, "application/manifest+json");
}

}  // namespace

void LoadClientFiles() {
  auto reg = std::make_unique<Registry>();
  uint32_t crc = 0;
  AddClientFileHtml(*reg, crc, "ClientHtm");
  AddClientFileJs(*reg, crc, "JQueryMinJs");
  AddClientFileCss(*reg, crc, "PokerMinCss");
  AddClientFileJs(*reg, crc, "PokerMinJs");
  AddClientFileManifest(*reg, crc, "Manifest");
  // The lock is taken only after loading, so requests are not held up meanwhile, and a throw above
  // changes neither global.
  TWriteGuard guard(MediaLock);
  g_files = std::move(reg);
  g_crc = crc;
}

void FreeClientFiles() {
  TWriteGuard guard(MediaLock);
  g_files.reset();
  g_crc = 0;
}

uint32_t ClientFilesCrc() {
  TReadGuard guard(MediaLock);
  return g_crc;
}

bool WithClientFile(std::string_view name, const std::function<void(const TMemFile&)>& send) {
  TReadGuard guard(MediaLock);
  if (!g_files) return false;
  auto it = g_files->find(name);
  if (it == g_files->end()) return false;
  // Runs with the read lock held, so send must not call LoadClientFiles or FreeClientFiles, which
  // want the write side.
  send(*it->second);
  return true;
}

size_t ClientFileCount() {
  TReadGuard guard(MediaLock);
  return g_files ? g_files->size() : 0;
}
