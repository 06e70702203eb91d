#include "crashreport/CallStack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unwind.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "crashreport/DwarfScopes.h"

namespace {

constexpr int kMaxFrames = 64;

// The stacks of the last exceptions thrown on this thread; frames[0] is the throwing function.
// A few are kept, so a handler that throws and catches again before it logs still finds its own.
struct ThrownStack {
  const void* object = nullptr;
  int count = 0;
  void* frames[kMaxFrames];
};
constexpr int kThrownKept = 4;
struct ThrownStacks {
  ThrownStack stacks[kThrownKept];
  int next = 0;
};
thread_local ThrownStacks t_thrown;

// The thrown object of an exception_ptr: libstdc++ keeps exactly that pointer inside it.
static_assert(sizeof(std::exception_ptr) == sizeof(void*), "exception_ptr holds one pointer");
const void* ObjectOf(const std::exception_ptr& p) {
  const void* object = nullptr;
  std::memcpy(&object, static_cast<const void*>(&p), sizeof object);
  return object;
}

// The return addresses of the calling thread, from the unwinder (which no sanitizer wraps, so the
// count of frames to leave out is the same in every build).
struct UnwindState {
  void** frames;
  int max;
  int count;
  int skip;
};

_Unwind_Reason_Code OnFrame(_Unwind_Context* context, void* arg) {
  auto* s = static_cast<UnwindState*>(arg);
  const uintptr_t ip = _Unwind_GetIP(context);
  if (ip == 0) return _URC_END_OF_STACK;
  if (s->skip > 0) {
    --s->skip;
    return _URC_NO_REASON;
  }
  if (s->count >= s->max) return _URC_END_OF_STACK;
  s->frames[s->count++] = reinterpret_cast<void*>(ip);
  return _URC_NO_REASON;
}

// skip: frames above the caller to leave out (this function is always left out).
__attribute__((noinline)) int CollectFrames(void** frames, int max, int skip) {
  UnwindState s{frames, max, 0, skip + 1};
  _Unwind_Backtrace(OnFrame, &s);
  return s.count;
}

std::string HexAddress(uintptr_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, value);
  return buf;
}

