#pragma once
// A 32-bit bitmap (per pixel the bytes blue, green, red, unused; rows bottom-up as a device-
// independent bitmap keeps them) with BMP and PNG output. The PNG is a palette image: 256 colours
// chosen by Wu's quantiser, or 16 greys when that is smaller or the format asks for it. The
// screenshot comes from the X display in $DISPLAY; a server without one has none.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum TPngFormat { pf256Colors = 0, pf16Grays = 1, pf50kb = 2, pf100kb = 3, pf200kb = 4, pf300kb = 5 };

class TINVBitmap {
 public:
  // Null for a size below 1 or one too large to hold.
  static std::shared_ptr<TINVBitmap> CreateDibBitmap(int width, int height);

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // The pixel at (x, y) from the top left, as 0x00RRGGBB.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t rgb);

  std::string AsBmpStr() const;
  // Empty when the image data cannot be deflated. pf16Grays turns the bitmap itself grey.
  std::string AsPngStr(TPngFormat format);
  bool SaveBmp(const std::string& file) const;
  bool SavePng(const std::string& file, TPngFormat format);

  // The screen of the X display in $DISPLAY (application only: this process's own windows; a
  // server has none). Null when there is no display or nothing to take.
  static std::shared_ptr<TINVBitmap> CaptureScreen(bool applicationOnly);

 private:
  TINVBitmap(int width, int height);
  std::string ColourPng();
  std::string GreyPng();

  int width_, height_;
  std::vector<uint32_t> bits_;  // bottom-up rows
};

// The pieces of the PNG writer, open for their tests.
uint32_t PngAdler32(const void* data, size_t length);
// The palette (256 entries of red, green, blue) of a set of 0x00RRGGBB pixels.
std::vector<uint8_t> BuildPalette(const std::vector<uint32_t>& pixels, int colours);
// A whole PNG of palette image rows (each already led by its filter byte).
std::string BuildPng(int width, int height, const std::vector<uint8_t>& palette, const std::string& rows);
// The screenshot setting's depth as a PNG format.
TPngFormat PngFormatOfDepth(int depth);
