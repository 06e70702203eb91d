#pragma once
// The one process-wide random generator: every deck shuffle, seat draw, salt, key and
// identifier that matters comes from it.
//
// Its bytes are a ChaCha20 keystream whose key is the SHA-256 of 32 bytes from the system's
// random source (getrandom), seeded when the program loads. One lock serialises every draw
// sequence; a shuffle takes its hand number under that same lock, so a hand's number and its
// deck order are taken together. Lock order: the generator's lock, then the hand-number
// source's own locks (the house accounts, then the accounts writer's queue).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Cards.h"

// The error line the service logs once at start-up when the system random source failed.
inline constexpr const char* kRandomSeedFailureText = "BCryptGenRandom failed during PRNG init; QPC-only seed used";

// Seeds (again) from the system random source; done once at program load.
void SeedRandom();
// True when the system random source failed at the last seeding (the generator then runs on a
// clock-jitter seed).
bool RandomSeedFailed();

// The next keystream byte. Unlocked: only for use inside a draw sequence of this unit (tests).
uint8_t RandomByte();
// A uniform integer 0 .. n-1 by rejection sampling on 16-bit draws (first byte high).
// Unlocked like RandomByte. n outside 1..65535 throws std::out_of_range.
int RandomBelow(int n);

// RandomBelow(n) under the generator's lock (seat and table draws).
int RandomInt(int n);
// 2 x count upper-case hexadecimal digits from count keystream bytes, drawn under the lock.
std::string RandomHex(int count);
// count keystream bytes under the lock.
void RandomBytes(void* buffer, size_t count);

// Fisher-Yates from the top: for k from the size down to 2, swap Deck[RandomBelow(k)] with
// Deck[k - 1]; then, still under the lock, the next hand number. The caller fills the deck.
int64_t ShuffleDeck(TCardDeck& deck);
int64_t ShuffleDeck6(TCardDeck6& deck);

// Where the shuffles take their hand numbers: the house counters install their NextHandNumber
// here. It runs inside the generator's lock. Until one is installed (and after passing an empty
// function) a counter of this unit gives 1, 2, 3... `pace`, when given, runs before each shuffle,
// outside the lock: it may hold the shuffle back until the numbers may run on.
using THandNumberSource = std::function<int64_t()>;
using THandNumberPace = void (*)();
void SetHandNumberSource(THandNumberSource source, THandNumberPace pace = nullptr);

// Test controls: seed from a fixed key (a reproducible keystream), and bytes to hand out
// before the keystream (to drive the rejection sampling).
void SeedRandomWithKey(const std::array<uint8_t, 32>& key);
void InjectRandomBytesForTest(const std::vector<uint8_t>& bytes);
