/*
 * Turns run-time code addresses of loaded modules into function names, source files, lines and
 * chains of inlined calls. A table is filled from an ELF file with its DWARF data, from a linker
 * map or from a compact symbol text, and then goes through Finish, which sorts it so that address
 * lookups can use binary search. Tables hold addresses as the module file gives them; lookups
 * subtract the bias first. DWARF line rows are read one compile unit at a time, when an address in
 * that unit is first asked for, under the table's lock. MapFileOfAddress keeps the tables in a
 * process-wide cache, and ModuleFramesOf joins their answers into frames, innermost first.
 */
#include "crashreport/TMapFile.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "crashreport/CallStack.h"
#include "crashreport/CompactSymbols.h"
#include "crashreport/DwarfScopes.h"
#include "crashreport/ElfImage.h"
#include "crashreport/ModuleList.h"
#include "crashreport/ReportProgress.h"

// The module file kept open while its lines are loaded one compile unit at a time.
struct TMapFile::Dwarf {
  int fd = -1;
  Elf* elf = nullptr;
  ::Dwarf* dw = nullptr;
  // Runs parallel to the segments: entry i belongs to segment i, so the two must grow together and
  // be reordered together.
  std::vector<Dwarf_Off> segmentUnit;  // per segment: the offset of its compile unit's DIE
  Dwarf_CFI* cfi = nullptr;  // the call frame information, read at its first use
  // Set before the first attempt, so a module without frame information is not searched again on
  // each call.
  bool cfiRead = false;
  ~Dwarf() {
    // The order matters: the frame and debug data refer to the ELF handle, which in turn reads
    // from the descriptor. Each handle is tested because FromModule can return before all of them
    // are open.
    if (cfi) dwarf_cfi_end(cfi);
    if (dw) dwarf_end(dw);
    if (elf) elf_end(elf);
    if (fd >= 0) ::close(fd);
  }
};

