#pragma once
// The one description of the player protocol's packets: for each packet its name, the order of
// its members and the form of each value. The server builds every packet it sends to players
// through PacketBuilder, which takes the names, the order and the forms from here; the tests
// hold golden texts of the built packets; and the browser client's script reads the same
// description as JSON (PacketCatalogueJson, kept in resources/protocol/packets.json).
//
// Packets of later handlers join the catalogue as they land.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "base/Money.h"

enum class PacketForm {
  Fixed,   // a constant string (the packet's "Command", or a member that never varies)
  Text,    // a JSON string
  Number,  // a JSON integer
  YesNo,   // the JSON string "Yes" or "No"
  Hex8,    // a JSON string of 8 upper-case hexadecimal digits
  Array,   // a JSON array, passed on unchanged
  Object,  // a JSON object, passed on unchanged
  Money,   // a bare JSON number with no or two decimals (MoneyText)
  Lines,   // Name=Value lines that a game prepared, copied in this place unchanged
};

struct PacketMember {
  std::string_view Name;
  PacketForm Form;
  std::string_view Fixed = {};  // the value of a Fixed member
  bool Optional = false;        // present only when the note says so
  bool PerViewer = false;       // differs per receiving session (its language, its player)
};

struct PacketEntry {
  std::string_view Id;       // unique name of the entry (several entries may share a Command)
  bool FromServer;           // true: the server sends it ("Command"); false: the client sends it ("Response")
  std::vector<PacketMember> Members;  // in order; the first is "Command" or "Response"
  std::string_view Note;
};

// Every entry, server packets first, each group in the order of its Ids.
const std::vector<PacketEntry>& PacketCatalogue();
// The entry of an Id in one direction; throws std::logic_error for an unknown one.
const PacketEntry& CatalogueEntry(std::string_view id, bool fromServer = true);
// The name of a form as the JSON description writes it ("text", "number", ...).
std::string_view PacketFormName(PacketForm form);
// The whole catalogue as one JSON object, as the client's script reads it.
std::string PacketCatalogueJson();

// Builds one server packet of the catalogue: each member is given by name (any order); the
// packet comes out in the catalogue's order with each value in its form. A name the entry does
// not have, a value of the wrong form or a missing member that is not optional throws
// std::logic_error: a packet that the client would misread never leaves.
//
// Per-viewer members (always the last ones of their packet) may be left out of Packet(): a
// sender to many sessions builds the shared part once and sets them on it per receiver with
// SetText/SetRaw, in the catalogue's order, so each name appears once and in its place.
class PacketBuilder {
 public:
  explicit PacketBuilder(std::string_view id);

  PacketBuilder& Text(std::string_view name, std::string_view value);
  PacketBuilder& Number(std::string_view name, int64_t value);
  PacketBuilder& YesNo(std::string_view name, bool value);
  PacketBuilder& Hex8(std::string_view name, uint32_t value);
  PacketBuilder& Money(std::string_view name, TMoney value);
  // An Array or Object member, its JSON text as given.
  PacketBuilder& Raw(std::string_view name, std::string_view json);
  // A Lines member: the Name=Value lines of the text (see TPacket::AddLines), in this place.
  PacketBuilder& Lines(std::string_view name, std::string_view lines);

  TPacket Packet() const;
  // The same packet written over the lines of out (their strings kept and refilled): a sender
  // that builds the same packet over and over reuses one TPacket and allocates nothing.
  void PacketInto(TPacket& out) const;
  std::string Json() const { return Packet().Json(); }
  // The packet as Name=Value lines, each ended by CR LF: the form in which a game keeps a
  // prepared packet for other threads to read.
  std::string LinesText() const;

  // Sets a per-viewer member on a packet this builder made.
  void SetText(TPacket& packet, std::string_view name, std::string_view value) const;
  void SetRaw(TPacket& packet, std::string_view name, std::string_view json) const;
  void SetNumber(TPacket& packet, std::string_view name, int64_t value) const;

 private:
  // The span of a member's JSON text in json_, by the member's index in the entry.
  struct Given {
    uint32_t at = 0, size = 0;
    bool given = false;
  };
  // Marks the member given with the text json_ holds from `at` to its end.
  PacketBuilder& Put(size_t member, size_t at);
  // The index of the member in the entry.
  size_t Member(std::string_view name, PacketForm form) const;
  Given& Slot(size_t i) { return i < kInline ? inline_[i] : more_[i - kInline]; }
  const Given& Slot(size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
  std::string_view JsonOf(const Given& g) const { return std::string_view(json_).substr(g.at, g.size); }

  const PacketEntry* entry_;
  // The members' JSON texts one after another (a member given again appends its new text), and
  // where each lies: a packet has few members, kept here without a block of their own.
  static constexpr size_t kInline = 24;
  std::string json_;
  std::array<Given, kInline> inline_{};
  std::vector<Given> more_;  // members past kInline
  // Where the next member's lookup starts: builders give the members mostly in the catalogue's order.
  mutable size_t next_ = 0;
};
