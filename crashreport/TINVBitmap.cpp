/*
 * Holds a 32-bit image in memory, fills it from the screen, and turns it into BMP or palette PNG
 * bytes, as a string or a file. For a colour PNG, a quantiser picks 256 colours and each pixel is
 * mapped to a near one; the grey PNG uses 16 fixed levels, two pixels to a byte. AsPngStr chooses
 * between the two by format and size. The colour version must be built first, because making the
 * grey one overwrites the pixels. The PNG container is assembled here, with only compression and
 * the CRC taken from elsewhere.
 */
#include "crashreport/TINVBitmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "crashreport/Compression.h"
#include "crashreport/TextTools.h"
#include "platform/ScreenCapture.h"

namespace {

// PNG stores its integers with the highest byte first, unlike the little-endian fields of the BMP
// below.
void PutBe32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

std::string PngChunk(const char* type, const std::string& data) {
  std::string chunk;
  PutBe32(chunk, static_cast<uint32_t>(data.size()));
  // The checksum covers type and data but not the length, so these two are joined first.
  const std::string typed = std::string(type, 4) + data;
  chunk += typed;
  PutBe32(chunk, ZipCrc32(typed.data(), typed.size()));
  return chunk;
}

// The image data: a zlib stream made by hand around the raw deflate of the rows.
std::string PngImageData(const std::string& rows) {
  std::string out = "\x78\x01";
  // Data that does not compress can grow a little under deflate, so the buffer has a tenth plus 64
  // bytes to spare.
  std::string deflated(rows.size() + rows.size() / 10 + 64, '\0');
  const int64_t n = DeflateBuffer(rows.data(), deflated.data(), rows.size(), deflated.size());
  if (n <= 0) return std::string();
  out.append(deflated.data(), static_cast<size_t>(n));
  // The zlib trailer is the checksum of the uncompressed rows, not of the deflated bytes.
  PutBe32(out, PngAdler32(rows.data(), rows.size()));
  return out;
}

// Wu's colour quantiser: moments of the colours in a 33 x 33 x 33 cube, boxes cut where the
// variance between the halves is largest.
class WuQuantizer {
 public:
  explicit WuQuantizer(const std::vector<uint32_t>& pixels)
      : wt_(kCells), mr_(kCells), mg_(kCells), mb_(kCells), m2_(kCells) {
    for (uint32_t p : pixels) {
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // Each channel keeps its top 5 bits, shifted to 1..32: 0 goes to 1 and 255 to 32. Plane 0
      // stays all zero on each axis, so the cumulated sums need no special case at the border.
      const size_t i = Index((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1);
      wt_[i] += 1;
      mr_[i] += r;
      mg_[i] += g;
      mb_[i] += b;
      m2_[i] += static_cast<double>(r * r + g * g + b * b);
    }
    Cumulate();
  }

  // Starts with one box around the whole cube and keeps cutting the box with the largest variance
  // until there are enough boxes or none can usefully be cut. Each box's mean colour becomes a
  // palette entry. The result is always 768 bytes, with unused entries black.
  std::vector<uint8_t> Palette(int colours) {
    std::vector<uint8_t> palette(768, 0);
    std::vector<Box> cube(static_cast<size_t>(colours));
    std::vector<double> vv(static_cast<size_t>(colours), 0.0);
    cube[0] = Box{0, 32, 0, 32, 0, 32, 32 * 32 * 32};
    int count = colours, next = 0;
    for (int i = 1; i < colours; ++i) {
      if (Cut(cube[next], cube[i])) {
        vv[next] = cube[next].vol > 1 ? Var(cube[next]) : 0.0;
        vv[i] = cube[i].vol > 1 ? Var(cube[i]) : 0.0;
      } else {
        vv[next] = 0.0;
        // The slot was not filled, so it is used again for the next box. A box can have variance
        // and still be impossible to cut: red values 8 and 9 fall into the same cell. Its variance
        // is set to 0 so that it is not picked again.
        --i;
      }
      next = 0;
      double temp = vv[0];
      for (int k = 1; k <= i; ++k)
        if (vv[k] > temp) {
          temp = vv[k];
          next = k;
        }
      // Nothing is left to split. For an image of one colour the first cut fails, i drops to 0,
      // and count becomes 1.
      if (temp <= 0.0) {
        count = i + 1;
        break;
      }
    }
    for (int k = 0; k < count; ++k) {
      const int64_t weight = Vol(cube[k], wt_);
      if (!weight) continue;  // a box without pixels leaves its entry as it is
      // The channel sum divided by the pixel count is the box's mean, rounded down.
      palette[k * 3] = static_cast<uint8_t>(Vol(cube[k], mr_) / weight);
      palette[k * 3 + 1] = static_cast<uint8_t>(Vol(cube[k], mg_) / weight);
      palette[k * 3 + 2] = static_cast<uint8_t>(Vol(cube[k], mb_) / weight);
    }
    return palette;
  }

 private:
  static constexpr size_t kCells = 33 * 33 * 33;
  struct Box {
    int r0, r1, g0, g1, b0, b1, vol;
  };
  enum Dir { kRed, kGreen, kBlue };
  static size_t Index(int r, int g, int b) { return static_cast<size_t>(r * 33 * 33 + g * 33 + b); }

  // Turns the per-cell sums into cumulative ones, in place: afterwards a cell holds the total of
  // all cells whose three indices are no larger than its own. line runs along b, area adds up the
  // lines of one r plane, and the previous plane supplies the rest. It must run exactly once,
  // before any use of Vol, Bottom or Top.
  void Cumulate() {
    for (int r = 1; r <= 32; ++r) {
      std::array<int64_t, 33> area{}, areaR{}, areaG{}, areaB{};
      std::array<double, 33> area2{};
      for (int g = 1; g <= 32; ++g) {
        int64_t line = 0, lineR = 0, lineG = 0, lineB = 0;
        double line2 = 0;
        for (int b = 1; b <= 32; ++b) {
          const size_t i = Index(r, g, b), up = Index(r - 1, g, b);
          line += wt_[i];
          lineR += mr_[i];
          lineG += mg_[i];
          lineB += mb_[i];
          line2 += m2_[i];
          area[b] += line;
          areaR[b] += lineR;
          areaG[b] += lineG;
          areaB[b] += lineB;
          area2[b] += line2;
          wt_[i] = wt_[up] + area[b];
          mr_[i] = mr_[up] + areaR[b];
          mg_[i] = mg_[up] + areaG[b];
          mb_[i] = mb_[up] + areaB[b];
          m2_[i] = m2_[up] + area2[b];
        }
      }
    }
  }

  // The sum over a box from eight corner values, by inclusion and exclusion. Lower bounds are
  // exclusive and upper ones inclusive, so the box 0..32 covers cells 1..32, and two boxes can
  // share a cut plane without counting a cell twice.
  template <class T>
  static T Vol(const Box& c, const std::vector<T>& m) {
    return m[Index(c.r1, c.g1, c.b1)] - m[Index(c.r1, c.g1, c.b0)] - m[Index(c.r1, c.g0, c.b1)] + m[Index(c.r1, c.g0, c.b0)] -
           m[Index(c.r0, c.g1, c.b1)] + m[Index(c.r0, c.g1, c.b0)] + m[Index(c.r0, c.g0, c.b1)] - m[Index(c.r0, c.g0, c.b0)];
  }
  // The four terms of Vol that lie on the box's lower face in direction d. They do not depend on
  // the cut position, so Maximize computes them once.
  static int64_t Bottom(const Box& c, Dir d, const std::vector<int64_t>& m) {
    switch (d) {
      case kRed: return -m[Index(c.r0, c.g1, c.b1)] + m[Index(c.r0, c.g1, c.b0)] + m[Index(c.r0, c.g0, c.b1)] - m[Index(c.r0, c.g0, c.b0)];
      case kGreen: return -m[Index(c.r1, c.g0, c.b1)] + m[Index(c.r1, c.g0, c.b0)] + m[Index(c.r0, c.g0, c.b1)] - m[Index(c.r0, c.g0, c.b0)];
      default: return -m[Index(c.r1, c.g1, c.b0)] + m[Index(c.r1, c.g0, c.b0)] + m[Index(c.r0, c.g1, c.b0)] - m[Index(c.r0, c.g0, c.b0)];
    }
  }
  // The other four terms, with the upper face moved to pos. Bottom + Top is the sum of the part up
  // to pos, and at pos equal to the upper bound it equals Vol.
  static int64_t Top(const Box& c, Dir d, int pos, const std::vector<int64_t>& m) {
    switch (d) {
      case kRed: return m[Index(pos, c.g1, c.b1)] - m[Index(pos, c.g1, c.b0)] - m[Index(pos, c.g0, c.b1)] + m[Index(pos, c.g0, c.b0)];
      case kGreen: return m[Index(c.r1, pos, c.b1)] - m[Index(c.r1, pos, c.b0)] - m[Index(c.r0, pos, c.b1)] + m[Index(c.r0, pos, c.b0)];
      default: return m[Index(c.r1, c.g1, pos)] - m[Index(c.r1, c.g0, pos)] - m[Index(c.r0, c.g1, pos)] + m[Index(c.r0, c.g0, pos)];
    }
  }
  // The sum of squared distances from the mean, not divided by the pixel count, so large boxes
  // weigh more. The box must contain pixels; this holds because Cut accepts only positions with
  // pixels on both sides.
  double Var(const Box& c) const {
    const double dr = static_cast<double>(Vol(c, mr_)), dg = static_cast<double>(Vol(c, mg_)), db = static_cast<double>(Vol(c, mb_));
    return Vol(c, m2_) - (dr * dr + dg * dg + db * db) / static_cast<double>(Vol(c, wt_));
  }
  // Finds the cut that leaves the least variance in the two halves. The sum of squares is the same
  // for any cut, so it is enough to maximise squared channel sums over weight, added for both
  // halves. cut stays -1 when no position has pixels on both sides.
  double Maximize(const Box& c, Dir d, int first, int last, int& cut, int64_t wr, int64_t wg, int64_t wb, int64_t ww) const {
    const int64_t br = Bottom(c, d, mr_), bg = Bottom(c, d, mg_), bb = Bottom(c, d, mb_), bw = Bottom(c, d, wt_);
    double best = 0.0;
    cut = -1;
    for (int i = first; i < last; ++i) {
      int64_t hr = br + Top(c, d, i, mr_), hg = bg + Top(c, d, i, mg_), hb = bb + Top(c, d, i, mb_), hw = bw + Top(c, d, i, wt_);
      if (hw == 0) continue;
      double temp = (static_cast<double>(hr) * hr + static_cast<double>(hg) * hg + static_cast<double>(hb) * hb) / static_cast<double>(hw);
      // The second half is the whole box minus the first, so it needs no corner lookups.
      hr = wr - hr;
      hg = wg - hg;
      hb = wb - hb;
      hw = ww - hw;
      if (hw == 0) continue;
      temp += (static_cast<double>(hr) * hr + static_cast<double>(hg) * hg + static_cast<double>(hb) * hb) / static_cast<double>(hw);
      if (temp > best) {
        best = temp;
        cut = i;
      }
    }
    return best;
  }
  bool Cut(Box& a, Box& b) const {
    const int64_t wr = Vol(a, mr_), wg = Vol(a, mg_), wb = Vol(a, mb_), ww = Vol(a, wt_);
    int cutR, cutG, cutB;
    // Positions run from r0 + 1 to r1 - 1, so each half stays at least one cell thick; a box one
    // cell thick has no position to try.
    const double maxR = Maximize(a, kRed, a.r0 + 1, a.r1, cutR, wr, wg, wb, ww);
    const double maxG = Maximize(a, kGreen, a.g0 + 1, a.g1, cutG, wr, wg, wb, ww);
    const double maxB = Maximize(a, kBlue, a.b0 + 1, a.b1, cutB, wr, wg, wb, ww);
    Dir d;
    if (maxR >= maxG && maxR >= maxB) {
      d = kRed;
      if (cutR < 0) return false;
    } else {
      // No test for a failed cut is needed here: this branch means green or blue beat red, whose
      // score is at least 0, so the winner's score is positive and its cut position was set.
      d = maxG >= maxR && maxG >= maxB ? kGreen : kBlue;
    }
    // b takes the upper part and a shrinks to the lower one, both bounded by the same cut plane.
    b.r1 = a.r1;
    b.g1 = a.g1;
    b.b1 = a.b1;
    switch (d) {
      case kRed: b.r0 = a.r1 = cutR; b.g0 = a.g0; b.b0 = a.b0; break;
      case kGreen: b.g0 = a.g1 = cutG; b.r0 = a.r0; b.b0 = a.b0; break;
      case kBlue: b.b0 = a.b1 = cutB; b.r0 = a.r0; b.g0 = a.g0; break;
    }
    a.vol = (a.r1 - a.r0) * (a.g1 - a.g0) * (a.b1 - a.b0);
    b.vol = (b.r1 - b.r0) * (b.g1 - b.g0) * (b.b1 - b.b0);
    return true;
  }

  // Per cell: the pixel count, the sums of red, green and blue, and the sum of their squares.
  // After Cumulate they are running totals.
  std::vector<int64_t> wt_, mr_, mg_, mb_;
  std::vector<double> m2_;
};

// Ascending, with wider steps in the dark range (28 at the start, 14 at the end). The same table
// gives the palette and the nearest-level lookup, so the indices agree.
constexpr uint8_t kGreyLevels[16] = {0, 28, 52, 73, 92, 109, 125, 140, 155, 170, 185, 199, 213, 227, 241, 255};

bool WriteFileWhole(const std::string& file, const std::string& data) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  // write may accept fewer bytes than asked, so the rest is offered again.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // An incomplete file is removed, so a failed write leaves no truncated image behind.
  if (done == data.size()) return true;
  ::unlink(file.c_str());
  return false;
}

}  // namespace

