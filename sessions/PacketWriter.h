#pragma once
// Writes one server packet of the catalogue straight into the lines of a kept TPacket, member by
// member in the catalogue's order: for the packets a table sends at every turn (Buttons), where
// PacketBuilder's name lookups, value copies and the copy into the lines cost more than the packet.
// The lines come out exactly as PacketBuilder::PacketInto writes them: the names and the Fixed
// members come from the catalogue, each given member is checked against the next member's name
// and form, and Done() checks that none is missing; a mistake throws std::logic_error as the
// builder does. Optional and per-viewer members are not supported (Buttons has none).
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/Json.h"
#include "base/Money.h"
#include "sessions/PacketCatalogue.h"

class PacketWriter {
 public:
  // Starts over the lines of out: their strings keep their capacity and are refilled.
  PacketWriter(const PacketEntry& entry, TPacket& out);

  PacketWriter& Text(std::string_view name, std::string_view value) {
    Line line(*this, name, PacketForm::Text);
    return line.Quoted(value) ? Put(line) : PutSlowText(line, value);
  }
  PacketWriter& Number(std::string_view name, int64_t value) {
    Line line(*this, name, PacketForm::Number);
    line.Int(value);
    return Put(line);
  }
  PacketWriter& YesNo(std::string_view name, bool value) {
    Line line(*this, name, PacketForm::YesNo);
    line.Quoted(value ? "Yes" : "No");
    return Put(line);
  }
  PacketWriter& Money(std::string_view name, TMoney value) {
    Line line(*this, name, PacketForm::Money);
    line.Money(value);
    return Put(line);
  }
  // Writes the Fixed members left at the end and drops the lines of out past the packet; throws
  // when a member was not given.
  void Done();

 private:
  // One line put together on the stack and copied into its string at once. A text that does not
  // fit or needs escapes goes the slow way (after the name, the value is written into the line's
  // string by AppendJsonQuoted).
  struct Line {
    static constexpr size_t kRoom = 96;
    // A name (at most 32 bytes, Check), "=" and any amount fit.
    static_assert(kRoom >= 32 + 1 + kMoneyTextMax);
    char buf[kRoom];
    size_t n = 0;
    Line(PacketWriter& w, std::string_view name, PacketForm form) {
      w.Check(name, form);
      // Names are short words (Check): a loop, not a call.
      for (const char c : name) buf[n++] = c;
      buf[n++] = '=';
    }
    void Int(int64_t v) { n = static_cast<size_t>(std::to_chars(buf + n, buf + kRoom, v).ptr - buf); }
    // The amount as MoneyText writes it.
    void Money(TMoney v) { n = static_cast<size_t>(WriteMoneyText(buf + n, v) - buf); }
    // The text in quotes when it needs no escape and fits.
    bool Quoted(std::string_view text) {
      if (text.size() + 2 > kRoom - n) return false;
      char* p = buf + n;
      *p++ = '"';
      for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x80 || c == '"' || c == '/' || c == '\\') return false;
        *p++ = c;
      }
      *p++ = '"';
      n = static_cast<size_t>(p - buf);
      return true;
    }
  };
  void Check(std::string_view name, PacketForm form) {
    if (member_ >= entry_.Members.size() || entry_.Members[member_].Form != form ||
        !SameName(entry_.Members[member_].Name, name) || name.size() > 32)
      Mismatch(name, form);
    ++member_;
  }
  // Byte for byte in a loop: the names are a few letters, shorter than a call to compare them.
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  [[noreturn]] void Mismatch(std::string_view name, PacketForm form) const;
  std::string& NextLine() {
    if (line_ == out_.size()) out_.emplace_back();
    return out_[line_++];
  }
  PacketWriter& Put(const Line& line) {
    NextLine().assign(line.buf, line.n);
    if (member_ < entry_.Members.size() && entry_.Members[member_].Form == PacketForm::Fixed) FixedMembers();
    return *this;
  }
  PacketWriter& PutSlowText(const Line& line, std::string_view value);
  void FixedMembers();

  const PacketEntry& entry_;
  TPacket& out_;
  size_t member_ = 0, line_ = 0;
};
