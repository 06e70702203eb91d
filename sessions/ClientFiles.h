#pragma once
// The browser client's five files, held in memory while the game server runs: "ClientHtm",
// "JQueryMinJs", "PokerMinCss", "PokerMinJs" and "Manifest", with the wrapping sum of their CRCs,
// which the page's links carry so browsers fetch them again after a change.
//
// They are looked up under MediaLock's read side (sessions/MediaFiles.h), so a stop that frees
// them waits for a request that is still sending one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/TMemFile.h"

// Loads the five built-in files in order and sums their CRCs. A missing resource throws
// std::runtime_error and leaves nothing loaded.
void LoadClientFiles();
void FreeClientFiles();
// The sum of the loaded files' CRC-32 values (0 when none are loaded).
uint32_t ClientFilesCrc();
// Runs send with the named file (any case) under MediaLock's read side; false when there is none.
bool WithClientFile(std::string_view name, const std::function<void(const TMemFile&)>& send);
size_t ClientFileCount();
