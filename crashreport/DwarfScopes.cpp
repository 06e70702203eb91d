#include "crashreport/DwarfScopes.h"

#include <dwarf.h>

#include <algorithm>
#include <cstdlib>

#include "crashreport/CallStack.h"
#include "crashreport/ReportProgress.h"
#include "crashreport/X86Decoder.h"

namespace {

bool HoldsCode(int tag) {
  return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine || tag == DW_TAG_lexical_block ||
         tag == DW_TAG_try_block || tag == DW_TAG_catch_block;
}

// Entries that hold functions without a range of their own: namespaces and classes.
bool HoldsFunctions(int tag) {
  return tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type ||
         tag == DW_TAG_union_type;
}

// Depth first from a parent: the chain of entries holding pc, outermost first.
bool FindChain(Dwarf_Die* parent, Dwarf_Addr pc, std::vector<Dwarf_Die>& chain, int depth) {
  Dwarf_Die child;
  if (depth > 64 || dwarf_child(parent, &child) != 0) return false;
  unsigned seen = 0;
  do {
    if (++seen % 4096 == 0) NoteReportProgress();  // a large unit takes a while
    const int tag = dwarf_tag(&child);
    if (HoldsCode(tag) && dwarf_haspc(&child, pc) == 1) {
      chain.push_back(child);
      FindChain(&child, pc, chain, depth + 1);  // deeper scopes, when there are
      return true;
    }
    if (HoldsFunctions(tag) && FindChain(&child, pc, chain, depth + 1)) return true;
  } while (dwarf_siblingof(&child, &child) == 0);
  return false;
}

}  // namespace

std::vector<Dwarf_Die> ScopesAtAddress(Dwarf* dwarf, Dwarf_Die* cu, Dwarf_Addr pc) {
  std::vector<Dwarf_Die> scopes;
  // The library's own search, then the chain as compiled from its innermost entry (an inlined
  // call's caller follows it, not the inlined function's definition).
  Dwarf_Die* found = nullptr;
  const int n = dwarf_getscopes(cu, pc, &found);
  if (n > 0) {
    Dwarf_Die innermost;
    const bool again = dwarf_offdie(dwarf, dwarf_dieoffset(&found[0]), &innermost) != nullptr;
    std::free(found);
    Dwarf_Die* chain = nullptr;
    const int m = again ? dwarf_getscopes_die(&innermost, &chain) : 0;
    for (int i = 0; i < m; ++i) scopes.push_back(chain[i]);
    std::free(chain);
  } else {
    std::free(found);
    // Its search finds nothing in some compilers' units (names in namespaces, indexed
    // addresses): a walk down the entries that hold pc.
    std::vector<Dwarf_Die> chain;
    FindChain(cu, pc, chain, 0);
    scopes.assign(chain.rbegin(), chain.rend());
  }
  // Up to and including the function.
  for (size_t i = 0; i < scopes.size(); ++i)
    if (dwarf_tag(&scopes[i]) == DW_TAG_subprogram) {
      scopes.resize(i + 1);
      break;
    }
  return scopes;
}

std::string DwarfFunctionName(Dwarf_Die* die) {
  Dwarf_Attribute attr;
  const char* linkage = dwarf_formstring(dwarf_attr_integrate(die, DW_AT_linkage_name, &attr));
  if (!linkage) linkage = dwarf_formstring(dwarf_attr_integrate(die, DW_AT_MIPS_linkage_name, &attr));
  if (linkage) return DemangledTypeName(linkage);
  const char* name = dwarf_diename(die);
  return name ? name : std::string();
}

std::string ShortSourcePath(const char* path) {
  if (!path || !*path) return std::string();
  std::string p(path);
  const size_t last = p.find_last_of('/');
  if (last == std::string::npos || last == 0) return p;
  size_t before = p.find_last_of('/', last - 1);
  if (before != std::string::npos && before > 0 && p.find_first_not_of("0123456789.", before + 1) == last)
    before = p.find_last_of('/', before - 1);
  return before == std::string::npos ? p : p.substr(before + 1);
}

void DwarfCallSite(Dwarf_Die* cu, Dwarf_Die* inlined, std::string& file, int& line) {
  file.clear();
  line = 0;
  Dwarf_Files* files = nullptr;
  size_t fileCount = 0;
  Dwarf_Attribute attr;
  Dwarf_Word value = 0;
  if (dwarf_getsrcfiles(cu, &files, &fileCount) == 0 &&
      dwarf_formudata(dwarf_attr(inlined, DW_AT_call_file, &attr), &value) == 0 && value < fileCount)
    file = ShortSourcePath(dwarf_filesrc(files, value, nullptr, nullptr));
  if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_line, &attr), &value) == 0) line = static_cast<int>(value);
}

bool FunctionPartAt(Dwarf_Die* function, Dwarf_Addr pc, Dwarf_Addr& begin, Dwarf_Addr& end) {
  Dwarf_Addr base = 0, start = 0, stop = 0;
  for (ptrdiff_t it = 0; (it = dwarf_ranges(function, it, &base, &start, &stop)) > 0;) {
    if (pc >= start && pc < stop) {
      begin = start;
      end = stop;
      return true;
    }
  }
  return false;
}

Dwarf_Addr JumpIntoPart(Dwarf_Die* function, Dwarf_Addr partBegin, uintptr_t bias) {
  Dwarf_Addr base = 0, start = 0, stop = 0;
  for (ptrdiff_t it = 0; (it = dwarf_ranges(function, it, &base, &start, &stop)) > 0;) {
    if (partBegin >= start && partBegin < stop) continue;
    for (uintptr_t at = start + bias, end = stop + bias; at < end;) {
      TInstrInfo info;
      if (!DecodeInstruction(at, info) || !info.IsValid || info.Length == 0) break;
      if ((info.Jmp || info.Conditional) && info.Target == partBegin + bias) return at - bias;
      at += info.Length;
    }
  }
  return 0;
}
