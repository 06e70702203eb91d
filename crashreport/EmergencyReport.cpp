#include "crashreport/EmergencyReport.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "crashreport/ExceptionRouting.h"
#include "crashreport/SafeRead.h"
#include "crashreport/StackWalker.h"

namespace {

// Everything the report needs lies here, set aside at load: nothing of it comes from the heap.
constexpr size_t kPathMax = 4096;
char g_file[kPathMax];
char g_fallbackFile[kPathMax];
std::atomic<FaultLineWriter> g_lineWriter{nullptr};
std::atomic<int64_t> g_localOffset{0};
std::atomic<bool> g_busy{false};

char g_text[192 * 1024];   // the report
char g_maps[256 * 1024];   // the process's memory map, as read
constexpr int kMaxFrames = 64;
constexpr int kMaxRegions = 512;

// One executable mapping of a file, from the memory map.
struct Region {
  uintptr_t begin, end, offset;
  const char* path;  // into g_maps, NUL-ended
};
Region g_regions[kMaxRegions];
int g_regionCount = 0;
uintptr_t g_stackMappingEnd = 0;  // the end of the mapping that holds the stack pointer

void CopyPath(char (&to)[kPathMax], const std::string& from) {
  const size_t n = from.size() < kPathMax - 1 ? from.size() : 0;  // a longer one is no path of ours
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// Text into a fixed buffer; what does not fit is cut.
class Text {
 public:
  Text(char* buffer, size_t capacity) : buf_(buffer), cap_(capacity) {}
  Text& Add(const char* s, size_t n) {
    while (n-- > 0 && len_ + 1 < cap_) buf_[len_++] = *s++;
    buf_[len_] = '\0';
    return *this;
  }
  Text& Add(const char* s) { return Add(s, std::strlen(s)); }
  Text& Hex(uint64_t v, int width = 0, const char* prefix = "$") {
    char digits[17];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v != 0 || n < width);
    Add(prefix);
    while (n > 0) Add(&digits[--n], 1);
    return *this;
  }
  Text& Dec(int64_t v, int width = 0) {
    char digits[21];
    int n = 0;
    const bool negative = v < 0;
    uint64_t u = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0 || n < width);
    if (negative) Add("-");
    while (n > 0) Add(&digits[--n], 1);
    return *this;
  }
  Text& Pad(size_t column) {
    while (len_ < column) Add(" ");
    return *this;
  }
  size_t Length() const { return len_; }
  const char* Data() const { return buf_; }

 private:
  char* buf_;
  size_t cap_;
  size_t len_ = 0;
};