// Never returns null. A file that cannot be opened or read gives a table without entries, on which
// Finish has not run.
std::unique_ptr<TMapFile> TMapFile::FromModule(const std::string& moduleFileName, uintptr_t bias) {
  auto map = std::make_unique<TMapFile>();
  auto d = std::make_shared<Dwarf>();
  // libelf requires this call before elf_begin, which fails otherwise.
  elf_version(EV_CURRENT);
  d->fd = ::open(moduleFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (d->fd < 0) return map;
  d->elf = elf_begin(d->fd, ELF_C_READ_MMAP, nullptr);
  if (!d->elf) return map;

  // Publics: the full symbol table when the file has one, else the exported functions.
  std::vector<ElfFunction> functions = ElfFunctions(d->elf, false);
  for (size_t i = 0; i < functions.size(); ++i) {
    if (i % 4096 == 0) NoteReportProgress();
    map->AddPublic(TMfPublic{true, DemangledTypeName(functions[i].Name.c_str()), functions[i].Address, functions[i].Size});
  }

  // Segments: the address ranges of each compile unit, named by its source file.
  d->dw = dwarf_begin_elf(d->elf, DWARF_C_READ, nullptr);
  // Without debugging information only the publics are filled. The segments then stay empty, which
  // is what makes MapFileOfAddress look for a linker map.
  if (d->dw) {
    Dwarf_Off offset = 0, next = 0;
    size_t headerSize = 0;
    // A result of 1 is the end and -1 an error; both stop the loop, and the units read so far are
    // kept.
    while (dwarf_nextcu(d->dw, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
      NoteReportProgress();
      Dwarf_Die cu;
      // The unit's DIE follows its header: a unit at 0x100 with a header of 11 bytes has its DIE
      // at 0x10b. This sum, not the unit's own offset, is what LoadLinesOf later passes to
      // dwarf_offdie.
      if (dwarf_offdie(d->dw, offset + headerSize, &cu)) {
        const std::string unit = ShortSourcePath(dwarf_diename(&cu));
        Dwarf_Addr base = 0, start = 0, end = 0;
        ptrdiff_t it = 0;
        // The returned value is a position to pass back in; 0 means no more ranges and a negative
        // value an error. A unit whose code lies in several places gives one segment per range.
        while ((it = dwarf_ranges(&cu, it, &base, &start, &end)) > 0) {
          if (end <= start) continue;
          map->AddSegment(TMfSegment{true, start, static_cast<uint32_t>(end - start), unit, true});
          d->segmentUnit.push_back(offset + headerSize);
        }
      }
      offset = next;
    }
  }
  // Must be set before Finish, which reorders segmentUnit along with the segments and marks them
  // as not yet loaded only when it finds the DWARF data.
  map->dwarf_ = d;
  map->Finish(bias, moduleFileName);
  return map;
}

// Reads the text line by line with two pieces of state: inCode says whether the symbols that
// follow belong to a code section, and pendingSection holds a section name whose address and size
// are expected on the next line.
std::unique_ptr<TMapFile> TMapFile::FromLinkerMap(const std::string& mapText, uintptr_t bias) {
  auto map = std::make_unique<TMapFile>();
  const size_t body = mapText.find("Linker script and memory map");
  if (body == std::string::npos) return map;
  std::istringstream in(mapText.substr(body));
  std::string line, pendingSection;
  bool inCode = false;
  // Accepts a word only when it is hexadecimal to its end: "0x1f" gives 31, while "0x" and "0x1g"
  // are refused.
  auto hex = [](const std::string& word, uint64_t& value) {
    if (word.size() < 3 || word.compare(0, 2, "0x") != 0) return false;
    char* end = nullptr;
    value = std::strtoull(word.c_str() + 2, &end, 16);
    return end && *end == '\0';
  };
  // A code section named by its object file (an archive member keeps its archive's name). With
  // a section per function (".text.NAME") the section names the function, the static ones too,
  // which the map lists under no symbol.
  auto addSection = [&map](const std::string& section, uint64_t address, uint64_t size, std::string unit) {
    // "/lib/libx.a(y.o)" becomes "libx.a(y.o)" and "obj/main.o" becomes "main.o", since a missing
    // parenthesis gives npos, which is greater than any position. A parenthesis before the last
    // slash leaves the name whole.
    if (const size_t slash = unit.find_last_of('/'); slash != std::string::npos && unit.find('(') > slash)
      unit = unit.substr(slash + 1);
    map->AddSegment(TMfSegment{true, address, static_cast<uint32_t>(size), unit, false});
    // Skips the six characters of ".text.", so ".text.foo" gives "foo" and a plain ".text" gives
    // no function. The prefixes below are taken off next: ".text.unlikely.foo" also ends as "foo".
    std::string function = section.size() > 6 ? section.substr(6) : std::string();
    for (const char* kind : {"unlikely.", "startup.", "hot.", "exit."})
      if (function.rfind(kind, 0) == 0) function = function.substr(std::strlen(kind));
    if (!function.empty()) map->AddPublic(TMfPublic{true, DemangledTypeName(function.c_str()), address, size});
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != ' ') {  // an output section or the script's own lines
      inCode = false;
      pendingSection.clear();
      continue;
    }
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    uint64_t address = 0, size = 0;
    // The second character tells the kinds of line apart: input sections are indented by one
    // blank, symbols by more. A complete line starting with '*' or 'C' makes inCode false, so
    // symbols after it are not taken for code.
    if (line[1] == '.' || line[1] == '*' || line[1] == 'C') {
      // An input section: " .text  0xADDR  0xSIZE  file", its name alone on a line when long.
      if (w.size() == 1) {
        pendingSection = w[0];
        continue;
      }
      pendingSection.clear();
      // Sections of size 0 hold no code, so neither they nor the symbols listed under them are
      // added.
      inCode = w[0].rfind(".text", 0) == 0 && w.size() >= 4 && hex(w[1], address) && hex(w[2], size) && size > 0;
      if (inCode) addSection(w[0], address, size, line.substr(line.find(w[3])));
      continue;
    }
    if (!pendingSection.empty() && w.size() >= 3 && hex(w[0], address) && hex(w[1], size)) {
      // The second line of a long-named input section.
      inCode = pendingSection.rfind(".text", 0) == 0 && size > 0;
      if (inCode) addSection(pendingSection, address, size, line.substr(line.find(w[2])));
      pendingSection.clear();
      continue;
    }
    // A symbol of the section above: "                0xADDR                name".
    if (inCode && w.size() >= 2 && hex(w[0], address) && address != 0) {
      // The name is the whole rest of the line, so a demangled one with blanks, such as "f(int,
      // char)", is kept complete. The map gives no size for it; the 0 stored makes FindPublic let
      // it reach up to the next public.
      const std::string name = line.substr(line.find(w[1]));
      map->AddPublic(TMfPublic{true, DemangledTypeName(name.c_str()), address, 0});
    }
  }
  // Publics alone are not enough here: without a code section the caller gets a fresh, empty
  // table.
  if (map->segments_.empty()) return std::make_unique<TMapFile>();
  map->Finish(bias, std::string());
  return map;
}

std::unique_ptr<TMapFile> TMapFile::FromCompact(const std::string& compactText, uintptr_t bias) {
  auto map = std::make_unique<TMapFile>();
  // A failed import may have added some entries already, so a new table is returned instead of the
  // half-filled one.
  if (compactText.empty() || !ImportCompactSymbols(compactText, *map)) return std::make_unique<TMapFile>();
  map->Finish(bias, std::string());
  return map;
}

// Has to run once after all entries are added and before any lookup, because the lookups rely on
// the order made here.
void TMapFile::Finish(uintptr_t bias, const std::string& moduleFileName) {
  bias_ = bias;
  moduleFileName_ = moduleFileName;
  // The sort must be stable for the first entry of an address to survive the removal below. In a
  // linker map, a public from ".text.foo" with its size thus wins over the symbol line at the same
  // address, which has size 0.
  std::stable_sort(publics_.begin(), publics_.end(),
                   [](const TMfPublic& a, const TMfPublic& b) { return a.Address < b.Address; });
  // One public per address: the first seen (the symbol table lists the global name first).
  publics_.erase(std::unique(publics_.begin(), publics_.end(),
                             [](const TMfPublic& a, const TMfPublic& b) { return a.Address == b.Address; }),
                 publics_.end());
  // Segments keep their unit's line loader beside them while being sorted.
  std::vector<size_t> order(segments_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts positions instead of segments, so that one order serves both lists: starts 0x30, 0x10,
  // 0x20 give the order 1, 2, 0.
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return segments_[a].StartAddress < segments_[b].StartAddress; });
  std::vector<TMfSegment> sorted;
  std::vector<Dwarf_Off> units;
  for (size_t i : order) {
    sorted.push_back(segments_[i]);
    if (dwarf_ && i < dwarf_->segmentUnit.size()) units.push_back(dwarf_->segmentUnit[i]);
  }
  segments_ = std::move(sorted);
  if (dwarf_) dwarf_->segmentUnit = std::move(units);
  rows_.reserve(lines_.size());
  // Joins the two import lists into rows; a line without a file entry gets index 0, the first
  // file.
  for (size_t i = 0; i < lines_.size(); ++i)
    rows_.push_back(Row{lines_[i].Address, lines_[i].Line, i < lineFiles_.size() ? lineFiles_[i] : uint16_t(0)});
  lines_.clear();
  lineFiles_.clear();
  std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.address < b.address; });
  // 1 means there is nothing left to load. Only a table with DWARF data starts at 0, which is why
  // LoadLinesOf can use dwarf_ without testing it.
  segmentLoaded_.assign(segments_.size(), dwarf_ && dwarf_->dw ? 0 : 1);
  valid_ = !publics_.empty() || !segments_.empty() || !rows_.empty();
}

