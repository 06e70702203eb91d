#include "crashreport/FunctionParser.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "crashreport/ModuleList.h"
#include "crashreport/SafeRead.h"
#include "crashreport/TMapFile.h"
#include "crashreport/TextTools.h"
#include "crashreport/X86Decoder.h"

namespace {

constexpr int kAddressWidth = 16;  // the listing's addresses: 16 hexadecimal digits

struct Bounds {
  uintptr_t begin = 0, end = 0;  // end exclusive
  bool Holds(uintptr_t a) const { return a >= begin && a < end; }
};

// The function's extent from the symbol store, else the code of its module.
Bounds FunctionBounds(uintptr_t entry) {
  Bounds b;
  if (const TMapFile* map = MapFileOfAddress(entry); map && map->Valid()) {
    if (const TMfPublic* p = map->FindPublic(entry); p && p->Size && p->Address + map->Bias() == entry) {
      b.begin = entry;
      b.end = entry + static_cast<uintptr_t>(p->Size);
      return b;
    }
  }
  TModule module;
  if (ModuleOfAddress(entry, module) && entry >= module.CodeBegin && entry < module.CodeEnd) {
    b.begin = module.CodeBegin;
    b.end = module.CodeEnd;
  }
  return b;
}

std::string PlainHex(uintptr_t value) { return FormatHex(value).substr(1); }

// What a compare and a conditional jump said of the register an indirect jump then indexes.
struct CaseGuess {
  int count = -1;  // entries of the table, -1 = no bound seen
  uintptr_t table = 0;  // a RIP-relative address loaded since
};

struct Parser {
  uintptr_t entry;
  Bounds bounds;
  TFunctionInfo& info;
  std::map<uintptr_t, TCodeArea> areas;  // by start
  std::set<uintptr_t> farCallSeen;

  bool AddArea(uintptr_t at, uintptr_t from) {
    if (!bounds.Holds(at) || areas.count(at)) return false;
    // Inside an area already parsed: split it there.
    for (auto& [start, area] : areas) {
      if (!area.CaseBlock && area.AreaEnd && at > start && at <= area.AreaEnd) {
        TCodeArea tail;
        tail.AreaBegin = at;
        tail.AreaEnd = area.AreaEnd;
        tail.CalledFrom = from;
        area.AreaEnd = at - 1;
        areas[at] = tail;
        return true;
      }
    }
    TCodeArea area;
    area.AreaBegin = at;
    area.CalledFrom = from;
    areas[at] = area;
    return true;
  }

  void AddFar(const TInstrInfo& in) {
    if (!farCallSeen.insert(in.This).second) return;
    TFarCall f;
    f.Call = in.Call;
    f.CodeAddr1 = in.This;
    f.CodeAddr2 = in.Next;
    f.Target = in.Target;
    f.RelTarget = in.RelTarget ? in.PTarget : 0;
    f.PTarget = in.PPTarget;
    info.FarCalls.push_back(f);
  }

  void AddCaseTable(const TInstrInfo& in, const CaseGuess& guess) {
    TCodeArea table;
    table.CaseBlock = true;
    table.CalledFrom = in.This;
    if (in.HasMemory && in.Index >= 0 && in.Base < 0 && in.Scale == 8) {
      table.AreaBegin = static_cast<uintptr_t>(in.Disp);
      table.CaseEntrySize = 8;  // absolute addresses
    } else if (!in.HasMemory && guess.table) {
      table.AreaBegin = guess.table;
      table.CaseEntrySize = 4;  // offsets from the table
    } else {
      return;
    }
    for (int i = 0; i < guess.count; ++i) {
      uintptr_t target = 0;
      if (table.CaseEntrySize == 8) {
        if (!SafeRead(table.AreaBegin + 8 * static_cast<uintptr_t>(i), &target, 8)) return;
      } else {
        int32_t offset = 0;
        if (!SafeRead(table.AreaBegin + 4 * static_cast<uintptr_t>(i), &offset, 4)) return;
        target = table.AreaBegin + static_cast<uintptr_t>(static_cast<intptr_t>(offset));
      }
      if (!bounds.Holds(target)) return;  // not a table of this function after all
      table.CaseTargets.push_back(target);
    }
    for (uintptr_t target : table.CaseTargets) AddArea(target, in.This);
    table.AreaEnd = table.AreaBegin + static_cast<uintptr_t>(guess.count * table.CaseEntrySize) - 1;
    areas[table.AreaBegin] = table;  // listed with the code only when it lies inside the function
  }

