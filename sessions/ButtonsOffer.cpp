/*
 * Turns one filled offer into the lines of a Buttons packet, by chaining its fields through a
 * PacketWriter bound to that packet's catalogue entry.
 */
#include "sessions/ButtonsOffer.h"

#include "sessions/PacketCatalogue.h"
#include "sessions/PacketWriter.h"

// The catalogue entry is looked up at the first call only and kept by reference, so it has to
// outlive each later call.
void ButtonsOffer::Write(TPacket& out) const {
  // Sent at every turn: written straight into the lines, not through a builder.
  static const PacketEntry& entry = CatalogueEntry("Buttons");
  PacketWriter(entry, out)
      .Text("Table", Table)
      .Text("Type", Type)
      .Text("Button1", Button1)
      .Text("Button2", Button2)
      .Text("Button3", Button3)
      .Text("Button4", Button4)
      .YesNo("Preflop", Preflop)
      .Money("BringIn", BringIn)
      .Money("Call", Call)
      .Money("MinRaise", MinRaise)
      .Money("MaxRaise", MaxRaise)
      .Money("IncRaise", IncRaise)
      .Money("Multiple", Multiple)
      .Money("BB", BB)
      .Money("Bet", Bet)
      .Money("Pot", Pot)
      .Number("TimeBank", TimeBank)
      .Done();
}
