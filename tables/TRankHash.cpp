#include "tables/TRankHash.h"

#include <algorithm>
#include <numeric>

namespace {

// Free-slot bitmap read through 64-bit windows, long enough that a window starting anywhere
// below 2 * slots never wraps: bit i stands for slot i mod slots.
class FreeSlots {
 public:
  explicit FreeSlots(uint32_t slots) : slots_(slots), bits_(2ull * slots + 128) {
    words_.assign(bits_ / 64 + 2, ~0ull);
  }
  uint64_t Window(uint64_t x) const {
    uint64_t w = x >> 6, b = x & 63;
    uint64_t v = words_[w] >> b;
    if (b != 0) v |= words_[w + 1] << (64 - b);
    return v;
  }
  void Take(uint32_t slot) {
    for (uint64_t i = slot; i < bits_; i += slots_) words_[i >> 6] &= ~(1ull << (i & 63));
  }

 private:
  uint64_t slots_;
  uint64_t bits_;
  std::vector<uint64_t> words_;
};

}  // namespace

bool BuildRankHash(const std::vector<uint32_t>& keys, uint32_t slots, int bucketBits, uint16_t* disp) {
  if (bucketBits < 1 || bucketBits > 20 || slots < keys.size() || slots == 0 || slots >= (1u << 31))
    return false;
  int shift = 32 - bucketBits;
  uint32_t lowMask = (1u << shift) - 1;
  uint32_t buckets = 1u << bucketBits;
  std::fill(disp, disp + buckets, 0);

  // Positions grouped by bucket.
  std::vector<uint32_t> start(buckets + 1, 0);
  for (uint32_t key : keys) start[(key >> shift) + 1]++;
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<uint32_t> pos(keys.size());
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (uint32_t key : keys)
    pos[fill[key >> shift]++] =
        static_cast<uint32_t>((static_cast<uint64_t>(key & lowMask) * slots) >> shift);
  for (uint32_t b = 0; b < buckets; b++) {
    auto first = pos.begin() + start[b], last = pos.begin() + start[b + 1];
    std::sort(first, last);
    if (std::adjacent_find(first, last) != last) return false;  // same position: no displacement helps
  }

  // Biggest buckets first, each at the smallest displacement whose slots are all free.
  std::vector<uint32_t> order(buckets);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return start[a + 1] - start[a] > start[b + 1] - start[b];
  });
  FreeSlots freeSlots(slots);
  uint32_t limit = std::min<uint32_t>(slots, 65536);
  for (uint32_t b : order) {
    uint32_t first = start[b], last = start[b + 1];
    if (first == last) break;
    bool placed = false;
    for (uint32_t d0 = 0; d0 < limit && !placed; d0 += 64) {
      uint64_t candidates = limit - d0 >= 64 ? ~0ull : (1ull << (limit - d0)) - 1;
      for (uint32_t i = first; i < last && candidates != 0; i++) candidates &= freeSlots.Window(pos[i] + d0);
      if (candidates == 0) continue;
      uint32_t d = d0 + static_cast<uint32_t>(__builtin_ctzll(candidates));
      disp[b] = static_cast<uint16_t>(d);
      for (uint32_t i = first; i < last; i++) {
        uint32_t slot = pos[i] + d;
        freeSlots.Take(slot >= slots ? slot - slots : slot);
      }
      placed = true;
    }
    if (!placed) return false;
  }
  return true;
}