  // Decodes one area up to its end; false when the code does not decode.
  bool ParseArea(uintptr_t start) {
    CaseGuess guess;
    int64_t bound = -1;  // the immediate of the last compare, while the next instruction may be its jump
    for (uintptr_t a = start;;) {
      if (a != start && areas.count(a)) {  // the start of another area
        areas[start].AreaEnd = a - 1;
        return true;
      }
      TInstrInfo in;
      if (!DecodeInstruction(a, in)) {
        info.LastErrorAddr = a;
        info.LastErrorNo = kInvalidCodeError;
        info.LastErrorStr = "Invalid code!";
        return false;
      }
      const bool legacy = !in.Vex && !in.Evex && !in.Xop;
      const int reg = (in.ModRm >> 3) & 7;
      // A bound on the index: a compare with an immediate, then ja (count = immediate + 1) or
      // jae (count = immediate); a RIP-relative address loaded after it is the table.
      if (legacy && (((in.Opcode == 0x83 || in.Opcode == 0x81) && reg == 7 && in.HasModRm && !in.HasMemory) ||
                     in.Opcode == 0x3D)) {
        bound = in.Immediate;
      } else {
        if (bound >= 0 && (in.Opcode == 0x77 || in.Opcode == 0x0F87)) {
          guess = CaseGuess{static_cast<int>(bound) + 1, 0};
        } else if (bound >= 0 && (in.Opcode == 0x73 || in.Opcode == 0x0F83)) {
          guess = CaseGuess{static_cast<int>(bound), 0};
        }
        bound = -1;
      }
      if (legacy && in.Opcode == 0x8D && in.RipRelative) guess.table = in.RipAddress;

      if (in.Call) {
        if (in.RelTarget || in.PPTarget) {
          if (in.Target || in.PPTarget) AddFar(in);
        } else {
          info.UnknownTargets.push_back({true, in.This, in.Next});
        }
      } else if (in.Jmp) {
        if (in.RelTarget) {
          if (bounds.Holds(in.Target) && in.Target != entry) {
            AddArea(in.Target, in.This);
          } else {
            AddFar(in);  // a tail call, or a jump out of the function's known extent
          }
        } else if (guess.count > 0 && guess.count < 4096) {
          AddCaseTable(in, guess);
        } else if (in.PPTarget) {
          AddFar(in);
        } else {
          info.UnknownTargets.push_back({false, in.This, in.Next});
        }
      }
      const bool ends = (in.Jmp && !in.Conditional) || in.Return || (legacy && (in.Opcode == 0x0F0B || in.Opcode == 0xF4));
      if (ends || !bounds.Holds(in.Next)) {
        areas[start].AreaEnd = in.Next - 1;
        return true;
      }
      a = in.Next;
    }
  }
};

// The plain code from the entry (up to its first unconditional jump or return) must be longer
// than a 5-byte jump, and no branch that cannot be moved may start in the first 6 bytes.
bool IsInterceptable(uintptr_t entry) {
  uintptr_t a = entry;
  while (a - entry <= 5) {
    TInstrInfo in;
    if (!DecodeInstruction(a, in)) return false;
    if ((in.Jmp || in.Call) && in.RelTarget && in.TargetSize < 4 && !in.Enlargeable) return false;
    if ((in.Jmp && !in.Conditional) || in.Return) break;
    a = in.Next;
  }
  return a - entry > 5;
}

int LineOf(uintptr_t address) {
  const TMapFile* map = MapFileOfAddress(address);
  return map && map->Valid() ? map->FindLine(address) : 0;
}

struct ListingLine {
  enum Kind { Blank, Label, Code } kind = Blank;
  uintptr_t address = 0;
  std::string text;  // a label line's text, or the whole instruction line
  int line = 0;      // the source line of an instruction
};

}  // namespace