// The caller must hold lock_, as rows_ and files_ change here. A Row pointer obtained earlier may
// be invalid after this call, because rows_ can be reallocated.
void TMapFile::LoadLinesOf(size_t segmentIndex) const {
  if (segmentIndex >= segmentLoaded_.size() || segmentLoaded_[segmentIndex]) return;
  const Dwarf_Off unitOffset = dwarf_->segmentUnit[segmentIndex];
  // Marks each segment of the unit, and does so before reading: a unit with three ranges is read
  // once, and one whose lines cannot be read is not tried again.
  for (size_t i = 0; i < segmentLoaded_.size(); ++i)
    if (dwarf_->segmentUnit[i] == unitOffset) segmentLoaded_[i] = 1;
  Dwarf_Die cu;
  if (!dwarf_offdie(dwarf_->dw, unitOffset, &cu)) return;
  Dwarf_Lines* lines = nullptr;
  size_t count = 0;
  if (dwarf_getsrclines(&cu, &lines, &count) != 0) return;
  const size_t before = rows_.size();
  std::map<std::string, uint16_t> fileIndex;
  // Starts from the files already known, so units that share a header share its index, and indexes
  // held by existing rows stay right.
  for (size_t i = 0; i < files_.size(); ++i) fileIndex[files_[i]] = static_cast<uint16_t>(i);
  for (size_t i = 0; i < count; ++i) {
    if (i % 4096 == 0) NoteReportProgress();
    Dwarf_Line* line = dwarf_onesrcline(lines, i);
    Dwarf_Addr addr = 0;
    int lineNo = 0;
    bool end = false;
    if (!line || dwarf_lineaddr(line, &addr) != 0 || dwarf_lineno(line, &lineNo) != 0) continue;
    dwarf_lineendsequence(line, &end);
    if (end || lineNo <= 0) continue;
    const std::string file = ShortSourcePath(dwarf_linesrc(line, nullptr, nullptr));
    auto [it, added] = fileIndex.emplace(file, static_cast<uint16_t>(files_.size()));
    if (added) files_.push_back(file);
    rows_.push_back(Row{addr, lineNo, it->second});
  }
  // Only the new rows need sorting; they are then merged into the front part, which is sorted
  // already. Both steps keep the order of rows at equal addresses, of which FindRow takes the
  // last.
  std::stable_sort(rows_.begin() + static_cast<ptrdiff_t>(before), rows_.end(),
                   [](const Row& a, const Row& b) { return a.address < b.address; });
  std::inplace_merge(rows_.begin(), rows_.begin() + static_cast<ptrdiff_t>(before), rows_.end(),
                     [](const Row& a, const Row& b) { return a.address < b.address; });
}

