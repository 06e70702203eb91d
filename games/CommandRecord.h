#pragma once
// The command record: the one way into a table's or a tournament's thread.
//   "Command=" + name, then "|" + key + "=" + value for each field.
//
// Producers (sessions, console, API) build records with CommandRecord, which refuses a value that
// could change the record's shape or meaning: no "|", CR or LF in any value, numbers that are
// numbers, Yes/No that is "Yes" or "No", names from their known sets, bounded lengths. A refused
// field makes the whole record refused (Text() is then empty and nothing must be queued).
//
// The table thread reads a record with ParsedCommand, which refuses a record that repeats a key
// (any letter case), holds a field without "=" or a key that is not a plain word: such a record can
// only come from a value that smuggled a separator in, and is dropped whole.
//
// A producer in the process (the test bots, the sessions) may hand a table the CommandRecord's
// ParsedCommand (ParsedCommand(record)): the record already split where CommandRecord wrote its
// fields, the same as parsing its text would give, without reading the text again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "games/CommandOrigin.h"

// Where the fields of a record lie in its text (not views: the text may move with its object). A
// record has a handful of fields: they live here, and only a longer record takes the heap.
class CommandFields {
 public:
  struct Field {
    uint32_t key = 0, keySize = 0, value = 0, valueSize = 0;
  };
  size_t Count() const { return count_; }
  const Field& At(size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
  void Push(const Field& f);
  void Clear();
  // Keeps the first n fields (n <= Count()).
  void Truncate(size_t n);
  // Exchanges the fields with other's, touching only the places in use.
  void Swap(CommandFields& other) noexcept;
  // Takes other's fields, copying only the places in use (a queue's slot refilled per record).
  void CopyFrom(const CommandFields& other);

 private:
  static constexpr size_t kInline = 8;
  std::array<Field, kInline> inline_{};
  std::vector<Field> more_;
  size_t count_ = 0;
};

class CommandRecord {
 public:
  // Longest value of a text field and of the whole record.
  static constexpr size_t kMaxValueBytes = 256;
  static constexpr size_t kMaxRecordBytes = 2048;

  explicit CommandRecord(std::string_view command);

  // A free text (a player name, an address, a button): at most kMaxValueBytes, no "|", CR, LF or
  // other control character.
  CommandRecord& Text(std::string_view key, std::string_view value);
  // A whole number written as decimal digits with an optional "-"; the value is checked, then
  // written in its plain form.
  CommandRecord& Int(std::string_view key, std::string_view value);
  CommandRecord& Int(std::string_view key, long long value);
  // A money text ("12", "12.5", "12.50"): digits with an optional fraction of one to four digits.
  CommandRecord& Money(std::string_view key, std::string_view value);
  // "Yes" or "No" (a client's "yes", "true" and "1" are read as Yes, "no", "false" and "0" as No).
  CommandRecord& YesNo(std::string_view key, std::string_view value);
  CommandRecord& YesNo(std::string_view key, const char* value) { return YesNo(key, std::string_view(value)); }
  CommandRecord& YesNo(std::string_view key, bool value);
  // One of the given names, compared without regard to case and written in the set's spelling.
  CommandRecord& OneOf(std::string_view key, std::string_view value, std::initializer_list<std::string_view> names);

  // Keeps the command and the first n - 1 fields given, dropping the rest (a refusal among them
  // too), so that a producer can keep a checked head and refill the fields after it for each
  // record without checking the head again. A record that was refused before its n-th field stays
  // refused.
  CommandRecord& Keep(size_t n);

  bool Ok() const { return ok_; }
  // The record; empty when a field was refused.
  std::string Text() const;
  // Why it was refused (for the producer's log line); empty when Ok.
  const std::string& Refusal() const { return refusal_; }

 private:
  void Append(std::string_view key, std::string_view value);
  void Refuse(std::string_view key, std::string why);

  friend class ParsedCommand;
  std::string text_;
  CommandFields fields_;
  bool ok_ = true;
  std::string refusal_;
};

class ParsedCommand {
 public:
  // An empty record (not Ok): a place to move a command into.
  ParsedCommand() = default;
  // Parses the record; Ok() is false for a record that is refused (see above) or empty.
  explicit ParsedCommand(std::string_view record);
  // The same, taking the record's text over (the table thread parses each record it pulls once).
  explicit ParsedCommand(std::string&& record);
  explicit ParsedCommand(const char* record) : ParsedCommand(std::string_view(record)) {}
  // The record a CommandRecord wrote, split where it wrote its fields: equal to parsing its Text().
  // A refused CommandRecord gives a command that is not Ok, with the record's refusal.
  explicit ParsedCommand(const CommandRecord& record);
  explicit ParsedCommand(CommandRecord&& record);
  // The same as ParsedCommand(record) into this object, its text's block kept (a queue's slot
  // refilled for each record).
  void Assign(const CommandRecord& record);
  ParsedCommand(const ParsedCommand&) = default;
  ParsedCommand& operator=(const ParsedCommand&) = default;
  ParsedCommand(ParsedCommand&&) = default;
  ParsedCommand& operator=(ParsedCommand&&) = default;
  // Exchanges the two commands (a queue's slot and the command taken from it), the texts' blocks
  // going with them; cheaper than std::swap's three moves.
  void Swap(ParsedCommand& other) noexcept;

  bool Ok() const { return ok_; }
  const std::string& Refusal() const { return refusal_; }
  // Who queued it (nobody unless set; Assign makes it nobody's again).
  const CommandOrigin& Origin() const { return origin_; }
  void SetOrigin(CommandOrigin origin) { origin_ = std::move(origin); }
  // The "Command" value.
  std::string Command() const { return Value("Command"); }
  // The value of the key (any letter case); empty when missing.
  std::string Value(std::string_view key) const { return std::string(View(key)); }
  // The same without a copy: good while this object lives.
  std::string_view View(std::string_view key) const;
  // View(key) for a key that the producers write as the index-th field (0 is "Command"): one
  // comparison when it is there, else the search. Keys are unique, so the answer is View's.
  [[gnu::always_inline]] std::string_view ViewAt(size_t index, std::string_view key) const {
    // Inline with the caller's literal key: a record spelt as the producers write it (nearly
    // every one) is answered by one compare of the bytes, of a length known where it is called.
    if (ok_ && index < fields_.Count()) {
      const Field& f = fields_.At(index);
      // memcmp of the literal's length (expanded in place); a view's == is a call to compare.
      if (f.keySize == key.size() && std::memcmp(record_.data() + f.key, key.data(), key.size()) == 0)
        return std::string_view(record_.data() + f.value, f.valueSize);
    }
    return ViewAtFolded(index, key);
  }
  bool Has(std::string_view key) const;
  // The record's text (as queued, or as CommandRecord wrote it).
  const std::string& Record() const { return record_; }

 private:
  using Field = CommandFields::Field;
  void Parse();
  int Find(std::string_view key) const;
  // ViewAt for a key spelt otherwise than the producers write it (any letter case).
  std::string_view ViewAtFolded(size_t index, std::string_view key) const;
  std::string_view Key(const Field& f) const { return std::string_view(record_).substr(f.key, f.keySize); }

  std::string record_;
  CommandFields fields_;
  bool ok_ = false;
  std::string refusal_;
  CommandOrigin origin_;
};

// A plain word of ASCII letters and digits, 1 to 32 characters: the form of command names and keys.
bool IsCommandWord(std::string_view text);
