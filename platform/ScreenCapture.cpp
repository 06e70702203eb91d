// Built outside the folder's unity build: Xlib's macros (None, Bool, Status...) must not reach
// other files.
#include "platform/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace platform {

namespace {

// An unset or empty DISPLAY counts as no display, and Xlib is not asked.
Display* OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  return name && *name ? XOpenDisplay(name) : nullptr;
}

// Scales one color channel to 0..255. With a mask of 0xF800 the shift is 11 and the top value 31,
// so a pixel of 0x8000 gives 16 * 255 / 31 = 131. A zero mask has to leave early, since the loop
// below would find no bit to stop at.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

}  // namespace

bool ReadDisplayMode(DisplayMode& mode) {
  Display* display = OpenDisplay();
  if (!display) return false;
  const int screen = DefaultScreen(display);
  mode.width = DisplayWidth(display, screen);
  mode.height = DisplayHeight(display, screen);
  mode.bitsPerPixel = DefaultDepth(display, screen);
  XCloseDisplay(display);
  return true;
}

bool CaptureScreenPixels(int& width, int& height, std::vector<uint32_t>& pixels) {
  Display* display = OpenDisplay();
  if (!display) return false;
  const int screen = DefaultScreen(display);
  width = DisplayWidth(display, screen);
  height = DisplayHeight(display, screen);
  // XGetImage gives null when it fails; pixels then stays as it was, though width and height are
  // already set.
  XImage* image = XGetImage(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image) {
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // XGetPixel hides the image's own depth and byte order, so only the channel masks matter
        // here.
        const unsigned long p = XGetPixel(image, x, y);
        pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
            (Channel(p, image->red_mask) << 16) | (Channel(p, image->green_mask) << 8) | Channel(p, image->blue_mask);
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return image != nullptr;
}

}  // namespace platform
