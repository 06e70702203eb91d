#pragma once
// The image tools of this platform: what the report reads from the ELF files of the program and
// its shared libraries. The functions a symbol table names (the full table, or the exported
// ones of the dynamic table), the export at an address or of a name in a loaded module, and a
// module file's version text.
#include <cstdint>
#include <string>
#include <vector>

typedef struct Elf Elf;

// A function of a symbol table; its address is an offset from the module's load address.
struct ElfFunction {
  std::string Name;  // as stored (mangled)
  uint64_t Address = 0;
  uint64_t Size = 0;
};

// The functions of an open ELF file: of its full symbol table when it has one (and exportsOnly
// is not set), else of its dynamic table, the exported ones.
std::vector<ElfFunction> ElfFunctions(Elf* elf, bool exportsOnly);

// The exported functions of a module file, cached per file.
const std::vector<ElfFunction>& ExportedFunctions(const std::string& fileName);

// The name of the function a loaded module exports at exactly this address, empty when none.
std::string ExportNameOf(uintptr_t moduleHandle, uintptr_t address);
// The exported function whose code holds an address (by the symbol's size), empty when none;
// functionStart gets its address.
std::string NearestExportFunction(uintptr_t moduleHandle, uintptr_t address, uintptr_t* functionStart = nullptr);
// The address of a function a loaded module exports by that name, 0 when there is none.
uintptr_t ImageProcAddress(uintptr_t moduleHandle, const std::string& name);

// The version of a module file: the "version" of its package note (".note.package", owner
// "FDO", as distributions and this program stamp their files); else the highest version its
// symbol versions define ("GLIBC_2.36" gives "2.36"); else the numbers after ".so." in the name
// of the file it is a link to ("libstdc++.so.6.0.30" gives "6.0.30"); empty when none says.
std::string FileVersionText(const std::string& fileName);
