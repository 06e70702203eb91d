/*
 * Reads function symbols and version texts from ELF files through libelf, for modules looked up by
 * load address or files named by path. The lookups by address or by name find the module in the
 * module list, take its exports from a cache filled on first use, and convert between run-time
 * addresses and file offsets with the module's handle. The version lookup opens the file afresh
 * and tries three sources in turn. Failures give an empty result or 0. A mutex guards the cache
 * shared by the lookups.
 */
#include "crashreport/ElfImage.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "crashreport/ModuleList.h"

namespace {

constexpr uint32_t kPackageNoteType = 0xcafe1a7e;

// An ELF file opened for reading, closed with its object.
struct ElfFile {
  int fd = -1;
  Elf* elf = nullptr;
  explicit ElfFile(const std::string& path) {
    // libelf requires this call before elf_begin.
    elf_version(EV_CURRENT);
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) elf = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
  }
  ~ElfFile() {
    // The ELF handle reads through the descriptor, so it ends first.
    if (elf) elf_end(elf);
    if (fd >= 0) ::close(fd);
  }
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;
};

// The value of a string member of a small flat JSON object ("version":"7.33"), empty when absent.
std::string JsonMember(const std::string& json, const std::string& name) {
  const size_t key = json.find("\"" + name + "\"");
  if (key == std::string::npos) return std::string();
  const size_t open = json.find('"', json.find(':', key + name.size() + 2));
  if (open == std::string::npos) return std::string();
  std::string value;
  for (size_t i = open + 1; i < json.size() && json[i] != '"'; ++i) {
    // An escaped character is taken as it stands without its backslash, so an escaped quote does
    // not end the value.
    if (json[i] == '\\' && i + 1 < json.size()) ++i;
    value += json[i];
  }
  return value;
}

std::string PackageNoteVersion(Elf* elf) {
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr sh;
    if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_NOTE) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (!data) continue;
    GElf_Nhdr note;
    size_t at = 0, nameAt = 0, descAt = 0;
    // gelf_getnote returns the offset of the next note and 0 at the end, which ends the loop.
    while ((at = gelf_getnote(data, at, &note, &nameAt, &descAt)) > 0) {
      const char* base = static_cast<const char*>(data->d_buf);
      // A note type has meaning only within its owner, so both are compared; the size of 4 counts
      // the owner's terminating NUL.
      if (note.n_type != kPackageNoteType || note.n_namesz != 4 || std::memcmp(base + nameAt, "FDO", 4) != 0) continue;
      // The descriptor may be padded with NULs or lack one, so the length stops at the first NUL
      // or at the descriptor's size.
      const std::string json(base + descAt, strnlen(base + descAt, note.n_descsz));
      const std::string version = JsonMember(json, "version");
      if (!version.empty()) return version;
    }
  }
  return std::string();
}

// The numbers of a version name ("GLIBC_2.36" gives {2, 36}); empty when it has none.
std::vector<long> VersionNumbers(const std::string& name, std::string* text) {
  const size_t start = name.find_first_of("0123456789");
  std::vector<long> numbers;
  if (start == std::string::npos || name.find_first_not_of("0123456789.", start) != std::string::npos) return numbers;
  // The numbers follow the name's "_" ("CXXABI_FLOAT128" has no version number).
  if (start > 0 && name[start - 1] != '_') return numbers;
  if (text) *text = name.substr(start);
  for (size_t at = start; at < name.size();) {
    char* end = nullptr;
    numbers.push_back(std::strtol(name.c_str() + at, &end, 10));
    // Steps over the dot: in "GLIBC_2.36" the 2 ends at index 7 and parsing resumes at 8; after 36
    // the position passes the end and the loop stops.
    at = static_cast<size_t>(end - name.c_str()) + 1;
  }
  return numbers;
}

// Compares versions as number lists, so 2.36 ranks above 2.4, which a text comparison would
// reverse. The prefix plays no part: of "GLIBCXX_3.4.30" and "CXXABI_1.3.13" the first wins.
std::string HighestDefinedVersion(Elf* elf) {
  std::string best;
  std::vector<long> bestNumbers;
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr sh;
    if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_GNU_verdef) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (!data) continue;
    size_t at = 0;
    for (size_t i = 0; i < sh.sh_info; ++i) {
      GElf_Verdef def;
      if (!gelf_getverdef(data, static_cast<int>(at), &def)) break;
      GElf_Verdaux aux;
      // The base definition names the file itself, not a version. The first auxiliary entry holds
      // the definition's own name; later ones would name its parents.
      if (!(def.vd_flags & VER_FLG_BASE) && gelf_getverdaux(data, static_cast<int>(at + def.vd_aux), &aux)) {
        const char* name = elf_strptr(elf, sh.sh_link, aux.vda_name);
        std::string text;
        const std::vector<long> numbers = name ? VersionNumbers(name, &text) : std::vector<long>();
        if (!numbers.empty() && numbers > bestNumbers) {
          bestNumbers = numbers;
          best = text;
        }
      }
      if (def.vd_next == 0) break;
      // vd_next is a byte distance from this entry, not an index.
      at += def.vd_next;
    }
  }
  return best;
}

