#pragma once
// Thread names as the system shows them (/proc/PID/task/TID/comm): at most 15 bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The kernel's id of the calling thread (what /proc/self/task lists).
uint32_t CurrentThreadId();
// A name cut to the system's 15-byte limit without splitting a UTF-8 character.
std::string CutThreadName(const std::string& name);
// Sets the system name of a thread of this process; failures are ignored (names are advisory).
void SetThreadName(uint32_t threadId, const std::string& name);
// The system name of a thread of this process, empty when it cannot be read.
std::string ReadThreadName(uint32_t threadId);
// The ids of every thread of this process.
std::vector<uint32_t> ListThreadIds();
// Whether a thread of this process still exists.
bool ThreadExists(uint32_t threadId);

}  // namespace platform
