/*
 * Holds the less frequent steps of writing a packet: Fixed members, escaped texts, errors and the
 * end. member_ and line_ advance together, one line per member, until Done().
 */
#include "sessions/PacketWriter.h"

#include <stdexcept>

PacketWriter::PacketWriter(const PacketEntry& entry, TPacket& out) : entry_(entry), out_(out) { FixedMembers(); }

void PacketWriter::Mismatch(std::string_view name, PacketForm form) const {
  const std::string head = "Packet " + std::string(entry_.Id) + ": " + std::string(name);
  if (member_ >= entry_.Members.size()) throw std::logic_error(head + " past the last member");
  const PacketMember& m = entry_.Members[member_];
  if (m.Name != name) throw std::logic_error(head + " given where " + std::string(m.Name) + " comes");
  if (m.Form != form) throw std::logic_error(head + " is " + std::string(PacketFormName(m.Form)));
  // Check's other conditions are ruled out above, so only a name over 32 bytes gets here.
  throw std::logic_error(head + ": the name is too long");
}

void PacketWriter::FixedMembers() {
  while (member_ < entry_.Members.size() && entry_.Members[member_].Form == PacketForm::Fixed) {
    const PacketMember& m = entry_.Members[member_++];
    std::string& line = NextLine();
    line.clear();
    line.append(m.Name).push_back('=');
    AppendJsonQuoted(line, m.Fixed);
  }
}

PacketWriter& PacketWriter::PutSlowText(const Line& line, std::string_view value) {
  std::string& out = NextLine();
  // A failed Quoted() leaves n just past the "=", so this copies the name without any value bytes
  // already in buf.
  out.assign(line.buf, line.n);
  AppendJsonQuoted(out, value);
  FixedMembers();
  return *this;
}

void PacketWriter::Done() {
  FixedMembers();
  if (member_ < entry_.Members.size())
    throw std::logic_error("Packet " + std::string(entry_.Id) + " lacks " + std::string(entry_.Members[member_].Name));
  // Cuts lines left over when out_ held a longer packet before.
  out_.resize(line_);
}
