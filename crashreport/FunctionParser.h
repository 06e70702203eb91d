#pragma once
// The function parser: follows every jump of a function from its entry and collects its code
// areas, far calls and jumps, transfers with unresolved targets and case jump tables; and the
// clear-text listing of a function with the exception's line marked and the source lines in a
// column. The function's extent comes from the symbol store (else its module's code).
#include <cstdint>
#include <string>
#include <vector>

struct TCodeArea {
  uintptr_t AreaBegin = 0;
  uintptr_t AreaEnd = 0;  // inclusive; 0 = not parsed yet
  bool CaseBlock = false;  // a case jump table (entries of CaseEntrySize bytes)
  bool OnExceptBlock = false;  // an exception-handler table (none in this program's code)
  uintptr_t CalledFrom = 0;  // the jump that led here, 0 for the entry
  int CaseEntrySize = 0;
  std::vector<uintptr_t> CaseTargets;  // for a case table
};

struct TFarCall {
  bool Call = false;  // a call, else a jump (a tail call)
  uintptr_t CodeAddr1 = 0;  // the instruction
  uintptr_t CodeAddr2 = 0;  // the next one (a call's return address)
  uintptr_t Target = 0;
  uintptr_t RelTarget = 0;  // where a relative target's field lies
  uintptr_t PTarget = 0;  // the cell an indirect transfer goes through
};

struct TUnknownTarget {
  bool Call = false;
  uintptr_t CodeAddr1 = 0;
  uintptr_t CodeAddr2 = 0;
};

struct TFunctionCopy {
  bool IsValid = false;
  uint32_t BufferLen = 0;  // what a relocated copy of the function would need
};

struct TFunctionInfo {
  bool IsValid = false;
  uintptr_t EntryPoint = 0;
  uintptr_t CodeBegin = 0;
  uint32_t CodeLen = 0;
  uintptr_t LastErrorAddr = 0;
  uint32_t LastErrorNo = 0;  // 0x770001: code that does not decode; else an errno value
  std::string LastErrorStr;
  std::vector<TCodeArea> CodeAreas;  // by address
  std::vector<TFarCall> FarCalls;
  std::vector<TUnknownTarget> UnknownTargets;
  bool Interceptable = false;  // the first bytes may be overwritten by a 5-byte jump
  TFunctionCopy Copy;
};

constexpr uint32_t kInvalidCodeError = 0x770001;

bool ParseFunctionInfo(uintptr_t entry, TFunctionInfo& info);

// The listing of the function at entry; false (and an empty text) when it cannot be parsed.
// With maxLines above 0 only that many lines before and after the exception's line are kept,
// "[...]" standing for the rest.
bool FunctionListing(uintptr_t entry, std::string& text, uintptr_t exceptAddr, TFunctionInfo& info,
                     bool autoDelimiters = false, int maxLines = 0);
