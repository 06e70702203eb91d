// The library's compact symbol format: what a table exports it imports again, and a damaged or
// foreign text is refused.
#include "crashreport/CompactSymbols.h"

#include <gtest/gtest.h>
#include <link.h>

#include <memory>
#include <string>
#include <utility>

#include "crashreport/ModuleList.h"
#include "crashreport/TMapFile.h"

namespace {

// The tables hold addresses relative to the module, while FindLine and FindPublic take addresses
// as loaded. A lookup for 0x1000 therefore asks for 0x401000.
constexpr uintptr_t kBias = 0x400000;

// Builds the small table the tests share. Its two segments adjoin: 0x1000 + 0x800 = 0x1800, and
// the second reaches to 0x21800, so it also covers the far public at 0x21000.
std::unique_ptr<TMapFile> SampleTable() {
  auto table = std::make_unique<TMapFile>();
  TMapFile& map = *table;
  map.AddSegment({true, 0x1000, 0x800, "tables/TRingGame.cpp", true});
  map.AddSegment({true, 0x1800, 0x20000, "crashreport/StackWalker.cpp", true});
  const std::pair<const char*, uint64_t> publics[] = {{"TRingGame::Execute()", 0x1000},
                                                     {"TRingGame::PlayHand(int)", 0x1040},
                                                     {"TraceStack(TraceStackOptions const&)", 0x1900},
                                                     {"far::away()", 0x21000}};  // a step above a packed integer
  for (const auto& [name, address] : publics) {
    TMfPublic p;
    p.Name = name;
    p.Address = address;
    map.AddPublic(std::move(p));
  }
  // The line numbers rise, fall back (12 to 11, 400 to 3) and pass 65535 while the addresses keep
  // rising, so a format that assumed growing or 16-bit line numbers would not bring them back.
  const std::pair<int, uint64_t> lines[] = {{10, 0x1000}, {12, 0x1008}, {11, 0x1010}, {400, 0x1040},
                                            {3, 0x1900}, {90000, 0x1950}, {91, 0x21000}};
  for (const auto& [line, address] : lines) map.AddLine({line, address});
  // Finish comes after the last addition and gives the table its bias; the tests export the table
  // and look addresses up after this call.
  map.Finish(kBias, "cardhall");
  return table;
}

TEST(CompactSymbols, ATableRoundTripsItsSegmentsPublicsAndLines) {
  const auto table = SampleTable();
  const TMapFile& original = *table;
  const std::string text = ExportCompactSymbols(original);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.size() % 4, 0u);
  const auto copy = TMapFile::FromCompact(text, kBias);
  ASSERT_TRUE(copy->Valid());

  // The loop indexes the copy by the original's count, so a difference in size has to stop the
  // test here.
  ASSERT_EQ(copy->Segments().size(), original.Segments().size());
  for (size_t i = 0; i < original.Segments().size(); ++i) {
    EXPECT_EQ(copy->Segments()[i].StartAddress, original.Segments()[i].StartAddress);
    EXPECT_EQ(copy->Segments()[i].Length, original.Segments()[i].Length);
    EXPECT_EQ(copy->Segments()[i].Unit_, original.Segments()[i].Unit_);
  }
  ASSERT_EQ(copy->Publics().size(), original.Publics().size());
  for (size_t i = 0; i < original.Publics().size(); ++i) {
    EXPECT_EQ(copy->Publics()[i].Name, original.Publics()[i].Name);
    EXPECT_EQ(copy->Publics()[i].Address, original.Publics()[i].Address);
  }
  // Some offsets hit an entry exactly and others fall between two: 0x1009 lies after the entry at
  // 0x1008 and before the one at 0x1010.
  for (uintptr_t offset : {0x1000, 0x1009, 0x1010, 0x1044, 0x1900, 0x1960, 0x21000}) {
    EXPECT_EQ(copy->FindLine(kBias + offset), original.FindLine(kBias + offset)) << std::hex << offset;
    const TMfPublic* a = original.FindPublic(kBias + offset);
    const TMfPublic* b = copy->FindPublic(kBias + offset);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Name, b->Name);
  }
  // Checked against the number itself, because the comparisons above would also pass if both
  // tables gave the same wrong line.
  EXPECT_EQ(copy->FindLine(kBias + 0x1950), 90000);
}

TEST(CompactSymbols, TheMinimalFormKeepsRangesButNoNamesOrLines) {
  const std::string text = ExportCompactSymbols(*SampleTable(), true);
  const auto copy = TMapFile::FromCompact(text, kBias);
  ASSERT_TRUE(copy->Valid());
  ASSERT_EQ(copy->Segments().size(), 2u);
  EXPECT_EQ(copy->Segments()[1].StartAddress, 0x1800u);
  EXPECT_EQ(copy->Segments()[1].Unit_.find("Walker"), std::string::npos);
  ASSERT_EQ(copy->Publics().size(), 4u);
  EXPECT_EQ(copy->Publics()[3].Address, 0x21000u);
  EXPECT_EQ(copy->Publics()[3].Name.find("far"), std::string::npos);
  EXPECT_EQ(copy->FindLine(kBias + 0x1000), 0);
}

TEST(CompactSymbols, DamagedOrForeignTextsAreRefused) {
  const std::string text = ExportCompactSymbols(*SampleTable());
  // The untouched text has to be accepted first, or the refusals below would prove nothing about
  // the damage.
  ASSERT_TRUE(TMapFile::FromCompact(text, kBias)->Valid());
  std::string payload = text;
  // XOR with a nonzero value changes the character whatever it was, which assigning a fixed one
  // would not ensure.
  payload[40] ^= 0x20;  // inside the enciphered payload
  std::string fixed = text;
  fixed[0] = 'X';
  std::string version = text;
  version[18] = 9;
  // Each text is refused through Valid(): FromCompact still returns a table object, which is
  // dereferenced here without a null check.
  for (const std::string& bad : {payload, fixed, version, text.substr(0, text.size() / 2), std::string(), std::string(30, 'C')})
    EXPECT_FALSE(TMapFile::FromCompact(bad, kBias)->Valid());
  EXPECT_FALSE(ExportCompactSymbols(TMapFile()).size());
}

TEST(CompactSymbols, TheTableOfThisProgramRoundTripsThroughTheFormat) {
  // The real table, read from the test program's symbols and line tables.
  const uintptr_t here = reinterpret_cast<uintptr_t>(&SampleTable);
  TModule module;
  ASSERT_TRUE(ModuleOfAddress(here, module));
  const auto real = TMapFile::FromModule(module.Path, module.Handle);
  ASSERT_TRUE(real->Valid());
  // The same handle serves as the bias for both tables, so the one runtime address can be looked
  // up in each.
  const auto copy = TMapFile::FromCompact(ExportCompactSymbols(*real), module.Handle);
  ASSERT_TRUE(copy->Valid());
  const TMfPublic* a = real->FindPublic(here);
  const TMfPublic* b = copy->FindPublic(here);
  ASSERT_TRUE(a && b);
  EXPECT_NE(b->Name.find("SampleTable"), std::string::npos) << b->Name;
  // The format keeps at most 255 bytes of a name: one of 300 comes back as its first 255, a
  // shorter one whole.
  EXPECT_EQ(a->Name.substr(0, 255), b->Name);
  // Without this, two tables that both lack a line for the address would agree on 0 and pass the
  // next check.
  EXPECT_GT(copy->FindLine(here), 0);
  EXPECT_EQ(copy->FindLine(here), real->FindLine(here));
  EXPECT_EQ(copy->Publics().size(), real->Publics().size());
}

}  // namespace