// Takes the last public starting at or before the address, then checks its size. With publics at
// 0x100 (size 0x20) and 0x200 (size 0), offset 0x110 finds the first, 0x130 none and 0x250 the
// second.
const TMfPublic* TMapFile::FindPublic(uintptr_t address) const {
  if (address < bias_) return nullptr;
  const uint64_t off = address - bias_;
  auto it = std::upper_bound(publics_.begin(), publics_.end(), off,
                             [](uint64_t v, const TMfPublic& p) { return v < p.Address; });
  if (it == publics_.begin()) return nullptr;
  --it;
  if (it->Size > 0 && off >= it->Address + it->Size) return nullptr;
  return &*it;
}

// Compares the stored, demangled name exactly and walks the whole list; of several with the same
// name, the one at the lowest address is returned.
const TMfPublic* TMapFile::FindPublicByName(const std::string& name) const {
  for (const TMfPublic& p : publics_)
    if (p.Name == name) return &p;
  return nullptr;
}

// The end is exclusive: a start of 0x100 and a length of 0x40 cover 0x100 to 0x13f. The pointer
// returned points into segments_, and callers subtract to get the segment's index.
const TMfSegment* TMapFile::FindSegment(uintptr_t address) const {
  if (address < bias_) return nullptr;
  const uint64_t off = address - bias_;
  auto it = std::upper_bound(segments_.begin(), segments_.end(), off,
                             [](uint64_t v, const TMfSegment& s) { return v < s.StartAddress; });
  if (it == segments_.begin()) return nullptr;
  --it;
  return off < it->StartAddress + it->Length ? &*it : nullptr;
}

