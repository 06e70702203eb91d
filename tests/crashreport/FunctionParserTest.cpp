// The function parser and the clear-text listing, on functions written here in assembly so that
// their code is known byte for byte whatever the compiler does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "crashreport/FunctionParser.h"
#include "crashreport/TMapFile.h"
#include "crashreport/TextTools.h"

extern "C" {
int FpCaseStub(int);
void FpLoopStub();
void FpShortStub();
void FpLongStub();
}

// A table jump through eax after a compare with 5 and a ja: six cases and a default, the table
// among the read-only data as compilers put it (offsets from the table).
asm(R"(
  .text
  .globl FpCaseStub
  .type FpCaseStub, @function
FpCaseStub:
  mov %edi, %eax
  cmp $5, %eax
  ja 9f
  lea 8f(%rip), %rdx
  movslq (%rdx,%rax,4), %rax
  add %rdx, %rax
  jmp *%rax
0: mov $10, %eax
  ret
1: mov $11, %eax
  ret
2: mov $12, %eax
  ret
3: mov $13, %eax
  ret
4: mov $14, %eax
  ret
5: mov $15, %eax
  ret
9: mov $-1, %eax
  ret
  .size FpCaseStub, .-FpCaseStub
  .section .rodata
  .balign 4
8: .long 0b-8b, 1b-8b, 2b-8b, 3b-8b, 4b-8b, 5b-8b
  .text

  .globl FpLoopStub
  .type FpLoopStub, @function
FpLoopStub:
  mov $3, %ecx
7: loop 7b
  ret
  .size FpLoopStub, .-FpLoopStub

  .globl FpShortStub
  .type FpShortStub, @function
FpShortStub:
  xor %eax, %eax
  nop
  ret
  .size FpShortStub, .-FpShortStub

  .globl FpLongStub
  .type FpLongStub, @function
FpLongStub:
  push %rbx
  mov $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  add $1, %ebx
  pop %rbx
  ret
  .size FpLongStub, .-FpLongStub
)");

namespace {

uintptr_t At(const void* f) { return reinterpret_cast<uintptr_t>(f); }

TEST(FunctionParser, ATableJumpAfterACompareWithFiveAndJaHasSixCases) {
  ASSERT_EQ(FpCaseStub(3), 13);
  TFunctionInfo info;
  ASSERT_TRUE(ParseFunctionInfo(At(reinterpret_cast<const void*>(&FpCaseStub)), info)) << info.LastErrorStr;
  const TCodeArea* table = nullptr;
  int code = 0;
  for (const TCodeArea& a : info.CodeAreas) {
    if (a.CaseBlock) table = &a;
    else ++code;
  }
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->CaseTargets.size(), 6u);
  EXPECT_EQ(code, 8);  // the entry, six cases and the default
  EXPECT_TRUE(info.UnknownTargets.empty());
  // The areas cover the function whole, to its last return (the assembler chooses the jumps'
  // lengths, so the size comes from the symbol table).
  const uintptr_t entry = At(reinterpret_cast<const void*>(&FpCaseStub));
  const TMapFile* map = MapFileOfAddress(entry);
  ASSERT_NE(map, nullptr);
  const TMfPublic* symbol = map->FindPublic(entry);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(info.CodeBegin, entry);
  EXPECT_EQ(info.CodeLen, symbol->Size);
  EXPECT_TRUE(info.Interceptable);
}

TEST(FunctionParser, ALoopInTheFirstBytesOrShortPlainCodeIsNotInterceptable) {
  TFunctionInfo info;
  ASSERT_TRUE(ParseFunctionInfo(At(reinterpret_cast<const void*>(&FpLoopStub)), info));
  EXPECT_FALSE(info.Interceptable);
  ASSERT_TRUE(ParseFunctionInfo(At(reinterpret_cast<const void*>(&FpShortStub)), info));
  EXPECT_FALSE(info.Interceptable);
  EXPECT_EQ(info.CodeLen, 4u);
  ASSERT_TRUE(ParseFunctionInfo(At(reinterpret_cast<const void*>(&FpLongStub)), info));
  EXPECT_TRUE(info.Interceptable);
  // Memory that holds no code.
  EXPECT_FALSE(ParseFunctionInfo(16, info));
  EXPECT_EQ(info.LastErrorAddr, 16u);
  EXPECT_FALSE(info.LastErrorStr.empty());
}

TEST(FunctionParser, TheListingMarksTheExceptionLineAndCutsAroundIt) {
  const uintptr_t entry = At(reinterpret_cast<const void*>(&FpLongStub));
  TFunctionInfo info;
  std::string whole;
  ASSERT_TRUE(FunctionListing(entry, whole, 0, info));
  EXPECT_NE(whole.find("public FpLongStub:"), std::string::npos) << whole;
  EXPECT_NE(whole.find("; function entry point"), std::string::npos) << whole;
  EXPECT_EQ(whole.find("[...]"), std::string::npos);
  EXPECT_NE(whole.substr(whole.size() - 3), "\r\n");

  // The exception at the ninth add, in the middle: five lines before it and five after.
  const uintptr_t exceptAt = entry + 1 + 5 + 3 * 8;
  std::string cut;
  ASSERT_TRUE(FunctionListing(entry, cut, exceptAt, info, false, 5));
  EXPECT_EQ(cut.rfind("[...]\r\n", 0), 0u) << cut;
  EXPECT_EQ(cut.substr(cut.size() - 7), "\r\n[...]") << cut;
  int lines = 0, marked = 0;
  size_t start = 0;
  while (start < cut.size()) {
    size_t end = cut.find("\r\n", start);
    if (end == std::string::npos) end = cut.size();
    const std::string line = cut.substr(start, end - start);
    ++lines;
    if (line.size() > 17 && line[17] == '>') {
      ++marked;
      EXPECT_EQ(line.substr(0, 16), FormatHex(exceptAt, 16, '0').substr(1)) << line;
    }
    start = end + 2;
  }
  EXPECT_EQ(marked, 1) << cut;
  EXPECT_EQ(lines, 1 + 5 + 1 + 5 + 1) << cut;
}

}  // namespace
