/*
 * Turns resolved stack frames into the report's call-stack text. ComposeStackText first picks the
 * frames to show, then measures the columns over that selection, and only then writes lines, since
 * padding needs the widest entry. The same pass over the frames fills the items and folds each
 * frame into the checksums, so text, items and checksums cover the same selection. A last search
 * picks the function to disassemble. FormatStackAddr looks up symbols for one address itself, and
 * PhaseErrorText builds on it.
 */
#include "crashreport/StackText.h"

#include <cinttypes>
#include <cstdio>

#include "crashreport/Compression.h"
#include "crashreport/TMapFile.h"

namespace {

std::string HexText(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%" PRIx64, v);
  return buf;
}

// Lower case as the checksums take it: A to Z only (and the three umlauts of the original
// code page, which UTF-8 names carry as two bytes and are left alone here).
uint32_t CrcOfName(uint32_t crc, const std::string& name) {
  // Each byte goes in as two, the second zero, so "Ab" feeds 61 00 62 00.
  for (char c : name) {
    const unsigned char lower = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : static_cast<unsigned char>(c);
    const unsigned char unit[2] = {lower, 0};  // as UTF-16 code units
    crc = Crc32Raw(crc, unit, 2);
  }
  return crc;
}

std::string Pad(std::string s, size_t width, bool right) {
  // Text already at the width is returned whole, never cut.
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

}  // namespace

std::string AddressText(uintptr_t address) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016" PRIxPTR, address);
  return buf;
}

StackTextResult ComposeStackText(const std::vector<FinalOutput>& frames, const StackTextOptions& options) {
  StackTextResult result;
  // Points into frames, so it is valid only while that vector stays unchanged.
  std::vector<const FinalOutput*> shown;
  const FinalOutput* previous = nullptr;
  for (const FinalOutput& f : frames) {
    // Remarks bypass the filter and leave previous alone, so duplicates are still detected across
    // them.
    if (!f.Remark.empty()) {
      shown.push_back(&f);
      continue;
    }
    const bool visible = f.Top || f.Creator || (!f.PublicName.empty() && (f.Line > 0 || !options.hideUglyItems));
    if (!visible) continue;
    // A frame of another stack frame at the address just printed says nothing new.
    if (!f.Top && !f.Creator && previous && f.Addr == previous->Addr && f.Physical != previous->Physical) continue;
    shown.push_back(&f);
    // Only shown frames become previous. Inlined frames share Physical with the function they
    // stand in, so they survive the duplicate test at the same address.
    previous = &f;
  }
  // The offset in the function, "0" without a function start.
  auto relHex = [&](const FinalOutput& f) -> std::string {
    // For example, Addr 0x401234 with PublicAddr 0x401200 gives "34".
    return f.PublicAddr > 0 && f.PublicAddr <= f.Addr ? HexText(f.Addr - f.PublicAddr) : std::string("0");
  };
  // The line of the code, and its distance from the line of the function's name.
  auto relative = [&](const FinalOutput& f) { return options.showRelativeLines && f.PublicLine > 0 && f.Line > 0; };
  // Blank unless a distance can be given too; relLineText then carries the plain line number
  // instead.
  auto lineText = [&](const FinalOutput& f) -> std::string {
    return relative(f) ? std::to_string(f.Line) : std::string();
  };
  auto relLineText = [&](const FinalOutput& f) -> std::string {
    if (!relative(f)) return f.Line > 0 ? std::to_string(f.Line) : std::string();
    const int d = f.Line - f.PublicLine;
    return (d < 0 ? "-" : "+") + std::to_string(d < 0 ? -d : d);
  };
  // Each width includes its separating blank, and wRel the "+" as well. A line column that stays
  // at 1 had no text in any frame and is dropped below.
  size_t wRel = 0, wModule = 0, wUnit = 0, wLine = 0, wRelLine = 0;
  for (const FinalOutput* f : shown) {
    if (!f->Remark.empty()) continue;
    wRel = std::max(wRel, relHex(*f).size() + 2);
    wModule = std::max(wModule, f->ModuleName.size() + 1);
    wUnit = std::max(wUnit, f->UnitName.size() + 1);
    wLine = std::max(wLine, lineText(*f).size() + 1);
    wRelLine = std::max(wRelLine, relLineText(*f).size() + 1);
  }
  for (const FinalOutput* f : shown) {
    if (!f->Remark.empty()) {
      if (!result.Text.empty()) result.Text += "\r\n";
      result.Text += f->Remark;
      continue;
    }
    std::string line = AddressText(f->Addr) + " ";
    if (options.showRelativeAddrs) {
      const std::string hex = relHex(*f);
      // Offsets are zero-filled to the longest one: with "1a0" as the longest, wRel is 5 and "34"
      // becomes "+034 ".
      line.append("+").append(wRel - 2 - hex.size(), '0').append(hex).append(" ");
    }
    line += Pad(f->ModuleName, wModule, false) + Pad(f->UnitName, wUnit, false);
    if (wLine > 1) line += Pad(lineText(*f), wLine - 1, true) + " ";
    if (wRelLine > 1) line += Pad(relLineText(*f), wRelLine - 1, true) + " ";
    line += f->PublicName;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!result.Text.empty()) result.Text += "\r\n";
    // Taken after the line break is added, so it is the index of the first character of the first
    // creator line.
    if (f->Creator && result.CreatorAt == std::string::npos) result.CreatorAt = result.Text.size();
    result.Text += line;

    TStackItem item;
    item.Addr = f->Addr;
    item.relAddr = f->PublicAddr > 0 && f->PublicAddr < f->Addr ? static_cast<uint32_t>(f->Addr - f->PublicAddr) : 0;
    item.ModuleName = f->ModuleName;
    item.UnitName = f->UnitName;
    // Mirrors the two text columns: without a usable function line, Line is 0 and relLine holds
    // the plain line number.
    item.Line = relative(*f) ? f->Line : 0;
    item.relLine = relative(*f) ? f->Line - f->PublicLine : std::max(f->Line, 0);
    item.FunctionName = f->PublicName;
    result.Items.push_back(item);

    // The checksums do not change with the load address: a frame with a function is counted by
    // its offset and names, one without by its offset in its module.
    uint32_t v;
    if (f->PublicAddr && f->PublicAddr <= f->Addr && !f->ModuleName.empty() && !f->PublicName.empty()) {
      // The offset serves as the starting value of the CRC, and the names are then run through it.
      v = static_cast<uint32_t>(f->Addr - f->PublicAddr);
      v = CrcOfName(v, f->ModuleName);
      if (!f->UnitName.empty()) v = CrcOfName(v, f->UnitName);
      v = CrcOfName(v, f->PublicName);
    } else if (f->ModuleBase && f->ModuleBase <= f->Addr) {
      v = CrcOfName(static_cast<uint32_t>(f->Addr - f->ModuleBase), f->ModuleName);
    } else {
      v = static_cast<uint32_t>(f->Addr);
    }
    // The item was pushed above, so a size of 1 means the first real frame, even after a remark.
    // Crc1 stays with that frame, while Crc2 goes on to take in each later one.
    if (result.Items.size() == 1) {
      result.Crc1 = result.Crc2 = v;
      result.HasLines = f->Line > 0;
    } else {
      result.Crc2 = Crc32Raw(result.Crc2, &v, 4);
      if (f->Line > 0) result.HasLines = true;
    }
  }
  // The function to disassemble: a real one (not an inlined copy), preferably with lines.
  for (const FinalOutput* f : shown)
    if (f->PublicAddr && !f->Inlined && f->Line > 0) {
      result.FuncAddr = f->PublicAddr;
      result.FuncItemAddr = f->Addr;
      break;
    }
  // Without any line information, the innermost function that is not inlined is taken.
  if (!result.FuncAddr)
    for (const FinalOutput* f : shown)
      if (f->PublicAddr && !f->Inlined) {
        result.FuncAddr = f->PublicAddr;
        result.FuncItemAddr = f->Addr;
        break;
      }
  return result;
}

