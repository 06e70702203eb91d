#include "crashreport/StackWalker.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "crashreport/ModuleList.h"
#include "crashreport/ReportProgress.h"
#include "crashreport/SafeRead.h"
#include "crashreport/TMapFile.h"
#include "crashreport/X86Decoder.h"

namespace {

std::mutex StackWalkLock;

// The farthest a walk reads above the stack pointer: a whole thread's stack (a recursion that
// overflowed it fills it to the end, and its callers lie at the far end).
constexpr uintptr_t kMaxStackBytes = 64 << 20;
// The longest cycle of frames a recursion repeats that the walk recognises, and how many cycles
// make a recursion long enough to be shown by its first cycle only.
constexpr size_t kMaxRecursionCycle = 16;
constexpr size_t kLongRecursion = 64;

struct Candidate {
  uintptr_t slot = 0;
  uintptr_t value = 0;  // the return address
  uintptr_t callAddr = 0;
  uintptr_t target = 0;  // 0 = not known (through a register or memory)
  bool certain = false;  // a frame-pointer chain slot
};

// Where a function's code begins: past a short jump over a few bytes of data at its entry (the
// signature the function-type check of an instrumented build puts there), else the entry itself.
uintptr_t CodeStart(uintptr_t entry) {
  uint8_t head[2];
  if (SafeReadCode(entry, head, 2) && head[0] == 0xEB && head[1] >= 1 && head[1] <= 14) return entry + 2 + head[1];
  return entry;
}

// The jumps a call may go through before the function: PLT entries, thunks, the IBT marker.
uintptr_t FollowStubs(uintptr_t target) {
  for (int hop = 0; hop < 3 && target; ++hop) {
    if (CodeStart(target) != target) break;  // a function's own entry, not a stub
    TInstrInfo info;
    uintptr_t at = target;
    uint8_t head[4];
    if (SafeReadCode(at, head, 4) && head[0] == 0xF3 && head[1] == 0x0F && head[2] == 0x1E && head[3] == 0xFA) at += 4;
    if (!DecodeInstruction(at, info)) break;
    // A jump straight away is a stub (a "bnd" or "notrack" prefix does not change that).
    if (info.Jmp && !info.Conditional && info.Target) target = info.Target;
    else break;
  }
  return target;
}

struct Function {
  uintptr_t entry = 0;
  uintptr_t end = 0;  // 0 = not known
};

Function FunctionAt(uintptr_t address) {
  Function f;
  const TMapFile* map = MapFileOfAddress(address);
  if (!map || !map->Valid()) return f;
  if (const TMfPublic* p = map->FindPublic(address)) {
    f.entry = static_cast<uintptr_t>(p->Address + map->Bias());
    f.end = p->Size ? f.entry + static_cast<uintptr_t>(p->Size) : 0;
  }
  return f;
}

// Whether a function (of known extent) jumps to an entry: the tail call through which the callee
// stands where its caller's caller called the caller.
bool TailCallsInto(uintptr_t caller, uintptr_t entry, std::map<std::pair<uintptr_t, uintptr_t>, bool>& memo) {
  auto key = std::make_pair(caller, entry);
  auto it = memo.find(key);
  if (it != memo.end()) return it->second;
  bool found = false;
  const Function f = FunctionAt(caller);
  if (f.entry == caller && f.end > caller && f.end - caller < 65536) {
    for (uintptr_t at = CodeStart(caller); at < f.end && !found;) {
      TInstrInfo info;
      if (!DecodeInstruction(at, info)) break;
      if (info.Jmp && info.Target && FollowStubs(info.Target) == entry) found = true;
      at = info.Next;
    }
  }
  memo[key] = found;
  return found;
}

// How many bytes a function has pushed below its return address when it reaches an instruction:
// its pushes, pops and stack-pointer arithmetic followed in address order from the entry, the
// depth carried to the targets of forward jumps (code after an unconditional jump or a return
// takes the depth a jump brought there). False when it cannot be known (the stack pointer set
// from another register, alignment, code not reached in order). rbpPushedAt is the depth at which
// the function pushed the caller's frame pointer (it then lies depth - rbpPushedAt - 8 bytes
// below the return address), or -1 when it did not.
bool StackDepthAt(uintptr_t entry, uintptr_t at, int& depth, int& rbpPushedAt) {
  if (at < entry || at - entry > 65536) return false;
  std::map<uintptr_t, int> targets;
  bool known = true;
  int cur = 0;
  rbpPushedAt = -1;
  int tableDepth = -1;  // the depth at a jump through a table: its cases follow, in any order
  for (uintptr_t a = CodeStart(entry); a < at;) {
    auto t = targets.find(a);
    if (t != targets.end() && !known) {
      cur = t->second;
      known = true;
    } else if (!known && tableDepth >= 0) {
      cur = tableDepth;
      known = true;
    }
    TInstrInfo info;
    if (!DecodeInstruction(a, info)) return false;
    const uint32_t op = info.Opcode;
    const bool legacy = !info.Vex && !info.Evex && !info.Xop;
    const int reg = ((info.ModRm >> 3) & 7) | ((info.Rex & 4) ? 8 : 0);
    const int rm = (info.ModRm & 7) | ((info.Rex & 1) ? 8 : 0);
    const bool rmIsRsp = info.HasModRm && !info.HasMemory && rm == 4;
    if (legacy && known) {
      if ((op >= 0x50 && op <= 0x57) || op == 0x68 || op == 0x6A || op == 0x9C || (op == 0xFF && reg % 8 == 6)) {
        if (op == 0x55 && !(info.Rex & 1) && !info.Prefix66 && rbpPushedAt < 0) rbpPushedAt = cur;
        cur += info.Prefix66 ? 2 : 8;
      } else if ((op >= 0x58 && op <= 0x5F) || op == 0x9D || (op == 0x8F && reg % 8 == 0)) {
        if (op >= 0x58 && op <= 0x5F && (static_cast<int>(op & 7) | ((info.Rex & 1) ? 8 : 0)) == 4) known = false;
        cur -= info.Prefix66 ? 2 : 8;
      } else if ((op == 0x83 || op == 0x81) && rmIsRsp && (reg % 8 == 5 || reg % 8 == 0)) {
        cur += reg % 8 == 5 ? static_cast<int>(info.Immediate) : -static_cast<int>(info.Immediate);
      } else if (op == 0x8D && reg == 4 && info.HasMemory && info.Base == 4 && info.Index < 0) {
        cur -= static_cast<int>(info.Disp);
      } else if (op == 0xC9 || rmIsRsp || (info.HasModRm && reg == 4 && (op == 0x8B || op == 0x8D || op == 0x03 ||
                                                                           op == 0x2B || op == 0x23 || op == 0x0B))) {
        // leave, or the stack pointer written some other way: from here on it is not known.
        if (!(op == 0x39 || op == 0x3B || op == 0x85 || op == 0x38 || op == 0x84)) known = false;
      }
    } else if (!legacy && info.HasModRm && reg == 4 && !info.HasMemory) {
      known = false;
    }
    if (info.Jmp && info.RelTarget && info.Target > a && known) targets.emplace(info.Target, cur);
    // After an unconditional transfer the depth is not known, except after a jump through a
    // table inside the function's frame: the cases that follow start at the depth it had.
    const bool tableJump = info.Jmp && !info.Conditional && !info.RelTarget && known && cur > 0;
    if (tableJump) tableDepth = cur;
    if (((info.Jmp && !info.Conditional) || info.Return || (legacy && op == 0x0F0B)) && !tableJump) known = false;
    a = info.Next;
    if (a > at) return false;
  }
  auto t = targets.find(at);
  if (!known && t != targets.end()) {
    cur = t->second;
    known = true;
  } else if (!known && tableDepth >= 0) {
    cur = tableDepth;
    known = true;
  }
  if (!known || cur < 0 || cur > (1 << 20)) return false;
  depth = cur;
  return true;
}

// Whether a function begins by making a frame-pointer frame (push rbp; mov rbp, rsp), and so, at
// any instruction past those two, has its return address right above where rbp points.
bool MakesFramePointerFrame(uintptr_t entry, uintptr_t at) {
  uintptr_t code = CodeStart(entry);
  uint8_t head[8];
  if (!SafeReadCode(code, head, 8)) return false;
  if (head[0] == 0xF3 && head[1] == 0x0F && head[2] == 0x1E && head[3] == 0xFA) {
    code += 4;
    if (!SafeReadCode(code, head, 4)) return false;
  }
  return head[0] == 0x55 && head[1] == 0x48 && (head[2] == 0x89 || head[2] == 0x8B) &&
         head[3] == (head[2] == 0x89 ? 0xE5 : 0xEC) && at >= code + 4;
}

struct StackBytes {
  uintptr_t bottom = 0, top = 0;
  std::string copy;
  const unsigned char* data = nullptr;
  bool Read(uintptr_t slot, uintptr_t& value) const {
    if (slot < bottom || slot + 8 > top) return false;
    std::memcpy(&value, data + (slot - bottom), 8);
    return true;
  }
};

}  // namespace

