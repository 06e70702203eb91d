#pragma once
// Reading a whole file into memory.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Reads the file into `data`; 0 on success, else the errno of the failure (EFBIG when the file
// holds more than maxBytes). Opens read-only without excluding other readers or writers.
int ReadWholeFile(const std::string& path, std::string& data, size_t maxBytes = SIZE_MAX);

// As ReadWholeFile, for a file that must be a regular one: anything else (a folder, a FIFO, a
// device) gives EINVAL and one larger than maxBytes EFBIG, both without a byte read. The open never
// waits (a FIFO without a writer would hold it).
int ReadRegularFile(const std::string& path, std::string& data, size_t maxBytes);

}  // namespace platform
