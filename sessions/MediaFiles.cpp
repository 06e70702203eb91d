/*
 * Serves the built-in images and sounds from two maps in memory, keyed by name without regard to
 * case. Loading fills a new map outside the lock and then swaps it in under MediaLock's write
 * side, so a lookup finds the old set or the new one and never half of one. Freeing drops the map;
 * lookups then answer false and the counts are 0 until the next load.
 */
#include "sessions/MediaFiles.h"

#include <map>
#include <memory>
#include <string>

#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/TGlobalVar.h"

TMREWLock MediaLock;

namespace {

using Registry = std::map<std::string, std::unique_ptr<TMemFile>, TextLess>;

// Both pointers are null until the first load and again after a free. They are read and replaced
// only under MediaLock.
std::unique_ptr<Registry> g_images;
std::unique_ptr<Registry> g_audio;

// Loads the resource and files it under name; a name that differs only in case would replace the
// earlier entry. The CRC is read before the move, which leaves file null.
uint32_t Register(Registry& reg, const std::string& name, const std::string& resource, const std::string& mime) {
  auto file = std::make_unique<TMemFile>(resource, true, mime);
  uint32_t crc = file->Crc();
  reg[name] = std::move(file);
  return crc;
}

// The pointer comes by reference, so it is read only once the lock is held. send runs under that
// lock too: the file lives until send returns, and a slow send holds up loading and freeing.
bool WithFile(const std::unique_ptr<Registry>& reg, std::string_view name,
              const std::function<void(const TMemFile&)>& send) {
  TReadGuard guard(MediaLock);
  if (!reg) return false;
  auto it = reg->find(name);
  if (it == reg->end()) return false;
  send(*it->second);
  return true;
}

}  // namespace

void LoadImageFiles() {
  static const char* const kInterface[] = {
      "Block", "ChatStats", "Checked", "Chop", "Close", "CloseHover", "Grad16H", "Grad32H", "Grad16", "Grad20",
      "Grad25", "Grad30", "Grad35", "Grad40", "Max", "MaxHover", "Min", "MinHover", "DXLogo", "Rabbit",
      "RadioChecked", "Resize", "RunTwice", "Seat", "SeatEmpty", "TableIcons", "TotalPlate", "Unchecked"};
  // Each of these may be named by a setting for a replacement file; the built-in image is what
  // is served (a replacement changes nothing yet), so the checksums stay the same on every start.
  static const struct {
    const char* name;
    const char* mime;
  } kReplaceable[] = {{"Logo", "image/png"},   {"MobileIcon", "image/png"}, {"Loader", "image/gif"},
                      {"Cards1", "image/png"}, {"Cards2", "image/png"},     {"Cards3", "image/png"},
                      {"Cards4", "image/png"}, {"Chips", "image/png"},      {"Avatars", "image/png"}};
  auto reg = std::make_unique<Registry>();
  // The unsigned sum wraps at 32 bits. The table graphic's CRC is not added to it, only put into
  // its name.
  uint32_t sum = 0;
  for (const char* name : kInterface) sum += Register(*reg, name, name, "image/png");
  for (const auto& r : kReplaceable) sum += Register(*reg, r.name, r.name, r.mime);
  // The table graphic's name carries its CRC, so a changed graphic gets a new link.
  auto table = std::make_unique<TMemFile>("DXTable", true, "image/png");
  std::string tableName = "Table" + Hex8Text(table->Crc());
  (*reg)[tableName] = std::move(table);

  TWriteGuard guard(MediaLock);
  // A map from an earlier load is destroyed by this assignment, so the write lock must already be
  // held.
  g_images = std::move(reg);
  GlobalVar->SetImageCheckSum(sum);
  GlobalVar->SetAvatarCount(64);
  GlobalVar->SetTableID(tableName);
  GlobalVar->SetTableFinalID(tableName);
}

void FreeImageFiles() {
  TWriteGuard guard(MediaLock);
  g_images.reset();
}

void LoadAudioFiles() {
  static const struct {
    const char* name;
    const char* resource;
    const char* mime;
  } kSounds[] = {{"beep.ogg", "BeepOgg", "audio/ogg"},   {"bet.ogg", "BetOgg", "audio/ogg"},
                 {"card.ogg", "CardOgg", "audio/ogg"},   {"check.ogg", "CheckOgg", "audio/ogg"},
                 {"login.ogg", "LoginOgg", "audio/ogg"}, {"pot.ogg", "PotOgg", "audio/ogg"},
                 {"beep.mp3", "BeepMp3", "audio/mpeg"},  {"bet.mp3", "BetMp3", "audio/mpeg"},
                 {"card.mp3", "CardMp3", "audio/mpeg"},  {"check.mp3", "CheckMp3", "audio/mpeg"},
                 {"login.mp3", "LoginMp3", "audio/mpeg"}, {"pot.mp3", "PotMp3", "audio/mpeg"}};
  auto reg = std::make_unique<Registry>();
  uint32_t sum = 0;
  for (const auto& s : kSounds) sum += Register(*reg, s.name, s.resource, s.mime);
  TWriteGuard guard(MediaLock);
  g_audio = std::move(reg);
  GlobalVar->SetAudioCheckSum(sum);
}

void FreeAudioFiles() {
  TWriteGuard guard(MediaLock);
  g_audio.reset();
}

bool WithImageFile(std::string_view name, const std::function<void(const TMemFile&)>& send) {
  return WithFile(g_images, name, send);
}

bool WithAudioFile(std::string_view name, const std::function<void(const TMemFile&)>& send) {
  return WithFile(g_audio, name, send);
}

size_t ImageFileCount() {
  TReadGuard guard(MediaLock);
  return g_images ? g_images->size() : 0;
}

size_t AudioFileCount() {
  TReadGuard guard(MediaLock);
  return g_audio ? g_audio->size() : 0;
}