bool CallSiteBefore(uintptr_t r, uintptr_t& callAddress, uintptr_t& target) {
  uint8_t before[9];
  if (r < 16 || !SafeReadCode(r - 9, before, 9)) return false;
  auto at = [&](int k) { return before[9 - k]; };  // the byte at r - k
  auto tryAt = [&](int k) {
    TInstrInfo info;
    if (!DecodeInstruction(r - static_cast<uintptr_t>(k), info) || !info.Call || info.Next != r) return false;
    callAddress = r - static_cast<uintptr_t>(k);
    target = info.Target ? FollowStubs(info.Target) : 0;
    return true;
  };
  if (at(5) == 0xE8 && tryAt(5)) return true;
  for (int k = 2; k <= 9; ++k) {
    const bool ff = at(k) == 0xFF && (at(k - 1) & 0x38) >= 0x10 && (at(k - 1) & 0x38) <= 0x18;
    const bool rexff = k >= 3 && (at(k) & 0xF0) == 0x40 && at(k - 1) == 0xFF && (at(k - 2) & 0x38) >= 0x10 &&
                       (at(k - 2) & 0x38) <= 0x18;
    // A REX prefix right before belongs to the call ("call r14" is 41 FF D6, not FF D6).
    if (ff && k < 9 && (at(k + 1) & 0xF0) == 0x40 && tryAt(k + 1)) return true;
    if ((ff || rexff) && tryAt(k)) return true;
  }
  return false;
}

