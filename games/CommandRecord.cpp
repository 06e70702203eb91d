/*
 * Writes and reads a command as one line of key=value fields joined by "|", keeping next to the
 * text a table of offsets that says where each key and value lies. The builder checks and appends
 * one field at a time; its first refusal sticks and turns later appends into no-ops until Keep
 * cuts back to a good head. The reader gets the same table either by scanning a text or by taking
 * over the builder's, and its lookups go through that table. Text and table must change together,
 * since the offsets mean nothing against any other text.
 */
#include "games/CommandRecord.h"

#include <algorithm>

#include "base/TextHelpers.h"
#include "base/UnicodeText.h"

namespace {

// A "|" or a control character (CR and LF among them), in one pass.
bool HasSeparator(std::string_view text) {
  // Unsigned matters: where char is signed, the bytes of non-ASCII UTF-8 would be negative, fall
  // below 0x20 and be refused.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F || c == '|') return true;
  return false;
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool IsCommandWord(std::string_view text) {
  if (text.empty() || text.size() > 32) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The first eight fields go to the inline array and the ninth becomes more_[0]. Inline slots at or
// past count_ may hold old data, so count_ alone says what is valid.
void CommandFields::Push(const Field& f) {
  if (count_ < kInline) inline_[count_] = f;
  else more_.push_back(f);
  ++count_;
}

void CommandFields::Clear() {
  count_ = 0;
  more_.clear();
}

void CommandFields::Truncate(size_t n) {
  if (n >= count_) return;
  count_ = n;
  // Keeping 10 fields leaves two in more_; keeping 8 or fewer leaves none there.
  if (n <= kInline) more_.clear();
  else more_.resize(n - kInline);
}

void CommandFields::Swap(CommandFields& other) noexcept {
  // The larger count decides: with 3 and 5 fields, five slots are exchanged so that the longer
  // side's last two move as well.
  const size_t used = std::min(std::max(count_, other.count_), kInline);
  for (size_t i = 0; i < used; ++i) std::swap(inline_[i], other.inline_[i]);
  more_.swap(other.more_);
  std::swap(count_, other.count_);
}

void CommandFields::CopyFrom(const CommandFields& other) {
  if (this == &other) return;
  const size_t used = std::min(other.count_, kInline);
  for (size_t i = 0; i < used; ++i) inline_[i] = other.inline_[i];
  if (other.more_.empty()) more_.clear();
  else more_ = other.more_;
  count_ = other.count_;
}

CommandRecord::CommandRecord(std::string_view command) {
  if (!IsCommandWord(command)) {
    Refuse("Command", "not a command name");
    return;
  }
  text_.reserve(64);
  text_.append("Command=").append(command);
  // "Command" is 7 bytes at offset 0 and the "=" sits at 7, so the value starts at 8.
  fields_.Push({0, 7, 8, static_cast<uint32_t>(command.size())});
}

void CommandRecord::Refuse(std::string_view key, std::string why) {
  // Only the first reason is kept; later refusals do not overwrite it.
  if (ok_) refusal_ = std::string(key) + ": " + why;
  ok_ = false;
}

void CommandRecord::Append(std::string_view key, std::string_view value) {
  if (!ok_) return;
  if (!IsCommandWord(key)) return Refuse(key, "not a key");
  if (HasSeparator(value)) return Refuse(key, "a separator in the value");
  if (value.size() > kMaxValueBytes) return Refuse(key, "too long");
  // Every key once: the reader refuses a record that repeats one. The keys so far are plain words,
  // as this one is.
  for (size_t i = 0; i < fields_.Count(); ++i) {
    const CommandFields::Field& f = fields_.At(i);
    if (SameAsciiText(std::string_view(text_).substr(f.key, f.keySize), key)) return Refuse(key, "given twice");
  }
  // The 2 counts the "|" and the "=". The limit also keeps each offset well within uint32_t.
  if (text_.size() + 2 + key.size() + value.size() > kMaxRecordBytes) return Refuse(key, "record too long");
  text_.reserve(text_.size() + 2 + key.size() + value.size());
  // Taken before the text grows; the 1 skips the "|". After "Command=SeatRequest" (19 bytes),
  // Player=Ann gets its key at 20 and its value at 27, and the text ends at 30.
  const size_t at = text_.size() + 1;
  text_ += '|';
  text_ += key;
  text_ += '=';
  text_ += value;
  fields_.Push({static_cast<uint32_t>(at), static_cast<uint32_t>(key.size()),
                static_cast<uint32_t>(at + key.size() + 1), static_cast<uint32_t>(value.size())});
}

CommandRecord& CommandRecord::Text(std::string_view key, std::string_view value) {
  Append(key, value);
  return *this;
}

CommandRecord& CommandRecord::Int(std::string_view key, std::string_view value) {
  std::string_view digits = value;
  if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
  // A lone "-" leaves no digits and is refused. Eighteen digits always fit a long long, so the
  // conversion below cannot overflow.
  if (!IsDigits(digits) || digits.size() > 18) {
    Refuse(key, "not a whole number");
    return *this;
  }
  return Int(key, TextToInt64(value, 0));
}

CommandRecord& CommandRecord::Int(std::string_view key, long long value) {
  Append(key, IntText(value));
  return *this;
}

CommandRecord& CommandRecord::Money(std::string_view key, std::string_view value) {
  const size_t dot = value.find('.');
  const std::string_view whole = value.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : value.substr(dot + 1);
  // Once a dot is present both sides need digits, so "12." and ".5" are refused, as are a sign and
  // a second dot. An accepted text is stored as given, not reformatted.
  const bool ok = IsDigits(whole) && whole.size() <= 13 &&
                  (dot == std::string_view::npos || (IsDigits(fraction) && fraction.size() <= 4));
  if (!ok) {
    Refuse(key, "not an amount");
    return *this;
  }
  Append(key, value);
  return *this;
}

CommandRecord& CommandRecord::YesNo(std::string_view key, std::string_view value) {
  if (SameText(value, "yes") || SameText(value, "true") || value == "1") return YesNo(key, true);
  if (SameText(value, "no") || SameText(value, "false") || value == "0") return YesNo(key, false);
  Refuse(key, "not Yes or No");
  return *this;
}

CommandRecord& CommandRecord::YesNo(std::string_view key, bool value) {
  Append(key, value ? "Yes" : "No");
  return *this;
}

CommandRecord& CommandRecord::OneOf(std::string_view key, std::string_view value,
                                    std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (SameText(value, name)) {
      // Appends the set's spelling, not the caller's; the first match wins.
      Append(key, name);
      return *this;
    }
  Refuse(key, "not a known value");
  return *this;
}

CommandRecord& CommandRecord::Keep(size_t n) {
  // Fields are pushed only while the record is good: a record with n of them was good up to there.
  if (n == 0 || fields_.Count() < n) return *this;
  // The command counts as field 1. Keep(2) on a record with Player=Ann second cuts the text right
  // after "Ann". The reference is read before Truncate, which may destroy the fields behind it.
  const CommandFields::Field& last = fields_.At(n - 1);
  text_.resize(last.value + last.valueSize);
  fields_.Truncate(n);
  ok_ = true;
  refusal_.clear();
  return *this;
}

std::string CommandRecord::Text() const { return ok_ ? text_ : std::string(); }

ParsedCommand::ParsedCommand(std::string_view record) : record_(record) { Parse(); }

ParsedCommand::ParsedCommand(std::string&& record) : record_(std::move(record)) { Parse(); }

ParsedCommand::ParsedCommand(const CommandRecord& record) {
  if (!record.ok_) {
    refusal_ = record.refusal_;
    return;
  }
  // No scan is needed: the builder has already ensured plain unique keys, values without
  // separators and Command first, which is what Parse checks.
  record_ = record.text_;
  fields_ = record.fields_;
  ok_ = true;
}

ParsedCommand::ParsedCommand(CommandRecord&& record) {
  if (!record.ok_) {
    refusal_ = std::move(record.refusal_);
    return;
  }
  // Treat the builder as spent after this: its text is moved out, while nothing here resets its
  // flag or field count.
  record_ = std::move(record.text_);
  fields_ = std::move(record.fields_);
  ok_ = true;
}

// The object is reused, so both branches set every member; anything left over would mix two
// commands. An origin must be set after this call, because a stale mark could get the new command
// dropped when an earlier login ends.
void ParsedCommand::Assign(const CommandRecord& record) {
  if (!record.ok_) {
    record_.clear();
    fields_.Clear();
    ok_ = false;
    refusal_ = record.refusal_;
    origin_ = CommandOrigin();
    return;
  }
  record_.assign(record.text_);
  fields_.CopyFrom(record.fields_);
  ok_ = true;
  refusal_.clear();
  origin_ = CommandOrigin();
}

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

// Expects a fresh object, as the constructors give it. ok_ turns true only at the end, so a
// refused record answers no lookup.
void ParsedCommand::Parse() {
  const std::string_view record = record_;
  if (record.empty()) {
    refusal_ = "empty record";
    return;
  }
  // The separators of the record's form: "|" and line breaks alike end a field.
  auto refuse = [&](std::string why) {
    refusal_ = std::move(why);
    fields_.Clear();
  };
  size_t start = 0;
  // Runs one step past the end so that the last field, which has no separator after it, is closed
  // too.
  for (size_t i = 0; i <= record.size(); ++i) {
    if (i < record.size() && record[i] != '|' && record[i] != '\r' && record[i] != '\n') continue;
    std::string_view field = record.substr(start, i - start);
    const size_t at = start;
    start = i + 1;
    // Skips the empty piece between CR and LF, so the pair counts as one separator. Any other
    // empty field, such as one after a trailing "|" or line break, is refused below for lacking
    // "=".
    if (field.empty() && i < record.size() && record[i] == '\n' && i > 0 && record[i - 1] == '\r') continue;
    // The first "=" ends the key, so a value may itself contain "=".
    const size_t eq = field.find('=');
    if (eq == std::string_view::npos) return refuse("a field without \"=\"");
    std::string_view key = field.substr(0, eq);
    if (!IsCommandWord(key)) return refuse("a key that is no plain word");
    // Find sees just the fields pushed so far and does not look at ok_, which is still false here.
    if (Find(key) >= 0) return refuse("the key " + std::string(key) + " twice");
    fields_.Push(Field{static_cast<uint32_t>(at), static_cast<uint32_t>(eq), static_cast<uint32_t>(at + eq + 1),
               static_cast<uint32_t>(field.size() - eq - 1)});
  }
  if (fields_.Count() == 0 || !SameAsciiText(Key(fields_.At(0)), "Command")) return refuse("no Command first");
  ok_ = true;
}

int ParsedCommand::Find(std::string_view key) const {
  // Stored keys are ASCII words; a key with other bytes may still fold onto one (SameText).
  const bool ascii = IsAscii(key);
  for (size_t i = 0; i < fields_.Count(); ++i) {
    const std::string_view k = Key(fields_.At(i));
    if (ascii ? SameAsciiText(k, key) : SameText(k, key)) return static_cast<int>(i);
  }
  return -1;
}

// Empty can mean a refused record, a missing key or an empty value; Has tells the last two apart.
std::string_view ParsedCommand::View(std::string_view key) const {
  if (!ok_) return {};
  const int i = Find(key);
  if (i < 0) return {};
  const Field& f = fields_.At(static_cast<size_t>(i));
  return std::string_view(record_).substr(f.value, f.valueSize);
}

void ParsedCommand::Swap(ParsedCommand& other) noexcept {
  record_.swap(other.record_);
  fields_.Swap(other.fields_);
  std::swap(ok_, other.ok_);
  // Most commands were never refused: two empty texts need no exchange.
  if (!refusal_.empty() || !other.refusal_.empty()) refusal_.swap(other.refusal_);
  // Likewise most commands are nobody's.
  if (origin_.FromSession() || other.origin_.FromSession()) std::swap(origin_, other.origin_);
}

// Reached when ViewAt's exact byte comparison fails; a wrong or too large index only costs the
// full search.
std::string_view ParsedCommand::ViewAtFolded(size_t index, std::string_view key) const {
  if (!ok_) return {};
  if (index < fields_.Count()) {
    const Field& f = fields_.At(index);
    // A stored key is an ASCII word: an ASCII key that folds onto it is the one key of that name.
    if (SameAsciiText(Key(f), key)) return std::string_view(record_).substr(f.value, f.valueSize);
  }
  return View(key);
}

bool ParsedCommand::Has(std::string_view key) const { return ok_ && Find(key) >= 0; }
