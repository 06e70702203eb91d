/*
 * Decodes one x86-64 instruction at a given address into a TInstrInfo and can turn it into a
 * listing line. The bytes are read through the SafeRead functions into a small buffer, then
 * DecodeInstruction walks them in encoding order: prefixes, opcode, ModRM with displacement,
 * immediate, with static flag tables saying which parts follow. Once the length is known it
 * resolves the branch target and, last of all, updates the caller's TRegState, so one state passed
 * along consecutive instructions links an address load to a later indirect call. InstructionText
 * runs the decoder and formats the fields it left behind.
 */
#include "crashreport/X86Decoder.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "crashreport/SafeRead.h"

namespace {

// Operand encoding of an opcode: whether a ModRM byte follows and what immediate comes after.
enum : uint16_t {
  // Flags are combined per opcode. DecodeInstruction tests the immediate flags in a fixed order
  // and takes the first that is set, so an opcode should carry one of them; kRel and kGroupTest
  // only change how the others are read.
  kModRm = 1 << 0,
  kImm8 = 1 << 1,
  kImm16 = 1 << 2,
  kImmZ = 1 << 3,     // 2 bytes with 0x66, else 4
  kImmV = 1 << 4,     // mov r, imm: 8 with REX.W, 2 with 0x66, else 4
  kMoffs = 1 << 5,    // an 8-byte address (4 with 0x67)
  kEnter = 1 << 6,    // imm16 + imm8
  kBad = 1 << 7,      // not an instruction in 64-bit mode
  kRel = 1 << 8,      // the immediate is a relative branch target
  kGroupTest = 1 << 9 // F6/F7: /0 and /1 carry an immediate
};

// One flag word per opcode byte, indexed directly by the byte. An entry of 0 describes an
// instruction that ends right after its opcode.
struct Tables {
  uint16_t one[256] = {};
  uint16_t two[256] = {};  // after 0F
  Tables() {
    auto set = [](uint16_t* t, int from, int to, uint16_t f) {
      for (int i = from; i <= to; ++i) t[i] |= f;
    };
    // One-byte map.
    for (int base = 0; base < 0x40; base += 8) {
      set(one, base, base + 3, kModRm);
      // Each arithmetic block of eight has the accumulator forms at +4 and +5. For base 0x28, 0x2C
      // is sub al with one byte and 0x2D is sub eax with an operand-sized immediate.
      one[base + 4] |= kImm8;
      one[base + 5] |= kImmZ;
    }
    for (int op : {0x06, 0x07, 0x0E, 0x16, 0x17, 0x1E, 0x1F, 0x27, 0x2F, 0x37, 0x3F, 0x60, 0x61, 0x82, 0x9A,
                   0xCE, 0xD4, 0xD5, 0xD6, 0xEA})
      one[op] = kBad;
    one[0x63] |= kModRm;
    one[0x68] |= kImmZ;
    one[0x69] |= kModRm | kImmZ;
    one[0x6A] |= kImm8;
    one[0x6B] |= kModRm | kImm8;
    set(one, 0x70, 0x7F, kImm8 | kRel);
    one[0x80] |= kModRm | kImm8;
    one[0x81] |= kModRm | kImmZ;
    one[0x83] |= kModRm | kImm8;
    set(one, 0x84, 0x8F, kModRm);
    set(one, 0xA0, 0xA3, kMoffs);
    one[0xA8] |= kImm8;
    one[0xA9] |= kImmZ;
    set(one, 0xB0, 0xB7, kImm8);
    set(one, 0xB8, 0xBF, kImmV);
    one[0xC0] |= kModRm | kImm8;
    one[0xC1] |= kModRm | kImm8;
    one[0xC2] |= kImm16;
    one[0xC6] |= kModRm | kImm8;
    one[0xC7] |= kModRm | kImmZ;
    one[0xC8] |= kEnter;
    one[0xCA] |= kImm16;
    one[0xCD] |= kImm8;
    set(one, 0xD0, 0xD3, kModRm);
    set(one, 0xD8, 0xDF, kModRm);
    set(one, 0xE0, 0xE3, kImm8 | kRel);
    set(one, 0xE4, 0xE7, kImm8);
    one[0xE8] |= kImmZ | kRel;
    one[0xE9] |= kImmZ | kRel;
    one[0xEB] |= kImm8 | kRel;
    one[0xF6] |= kModRm | kGroupTest;
    one[0xF7] |= kModRm | kGroupTest;
    one[0xFE] |= kModRm;
    one[0xFF] |= kModRm;
    // Two-byte map: nearly everything has a ModRM byte.
    set(two, 0x00, 0xFF, kModRm);
    // These opcodes stand alone, as syscall (05) and cpuid (A2) do, so the assignment takes back
    // the ModRM flag that was just given to the whole map. With the flag left in, the decoded
    // length would be too long and the following instructions would be read out of step.
    for (int op : {0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x0E, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x37, 0x77,
                   0xA0, 0xA1, 0xA2, 0xA8, 0xA9, 0xAA})
      two[op] = 0;
    for (int op : {0x04, 0x0A, 0x0C, 0x24, 0x25, 0x26, 0x27, 0x36, 0x39, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x7A,
                   0x7B, 0xA6, 0xA7})
      two[op] = kBad;
    set(two, 0x80, 0x8F, 0);
    // Plain assignment again, to drop the ModRM flag: the near conditional jumps have only a
    // relative displacement after the opcode, and the bswap forms C8 to CF have nothing.
    for (int op = 0x80; op <= 0x8F; ++op) two[op] = kImmZ | kRel;
    for (int op = 0xC8; op <= 0xCF; ++op) two[op] = 0;
    // Here the flag is added, because these keep their ModRM byte. 0F 0F names its operation in a
    // trailing byte, which is counted as an immediate so that the length comes out right.
    for (int op : {0x70, 0x71, 0x72, 0x73, 0xA4, 0xAC, 0xBA, 0xC2, 0xC4, 0xC5, 0xC6, 0x0F}) two[op] |= kImm8;
  }
};
// Filled during static initialisation and constant afterwards, so threads can decode at the same
// time without a lock on it. Decoding must not begin before that initialisation has run.
const Tables kTables;

// Bytes of the instruction, read once (up to the longest instruction) and then byte by byte
// when the longest read runs off readable memory.
struct Bytes {
  uintptr_t at;
  uint8_t b[16];
  // Number of readable bytes from the start of b. The rest of b is uninitialised, so each access
  // has to be checked against this count, as Get and ReadSigned do.
  size_t have = 0;
  explicit Bytes(uintptr_t address) : at(address) {
    if (SafeReadCode(address, b, 15)) {
      have = 15;
      return;
    }
    while (have < 15 && SafeReadCode(address + have, &b[have], 1)) ++have;
  }
  bool Get(size_t i, uint8_t& v) const {
    if (i >= have) return false;
    v = b[i];
    return true;
  }
};

// Reads a little-endian field of 1, 2, 4 or 8 bytes and sign-extends it: the single byte F0 gives
// -16. When the field runs past the bytes read it clears ok and returns 0; ok is never set to true
// here, so the caller must start it as true. The memcpy calls allow for unaligned positions.
int64_t ReadSigned(const Bytes& bytes, size_t pos, int size, bool& ok) {
  if (pos + static_cast<size_t>(size) > bytes.have) {
    ok = false;
    return 0;
  }
  const uint8_t* p = bytes.b + pos;
  switch (size) {
    case 1: return static_cast<int8_t>(p[0]);
    case 2: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case 8: { int64_t v; std::memcpy(&v, p, 8); return v; }
    default: return 0;
  }
}

// Writes of general registers that the tracker must forget: the ModRM reg field for the
// "to register" forms, the r/m register for the "to r/m" forms.
bool WritesRegField(uint32_t op) {
  // Below 0x40 the low three bits choose the form, and 2 and 3 are the ones whose destination is
  // the reg field. 0x03 (add) therefore gives true, while 0x3B (cmp) gives false because it writes
  // only flags.
  if (op < 0x40) return (op & 7) == 2 || (op & 7) == 3 ? (op & 0x38) != 0x38 : false;  // not cmp
  switch (op) {
    case 0x63: case 0x69: case 0x6B: case 0x8A: case 0x8B: case 0x8D: case 0x86: case 0x87:
      return true;
    default: break;
  }
  if (op >= 0x0F00 && op <= 0x0FFF) {
    const uint32_t b = op & 0xFF;
    // Two-byte opcodes that can leave a result in the register named by the reg field, among them
    // cmovcc (40 to 4F), imul (AF), movzx and movsx (B6, B7, BE, BF) and the bit scans (BC, BD).
    if ((b >= 0x40 && b <= 0x4F) || b == 0xAF || b == 0xB6 || b == 0xB7 || b == 0xBE || b == 0xBF || b == 0xBC ||
        b == 0xBD || b == 0xB8 || b == 0x02 || b == 0x03 || b == 0xB0 || b == 0xB1 || b == 0xC0 || b == 0xC1 ||
        b == 0x7E || b == 0xC5 || b == 0xD7 || b == 0x50 || b == 0x2C || b == 0x2D)
      return true;
  }
  return false;
}

}  // namespace