namespace {
thread_local ThreadStackBounds t_stack;
}  // namespace

void NoteThreadStack(uintptr_t entryFrameEnd) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
    ThreadStackBounds b;
    b.low = reinterpret_cast<uintptr_t>(addr);
    b.end = b.low + size;
    if (entryFrameEnd > b.low && entryFrameEnd < b.end) b.end = entryFrameEnd;
    t_stack = b;
  }
  pthread_attr_destroy(&attr);
}

ThreadStackBounds CurrentThreadStack() { return t_stack; }

uintptr_t StackScanEnd(uintptr_t sp, const ThreadStackBounds& bounds) {
  if (OnThreadStack(sp, bounds)) return bounds.end;
  return StackTopOf(sp);
}

bool OnThreadStack(uintptr_t sp, const ThreadStackBounds& bounds) {
  return bounds.end && sp < bounds.end && sp + kGuardReach >= bounds.low;
}

bool CurrentStackRange(uintptr_t& bottom, uintptr_t& top) {
  if (!t_stack.end) NoteThreadStack(0);
  bottom = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  top = t_stack.end;
  return top > bottom;
}

uintptr_t StackTopOf(uintptr_t sp) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long begin = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &begin, &end) != 2) continue;
    if (sp >= begin && sp < end) return static_cast<uintptr_t>(end);
  }
  return 0;
}

