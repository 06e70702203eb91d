#include "sessions/PacketCatalogue.h"

#include <stdexcept>

#include "base/TextHelpers.h"

namespace {

using F = PacketForm;

PacketMember Command(std::string_view name) { return {"Command", F::Fixed, name}; }
PacketMember Response(std::string_view name) { return {"Response", F::Fixed, name}; }
PacketMember Fixed(std::string_view name, std::string_view value) { return {name, F::Fixed, value}; }
PacketMember M(std::string_view name, PacketForm form) { return {name, form}; }
PacketMember Optional(std::string_view name, PacketForm form) { return {name, form, {}, true}; }

std::vector<PacketEntry> MakeCatalogue() {
  return {
      // Server to client.
      {"BadPassword", true,
       {Command("BadPassword"), M("Table", F::Text), M("Type", F::Text), M("Local", F::YesNo)},
       "A table password was wrong; Local Yes shows it on the table window, No in the lobby."},
      {"DisconnectNotice", true,
       {Command("Message"), M("Text", F::Text), Fixed("Disconnect", "Yes")},
       "The last frame before the server closes the connection; the client shows the text and closes."},
      {"LoginError", true,
       {Command("Login"), Fixed("Status", "Error"), M("Text", F::Text), M("Redirect", F::YesNo)},
       "A refused login; Redirect Yes sends the client to its configured login-error link."},
      {"Message", true,
       {Command("Message"), M("Title", F::Text), M("Text", F::Text), M("Table", F::Text), M("Type", F::Text)},
       "A message box; empty Table and Type show it in the lobby, a table name on that table."},
      {"Ping", true, {Command("Ping"), Fixed("Pong", "No")},
       "Keep-alive after 20000 ms without a frame to the client; the client does not answer it."},
      {"RefreshTables", true, {Command("RefreshTables")},
       "After a reconnect: the client asks again for every table it has open."},
      {"Session", true,
       {Command("Session"), M("ID", F::Text), M("Site", F::Text), M("Email", F::Text), M("Web", F::Text),
        M("AudioCrc", F::Hex8), M("ImageCrc", F::Hex8), M("Avatars", F::Number), M("BackgroundColor", F::Text),
        M("WindowColor", F::Text), M("WindowTextColor", F::Text), M("ButtonColor", F::Text),
        M("ButtonBorderColor", F::Text), M("ButtonTextColor", F::Text), M("ButtonDisabledColor", F::Text),
        M("ListColor", F::Text), M("ListTextColor", F::Text), M("ListDisabledColor", F::Text),
        M("SeatEmptyOpacity", F::Text), M("SeatOpacity", F::Text), M("RealNameEnable", F::YesNo),
        M("LocationEnable", F::YesNo), M("GenderEnable", F::YesNo), M("CustomMouseOver", F::YesNo),
        M("Lurking", F::YesNo), M("LobbyChat", F::YesNo), M("NewAccounts", F::YesNo),
        M("AccountChanges", F::YesNo), M("CanSuspend", F::YesNo), M("BalanceResets", F::YesNo),
        M("BalanceResets2", F::YesNo), M("ChipTransfers", F::YesNo), M("ChipTransfers2", F::YesNo),
        M("PasswordRecovery", F::YesNo), M("ValidateEmails", F::YesNo), M("ProfileURL", F::Text),
        M("AccountURL", F::Text), M("ReconKey", F::Text), M("TicketsMenu", F::YesNo),
        M("PermissionsMenu", F::YesNo), M("PrimaryMask", F::Text), M("SecondaryMask", F::Text),
        M("Secondary", F::YesNo), M("RemoveAbout", F::YesNo), M("BackgroundGraphic", F::Text),
        M("BackgroundLink", F::Text), M("BackgroundTile", F::YesNo)},
       "The answer to the client's Session: the session's ID and ReconKey and the site's look and switches. "
       "BackgroundGraphic: Default (built-in logo), Yes (the operator's logo) or None."},
      {"ValidateAccount", true, {Command("ValidateAccount")}, "The client opens its validation-code dialog."},

      // Client to server. Every client packet carries ID (the session ID, empty before the session
      // exists) and PNum (increasing packet number; Session carries 1).
      {"Pong", false, {Response("Pong"), M("ID", F::Text), M("PNum", F::Number)}, "Answer to a Ping that asks one."},
      {"Reconnect", false,
       {Response("Reconnect"), M("ID", F::Text), M("PNum", F::Number), M("ReconKey", F::Text),
        Optional("Player", F::Text), Optional("PWHash", F::Text)},
       "Takes the session ID over on a new connection; after a login also Player and PWHash = "
       "SHA-256 (upper-case hex) of the seed + the session ID."},
      {"Session", false,
       {Response("Session"), M("ID", F::Text), M("PNum", F::Number), M("PC", F::Text), M("Version", F::Text),
        M("Language", F::Number), M("SitePassword", F::Text)},
       "The first packet of a connection; ID empty, PNum 1, Version 7.33."},
  };
}

void AppendMemberJson(std::string& out, const PacketMember& m) {
  out += "{\"Name\":" + JsonQuote(m.Name) + ",\"Form\":" + JsonQuote(PacketFormName(m.Form));
  if (m.Form == PacketForm::Fixed) out += ",\"Value\":" + JsonQuote(m.Fixed);
  if (m.Optional) out += ",\"Optional\":true";
  out += "}";
}

}  // namespace