uint32_t PngAdler32(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t a = 1, b = 0;
  while (length > 0) {
    // Reducing once per run is enough as long as the sums cannot overflow: with 3854 bytes of 255
    // and both sums starting at 65520, b reaches 2146868775, just under 2^31.
    const size_t run = length < 3854 ? length : 3854;
    for (size_t i = 0; i < run; ++i) {
      a += p[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
    p += run;
    length -= run;
  }
  return b * 65536 + a;
}

std::vector<uint8_t> BuildPalette(const std::vector<uint32_t>& pixels, int colours) {
  return WuQuantizer(pixels).Palette(colours);
}

std::string BuildPng(int width, int height, const std::vector<uint8_t>& palette, const std::string& rows) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBe32(header, static_cast<uint32_t>(width));
  PutBe32(header, static_cast<uint32_t>(height));
  // A full 768-byte palette means one byte per pixel; the 48-byte grey palette means 4 bits. The
  // rows passed in must be packed to match.
  header += static_cast<char>(palette.size() == 768 ? 8 : 4);
  header += '\x03';  // a palette image
  // Compression method, filter method and interlacing, all 0.
  header.append(3, '\0');
  out += PngChunk("IHDR", header);
  if (!palette.empty()) out += PngChunk("PLTE", std::string(palette.begin(), palette.end()));
  out += PngChunk("IDAT", PngImageData(rows));
  out += PngChunk("IEND", std::string());
  return out;
}

TPngFormat PngFormatOfDepth(int depth) {
  switch (depth) {
    case 4: return pf16Grays;
    case 51200: return pf50kb;
    case 102400: return pf100kb;
    case 204800: return pf200kb;
    case 307200: return pf300kb;
    default: return pf256Colors;
  }
}

TINVBitmap::TINVBitmap(int width, int height)
    : width_(width), height_(height), bits_(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}

std::shared_ptr<TINVBitmap> TINVBitmap::CreateDibBitmap(int width, int height) {
  // The product is formed in 64 bits so that large sides cannot overflow. The limit of 2^28 pixels
  // also keeps the BMP's image size at 2^30 bytes or less, within its 32-bit field.
  if (width < 1 || height < 1 || static_cast<int64_t>(width) * height > (1LL << 28)) return nullptr;
  return std::shared_ptr<TINVBitmap>(new TINVBitmap(width, height));
}

uint32_t TINVBitmap::Pixel(int x, int y) const {
  // y counts from the top, but rows are stored bottom-up as in a BMP: with height 3, y = 0 reads
  // stored row 2.
  return bits_[static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] & 0xFFFFFF;
}

void TINVBitmap::SetPixel(int x, int y, uint32_t rgb) {
  bits_[static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = rgb & 0xFFFFFF;
}

std::string TINVBitmap::AsBmpStr() const {
  const uint32_t imageSize = static_cast<uint32_t>(bits_.size() * 4);
  std::string out = "BM";
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
  // pixels.
  PutLe32(out, imageSize + 54);
  PutLe32(out, 0);
  PutLe32(out, 54);
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(width_));
  PutLe32(out, static_cast<uint32_t>(height_));
  PutLe16(out, 1);
  PutLe16(out, 32);
  PutLe32(out, 0);
  PutLe32(out, imageSize);
  for (int i = 0; i < 4; ++i) PutLe32(out, 0);
  // A positive height in the header means bottom-up rows, which is how bits_ is laid out, so the
  // pixels go out in stored order.
  for (uint32_t p : bits_) PutLe32(out, p);
  return out;
}

std::string TINVBitmap::ColourPng() {
  const std::vector<uint8_t> palette = BuildPalette(bits_, 256);
  // One slot for each combination of the top 5 bits of the channels, -1 until filled. The first
  // pixel that falls into a slot decides the palette entry for later ones there, which saves
  // searching 256 entries for each pixel.
  std::vector<int16_t> cache(32768, -1);
  std::string rows;
  rows.reserve(static_cast<size_t>(height_) * static_cast<size_t>(width_ + 1));
  for (int y = 0; y < height_; ++y) {
    // Each PNG row starts with its filter type; 0 means unfiltered.
    rows += '\0';
    for (int x = 0; x < width_; ++x) {
      const uint32_t p = Pixel(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      const size_t key = static_cast<size_t>((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10));
      if (cache[key] < 0) {
        int best = 0, bestDistance = 1 << 30;
        for (int k = 0; k < 256; ++k) {
          const int d = std::abs(palette[k * 3] - r) + std::abs(palette[k * 3 + 1] - g) + std::abs(palette[k * 3 + 2] - b);
          if (d < bestDistance) {
            bestDistance = d;
            best = k;
          }
        }
        cache[key] = static_cast<int16_t>(best);
      }
      rows += static_cast<char>(cache[key]);
    }
  }
  return BuildPng(width_, height_, palette, rows);
}

std::string TINVBitmap::GreyPng() {
  int16_t nearest[256];
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    // On a tie the darker level stays: 14 lies midway between 0 and 28 and gives index 0.
    for (int k = 1; k < 16; ++k)
      if (std::abs(kGreyLevels[k] - v) < std::abs(kGreyLevels[best] - v)) best = k;
    nearest[v] = static_cast<int16_t>(best);
  }
  for (uint32_t& p : bits_) {
    // The weights add up to 256, so the shift brings white back to exactly 255; pure red gives 76.
    const uint32_t g = (77 * ((p >> 16) & 0xFF) + 151 * ((p >> 8) & 0xFF) + 28 * (p & 0xFF)) >> 8;
    p = (g << 16) | (g << 8) | g;
  }
  std::vector<uint8_t> palette;
  for (uint8_t level : kGreyLevels) palette.insert(palette.end(), {level, level, level});
  std::string rows;
  for (int y = 0; y < height_; ++y) {
    rows += '\0';
    for (int x = 0; x < width_; x += 2) {
      const int hi = nearest[Pixel(x, y) & 0xFF];
      // The left pixel takes the high half of the byte. With an odd width the last low half is
      // padding: 5 pixels take 3 bytes.
      const int lo = x + 1 < width_ ? nearest[Pixel(x + 1, y) & 0xFF] : 0;
      rows += static_cast<char>((hi << 4) | lo);
    }
  }
  return BuildPng(width_, height_, palette, rows);
}

std::string TINVBitmap::AsPngStr(TPngFormat format) {
  std::string colour;
  if (format != pf16Grays) colour = ColourPng();
  // Indexed by the numeric value of the format, so it must follow the order of the enum. The
  // limits are in bytes, and 0 means no limit.
  static constexpr size_t kLimits[6] = {0, 0, 51200, 102400, 204800, 307200};
  const size_t limit = kLimits[format];
  if (!colour.empty() && format != pf16Grays && (limit == 0 || colour.size() <= limit)) return colour;
  const std::string grey = GreyPng();
  // The limit is a preference, not a guarantee: a colour image above it is still returned when the
  // grey one is no smaller.
  return colour.empty() || grey.size() < colour.size() ? grey : colour;
}

bool TINVBitmap::SaveBmp(const std::string& file) const { return WriteFileWhole(file, AsBmpStr()); }

bool TINVBitmap::SavePng(const std::string& file, TPngFormat format) {
  const std::string png = AsPngStr(format);
  return !png.empty() && WriteFileWhole(file, png);
}

std::shared_ptr<TINVBitmap> TINVBitmap::CaptureScreen(bool applicationOnly) {
  // A server's process has no windows of its own: an application screenshot has nothing to take.
  if (applicationOnly) return nullptr;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!platform::CaptureScreenPixels(width, height, pixels)) return nullptr;
  std::shared_ptr<TINVBitmap> bitmap = CreateDibBitmap(width, height);
  // CreateDibBitmap returns null for a size it refuses; the loop then does nothing and the null is
  // passed on.
  for (int y = 0; bitmap && y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap->SetPixel(x, y, pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
  return bitmap;
}
