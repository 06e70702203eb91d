#pragma once
// The random generators: every deck shuffle, seat draw, salt, key and identifier that matters comes
// from them.
//
// Each thread draws from a generator of its own, made at its first draw: a ChaCha20 keystream whose
// key is the SHA-256 of 32 bytes from the system's random source (getrandom), so the tables' threads
// never wait for one another to shuffle or to salt a card. Should the system source fail, a thread's
// key is derived from the process's own seed, taken when the program loads from the system source
// or, failing that, from clock jitter. A shuffle takes its hand number after its draws, from the
// installed source (the house counters), whose own lock orders the numbers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Cards.h"

// The error line the service logs once at start-up when the system random source failed.
inline constexpr const char* kRandomSeedFailureText = "BCryptGenRandom failed during PRNG init; QPC-only seed used";

// Seeds every thread's generator again from the system random source (each at its next draw); the
// process's own seed is taken when the program loads.
void SeedRandom();
// True when the system random source failed at a seeding (the generators then run on keys derived
// from the process's seed, itself taken from clock jitter when the program loaded without it).
bool RandomSeedFailed();

// The calling thread's next keystream byte.
uint8_t RandomByte();
// A uniform integer 0 .. n-1 by rejection sampling on 16-bit draws (first byte high). n outside
// 1..65535 throws std::out_of_range.
int RandomBelow(int n);

// RandomBelow(n) (seat and table draws).
int RandomInt(int n);
// 2 x count upper-case hexadecimal digits from count keystream bytes.
std::string RandomHex(int count);
// count keystream bytes.
void RandomBytes(void* buffer, size_t count);
// count bytes straight from the system's random source (getrandom), for identifiers nobody may
// count or guess from others; from the generator above should the system source fail.
void SystemRandomBytes(void* buffer, size_t count);

// Fisher-Yates from the top: for k from the size down to 2, swap Deck[RandomBelow(k)] with
// Deck[k - 1]; then the next hand number. The caller fills the deck.
int64_t ShuffleDeck(TCardDeck& deck);
int64_t ShuffleDeck6(TCardDeck6& deck);

// Where the shuffles take their hand numbers: the house counters install their NextHandNumber
// here (it must be safe to call from every table's thread at once). Until one is installed (and
// after passing an empty function) a counter of this unit gives 1, 2, 3... `pace`, when given, runs
// before each shuffle: it may hold the shuffle back until the numbers may run on.
using THandNumberSource = std::function<int64_t()>;
using THandNumberPace = void (*)();
void SetHandNumberSource(THandNumberSource source, THandNumberPace pace = nullptr);

// Test controls: seed every thread's generator from a fixed key (each then draws the same
// reproducible keystream), and bytes to hand out before the keystream, to whichever thread draws
// next (to drive the rejection sampling).
void SeedRandomWithKey(const std::array<uint8_t, 32>& key);
void InjectRandomBytesForTest(const std::vector<uint8_t>& bytes);
