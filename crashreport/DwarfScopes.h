#pragma once
// The functions around a code address as the debug information nests them: the innermost
// inlined call first, then the calls and the function that hold it, as compiled.
#include <elfutils/libdw.h>

#include <vector>

// The scope entries (inlined calls, blocks, the function) that hold pc in a compile unit,
// innermost first and up to the function; empty when none does. pc is an address of the unit's
// own (an offset from the module's load address).
std::vector<Dwarf_Die> ScopesAtAddress(Dwarf* dwarf, Dwarf_Die* cu, Dwarf_Addr pc);
