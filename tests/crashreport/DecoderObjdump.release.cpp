// The decoder against binutils' objdump over every instruction of the server's own .text and of
// the C library's (in an optimised build; a few slices of each elsewhere): the same length, the
// same branch target, the same RIP-relative address and the same memory operand.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crashreport/X86Decoder.h"
#include "support/TempDir.h"

namespace {

// The raw bytes of one section with the virtual address of the first, so that byte k stands for
// address + k. Empty bytes mean that no section was found.
struct Section {
  uint64_t address = 0;
  std::string bytes;
};

// Walks the ELF section headers and matches names through the string table that e_shstrndx
// selects. A file shorter than an ELF header, or without a section table, gives an empty Section,
// which CheckFile turns into a failed assertion.
Section TextSection(const std::string& file) {
  Section s;
  const std::string elf = ReadFileBytes(file);
  if (elf.size() < sizeof(Elf64_Ehdr)) return s;
  Elf64_Ehdr eh;
  std::memcpy(&eh, elf.data(), sizeof eh);
  if (eh.e_shoff == 0 || eh.e_shstrndx >= eh.e_shnum) return s;
  auto header = [&](size_t i) {
    Elf64_Shdr sh;
    // Copied out instead of cast, because a header's offset in the string need not suit the
    // alignment of Elf64_Shdr.
    std::memcpy(&sh, elf.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    return sh;
  };
  const Elf64_Shdr names = header(eh.e_shstrndx);
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = header(i);
    if (std::strcmp(elf.data() + names.sh_offset + sh.sh_name, ".text") == 0) {
      s.address = sh.sh_addr;
      s.bytes = elf.substr(sh.sh_offset, sh.sh_size);
    }
  }
  return s;
}

std::string LibcPath() {
  std::string path;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        // Returning 0 below keeps the iteration going through all loaded objects. The path stays
        // empty if no name contains "/libc.so", and the test asserts on that.
        if (info->dlpi_name && std::strstr(info->dlpi_name, "/libc.so")) *static_cast<std::string*>(out) = info->dlpi_name;
        return 0;
      },
      &path);
  return path;
}

struct Line {
  uint64_t address = 0;
  std::string text;  // mnemonic and operands
  bool gapAfter = false;  // a "..." line (skipped zeros) follows
};

// Runs objdump and keeps only its instruction lines: "  401136:\tpush   rbp" becomes address
// 0x401136 and text "push   rbp". If stop is not above start, as with 0, 0, the whole section is
// listed.
std::vector<Line> Objdump(const std::string& file, uint64_t start, uint64_t stop) {
  // Parse depends on these switches: -w keeps an instruction on one line, Intel syntax gives the
  // bracketed operands, and without raw bytes the mnemonic directly follows the tab.
  std::string cmd = "objdump -d -w -M intel --no-show-raw-insn --section=.text";
  if (stop > start) cmd += " --start-address=" + std::to_string(start) + " --stop-address=" + std::to_string(stop);
  cmd += " '" + file + "' 2>/dev/null";
  std::vector<Line> lines;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return lines;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p.get())) {
    std::string l(buf);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l.find("\t...") != std::string::npos || l == "\t..." || (l.size() >= 3 && l.substr(l.find_first_not_of(" \t") == std::string::npos ? 0 : l.find_first_not_of(" \t")) == "...")) {
      // The next listed address lies beyond the skipped zeros, so Compare must not take the
      // distance to it as this instruction's length.
      if (!lines.empty()) lines.back().gapAfter = true;
      continue;
    }
    const size_t colon = l.find(":\t");
    if (colon == std::string::npos) continue;
    const size_t first = l.find_first_not_of(' ');
    if (first >= colon) continue;
    char* end = nullptr;
    const uint64_t a = std::strtoull(l.c_str() + first, &end, 16);
    // The hex number must reach exactly to the colon, otherwise the line is not an instruction.
    if (end != l.c_str() + colon) continue;
    lines.push_back(Line{a, l.substr(colon + 2), false});
  }
  return lines;
}

bool IsBranchMnemonic(const std::string& m) {
  return m == "call" || m == "jmp" || (m.size() >= 2 && m[0] == 'j') || m.rfind("loop", 0) == 0 || m == "xbegin";
}

// What objdump shows of one instruction, in the forms the decoder is compared in.
struct Shown {
  std::string mnemonic;
  bool hasTarget = false;
  uint64_t target = 0;
  bool hasRip = false;
  uint64_t rip = 0;
  std::string memory;  // the bracketed operand, without "riz" index parts
};