bool ParseFunctionInfo(uintptr_t entry, TFunctionInfo& info) {
  info = TFunctionInfo();
  info.EntryPoint = entry;
  uint8_t probe = 0;
  const Bounds bounds = FunctionBounds(entry);
  if (!SafeRead(entry, &probe, 1) || !bounds.Holds(entry)) {
    info.LastErrorAddr = entry;
    info.LastErrorNo = EFAULT;
    info.LastErrorStr = SystemErrorText(EFAULT);
    return false;
  }
  Parser parser{entry, bounds, info, {}, {}};
  parser.AddArea(entry, 0);
  for (;;) {
    uintptr_t open = 0;
    for (const auto& [start, area] : parser.areas)
      if (!area.AreaEnd && !area.CaseBlock) {
        open = start;
        break;
      }
    if (!open) break;
    if (!parser.ParseArea(open)) return false;
  }
  uintptr_t lowest = UINTPTR_MAX, highest = 0;
  for (const auto& [start, area] : parser.areas) {
    if (area.CaseBlock && !bounds.Holds(area.AreaBegin)) continue;  // a table among the data
    lowest = std::min(lowest, area.AreaBegin);
    highest = std::max(highest, area.AreaEnd);
    info.CodeAreas.push_back(area);
  }
  // A case table outside the code is kept too: the listing prints it where it is reached.
  for (const auto& [start, area] : parser.areas)
    if (area.CaseBlock && !bounds.Holds(area.AreaBegin)) info.CodeAreas.push_back(area);
  info.CodeBegin = lowest;
  info.CodeLen = static_cast<uint32_t>(highest - lowest + 1);
  info.IsValid = true;
  info.Interceptable = IsInterceptable(entry);
  info.Copy.IsValid = true;
  info.Copy.BufferLen = info.CodeLen + 4;
  for (const TFarCall& f : info.FarCalls)
    if (f.PTarget) info.Copy.BufferLen += 4;
  return true;
}

