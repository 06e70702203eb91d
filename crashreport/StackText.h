#pragma once
// The call-stack text of a walk: one column-aligned line per frame (address, offset in the
// function, module, unit, line, line offset, function), the same lines as TStackItem, the two
// checksums that recognise a repeated crash, and the one-line form of a single address.
#include <cstdint>
#include <string>
#include <vector>

struct TStackItem {
  uintptr_t Addr = 0;
  uint32_t relAddr = 0;
  std::string ModuleName;
  std::string UnitName;
  int32_t Line = 0;
  int32_t relLine = 0;
  std::string FunctionName;
};
using TStackTrace = std::vector<TStackItem>;

// One frame as the walk resolved it. A call inlined into its caller gives a frame of its own at
// the same address, before the frame of the function it stands in.
struct FinalOutput {
  uintptr_t Addr = 0;
  std::string ModuleName;  // "???" without module
  uintptr_t ModuleBase = 0;
  std::string UnitName;
  int Line = 0;            // the line of the code at Addr (of the call, for a caller)
  std::string PublicName;
  uintptr_t PublicAddr = 0;  // the function's start (an inlined copy's first instruction)
  int PublicLine = 0;        // the line of the function's name in UnitName, 0 when not known
  bool Top = false;      // the frame of the current code address
  bool Creator = false;  // the creator address shown as the outermost lines
  bool Inlined = false;  // an inlined call inside the next frame's function
  size_t Physical = 0;   // which stack frame it belongs to (inlined frames share their caller's)
  // Not a frame: a remark line of the text (">> ..."), in no item and no checksum.
  std::string Remark;
};

struct StackTextOptions {
  bool hideUglyItems = false;
  bool showRelativeAddrs = true;
  bool showRelativeLines = true;
};

struct StackTextResult {
  std::string Text;
  TStackTrace Items;
  uint32_t Crc1 = 0, Crc2 = 0;
  bool HasLines = false;
  uintptr_t FuncAddr = 0, FuncItemAddr = 0;
  // Where the creator's lines begin in Text (std::string::npos without them).
  size_t CreatorAt = std::string::npos;
};

// frames: innermost first. Lines end with CR LF; the text has no trailing line end. The line
// columns hold the line of the code and, with relative lines, "+" its distance from the line of
// the function's name. The checksums count a frame by its offset in its function and the names
// (or, without a function, its offset in its module), so they stay the same from run to run.
StackTextResult ComposeStackText(const std::vector<FinalOutput>& frames, const StackTextOptions& options);

// The one-line form: 16 hexadecimal digits, then (with relative addresses) " +" offset, then
// " " module " " unit " " line " " (+relative line) function; " ???" without symbols.
std::string FormatStackAddr(uintptr_t address, bool showRelativeAddr, bool showRelativeLine);

// ">> internal error in " + phase (and the exception location when one is given).
std::string PhaseErrorText(const std::string& phase, uintptr_t exceptionAddress, bool showRelativeAddr,
                           bool showRelativeLine);

// An address as 16 lower-case hexadecimal digits.
std::string AddressText(uintptr_t address);
