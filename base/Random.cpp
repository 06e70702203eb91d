#include "base/Random.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>

#include "base/Clock.h"
#include "base/TSHAObject.h"
#include "base/TextHelpers.h"

namespace {

class Generator {
 public:
  Generator() { SeedFromSystem(); }
  ~Generator() {
    EVP_CIPHER_CTX_free(ctx_);
    std::memset(buf_, 0, sizeof buf_);
  }

  std::mutex lock;  // RandomLock
  THandNumberSource handNumbers;
  std::atomic<THandNumberPace> pace{nullptr};  // read before the lock
  int64_t ownHandNumber = 0;

  void SeedFromSystem() {
    uint8_t seed[32] = {};
    failed_ = !FillFromSystem(seed, sizeof seed);
    if (failed_) {
      // No system source: XOR in the monotonic clock's low byte at each of 32 steps with a
      // sleep of 1 to 3 ms between them, so that the readings carry scheduling jitter.
      for (uint8_t& b : seed) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        b ^= static_cast<uint8_t>(ts.tv_nsec);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + (ts.tv_nsec >> 8) % 3));
      }
    }
    std::array<uint8_t, 32> key = Sha256Digest(std::string_view(reinterpret_cast<const char*>(seed), sizeof seed));
    Key(key);
    std::memset(seed, 0, sizeof seed);
    std::memset(key.data(), 0, key.size());
  }

  void Key(const std::array<uint8_t, 32>& key) {
    if (!ctx_) ctx_ = EVP_CIPHER_CTX_new();
    uint8_t iv[16] = {};  // block counter 0, nonce 0: each key is used for one stream only
    if (!ctx_ || EVP_EncryptInit_ex(ctx_, EVP_chacha20(), nullptr, key.data(), iv) != 1)
      throw std::runtime_error("random generator: ChaCha20 is not available");
    pos_ = sizeof buf_;
    injected_.clear();
    for (int i = 0; i < 256; ++i) Byte();  // the first 256 bytes are thrown away
  }

  bool Failed() const { return failed_; }

  uint8_t Byte() {
    if (!injected_.empty()) {
      uint8_t b = injected_.front();
      injected_.pop_front();
      return b;
    }
    if (pos_ == sizeof buf_) Refill();
    return buf_[pos_++];
  }

  // Two bytes as one 16-bit draw, the first byte high; straight from the buffer while it holds
  // two and no test bytes wait.
  uint32_t Draw16() {
    if (pos_ + 2 <= sizeof buf_ && injected_.empty()) {
      const uint32_t v = static_cast<uint32_t>(buf_[pos_]) << 8 | buf_[pos_ + 1];
      pos_ += 2;
      return v;
    }
    uint32_t v = static_cast<uint32_t>(Byte()) << 8;
    v |= Byte();
    return v;
  }

  // The keystream bytes of the buffer not read yet, for a reader that takes them in place and
  // then says how many it took (Consume); none while test bytes wait.
  std::span<const uint8_t> Buffered() const {
    if (!injected_.empty()) return {};
    return std::span<const uint8_t>(buf_ + pos_, sizeof buf_ - pos_);
  }
  void Consume(size_t n) { pos_ += n; }

  void Inject(const std::vector<uint8_t>& bytes) { injected_.assign(bytes.begin(), bytes.end()); }

 private:
  static bool FillFromSystem(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      ssize_t r = getrandom(out + got, n - got, 0);
      if (r < 0) {
        if (errno == EINTR) continue;
        std::memset(out, 0, n);
        return false;
      }
      got += static_cast<size_t>(r);
    }
    return true;
  }

  void Refill() {
    static const uint8_t kZeros[sizeof buf_] = {};
    int outLen = 0;
    if (EVP_EncryptUpdate(ctx_, buf_, &outLen, kZeros, sizeof kZeros) != 1 || outLen != static_cast<int>(sizeof buf_))
      throw std::runtime_error("random generator: keystream failure");
    pos_ = 0;
  }

  EVP_CIPHER_CTX* ctx_ = nullptr;
  uint8_t buf_[4096];
  size_t pos_ = sizeof buf_;
  bool failed_ = false;
  std::deque<uint8_t> injected_;
};

Generator& Gen() {
  static Generator g;
  return g;
}

// Seed when the program loads, before any service thread runs.
[[maybe_unused]] const bool g_seededAtLoad = (Gen(), true);

int64_t NextHandNumberLocked(Generator& g) {
  if (g.handNumbers) return g.handNumbers();
  return ++g.ownHandNumber;
}

