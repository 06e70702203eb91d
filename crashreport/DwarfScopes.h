#pragma once
// The functions around a code address as the debug information nests them: the innermost
// inlined call first, then the calls and the function that hold it, as compiled.
#include <elfutils/libdw.h>

#include <string>
#include <vector>

// The scope entries (inlined calls, blocks, the function) that hold pc in a compile unit,
// innermost first and up to the function; empty when none does. pc is an address of the unit's
// own (an offset from the module's load address).
std::vector<Dwarf_Die> ScopesAtAddress(Dwarf* dwarf, Dwarf_Die* cu, Dwarf_Addr pc);

// A function's name from its entry (through an inlined copy's origin and a definition's
// declaration): the demangled linkage name, else the plain name; empty when it has neither.
std::string DwarfFunctionName(Dwarf_Die* die);

// A source path as the reports show it: its last two parts ("service/GameServer.cpp"), enough to
// find the file and short enough for a column; a folder that is only a version number brings the
// part before it along ("c++/12/condition_variable").
std::string ShortSourcePath(const char* path);

// Where an inlined call stands in the function that holds it (its entry's call file and line);
// file stays empty and line 0 where the entry does not say.
void DwarfCallSite(Dwarf_Die* cu, Dwarf_Die* inlined, std::string& file, int& line);

// The part of a function's code that holds pc (one of its entry's ranges: a compiler may move
// some of a function away from the rest, as a cold part): false when none holds it.
bool FunctionPartAt(Dwarf_Die* function, Dwarf_Addr pc, Dwarf_Addr& begin, Dwarf_Addr& end);
// Where the function's other parts jump to the start of one of its parts (the code loaded at
// bias): a part moved away may have no line of its own, and the nearest line before it then
// belongs to other code; the jump's line is where it was written. 0 when no jump leads there.
Dwarf_Addr JumpIntoPart(Dwarf_Die* function, Dwarf_Addr partBegin, uintptr_t bias);