// A whole small file (under /proc) into a buffer: its length, 0 when unreadable.
size_t ReadWholeFile(const char* path, char* buffer, size_t capacity) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t got = 0;
  while (got + 1 < capacity) {
    const ssize_t n = ::read(fd, buffer + got, capacity - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  buffer[got] = '\0';
  return got;
}

uint64_t ParseHex(const char*& p) {
  uint64_t v = 0;
  for (;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') v = v * 16 + static_cast<uint64_t>(c - '0');
    else if (c >= 'a' && c <= 'f') v = v * 16 + static_cast<uint64_t>(c - 'a' + 10);
    else return v;
  }
}

// The executable mappings of files, from /proc/self/maps (its lines cut in place into paths),
// and the end of the mapping that holds the stack pointer.
void ReadRegions(uintptr_t stackPointer) {
  g_regionCount = 0;
  g_stackMappingEnd = 0;
  const size_t size = ReadWholeFile("/proc/self/maps", g_maps, sizeof g_maps);
  char* p = g_maps;
  char* const end = g_maps + size;
  while (p < end && g_regionCount < kMaxRegions) {
    char* eol = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    *eol = '\0';
    // begin-end perms offset dev inode path
    const char* q = p;
    Region r{};
    r.begin = ParseHex(q);
    ++q;
    r.end = ParseHex(q);
    ++q;
    if (stackPointer >= r.begin && stackPointer < r.end) g_stackMappingEnd = r.end;
    const bool executable = q[0] && q[1] && q[2] == 'x';
    while (*q && *q != ' ') ++q;
    ++q;
    r.offset = ParseHex(q);
    const char* path = std::strchr(q, '/');
    if (executable && path) {
      r.path = path;
      g_regions[g_regionCount++] = r;
    }
    p = eol + 1;
  }
}

const Region* RegionOf(uintptr_t address) {
  for (int i = 0; i < g_regionCount; ++i)
    if (address >= g_regions[i].begin && address < g_regions[i].end) return &g_regions[i];
  return nullptr;
}

const char* FileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Whether the bytes before an address end a call instruction (a direct call, or one through a
// register or memory).
bool FollowsCall(uintptr_t address) {
  unsigned char b[8];
  if (address < 8 || !SafeRead(address - 8, b, sizeof b)) return false;
  auto at = [&b](int k) { return b[8 - k]; };
  if (at(5) == 0xE8) return true;
  for (int k = 2; k <= 7; ++k)
    if (at(k) == 0xFF && (at(k - 1) & 0x38) >= 0x10 && (at(k - 1) & 0x38) <= 0x18) return true;
  return false;
}

// A module file mapped for its symbols; unmapped when the report is done.
struct MappedFile {
  const char* path = nullptr;
  const unsigned char* data = nullptr;
  size_t size = 0;
  uintptr_t bias = 0;  // load address less the file's addresses
};
constexpr int kMaxFiles = 16;
MappedFile g_files[kMaxFiles];
int g_fileCount = 0;

bool InFile(const MappedFile& f, uint64_t offset, uint64_t length) {
  return offset <= f.size && length <= f.size - offset;
}

// The module's file mapped (once per report), with the bias of its load address.
const MappedFile* FileOf(const Region& region) {
  for (int i = 0; i < g_fileCount; ++i)
    if (std::strcmp(g_files[i].path, region.path) == 0) return g_files[i].data ? &g_files[i] : nullptr;
  if (g_fileCount == kMaxFiles) return nullptr;
  MappedFile& f = g_files[g_fileCount++];
  f.path = region.path;
  const int fd = ::open(region.path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(Elf64_Ehdr))) {
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      f.data = static_cast<const unsigned char*>(p);
      f.size = static_cast<size_t>(st.st_size);
    }
  }
  ::close(fd);
  if (!f.data) return nullptr;
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(f.data);
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
      !InFile(f, eh->e_phoff, uint64_t{eh->e_phnum} * sizeof(Elf64_Phdr))) {
    ::munmap(const_cast<unsigned char*>(f.data), f.size);
    f.data = nullptr;
    return nullptr;
  }
  // The code segment that holds the mapping's file offset gives the load address of its file
  // addresses (a page may hold the end of the segment before it too).
  const auto* ph = reinterpret_cast<const Elf64_Phdr*>(f.data + eh->e_phoff);
  f.bias = region.begin - region.offset;
  for (int i = 0; i < eh->e_phnum; ++i) {
    const uintptr_t pageOffset = ph[i].p_offset & ~uintptr_t(0xFFF), pageVaddr = ph[i].p_vaddr & ~uintptr_t(0xFFF);
    if (ph[i].p_type == PT_LOAD && (ph[i].p_flags & PF_X) && region.offset >= pageOffset &&
        region.offset < ph[i].p_offset + ph[i].p_filesz) {
      f.bias = region.begin - (region.offset - pageOffset + pageVaddr);
      break;
    }
  }
  return &f;
}