// The caller must hold lock_. When given, next receives the run-time address of the following row,
// or 0 after the last one; it is left untouched when no segment holds the address.
const TMapFile::Row* TMapFile::FindRow(uintptr_t address, uintptr_t* next) const {
  const TMfSegment* seg = FindSegment(address);
  if (!seg) return nullptr;
  LoadLinesOf(static_cast<size_t>(seg - segments_.data()));
  const uint64_t off = address - bias_;
  auto it = std::upper_bound(rows_.begin(), rows_.end(), off, [](uint64_t v, const Row& r) { return v < r.address; });
  if (next) *next = it == rows_.end() ? 0 : static_cast<uintptr_t>(it->address + bias_);
  if (it == rows_.begin()) return nullptr;
  --it;
  // A row before the segment belongs to other code: with a segment from 0x200 and the nearest row
  // at 0x1f0, offset 0x204 has no line.
  if (it->address < seg->StartAddress) return nullptr;
  return &*it;
}

int TMapFile::FindLine(uintptr_t address, uintptr_t* next) const {
  std::lock_guard<std::mutex> lock(lock_);
  const Row* row = FindRow(address, next);
  return row ? row->line : 0;
}

std::string TMapFile::FindLineFile(uintptr_t address) const {
  std::lock_guard<std::mutex> lock(lock_);
  const Row* row = FindRow(address, nullptr);
  return row && row->file < files_.size() ? files_[row->file] : std::string();
}

// Differs from FindLine where a function has a separate part without a row of its own before the
// address. If that part begins at 0x500 and the nearest row is at 0x4f0, the row describes
// neighbouring code, so the line at the jump into the part is used instead. Without such a jump
// the answer is 0 and an empty file.
int TMapFile::FindCodeLine(uintptr_t address, std::string& file) const {
  file.clear();
  const TMfSegment* seg = FindSegment(address);
  std::lock_guard<std::mutex> lock(lock_);
  const Row* row = FindRow(address, nullptr);
  const size_t index = seg ? static_cast<size_t>(seg - segments_.data()) : 0;
  Dwarf_Die cu;
  if (row && dwarf_ && dwarf_->dw && seg && index < dwarf_->segmentUnit.size() &&
      dwarf_offdie(dwarf_->dw, dwarf_->segmentUnit[index], &cu)) {
    const Dwarf_Addr off = address - bias_;
    std::vector<Dwarf_Die> dies = ScopesAtAddress(dwarf_->dw, &cu, off);
    Dwarf_Addr begin = 0, end = 0;
    if (!dies.empty() && dwarf_tag(&dies.back()) == DW_TAG_subprogram && FunctionPartAt(&dies.back(), off, begin, end) &&
        row->address < begin) {
      const Dwarf_Addr jump = JumpIntoPart(&dies.back(), begin, bias_);
      row = jump ? FindRow(static_cast<uintptr_t>(jump + bias_), nullptr) : nullptr;
    }
  }
  if (!row) return 0;
  if (row->file < files_.size()) file = files_[row->file];
  return row->line;
}

namespace {

// The value of a register rule's expression, relative to the frame's CFA (DW_OP_call_frame_cfa
// and constants added and taken away); false for any other expression.
bool CfaRelative(const Dwarf_Op* ops, size_t count, int64_t& offset, bool& isValue) {
  // The CFA itself stands as 0 on the small stack, so whatever the operations leave there is the
  // offset from it. The CFA followed by the constant -16 and a plus goes from {0} to {0, -16} to
  // {-16}.
  if (count == 0 || ops[0].atom != DW_OP_call_frame_cfa) return false;
  std::vector<int64_t> stack{0};
  isValue = false;
  for (size_t i = 1; i < count; ++i) {
    const Dwarf_Op& op = ops[i];
    if (op.atom == DW_OP_plus_uconst) {
      // The operand is unsigned; the cast turns 0xfffffffffffffff0 back into -16.
      stack.back() += static_cast<int64_t>(op.number);
    } else if (op.atom == DW_OP_consts || op.atom == DW_OP_constu) {
      stack.push_back(static_cast<int64_t>(op.number));
    } else if (op.atom >= DW_OP_lit0 && op.atom <= DW_OP_lit31) {
      stack.push_back(op.atom - DW_OP_lit0);
    } else if ((op.atom == DW_OP_plus || op.atom == DW_OP_minus) && stack.size() >= 2) {
      const int64_t b = stack.back();
      stack.pop_back();
      stack.back() += op.atom == DW_OP_plus ? b : -b;
    } else if (op.atom == DW_OP_stack_value && i + 1 == count) {
      // Accepted only as the last operation: the result is then the register's value itself, not
      // the place where it is saved.
      isValue = true;
    } else {
      return false;
    }
  }
  if (stack.size() != 1) return false;
  offset = stack.back();
  return true;
}

}  // namespace

