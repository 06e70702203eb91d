#pragma once
// Reading a whole file into memory.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Reads the file into `data`; 0 on success, else the errno of the failure (EFBIG when the file
// holds more than maxBytes). Opens read-only without excluding other readers or writers.
int ReadWholeFile(const std::string& path, std::string& data, size_t maxBytes = SIZE_MAX);

}  // namespace platform
