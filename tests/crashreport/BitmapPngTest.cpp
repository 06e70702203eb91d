// The bitmap's PNG output decodes (in Python, with zlib and a reader of its own) to the pixels
// written: a colour image of few colours exactly, a grey one to its nearest of the 16 levels.
// The screenshot of an X display (Xvfb) equals what was drawn on it; without a display there is
// none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "crashreport/SystemInfo.h"
#include "crashreport/TINVBitmap.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"

// Last: its macros (None, Bool, Status) would break the headers after it.
#include <X11/Xlib.h>

namespace {

// Prints every pixel of a palette PNG as "RRGGBB" lines, after checking every chunk's CRC.
const char* const kPngReader = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, palette = 8, b'', None
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    crc, = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert zlib.crc32(kind + body) == crc, kind
    if kind == b'IHDR':
        width, height, depth, colour = struct.unpack('>IIBB', body[:10])
        assert colour == 3
    elif kind == b'PLTE':
        palette = body
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
stride = (width * depth + 7) // 8
out = []
for y in range(height):
    row = raw[y * (stride + 1):(y + 1) * (stride + 1)]
    assert row[0] == 0
    for x in range(width):
        if depth == 8:
            index = row[1 + x]
        else:
            byte = row[1 + x // 2]
            index = byte >> 4 if x % 2 == 0 else byte & 15
        out.append(palette[index * 3:index * 3 + 3].hex())
print(depth, len(palette))
print('\n'.join(out))
)";

std::string Decode(const std::string& png, TempDir& dir) {
  WriteFileBytes(dir.Path("reader.py"), kPngReader);
  WriteFileBytes(dir.Path("image.png"), png);
  std::string out;
  if (FILE* p = popen(("python3 " + dir.Path("reader.py") + " " + dir.Path("image.png") + " 2>&1").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

std::string Expected(const TINVBitmap& b, const std::string& headline) {
  std::string text = headline + "\n";
  for (int y = 0; y < b.GetHeight(); ++y)
    for (int x = 0; x < b.GetWidth(); ++x) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%06x", b.Pixel(x, y));
      text += std::string(hex) + "\n";
    }
  return text;
}

TEST(BitmapPng, AColourImageDecodesToThePixelsWritten) {
  const uint32_t colours[6] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x000000, 0x808040};
  auto b = TINVBitmap::CreateDibBitmap(37, 23);
  ASSERT_TRUE(b);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) b->SetPixel(x, y, colours[(x / 5 + y / 4) % 6]);
  TempDir dir;
  EXPECT_EQ(Decode(b->AsPngStr(pf256Colors), dir), Expected(*b, "8 768"));
  // The BMP: its header, then the rows bottom-up.
  const std::string bmp = b->AsBmpStr();
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(bmp.size(), 54u + 37 * 23 * 4);
  EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 2]), (colours[(0 / 5 + 22 / 4) % 6] >> 16) & 0xFF);  // bottom row first
}

TEST(BitmapPng, AGreyImageDecodesToTheNearestOfSixteenLevels) {
  auto b = TINVBitmap::CreateDibBitmap(31, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 31; ++x) b->SetPixel(x, y, static_cast<uint32_t>(x * 8) * 0x010101u + static_cast<uint32_t>(y));
  TempDir dir;
  const std::string decoded = Decode(b->AsPngStr(pf16Grays), dir);
  // The bitmap itself turned grey; each of its values shows as its nearest level (the lower on a tie).
  const int levels[16] = {0, 28, 52, 73, 92, 109, 125, 140, 155, 170, 185, 199, 213, 227, 241, 255};
  std::string expected = "4 48\n";
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 31; ++x) {
      const uint32_t p = b->Pixel(x, y);
      ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF);
      int best = 0;
      for (int k = 1; k < 16; ++k)
        if (std::abs(levels[k] - static_cast<int>(p & 0xFF)) < std::abs(levels[best] - static_cast<int>(p & 0xFF))) best = k;
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", levels[best], levels[best], levels[best]);
      expected += std::string(hex) + "\n";
    }
  EXPECT_EQ(decoded, expected);
}

TEST(BitmapPng, PiecesOfTheWriter) {
  EXPECT_EQ(PngAdler32("abc", 3), 0x024D0127u);
  auto one = TINVBitmap::CreateDibBitmap(1, 1);
  one->SetPixel(0, 0, 0x123456);
  const std::string png = one->AsPngStr(pf256Colors);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(33 + 4, 4), "PLTE");
  EXPECT_EQ(png.substr(33, 4), std::string("\0\0\x03\0", 4));  // 768 bytes
  EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
  EXPECT_FALSE(TINVBitmap::CreateDibBitmap(0, 5));
  EXPECT_EQ(PngFormatOfDepth(8), pf256Colors);
  EXPECT_EQ(PngFormatOfDepth(4), pf16Grays);
  EXPECT_EQ(PngFormatOfDepth(102400), pf100kb);
  // A size-limited format falls back to grey when the colour image is larger than its limit.
  auto noisy = TINVBitmap::CreateDibBitmap(400, 300);
  uint32_t seed = 1;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) noisy->SetPixel(x, y, (seed = seed * 1103515245u + 12345u) >> 8);
  const std::string limited = noisy->AsPngStr(pf50kb);
  EXPECT_EQ(static_cast<uint8_t>(limited[24]), 4);  // bit depth 4: the grey one
}

class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      // -noreset: otherwise the server regenerates whenever its last client closes, and a
      // connection opened at that moment is refused.
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x200x24", "-nolisten", "tcp", "-noreset",
               nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    char c;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') display_ += c;
    ::close(fds[0]);
    if (!display_.empty()) display_ = ":" + display_;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(Screenshot, TheScreenOfAnXDisplayIsWhatWasDrawn) {
  Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
  EnvGuard display("DISPLAY", x.display());
  Display* d = XOpenDisplay(x.display().c_str());
  ASSERT_TRUE(d);
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  GC gc = XCreateGC(d, root, 0, nullptr);
  const struct {
    unsigned long colour;
    int x, y, w, h;
  } rects[] = {{0x000000, 0, 0, 320, 200}, {0xff0000, 10, 10, 100, 50}, {0x00ff00, 150, 20, 60, 160}, {0x3366cc, 0, 190, 320, 10}};
  for (const auto& r : rects) {
    XSetForeground(d, gc, r.colour);
    XFillRectangle(d, root, gc, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  }
  XSync(d, False);
  auto shot = TINVBitmap::CaptureScreen(false);
  XFreeGC(d, gc);
  XCloseDisplay(d);
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->GetWidth(), 320);
  ASSERT_EQ(shot->GetHeight(), 200);
  for (int yy = 0; yy < 200; ++yy)
    for (int xx = 0; xx < 320; ++xx) {
      unsigned long want = 0;
      for (const auto& r : rects)
        if (xx >= r.x && xx < r.x + r.w && yy >= r.y && yy < r.y + r.h) want = r.colour;
      ASSERT_EQ(shot->Pixel(xx, yy), want) << xx << "," << yy;
    }
  EXPECT_EQ(DisplayModeText(), "320x200, 24 bit");
  EXPECT_FALSE(TINVBitmap::CaptureScreen(true));  // the process has no windows of its own
}

TEST(Screenshot, WithoutADisplayThereIsNone) {
  EnvGuard display("DISPLAY", "");
  EXPECT_FALSE(TINVBitmap::CaptureScreen(false));
  EXPECT_EQ(DisplayModeText(), "");
}

}  // namespace
