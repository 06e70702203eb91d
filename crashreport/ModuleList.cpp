/*
 * Answers which loaded module an address belongs to and whether it points into code. The dynamic
 * linker hands each loaded object to AddModule, and Snapshot keeps the finished list behind a
 * mutex. Lookups search that shared list, and ModuleOfAddress renews it once when an address is
 * not found.
 */
#include "crashreport/ModuleList.h"

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// readlink writes no terminating zero, so the text is built from the returned length.
std::string ProgramPath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

int AddModule(dl_phdr_info* info, size_t, void* data) {
  auto* list = static_cast<TDAModule*>(data);
  TModule m;
  m.Handle = info->dlpi_addr;
  m.Path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : std::string();
  if (m.Path.empty()) {
    if (!list->empty()) return 0;  // the vdso and the like have no file
    m.Path = ProgramPath();
  }
  m.FileName = m.Path.substr(m.Path.find_last_of('/') + 1);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    const uintptr_t end = begin + ph.p_memsz;
    // A Begin of 0 means that no segment was seen yet. With a load address of 0x10000, a segment
    // at 0x1000 of size 0x500 spans 0x11000 up to, but not including, 0x11500.
    if (m.Begin == 0 || begin < m.Begin) m.Begin = begin;
    if (end > m.End) m.End = end;
    if (ph.p_flags & PF_X) {
      if (m.CodeBegin == 0 || begin < m.CodeBegin) m.CodeBegin = begin;
      if (end > m.CodeEnd) m.CodeEnd = end;
    }
  }
  if (m.End > m.Begin) list->push_back(std::move(m));
  return 0;
}

std::mutex g_snapshotLock;
std::shared_ptr<const TDAModule> g_snapshot;

// The shared pointer keeps a caller's list alive while another thread replaces g_snapshot.
std::shared_ptr<const TDAModule> Snapshot(bool renew) {
  std::lock_guard<std::mutex> lock(g_snapshotLock);
  if (!g_snapshot || renew) g_snapshot = std::make_shared<const TDAModule>(ListModules());
  return g_snapshot;
}

const TModule* Find(const TDAModule& list, uintptr_t address) {
  for (const TModule& m : list)
    if (address >= m.Begin && address < m.End) return &m;
  return nullptr;
}

}  // namespace

TDAModule ListModules() {
  TDAModule list;
  dl_iterate_phdr(&AddModule, &list);
  return list;
}

bool ModuleOfAddress(uintptr_t address, TModule& module) {
  auto snap = Snapshot(false);
  const TModule* m = Find(*snap, address);
  if (!m) {
    snap = Snapshot(true);
    m = Find(*snap, address);
  }
  if (!m) return false;
  // Copied out, because m points into a list that may be gone once snap is released.
  module = *m;
  return true;
}

bool IsCodeAddress(uintptr_t address) {
  auto snap = Snapshot(false);
  for (const TModule& m : *snap)
    if (address >= m.CodeBegin && address < m.CodeEnd) return true;
  return false;
}

void RefreshModuleList() { Snapshot(true); }