// The function symbol that holds a file address (the full symbol table, else the dynamic one).
const char* SymbolOf(const MappedFile& f, uintptr_t address, uintptr_t& start) {
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(f.data);
  if (!InFile(f, eh->e_shoff, uint64_t{eh->e_shnum} * sizeof(Elf64_Shdr))) return nullptr;
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(f.data + eh->e_shoff);
  for (const uint32_t type : {SHT_SYMTAB, SHT_DYNSYM}) {
    for (int i = 0; i < eh->e_shnum; ++i) {
      if (sh[i].sh_type != type || sh[i].sh_link >= eh->e_shnum) continue;
      const Elf64_Shdr& strings = sh[sh[i].sh_link];
      if (!InFile(f, sh[i].sh_offset, sh[i].sh_size) || !InFile(f, strings.sh_offset, strings.sh_size)) continue;
      const auto* sym = reinterpret_cast<const Elf64_Sym*>(f.data + sh[i].sh_offset);
      const size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
      for (size_t k = 0; k < count; ++k) {
        if (ELF64_ST_TYPE(sym[k].st_info) != STT_FUNC || sym[k].st_value == 0) continue;
        if (address < sym[k].st_value || address >= sym[k].st_value + (sym[k].st_size ? sym[k].st_size : 1)) continue;
        if (sym[k].st_name >= strings.sh_size) continue;
        start = sym[k].st_value;
        const char* name = reinterpret_cast<const char*>(f.data + strings.sh_offset + sym[k].st_name);
        // A name must end inside its table.
        if (!std::memchr(name, '\0', strings.sh_size - sym[k].st_name)) return nullptr;
        return name;
      }
    }
  }
  return nullptr;
}

void UnmapFiles() {
  for (int i = 0; i < g_fileCount; ++i)
    if (g_files[i].data) ::munmap(const_cast<unsigned char*>(g_files[i].data), g_files[i].size);
  g_fileCount = 0;
}

// One line of the stack: the address, its module and offset there, its function and offset.
// A return address belongs to its call, so its function is the one that holds the byte before;
// the faulting instruction is in the function at its own address (at its first byte, maybe).
void AddFrame(Text& t, uintptr_t address, bool returnAddress) {
  t.Add("\r\n").Hex(address, 16, "");
  const Region* region = RegionOf(address);
  if (!region) {
    t.Add("  ???");
    return;
  }
  const MappedFile* file = FileOf(*region);
  const uintptr_t bias = file ? file->bias : region->begin - region->offset;
  t.Add("  ").Add(FileNameOf(region->path)).Add(" + ").Hex(address - bias, 0, "0x");
  uintptr_t start = 0;
  const char* name = file ? SymbolOf(*file, address - bias - (returnAddress ? 1 : 0), start) : nullptr;
  if (name) t.Add("  ").Add(name).Add(" + ").Hex(address - bias - start, 0, "0x");
}

// The return addresses on the thread's stack, from the stack pointer to its end (the thread's
// entry, else the end of its mapping), past the unreadable pages at the bottom (a stack overflow's
// stack pointer lies in the guard page). An address listed lately is not listed again: a
// recursion that overflowed the stack repeats the same few for megabytes; they are counted.
void AddStack(Text& t, const ExceptionRequest& r) {
  const uintptr_t end = OnThreadStack(r.Rsp, r.Stack) ? r.Stack.end : g_stackMappingEnd;
  AddFrame(t, r.Rip, false);
  int frames = 1;
  constexpr int kRecent = 32;
  uintptr_t recent[kRecent];
  int listed = 0;
  uint64_t repeats = 0;
  static uint64_t page[512];
  bool readable = false;
  for (uintptr_t at = r.Rsp & ~uintptr_t(7); at < end && frames < kMaxFrames;) {
    const uintptr_t pageEnd = (at | 4095) + 1 < end ? (at | 4095) + 1 : end;
    const size_t words = (pageEnd - at) / 8;
    if (!SafeRead(at, page, words * 8)) {
      if (readable) break;
      at = pageEnd;
      continue;
    }
    readable = true;
    for (size_t i = 0; i < words && frames < kMaxFrames; ++i) {
      const uint64_t value = page[i];
      if (!RegionOf(value) || !FollowsCall(value)) continue;
      bool seen = false;
      for (int k = 0; k < listed && k < kRecent && !seen; ++k) seen = recent[k] == value;
      if (seen) {
        ++repeats;
        continue;
      }
      recent[listed++ % kRecent] = value;
      AddFrame(t, value, true);
      ++frames;
    }
    at = pageEnd;
  }
  if (repeats) t.Add("\r\n>> ").Dec(static_cast<int64_t>(repeats)).Add(" repeats of addresses above left out");
}

int64_t NowMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void AddHeaderLine(Text& t, const char* label, size_t width) {
  if (t.Length() > 0) t.Add("\r\n");
  const size_t at = t.Length();
  t.Add(label).Pad(at + width + 1).Add(": ");
}

