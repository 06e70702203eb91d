#pragma once
// A perfect hash over the rank-multiset keys that the card lanes sum to (row displacement).
//
// The key is the top kKeyBits of the 64-bit lane sum: a bijection of the hand's rank multiset
// (see HandLookup.h). Its top BucketBits pick a bucket and the remaining bits a position in the
// bucket's row; each bucket's displacement moves its row so that no two keys share a slot. Two
// keys of one bucket always differ in position (they differ in the remaining bits), so a build
// only fails when the table is too small for the keys. A lookup is two shifts, a mask, one load
// from the small displacement table and an add.
//
// Any sum, also that of an impossible hand (a rank five times or more), lands inside the table:
// the index is masked (Slots a power of two) or clamped to the last slot.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kRankKeyBits = 25;

// The key field of a lane sum.
constexpr uint32_t RankKeyOf(uint64_t sum) { return static_cast<uint32_t>(sum >> (64 - kRankKeyBits)); }

// Fills disp (2^bucketBits entries) so that keys (kRankKeyBits wide, distinct) get distinct slots
// below `slots`, biggest buckets first. Returns false when they do not fit.
bool BuildRankHash(const std::vector<uint32_t>& keys, int bucketBits, uint32_t slots, uint16_t* disp);

template <int BucketBits, uint32_t Slots>
class TRankHash {
  static_assert(BucketBits >= 1 && BucketBits < kRankKeyBits && Slots > 0 && Slots <= 65536);

 public:
  static constexpr uint32_t kSlots = Slots;
  static constexpr int kRowBits = kRankKeyBits - BucketBits;

  bool Build(const std::vector<uint32_t>& keys) { return BuildRankHash(keys, BucketBits, Slots, disp_); }

  // Slot of a lane sum's key; always below kSlots.
  uint32_t Index(uint64_t sum) const {
    uint32_t position = static_cast<uint32_t>(sum >> (64 - kRankKeyBits)) & ((1u << kRowBits) - 1);
    uint32_t slot = position + disp_[sum >> (64 - BucketBits)];
    if constexpr ((Slots & (Slots - 1)) == 0) {
      return slot & (Slots - 1);
    } else {
      return slot < Slots ? slot : Slots - 1;
    }
  }
  uint32_t IndexOfKey(uint32_t key) const { return Index(uint64_t{key} << (64 - kRankKeyBits)); }

  static constexpr size_t MemoryBytes() { return sizeof(uint16_t) << BucketBits; }

  // The displacements, one per bucket, and one unused entry after them, so that a 32-bit read
  // of the last (a vector gather) stays inside.
  const uint16_t* Displacements() const { return disp_; }

 private:
  uint16_t disp_[(1u << BucketBits) + 1] = {};
};