// Answers how to find the return address and the caller's rbp at one x86-64 code address. The rule
// is written only once the CFA is understood, so false leaves it unchanged; an rbp that cannot be
// found still gives true, with RbpUnknown.
bool TMapFile::FrameRuleAt(uintptr_t address, TMfFrameRule& rule) const {
  if (!dwarf_ || !dwarf_->elf || address < bias_) return false;
  std::lock_guard<std::mutex> lock(lock_);
  if (!dwarf_->cfiRead) {
    dwarf_->cfiRead = true;
    dwarf_->cfi = dwarf_getcfi_elf(dwarf_->elf);
  }
  Dwarf_Frame* frame = nullptr;
  if (!dwarf_->cfi || dwarf_cfi_addrframe(dwarf_->cfi, address - bias_, &frame) != 0 || !frame) return false;
  // libdw leaves freeing the frame to the caller; this does it on each return path below.
  struct Release {
    Dwarf_Frame* f;
    ~Release() { std::free(f); }
  } release{frame};
  // The CFA: the stack or frame pointer (DWARF registers 7 and 6) plus an offset; the return
  // address lies right below it.
  Dwarf_Op* ops = nullptr;
  size_t count = 0;
  // A CFA computed by more than one operation is refused, as the rule can only hold a register and
  // an offset.
  if (dwarf_frame_cfa(frame, &ops, &count) != 0 || count != 1) return false;
  int64_t cfaOffset = 0;
  int reg = -1;
  if (ops[0].atom == DW_OP_bregx) {
    reg = static_cast<int>(ops[0].number);
    cfaOffset = static_cast<int64_t>(ops[0].number2);
  } else if (ops[0].atom >= DW_OP_breg0 && ops[0].atom <= DW_OP_breg31) {
    reg = ops[0].atom - DW_OP_breg0;
    cfaOffset = static_cast<int64_t>(ops[0].number);
  }
  if (reg != 7 && reg != 6) return false;
  rule.FromFramePointer = reg == 6;
  // For a CFA of rsp + 16, the return address lies at rsp + 8.
  rule.ReturnOffset = cfaOffset - 8;
  // The caller's rbp: unchanged when the rule says "same value", saved relative to the CFA, else
  // not known ("undefined": the walk must not go on with this frame's rbp as the caller's).
  Dwarf_Op mem[3];
  Dwarf_Op* rbpOps = nullptr;
  size_t rbpCount = 0;
  rule.Rbp = TMfFrameRule::RbpUnknown;
  if (dwarf_frame_register(frame, 6, mem, &rbpOps, &rbpCount) == 0) {
    int64_t offset = 0;
    bool isValue = false;
    if (rbpCount == 0) {
      // With no operations, libdw tells the two cases apart by the pointer: null means "same
      // value", non-null means "undefined".
      if (rbpOps == nullptr) rule.Rbp = TMfFrameRule::RbpSame;
    } else if (CfaRelative(rbpOps, rbpCount, offset, isValue) && !isValue) {
      rule.Rbp = TMfFrameRule::RbpSaved;
      // An rbp saved at CFA - 16 gives -8, the slot just below the return address.
      rule.RbpOffset = offset + 8;  // from the return address's slot (the CFA less 8)
    }
  }
  return true;
}

