#include "base/Random.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>

#include "base/Clock.h"
#include "base/TSHAObject.h"
#include "base/TextHelpers.h"

namespace {

bool FillFromSystem(uint8_t* out, size_t n) {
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

// What every thread's generator follows. A new generation (SeedRandom, SeedRandomWithKey) makes
// each generator take a new key at its next draw.
struct Control {
  std::mutex lock;
  std::atomic<uint64_t> generation{1};
  bool keyed = false;                 // under lock: the generation's key is `key`, not the system's
  std::array<uint8_t, 32> key{};      // under lock
  std::array<uint8_t, 32> process{};  // the process's own seed, for threads without a system source
  uint64_t derived = 0;               // under lock: keys derived from it so far
  std::deque<uint8_t> injected;       // under lock
  std::atomic<bool> injecting{false};
  std::atomic<bool> failed{false};
  // The hand-number source; a replaced one is kept (a shuffle may be running it), never freed.
  std::atomic<const THandNumberSource*> handNumbers{nullptr};
  std::vector<std::unique_ptr<THandNumberSource>> sources;  // under lock
  std::atomic<THandNumberPace> pace{nullptr};
  std::atomic<int64_t> ownHandNumber{0};
  // The keystream's cipher, fetched once and held for the process's life: a generator's context
  // holds it too, and a generator is freed as its thread ends, which may be while the program's
  // exit frees the crypto library's own references. Held here, the generator's free only drops a
  // count and never frees the cipher (nor its provider and their locks) under another thread.
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20", nullptr);

  Control() {
    uint8_t seed[32] = {};
    if (!FillFromSystem(seed, sizeof seed)) {
      failed.store(true);
      // No system source: XOR in the monotonic clock's low byte at each of 32 steps with a sleep of
      // 1 to 3 ms between them, so that the readings carry scheduling jitter.
      for (uint8_t& b : seed) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        b ^= static_cast<uint8_t>(ts.tv_nsec);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + (ts.tv_nsec >> 8) % 3));
      }
    }
    process = Sha256Digest(std::string_view(reinterpret_cast<const char*>(seed), sizeof seed));
    std::memset(seed, 0, sizeof seed);
  }
};

Control& Ctl() {
  // Never freed: threads may draw until the process ends.
  static Control* control = new Control;
  return *control;
}

// Seed when the program loads, before any service thread runs.
[[maybe_unused]] const bool g_seededAtLoad = (Ctl(), true);

class Generator {
 public:
  ~Generator() {
    EVP_CIPHER_CTX_free(ctx_);
    std::memset(buf_, 0, sizeof buf_);
  }

  // Takes the key of the current generation when the generator's is older.
  void Follow(Control& c) {
    const uint64_t generation = c.generation.load(std::memory_order_acquire);
    if (generation != generation_) Reseed(c, generation);
  }

  uint8_t Byte() {
    if (Ctl().injecting.load(std::memory_order_relaxed)) {
      uint8_t b;
      if (TakeInjected(b)) return b;
    }
    if (pos_ == sizeof buf_) Refill();
    return buf_[pos_++];
  }