std::string FormatStackAddr(uintptr_t address, bool showRelativeAddr, bool showRelativeLine) {
  std::string text = AddressText(address);
  ModuleSymbols s;
  bool have = false;
  // An exception from the symbol lookup counts as no symbols, so the address itself is still
  // reported.
  try {
    have = ModuleSymbolsOf(address, s) && !s.FunctionName.empty();
  } catch (...) {
    have = false;
  }
  if (!have) return text + (showRelativeAddr ? " +0 ???" : " ???");
  if (showRelativeAddr)
    text.append(" +").append(HexText(s.FunctionStart && s.FunctionStart <= address ? address - s.FunctionStart : 0));
  text.append(" ").append(s.ModuleName).append(" ").append(s.Unit).append(" ");
  if (s.Line > 0) text.append(std::to_string(s.Line)).append(" ");
  if (showRelativeLine && s.Line > 0) {
    const int d = s.Line - s.FunctionLine;
    text.append(d < 0 ? "-" : "+").append(std::to_string(d < 0 ? -d : d)).append(" ");
  }
  return text + s.FunctionName;
}

std::string PhaseErrorText(const std::string& phase, uintptr_t exceptionAddress, bool showRelativeAddr,
                           bool showRelativeLine) {
  std::string text = ">> internal error in " + phase;
  if (exceptionAddress)
    text += "\r\n>> original exception location: \r\n" + FormatStackAddr(exceptionAddress, showRelativeAddr, showRelativeLine);
  return text;
}
