#pragma once
// The modules loaded in the process (the program and its shared libraries), from the dynamic
// linker's own list (dl_iterate_phdr).
#include <cstdint>
#include <string>
#include <vector>

struct TModule {
  uintptr_t Handle = 0;  // the load address (bias) that the module's own addresses are offsets from
  std::string Path;      // full file name
  std::string FileName;  // without folder
  uintptr_t Begin = 0, End = 0;          // every loaded segment
  uintptr_t CodeBegin = 0, CodeEnd = 0;  // the executable segments
};
using TDAModule = std::vector<TModule>;

// Every loaded module, the program first.
TDAModule ListModules();

// The module whose loaded segments hold an address; false when none does. Uses a snapshot that is
// taken again when an address lies in no module of it (a library loaded since).
bool ModuleOfAddress(uintptr_t address, TModule& module);

// Whether an address lies in the executable code of a loaded module (of the snapshot: a walk of
// the stack asks this of every slot, so it never takes the list again by itself).
bool IsCodeAddress(uintptr_t address);
// Takes the snapshot again (a walk does at its start).
void RefreshModuleList();
