#pragma once
// One user-visible text in six language slots.
//
// Slot 0 holds the built-in default, slots 1 to 5 the operator's translations (custom languages 1
// to 5, switched on by the settings Language1 to Language5). Every text the server shows a player
// is one TLangVar; the table of all of them is settings/LangVars.h, the ordered list with the
// section header entries settings/LangVarList.h, the translations on disk settings/LanguageDB.h.
//
// Key, label (Desc), note (Help) and the send flag are set once, when the text is made (the table's
// texts at program start, before main), and never change afterwards, so their getters return
// references without locking. The six slots are read on every line a table writes, and changed
// only from the console or the language file: they live in an immutable snapshot that a change
// replaces as a whole, so a read is one atomic load and a later read sees the change at once. A
// replaced snapshot stays until the text goes, since another thread may still be reading it (a
// change that stores what a slot already holds makes none).
#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TLangVar {
 public:
  // Slot 0 := ADefault, slots 1 to 5 empty.
  TLangVar(std::string_view AKey, std::string_view ADefault, std::string_view ADesc, std::string_view AHelp,
           bool ASend);
  // An empty entry; the text table defines its rows this way in one loop at program start.
  TLangVar() = default;
  TLangVar(const TLangVar&) = delete;
  TLangVar& operator=(const TLangVar&) = delete;
  ~TLangVar();

  // The key (capitalised words run together, "AccountBanned"); empty for a section header entry.
  const std::string& Key() const { return FKey; }
  // Console label; for a header entry the section's title.
  const std::string& Desc() const { return FDesc; }
  // Console note (which placeholders the text carries); for a header entry the section's description.
  const std::string& Help() const { return FHelp; }
  // Sent to the player client in the "Language" packet at session start.
  bool Send() const { return FSend; }
  // The compiled-in default, whatever slot 0 holds now.
  const std::string& BuiltIn() const { return FDefault; }
  bool IsHeader() const { return FKey.empty(); }

  // The text for language index i:
  //  - i outside 1 to 5: slot 0 as stored;
  //  - Exact: slot i as stored (may be empty);
  //  - otherwise slot i, unless after trimming characters <= ' ' it is empty (then slot 0) or
  //    exactly "%blank%" (then the empty text).
  std::string Value(int i, bool Exact = false) const;
  // Value(i, Exact) without a copy. The view stays readable as long as the text exists; after a
  // change it still shows the text as it was when read.
  std::string_view View(int i, bool Exact = false) const;
  // Stores v into slot i for 0 <= i <= 5; memory only (TLanguageDB saves slots 1 to 5). Any other
  // i, and any slot of a header entry, is left alone.
  void SetValue(int i, std::string v);
  // Slots 1 to 5 at once (the language file's row of the text), as five SetValue calls.
  void SetTranslations(std::span<const std::string_view, 5> texts);

  // Value(i, false) with "%1%", "%2%", ... filled from values in one pass (FillPlaceholders):
  // a placeholder that appears inside a supplied value stays literal.
  std::string Fill(int i, std::initializer_list<std::string_view> values) const;
  // Fill for a text the client shows as markup (its own line breaks and bold): each value is
  // escaped first (XmlEscape), so a value somebody wrote never becomes markup of its own.
  std::string FillMarkup(int i, std::initializer_list<std::string_view> values) const;
  // The same written over out (its buffer kept): a caller that fills line after line reuses one.
  void FillInto(std::string& out, int i, std::initializer_list<std::string_view> values) const;
  // The same added at the end of out: lines filled one after another into one buffer.
  void AppendFill(std::string& out, int i, std::initializer_list<std::string_view> values) const;
  // Whether Value(i, false) is slot 0's text (slot i unset, blank, or the same text): a text
  // filled for slot 0 then serves slot i as well.
  bool SameAsSlot0(int i) const;

  // Back to the state of a fresh start: slot 0 the built-in default, slots 1 to 5 empty.
  void Reset();

  // Gives an empty entry its fixed fields, as the constructor does. Only the text table calls it,
  // once per entry, before anything reads the texts.
  void Define(std::string_view AKey, std::string_view ADefault, std::string_view ADesc, std::string_view AHelp,
              bool ASend);

 private:
  std::string FKey;
  std::string FDefault;
  std::string FDesc;
  std::string FHelp;
  bool FSend = false;
  // A shown text cut at its placeholders once, so a fill appends segments without scanning, written
  // as one block: the number of segments (uint32), the size of all their bytes (uint32: with the
  // values' sizes, the room a fill needs at most), each segment's size (uint16) and what it is (uint8:
  // k for the first "%k+1%" of the text, kPlain for a run of plain text, one unused byte), then the
  // segments' bytes in order (a placeholder's own kept for a fill that gives no value for it).
  struct SegmentCode {
    uint16_t size;
    uint8_t k;
    uint8_t unused;
  };
  static_assert(sizeof(SegmentCode) == 4);
  static constexpr uint8_t kPlain = 0xFF;
  static constexpr size_t kHeadSize = 80;
  // The six slots as stored, with what each shows worked out once (Value without Exact, SameAsSlot0
  // and the blocks). Never changed after it is published; the one before it hangs from `older`.
  // What a fill reads comes first: the blocks' addresses, then slot 0's block when it fits (two
  // cache lines for most texts).
  struct alignas(64) Slots {
    // Slot i's block, in head or codes; null when the text has placeholders that overlap
    // ("%1%2%"), which only the full scan fills right, or a segment too long for its size.
    std::array<const char*, 6> code{};
    alignas(8) std::array<char, kHeadSize> head{};
    std::string codes;  // the blocks that are not in head, each at a multiple of 4
    std::array<std::string, 6> stored;
    std::array<std::string_view, 6> shown;  // views into stored (or empty)
    std::array<bool, 6> sameAsSlot0{};
    const Slots* older = nullptr;
  };
  // Adds slot i's text, filled, at the end of out.
  void FillSlot(std::string& out, int i, std::initializer_list<std::string_view> values) const;
  // Publishes a snapshot made from stored (under the writers' mutex); unchanged slots make none.
  void Publish(const std::array<std::string, 6>& stored);
  const Slots& Current() const;
  std::atomic<const Slots*> FSlots{nullptr};  // null until the text is defined: every slot empty
};

// Whether any text holds a translation (a slot 1 to 5 that is not blank). While none does, every
// Value(i) is slot 0's, so a text built for slot 0 serves every language slot: the tables build
// each line once instead of six times.
bool LanguageSlotsInUse();

// How many times any text changed (a slot stored with another text, a reset, a definition) since
// the program started: a line built from texts and kept is built again once this moved on.
uint64_t LanguageTextChanges();

// Replaces the first occurrence of each placeholder "%1%" to "%9%" by values[0] to values[8], in
// one left-to-right pass over text: the inserted values are never scanned again, so a player's name
// holding "%2%" stays as written. A placeholder without a supplied value, and every later occurrence
// of one already filled, is left as it stands.
std::string FillPlaceholders(std::string_view text, std::span<const std::string_view> values);
// The same written over out (cleared first, its buffer kept).
void FillPlaceholdersInto(std::string& out, std::string_view text, std::span<const std::string_view> values);
// The same added at the end of out.
void AppendPlaceholders(std::string& out, std::string_view text, std::span<const std::string_view> values);
inline std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values) {
  return FillPlaceholders(text, std::span<const std::string_view>(values.begin(), values.size()));
}