void AddFaultMessage(Text& t, const ExceptionRequest& r) {
  if (r.Sent && r.Signal != SIGABRT) {
    t.Add("Signal ").Dec(r.Signal).Add(" sent by process ").Hex(static_cast<uint64_t>(r.SenderPid));
    t.Add(". The thread was at address ").Hex(r.ExceptAddr).Add(".");
    return;
  }
  switch (r.Signal) {
    case SIGSEGV:
    case SIGBUS:
      t.Add("Access violation at address ").Hex(r.ExceptAddr).Add(". ").Add((r.ErrorCode & 2) ? "Write" : "Read");
      t.Add(" of address ").Hex(r.FaultAddress).Add(".");
      return;
    case SIGFPE: t.Add("Arithmetic fault at address ").Hex(r.ExceptAddr).Add("."); return;
    case SIGILL: t.Add("Privileged instruction at address ").Hex(r.ExceptAddr).Add("."); return;
    case SIGABRT: t.Add("Abnormal program termination."); return;
    default: t.Add("External exception ").Hex(static_cast<uint64_t>(r.Signal)).Add(".");
  }
}

// errno after a failed write, 0 when all was written.
int WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The few reasons a report file takes no report, in the C library's words (strerror may allocate).
const char* ErrorText(int error) {
  switch (error) {
    case ENOSPC: return "No space left on device";
    case EDQUOT: return "Disk quota exceeded";
    case EACCES: return "Permission denied";
    case EPERM: return "Operation not permitted";
    case EROFS: return "Read-only file system";
    case ENOENT: return "No such file or directory";
    case EIO: return "Input/output error";
    default: return "A system error";
  }
}

// Appends the report (and the blank line after it) to the first file that takes it whole: a
// part written to a file that could take no more is cut off again, so that no file keeps a part
// of a report. The path, or null; failure receives, for each file tried, its path and why.
const char* AppendToReportFile(const Text& report, Text& failure) {
  for (const char* path : {static_cast<const char*>(g_file), static_cast<const char*>(g_fallbackFile)}) {
    if (!path[0]) continue;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
      struct stat st {};
      const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
      error = WriteAll(fd, report.Data(), report.Length());
      if (!error) error = WriteAll(fd, "\r\n\r\n", 4);
      if (error && before >= 0) {
        int cut;
        do cut = ::ftruncate(fd, before);
        while (cut != 0 && errno == EINTR);
      }
      ::close(fd);
      if (!error) return path;
    }
    failure.Add(failure.Length() ? ", nor to " : " to ").Add(path).Add(" (").Add(ErrorText(error)).Add(")");
  }
  return nullptr;
}

}  // namespace

void SetEmergencyReportFiles(const std::string& file, const std::string& fallbackFile) {
  if (g_busy.exchange(true)) return;  // a fault is being written: the paths it uses stay
  CopyPath(g_file, file);
  CopyPath(g_fallbackFile, fallbackFile);
  g_busy.store(false);
}

void SetFaultLineWriter(FaultLineWriter writer) { g_lineWriter.store(writer); }

FaultLineWriter CurrentFaultLineWriter() { return g_lineWriter.load(); }

void NoteLocalTimeOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) g_localOffset.store(local.tm_gmtoff);
}

int64_t LocalTimeOffsetSeconds() { return g_localOffset.load(); }

CivilTime CivilTimeOf(int64_t seconds) {
  // Days since 1970-01-01 to a Gregorian date (the era algorithm).
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t rest = seconds - days * 86400;
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  CivilTime c{};
  c.year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  c.month = static_cast<int>(month);
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  return c;
}

const char* FaultClass(int sig) {
  switch (sig) {
    case SIGSEGV: return "EAccessViolation (SIGSEGV)";
    case SIGBUS: return "EAccessViolation (SIGBUS)";
    case SIGFPE: return "EZeroDivide (SIGFPE)";
    case SIGILL: return "EPrivilege (SIGILL)";
    case SIGABRT: return "BcbTermination (SIGABRT)";
    default: return "EExternalException";
  }
}