std::string Demangled(const char* name) {
  if (!name) return std::string();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

std::string BaseName(const char* path) {
  if (!path) return std::string();
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

struct Location {
  std::string file;
  int line = 0;
  std::string Text() const { return file.empty() ? std::string() : file + ":" + std::to_string(line); }
};

// A function's name from its debug information entry, "?" when it has none.
std::string DieName(Dwarf_Die* die) {
  const std::string name = DwarfFunctionName(die);
  return name.empty() ? "?" : name;
}

// libdwfl is not thread-safe: one session for the process, under one lock. It is built at the
// first use and again when an address lies in no known module (a library loaded since).
std::mutex g_dwflLock;
Dwfl* g_dwfl = nullptr;
char* g_debuginfoPath = nullptr;
const Dwfl_Callbacks kCallbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                   &g_debuginfoPath};

void RebuildDwfl() {
  if (g_dwfl) dwfl_end(g_dwfl);
  g_dwfl = dwfl_begin(&kCallbacks);
  if (!g_dwfl) return;
  dwfl_report_begin(g_dwfl);
  if (dwfl_linux_proc_report(g_dwfl, getpid()) != 0 || dwfl_report_end(g_dwfl, nullptr, nullptr) != 0) {
    dwfl_end(g_dwfl);
    g_dwfl = nullptr;
  }
}

// The lines of one return address: one per inlined call at that place, innermost first, then
// the function that holds them.
void AppendFrames(uintptr_t returnAddress, std::string& text, bool& rebuilt) {
  auto add = [&text](const std::string& line) {
    if (!text.empty()) text += "\r\n";
    text += line;
  };
  // The call instruction lies before its return address.
  const Dwarf_Addr addr = returnAddress - 1;
  Dwfl_Module* mod = g_dwfl ? dwfl_addrmodule(g_dwfl, addr) : nullptr;
  if (!mod && !rebuilt) {
    rebuilt = true;
    RebuildDwfl();
    mod = g_dwfl ? dwfl_addrmodule(g_dwfl, addr) : nullptr;
  }
  if (!mod) return add(HexAddress(returnAddress));

  Dwarf_Addr moduleStart = 0;
  const char* modulePath = dwfl_module_info(mod, nullptr, &moduleStart, nullptr, nullptr, nullptr, nullptr, nullptr);
  const std::string module = BaseName(modulePath);

  GElf_Off offset = 0;
  GElf_Sym sym;
  const char* symbol = dwfl_module_addrinfo(mod, addr, &offset, &sym, nullptr, nullptr, nullptr);

  Dwarf_Addr bias = 0;
  Dwarf_Die* cu = dwfl_module_addrdie(mod, addr, &bias);
  Dwarf_Addr dwarfBias = 0;
  std::vector<Dwarf_Die> scopes = cu ? ScopesAtAddress(dwfl_module_getdwarf(mod, &dwarfBias), cu, addr - bias)
                                     : std::vector<Dwarf_Die>();
  Location here;
  Dwarf_Addr lineAt = addr;
  if (Dwfl_Line* line = dwfl_module_getsrc(mod, addr)) {
    Dwarf_Addr rowAddress = 0;
    dwfl_lineinfo(line, &rowAddress, nullptr, nullptr, nullptr, nullptr);
    // A part of the function moved away from the rest (a cold part) may have no line of its own:
    // the row before it belongs to other code, and the jump into the part tells where it was
    // written.
    Dwarf_Addr begin = 0, end = 0;
    if (!scopes.empty() && dwarf_tag(&scopes.back()) == DW_TAG_subprogram &&
        FunctionPartAt(&scopes.back(), addr - bias, begin, end) && rowAddress - bias < begin) {
      const Dwarf_Addr jump = JumpIntoPart(&scopes.back(), begin, static_cast<uintptr_t>(bias));
      lineAt = jump ? jump + bias : 0;
    }
  }
  if (Dwfl_Line* line = lineAt ? dwfl_module_getsrc(mod, lineAt) : nullptr) {
    int lineNo = 0;
    const char* file = dwfl_lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr);
    if (file) here = {ShortSourcePath(file), lineNo};
  }

  std::string outerName = symbol ? Demangled(symbol) : std::string();
  if (cu) {
    const int n = static_cast<int>(scopes.size());
    for (int i = 0; i < n; ++i) {
      int tag = dwarf_tag(&scopes[i]);
      if (tag == DW_TAG_inlined_subroutine) {
        add(DieName(&scopes[i]) + (here.file.empty() ? "" : " at " + here.Text()) + " (" + module + ", inlined)");
        // Its call site is where the next function out stands.
        Location call;
        DwarfCallSite(cu, &scopes[i], call.file, call.line);
        here = call;
      } else if (tag == DW_TAG_subprogram) {
        if (outerName.empty()) outerName = DieName(&scopes[i]);
        break;
      }
    }
  }

  std::string line = outerName.empty() ? HexAddress(returnAddress) : outerName;
  if (!here.file.empty())
    line += " at " + here.Text();
  else if (!outerName.empty())
    line += " + " + HexAddress(offset);
  line += " (" + module + (here.file.empty() ? " + " + HexAddress(addr + 1 - moduleStart) : "") + ")";
  add(line);
}

}  // namespace

// Every throw passes here first: it notes the thread's return addresses, then hands the exception
// to the C++ runtime's own throw (or to whatever stood in front of it, a sanitizer's hook).
namespace __cxxabiv1 {
extern "C" __attribute__((__noreturn__)) void __cxa_throw(void* object, std::type_info* type,
                                                     void (*destructor)(void*)) {
  using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));
  static const ThrowFunction next = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
  ThrownStacks& all = t_thrown;
  ThrownStack& s = all.stacks[all.next];
  all.next = (all.next + 1) % kThrownKept;
  s.object = object;
  s.count = CollectFrames(s.frames, kMaxFrames, 1);
  if (!next) std::abort();
  next(object, type, destructor);
  __builtin_unreachable();
}
}  // namespace __cxxabiv1

__attribute__((noinline)) std::vector<void*> CurrentReturnAddresses(size_t skip) {
  void* frames[kMaxFrames];
  int n = CollectFrames(frames, kMaxFrames, 1 + static_cast<int>(skip));
  return std::vector<void*>(frames, frames + n);
}

std::string CallstackText(const std::vector<void*>& addresses) {
  std::string text;
  std::lock_guard<std::mutex> lock(g_dwflLock);
  if (!g_dwfl) RebuildDwfl();
  bool rebuilt = false;
  for (void* a : addresses) AppendFrames(reinterpret_cast<uintptr_t>(a), text, rebuilt);
  return text;
}

std::vector<void*> CurrentThrowFrames() {
  std::vector<void*> frames;
  if (std::exception_ptr current = std::current_exception()) {
    const void* object = ObjectOf(current);
    for (const ThrownStack& s : t_thrown.stacks)
      if (object && s.object == object && s.count > 0) frames.assign(s.frames, s.frames + s.count);
  }
  return frames;
}

std::string DemangledTypeName(const char* mangled) { return Demangled(mangled); }

__attribute__((noinline)) std::string CurrentCallstackText() {
  std::vector<void*> frames = CurrentThrowFrames();
  if (frames.empty()) frames = CurrentReturnAddresses(1);
  return CallstackText(frames);
}
