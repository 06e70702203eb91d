// The stack walker against libunwind (Debian's libunwind-dev, loaded apart so that it does not
// take over the unwinder of C++ exceptions) on random stacks built without frame pointers, and its
// texts.
#include "crashreport/StackWalker.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <random>
#include <string>
#include <vector>

#include "WalkerStacks.h"
#include "crashreport/X86Decoder.h"

namespace {

struct LibUnwind {
  int (*getcontext)(unw_context_t*) = nullptr;
  int (*initLocal)(unw_cursor_t*, unw_context_t*) = nullptr;
  int (*step)(unw_cursor_t*) = nullptr;
  int (*getReg)(unw_cursor_t*, unw_regnum_t, unw_word_t*) = nullptr;
  LibUnwind() {
    void* h = dlopen("libunwind.so.8", RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    getcontext = reinterpret_cast<int (*)(unw_context_t*)>(dlsym(h, "_Ux86_64_getcontext"));
    initLocal = reinterpret_cast<int (*)(unw_cursor_t*, unw_context_t*)>(dlsym(h, "_ULx86_64_init_local"));
    step = reinterpret_cast<int (*)(unw_cursor_t*)>(dlsym(h, "_ULx86_64_step"));
    getReg = reinterpret_cast<int (*)(unw_cursor_t*, unw_regnum_t, unw_word_t*)>(dlsym(h, "_ULx86_64_get_reg"));
  }
  bool Ok() const { return getcontext && initLocal && step && getReg; }
};
const LibUnwind& Unwind() {
  static const LibUnwind u;
  return u;
}

struct Deepest {
  std::vector<uintptr_t> unwound;  // libunwind's return addresses, innermost first
  TraceStackResult walked;
};

__attribute__((noinline)) void AtTheDeepest(void* arg) {
  auto* d = static_cast<Deepest*>(arg);
  unw_context_t context;
  unw_cursor_t cursor;
  Unwind().getcontext(&context);
  Unwind().initLocal(&cursor, &context);
  while (Unwind().step(&cursor) > 0 && d->unwound.size() < 200) {
    unw_word_t ip = 0;
    Unwind().getReg(&cursor, UNW_REG_IP, &ip);
    d->unwound.push_back(ip);
  }
  d->walked = TraceStack(TraceStackOptions{});
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) void WalkOne(const std::vector<uint8_t>& path, Deepest& d) {
  RunRandomStack(path.data(), static_cast<int>(path.size()), &AtTheDeepest, &d);
  asm volatile("" ::: "memory");
}

TEST(StackWalker, FramesEqualLibunwindsOnRandomStacksWithoutFramePointers) {
  ASSERT_TRUE(Unwind().Ok()) << "libunwind.so.8 (libunwind-dev)";
  std::mt19937 rng(20240611);
  int mismatches = 0;
  std::string first;
  for (int run = 0; run < 1000; ++run) {
    std::vector<uint8_t> path(1 + rng() % 30);
    for (uint8_t& p : path) p = static_cast<uint8_t>(rng());
    Deepest d;
    WalkOne(path, d);
    // Next, LevelN and Next again for every step of the path, then RunRandomStack and WalkOne.
    const size_t compared = 2 * path.size() + 3;
    ASSERT_GE(d.unwound.size(), compared);
    std::vector<uintptr_t> expected(d.unwound.begin(), d.unwound.begin() + static_cast<long>(compared));
    std::vector<uintptr_t> got(d.walked.ReturnAddresses.begin(),
                               d.walked.ReturnAddresses.begin() +
                                   static_cast<long>(std::min(compared, d.walked.ReturnAddresses.size())));
    if (got != expected && ++mismatches == 1) {
      first.append("depth ").append(std::to_string(path.size())).append("\nlibunwind:");
      for (uintptr_t a : expected) first.append(" ").append(AddressText(a));
      first.append("\nwalker:   ");
      for (uintptr_t a : got) first.append(" ").append(AddressText(a));
      first.append("\n").append(d.walked.Text);
    }
  }
  EXPECT_EQ(mismatches, 0) << first;
}

TEST(StackWalker, TheTextNamesFunctionsFilesAndLinesInColumns) {
  // The same stack walked twice (from the same place) gives the same checksums.
  Deepest twice[2];
  for (Deepest& walk : twice) WalkOne({3, 5}, walk);
  const Deepest& d = twice[0];
  EXPECT_EQ(twice[0].walked.Crc1, twice[1].walked.Crc1);
  EXPECT_EQ(twice[0].walked.Crc2, twice[1].walked.Crc2);
  const std::string& text = d.walked.Text;
  EXPECT_NE(text.find("AtTheDeepest"), std::string::npos) << text;
  EXPECT_NE(text.find("Level3"), std::string::npos) << text;
  EXPECT_NE(text.find("Level5"), std::string::npos) << text;
  EXPECT_NE(text.find("WalkOne"), std::string::npos) << text;
  EXPECT_NE(text.find("StackWalkerTest.cpp"), std::string::npos) << text;
  EXPECT_NE(text.find("WalkerStacks.cpp"), std::string::npos) << text;
  // Every line has its module column at the same place.
  size_t column = std::string::npos;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t at = line.find(' ', line.find(' ') + 1) + 1;
    if (column == std::string::npos) column = at;
    EXPECT_EQ(at, column) << text;
    start = end + 2;
  }
  EXPECT_TRUE(d.walked.HasLines);
  ASSERT_FALSE(d.walked.Items.empty());
  EXPECT_NE(d.walked.Items.front().FunctionName.find("AtTheDeepest"), std::string::npos);
}

TEST(StackWalker, ACallSiteIsACallInstructionRightBeforeTheReturnAddress) {
  // call qword [rip+0] (FF 15, 6 bytes) passes; jmp rel32 (E9, 5 bytes) does not; nor does a call
  // that ends elsewhere.
  alignas(16) unsigned char code[32] = {0x90, 0x90, 0xFF, 0x15, 0, 0, 0, 0, 0x90, 0x90, 0xE9, 1, 0, 0, 0, 0x90,
                                        0xE8, 0, 0, 0, 0, 0x90};
  uintptr_t call = 0, target = 0;
  const auto base = reinterpret_cast<uintptr_t>(code);
  EXPECT_TRUE(CallSiteBefore(base + 8, call, target));
  EXPECT_EQ(call, base + 2);
  EXPECT_FALSE(CallSiteBefore(base + 15, call, target));
  EXPECT_FALSE(CallSiteBefore(base + 9, call, target));
  // A call of the next instruction is no call.
  EXPECT_FALSE(CallSiteBefore(base + 21, call, target));
}

TEST(X86Decoder, KnownEncodings) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t length;
    std::string memory;
  } cases[] = {
      {{0x8B, 0x45, 0xF0}, 3, "[rbp-0x10]"},
      {{0x48, 0x8B, 0x45, 0x08}, 4, "[rbp+0x8]"},
      {{0x48, 0x8B, 0x04, 0x98}, 4, "[rax+rbx*4]"},
      {{0x0F, 0xB6, 0x44, 0x24, 0x08}, 5, "[rsp+0x8]"},
      {{0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, 10, ""},
      {{0x66, 0x0F, 0x1F, 0x84, 0, 0, 0, 0, 0}, 9, "[rax+rax*1+0x0]"},
      {{0xC5, 0xFD, 0x6F, 0x06}, 4, "[rsi]"},                 // vmovdqa ymm0, [rsi]
      {{0x62, 0xE1, 0xFE, 0x28, 0x6F, 0x0E}, 6, ""},          // vmovdqu64 ymm17, [rsi] (EVEX)
      {{0xC4, 0xE3, 0x7D, 0x18, 0xC1, 0x01}, 6, ""},          // vinsertf128 (0F3A: an immediate)
      {{0xF3, 0x0F, 0x1E, 0xFA}, 4, ""},                      // endbr64
      {{0x0F, 0x0B}, 2, ""},                                  // ud2
  };
  for (const Case& c : cases) {
    TInstrInfo info;
    ASSERT_TRUE(DecodeInstruction(reinterpret_cast<uintptr_t>(c.bytes.data()), info)) << c.memory;
    EXPECT_EQ(info.Length, c.length) << c.memory;
    if (!c.memory.empty()) {
      EXPECT_EQ(MemoryOperandText(info), c.memory);
    }
  }
  // A call to the next instruction is not a call.
  const std::vector<uint8_t> callNext = {0xE8, 0, 0, 0, 0};
  TInstrInfo info;
  ASSERT_TRUE(DecodeInstruction(reinterpret_cast<uintptr_t>(callNext.data()), info));
  EXPECT_FALSE(info.Call);
  // Bytes that are no instruction in 64-bit mode, and an unreadable address.
  const std::vector<uint8_t> bad = {0x06};
  EXPECT_FALSE(DecodeInstruction(reinterpret_cast<uintptr_t>(bad.data()), info));
  EXPECT_FALSE(DecodeInstruction(16, info));
  // The listing line: the operands begin at the 20th character after the address.
  const std::vector<uint8_t> mov = {0x8B, 0x45, 0xF0};
  const std::string line = InstructionText(reinterpret_cast<uintptr_t>(mov.data()), info);
  EXPECT_EQ(line.substr(16), "   mov     eax, [rbp-0x10]");
  const std::vector<uint8_t> ud = {0x06};
  EXPECT_NE(InstructionText(reinterpret_cast<uintptr_t>(ud.data()), info).find("db 0x6"), std::string::npos);
}

}  // namespace
