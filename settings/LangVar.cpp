#include "settings/LangVar.h"

#include <atomic>
#include <mutex>

#include "base/TextHelpers.h"

namespace {

bool IsSlot(int i) { return i >= 0 && i <= 5; }

// Slots 1 to 5 of all texts that are not blank (changed under the text's own lock).
std::atomic<int> g_slotsInUse{0};

int InUse(const std::string& v) { return Trim(v).empty() ? 0 : 1; }

}  // namespace

TLangVar::TLangVar(std::string_view AKey, std::string_view ADefault, std::string_view ADesc, std::string_view AHelp,
                   bool ASend) {
  Define(AKey, ADefault, ADesc, AHelp, ASend);
}

void TLangVar::Define(std::string_view AKey, std::string_view ADefault, std::string_view ADesc, std::string_view AHelp,
                      bool ASend) {
  std::unique_lock lock(FLock);
  FKey = AKey;
  FDefault = ADefault;
  FDesc = ADesc;
  FHelp = AHelp;
  FSend = ASend;
  FValue[0] = FDefault;
  for (int i = 1; i <= 5; ++i) {
    g_slotsInUse.fetch_sub(InUse(FValue[i]));
    FValue[i].clear();
  }
}

bool LanguageSlotsInUse() { return g_slotsInUse.load(std::memory_order_relaxed) > 0; }

namespace {

// The text a slot shows (Value without Exact), read in place under the caller's lock.
std::string_view ShownValue(const std::array<std::string, 6>& values, int i) {
  if (i < 1 || i > 5) return values[0];
  const std::string& v = values[static_cast<size_t>(i)];
  const std::string_view t = TrimView(v);
  if (t.empty()) return values[0];
  if (t == "%blank%") return {};
  return v;
}

}  // namespace

std::string TLangVar::Value(int i, bool Exact) const {
  std::shared_lock lock(FLock);
  if (Exact && i >= 1 && i <= 5) return FValue[i];
  return std::string(ShownValue(FValue, i));
}

void TLangVar::SetValue(int i, std::string v) {
  if (!IsSlot(i) || IsHeader()) return;
  std::unique_lock lock(FLock);
  if (i >= 1) g_slotsInUse.fetch_add(InUse(v) - InUse(FValue[i]));
  FValue[i] = std::move(v);
}

std::string TLangVar::Fill(int i, std::initializer_list<std::string_view> values) const {
  // Filled from the text in place: a history line or a message is made without a copy of it first.
  std::shared_lock lock(FLock);
  return FillPlaceholders(ShownValue(FValue, i), values);
}

void TLangVar::FillInto(std::string& out, int i, std::initializer_list<std::string_view> values) const {
  std::shared_lock lock(FLock);
  FillPlaceholdersInto(out, ShownValue(FValue, i), std::span<const std::string_view>(values.begin(), values.size()));
}

bool TLangVar::SameAsSlot0(int i) const {
  std::shared_lock lock(FLock);
  if (i < 1 || i > 5) return true;
  const std::string& v = FValue[i];
  bool blank = true;
  for (char c : v)
    if (static_cast<unsigned char>(c) > ' ') {
      blank = false;
      break;
    }
  // "%blank%" in slot i means the empty text, whatever slot 0 holds.
  return blank || (v == FValue[0] && v.find("%blank%") == std::string::npos);
}

void TLangVar::Reset() {
  std::unique_lock lock(FLock);
  FValue[0] = FDefault;
  for (int i = 1; i <= 5; ++i) {
    g_slotsInUse.fetch_sub(InUse(FValue[i]));
    FValue[i].clear();
  }
}

void FillPlaceholdersInto(std::string& out, std::string_view text, std::span<const std::string_view> values) {
  const size_t n = values.size() < 9 ? values.size() : 9;
  size_t extra = 0;
  for (std::string_view v : values) extra += v.size();
  out.clear();
  out.reserve(text.size() + extra);
  bool filled[9] = {};
  size_t i = 0;
  while (i < text.size()) {
    // The plain run up to the next "%" in one piece.
    size_t pct = text.find('%', i);
    if (pct == std::string_view::npos) pct = text.size();
    out.append(text.data() + i, pct - i);
    i = pct;
    if (i >= text.size()) break;
    if (i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '%') {
      const size_t k = static_cast<size_t>(text[i + 1] - '1');
      if (k < n && !filled[k]) {
        out.append(values[k]);
        filled[k] = true;
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
}

std::string FillPlaceholders(std::string_view text, std::span<const std::string_view> values) {
  std::string out;
  FillPlaceholdersInto(out, text, values);
  return out;
}
