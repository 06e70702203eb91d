#pragma once
// The x86-64 instruction decoder of the stack walker, the function parser and the listing: the
// length of every instruction (legacy prefixes, REX, the 0F, 0F38 and 0F3A maps, VEX, EVEX and
// XOP), its branch target, its memory operand (RIP-relative cells included) and a register
// tracker that follows addresses loaded into registers. Every byte is read through SafeRead, so
// any address may be decoded.
#include <cstdint>
#include <string>

// The addresses loaded into the 16 general registers (rax, rcx, ... r15) as far as the decoder
// can follow them; 0 = not known.
struct TRegState {
  uintptr_t Value[16] = {};
  // Where the value came from (the immediate's or the displacement's address), as the listing
  // shows it; 0 = not known.
  uintptr_t Source[16] = {};
  void Clear() { *this = TRegState(); }
};

struct TInstrInfo {
  bool IsValid = false;
  // 00..FF, 0F00 + b, 0F3800 + b, 0F3A00 + b; VEX and EVEX forms carry their map the same way.
  uint32_t Opcode = 0;
  uint8_t ModRm = 0;
  bool HasModRm = false;
  bool Call = false;
  bool Jmp = false;
  bool Conditional = false;  // a conditional jump (Jcc, loop, jrcxz)
  bool Return = false;       // ret, retf, iret
  bool RelTarget = false;
  uintptr_t Target = 0;    // the branch target, when known
  uintptr_t PTarget = 0;   // where a relative target's field lies
  uintptr_t PPTarget = 0;  // the memory cell an indirect call or jump goes through
  uint32_t TargetSize = 0;
  bool Enlargeable = false;  // the branch may be moved (relative other than loop/jrcxz, or through a fixed cell)
  uintptr_t This = 0;
  uintptr_t Next = 0;
  uint32_t Length = 0;

  // Encoding details.
  bool Vex = false;
  bool Evex = false;
  bool Xop = false;
  uint8_t Rex = 0;        // the REX byte (0 = none); VEX and EVEX bits are folded in
  uint8_t Prefix66 = 0;   // 0x66 seen
  uint8_t PrefixRep = 0;  // 0xF2 or 0xF3, the last seen
  bool Lock = false;
  bool AddressSize32 = false;  // 0x67
  int Segment = -1;            // 0 es, 1 cs, 2 ss, 3 ds, 4 fs, 5 gs
  int OperandSize = 4;         // 2, 4 or 8

  // The memory operand, when the ModRM byte names memory.
  bool HasMemory = false;
  bool RipRelative = false;
  uintptr_t RipAddress = 0;  // the address a RIP-relative operand names
  int Base = -1;             // register number 0..15, -1 none
  int Index = -1;            // register number 0..15, -1 none (VSIB: a vector register)
  int Scale = 1;
  int64_t Disp = 0;
  int DispSize = 0;  // 0, 1 or 4 bytes in the encoding
  bool HasSib = false;

  int64_t Immediate = 0;  // sign-extended
  int ImmSize = 0;
};

// Decodes the instruction at address. With a register state, it is used for indirect targets
// and updated with the instruction's effect.
bool DecodeInstruction(uintptr_t address, TInstrInfo& info, TRegState* registers = nullptr);

// The bracketed memory operand in the Intel form ("[rbp-0x10]", "[rax+rbx*4+0x8]",
// "[rip+0x2f0e]"); empty when the instruction has none.
std::string MemoryOperandText(const TInstrInfo& info);

// One listing line: the address as 16 lower-case hexadecimal digits, three blanks, the mnemonic
// and the operands from the 20th character after the address. An invalid instruction gives one
// "db" line per byte.
std::string InstructionText(uintptr_t address, TInstrInfo& info, TRegState* registers = nullptr);

// The name of a general register of a size (1, 2, 4 or 8 bytes).
std::string RegisterName(int number, int size);