// Lists the inlined functions around the address from the innermost outwards and ends with the
// function that really holds the code. Empty without DWARF data or outside the segments.
std::vector<TMfScope> TMapFile::FindScopes(uintptr_t address) const {
  std::vector<TMfScope> scopes;
  if (!dwarf_ || !dwarf_->dw || address < bias_) return scopes;
  const TMfSegment* seg = FindSegment(address);
  if (!seg) return scopes;
  std::lock_guard<std::mutex> lock(lock_);
  const size_t index = static_cast<size_t>(seg - segments_.data());
  if (index >= dwarf_->segmentUnit.size()) return scopes;
  Dwarf_Die cu;
  if (!dwarf_offdie(dwarf_->dw, dwarf_->segmentUnit[index], &cu)) return scopes;
  const Dwarf_Addr off = address - bias_;
  std::vector<Dwarf_Die> dies = ScopesAtAddress(dwarf_->dw, &cu, off);
  for (size_t i = 0; i < dies.size(); ++i) {
    const int tag = dwarf_tag(&dies[i]);
    if (tag != DW_TAG_inlined_subroutine && tag != DW_TAG_subprogram) continue;
    TMfScope scope;
    scope.Name = DwarfFunctionName(&dies[i]);
    scope.DeclFile = ShortSourcePath(dwarf_decl_file(&dies[i]));
    if (dwarf_decl_line(&dies[i], &scope.DeclLine) != 0) scope.DeclLine = 0;
    Dwarf_Addr entry = 0;
    if (dwarf_entrypc(&dies[i], &entry) == 0) scope.Entry = entry;
    if (tag == DW_TAG_inlined_subroutine) {
      scope.Inlined = true;
      DwarfCallSite(&cu, &dies[i], scope.CallFile, scope.CallLine);
    }
    scopes.push_back(std::move(scope));
    if (tag == DW_TAG_subprogram) break;
  }
  return scopes;
}

// Loads the lines of all units first, which can take long for a large module. The addresses
// returned are those of the file, without the bias.
std::vector<TMfLine> TMapFile::AllLines() const {
  std::lock_guard<std::mutex> lock(lock_);
  for (size_t i = 0; i < segments_.size(); ++i) LoadLinesOf(i);
  std::vector<TMfLine> all;
  all.reserve(rows_.size());
  for (const Row& r : rows_) all.push_back(TMfLine{r.line, r.address});
  return all;
}

namespace {

struct CacheEntry {
  std::unique_ptr<TMapFile> map;
  time_t fileTime = 0;
  std::chrono::steady_clock::time_point checked;
};
std::mutex g_cacheLock;
std::map<std::pair<std::string, uintptr_t>, CacheEntry>& Cache() {
  static auto* cache = new std::map<std::pair<std::string, uintptr_t>, CacheEntry>;  // lives to the end
  return *cache;
}

// 0 stands for a file that cannot be examined, so one that disappears also counts as changed.
time_t FileTime(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

}  // namespace

// Null only when no module holds the address; otherwise the table may still be one that is not
// valid, which callers must check. The lock is held while a table is built, so other threads wait
// instead of building it twice.
const TMapFile* MapFileOfAddress(uintptr_t address) {
  TModule module;
  if (!ModuleOfAddress(address, module)) return nullptr;
  std::lock_guard<std::mutex> lock(g_cacheLock);
  auto& cache = Cache();
  // The load address is part of the key because each table is built for one bias.
  const auto key = std::make_pair(module.Path, module.Handle);
  auto it = cache.find(key);
  const auto now = std::chrono::steady_clock::now();
  if (it != cache.end() && now - it->second.checked > std::chrono::seconds(1)) {
    // A module file replaced on disk since its table was read is read again (checked once a second).
    it->second.checked = now;
    if (FileTime(module.Path) != it->second.fileTime) {
      // The old table stays alive: a caller may still hold it.
      static auto* retired = new std::vector<std::unique_ptr<TMapFile>>;
      retired->push_back(std::move(it->second.map));
      cache.erase(it);
      it = cache.end();
    }
  }
  if (it == cache.end()) {
    CacheEntry entry;
    // Taken before the file is read: a replacement during the reading then shows as a newer time
    // at a later check.
    entry.fileTime = FileTime(module.Path);
    entry.checked = now;
    // A compact symbol file beside the module ("NAME.zub") is preferred when it is valid.
    entry.map = TMapFile::FromCompact(ReadCompactFileBeside(module.Path), module.Handle);
    if (!entry.map->Valid()) entry.map = TMapFile::FromModule(module.Path, module.Handle);
    // A module without debugging information: a linker map beside it ("NAME.map") names its
    // object files and functions.
    if (!entry.map->Valid() || entry.map->Segments().empty()) {
      std::ifstream file(module.Path + ".map", std::ios::binary);
      if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        auto fromMap = TMapFile::FromLinkerMap(text.str(), module.Handle);
        // An unusable linker map leaves the module's own table in place, with any publics it has.
        if (fromMap->Valid()) entry.map = std::move(fromMap);
      }
    }
    it = cache.emplace(key, std::move(entry)).first;
  }
  return it->second.map.get();
}