const char* WriteEmergencyReport(const ExceptionRequest& r, const char* reason) {
  if (g_busy.exchange(true)) return nullptr;
  ReadRegions(r.Rsp);
  Text t(g_text, sizeof g_text);
  static constexpr const char* kLabels[] = {"date/time", "process id", "executable", "exception class",
                                            "exception message", "report"};
  size_t width = 0;
  for (const char* label : kLabels) width = std::strlen(label) > width ? std::strlen(label) : width;

  const int64_t ms = NowMs(CLOCK_REALTIME) + LocalTimeOffsetSeconds() * 1000;
  const CivilTime c = CivilTimeOf(ms / 1000);
  AddHeaderLine(t, "date/time", width);
  t.Dec(c.year, 4).Add("-").Dec(c.month, 2).Add("-").Dec(c.day, 2).Add(", ").Dec(c.hour, 2).Add(":").Dec(c.minute, 2);
  t.Add(":").Dec(c.second, 2).Add(", ").Dec(ms % 1000).Add("ms");
  AddHeaderLine(t, "process id", width);
  t.Hex(static_cast<uint64_t>(::getpid()));
  char exe[kPathMax];
  const ssize_t exeLength = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[exeLength > 0 ? exeLength : 0] = '\0';
  AddHeaderLine(t, "executable", width);
  t.Add(FileNameOf(exe));
  AddHeaderLine(t, "exception class", width);
  if (r.Sent && r.Signal != SIGABRT) t.Add("EExternalException (signal ").Dec(r.Signal).Add(")");
  else t.Add(FaultClass(r.Signal));
  AddHeaderLine(t, "exception message", width);
  AddFaultMessage(t, r);
  AddHeaderLine(t, "report", width);
  t.Add("short, written without memory: ").Add(reason).Add(". The other threads, the source files and lines,");
  t.Add(" the demangled names, the stack dump, the disassembly and the checksums need memory and are left out.");

  // The thread's section, titled with its system name.
  char path[64];
  Text pathText(path, sizeof path);
  pathText.Add("/proc/self/task/").Dec(r.CallingThreadId).Add("/comm");
  char name[32];
  size_t nameLength = ReadWholeFile(path, name, sizeof name);
  while (nameLength > 0 && name[nameLength - 1] == '\n') name[--nameLength] = '\0';
  t.Add("\r\n\r\n").Add(nameLength ? name : "thread").Add(" (").Hex(r.CallingThreadId).Add("):");
  t.Add("\r\n>> the return addresses on the stack, innermost first (stale ones among them)");
  AddStack(t, r);

  if (r.HasContext) {
    t.Add("\r\n\r\ncpu registers:");
    for (int i = 0; i < 17; ++i) {
      t.Add("\r\n").Add(kRegisterNames[i]);
      t.Pad(t.Length() - std::strlen(kRegisterNames[i]) + 3).Add(" = ").Hex(r.Registers[i], 16, "");
    }
  }

  t.Add("\r\n\r\nmodules:");
  const char* last = nullptr;
  for (int i = 0; i < g_regionCount; ++i) {
    if (last && std::strcmp(last, g_regions[i].path) == 0) continue;
    last = g_regions[i].path;
    const MappedFile* file = FileOf(g_regions[i]);
    t.Add("\r\n").Hex(file ? file->bias : g_regions[i].begin - g_regions[i].offset, 16, "").Add("  ").Add(last);
  }
  UnmapFiles();

  static char failed[2 * kPathMax + 128];
  Text failure(failed, sizeof failed);
  const char* written = AppendToReportFile(t, failure);
  if (FaultLineWriter writer = g_lineWriter.load()) {
    static char line[3 * kPathMax + 256];
    Text l(line, sizeof line);
    if (written) {
      l.Add("An exception report was written to ").Add(written);
      l.Add(" (short, written without memory: ").Add(reason).Add(")");
    } else {
      l.Add("An exception report could not be written").Add(failure.Data());
      l.Add(" (short, written without memory: ").Add(reason).Add(")");
    }
    writer(line);
  }
  g_busy.store(false);
  return written;
}
