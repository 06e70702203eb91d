#pragma once
// The image and sound registries of the player site: built-in files held in memory while the
// game server runs, looked up by name without regard to case.
//
// MediaLock guards both registries: loading and freeing take its write side; the image and
// sound routes hold its read side while they look a file up and send it, so a request caught
// by a stop never reads freed memory.
#include <functional>
#include <string_view>

#include "base/TMREWLock.h"
#include "base/TMemFile.h"

extern TMREWLock MediaLock;

// Builds the image registry (28 interface images, the logo and the replaceable images, the table
// graphic under "Table" + its CRC) and sets ImageCheckSum, AvatarCount, TableID and
// TableFinalID. A missing built-in resource throws std::runtime_error (nothing stays loaded).
void LoadImageFiles();
void FreeImageFiles();
// Builds the sound registry (12 files) and sets AudioCheckSum.
void LoadAudioFiles();
void FreeAudioFiles();

// Runs send with the named file while holding MediaLock's read side; false (send not run) when
// there is no such file or no registry.
bool WithImageFile(std::string_view name, const std::function<void(const TMemFile&)>& send);
bool WithAudioFile(std::string_view name, const std::function<void(const TMemFile&)>& send);

// Number of registered files (0 when not loaded).
size_t ImageFileCount();
size_t AudioFileCount();