void ResolveFrames(uintptr_t addr, size_t physical, std::vector<FinalOutput>& out) {
  NoteReportProgress();  // each frame's names take their time (a module's first one most)
  std::vector<ModuleSymbols> chain;
  const bool known = ModuleFramesOf(addr, chain);
  for (const ModuleSymbols& s : chain) {
    FinalOutput f;
    f.Addr = addr;
    f.Physical = physical;
    f.ModuleName = s.ModuleName.empty() ? "???" : s.ModuleName;
    f.ModuleBase = s.ModuleBase;
    if (known) {
      f.UnitName = s.Unit;
      f.PublicName = s.FunctionName;
      f.PublicAddr = s.FunctionStart;
      f.Line = s.Line;
      f.PublicLine = s.FunctionLine;
      f.Inlined = s.Inlined;
    }
    out.push_back(std::move(f));
  }
  if (chain.empty()) {
    FinalOutput f;
    f.Addr = addr;
    f.Physical = physical;
    f.ModuleName = "???";
    out.push_back(std::move(f));
  }
}

namespace {

// The creator's frames after the walk's: the place that started the thread, shown at its call.
void AppendCreatorFrames(const TraceStackOptions& options, size_t physical, TraceStackResult& result) {
  if (!options.creatorAddr) return;
  uintptr_t call = 0, target = 0;
  const size_t first = result.Frames.size();
  ResolveFrames(CallSiteBefore(options.creatorAddr, call, target) ? call : options.creatorAddr, physical, result.Frames);
  for (size_t k = first; k < result.Frames.size(); ++k) result.Frames[k].Creator = true;
}

}  // namespace

TraceStackResult TraceReturnAddresses(const std::vector<uintptr_t>& returnAddresses, const TraceStackOptions& options) {
  TraceStackResult result;
  for (size_t i = 0; i < returnAddresses.size(); ++i) {
    const uintptr_t r = returnAddresses[i];
    uintptr_t call = 0, target = 0;
    const size_t first = result.Frames.size();
    ResolveFrames(CallSiteBefore(r, call, target) ? call : r, i, result.Frames);
    if (i == 0)  // the throw itself
      for (size_t k = first; k < result.Frames.size(); ++k) result.Frames[k].Top = true;
    result.ReturnAddresses.push_back(r);
  }
  AppendCreatorFrames(options, returnAddresses.size(), result);
  if (!result.Frames.empty()) result.FirstAddr = result.Frames.front().Addr;
  StackTextOptions textOptions{options.hideUglyItems, options.showRelativeAddrs, options.showRelativeLines};
  static_cast<StackTextResult&>(result) = ComposeStackText(result.Frames, textOptions);
  return result;
}