// The number is the hardware encoding with the REX extension bit already merged in, hence the
// order rax, rcx, rdx, rbx. Numbers outside 0 to 15 give "?", and a size other than 8, 4 or 2
// gives the byte name; 4 to 7 are then spl to dil, the names valid with a REX prefix, not ah to
// bh.
std::string RegisterName(int number, int size) {
  static const char* const k64[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                    "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
  static const char* const k32[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",
                                    "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
  static const char* const k16[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di",
                                    "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
  static const char* const k8[] = {"al", "cl", "dl", "bl", "spl", "bpl", "sil", "dil",
                                   "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
  if (number < 0 || number > 15) return "?";
  switch (size) {
    case 8: return k64[number];
    case 4: return k32[number];
    case 2: return k16[number];
    default: return k8[number];
  }
}

// Returns false for unreadable bytes, an opcode marked bad or an unsupported map. In that case
// IsValid is false, Length is 0 and other fields may be partly filled, but the register state is
// untouched, since it is written only after the last failure exit. The state describes values
// along one straight run of instructions, so a caller that jumps to unrelated code should clear it
// first.
bool DecodeInstruction(uintptr_t address, TInstrInfo& info, TRegState* registers) {
  info = TInstrInfo();
  info.This = address;
  Bytes bytes(address);
  size_t pos = 0;
  uint8_t c = 0;
  bool ok = true;

  // Legacy prefixes, then REX directly before the opcode.
  for (;;) {
    if (!bytes.Get(pos, c)) return false;
    if (c == 0x66) info.Prefix66 = 1;
    else if (c == 0x67) info.AddressSize32 = true;
    else if (c == 0xF0) info.Lock = true;
    else if (c == 0xF2 || c == 0xF3) info.PrefixRep = c;
    else if (c == 0x26) info.Segment = 0;
    else if (c == 0x2E) info.Segment = 1;
    else if (c == 0x36) info.Segment = 2;
    else if (c == 0x3E) info.Segment = 3;
    else if (c == 0x64) info.Segment = 4;
    else if (c == 0x65) info.Segment = 5;
    else break;
    info.Rex = 0;  // a REX before a prefix does not count
    // Fifteen bytes is the architectural limit of an instruction, so this many prefixes leave no
    // room for an opcode.
    if (++pos >= 15) return false;
  }
  if ((c & 0xF0) == 0x40) {
    info.Rex = c;
    ++pos;
    if (!bytes.Get(pos, c)) return false;
  }
  bool rexW = info.Rex & 8, rexR = info.Rex & 4, rexX = info.Rex & 2, rexB = info.Rex & 1;

  uint32_t op = 0;
  uint16_t flags = 0;
  int map = 0;  // 0 one-byte, 1 0F, 2 0F38, 3 0F3A, other: VEX/EVEX/XOP maps
  uint8_t next = 0;
  // In 64-bit mode C4, C5 and 62 begin VEX and EVEX encodings. 8F is shared with pop r/m, whose
  // reg field is 0; XOP map numbers start at 8, which makes the same bits non-zero, and that is
  // how the next test tells them apart.
  const bool vexLike = (c == 0xC4 || c == 0xC5 || c == 0x62) && info.Rex == 0;
  if (vexLike || (c == 0x8F && bytes.Get(pos + 1, next) && (next & 0x38) != 0 && info.Rex == 0)) {
    uint8_t p0 = 0, p1 = 0, p2 = 0;
    if (c == 0xC5) {
      if (!bytes.Get(pos + 1, p0)) return false;
      info.Vex = true;
      // VEX, EVEX and XOP store the register extension bits inverted, so a clear bit means that
      // the extension is on. The two-byte C5 form has only R and implies map 1.
      rexR = !(p0 & 0x80);
      map = 1;
      rexW = false;
      pos += 2;
    } else if (c == 0xC4 || c == 0x8F) {
      if (!bytes.Get(pos + 1, p0) || !bytes.Get(pos + 2, p1)) return false;
      (c == 0xC4 ? info.Vex : info.Xop) = true;
      rexR = !(p0 & 0x80);
      rexX = !(p0 & 0x40);
      rexB = !(p0 & 0x20);
      map = p0 & 0x1F;
      rexW = p1 & 0x80;
      pos += 3;
      if (c == 0x8F) map += 0x100;  // XOP maps 8, 9, 10
    } else {
      if (!bytes.Get(pos + 1, p0) || !bytes.Get(pos + 2, p1) || !bytes.Get(pos + 3, p2)) return false;
      info.Evex = true;
      rexR = !(p0 & 0x80);
      rexX = !(p0 & 0x40);
      rexB = !(p0 & 0x20);
      map = p0 & 0x07;
      rexW = p1 & 0x80;
      pos += 4;
    }
    if (!bytes.Get(pos, c)) return false;
    ++pos;
    // The extension bits are put back into the layout of a REX byte so that later code,
    // InstructionText included, needs no separate case. Example: C5 F8 77 has R stored as 1, so
    // Rex becomes 0x40; the opcode is 0x0F77, no ModRM follows and the length is 3.
    info.Rex = static_cast<uint8_t>(0x40 | (rexW ? 8 : 0) | (rexR ? 4 : 0) | (rexX ? 2 : 0) | (rexB ? 1 : 0));
    const int plainMap = map & 0xFF;
    op = static_cast<uint32_t>((map >= 0x100 ? 0x8F00 : plainMap == 1 ? 0x0F00 : plainMap == 2 ? 0x0F3800
                                : plainMap == 3 ? 0x0F3A00 : plainMap << 8) + c);
    flags = kModRm;
    if (map >= 0x100) {
      if (plainMap == 8) flags |= kImm8;
      else if (plainMap == 10) flags |= kImmZ;
    } else if (plainMap == 3) {
      flags |= kImm8;
    } else if (plainMap == 1) {
      if (c == 0x77 && !info.Evex) flags = 0;  // vzeroupper, vzeroall
      if ((c >= 0x70 && c <= 0x73) || c == 0xC2 || c == 0xC4 || c == 0xC5 || c == 0xC6) flags |= kImm8;
    } else if (plainMap != 2 && plainMap != 5 && plainMap != 6) {
      // The length cannot be worked out for other maps, so decoding fails here instead of
      // returning a guess.
      return false;
    }
  } else if (c == 0x0F) {
    ++pos;
    if (!bytes.Get(pos, c)) return false;
    ++pos;
    if (c == 0x38 || c == 0x3A) {
      uint8_t third = 0;
      if (!bytes.Get(pos, third)) return false;
      ++pos;
      op = (c == 0x38 ? 0x0F3800u : 0x0F3A00u) + third;
      flags = kModRm | (c == 0x3A ? kImm8 : 0);
    } else {
      op = 0x0F00u + c;
      flags = kTables.two[c];
    }
  } else {
    ++pos;
    op = c;
    flags = kTables.one[c];
  }
  if (flags & kBad) return false;
  info.Opcode = op;
  // REX.W takes precedence over 0x66. Byte-sized operations are not distinguished and also report
  // 2, 4 or 8.
  info.OperandSize = rexW ? 8 : info.Prefix66 ? 2 : 4;

  // ModRM, SIB and displacement.
  if (flags & kModRm) {
    if (!bytes.Get(pos, info.ModRm)) return false;
    ++pos;
    info.HasModRm = true;
    const int mod = info.ModRm >> 6;
    const int rm = info.ModRm & 7;
    if (mod != 3) {
      info.HasMemory = true;
      if (rm == 4) {
        uint8_t sib = 0;
        if (!bytes.Get(pos, sib)) return false;
        ++pos;
        info.HasSib = true;
        const int index = ((sib >> 3) & 7) | (rexX ? 8 : 0);
        const int base = (sib & 7) | (rexB ? 8 : 0);
        info.Scale = 1 << (sib >> 6);
        // Index 4 without the extension bit means no index. With it the number is 12, so r12
        // remains usable as an index.
        info.Index = index == 4 ? -1 : index;
        // Base bits 5 with mod 0 mean a 32-bit displacement and no base. The raw SIB bits are
        // tested, not the extended number, because the rule covers r13 as well as rbp.
        if ((sib & 7) == 5 && mod == 0) {
          info.Base = -1;
          info.DispSize = 4;
        } else {
          info.Base = base;
        }
      } else if (rm == 5 && mod == 0) {
        // Without a SIB byte, rm 5 with mod 0 is relative to the next instruction. The address can
        // be computed only after the immediate has been measured, so only the fact is noted here.
        info.RipRelative = true;
        info.DispSize = 4;
      } else {
        info.Base = rm | (rexB ? 8 : 0);
      }
      if (mod == 1) info.DispSize = 1;
      if (mod == 2) info.DispSize = 4;
      if (info.DispSize) {
        info.Disp = ReadSigned(bytes, pos, info.DispSize, ok);
        if (!ok) return false;
        pos += static_cast<size_t>(info.DispSize);
      }
    }
    // Groups whose immediate depends on the reg field.
    if ((flags & kGroupTest) && ((info.ModRm >> 3) & 7) < 2) flags |= (op == 0xF6 ? kImm8 : kImmZ);
  }

  // Immediate.
  int immSize = 0;
  // A 0x66 prefix shortens an operand-sized immediate to 2 bytes only when REX.W is absent and the
  // field is not a branch displacement. enter takes 3 bytes in all: a 16-bit frame size and an
  // 8-bit nesting level.
  if (flags & kImm8) immSize = 1;
  else if (flags & kImm16) immSize = 2;
  else if (flags & kImmZ) immSize = (info.Prefix66 && !rexW && !(flags & kRel)) ? 2 : 4;
  else if (flags & kImmV) immSize = rexW ? 8 : info.Prefix66 ? 2 : 4;
  else if (flags & kMoffs) immSize = info.AddressSize32 ? 4 : 8;
  else if (flags & kEnter) immSize = 3;
  if (immSize) {
    if (flags & kEnter) {
      // Only the 16-bit frame size goes into Immediate. The nesting byte is still counted in the
      // length, and the check after this block makes sure that it was readable too.
      info.Immediate = ReadSigned(bytes, pos, 2, ok);
    } else {
      info.Immediate = ReadSigned(bytes, pos, immSize, ok);
    }
    if (!ok || pos + static_cast<size_t>(immSize) > bytes.have) return false;
    info.ImmSize = immSize;
  }
  // Keeps the start of the immediate. It becomes the field address of a relative branch and the
  // source address of a loaded constant, so it must be taken before pos moves on.
  const size_t immPos = pos;
  pos += static_cast<size_t>(immSize);
  if (pos > 15) return false;
  info.Length = static_cast<uint32_t>(pos);
  info.Next = address + pos;
  info.IsValid = true;
  // The displacement counts from the end of the whole instruction, any immediate included. C7 05
  // with displacement 0x10 and a 4-byte immediate at 0x1000 is 10 bytes long, so it names 0x100A +
  // 0x10 = 0x101A. With 0x67 the result is cut to 32 bits.
  if (info.RipRelative) info.RipAddress = info.AddressSize32
                                              ? static_cast<uint32_t>(info.Next + static_cast<uint64_t>(info.Disp))
                                              : info.Next + static_cast<uint64_t>(info.Disp);

  // Branches.
  const bool legacy = !info.Vex && !info.Evex && !info.Xop;
  // The reg field without its extension bit, because opcode groups use these three bits to select
  // the operation. The tracker adds the REX bit separately where a register is meant.
  const int reg = (info.ModRm >> 3) & 7;
  // C7 F8 is xbegin. It shares its opcode with mov, so the table cannot mark it as relative and it
  // is recognised by its ModRM byte. It counts as a conditional jump because execution normally
  // continues behind it and reaches the target only on an abort.
  if (legacy && ((flags & kRel) || (op == 0xC7 && info.ModRm == 0xF8))) {
    info.RelTarget = true;
    info.PTarget = address + immPos;
    info.TargetSize = static_cast<uint32_t>(immSize);
    // The sign-extended displacement is added modulo 2^64, so backward branches work: E8 FB FF FF
    // FF at 0x1000 has Next 0x1005 and displacement -5, which gives target 0x1000 and field
    // address 0x1001.
    info.Target = info.Next + static_cast<uint64_t>(info.Immediate);
    // loop and jrcxz exist only with an 8-bit displacement, so they have no longer form to be
    // rewritten to.
    info.Enlargeable = !(op >= 0xE0 && op <= 0xE3);
    if (op == 0xE8) info.Call = true;
    else info.Jmp = true;
    info.Conditional = (op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3) || (op >= 0x0F80 && op <= 0x0F8F) ||
                       op == 0xC7;
  } else if (legacy && op == 0xFF && reg >= 2 && reg <= 5) {
    // In group FF, /2 and /3 are the near and far call, /4 and /5 the near and far jump.
    info.Call = reg <= 3;
    info.Jmp = reg >= 4;
    info.TargetSize = 8;
    if (info.HasMemory && info.RipRelative) {
      info.PPTarget = info.RipAddress;
      info.Enlargeable = true;
      // The target is whatever the cell holds at the moment of decoding. If the cell cannot be
      // read, Target stays 0 while PPTarget still names it.
      uint64_t cell = 0;
      if (SafeReadWord(info.PPTarget, cell)) info.Target = cell;
    } else if (info.HasMemory && info.Base < 0 && info.Index < 0) {
      info.PPTarget = static_cast<uintptr_t>(info.Disp);
      info.Enlargeable = true;
      uint64_t cell = 0;
      if (SafeReadWord(info.PPTarget, cell)) info.Target = cell;
    } else if (registers) {
      if (!info.HasMemory) {
        // Uses the register values from before this instruction; the tracker below forgets the
        // caller-saved ones for a call and therefore has to run afterwards. An unknown register
        // yields Target 0.
        const int r = (info.ModRm & 7) | (rexB ? 8 : 0);
        info.Target = registers->Value[r];
        info.PTarget = registers->Source[r];
      } else if (info.Base >= 0 && info.Index < 0 && info.DispSize == 0 && registers->Value[info.Base]) {
        // Only a plain [reg] operand with a known base is followed. With an index or a
        // displacement the target stays unknown.
        info.PPTarget = registers->Value[info.Base];
        uint64_t cell = 0;
        if (SafeReadWord(info.PPTarget, cell)) info.Target = cell;
      }
    }
  } else if (legacy && (op == 0xC3 || op == 0xC2 || op == 0xCB || op == 0xCA || op == 0xCF)) {
    info.Return = true;
  }
  // A call of the next instruction only pushes its address: not a branch.
  if ((info.Call || info.Jmp) && info.RelTarget && info.Target == info.Next) {
    // Also applies to a jump with displacement 0. Clearing Call here additionally keeps the
    // tracker from dropping the caller-saved registers, since no function runs.
    info.Call = info.Jmp = info.RelTarget = info.Conditional = false;
    info.Target = info.PTarget = 0;
    info.TargetSize = 0;
    info.Enlargeable = false;
  }

  // The register tracker.
  if (registers) {
    const int regField = reg | (rexR ? 8 : 0);
    const int rmReg = (info.ModRm & 7) | (rexB ? 8 : 0);
    auto forget = [registers](int r) {
      if (r >= 0 && r < 16) registers->Value[r] = registers->Source[r] = 0;
    };
    if (!legacy) {
      // The reg field of these encodings may name a vector register rather than a general one.
      // Forgetting the general register of that number is then needless but harmless: a lost value
      // costs a target, a stale one would give a wrong target.
      if (info.HasModRm) forget(regField);
    } else if (op >= 0xB8 && op <= 0xBF) {
      const int r = static_cast<int>(op & 7) | (rexB ? 8 : 0);
      forget(r);
      // A 32-bit move clears the upper half of the register, so its immediate is zero-extended:
      // FFFFFFFF becomes 0x00000000FFFFFFFF. A 16-bit move keeps the old upper bits, so the
      // register stays unknown.
      if (immSize >= 4) {
        registers->Value[r] = static_cast<uintptr_t>(immSize == 4 ? static_cast<uint32_t>(info.Immediate)
                                                                  : static_cast<uint64_t>(info.Immediate));
        registers->Source[r] = address + immPos;
      }
    } else if (op == 0xC7 && info.HasModRm && !info.HasMemory && reg == 0) {
      forget(rmReg);
      if (!info.Prefix66) {
        // With REX.W the 4-byte immediate is sign-extended to 64 bits; without it the upper half
        // becomes zero.
        registers->Value[rmReg] = static_cast<uintptr_t>(rexW ? static_cast<uint64_t>(info.Immediate)
                                                              : static_cast<uint32_t>(info.Immediate));
        registers->Source[rmReg] = address + immPos;
      }
    } else if (op == 0x8D && info.RipRelative) {
      forget(regField);
      if (info.OperandSize == 8) {
        registers->Value[regField] = info.RipAddress;
        // lea has no immediate, so immPos is the end of the displacement, and stepping back by its
        // size gives the address of the displacement field.
        registers->Source[regField] = address + immPos - static_cast<size_t>(info.DispSize);
      }
    } else if (op == 0x8B && !info.HasMemory) {
      registers->Value[regField] = registers->Value[rmReg];
      registers->Source[regField] = registers->Source[rmReg];
    } else if (op == 0x8B && info.RipRelative && info.OperandSize == 8) {
      forget(regField);
      uint64_t cell = 0;
      if (SafeReadWord(info.RipAddress, cell)) {
        registers->Value[regField] = cell;
        // For a value loaded from memory the source is the cell itself, not a field inside the
        // instruction.
        registers->Source[regField] = info.RipAddress;
      }
    } else if (info.Call) {
      // The registers that a function may change under the System V calling convention: rax, rcx,
      // rdx, rsi, rdi and r8 to r11. Values in rbx, rbp and r12 to r15 outlive the call, so a
      // function address kept there can still be resolved later.
      for (int r : {0, 1, 2, 6, 7, 8, 9, 10, 11}) forget(r);
    } else if ((op >= 0x50 && op <= 0x5F) || (op >= 0x90 && op <= 0x97)) {
      // push does not change its register but is treated like pop. The forms from 0x90 on exchange
      // with rax, so rax is lost as well.
      forget(static_cast<int>(op & 7) | (rexB ? 8 : 0));
      if (op >= 0x90) forget(0);
    } else if (op == 0x99 || op == 0x0FA2 || op == 0x0F31 || op == 0x0F32 || op == 0x0F33 || op == 0x0F05 ||
               op == 0x98 || (op >= 0xA4 && op <= 0xAF) || op == 0xC9 || op == 0xC8 || (op >= 0xE0 && op <= 0xE3) ||
               op == 0xF6 || op == 0xF7) {
      // One shared list for instructions that change registers without naming them: cpuid writes
      // rax, rbx, rcx and rdx, syscall overwrites rcx and r11, string operations move rsi and rdi,
      // and leave reloads rbp. It is wider than any single one of them needs.
      for (int r : {0, 1, 2, 3, 5, 6, 7, 11}) forget(r);
    } else if (info.HasModRm) {
      if (WritesRegField(op)) forget(regField);
      // A register operand in r/m is forgotten even when it is only read, as in cmp or test.
      if (!info.HasMemory) forget(rmReg);
    }
  }
  return true;
}

// Builds the text from base, scaled index and displacement in that order. No base, index rcx,
// scale 8 and displacement 0x20 give "[rcx*8+0x20]". An encoded displacement of zero is still
// shown, as in "[rbp+0x0]", because DispSize decides and not the value.
std::string MemoryOperandText(const TInstrInfo& info) {
  if (!info.HasMemory) return std::string();
  const int size = info.AddressSize32 ? 4 : 8;
  std::string text = "[";
  if (info.RipRelative) {
    text += info.AddressSize32 ? "eip" : "rip";
  } else {
    if (info.Base >= 0) text += RegisterName(info.Base, size);
    if (info.Index >= 0) {
      if (info.Base >= 0) text += "+";
      text += RegisterName(info.Index, size) + "*" + std::to_string(info.Scale);
    }
  }
  if (info.DispSize) {
    char buf[32];
    const int64_t d = info.Disp;
    const bool hasRegister = info.RipRelative || info.Base >= 0 || info.Index >= 0;
    // With no register the displacement is the address itself, so it is printed as its unsigned
    // 32-bit field and without a sign.
    if (!hasRegister)
      std::snprintf(buf, sizeof buf, "0x%" PRIx64, static_cast<uint64_t>(static_cast<uint32_t>(d)));
    else if (d < 0)
      std::snprintf(buf, sizeof buf, "-0x%" PRIx64, static_cast<uint64_t>(-d));
    else
      std::snprintf(buf, sizeof buf, "+0x%" PRIx64, static_cast<uint64_t>(d));
    text += buf;
  }
  return text + "]";
}

namespace {

// Mnemonics of the one-byte map that the listing names; others show their opcode.
const char* OneByteMnemonic(uint32_t op, int reg) {
  static const char* const kArith[] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
  static const char* const kShift[] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar"};
  static const char* const kF7[] = {"test", "test", "not", "neg", "mul", "imul", "div", "idiv"};
  static const char* const kFF[] = {"inc", "dec", "call", "call", "jmp", "jmp", "push", "?"};
  static const char* const kCc[] = {"o", "no", "b", "ae", "e", "ne", "be", "a", "s", "ns", "p", "np", "l", "ge", "le", "g"};
  // Holds the composed jcc, cmovcc and setcc names. The returned pointer is valid only until the
  // next such name is made in the same thread, so the caller must copy it at once, as
  // InstructionText does.
  static thread_local char buf[16];
  // Bits 3 to 5 of the opcode number the operation: 0x2B >> 3 is 5, which is sub.
  if (op < 0x40 && (op & 7) < 6) return kArith[op >> 3];
  if (op >= 0x50 && op <= 0x57) return "push";
  if (op >= 0x58 && op <= 0x5F) return "pop";
  if (op >= 0x70 && op <= 0x7F) {
    // The low four bits are the condition code, the same for jumps, cmov and set: 0x75 gives index
    // 5 and so "jne".
    std::snprintf(buf, sizeof buf, "j%s", kCc[op & 15]);
    return buf;
  }
  if (op >= 0x0F80 && op <= 0x0F8F) {
    std::snprintf(buf, sizeof buf, "j%s", kCc[op & 15]);
    return buf;
  }
  if (op >= 0x0F40 && op <= 0x0F4F) {
    std::snprintf(buf, sizeof buf, "cmov%s", kCc[op & 15]);
    return buf;
  }
  if (op >= 0x0F90 && op <= 0x0F9F) {
    std::snprintf(buf, sizeof buf, "set%s", kCc[op & 15]);
    return buf;
  }
  if (op >= 0x80 && op <= 0x83) return kArith[reg];
  if (op == 0xC0 || op == 0xC1 || (op >= 0xD0 && op <= 0xD3)) return kShift[reg];
  if (op == 0xF6 || op == 0xF7) return kF7[reg];
  if (op == 0xFE) return reg == 0 ? "inc" : "dec";
  if (op == 0xFF) return kFF[reg];
  switch (op) {
    case 0x63: return "movsxd";
    case 0x68: case 0x6A: return "push";
    case 0x69: case 0x6B: case 0x0FAF: return "imul";
    case 0x84: case 0x85: case 0xA8: case 0xA9: return "test";
    case 0x86: case 0x87: return "xchg";
    case 0x88: case 0x89: case 0x8A: case 0x8B: case 0xC6: case 0xC7: case 0xA0: case 0xA1: case 0xA2: case 0xA3:
      return "mov";
    case 0x8D: return "lea";
    case 0x8F: return "pop";
    case 0x90: return "nop";
    case 0x98: return "cdqe";
    case 0x99: return "cqo";
    case 0xC2: case 0xC3: return "ret";
    case 0xC9: return "leave";
    case 0xCC: return "int3";
    case 0xE8: return "call";
    case 0xE9: case 0xEB: return "jmp";
    case 0xF4: return "hlt";
    case 0x0F05: return "syscall";
    case 0x0F0B: return "ud2";
    case 0x0F1F: return "nop";
    case 0x0F1E: return "endbr64";
    case 0x0FA2: return "cpuid";
    case 0x0FB6: case 0x0FB7: return "movzx";
    case 0x0FBE: case 0x0FBF: return "movsx";
    default: break;
  }
  if (op >= 0xB0 && op <= 0xBF) return "mov";
  if (op >= 0x91 && op <= 0x97) return "xchg";
  return nullptr;
}

std::string HexLiteral(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
  return buf;
}

}  // namespace

// Decodes and formats in one step, so registers advances exactly as with DecodeInstruction and the
// same instruction should not be decoded a second time with that state.
std::string InstructionText(uintptr_t address, TInstrInfo& info, TRegState* registers) {
  char head[32];
  std::snprintf(head, sizeof head, "%016" PRIxPTR "   ", address);
  if (!DecodeInstruction(address, info, registers)) {
    uint8_t byte = 0;
    std::string line = head;
    line += SafeRead(address, &byte, 1) ? "db " + HexLiteral(byte) : std::string("db ??");
    // A failed decode leaves the length at 0. Setting it to one byte lets a loop that follows
    // info.Next always move forward; IsValid stays false.
    info.Length = 1;
    info.Next = address + 1;
    return line;
  }
  std::string line = head;
  if (info.Lock) line += "lock ";
  const int reg = (info.ModRm >> 3) & 7;
  // VEX and EVEX opcodes reuse the 0F numbers for other instructions, so the legacy names would
  // mislead. They are shown by number instead: opcode 0x0F77 in VEX form prints as "vex.f77".
  const char* name = (!info.Vex && !info.Evex && !info.Xop) ? OneByteMnemonic(info.Opcode, reg) : nullptr;
  if (name) {
    line += name;
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%x", info.Evex ? "evex." : info.Vex ? "vex." : "op.", info.Opcode);
    line += buf;
  }
  // The operands begin 8 characters after the mnemonic's start (16 address digits, three blanks).
  while (line.size() < 16 + 3 + 8) line += ' ';
  // A mnemonic that reaches past the operand column still needs one blank before its operands.
  if (line.back() != ' ') line += ' ';
  std::string operands;
  auto add = [&operands](const std::string& o) {
    if (!operands.empty()) operands += ", ";
    operands += o;
  };
  if (info.HasModRm) {
    const int size = info.OperandSize;
    const int regField = reg | ((info.Rex & 4) ? 8 : 0);
    const int rmReg = (info.ModRm & 7) | ((info.Rex & 1) ? 8 : 0);
    std::string rm = info.HasMemory ? MemoryOperandText(info) : RegisterName(rmReg, size);
    // In these groups the reg field is part of the opcode and has already chosen the mnemonic, so
    // it must not be printed as a register.
    const bool group = info.Opcode == 0xFF || info.Opcode == 0xFE || info.Opcode == 0xF6 || info.Opcode == 0xF7 ||
                       (info.Opcode >= 0x80 && info.Opcode <= 0x83) || info.Opcode == 0xC0 || info.Opcode == 0xC1 ||
                       (info.Opcode >= 0xD0 && info.Opcode <= 0xD3) || info.Opcode == 0xC6 || info.Opcode == 0xC7 ||
                       info.Opcode == 0x8F;
    // Below 0x40 bit 1 is the direction: 0x03 prints the register first, 0x01 the r/m operand
    // first. Two-byte opcodes are all printed with the register first.
    const bool toReg = info.Opcode < 0x40 ? (info.Opcode & 2) != 0
                                          : (info.Opcode == 0x8A || info.Opcode == 0x8B || info.Opcode == 0x8D ||
                                             info.Opcode == 0x63 || info.Opcode == 0x69 || info.Opcode == 0x6B ||
                                             (info.Opcode >= 0x0F00 && info.Opcode <= 0x0FFF));
    if (group) {
      add(rm);
    } else if (toReg) {
      add(RegisterName(regField, size));
      add(rm);
    } else {
      add(rm);
      add(RegisterName(regField, size));
    }
  } else if (info.Opcode >= 0x50 && info.Opcode <= 0x5F) {
    // push and pop work on 64-bit registers by default in this mode, without REX.W, so the size is
    // fixed at 8 instead of taken from OperandSize.
    add(RegisterName(static_cast<int>(info.Opcode & 7) | ((info.Rex & 1) ? 8 : 0), 8));
  } else if (info.Opcode >= 0xB8 && info.Opcode <= 0xBF) {
    add(RegisterName(static_cast<int>(info.Opcode & 7) | ((info.Rex & 1) ? 8 : 0), info.OperandSize));
  }
  if (info.RelTarget) {
    // Shows the absolute destination rather than the displacement. A call of the next instruction
    // has had RelTarget cleared and so falls to the immediate branch, which prints 0x0.
    add(HexLiteral(info.Target));
  } else if (info.ImmSize) {
    // Short negative immediates get a minus sign: 83 EC F0 prints "sub" with "esp, -0x10". An
    // 8-byte immediate is printed unsigned, since it is often an address.
    add(info.Immediate < 0 && info.ImmSize < 8 ? std::string("-").append(HexLiteral(static_cast<uint64_t>(-info.Immediate)))
                                              : HexLiteral(static_cast<uint64_t>(info.Immediate)));
  }
  return line + operands;
}