// A draw below n: the 16-bit draws at or above limit = q * n (q = 65536 / n) are drawn again, and
// an accepted v gives v * n / limit, which is v / q. For the small bounds of the shuffles q is
// kept with its reciprocal: v / q == (v * magic) >> 32 with magic = 2^32 / q + 1, exact for every
// v below 2^16 (the error v * (magic * q - 2^32) / 2^32 stays below 1 / q).
struct BelowStep {
  uint32_t limit = 0;
  uint64_t magic = 0;
};
constexpr int kStepBounds = 64;
constexpr std::array<BelowStep, kStepBounds + 1> MakeBelowSteps() {
  std::array<BelowStep, kStepBounds + 1> steps{};
  for (uint32_t n = 1; n <= kStepBounds; ++n) {
    const uint32_t q = 65536u / n;
    steps[n] = {q * n, (uint64_t{1} << 32) / q + 1};
  }
  return steps;
}
constexpr std::array<BelowStep, kStepBounds + 1> kBelowSteps = MakeBelowSteps();

inline int BelowSmall(Generator& g, int n) {
  const BelowStep& step = kBelowSteps[static_cast<size_t>(n)];
  uint32_t v;
  do v = g.Draw16();
  while (v >= step.limit);
  return static_cast<int>((v * step.magic) >> 32);
}

template <typename Deck>
int64_t Shuffle(Deck& deck) {
  static_assert(std::tuple_size_v<Deck> <= kStepBounds);
  Generator& g = Gen();
  if (const THandNumberPace pace = g.pace.load(std::memory_order_acquire)) pace();
  std::lock_guard<std::mutex> guard(g.lock);
  int k = static_cast<int>(deck.size());
  auto place = [&deck, &k](int r) {
    std::swap(deck[static_cast<size_t>(r)], deck[static_cast<size_t>(k - 1)]);
    --k;
  };
  while (k >= 2) {
    // The draws read in place while the buffer holds a whole one (the same draws BelowSmall
    // makes), ...
    const std::span<const uint8_t> bytes = g.Buffered();
    size_t at = 0;
    while (k >= 2 && at + 2 <= bytes.size()) {
      const uint32_t v = static_cast<uint32_t>(bytes[at]) << 8 | bytes[at + 1];
      at += 2;
      const BelowStep& step = kBelowSteps[static_cast<size_t>(k)];
      if (v < step.limit) place(static_cast<int>((v * step.magic) >> 32));
    }
    g.Consume(at);
    // ... and one the long way across a refill, or from test bytes.
    if (k >= 2) place(BelowSmall(g, k));
  }
  return NextHandNumberLocked(g);
}

}  // namespace

void SeedRandom() {
  Generator& g = Gen();
  std::lock_guard<std::mutex> guard(g.lock);
  g.SeedFromSystem();
}

bool RandomSeedFailed() {
  Generator& g = Gen();
  std::lock_guard<std::mutex> guard(g.lock);
  return g.Failed();
}

uint8_t RandomByte() { return Gen().Byte(); }

int RandomBelow(int n) {
  if (n < 1 || n > 65535) throw std::out_of_range("RandomBelow: " + std::to_string(n) + " is outside 1 to 65535");
  Generator& g = Gen();
  if (n <= kStepBounds) return BelowSmall(g, n);
  const uint32_t q = 65536u / static_cast<uint32_t>(n);
  const uint32_t limit = q * static_cast<uint32_t>(n);
  uint32_t v;
  do v = g.Draw16();
  while (v >= limit);
  return static_cast<int>(v / q);
}

int RandomInt(int n) {
  Generator& g = Gen();
  std::lock_guard<std::mutex> guard(g.lock);
  return RandomBelow(n);
}

std::string RandomHex(int count) {
  if (count <= 0) return std::string();
  std::string bytes(static_cast<size_t>(count), '\0');
  RandomBytes(bytes.data(), bytes.size());
  return HexText(bytes);
}

void RandomBytes(void* buffer, size_t count) {
  Generator& g = Gen();
  std::lock_guard<std::mutex> guard(g.lock);
  auto* p = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) p[i] = g.Byte();
}

int64_t ShuffleDeck(TCardDeck& deck) { return Shuffle(deck); }
int64_t ShuffleDeck6(TCardDeck6& deck) { return Shuffle(deck); }

void SetHandNumberSource(THandNumberSource source, THandNumberPace pace) {
  Generator& g = Gen();
  std::lock_guard<std::mutex> guard(g.lock);
  g.handNumbers = std::move(source);
  g.pace.store(pace, std::memory_order_release);
}

void SeedRandomWithKey(const std::array<uint8_t, 32>& key) {
  Generator& g = Gen();
  std::lock_guard<std::mutex> guard(g.lock);
  g.Key(key);
}

void InjectRandomBytesForTest(const std::vector<uint8_t>& bytes) {
  Generator& g = Gen();
  std::lock_guard<std::mutex> guard(g.lock);
  g.Inject(bytes);
}
