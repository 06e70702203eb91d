#pragma once
// A minimal perfect hash over a fixed set of distinct 32-bit keys (hash-and-displace).
//
// The evaluators sum a premultiplied weight per card, so the sum over a hand is already a
// well-mixed 32-bit key of its rank multiset. The key's top bits pick a bucket; its remaining
// bits scaled to the table size give a position; the bucket's 16-bit displacement moves the
// position (wrapping at the table size) to a slot no other key uses. The sizes are template
// constants so a lookup is a shift, a multiply by a constant, one small-table load and an add.
#include <cstddef>
#include <cstdint>
#include <vector>

// Fills disp (2^bucketBits entries) so that every key gets its own slot below `slots`.
// Returns false when some bucket finds no displacement (the caller picked bad constants).
bool BuildRankHash(const std::vector<uint32_t>& keys, uint32_t slots, int bucketBits, uint16_t* disp);

template <uint32_t Slots, int BucketBits>
class TRankHash {
  static_assert(BucketBits >= 1 && BucketBits <= 20 && Slots > 0 && Slots < (1u << 31));

 public:
  static constexpr uint32_t kSlots = Slots;
  static constexpr int kShift = 32 - BucketBits;

  bool Build(const std::vector<uint32_t>& keys) { return BuildRankHash(keys, Slots, BucketBits, disp_); }

  uint32_t Index(uint32_t key) const {
    uint32_t pos = static_cast<uint32_t>((uint64_t{key & ((1u << kShift) - 1)} * Slots) >> kShift);
    uint32_t slot = pos + disp_[key >> kShift];
    return slot >= Slots ? slot - Slots : slot;
  }

  static constexpr size_t MemoryBytes() { return sizeof(uint16_t) << BucketBits; }

 private:
  uint16_t disp_[1u << BucketBits] = {};
};