// Strips prefix words, then splits mnemonic from operands. "bnd jmp 401020 <f>" gives mnemonic
// "jmp" and target 0x401020.
Shown Parse(const std::string& text) {
  Shown s;
  std::string t = text;
  // Prefix words stand before the mnemonic.
  for (;;) {
    size_t sp = t.find(' ');
    std::string w = t.substr(0, sp);
    if (w == "bnd" || w == "notrack" || w == "lock" || w == "rep" || w == "repz" || w == "repnz" || w == "repe" ||
        w == "repne" || w == "data16" || w == "addr32" || w == "cs" || w == "ds" || w == "es" || w == "ss" ||
        w == "fs" || w == "gs" || w == "xacquire" || w == "xrelease" || w.rfind("rex", 0) == 0) {
      // A line of prefixes alone leaves the mnemonic empty, and Compare skips it.
      if (sp == std::string::npos) return s;
      t = t.substr(t.find_first_not_of(' ', sp));
      continue;
    }
    break;
  }
  const size_t sp = t.find(' ');
  s.mnemonic = t.substr(0, sp);
  const std::string ops = sp == std::string::npos ? std::string() : t.substr(t.find_first_not_of(' ', sp));
  if (IsBranchMnemonic(s.mnemonic) && !ops.empty() && std::isxdigit(static_cast<unsigned char>(ops[0])) &&
      ops.find('[') == std::string::npos && ops.find("PTR") == std::string::npos) {
    char* end = nullptr;
    s.target = std::strtoull(ops.c_str(), &end, 16);
    // The number must end at a space or at the end of the text: in a register name such as "bx"
    // the b reads as a hex digit, but the x stops the parse.
    s.hasTarget = end != ops.c_str() && (*end == ' ' || *end == '\0');
  }
  const size_t hash = ops.find("# ");
  if (hash != std::string::npos && ops.find("rip") != std::string::npos) {
    // objdump prints the resolved address after the operand, as in "[rip+0x10]  # 404018 <x>", so
    // nothing has to be computed here.
    s.rip = std::strtoull(ops.c_str() + hash + 2, nullptr, 16);
    s.hasRip = true;
  }
  const size_t open = ops.find('[');
  const size_t close = ops.find(']', open == std::string::npos ? 0 : open);
  if (open != std::string::npos && close != std::string::npos) {
    std::string m = ops.substr(open, close - open + 1);
    // riz and eiz are objdump's names for a SIB byte without an index. Removing them turns
    // "[rsp+riz*1+0x0]" into "[rsp+0x0]", the form that is compared.
    for (const char* z : {"+riz*1", "+riz*2", "+riz*4", "+riz*8", "+eiz*1", "+eiz*2", "+eiz*4", "+eiz*8", "riz*1+",
                          "riz*2+", "riz*4+", "riz*8+", "eiz*1+", "eiz*2+", "eiz*4+", "eiz*8+"}) {
      const size_t at = m.find(z);
      if (at != std::string::npos) m.erase(at, std::strlen(z));
    }
    s.memory = m;
  }
  return s;
}

// Vector-indexed addressing (gathers and scatters) names a vector register as its index.
bool VectorIndexed(const TInstrInfo& info) {
  // The low byte is the opcode within its map and the rest is the map: 0x0F3892 splits into 0x92
  // and 0x0F38, which matches when the instruction has a VEX or EVEX prefix.
  const uint32_t b = info.Opcode & 0xFF;
  return (info.Vex || info.Evex) && (info.Opcode >> 8) == 0x0F38 &&
         ((b >= 0x90 && b <= 0x93) || (b >= 0xA0 && b <= 0xA3) || b == 0xC6 || b == 0xC7);
}

// Running totals, shared by all slices of a file. An instruction adds at most one failure, for the
// first check it fails.
struct Tally {
  size_t instructions = 0, targets = 0, rips = 0, memories = 0, failures = 0;
  std::string firstFailures;
};