TraceStackResult TraceStack(const TraceStackOptions& options) {
  TraceStackResult result;
  std::lock_guard<std::mutex> lock(StackWalkLock);
  RefreshModuleList();
  CodePageCache codePages;

  StackBytes stack;
  uintptr_t currentAddr = options.currentAddr;
  // The walk of the calling thread starts in the caller, whose rbp this frame saved.
  uintptr_t selfFramePointer = 0;
  uintptr_t selfReturnSlot = 0;  // where this call's return address lies (this frame's rbp + 8)
  if (!options.stackBottom) {
    std::memcpy(&selfFramePointer, __builtin_frame_address(0), sizeof selfFramePointer);
    selfReturnSlot = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + 8;
  }
  stack.bottom = options.stackBottom;
  stack.top = options.stackTop;
  if (!stack.bottom) {
    CurrentStackRange(stack.bottom, stack.top);
    if (!currentAddr) currentAddr = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  }
  stack.bottom &= ~uintptr_t(7);
  if (stack.top <= stack.bottom) return result;
  if (stack.top - stack.bottom > kMaxStackBytes) stack.top = stack.bottom + kMaxStackBytes;
  // Where the walk stands: the stack pointer, even where the memory there cannot be read.
  const uintptr_t stackPointer = stack.bottom;
  if (options.stackCopy) {
    stack.data = static_cast<const unsigned char*>(options.stackCopy);
  } else {
    stack.copy.resize(stack.top - stack.bottom);
    if (!SafeRead(stack.bottom, stack.copy.data(), stack.copy.size())) {
      // A page at a time: past the unreadable ones at the bottom (a stack overflow's stack pointer
      // lies in the guard page below the stack), then what can be read from there up.
      const auto step = [&](uintptr_t at) { return std::min<uintptr_t>(4096 - (at & 4095), stack.top - at); };
      uint8_t probe;
      while (stack.bottom < stack.top && !SafeRead(stack.bottom, &probe, 1)) stack.bottom += step(stack.bottom);
      size_t got = 0;
      while (stack.bottom + got < stack.top) {
        const size_t n = step(stack.bottom + got);
        if (!SafeRead(stack.bottom + got, stack.copy.data() + got, n)) break;
        got += n;
      }
      stack.copy.resize(got);
      stack.top = stack.bottom + got;
    }
    stack.data = reinterpret_cast<const unsigned char*>(stack.copy.data());
  }
  auto aborted = [&] { return options.abortFlag && options.abortFlag->load(); };

  // Candidates, from the stack pointer outwards.
  std::vector<Candidate> candidates;
  std::vector<uintptr_t> chainSlots;
  for (uintptr_t fp = options.framePointer; fp >= stack.bottom && fp + 16 <= stack.top;) {
    chainSlots.push_back(fp + 8);
    uintptr_t next = 0;
    if (!stack.Read(fp, next) || next <= fp) break;
    fp = next;
  }
  for (uintptr_t slot = stack.bottom; slot + 8 <= stack.top; slot += 8) {
    if ((slot & 0xFFF) == 0) {
      if (aborted()) return result;
      NoteReportProgress();
    }
    uintptr_t value = 0;
    if (!stack.Read(slot, value) || !IsCodeAddress(value)) continue;
    Candidate c;
    c.slot = slot;
    c.value = value;
    if (!CallSiteBefore(value, c.callAddr, c.target)) continue;
    // The chain rises (each frame pointer above the one before): a recursion's has thousands.
    c.certain = std::binary_search(chainSlots.begin(), chainSlots.end(), slot);
    candidates.push_back(c);
  }

  // The chain. Where the function the walk stands in can be followed from its entry to the
  // instruction, the slot of its return address is known exactly (the stack pointer plus what
  // the function pushed by then). Elsewhere the first candidate that links is taken: one whose
  // call names the function (directly, through a stub or a tail call), a frame-pointer slot, or
  // one whose call goes through a register or memory when the frame after it links by name.
  std::map<std::pair<uintptr_t, uintptr_t>, bool> tailCalls;
  auto strongLink = [&](const Candidate& c, const Function& function, uintptr_t current) {
    if (c.certain) return true;
    if (!c.target) return false;
    if (function.entry) return c.target == function.entry || TailCallsInto(c.target, function.entry, tailCalls);
    // Code without a symbol: a direct call into the same module, not too far away.
    const uintptr_t distance = c.target > current ? c.target - current : current - c.target;
    TModule a, b;
    return distance <= (1u << 20) && ModuleOfAddress(c.target, a) && ModuleOfAddress(current, b) && a.Handle == b.Handle;
  };
  auto weakLink = [&](const Candidate& c, const Function& function) {
    if (c.target) return false;
    const Function own = FunctionAt(c.callAddr);
    return !(own.entry && own.entry == function.entry);  // not an earlier call of the same function
  };
  auto slotIndex = [&](uintptr_t slot) {
    return static_cast<size_t>(std::lower_bound(candidates.begin(), candidates.end(), slot,
                                                [](const Candidate& c, uintptr_t v) { return c.slot < v; }) -
                               candidates.begin());
  };
  std::vector<const Candidate*> frames;
  std::vector<uintptr_t> callerFps;  // the frame pointer the walk took after each frame
  // Long recursions left out: after which frame, how many frames a cycle has, how many cycles.
  struct Recursion {
    size_t after, cycle, cycles;
  };
  std::vector<Recursion> recursions;
  size_t detectFrom = 0;  // a recursion is looked for once the walk has this many frames
  {
    Function function = FunctionAt(currentAddr);
    uintptr_t pc = currentAddr;
    uintptr_t sp = stackPointer;
    bool exactSp = options.isException || options.currentAddr != 0;
    if (!exactSp) {
      // The walk of the calling thread: its caller's stack pointer is right above the slot of the
      // return address into it. That slot is known from this frame; the first slot holding the
      // address is only a fallback, since a stale copy may lie below, left by an earlier call
      // from the same place at another depth.
      const Candidate* own = nullptr;
      for (const Candidate& c : candidates) {
        if (c.value != currentAddr) continue;
        if (!own || c.slot == selfReturnSlot) own = &c;
        if (c.slot == selfReturnSlot) break;
      }
      if (own) {
        sp = own->slot + 8;
        exactSp = true;
      }
      uintptr_t call = 0, target = 0;
      if (exactSp && CallSiteBefore(currentAddr, call, target)) pc = call;
    }
    // The frame pointer of the frame the walk stands in, 0 when not known: the thread's rbp at
    // first, then what each frame saved of its caller's.
    uintptr_t fp = options.framePointer ? options.framePointer : selfFramePointer;
    auto candidateAt = [&](uintptr_t slot) -> const Candidate* {
      const size_t k = slotIndex(slot);
      return k < candidates.size() && candidates[k].slot == slot ? &candidates[k] : nullptr;
    };
    for (size_t guard = 0; guard < candidates.size() + 1; ++guard) {
      if (aborted()) return result;
      const Candidate* next = nullptr;
      int depth = 0, rbpPushedAt = -1;
      uintptr_t callerFp = 0;
      if (exactSp && function.entry && StackDepthAt(function.entry, pc, depth, rbpPushedAt)) {
        next = candidateAt(sp + static_cast<uintptr_t>(depth));
        // A function that did not push rbp has left it alone: its caller's is the same.
        if (next && rbpPushedAt < 0) callerFp = fp;
        else if (next && !stack.Read(next->slot - static_cast<uintptr_t>(rbpPushedAt) - 8, callerFp)) callerFp = 0;
      }
      if (!next && fp >= sp && fp + 16 <= stack.top && function.entry && MakesFramePointerFrame(function.entry, pc)) {
        // The stack pointer is lost (an aligned or variable frame), but the frame pointer holds.
        next = candidateAt(fp + 8);
        if (next && !stack.Read(fp, callerFp)) callerFp = 0;
      }
      if (!next && exactSp) {
        // Code the walk cannot follow (no symbol: a library's local function): its call frame
        // information tells where its return address lies.
        TMfFrameRule rule;
        const TMapFile* map = MapFileOfAddress(pc);
        if (map && map->FrameRuleAt(pc, rule) && (!rule.FromFramePointer || (fp >= sp && fp + 16 <= stack.top))) {
          next = candidateAt((rule.FromFramePointer ? fp : sp) + static_cast<uintptr_t>(rule.ReturnOffset));
          if (next && rule.Rbp == TMfFrameRule::RbpSame) callerFp = fp;
          else if (next && rule.Rbp == TMfFrameRule::RbpSaved &&
                   !stack.Read(next->slot + static_cast<uintptr_t>(rule.RbpOffset), callerFp))
            callerFp = 0;
        }
      }
      if (!next) {
        for (size_t k = slotIndex(sp); k < candidates.size() && !next; ++k) {
          const Candidate& c = candidates[k];
          if (strongLink(c, function, pc)) {
            next = &c;
          } else if (weakLink(c, function)) {
            // Taken when what stands above it links to it by name (or nothing links at all).
            const Function callerFunction = FunctionAt(c.callAddr);
            bool confirmed = true;
            for (size_t m = k + 1; m < candidates.size(); ++m) {
              if (strongLink(candidates[m], callerFunction, c.callAddr)) break;
              if (m == candidates.size() - 1 || m > k + 64) confirmed = false;
            }
            if (k + 1 >= candidates.size()) confirmed = true;
            if (confirmed) next = &c;
          }
        }
      }
      if (!next) break;
      frames.push_back(next);
      callerFps.push_back(callerFp);
      fp = callerFp;
      sp = next->slot + 8;
      exactSp = true;
      pc = next->callAddr;
      function = FunctionAt(pc);
      // A recursion: the last cycle of frames repeats the one before it, each frame the same
      // return address one stride further up. A long one (a recursion that overflowed the stack
      // has thousands of cycles) keeps its first cycle; the cycles that lie where the stride says
      // are left out, noted, and the walk goes on with the recursion's first caller.
      if (frames.size() < detectFrom) continue;
      size_t cycle = 0;
      uintptr_t stride = 0;
      for (size_t p = 1; p <= kMaxRecursionCycle && 2 * p <= frames.size() && !cycle; ++p) {
        const size_t n = frames.size();
        stride = frames[n - 1]->slot - frames[n - 1 - p]->slot;
        bool repeats = frames[n - 1]->slot > frames[n - 1 - p]->slot;
        for (size_t i = 0; i < p && repeats; ++i)
          repeats = frames[n - 1 - i]->value == frames[n - 1 - i - p]->value &&
                    frames[n - 1 - i]->slot - frames[n - 1 - i - p]->slot == stride;
        if (repeats) cycle = p;
      }
      if (!cycle) continue;
      const size_t first = frames.size() - 2 * cycle;
      size_t more = 0;  // the cycles beyond the two walked
      for (bool lined = true; lined;) {
        for (size_t i = 0; i < cycle && lined; ++i) {
          const Candidate* c = candidateAt(frames[first + i]->slot + (more + 2) * stride);
          lined = c && c->value == frames[first + i]->value;
        }
        if (lined) ++more;
      }
      if (more + 2 < kLongRecursion) {
        detectFrom = frames.size() + (more + 1) * cycle;  // walked as it is
        continue;
      }
      const size_t leftOut = more + 1;
      frames.resize(first + cycle);
      callerFps.resize(frames.size());
      recursions.push_back(Recursion{frames.size() - 1, cycle, leftOut});
      const Candidate* last = candidateAt(frames.back()->slot + leftOut * stride);
      if (!last) break;
      fp = callerFps.back() ? callerFps.back() + leftOut * stride : 0;
      sp = last->slot + 8;
      pc = last->callAddr;
      function = FunctionAt(pc);
      detectFrom = frames.size() + 1;
    }
  }

  // Names, files and lines: a frame for each inlined call at an address, then its function.
  size_t physical = 0;
  if (!options.noTopItem && currentAddr) {
    // A return address (the walk of the calling thread) is shown at its call instruction.
    uintptr_t call = 0, target = 0;
    const uintptr_t shownAt = !options.isException && !options.currentAddr && CallSiteBefore(currentAddr, call, target)
                                  ? call
                                  : currentAddr;
    ResolveFrames(shownAt, physical++, result.Frames);
    for (FinalOutput& f : result.Frames) f.Top = true;
  }
  for (size_t i = 0, r = 0; i < frames.size(); ++i) {
    ResolveFrames(frames[i]->callAddr, physical++, result.Frames);
    result.ReturnAddresses.push_back(frames[i]->value);
    if (r < recursions.size() && recursions[r].after == i) {
      FinalOutput remark;
      remark.Remark = ">> the " + (recursions[r].cycle == 1 ? std::string("frame above repeats ")
                                                              : std::to_string(recursions[r].cycle) + " frames above repeat ") +
                      std::to_string(recursions[r].cycles) + " times more (a recursion), left out";
      result.Frames.push_back(std::move(remark));
      ++r;
    }
  }
  AppendCreatorFrames(options, physical, result);
  if (!result.Frames.empty()) result.FirstAddr = result.Frames.front().Addr;
  StackTextOptions textOptions{options.hideUglyItems, options.showRelativeAddrs, options.showRelativeLines};
  static_cast<StackTextResult&>(result) = ComposeStackText(result.Frames, textOptions);
  return result;
}
