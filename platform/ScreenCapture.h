#pragma once
// The screen of the X display in $DISPLAY, in place of the system's display device context: its
// mode and a copy of its pixels. A machine without a display (a server) has neither.
#include <cstdint>
#include <vector>

namespace platform {

struct DisplayMode {
  int width = 0, height = 0, bitsPerPixel = 0;
};

// False without a display.
bool ReadDisplayMode(DisplayMode& mode);

// The whole screen as 0x00RRGGBB pixels, rows from the top; false without a display.
bool CaptureScreenPixels(int& width, int& height, std::vector<uint32_t>& pixels);

}  // namespace platform
