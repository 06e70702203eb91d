// Symbols from a linker map (GNU ld's -Map output) for a module built without debugging
// information: code sections named by their object files, global symbols, and the functions a
// section of their own names, static ones among them.
#include <gtest/gtest.h>

#include <string>

#include "crashreport/TMapFile.h"

namespace {

// Each entry has a shape the reader must handle: a section name sharing its address line, a long
// name wrapped onto the next line (once with CRLF endings), a section of size zero, a fill line,
// an archive member, and a section with no symbol line of its own.
const char kMap[] =
    "Archive member included to satisfy reference by file (symbol)\n"
    "\n"
    "Linker script and memory map\n"
    "\n"
    "LOAD /tmp/ccSnNuOY.o\n"
    ".text           0x0000000000001040       0xfc\n"
    " *(.text.unlikely .text.*_unlikely .text.unlikely.*)\n"
    " .text          0x0000000000001040       0x22 /usr/lib/x86_64-linux-gnu/Scrt1.o\n"
    "                0x0000000000001040                _start\n"
    " .text          0x0000000000001062        0x0 /usr/lib/x86_64-linux-gnu/crti.o\n"
    " *fill*         0x0000000000001062        0xe \n"
    " .text          0x0000000000001070       0xb9 /usr/lib/gcc/x86_64-linux-gnu/12/crtbeginS.o\n"
    " .text._ZL6helperi\r\n"
    "                0x0000000000001129        0x4 /tmp/ccSnNuOY.o\r\n"
    " .text._ZN2ns4WorkEi\n"
    "                0x000000000000112d        0x9 /tmp/ccSnNuOY.o\n"
    "                0x000000000000112d                ns::Work(int)\n"
    " .text.main     0x0000000000001136        0x6 /tmp/ccSnNuOY.o\n"
    "                0x0000000000001136                main\n"
    " .text          0x0000000000001140       0x10 /usr/lib/libfoo.a(member.o)\n"
    "                0x0000000000001140                _Z8FromArchv\n"
    " *(.gnu.warning)\n"
    "\n"
    ".fini           0x000000000000113c        0x9\n"
    " .fini          0x000000000000113c        0x4 /usr/lib/x86_64-linux-gnu/crti.o\n"
    "                0x000000000000113c                _fini\n";

TEST(LinkerMap, CodeSectionsBecomeSegmentsAndTheirSymbolsPublics) {
  // The map's addresses are relative to the module's load address, while lookups take addresses of
  // the running process. So 0x112a is asked for as 0x55550000112a.
  const uintptr_t bias = 0x555500000000;
  auto map = TMapFile::FromLinkerMap(kMap, bias);
  ASSERT_TRUE(map->Valid());
  struct Case {
    uint64_t offset;
    const char* function;
    const char* unit;
  } cases[] = {
      {0x1041, "_start", "Scrt1.o"},
      {0x112a, "helper(int)", "ccSnNuOY.o"},  // static: named by its section only
      {0x1130, "ns::Work(int)", "ccSnNuOY.o"},
      {0x1136, "main", "ccSnNuOY.o"},
      {0x1145, "FromArch()", "libfoo.a(member.o)"},
  };
  for (const Case& c : cases) {
    // An address anywhere inside a function must find it: 0x1130 lies 3 bytes into ns::Work, which
    // runs from 0x112d up to 0x1136, and 0x1136 itself already belongs to main.
    const TMfPublic* p = map->FindPublic(bias + c.offset);
    ASSERT_NE(p, nullptr) << c.function;
    EXPECT_EQ(p->Name, c.function);
    const TMfSegment* s = map->FindSegment(bias + c.offset);
    ASSERT_NE(s, nullptr) << c.function;
    // The unit is the object's file name without its folders; an archive member keeps the
    // archive's name in front.
    EXPECT_EQ(s->Unit_, c.unit);
    EXPECT_EQ(map->FindLine(bias + c.offset), 0);
  }
  EXPECT_EQ(map->FindSegment(bias + 0x113c), nullptr);  // .fini is not listed as code
  EXPECT_EQ(map->FindPublicByName("_fini"), nullptr);
  // Text without a map's structure still yields an object to ask, one that reports itself as not
  // valid.
  EXPECT_FALSE(TMapFile::FromLinkerMap("no map at all", bias)->Valid());
}

}  // namespace