const std::vector<PacketEntry>& PacketCatalogue() {
  static const std::vector<PacketEntry> catalogue = MakeCatalogue();
  return catalogue;
}

const PacketEntry& CatalogueEntry(std::string_view id, bool fromServer) {
  for (const PacketEntry& e : PacketCatalogue())
    if (e.Id == id && e.FromServer == fromServer) return e;
  throw std::logic_error("No packet " + std::string(id) + " in the catalogue");
}

std::string_view PacketFormName(PacketForm form) {
  switch (form) {
    case PacketForm::Fixed: return "fixed";
    case PacketForm::Text: return "text";
    case PacketForm::Number: return "number";
    case PacketForm::YesNo: return "yesno";
    case PacketForm::Hex8: return "hex8";
    case PacketForm::Array: return "array";
    case PacketForm::Object: return "object";
  }
  return "";
}

std::string PacketCatalogueJson() {
  std::string out = "{\n";
  for (int server = 1; server >= 0; --server) {
    out += server ? "\"Server\":{\n" : "\"Client\":{\n";
    bool first = true;
    for (const PacketEntry& e : PacketCatalogue()) {
      if (e.FromServer != (server == 1)) continue;
      if (!first) out += ",\n";
      first = false;
      out += JsonQuote(e.Id) + ":{\"Members\":[";
      for (size_t i = 0; i < e.Members.size(); ++i) {
        if (i) out += ",";
        AppendMemberJson(out, e.Members[i]);
      }
      out += "],\"Note\":" + JsonQuote(e.Note) + "}";
    }
    out += server ? "\n},\n" : "\n}\n";
  }
  out += "}\n";
  return out;
}

PacketBuilder::PacketBuilder(std::string_view id) : entry_(&CatalogueEntry(id, true)) {}

PacketBuilder& PacketBuilder::Put(std::string_view name, PacketForm form, std::string json) {
  for (const PacketMember& m : entry_->Members) {
    if (m.Name != name) continue;
    const bool raw = form == PacketForm::Array || form == PacketForm::Object;
    const bool rawMember = m.Form == PacketForm::Array || m.Form == PacketForm::Object;
    if (m.Form == PacketForm::Fixed || (raw ? !rawMember : m.Form != form))
      throw std::logic_error("Packet " + std::string(entry_->Id) + ": " + std::string(name) + " is " +
                             std::string(PacketFormName(m.Form)));
    values_[std::string(name)] = std::move(json);
    return *this;
  }
  throw std::logic_error("Packet " + std::string(entry_->Id) + " has no member " + std::string(name));
}

PacketBuilder& PacketBuilder::Text(std::string_view name, std::string_view value) {
  return Put(name, PacketForm::Text, JsonQuote(value));
}

PacketBuilder& PacketBuilder::Number(std::string_view name, int64_t value) {
  return Put(name, PacketForm::Number, IntText(value));
}

PacketBuilder& PacketBuilder::YesNo(std::string_view name, bool value) {
  return Put(name, PacketForm::YesNo, JsonQuote(YesNoText(value)));
}

PacketBuilder& PacketBuilder::Hex8(std::string_view name, uint32_t value) {
  return Put(name, PacketForm::Hex8, JsonQuote(Hex8Text(value)));
}

PacketBuilder& PacketBuilder::Raw(std::string_view name, std::string_view json) {
  return Put(name, PacketForm::Array, std::string(json));
}

TPacket PacketBuilder::Packet() const {
  TPacket packet;
  for (const PacketMember& m : entry_->Members) {
    if (m.Form == PacketForm::Fixed) {
      packet.Add(m.Name, JsonQuote(m.Fixed));
      continue;
    }
    auto it = values_.find(m.Name);
    if (it != values_.end()) {
      packet.Add(m.Name, it->second);
    } else if (!m.Optional) {
      throw std::logic_error("Packet " + std::string(entry_->Id) + " lacks " + std::string(m.Name));
    }
  }
  return packet;
}
