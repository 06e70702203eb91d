#pragma once
// One queued change of PlayerData.db in a slot that is refilled in place: the change's kind and the
// values bound to its statement, lying one after the other in one text. The accounts store queues
// the transactions it stores with their balance changes in the same slots (accounts/TAccountsManager.h).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class PlayerDataRecordKind : uint8_t {
  AddTransaction,      // date, player, currency, change, balance, source
  DeleteNotes,         // author
  DeleteNotesSubject,  // player (author), player (subject)
  DeleteSettings,      // player
  DeleteTransactions,  // player
  ExpireTransactions,  // cut-off date-time
  SaveNote,            // author, subject, color, chat, note (scrambled)
  SaveNoteDelete,      // author, subject
  SaveSettings,        // player, value
};
constexpr int kPlayerDataRecordKinds = 9;

// A queued change: its kind and the values bound, in order, to the kind's statement. The values
// lie one after the other in one text, so that a queue slot is refilled in place. The text of a
// transaction fits in the slot itself (a fresh slot allocates nothing, and the writer reads the
// record where it lies); a longer one goes to a buffer of the slot's own, which it keeps.
struct PlayerDataRecord {
  static constexpr size_t kMaxValues = 6;
  // A slot is two cache lines.
  static constexpr size_t kInlineBytes = 88;

  PlayerDataRecordKind Kind = PlayerDataRecordKind::AddTransaction;

  size_t ValueCount() const { return count_; }
  std::string_view Value(size_t i) const {
    const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(Text() + begin, ends_[i] - begin);
  }
  // The record's values become these (at most kMaxValues).
  template <class... Texts>
  void Set(PlayerDataRecordKind kind, const Texts&... values) {
    static_assert(sizeof...(Texts) <= kMaxValues);
    Kind = kind;
    count_ = 0;
    char* text = Room((std::string_view(values).size() + ... + size_t{0}));
    (Put(text, values), ...);
  }
  void Set(PlayerDataRecordKind kind, const std::vector<std::string>& values);
  std::vector<std::string> Values() const;

 private:
  const char* Text() const { return onHeap_ ? heap_.get() : inline_; }
  // Where a text of size bytes goes: the slot itself, or its own buffer, grown as needed.
  char* Room(size_t size);
  void Put(char* text, std::string_view value) {
    const uint32_t begin = count_ == 0 ? 0 : ends_[count_ - 1];
    if (!value.empty()) std::memcpy(text + begin, value.data(), value.size());
    ends_[count_++] = begin + static_cast<uint32_t>(value.size());
  }

  uint8_t count_ = 0;
  bool onHeap_ = false;
  uint32_t ends_[kMaxValues] = {};
  uint32_t heapRoom_ = 0;
  std::unique_ptr<char[]> heap_;
  char inline_[kInlineBytes];
};

// The statement that inserts `rows` transactions (Date, Player, Currency, Change, Balance, Source)
// into `table` in one step.
std::string TransactionRowsStatement(const char* table, size_t rows);
