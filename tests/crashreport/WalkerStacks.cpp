#include "WalkerStacks.h"

// Built with -fomit-frame-pointer (tests/CMakeLists.txt): the walker must find these frames
// without a frame-pointer chain.
namespace {

struct Walk {
  const uint8_t* path;
  DeepestCall deepest;
  void* arg;
};

void Next(const Walk& w, int depth);

// Each level keeps some bytes of its own on the stack, so that the frames differ in size, and
// does work after its call, so that the call is not a tail call.
#define WALKER_LEVEL(N, BYTES)                                   \
  __attribute__((noinline)) void Level##N(const Walk& w, int depth) { \
    volatile unsigned char room[BYTES];                          \
    room[0] = static_cast<unsigned char>(depth);                 \
    Next(w, depth);                                              \
    room[BYTES - 1] = room[0];                                   \
    asm volatile("" ::: "memory");                               \
  }
WALKER_LEVEL(0, 8)
WALKER_LEVEL(1, 24)
WALKER_LEVEL(2, 40)
WALKER_LEVEL(3, 72)
WALKER_LEVEL(4, 136)
WALKER_LEVEL(5, 264)
WALKER_LEVEL(6, 520)
WALKER_LEVEL(7, 1032)

__attribute__((noinline)) void Next(const Walk& w, int depth) {
  if (depth == 0) {
    w.deepest(w.arg);
    asm volatile("" ::: "memory");
    return;
  }
  switch (w.path[depth - 1] & 7) {
    case 0: Level0(w, depth - 1); break;
    case 1: Level1(w, depth - 1); break;
    case 2: Level2(w, depth - 1); break;
    case 3: Level3(w, depth - 1); break;
    case 4: Level4(w, depth - 1); break;
    case 5: Level5(w, depth - 1); break;
    case 6: Level6(w, depth - 1); break;
    default: Level7(w, depth - 1); break;
  }
  asm volatile("" ::: "memory");
}

}  // namespace

__attribute__((noinline)) void RunRandomStack(const uint8_t* path, int depth, DeepestCall deepest, void* arg) {
  Walk w{path, deepest, arg};
  Next(w, depth);
  asm volatile("" ::: "memory");
}
