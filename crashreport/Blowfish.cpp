#include "crashreport/Blowfish.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The 18 + 4 * 256 initial words: the fractional hexadecimal digits of pi, computed once from
// Machin's formula (pi = 16 atan(1/5) - 4 atan(1/239)) in fixed point with a few guard words.
struct PiWords {
  uint32_t w[18 + 1024];
  PiWords() {
    constexpr size_t kWords = 18 + 1024 + 4;  // fractional words, guard included
    auto atanInverse = [](uint32_t x) {
      std::vector<uint32_t> result(kWords + 1, 0), term(kWords + 1, 0), part(kWords + 1, 0);
      auto divide = [](std::vector<uint32_t>& v, uint64_t d) {
        uint64_t rem = 0;
        for (uint32_t& word : v) {
          const uint64_t cur = (rem << 32) | word;
          word = static_cast<uint32_t>(cur / d);
          rem = cur % d;
        }
      };
      auto isZero = [](const std::vector<uint32_t>& v) {
        for (uint32_t word : v)
          if (word) return false;
        return true;
      };
      term[0] = 1;
      divide(term, x);
      const uint64_t xx = static_cast<uint64_t>(x) * x;
      for (uint64_t k = 0; !isZero(term); ++k) {
        part = term;
        divide(part, 2 * k + 1);
        uint64_t carry = 0;
        if (k % 2 == 0) {
          for (size_t i = part.size(); i-- > 0;) {
            const uint64_t s = static_cast<uint64_t>(result[i]) + part[i] + carry;
            result[i] = static_cast<uint32_t>(s);
            carry = s >> 32;
          }
        } else {
          for (size_t i = part.size(); i-- > 0;) {
            const int64_t s = static_cast<int64_t>(result[i]) - part[i] - static_cast<int64_t>(carry);
            result[i] = static_cast<uint32_t>(s);
            carry = s < 0 ? 1 : 0;
          }
        }
        divide(term, xx);
      }
      return result;
    };
    auto times = [](std::vector<uint32_t> v, uint32_t m) {
      uint64_t carry = 0;
      for (size_t i = v.size(); i-- > 0;) {
        const uint64_t p = static_cast<uint64_t>(v[i]) * m + carry;
        v[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
      }
      return v;
    };
    std::vector<uint32_t> a = times(atanInverse(5), 16), b = times(atanInverse(239), 4);
    int64_t borrow = 0;
    for (size_t i = a.size(); i-- > 0;) {
      const int64_t s = static_cast<int64_t>(a[i]) - b[i] - borrow;
      a[i] = static_cast<uint32_t>(s);
      borrow = s < 0 ? 1 : 0;
    }
    for (size_t i = 0; i < 18 + 1024; ++i) w[i] = a[i + 1];  // a[0] is the integer part, 3
  }
};

const PiWords& Pi() {
  static const PiWords pi;
  return pi;
}

}  // namespace

uint32_t Blowfish::F(uint32_t x) const {
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 255]) ^ s_[2][(x >> 8) & 255]) + s_[3][x & 255];
}

void Blowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  for (int i = 0; i < 16; i += 2) {
    l ^= p_[i];
    r ^= F(l);
    r ^= p_[i + 1];
    l ^= F(r);
  }
  l ^= p_[16];
  r ^= p_[17];
  left = r;
  right = l;
}

void Blowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= p_[i];
    r ^= F(l);
    r ^= p_[i - 1];
    l ^= F(r);
  }
  l ^= p_[1];
  r ^= p_[0];
  left = r;
  right = l;
}

Blowfish::Blowfish(const std::string& key) {
  const PiWords& pi = Pi();
  std::memcpy(p_, pi.w, sizeof p_);
  std::memcpy(s_, pi.w + 18, sizeof s_);
  size_t k = 0;
  for (uint32_t& p : p_) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      word = (word << 8) | static_cast<unsigned char>(key.empty() ? 0 : key[k]);
      if (!key.empty()) k = (k + 1) % key.size();
    }
    p ^= word;
  }
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    EncryptBlock(l, r);
    p_[i] = l;
    p_[i + 1] = r;
  }
  for (auto& box : s_)
    for (int i = 0; i < 256; i += 2) {
      EncryptBlock(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
}

namespace {

uint32_t LoadBE(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | u[3];
}
void StoreBE(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (24 - 8 * i));
}
uint32_t LoadLE(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void StoreLE(char* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

void BlowfishRun(std::string& text, bool encrypt, bool oldMode, uint32_t firstHalf, uint32_t secondHalf,
                 const std::string& key) {
  if (text.size() < 8) return;
  const Blowfish bf(key);
  const size_t blocks = text.size() / 8;
  if (firstHalf == 0 && secondHalf == 0) {
    for (size_t b = 0; b < blocks; ++b) {
      char* p = text.data() + b * 8;
      uint32_t l = oldMode ? LoadLE(p + 4) : LoadBE(p);
      uint32_t r = oldMode ? LoadLE(p) : LoadBE(p + 4);
      if (encrypt) bf.EncryptBlock(l, r);
      else bf.DecryptBlock(l, r);
      if (oldMode) {
        StoreLE(p + 4, l);
        StoreLE(p, r);
      } else {
        StoreBE(p, l);
        StoreBE(p + 4, r);
      }
    }
    return;
  }
  char counter[8];
  StoreLE(counter, firstHalf);
  StoreLE(counter + 4, secondHalf);
  for (size_t b = 0; b < blocks; ++b) {
    for (int i = 7; i >= 0; --i)
      if (++reinterpret_cast<unsigned char&>(counter[i]) != 0) break;
    uint32_t l = LoadBE(counter), r = LoadBE(counter + 4);
    bf.EncryptBlock(l, r);
    char stream[8];
    StoreBE(stream, l);
    StoreBE(stream + 4, r);
    for (int i = 0; i < 8; ++i) text[b * 8 + static_cast<size_t>(i)] ^= stream[i];
  }
}

void DecipherStr(std::string& text, const std::string& key, uint32_t firstHalf, uint32_t secondHalf) {
  if (text.empty()) return;
  BlowfishRun(text, firstHalf != 0 || secondHalf != 0, false, firstHalf, secondHalf, key);
  const unsigned pad = static_cast<unsigned char>(text.back());
  if (pad < 1 || pad > 8 || pad > text.size()) return;
  for (size_t i = text.size() - pad; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) != pad) return;
  text.resize(text.size() - pad);
}

void EncipherStr(std::string& text, const std::string& key, uint32_t firstHalf, uint32_t secondHalf) {
  const size_t pad = 8 - text.size() % 8;
  text.append(pad, static_cast<char>(pad));
  BlowfishRun(text, true, false, firstHalf, secondHalf, key);
}

void OldEncipherStr(std::string& text, const std::string& key) { BlowfishRun(text, true, true, 0, 0, key); }
void OldDecipherStr(std::string& text, const std::string& key) { BlowfishRun(text, false, true, 0, 0, key); }