// False with an empty list means no module holds the address; false with one frame means the
// module is known but has no symbols. On true, the last frame is the real function and those
// before it are inlined.
bool ModuleFramesOf(uintptr_t address, std::vector<ModuleSymbols>& out) {
  out.clear();
  TModule module;
  ModuleSymbols outer;
  if (!ModuleOfAddress(address, module)) return false;
  outer.ModuleName = module.FileName;
  outer.ModuleBase = module.Handle;
  const TMapFile* map = MapFileOfAddress(address);
  if (!map || !map->Valid()) {
    out.push_back(outer);
    return false;
  }
  if (const TMfSegment* seg = map->FindSegment(address)) outer.Unit = seg->Unit_;
  // The file and line of the code at the address: inside the innermost function.
  std::string unit = outer.Unit;
  std::string lineFile;
  int line = map->FindCodeLine(address, lineFile);
  if (line > 0 && !lineFile.empty()) unit = lineFile;
  const std::vector<TMfScope> scopes = map->FindScopes(address);
  // The line of a function's name, where it lies in the unit its line is shown in.
  auto declLine = [](const TMfScope& scope, const std::string& inUnit) {
    return scope.DeclLine > 0 && scope.DeclFile == inUnit ? scope.DeclLine : 0;
  };
  for (const TMfScope& scope : scopes) {
    if (!scope.Inlined) break;
    ModuleSymbols inlined = outer;
    inlined.Inlined = true;
    inlined.Unit = unit;
    inlined.Line = line;
    inlined.FunctionName = scope.Name;
    inlined.FunctionStart = scope.Entry ? static_cast<uintptr_t>(scope.Entry + map->Bias()) : 0;
    inlined.FunctionLine = declLine(scope, unit);
    out.push_back(std::move(inlined));
    // The function out stands at the call.
    unit = scope.CallFile.empty() ? unit : scope.CallFile;
    line = scope.CallLine;
  }
  outer.Unit = unit;
  outer.Line = line;
  // The symbol table's name and start come first; the name from the DWARF data only fills in when
  // no public covers the address.
  if (const TMfPublic* p = map->FindPublic(address)) {
    outer.FunctionStart = static_cast<uintptr_t>(p->Address + map->Bias());
    outer.FunctionName = p->Name;
  }
  if (!scopes.empty() && !scopes.back().Inlined) {
    if (outer.FunctionName.empty()) outer.FunctionName = scopes.back().Name;
    outer.FunctionLine = declLine(scopes.back(), unit);
  } else if (outer.FunctionStart) {
    // Without the function's own entry (a table without it): the line of its first instruction,
    // when that lies in the same file.
    const int first = map->FindLine(outer.FunctionStart);
    const std::string firstFile = first > 0 ? map->FindLineFile(outer.FunctionStart) : std::string();
    outer.FunctionLine = firstFile.empty() || firstFile == unit ? first : 0;
  }
  out.push_back(std::move(outer));
  return true;
}

// Gives the innermost frame alone, so for inlined code it names the inlined function, not the one
// that contains it.
bool ModuleSymbolsOf(uintptr_t address, ModuleSymbols& out) {
  std::vector<ModuleSymbols> frames;
  const bool known = ModuleFramesOf(address, frames);
  out = frames.empty() ? ModuleSymbols() : frames.front();
  return known;
}