// "libstdc++.so.6.0.30" (the file a link names) gives "6.0.30".
std::string SharedObjectNameVersion(const std::string& fileName) {
  char resolved[PATH_MAX];
  const std::string path = ::realpath(fileName.c_str(), resolved) ? std::string(resolved) : fileName;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t so = name.rfind(".so.");
  if (so == std::string::npos) return std::string();
  std::string text;
  return VersionNumbers(name.substr(so + 4), &text).empty() ? std::string() : text;
}

// Held while an entry is looked up and filled, so two threads never build the same list.
std::mutex g_exportsLock;
std::map<std::string, std::unique_ptr<std::vector<ElfFunction>>>& ExportsCache() {
  static auto* cache = new std::map<std::string, std::unique_ptr<std::vector<ElfFunction>>>;  // lives to the end
  return *cache;
}

bool ModuleOfHandle(uintptr_t handle, TModule& module) {
  for (const TModule& m : ListModules())
    if (m.Handle == handle) {
      module = m;
      return true;
    }
  return false;
}

}  // namespace

std::vector<ElfFunction> ElfFunctions(Elf* elf, bool exportsOnly) {
  std::vector<ElfFunction> functions;
  if (!elf) return functions;
  Elf_Scn* chosen = nullptr;
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr sh;
    if (!gelf_getshdr(scn, &sh)) continue;
    if (sh.sh_type == SHT_SYMTAB && !exportsOnly) chosen = scn;
    // The full table replaces a dynamic one found earlier, while a dynamic table never replaces a
    // choice already made; section order therefore doesn't matter.
    if (sh.sh_type == SHT_DYNSYM && !chosen) chosen = scn;
  }
  if (!chosen) return functions;
  GElf_Shdr sh;
  gelf_getshdr(chosen, &sh);
  Elf_Data* data = elf_getdata(chosen, nullptr);
  // An entry size of zero would divide by zero; it counts as an empty table.
  const size_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
  for (size_t i = 0; data && i < count; ++i) {
    GElf_Sym sym;
    if (!gelf_getsym(data, static_cast<int>(i), &sym)) continue;
    const int type = GELF_ST_TYPE(sym.st_info);
    // Undefined symbols are imports whose code lies in another module.
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_value == 0 || sym.st_shndx == SHN_UNDEF) continue;
    // The dynamic table's local entries are no exports.
    if (sh.sh_type == SHT_DYNSYM && GELF_ST_BIND(sym.st_info) == STB_LOCAL) continue;
    const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
    if (!name || !*name) continue;
    functions.push_back(ElfFunction{name, sym.st_value, sym.st_size});
  }
  return functions;
}

// The reference stays valid after the lock is released, because entries are never removed or
// rebuilt. A file that can't be opened is cached as an empty list and not tried again.
const std::vector<ElfFunction>& ExportedFunctions(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(g_exportsLock);
  auto& slot = ExportsCache()[fileName];
  if (!slot) {
    ElfFile file(fileName);
    slot = std::make_unique<std::vector<ElfFunction>>(ElfFunctions(file.elf, true));
    // NearestExportFunction's binary search needs this order; the stable sort keeps aliases at one
    // address in table order.
    std::stable_sort(slot->begin(), slot->end(), [](const ElfFunction& a, const ElfFunction& b) { return a.Address < b.Address; });
  }
  return *slot;
}

std::string ExportNameOf(uintptr_t moduleHandle, uintptr_t address) {
  TModule module;
  // An address below the load address would wrap around in the subtraction.
  if (!ModuleOfHandle(moduleHandle, module) || address < module.Handle) return std::string();
  for (const ElfFunction& f : ExportedFunctions(module.Path))
    if (f.Address == address - module.Handle) return f.Name;
  return std::string();
}

std::string NearestExportFunction(uintptr_t moduleHandle, uintptr_t address, uintptr_t* functionStart) {
  TModule module;
  if (!ModuleOfHandle(moduleHandle, module) || address < module.Handle) return std::string();
  const uint64_t offset = address - module.Handle;
  const std::vector<ElfFunction>& exports = ExportedFunctions(module.Path);
  // Finds the first export starting beyond the offset; the one before it is the candidate. With
  // exports at 0x1000 (size 0x40) and 0x2000, offset 0x1010 gives the first, while 0x1050 lies in
  // the gap and gives none.
  auto it = std::upper_bound(exports.begin(), exports.end(), offset,
                             [](uint64_t v, const ElfFunction& f) { return v < f.Address; });
  if (it == exports.begin()) return std::string();
  --it;
  // A symbol without a size still covers its first byte.
  if (offset >= it->Address + std::max<uint64_t>(it->Size, 1)) return std::string();
  if (functionStart) *functionStart = static_cast<uintptr_t>(it->Address + module.Handle);
  return it->Name;
}

// The name must match as stored, so a C++ function is found by its mangled name. The list is
// sorted by address, hence the linear search.
uintptr_t ImageProcAddress(uintptr_t moduleHandle, const std::string& name) {
  TModule module;
  if (!ModuleOfHandle(moduleHandle, module)) return 0;
  for (const ElfFunction& f : ExportedFunctions(module.Path))
    if (f.Name == name) return static_cast<uintptr_t>(f.Address + module.Handle);
  return 0;
}

std::string FileVersionText(const std::string& fileName) {
  ElfFile file(fileName);
  if (!file.elf) return std::string();
  std::string version = PackageNoteVersion(file.elf);
  if (version.empty()) version = HighestDefinedVersion(file.elf);
  if (version.empty()) version = SharedObjectNameVersion(fileName);
  return version;
}