  // Two bytes as one 16-bit draw, the first byte high; straight from the buffer while it holds
  // two and no test bytes wait.
  uint32_t Draw16() {
    if (pos_ + 2 <= sizeof buf_ && !Ctl().injecting.load(std::memory_order_relaxed)) {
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
    if (Ctl().injecting.load(std::memory_order_relaxed)) return {};
    return std::span<const uint8_t>(buf_ + pos_, sizeof buf_ - pos_);
  }
  void Consume(size_t n) { pos_ += n; }

 private:
  void Reseed(Control& c, uint64_t generation) {
    std::array<uint8_t, 32> key{};
    bool keyed;
    {
      std::lock_guard<std::mutex> guard(c.lock);
      keyed = c.keyed;
      if (keyed) key = c.key;
    }
    if (!keyed) {
      uint8_t seed[32] = {};
      if (!FillFromSystem(seed, sizeof seed)) {
        c.failed.store(true);
        // A key of its own from the process's seed and a number no other thread gets.
        std::lock_guard<std::mutex> guard(c.lock);
        std::memcpy(seed, c.process.data(), c.process.size());
        const uint64_t n = ++c.derived;
        for (size_t i = 0; i < sizeof n; ++i) seed[i] ^= static_cast<uint8_t>(n >> (8 * i));
      }
      key = Sha256Digest(std::string_view(reinterpret_cast<const char*>(seed), sizeof seed));
      std::memset(seed, 0, sizeof seed);
    }
    Key(key);
    std::memset(key.data(), 0, key.size());
    generation_ = generation;
  }

  void Key(const std::array<uint8_t, 32>& key) {
    if (!ctx_) ctx_ = EVP_CIPHER_CTX_new();
    uint8_t iv[16] = {};  // block counter 0, nonce 0: each key is used for one stream only
    const EVP_CIPHER* cipher = Ctl().cipher;
    if (!ctx_ || !cipher || EVP_EncryptInit_ex(ctx_, cipher, nullptr, key.data(), iv) != 1)
      throw std::runtime_error("random generator: ChaCha20 is not available");
    pos_ = sizeof buf_;
    for (int i = 0; i < 256; ++i) {  // the first 256 bytes are thrown away
      if (pos_ == sizeof buf_) Refill();
      ++pos_;
    }
  }

  static bool TakeInjected(uint8_t& b) {
    Control& c = Ctl();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.injected.empty()) return false;
    b = c.injected.front();
    c.injected.pop_front();
    if (c.injected.empty()) c.injecting.store(false, std::memory_order_relaxed);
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
  uint64_t generation_ = 0;
  // Small: every thread that draws (a connection's, for its keys) keeps one.
  uint8_t buf_[1024];
  size_t pos_ = sizeof buf_;
};

thread_local std::unique_ptr<Generator> t_generator;

// The calling thread's generator, with the key of the current generation.
Generator& Gen() {
  if (!t_generator) t_generator = std::make_unique<Generator>();
  t_generator->Follow(Ctl());
  return *t_generator;
}

int64_t NextHandNumber() {
  Control& c = Ctl();
  if (const THandNumberSource* source = c.handNumbers.load(std::memory_order_acquire)) return (*source)();
  return c.ownHandNumber.fetch_add(1) + 1;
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
  if (const THandNumberPace pace = Ctl().pace.load(std::memory_order_acquire)) pace();
  Generator& g = Gen();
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
  return NextHandNumber();
}

}  // namespace

void SeedRandom() {
  Control& c = Ctl();
  std::lock_guard<std::mutex> guard(c.lock);
  c.keyed = false;
  c.generation.fetch_add(1, std::memory_order_release);
}

bool RandomSeedFailed() { return Ctl().failed.load(); }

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

int RandomInt(int n) { return RandomBelow(n); }

std::string RandomHex(int count) {
  if (count <= 0) return std::string();
  std::string bytes(static_cast<size_t>(count), '\0');
  RandomBytes(bytes.data(), bytes.size());
  return HexText(bytes);
}

void RandomBytes(void* buffer, size_t count) {
  Generator& g = Gen();
  auto* p = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) p[i] = g.Byte();
}

void SystemRandomBytes(void* buffer, size_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < count) {
    const ssize_t r = getrandom(p + got, count - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      RandomBytes(p + got, count - got);
      return;
    }
    got += static_cast<size_t>(r);
  }
}

int64_t ShuffleDeck(TCardDeck& deck) { return Shuffle(deck); }
int64_t ShuffleDeck6(TCardDeck6& deck) { return Shuffle(deck); }

void SetHandNumberSource(THandNumberSource source, THandNumberPace pace) {
  Control& c = Ctl();
  std::lock_guard<std::mutex> guard(c.lock);
  const THandNumberSource* installed = nullptr;
  if (source) {
    c.sources.push_back(std::make_unique<THandNumberSource>(std::move(source)));
    installed = c.sources.back().get();
  }
  c.handNumbers.store(installed, std::memory_order_release);
  c.pace.store(pace, std::memory_order_release);
}

void SeedRandomWithKey(const std::array<uint8_t, 32>& key) {
  Control& c = Ctl();
  std::lock_guard<std::mutex> guard(c.lock);
  c.keyed = true;
  c.key = key;
  c.generation.fetch_add(1, std::memory_order_release);
}

void InjectRandomBytesForTest(const std::vector<uint8_t>& bytes) {
  Control& c = Ctl();
  std::lock_guard<std::mutex> guard(c.lock);
  c.injected.assign(bytes.begin(), bytes.end());
  c.injecting.store(!c.injected.empty(), std::memory_order_relaxed);
}
