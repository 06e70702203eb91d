#pragma once
// The symbol table of one module of the process: segments (address ranges with the source file
// they come from), publics (functions with their addresses) and line numbers. It is read from the
// module's ELF symbols and DWARF line tables (libdw), or from the library's
// own compact format (CompactSymbols: "MODULE.zub" beside the module), and cached per module file for the life of the process.
// Addresses inside a table are offsets from the module's load address (its bias); lookups take
// and give addresses of the running process.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TMfSegment {
  bool Code = true;
  uint64_t StartAddress = 0;  // offset from the module's load address
  uint32_t Length = 0;
  std::string Unit_;  // the source file (or the object file of a linker map)
  bool LineNumbers = false;
};

struct TMfPublic {
  bool Code = true;
  std::string Name;      // demangled
  uint64_t Address = 0;  // offset
  uint64_t Size = 0;     // 0 = up to the next public
};

struct TMfLine {
  int32_t Line = 0;
  uint64_t Address = 0;  // offset
};

// One function around an address as the debug information nests them: an inlined call, or the
// function that holds the code.
struct TMfScope {
  std::string Name;      // demangled
  std::string DeclFile;  // where the function is written (short form, as units are)
  int DeclLine = 0;      // the line of its name there, 0 when not known
  uint64_t Entry = 0;    // offset of its first instruction (of this inlined copy), 0 when not known
  bool Inlined = false;  // an inlined call: the next scope out holds it
  std::string CallFile;  // for an inlined call: where it stands in the next scope out
  int CallLine = 0;
};

// How the frame of a function's caller is found at one of its instructions, from the module's call
// frame information: the slot of the return address lies ReturnOffset bytes above the stack
// pointer (or above the frame pointer, FromFramePointer), and the caller's frame pointer is this
// frame's still (RbpSame), or lies saved at RbpOffset bytes from the return address's slot.
struct TMfFrameRule {
  bool FromFramePointer = false;
  int64_t ReturnOffset = 0;
  enum { RbpUnknown, RbpSame, RbpSaved } Rbp = RbpUnknown;
  int64_t RbpOffset = 0;
};

class TMapFile {
 public:
  // An empty, invalid table.
  TMapFile() = default;

  // The table of a module file loaded at bias: ELF symbols and DWARF lines. Invalid when the file
  // has neither symbols nor lines.
  static std::unique_ptr<TMapFile> FromModule(const std::string& moduleFileName, uintptr_t bias);
  // A linker map text (GNU ld's -Map output): the code input sections as segments named by
  // their object file, the symbols listed under them as publics; it carries no lines. Invalid
  // when the text lists no code.
  static std::unique_ptr<TMapFile> FromLinkerMap(const std::string& mapText, uintptr_t bias);
  // The compact format (see CompactSymbols.h); invalid when the text is refused.
  static std::unique_ptr<TMapFile> FromCompact(const std::string& compactText, uintptr_t bias);

  bool Valid() const { return valid_; }
  uintptr_t Bias() const { return bias_; }
  const std::string& ModuleFileName() const { return moduleFileName_; }

  // The public that covers an address (a public covers up to its size, or to the next public).
  const TMfPublic* FindPublic(uintptr_t address) const;
  // The public of a name (exact), or null.
  const TMfPublic* FindPublicByName(const std::string& name) const;
  // The code segment that holds an address.
  const TMfSegment* FindSegment(uintptr_t address) const;
  // The line of an address, 0 when none; next (optional) is the address where the next line starts.
  int FindLine(uintptr_t address, uintptr_t* next = nullptr) const;
  // The source file of the line of an address (may differ from the segment's unit: headers).
  std::string FindLineFile(uintptr_t address) const;
  // The line and file of the code at an address: FindLine's, unless that line lies before the part
  // of the function that holds the address (a part moved away, without lines of its own); then
  // the line of the jump into that part, or none.
  int FindCodeLine(uintptr_t address, std::string& file) const;
  // The functions around an address, innermost first: each inlined call, then the function that
  // holds them. Empty without debug information.
  std::vector<TMfScope> FindScopes(uintptr_t address) const;

  // The frame rule at an address, from the module file's .eh_frame; false when it has none there
  // (or the table was not read from the module file).
  bool FrameRuleAt(uintptr_t address, TMfFrameRule& rule) const;

  const std::vector<TMfSegment>& Segments() const { return segments_; }
  const std::vector<TMfPublic>& Publics() const { return publics_; }
  // Every line by address (for the compact export: loads the lines of every segment).
  std::vector<TMfLine> AllLines() const;

  // Building (readers and tests).
  void AddSegment(TMfSegment segment) { segments_.push_back(std::move(segment)); }
  void AddPublic(TMfPublic p) { publics_.push_back(std::move(p)); }
  void AddLine(TMfLine line, uint16_t file = 0) {
    lines_.push_back(line);
    lineFiles_.push_back(file);
  }
  void SetFiles(std::vector<std::string> files) { files_ = std::move(files); }
  // Sorts what was added and marks the table valid when it has anything.
  void Finish(uintptr_t bias, const std::string& moduleFileName);

 private:
  struct Row {
    uint64_t address;
    int32_t line;
    uint16_t file;
  };
  void LoadLinesOf(size_t segmentIndex) const;
  const Row* FindRow(uintptr_t address, uintptr_t* next) const;

  bool valid_ = false;
  uintptr_t bias_ = 0;
  std::string moduleFileName_;
  std::vector<TMfSegment> segments_;  // code segments by start
  std::vector<TMfPublic> publics_;    // by address
  std::vector<TMfLine> lines_;        // added, until Finish
  std::vector<uint16_t> lineFiles_;
  // Lines by address; from DWARF they are loaded one compile unit at a time, at first use, under
  // the table's own lock.
  mutable std::mutex lock_;
  mutable std::vector<Row> rows_;
  mutable std::vector<std::string> files_;
  mutable std::vector<uint8_t> segmentLoaded_;
  struct Dwarf;
  std::shared_ptr<Dwarf> dwarf_;  // the open module file the lazy loads read
};

// The table of the module that holds an address (nullptr when the address is in no module).
// Tables are cached per module file and load address; valid or not, the cache owns them.
const TMapFile* MapFileOfAddress(uintptr_t address);

// What the symbol store knows of an address: module file name (no folder), unit (source file),
// line (0 when none), function start and function name. False when the module has no table.
struct ModuleSymbols {
  std::string ModuleName;
  uintptr_t ModuleBase = 0;  // the module's load address (0 outside any module)
  std::string Unit;
  int Line = 0;
  uintptr_t FunctionStart = 0;
  std::string FunctionName;
  int FunctionLine = 0;  // the line of the function's name in the unit, 0 when none (or elsewhere)
  bool Inlined = false;  // an inlined call inside the function of the next entry
};
// The innermost function at an address (an inlined one where the code was inlined).
bool ModuleSymbolsOf(uintptr_t address, ModuleSymbols& out);
// Every function at an address, innermost first: each inlined call with the file and line of the
// code inside it, then the functions it stands in, each at the place of the call into the one
// before. One entry without inlined calls; false (and the module alone) without a table.
bool ModuleFramesOf(uintptr_t address, std::vector<ModuleSymbols>& out);
