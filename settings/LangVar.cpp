#include "settings/LangVar.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/TextHelpers.h"
#include "base/XmlText.h"

namespace {

bool IsSlot(int i) { return i >= 0 && i <= 5; }

// Slots 1 to 5 of all texts that are not blank (changed under g_writers).
std::atomic<int> g_slotsInUse{0};

// Snapshots published by any text (changed under g_writers).
std::atomic<uint64_t> g_textChanges{0};

// Changes of every text, one at a time: they are rare, and a text needs no mutex of its own.
std::mutex g_writers;

int InUse(const std::string& v) { return TrimView(v).empty() ? 0 : 1; }

// The text a slot shows (Value without Exact).
std::string_view ShownValue(const std::array<std::string, 6>& values, int i) {
  if (i < 1 || i > 5) return values[0];
  const std::string& v = values[static_cast<size_t>(i)];
  const std::string_view t = TrimView(v);
  if (t.empty()) return values[0];
  if (t == "%blank%") return {};
  return v;
}

// Whether slot i (1 to 5) shows slot 0's text.
bool ShowsSlot0(const std::array<std::string, 6>& values, int i) {
  const std::string& v = values[static_cast<size_t>(i)];
  bool blank = true;
  for (char c : v)
    if (static_cast<unsigned char>(c) > ' ') {
      blank = false;
      break;
    }
  // "%blank%" in slot i means the empty text, whatever slot 0 holds.
  return blank || (v == values[0] && v.find("%blank%") == std::string::npos);
}

// The first and last sizeof(Word) bytes of n (at least that many): both ends in two overlapping moves.
template <typename Word>
inline void CopyEnds(char* to, const char* from, size_t n) {
  Word head, tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

// Copies a segment of a line: most are a few bytes, copied with two overlapping moves instead of a
// call.
inline void CopySegment(char* to, const char* from, size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    CopyEnds<uint64_t>(to, from, n);
  } else if (n >= 4) {
    CopyEnds<uint32_t>(to, from, n);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

bool IsPlaceholderAt(std::string_view text, size_t p) {
  return p + 2 < text.size() && text[p] == '%' && text[p + 1] >= '1' && text[p + 1] <= '9' && text[p + 2] == '%';
}

}  // namespace

// Cuts text into segments as FillPlaceholdersInto reads it: each placeholder's first occurrence is
// filled, later ones stay as written. False (nothing added) when one placeholder's closing "%"
// opens another: whether that one is read then depends on the values given.
struct TextSegment {
  std::string_view text;
  int k;  // -1 for plain text
};
static bool CutAtPlaceholders(std::string_view text, std::vector<TextSegment>& segments) {
  for (size_t p = 0; p + 4 < text.size(); ++p)
    if (IsPlaceholderAt(text, p) && IsPlaceholderAt(text, p + 2)) return false;
  bool seen[9] = {};
  size_t run = 0;  // start of the plain run not yet added
  for (size_t p = text.find('%'); p != std::string_view::npos; p = text.find('%', p + 1)) {
    if (!IsPlaceholderAt(text, p)) continue;
    const int k = text[p + 1] - '1';
    if (seen[k]) continue;  // a repeat is plain text
    seen[k] = true;
    if (p > run) segments.push_back({text.substr(run, p - run), -1});
    segments.push_back({text.substr(p, 3), k});
    run = p + 3;
    p += 2;
  }
  if (run < text.size()) segments.push_back({text.substr(run), -1});
  return true;
}

TLangVar::TLangVar(std::string_view AKey, std::string_view ADefault, std::string_view ADesc, std::string_view AHelp,
                   bool ASend) {
  Define(AKey, ADefault, ADesc, AHelp, ASend);
}

TLangVar::~TLangVar() {
  const Slots* s = FSlots.load(std::memory_order_relaxed);
  while (s != nullptr) {
    const Slots* older = s->older;
    delete s;
    s = older;
  }
}

void TLangVar::Publish(const std::array<std::string, 6>& stored) {
  const Slots* old = FSlots.load(std::memory_order_relaxed);
  if (old != nullptr && old->stored == stored) return;
  auto* s = new Slots;
  s->stored = stored;
  for (int i = 0; i <= 5; ++i) {
    const size_t k = static_cast<size_t>(i);
    s->shown[k] = ShownValue(s->stored, i);
    s->sameAsSlot0[k] = i == 0 || ShowsSlot0(s->stored, i);
    if (i >= 1) g_slotsInUse.fetch_add(InUse(s->stored[k]) - (old != nullptr ? InUse(old->stored[k]) : 0));
  }
  // Each slot's block, made apart first: where it goes is known once all are made.
  std::array<std::string, 6> blocks;
  std::array<bool, 6> cut{};
  std::vector<TextSegment> segments;
  for (size_t k = 0; k < 6; ++k) {
    segments.clear();
    if (!CutAtPlaceholders(s->shown[k], segments)) continue;
    bool fits = true;
    for (const TextSegment& p : segments) fits = fits && p.text.size() <= UINT16_MAX;
    if (!fits) continue;
    std::string& block = blocks[k];
    const uint32_t count = static_cast<uint32_t>(segments.size());
    uint32_t bytes = 0;
    for (const TextSegment& p : segments) bytes += static_cast<uint32_t>(p.text.size());
    block.append(reinterpret_cast<const char*>(&count), sizeof count);
    block.append(reinterpret_cast<const char*>(&bytes), sizeof bytes);
    for (const TextSegment& p : segments) {
      const SegmentCode code{static_cast<uint16_t>(p.text.size()), p.k < 0 ? kPlain : static_cast<uint8_t>(p.k), 0};
      block.append(reinterpret_cast<const char*>(&code), sizeof code);
    }
    for (const TextSegment& p : segments) block.append(p.text);
    block.resize((block.size() + 3) / 4 * 4, '\0');
    cut[k] = true;
  }
  // A slot that shows slot 0's text shares its block.
  auto sharesSlot0 = [&](size_t k) {
    return k > 0 && s->shown[k].data() == s->shown[0].data() && s->shown[k].size() == s->shown[0].size();
  };
  const bool inHead = cut[0] && blocks[0].size() <= kHeadSize;
  if (inHead) std::memcpy(s->head.data(), blocks[0].data(), blocks[0].size());
  std::array<size_t, 6> at{};
  for (size_t k = inHead ? 1 : 0; k < 6; ++k) {
    if (!cut[k] || sharesSlot0(k)) continue;
    at[k] = s->codes.size();
    s->codes += blocks[k];
  }
  for (size_t k = 0; k < 6; ++k) {
    const size_t from = sharesSlot0(k) ? 0 : k;
    if (!cut[from]) continue;
    s->code[k] = from == 0 && inHead ? s->head.data() : s->codes.data() + at[from];
  }
  s->older = old;
  FSlots.store(s, std::memory_order_release);
  g_textChanges.fetch_add(1, std::memory_order_release);
}

const TLangVar::Slots& TLangVar::Current() const {
  if (const Slots* s = FSlots.load(std::memory_order_acquire)) return *s;
  // A text not defined yet: every slot empty (which is slot 0's text).
  static const Slots kEmpty = [] {
    Slots e;
    e.sameAsSlot0.fill(true);
    return e;
  }();
  return kEmpty;
}

void TLangVar::Define(std::string_view AKey, std::string_view ADefault, std::string_view ADesc, std::string_view AHelp,
                      bool ASend) {
  std::lock_guard lock(g_writers);
  FKey = AKey;
  FDefault = ADefault;
  FDesc = ADesc;
  FHelp = AHelp;
  FSend = ASend;
  Publish({FDefault, "", "", "", "", ""});
}

bool LanguageSlotsInUse() { return g_slotsInUse.load(std::memory_order_relaxed) > 0; }

uint64_t LanguageTextChanges() { return g_textChanges.load(std::memory_order_acquire); }

std::string_view TLangVar::View(int i, bool Exact) const {
  const Slots& s = Current();
  if (i < 1 || i > 5) return s.stored[0];
  return Exact ? std::string_view(s.stored[static_cast<size_t>(i)]) : s.shown[static_cast<size_t>(i)];
}

std::string TLangVar::Value(int i, bool Exact) const { return std::string(View(i, Exact)); }

void TLangVar::SetValue(int i, std::string v) {
  if (!IsSlot(i) || IsHeader()) return;
  std::lock_guard lock(g_writers);
  std::array<std::string, 6> stored = Current().stored;
  stored[static_cast<size_t>(i)] = std::move(v);
  Publish(stored);
}

void TLangVar::SetTranslations(std::span<const std::string_view, 5> texts) {
  if (IsHeader()) return;
  std::lock_guard lock(g_writers);
  std::array<std::string, 6> stored = Current().stored;
  for (size_t k = 1; k <= 5; ++k) stored[k] = texts[k - 1];
  Publish(stored);
}

void TLangVar::FillSlot(std::string& out, int i, std::initializer_list<std::string_view> values) const {
  // A defined text (every one a table fills) without the call Current() is.
  const Slots* const published = FSlots.load(std::memory_order_acquire);
  const Slots& s = published != nullptr ? *published : Current();
  const size_t slot = i < 1 || i > 5 ? 0 : static_cast<size_t>(i);
  const char* const code = s.code[slot];
  const std::string_view* const given = values.begin();
  if (code == nullptr) {
    AppendPlaceholders(out, s.shown[slot], std::span<const std::string_view>(given, values.size()));
    return;
  }
  // Only "%1%" to "%9%" are read: kPlain is never below n.
  const size_t n = values.size() < 9 ? values.size() : 9;
  uint32_t count, own;
  std::memcpy(&count, code, sizeof count);
  std::memcpy(&own, code + sizeof count, sizeof own);
  const char* const first = code + sizeof count + sizeof own;
  const char* const end = first + count * sizeof(SegmentCode);
  auto segment = [](const char* at) {
    SegmentCode p;
    std::memcpy(&p, at, sizeof p);
    return p;
  };
  // Room for the longest the line can be (every segment's own bytes and every value: a value
  // fills one placeholder at most), then each segment copied into place and out cut to what was
  // written: one growth of out, and no append's checks a segment.
  size_t room = own;
  for (size_t k = 0; k < n; ++k) room += given[k].size();
  const size_t at = out.size();
  out.resize(at + room);
  char* const start = out.data();
  char* to = start + at;
  const char* bytes = end;
  for (const char* c = first; c != end; c += sizeof(SegmentCode)) {
    const SegmentCode p = segment(c);
    if (p.k < n) {
      CopySegment(to, given[p.k].data(), given[p.k].size());
      to += given[p.k].size();
    } else {
      CopySegment(to, bytes, p.size);
      to += p.size;
    }
    bytes += p.size;
  }
  out.resize(static_cast<size_t>(to - start));
}

std::string TLangVar::Fill(int i, std::initializer_list<std::string_view> values) const {
  // Filled from the text in place: a history line or a message is made without a copy of it first.
  std::string out;
  FillSlot(out, i, values);
  return out;
}

std::string TLangVar::FillMarkup(int i, std::initializer_list<std::string_view> values) const {
  std::vector<std::string> escaped;
  escaped.reserve(values.size());
  for (std::string_view v : values) escaped.push_back(XmlEscape(v));
  std::vector<std::string_view> views(escaped.begin(), escaped.end());
  return FillPlaceholders(View(i, false), std::span<const std::string_view>(views));
}

void TLangVar::FillInto(std::string& out, int i, std::initializer_list<std::string_view> values) const {
  out.clear();
  FillSlot(out, i, values);
}

void TLangVar::AppendFill(std::string& out, int i, std::initializer_list<std::string_view> values) const {
  FillSlot(out, i, values);
}

bool TLangVar::SameAsSlot0(int i) const {
  if (i < 1 || i > 5) return true;
  return Current().sameAsSlot0[static_cast<size_t>(i)];
}

void TLangVar::Reset() {
  std::lock_guard lock(g_writers);
  Publish({FDefault, "", "", "", "", ""});
}

void FillPlaceholdersInto(std::string& out, std::string_view text, std::span<const std::string_view> values) {
  out.clear();
  AppendPlaceholders(out, text, values);
}

void AppendPlaceholders(std::string& out, std::string_view text, std::span<const std::string_view> values) {
  const size_t n = values.size() < 9 ? values.size() : 9;
  size_t extra = 0;
  for (std::string_view v : values) extra += v.size();
  out.reserve(out.size() + text.size() + extra);
  bool filled[9] = {};
  size_t i = 0;
  while (i < text.size()) {
    // The plain run up to the next "%" in one segment.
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
