/*
 * Builds the displacement table in one greedy pass. Keys are grouped by bucket with a counting
 * sort, then each bucket's row slides over a bitmap of free slots until all its positions land on
 * free ones. A placed bucket is never moved again, so a false return can leave disp partly filled.
 */
#include "tables/TRankHash.h"

#include <algorithm>
#include <numeric>

namespace {

// Free-slot bitmap read through 64-bit windows; bits past the last slot read as taken.
class FreeSlots {
 public:
  // The spare zero words let a window that starts at any slot read its following word without
  // leaving the vector.
  explicit FreeSlots(uint32_t slots) : words_(slots / 64 + 3, 0) {
    for (uint32_t i = 0; i < slots; i++) words_[i >> 6] |= 1ull << (i & 63);
  }
  uint64_t Window(uint64_t x) const {
    uint64_t w = x >> 6, b = x & 63;
    if (w + 1 >= words_.size()) return 0;
    uint64_t v = words_[w] >> b;
    if (b != 0) v |= words_[w + 1] << (64 - b);
    return v;
  }
  void Take(uint32_t slot) { words_[slot >> 6] &= ~(1ull << (slot & 63)); }

 private:
  std::vector<uint64_t> words_;
};

}  // namespace

bool BuildRankHash(const std::vector<uint32_t>& keys, int bucketBits, uint32_t slots, uint16_t* disp) {
  if (bucketBits < 1 || bucketBits >= kRankKeyBits || slots == 0 || slots > 65536 || keys.size() > slots) return false;
  const int rowBits = kRankKeyBits - bucketBits;
  const uint32_t buckets = 1u << bucketBits;
  std::fill(disp, disp + buckets, 0);

  // Positions grouped by bucket, each group ascending.
  std::vector<uint32_t> start(buckets + 1, 0);
  // Counting one place up makes the running sum leave bucket b's range in start[b] to start[b +
  // 1].
  for (uint32_t key : keys) start[(key >> rowBits) + 1]++;
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<uint32_t> pos(keys.size());
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (uint32_t key : keys) pos[fill[key >> rowBits]++] = key & ((1u << rowBits) - 1);
  for (uint32_t b = 0; b < buckets; b++) {
    auto first = pos.begin() + start[b], last = pos.begin() + start[b + 1];
    std::sort(first, last);
    if (std::adjacent_find(first, last) != last) return false;  // the same key twice
  }

  // Biggest buckets first, among equals the lower bucket; each at the smallest displacement
  // whose slots are all free and below `slots`.
  std::vector<uint32_t> order(buckets);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return start[a + 1] - start[a] > start[b + 1] - start[b]; });
  FreeSlots freeSlots(slots);
  for (uint32_t b : order) {
    uint32_t first = start[b], last = start[b + 1];
    // Sizes only fall from here, so the remaining buckets are empty too and keep displacement 0.
    if (first == last) break;
    // Without this test the unsigned subtraction below would wrap.
    if (pos[last - 1] >= slots) return false;
    uint64_t limit = std::min<uint64_t>(65536, slots - pos[last - 1]);  // the highest must still fit
    bool placed = false;
    for (uint32_t d0 = 0; d0 < limit && !placed; d0 += 64) {
      uint64_t candidates = limit - d0 >= 64 ? ~0ull : (1ull << (limit - d0)) - 1;
      // Bit k stands for displacement d0 + k, so each AND tests 64 displacements for one position:
      // position 5 at d0 = 64 reads slots 69 to 132.
      for (uint32_t i = first; i < last && candidates != 0; i++) candidates &= freeSlots.Window(pos[i] + d0);
      if (candidates == 0) continue;
      uint32_t d = d0 + static_cast<uint32_t>(__builtin_ctzll(candidates));
      disp[b] = static_cast<uint16_t>(d);
      for (uint32_t i = first; i < last; i++) freeSlots.Take(pos[i] + d);
      placed = true;
    }
    if (!placed) return false;
  }
  return true;
}