bool FunctionListing(uintptr_t entry, std::string& text, uintptr_t exceptAddr, TFunctionInfo& info, bool autoDelimiters,
                     int maxLines) {
  text.clear();
  if (!ParseFunctionInfo(entry, info)) return false;
  std::string heading = "sub_" + PlainHex(entry);
  if (const TMapFile* map = MapFileOfAddress(entry); map && map->Valid())
    if (const TMfPublic* p = map->FindPublic(entry); p && p->Address + map->Bias() == entry) heading = "public " + p->Name;

  // The line-number column.
  int widest = LineOf(info.CodeBegin + info.CodeLen - 1);
  if (widest == 0 && exceptAddr) widest = LineOf(exceptAddr) * 10;
  const int width = widest > 0 ? static_cast<int>(FormatInt(widest).size()) : 0;

  std::map<uintptr_t, std::string> labels;
  for (const TCodeArea& area : info.CodeAreas)
    if (!area.CaseBlock) labels[area.AreaBegin] = area.AreaBegin == entry ? heading : "loc_" + PlainHex(area.AreaBegin);

  std::vector<ListingLine> lines;
  auto blank = [&](uintptr_t at) {
    if (!lines.empty() && lines.back().kind != ListingLine::Blank) lines.push_back({ListingLine::Blank, at, "", 0});
  };
  auto separator = [&](uintptr_t at) {
    blank(at);
    lines.push_back({ListingLine::Label, at, "; " + std::string(57, '-'), 0});
    lines.push_back({ListingLine::Blank, at, "", 0});
  };
  std::vector<const TCodeArea*> ordered;
  for (const TCodeArea& area : info.CodeAreas) ordered.push_back(&area);
  // By address, the tables that lie among the data after the code.
  const auto outside = [&](const TCodeArea* a) { return a->AreaBegin < info.CodeBegin || a->AreaBegin >= info.CodeBegin + info.CodeLen; };
  std::sort(ordered.begin(), ordered.end(), [&](const TCodeArea* a, const TCodeArea* b) {
    return outside(a) != outside(b) ? outside(b) : a->AreaBegin < b->AreaBegin;
  });
  for (const TCodeArea* area : ordered) {
    if (area->CaseBlock) {
      if (autoDelimiters) separator(area->AreaBegin);
      for (size_t i = 0; i < area->CaseTargets.size(); ++i) {
        std::string entryText = "  dd loc_" + PlainHex(area->CaseTargets[i]);
        if (i == 0) entryText = PadToLength(entryText, -31, ' ') + "  ; case jump table";
        lines.push_back({ListingLine::Label, area->AreaBegin + i * static_cast<uintptr_t>(area->CaseEntrySize), entryText, 0});
      }
      if (autoDelimiters) separator(area->AreaEnd + 1);
      continue;
    }
    if (area->AreaBegin == entry || (autoDelimiters && area->CalledFrom)) {
      blank(area->AreaBegin);
      const std::string label = labels[area->AreaBegin] + ":";
      lines.push_back({ListingLine::Label, area->AreaBegin,
                       area->AreaBegin == entry ? PadToLength(label, -31, ' ') + "  ; function entry point" : label, 0});
    }
    for (uintptr_t a = area->AreaBegin; a <= area->AreaEnd;) {
      TInstrInfo in;
      std::string code = InstructionText(a, in);
      if (in.RelTarget && labels.count(in.Target)) {
        const std::string operand = "0x" + PlainHex(in.Target);
        if (code.size() >= operand.size() && code.compare(code.size() - operand.size(), operand.size(), operand) == 0)
          code.replace(code.size() - operand.size(), operand.size(), labels[in.Target]);
      }
      lines.push_back({ListingLine::Code, a, code, LineOf(a)});
      if (autoDelimiters && ((in.Jmp && !in.Conditional) || in.Return)) separator(in.Next);
      if (in.Next <= a) break;
      a = in.Next;
    }
  }
  // No separator at the very end.
  while (!lines.empty() && (lines.back().kind == ListingLine::Blank || lines.back().text.rfind("; ---", 0) == 0)) lines.pop_back();

  // The text, line by line.
  std::vector<std::string> out;
  int previousLine = -1;
  for (const ListingLine& l : lines) {
    const std::string address = FormatHex(l.address, kAddressWidth, '0').substr(1);
    std::string s;
    if (l.kind == ListingLine::Blank) {
      s = address;
    } else if (l.kind == ListingLine::Label) {
      s = address + " " + std::string(width ? static_cast<size_t>(width + 1) : 0, ' ') + l.text;
    } else {
      s = l.text;
      if (l.address == exceptAddr && s.size() > kAddressWidth + 1) s[kAddressWidth + 1] = '>';
      if (width) {
        const std::string column = l.line != previousLine && l.line > 0 ? FormatInt(l.line, width, '0') + " "
                                                                        : std::string(static_cast<size_t>(width + 1), ' ');
        if (s.size() < kAddressWidth + 1) s.resize(kAddressWidth + 1, ' ');
        s.insert(kAddressWidth + 1, column);
        previousLine = l.line;
      }
    }
    out.push_back(std::move(s));
  }

  size_t first = 0, last = out.size();
  bool cutBefore = false, cutAfter = false;
  if (maxLines > 0 && exceptAddr) {
    size_t at = out.size();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == ListingLine::Code && lines[i].address >= exceptAddr) {
        at = i;
        break;
      }
    if (at < out.size()) {
      const auto limit = static_cast<size_t>(maxLines);
      if (at + 1 > limit * 12 / 10) {
        first = at - limit;
        cutBefore = true;
      }
      if (out.size() - at - 1 > limit) {
        last = at + 1 + limit;
        cutAfter = true;
      }
    }
  }
  if (cutBefore) text = "[...]\r\n";
  for (size_t i = first; i < last; ++i) {
    text += out[i];
    if (i + 1 < last || cutAfter) text += "\r\n";
  }
  if (cutAfter) text += "[...]";
  return true;
}
