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

// One frame as the walk resolved it.
struct FinalOutput {
  uintptr_t Addr = 0;
  std::string ModuleName;  // "???" without module
  std::string UnitName;
  int Line = 0;
  std::string PublicName;
  uintptr_t PublicAddr = 0;
  int PublicLine = 0;
  bool Top = false;      // the frame of the current code address
  bool Creator = false;  // the creator address shown as the outermost line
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
};

// frames: innermost first. Lines end with CR LF; the text has no trailing line end.
StackTextResult ComposeStackText(const std::vector<FinalOutput>& frames, const StackTextOptions& options);

// The one-line form: 16 hexadecimal digits, then (with relative addresses) " +" offset, then
// " " module " " unit " " line " " (+relative line) function; " ???" without symbols.
std::string FormatStackAddr(uintptr_t address, bool showRelativeAddr, bool showRelativeLine);

// ">> internal error in " + phase (and the exception location when one is given).
std::string PhaseErrorText(const std::string& phase, uintptr_t exceptionAddress, bool showRelativeAddr,
                           bool showRelativeLine);

// An address as 16 lower-case hexadecimal digits.
std::string AddressText(uintptr_t address);