// wholeSection: the lines cover the section to its end; else a slice, whose last instruction
// objdump may have cut at the slice's end (shown as ".byte" lines), and whose length is not known.
void Compare(const Section& text, const std::vector<Line>& lines, bool wholeSection, Tally& tally) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(text.bytes.data());
  // The decoder works on addresses in the buffer, objdump on those of the file. With base 0x7000
  // and section address 0x401000, 0x7010 maps to 0x401010. Targets before the buffer also come out
  // right, since unsigned arithmetic wraps.
  auto toFile = [&](uintptr_t mem) { return mem - base + text.address; };
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.address < text.address || l.address >= text.address + text.bytes.size()) continue;
    const Shown shown = Parse(l.text);
    if (shown.mnemonic == "(bad)" || shown.mnemonic.empty() || shown.mnemonic[0] == '.') continue;
    // Zero means unknown and turns the length check off. Otherwise the length is the distance to
    // the next line, so 401000 followed by 401003 gives 3.
    uint64_t length = 0;
    if (i + 1 < lines.size() && !l.gapAfter) length = lines[i + 1].address - l.address;
    else if (i + 1 == lines.size() && wholeSection) length = text.address + text.bytes.size() - l.address;
    const uintptr_t at = base + (l.address - text.address);
    TInstrInfo info;
    const bool ok = DecodeInstruction(at, info);
    ++tally.instructions;
    std::string why;
    if (!ok) {
      why = "not decoded";
    } else if (length && info.Length != length) {
      why = "length " + std::to_string(info.Length) + " instead of " + std::to_string(length);
    } else if (shown.hasTarget && !(info.RelTarget && toFile(info.Target) == shown.target) &&
               !(toFile(info.Next) == shown.target && !info.RelTarget)) {  // a call of the next instruction is no branch
      why = "branch target";
    } else if (shown.hasRip && !(info.RipRelative && toFile(info.RipAddress) == shown.rip)) {
      why = "RIP-relative address";
    } else if (!shown.memory.empty() && info.HasModRm && !info.Evex && !VectorIndexed(info) && !info.RipRelative &&
               MemoryOperandText(info) != shown.memory) {
      // RIP-relative operands do not get here, having been compared by address, nor do EVEX and
      // vector-indexed ones.
      why = "memory operand " + MemoryOperandText(info);
    }
    if (ok && shown.hasTarget) ++tally.targets;
    if (ok && shown.hasRip) ++tally.rips;
    // This also counts operands whose text is not compared, such as EVEX and RIP-relative ones.
    if (ok && !shown.memory.empty() && info.HasModRm) ++tally.memories;
    if (!why.empty()) {
      // Every failure is counted, but only the first 20 are described, to keep the message
      // readable.
      if (++tally.failures <= 20) {
        char head[64];
        std::snprintf(head, sizeof head, "%llx: ", static_cast<unsigned long long>(l.address));
        std::string bytes;
        // An x86 instruction has at most 15 bytes; near the section's end fewer are shown.
        for (size_t k = 0; k < 15 && l.address - text.address + k < text.bytes.size(); ++k) {
          char b[4];
          // Without the cast to unsigned char, a byte such as e8 could be sign-extended and print
          // as ffffffe8.
          std::snprintf(b, sizeof b, "%02x ", static_cast<unsigned char>(text.bytes[l.address - text.address + k]));
          bytes += b;
        }
        tally.firstFailures += head + l.text + "  [" + bytes + "] " + why + "\n";
      }
    }
  }
}

void CheckFile(const std::string& file) {
  const Section text = TextSection(file);
  ASSERT_FALSE(text.bytes.empty()) << file;
  Tally tally;
#ifdef CARDHALL_EXHAUSTIVE
  Compare(text, Objdump(file, 0, 0), true, tally);
  // Guards against an empty or broken listing: the section must average fewer than 8 bytes for
  // each instruction compared.
  EXPECT_GT(tally.instructions, text.bytes.size() / 8) << "objdump listed the whole section";
#else
  // A few slices of 32 KiB at random places: a linear sweep from any byte decodes the same stream
  // in both decoders.
  std::mt19937_64 rng(std::random_device{}());
  for (int slice = 0; slice < 4; ++slice) {
    // The start is chosen so that a full slice fits; a section of 32768 bytes or less yields rng()
    // % 1, which is its beginning.
    const uint64_t start = text.address + rng() % (text.bytes.size() > 32768 ? text.bytes.size() - 32768 : 1);
    Compare(text, Objdump(file, start, start + 32768), false, tally);
  }
  EXPECT_GT(tally.instructions, 4000u);
#endif
  EXPECT_EQ(tally.failures, 0u) << file << ": " << tally.failures << " of " << tally.instructions << "\n"
                                << tally.firstFailures;
  // Zero failures would prove nothing if no operand of a kind had been met, so each kind must
  // occur at least once.
  EXPECT_GT(tally.targets, 0u);
  EXPECT_GT(tally.rips, 0u);
  EXPECT_GT(tally.memories, 0u);
  std::printf("%s: %zu instructions, %zu branch targets, %zu RIP-relative, %zu memory operands\n", file.c_str(),
              tally.instructions, tally.targets, tally.rips, tally.memories);
}

TEST(DecoderObjdump, EveryInstructionOfTheServer) { CheckFile(CARDHALL_BINARY); }

TEST(DecoderObjdump, EveryInstructionOfTheCLibrary) {
  const std::string libc = LibcPath();
  ASSERT_FALSE(libc.empty());
  CheckFile(libc);
}

}  // namespace
