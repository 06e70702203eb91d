#include "tables/TRankHash.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// Free-slot bitmap read through 64-bit windows; bits past the last slot read as taken.
class FreeSlots {
 public:
  explicit FreeSlots(uint32_t slots) : words_(slots / 64 + 3, 0) {
    for (uint32_t i = 0; i < slots; i++) words_[i >> 6] |= 1ull << (i & 63);
  }
  uint64_t Window(uint64_t x) const {
    uint64_t w = x >> 6, b = x & 63;
    uint64_t v = words_[w] >> b;
    if (b != 0) v |= words_[w + 1] << (64 - b);
    return v;
  }
  void Take(uint32_t slot) { words_[slot >> 6] &= ~(1ull << (slot & 63)); }

 private:
  std::vector<uint64_t> words_;
};

}  // namespace

bool BuildRankHash(const std::vector<uint32_t>& keys, uint32_t positions, uint32_t tail, int bucketBits,
                   uint16_t* disp) {
  uint64_t slots = uint64_t{positions} + tail;
  if (bucketBits < 1 || bucketBits > 20 || positions == 0 || slots < keys.size() || slots >= (1u << 31)) return false;
  uint32_t buckets = 1u << bucketBits, bucketMask = buckets - 1;
  std::fill(disp, disp + buckets, 0);

  // Positions grouped by bucket, each group ascending.
  std::vector<uint32_t> start(buckets + 1, 0);
  for (uint32_t key : keys) start[(key & bucketMask) + 1]++;
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<uint32_t> pos(keys.size());
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (uint32_t key : keys) pos[fill[key & bucketMask]++] = static_cast<uint32_t>((uint64_t{key} * positions) >> 32);
  for (uint32_t b = 0; b < buckets; b++) {
    auto first = pos.begin() + start[b], last = pos.begin() + start[b + 1];
    std::sort(first, last);
    if (std::adjacent_find(first, last) != last) return false;  // same position: no displacement helps
  }

  // Biggest buckets first, among equals the one reaching highest (it has the fewest places to
  // go); each at the smallest displacement whose slots are all free.
  std::vector<uint64_t> order(buckets);  // size, highest position, bucket: sorted descending
  for (uint32_t b = 0; b < buckets; b++) {
    uint64_t size = start[b + 1] - start[b];
    uint64_t highest = size ? pos[start[b + 1] - 1] : 0;
    order[b] = size << 52 | highest << 20 | (buckets - 1 - b);  // ties: the lower bucket first
  }
  std::sort(order.begin(), order.end(), std::greater<uint64_t>());
  FreeSlots freeSlots(static_cast<uint32_t>(slots));
  for (uint64_t entry : order) {
    uint32_t b = buckets - 1 - static_cast<uint32_t>(entry & 0xFFFFF);
    uint32_t first = start[b], last = start[b + 1];
    if (first == last) break;
    uint64_t limit = std::min<uint64_t>(65536, slots - pos[last - 1]);  // the highest must still fit
    bool placed = false;
    for (uint32_t d0 = 0; d0 < limit && !placed; d0 += 64) {
      uint64_t candidates = limit - d0 >= 64 ? ~0ull : (1ull << (limit - d0)) - 1;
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
