#pragma once
// A minimal perfect hash over a fixed set of distinct 32-bit keys (hash-and-displace).
//
// The evaluators sum a premultiplied weight per card, so the sum over a hand is already a
// well-mixed 32-bit key of its rank multiset. The key's low bits pick a bucket; the key scaled
// to `Positions` (its high bits) gives a position; the bucket's 16-bit displacement moves the
// position to a slot no other key uses (slots run a short `Tail` past the positions, so nothing
// wraps). The sizes are template constants: a lookup is a multiply by a constant, a shift, a
// mask, one small-table load and an add.
#include <cstddef>
#include <cstdint>
#include <vector>

// Fills disp (2^bucketBits entries) so that every key gets its own slot below positions + tail.
// Returns false when some bucket finds no displacement (the caller picked bad constants).
bool BuildRankHash(const std::vector<uint32_t>& keys, uint32_t positions, uint32_t tail, int bucketBits,
                   uint16_t* disp);

template <uint32_t Positions, uint32_t Tail, int BucketBits>
class TRankHash {
  static_assert(BucketBits >= 1 && BucketBits <= 20 && Positions > 0 && Positions + Tail < (1u << 31));

 public:
  static constexpr uint32_t kSlots = Positions + Tail;

  bool Build(const std::vector<uint32_t>& keys) { return BuildRankHash(keys, Positions, Tail, BucketBits, disp_); }

  uint32_t Index(uint32_t key) const {
    return static_cast<uint32_t>((uint64_t{key} * Positions) >> 32) + disp_[key & ((1u << BucketBits) - 1)];
  }

  static constexpr size_t MemoryBytes() { return sizeof(uint16_t) << BucketBits; }

 private:
  uint16_t disp_[1u << BucketBits] = {};
};
