/*
 * Holds one table of the packets exchanged with the client and builds server packets checked
 * against it. The table is made on first use, sorted and then left unchanged, so the index and the
 * builders can keep pointers into it. A PacketBuilder finds its entry, collects the values as JSON
 * text in one buffer and writes the lines in the table's order, whatever the order of the calls.
 * Values that differ per viewer may be left out there and put into the finished packet with the
 * Set methods. A wrong name, a wrong form or a forgotten required member throws std::logic_error.
 */
#include "sessions/PacketCatalogue.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>

#include "base/TextHelpers.h"

namespace {

using F = PacketForm;

// Names the packet to the client and is the first line of a server packet. The members keep views,
// not copies, of the texts passed to these helpers, so the texts must outlive the catalogue, as
// string literals do.
PacketMember Command(std::string_view name) { return {"Command", F::Fixed, name}; }
// A client packet names itself with Response where a server packet has Command, so the same word
// can be used in both directions, as Balance is.
PacketMember Response(std::string_view name) { return {"Response", F::Fixed, name}; }
// A value the catalogue itself supplies: PacketInto writes it, and a caller that tries to give it
// gets an exception from Member. TournamentChat has its Type fixed to T this way.
PacketMember Fixed(std::string_view name, std::string_view value) { return {name, F::Fixed, value}; }
// A required member unless its form is Fixed: PacketInto throws when no value was given for it.
PacketMember M(std::string_view name, PacketForm form) { return {name, form}; }
// May be left out, and PacketInto then writes no line for it rather than an empty one. The empty
// braces leave the Fixed text empty so that the flag after it can be set.
PacketMember Optional(std::string_view name, PacketForm form) { return {name, form, {}, true}; }

// The value depends on who receives the packet. It may be absent from the shared packet, and
// SetText, SetNumber or SetRaw then put it into each viewer's packet. Doing so is up to the
// caller, since PacketInto does not ask for such a member.
PacketMember Viewer(std::string_view name, PacketForm form) { return {name, form, {}, false, true}; }

// Table and Type name the table of a table packet (Type "R" a cash table, "T" a tournament table).
std::vector<PacketMember> At(std::string_view command, std::initializer_list<PacketMember> rest) {
  // At("Dealer", ...) with its one member gives Command, Table, Type, Dealer. With an empty list,
  // as for Clear, the three head members stand alone.
  std::vector<PacketMember> members{Command(command), M("Table", F::Text), M("Type", F::Text)};
  members.insert(members.end(), rest);
  return members;
}

// Appends one required Array member per name to the head. Transactions has 2 head members and 5
// names, so its entry has 7 members in the order Command, Count, Date, Currency, Change, Balance,
// Source.
std::vector<PacketMember> Arrays(std::vector<PacketMember> head, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) head.push_back(M(name, F::Array));
  return head;
}

// An Id is the program's own key and need not equal the word sent: Message, DisconnectNotice and
// MessageText all go out with Command Message, each with its own members. An Id must be unique
// within its direction, because the index keeps only the first of two and the JSON uses the Ids as
// object keys.
std::vector<PacketEntry> MakeCatalogue() {
  // Each entry gives the Id, whether the server sends it, the members and a note. The order of the
  // members is the order of the lines in a server packet, since PacketInto walks them from first
  // to last, so moving one here changes what is sent.
  std::vector<PacketEntry> entries = {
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

      // The logged-in players list.
      {"LoginsFull", true,
       {Command("Logins"), Fixed("Clear", "Yes"), M("Total", F::Number), Optional("Player", F::Array),
        Optional("RealName", F::Array), Optional("Location", F::Array), Optional("Login", F::Array)},
       "The whole list of logged-in players: the client empties its list first. The four arrays are parallel "
       "(element n of each is one player; Login in UTC, YYYY-MM-DD HH:MM:SS); Total is their length. Before the "
       "first broadcast the list is Total 0 without the arrays."},
      {"LoginsChanges", true,
       {Command("Logins"), M("Remove", F::Array), M("Total", F::Number), M("Player", F::Array),
        M("RealName", F::Array), M("Location", F::Array), M("Login", F::Array)},
       "Changes since the last pass: remove the names of Remove, then add one row per element of Player. When the "
       "client's row count then differs from Total it asks for the whole list (Logins)."},

      // Lobby lists and lobby chat.
      {"RingGameLobby", true,
       Arrays({Command("RingGameLobby"), M("Clear", F::YesNo), M("Count", F::Number)},
              {"ID", "Game", "GameIndex", "Primary", "Seats", "StartCode", "StakesLo", "StakesHi", "Ante", "BuyinMin",
               "BuyinMax", "Players", "Waiting", "Password", "VisPerm"}),
       "Cash-game rows, one array element per row (the values are the games' own JSON). Clear Yes: the rows "
       "replace the grid; No: they replace the rows of the same ID and add new IDs. VisPerm: empty for all, a "
       "permission name for its holders, -name for those without it."},
      {"TournamentLobby", true,
       Arrays({Command("TournamentLobby"), M("Clear", F::YesNo), M("Count", F::Number)},
              {"ID", "SnG", "Shootout", "Game", "GameIndex", "Primary", "Buyin", "EntryFee", "Ticket", "Rebuy",
               "Reentry", "TS", "PreReg", "Reg", "Max", "Starts", "StartsSort", "StartMin", "StartTime", "StartCode",
               "Running", "Tables", "Password", "VisPerm"}),
       "Tournament rows, as RingGameLobby."},
      {"LobbyChat", true,
       {Command("LobbyChat"), M("Player", F::Text), M("Text", F::Text), M("Color", F::Text), M("Title", F::Text)},
       "A lobby chat line; the reserved senders come as the receiver's language's texts."},

      // What a table shows its viewers.
      {"ActionChips", true,
       At("ActionChips", {M("Sound", F::Text), M("Time", F::Number), M("Chips", F::Money), M("Seat", F::Number),
                          Viewer("Action1", F::Text), Viewer("Action2", F::Text)}),
       "A seat's action: the client plays Sound, shows Action1 for Time ms, then Action2 (or the chips when Action2 "
       "is empty). Chips: the seat's chips after the action."},
      {"Bet", true, At("Bet", {M("Bet", F::Money), M("Seat", F::Number)}), "A seat's bet in front of it."},
      {"BetCollection", true, At("BetCollection", {M("Pot", F::Number), M("Seats", F::Lines)}),
       "The bets go to pot Pot; the table's lines Seat1, Seat2 ... give each seat's amount."},
      {"Cards", true,
       At("Cards", {M("Card1", F::Number), M("Card2", F::Number), M("Card3", F::Number), M("Card4", F::Number),
                    M("Card5", F::Number), M("Card6", F::Number), M("Card7", F::Number), M("Seat", F::Number)}),
       "A seat's cards (1 to 52, 0 none, 53 hidden); Card7 is 0 when it is the shared seventh card."},
      {"Chat", true,
       At("Chat", {M("Color", F::Text), M("Title", F::Text), M("Chips", F::YesNo), Viewer("Player", F::Text),
                   Viewer("Text", F::Text)}),
       "A table chat line in the viewer's language; Chips Yes: the line carries chip amounts."},
      {"TournamentChat", true,
       {Command("Chat"), Fixed("Type", "T"), M("Color", F::Text), M("Table", F::Text), Viewer("Player", F::Text),
        Viewer("Text", F::Text)},
       "A chat line to every table of a tournament, with the viewer's own table name."},
      {"Deal", true, At("Deal", {M("Seats", F::Text)}),
       "The seats dealt in, one digit each (the seat number modulo 10: seat 10 is 0)."},
      {"Dealer", true, At("Dealer", {M("Dealer", F::Number)}), "The dealer button's seat."},
      {"Flop", true,
       At("Flop", {M("Stage", F::Number), M("Courchevel", F::YesNo), M("Board1", F::Number), M("Board2", F::Number),
                   M("Board3", F::Number)}),
       "The flop; Stage 2 is the second board of a run-it-twice, below 2 the first."},
      {"History", true, At("History", {M("Hand", F::Text), Viewer("Text", F::Array)}),
       "Hand-history lines of hand Hand in the viewer's language, one string each ([\"\"] for none)."},
      {"HotSeat", true, At("HotSeat", {M("Seat", F::Number)}), "The seat to act."},
      {"LevelTimer", true, At("LevelTimer", {M("Level", F::Number), M("Timer", F::Number), M("Pause", F::YesNo)}),
       "The tournament level and its clock."},
      {"PotAward", true, At("PotAward", {M("Pot", F::Number), M("Board", F::Number), M("Seats", F::Lines)}),
       "Pot Pot of board Board (2: the second board of a run-it-twice) is paid; the table's lines give each seat's "
       "amount (Seat1 ...) and, at a showdown, its card highlight mask (Mask1 ...)."},
      {"PotRake", true,
       At("PotRake", {M("Pot", F::Number), M("Value", F::Money), M("Total", F::Money), M("Rake", F::Money)}),
       "Pot Pot holds Value; Total of all pots; the rake so far."},
      {"PreFlop", true, At("PreFlop", {M("Board1", F::Number)}), "The card shown before the flop (Courchevel)."},
      {"Replay", true, At("Replay", {Viewer("Data", F::Object)}), "One played hand for the replay viewer."},
      {"Reserve", true, At("Reserve", {M("Player", F::Text), M("Seat", F::Number)}), "A seat reserved for a player."},
      {"River", true, At("River", {M("Stage", F::Number), M("Board5", F::Number)}), "The river card."},
      {"RunItTwice", true, At("RunItTwice", {M("Seats", F::Array)}),
       "Per seat from seat 1, Yes or No: the seat agreed to run it twice."},
      {"SpecialSeat", true, At("SpecialSeat", {M("Seat", F::Number)}), "A seat the client marks."},
      {"StraddleLive", true, At("StraddleLive", {M("Live", F::YesNo)}), "A straddle is live this hand."},
      {"Street", true, At("Street", {M("Street", F::Number), M("Cards", F::Array)}),
       "The street and the eight cards of the street as numbers, in order."},
      {"SuspendChat", true, At("SuspendChat", {M("Suspend", F::YesNo)}), "The table's chat is suspended or back."},
      {"Table", true, At("Table", {M("State", F::Lines), Optional("Closed", F::YesNo)}),
       "The whole table state (the table's own lines). Closed comes with the table's pushes, not when a view "
       "opens."},
      {"TableBanners", true,
       At("TableBanners", {Viewer("Left", F::Text), Viewer("Middle", F::Text), Viewer("Right", F::Text)}),
       "The three banners: the game, the table's state, the stakes."},
      {"TableGame", true, At("TableGame", {M("Game", F::Text), M("Limit", F::Text), M("Straddle", F::YesNo)}),
       "The game now played (family and limit)."},
      {"EndBreak", true, At("EndBreak", {Viewer("Caption", F::Text)}), "The vote to end a break."},
      {"ICMChop", true, At("ICMChop", {M("Seats", F::Array), Viewer("Caption", F::Text)}),
       "The chop offer: per seat from seat 1, Yes or No."},
      {"ICMChopCalc", true,
       At("ICMChopCalc", {Fixed("Show", "Yes"), M("Payouts", F::Array), M("Players", F::Array), M("Stacks", F::Array),
                          M("Chops", F::Array)}),
       "A chop offered to a player: the prizes shared, and per player from the largest stack his name, chips "
       "and share (all strings); he answers with ICMChopSelect."},
      {"ICMChopHide", true, At("ICMChopCalc", {Fixed("Show", "No")}), "The chop offer is closed."},
      {"TableMessage", true, At("TableMessage", {Viewer("Text", F::Text)}),
       "The line under the table for this viewer (how to join, the waiting place); the table's pushes leave "
       "out viewers with no text, a view that opens gets it also empty."},
      {"TableHeader", true, At("TableHeader", {M("Hand", F::Text)}), "The current hand number."},
      {"TableImage", true, At("TableImage", {M("Graphic", F::Text)}), "The table's graphic."},
      {"TimeLeft", true, At("TimeLeft", {M("Seat", F::Number), M("Time", F::Number), M("Beep", F::YesNo)}),
       "The acting seat's clock."},
      {"Total", true, At("Total", {M("Total", F::Money)}), "The total of the pots."},
      {"Turn", true, At("Turn", {M("Stage", F::Number), M("Board4", F::Number)}), "The turn card."},

      // Opening a table view.
      {"OpenTable", true,
       At("OpenTable", {M("Game", F::Text), M("Limit", F::Text), M("Mix", F::Text), M("Graphic", F::Text),
                        M("OnColor", F::Text), M("OffColor", F::Text), M("Beep", F::YesNo), M("SnG", F::YesNo),
                        M("Straddle", F::YesNo), M("Primary", F::YesNo), M("CanResign", F::YesNo),
                        M("OnBreak", F::YesNo), M("RebuyFee", F::Money), M("MinChip", F::Money)}),
       "Opens a table window: the game family, the limit, the rotation letters, the graphic and text colours."},
      {"Straddle", true, At("Straddle", {M("Check", F::YesNo)}), "The player's straddle box: checked or not."},
      {"TableInfo", true,
       At("TableInfo", {M("Desc", F::Text), M("Count", F::Number), M("Line", F::Array), Optional("Target", F::Text)}),
       "The table's description in the viewer's language: Count lines, each a label and its value aligned in one "
       "column (headings have no value). Target: \"Table\" when it comes with an opened view, \"Lobby\" when the "
       "lobby asked for it."},

      // The lobby's selected game and tournament.
      {"PlayerInfo", true,
       At("PlayerInfo", {M("Count", F::Number), M("Player", F::Array), M("Chips", F::Array), M("Net", F::Array)}),
       "The players of the game selected in the lobby, in seat order (reserved seats too): names, chips (money) "
       "and net chips (money, or \"\" each when the site hides them)."},
      {"Waiting", true, At("Waiting", {M("Count", F::Number), M("Wait", F::Array)}),
       "The waiting list of the game selected in the lobby: the names in list order."},
      {"TournamentWaiting", true,
       At("Waiting", {M("SnG", F::YesNo), M("Count", F::Number), M("LateReg", F::YesNo), M("Wait", F::Array)}),
       "A tournament's waiting list (Type T): the names in order of registration, \" *\" after a start-now "
       "vote."},
      {"TournamentPlayerInfo", true,
       At("PlayerInfo", {M("SnG", F::YesNo), M("Time", F::Text), M("Count", F::Number), M("Player", F::Array),
                         M("TNum", F::Array), M("Chips", F::Array), M("Rank", F::Array)}),
       "A tournament's players (Type T): those still in by chips (table number, chips, rank), then the finished "
       "(\"\", \"Removed\" or \"Finished\", place). Time: h:mm played."},
      {"RegisterRequest", true,
       {Command("RegisterRequest"), M("Table", F::Text), M("BuyIn", F::Money), M("Ticket", F::Text),
        M("TicketRequired", F::YesNo), M("HasTicket", F::YesNo), M("Password", F::YesNo), M("Balance", F::Money),
        M("Primary", F::YesNo)},
       "What a tournament costs before the player confirms his registration: BuyIn is the buy-in plus the entry "
       "fee, -1 when a required ticket also funds the entry; Balance is the player's in the tournament's "
       "currency."},
      {"TableSelect", true,
       {Command("TableSelect"), M("Name", F::Text), M("Password", F::YesNo), M("Players", F::Array)},
       "A tournament selected in the lobby: its name, whether it asks for a password (private with a password), "
       "and its player counts."},

      // To one player.
      {"Clear", true, At("Clear", {}), "Clears the player's table."},
      {"Permissions", true, {Command("Permissions"), M("Perms", F::Text)},
       "The player's permissions changed; the lobby lists follow."},
      {"FoldCards", true, At("FoldCards", {M("Ghost", F::YesNo)}), "The player's cards are folded."},
      {"Buttons", true,
       At("Buttons", {M("Button1", F::Text), M("Button2", F::Text), M("Button3", F::Text), M("Button4", F::Text),
                      M("Preflop", F::YesNo), M("BringIn", F::Money), M("Call", F::Money), M("MinRaise", F::Money),
                      M("MaxRaise", F::Money), M("IncRaise", F::Money), M("Multiple", F::Money), M("BB", F::Money),
                      M("Bet", F::Money), M("Pot", F::Money), M("TimeBank", F::Number)}),
       "The player's action buttons and the amounts allowed."},
      {"TableCapBanner", true, At("TableCapBanner", {M("Cap", F::Text)}), "The cap-limit banner."},
      {"ECards", true,
       At("ECards", {M("Salt", F::Text), M("Hand", F::Text), M("Card1", F::Text), M("Card2", F::Text),
                     M("Card3", F::Text), M("Card4", F::Text), M("Card5", F::Text), M("Card6", F::Text),
                     M("Show", F::YesNo)}),
       "The player's hole cards, masked: Key = upper-case hex SHA-256 of the session seed + Salt (16 hex digits); "
       "CardN = the card code XOR the byte of Key's digits 2N-1 and 2N, as two upper-case hex digits. A result "
       "outside 0 to 53 is no card."},
      {"HandHelper", true,
       At("HandHelper", {M("HSalt", F::Text), M("LSalt", F::Text), M("HRank", F::Hex8), M("LRank", F::Hex8),
                         M("SixPlus", F::YesNo)}),
       "The player's hand values, masked: HRank = the high value XOR the first 8 hex digits of SHA-256(seed + "
       "HSalt), LRank the same with LSalt (each salt 16 hex digits, fresh per packet); 0 unmasked means none. "
       "SixPlus: 6+ Hold'em hand names."},
      {"Invite", true,
       {Command("Invite"), M("Table", F::Text), Fixed("Type", "R"), M("Timer", F::Number), M("MinBuyIn", F::Money),
        M("MaxBuyIn", F::Money), M("DefBuyIn", F::Money), M("Balance", F::Money), M("Primary", F::YesNo),
        M("Rathole", F::YesNo)},
       "A seat is offered: the buy-in range and default, the player's balance in the table's currency."},
      {"MixedChoice", true,
       {Command("MixedChoice"), M("Table", F::Text), Fixed("Type", "R"), M("Games", F::Array), M("Select", F::Number)},
       "The player picks the next game of a dealer's-choice rotation."},
      {"NextMove", true, At("NextMove", {M("Call", F::Money)}), "The amount to call on the player's next move."},
      {"MessageAddon", true,
       {Command("MessageAddon"), M("Title", F::Text), M("Text", F::Text), M("Table", F::Text), M("Type", F::Text)},
       "A message box with the add-on button."},
      {"Rules6Holdem", true, At("Rules6Holdem", {}), "The client shows the 6+ Hold'em rules."},
      {"SitOut", true, At("SitOut", {M("Show", F::YesNo)}), "Show or hide the sit-out boxes."},
      {"PlayerStats", true, At("PlayerStats", {M("Count", F::Number), M("Line", F::Array)}),
       "The player's statistics at the table in the player's language, lines aligned as in TableInfo."},
      {"ObserverStats", true, At("ObserverStats", {Viewer("Count", F::Number), Viewer("Line", F::Array)}),
       "A tournament table's statistics for everybody watching it, in the viewer's language, lines aligned as "
       "in TableInfo."},
      {"TablesSitting", true, {Command("TablesSitting"), M("Tables", F::Array)},
       "Where the player sits: R + game ID, T + tournament ID."},
      {"TablesWaiting", true, {Command("TablesWaiting"), M("Tables", F::Array)},
       "Where the player waits: R + game ID, T + tournament ID."},
      {"PingProbe", true, {Command("Ping"), Fixed("Pong", "Yes")},
       "The table asks whether the client is there; the client answers Pong."},

      {"Balance", true,
       {Command("Balance"), M("Available", F::Money), M("Available2", F::Money), M("InPlay", F::Money),
        M("InPlay2", F::Money), M("Total", F::Money), M("Total2", F::Money)},
       "The player's balances in both currencies: available, at running cash tables, and their sums."},
      {"Transfer", true,
       {Command("Transfer"), M("Amount", F::Money), M("Primary", F::YesNo), M("Recipient", F::Text),
        M("Message", F::Text)},
       "A chip transfer passed its checks: the client shows Message and, when confirmed, sends Transfer "
       "again with Action Finish and the same Recipient, Amount and Primary."},
      {"Transactions", true,
       Arrays({Command("Transactions"), M("Count", F::Number)}, {"Date", "Currency", "Change", "Balance", "Source"}),
       "The player's transactions, one element per row in each array; Date in UTC, YYYY-MM-DD HH:MM:SS."},
      // Session start, login and logout.
      {"Language", true,
       {Command("Language"), M("Language", F::Number), M("Languages", F::Number), M("FontFamily", F::Text),
        M("Texts", F::Lines)},
       "The session's language slot, the number of enabled languages and the client font, then one member per "
       "client text: its key = its text in the session's language."},
      {"LoginSalt", true, {Command("LoginSalt"), M("Salt", F::Text)},
       "The salt of the player's stored password hash (empty when none); the client sends SHA-256 (upper-case hex) "
       "of the password + Salt as Hash."},
      {"Login", true,
       {Command("Login"), Fixed("Status", "Ok"), M("Player", F::Text), M("PlayerKey", F::Text), M("Avatar", F::Number),
        M("AvatarFile", F::YesNo), M("AvatarCrc", F::Hex8), M("Permissions", F::Text), Optional("Gender", F::Text),
        Optional("Location", F::Text), Optional("RealName", F::Text), M("Email", F::Text),
        Optional("Custom1", F::Text), Optional("Custom2", F::Text), Optional("Custom3", F::Text),
        Optional("Custom4", F::Text), Optional("Custom5", F::Text)},
       "A successful login: the account's spelling of the name and its profile. Gender, Location and RealName come "
       "only when the site shows them, CustomN only when the site names that field."},
      {"PlayerSettings", true, {Command("PlayerSettings"), M("Settings", F::Object)},
       "The player's stored client settings, as the client saved them ({} when none)."},
      {"LogoutRequest", true, {Command("LogoutRequest"), M("Message", F::Text)},
       "Ok: the client logs out at once; otherwise the places the player would leave, for the player to confirm."},
      {"News", true, {Command("News"), M("Text", F::Text)}, "The site's news (line breaks as <br>)."},
      {"FAQ", true, {Command("FAQ"), M("Text", F::Text)}, "The site's FAQ (line breaks as <br>)."},
      {"MessageText", true, {Command("Message"), M("Text", F::Text)},
       "A message box with the default title (the site has no news or FAQ)."},

      {"PlayerNotes", true,
       {Command("PlayerNotes"), M("Subject", F::Array), M("Color", F::Array), M("Chat", F::Array),
        M("Note", F::Array)},
       "The player's notes on other players, parallel arrays."},

      // Client to server. Every client packet carries ID (the session ID, empty before the session
      // exists) and PNum (increasing packet number; Session carries 1).
      {"Balance", false, {Response("Balance"), M("ID", F::Text), M("PNum", F::Number)}, "Asks for the balances."},
      {"BalanceReset", false,
       {Response("BalanceReset"), M("ID", F::Text), M("PNum", F::Number), Optional("Primary", F::YesNo)},
       "Asks for a reset to the starting balance of one currency (Primary, Yes by default)."},
      {"ChangeAccount", false,
       {Response("ChangeAccount"), M("ID", F::Text), M("PNum", F::Number), M("RealName", F::Text),
        Optional("Hash", F::Text), M("Location", F::Text), M("Email", F::Text), M("Avatar", F::Number),
        M("Gender", F::Text), Optional("Custom1", F::Text), Optional("Custom2", F::Text),
        Optional("Custom3", F::Text), Optional("Custom4", F::Text), Optional("Custom5", F::Text)},
       "Changes the logged-in player's account; without Hash the password is kept. Hash is an 8-digit "
       "upper-case hex salt + \"-\" + the double SHA-256 of password + salt."},
      {"NewAccount", false,
       {Response("NewAccount"), M("ID", F::Text), M("PNum", F::Number), M("Player", F::Text),
        M("RealName", F::Text), M("Hash", F::Text), M("Location", F::Text), M("Email", F::Text),
        M("Avatar", F::Number), M("Gender", F::Text), Optional("Custom1", F::Text), Optional("Custom2", F::Text),
        Optional("Custom3", F::Text), Optional("Custom4", F::Text), Optional("Custom5", F::Text)},
       "Creates an account (not while logged in); Hash as in ChangeAccount."},
      {"Permissions", false, {Response("Permissions"), M("ID", F::Text), M("PNum", F::Number)},
       "Asks for the player's permissions."},
      {"PlayerNote", false,
       {Response("PlayerNote"), M("ID", F::Text), M("PNum", F::Number), M("Subject", F::Text),
        M("Color", F::Number), M("Chat", F::YesNo), M("Note", F::Text)},
       "Saves a note on another player (Color 0 to 10); Subject \"*labels*\" stores the JSON array of the "
       "11 label names in Note."},
      {"PlayerSearch", false,
       {Response("PlayerSearch"), M("ID", F::Text), M("PNum", F::Number), M("Player", F::Text),
        Optional("Table", F::Text), Optional("TT", F::Text)},
       "Searches for a player; from a table's player menu also the table and its type."},
      {"PlayerSettings", false,
       {Response("PlayerSettings"), M("ID", F::Text), M("PNum", F::Number), M("Settings", F::Object)},
       "Client settings to merge into the stored ones: a flat object; an empty string value removes a name."},
      {"Chat", false,
       {Response("Chat"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Text", F::Text)},
       "A table chat line; cut to 250 characters, filtered, emoticons replaced."},
      {"Debug", false,
       {Response("Debug"), M("ID", F::Text), M("PNum", F::Number), M("AdminID", F::Text), M("Info", F::Array)},
       "The client's debug lines for the console session AdminID that asked for them."},
      {"FAQ", false, {Response("FAQ"), M("ID", F::Text), M("PNum", F::Number)}, "Asks for the site's FAQ."},
      {"LobbyChat", false, {Response("LobbyChat"), M("ID", F::Text), M("PNum", F::Number), M("Text", F::Text)},
       "A lobby chat line; cut to 250 characters, filtered, emoticons replaced."},
      {"Login", false,
       {Response("Login"), M("ID", F::Text), M("PNum", F::Number), M("Player", F::Text), Optional("SessionKey", F::Text),
        Optional("Hash", F::Text), Optional("NextHash", F::Text), Optional("ValCode", F::Text)},
       "Either SessionKey (a one-time key the site gave), or Hash (SHA-256 upper-case hex of password + LoginSalt), "
       "NextHash (a new stored form: 8 hex salt, -, 64 hex) and ValCode."},
      {"LoginRequest", false, {Response("LoginRequest"), M("ID", F::Text), M("PNum", F::Number), M("Player", F::Text)},
       "Asks for the player's salt (LoginSalt)."},
      {"Logins", false, {Response("Logins"), M("ID", F::Text), M("PNum", F::Number)},
       "Asks for the whole logged-in list (at most once a minute is answered)."},
      {"Logout", false, {Response("Logout"), M("ID", F::Text), M("PNum", F::Number)}, "Ends the session."},
      {"LogoutRequest", false, {Response("LogoutRequest"), M("ID", F::Text), M("PNum", F::Number)},
       "Asks what a logout would leave (LogoutRequest)."},
      {"News", false, {Response("News"), M("ID", F::Text), M("PNum", F::Number)}, "Asks for the site's news."},
      {"RefreshLists", false, {Response("RefreshLists"), M("ID", F::Text), M("PNum", F::Number)},
       "Asks for the logged-in list and both lobby grids."},
      {"RingGameLobby", false, {Response("RingGameLobby"), M("ID", F::Text), M("PNum", F::Number)},
       "Asks for the whole cash-game grid."},
      {"TournamentLobby", false, {Response("TournamentLobby"), M("ID", F::Text), M("PNum", F::Number)},
       "Asks for the whole tournament grid."},
      {"Pong", false, {Response("Pong"), M("ID", F::Text), M("PNum", F::Number)}, "Answer to a Ping that asks one."},
      {"Reconnect", false,
       {Response("Reconnect"), M("ID", F::Text), M("PNum", F::Number), M("ReconKey", F::Text),
        Optional("Player", F::Text), Optional("PWHash", F::Text)},
       "Takes the session ID over on a new connection; after a login also Player and PWHash = "
       "SHA-256 (upper-case hex) of the seed + the session ID."},
      {"ResendValCode", false,
       {Response("ResendValCode"), M("ID", F::Text), M("PNum", F::Number), M("Player", F::Text)},
       "Mails the account's pending validation code again."},
      {"ResetPassword", false,
       {Response("ResetPassword"), M("ID", F::Text), M("PNum", F::Number), M("Player", F::Text)},
       "Mails a password reset code (P + 8 hex digits) to the account's address."},
      {"Session", false,
       {Response("Session"), M("ID", F::Text), M("PNum", F::Number), M("PC", F::Text), M("Version", F::Text),
        M("Language", F::Number), M("SitePassword", F::Text)},
       "The first packet of a connection; ID empty, PNum 1, Version 7.33."},
      // The table view and seats.
      {"OpenTable", false,
       {Response("OpenTable"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Password", F::Text)},
       "Opens a table window (Type R a cash table, T a tournament table); Password only counts at a private table."},
      {"CloseTable", false,
       {Response("CloseTable"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text)},
       "Closes a table window; at a cash table it also gives the seat up."},
      {"TableInfo", false,
       {Response("TableInfo"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text)},
       "Asks for a table's description (answered with Target Lobby)."},
      {"TableSelect", false, {Response("TableSelect"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text)},
       "A tournament selected in the lobby."},
      {"GameSelected", false,
       {Response("GameSelected"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        Optional("SnG", F::YesNo)},
       "A game selected in the lobby: its PlayerInfo and Waiting packets follow, and their updates."},
      {"RequestSeat", false,
       {Response("RequestSeat"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Password", F::Text), M("Seat", F::Text)},
       "Asks for a seat at a cash table (Seat 1 to 10, a decimal text); answered by Reserve and Invite."},
      {"RSVP", false,
       {Response("RSVP"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("BuyIn", F::Text), M("AutoRebuy", F::YesNo)},
       "Takes the invited seat with BuyIn chips (a money text; the table cuts it to its range)."},
      {"LeaveSeat", false,
       {Response("LeaveSeat"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text)},
       "Leaves the seat (or the reservation) at a cash table."},
      {"AddChips", false,
       {Response("AddChips"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Amount", F::Text), M("AutoRebuy", F::YesNo)},
       "Adds chips: Amount Min, Max, Last or a money text; at a tournament table a rebuy or add-on."},
      {"Button", false,
       {Response("Button"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Button", F::Text), M("Amount", F::Text)},
       "An action button of the hand with its amount."},
      {"SitOut", false,
       {Response("SitOut"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Box", F::Text), M("Checked", F::YesNo)},
       "A sit-out box (Box SitHand or SitBlind) checked or cleared."},
      {"Straddle", false,
       {Response("Straddle"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Checked", F::YesNo)},
       "The straddle box."},
      {"RunItTwice", false,
       {Response("RunItTwice"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Checked", F::YesNo)},
       "The run-it-twice box."},
      {"MixedChoice", false,
       {Response("MixedChoice"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Choice", F::Text)},
       "The game picked for a dealer's-choice rotation."},
      // Registration, start and tournament-table requests.
      {"RegisterRequest", false,
       {Response("RegisterRequest"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text)},
       "Asks what a tournament's registration costs (answered by RegisterRequest, or MessageRegOpen)."},
      {"Register", false,
       {Response("Register"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Password", F::Text), Optional("IgnoreTicket", F::YesNo)},
       "Registers for a tournament (Type T) or joins a cash table's waiting list (Type R); IgnoreTicket Yes pays "
       "the buy-in though the player holds the ticket."},
      {"RegisterPay", false,
       {Response("RegisterPay"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Password", F::Text)},
       "Register, paying the buy-in whatever ticket the player holds."},
      {"Unregister", false,
       {Response("Unregister"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Password", F::Text)},
       "Leaves a tournament's or a cash table's waiting list."},
      {"StartNow", false,
       {Response("StartNow"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Checked", F::YesNo)},
       "The player's vote to start the tournament now."},
      {"StartCode", false,
       {Response("StartCode"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text), M("Type", F::Text),
        M("Code", F::Text)},
       "Starts a waiting cash table or a registering tournament with its start code."},
      {"ResignTournament", false,
       {Response("ResignTournament"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text)},
       "Gives up the player's chips at a tournament table (only where the tournament allows it)."},
      {"EndBreakRequest", false,
       {Response("EndBreakRequest"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text),
        M("Checked", F::YesNo)},
       "The player's vote to end the break early."},
      {"ICMChopRequest", false,
       {Response("ICMChopRequest"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text),
        M("Checked", F::YesNo)},
       "The player's vote for the offered ICM chop."},
      {"ICMChopSelect", false,
       {Response("ICMChopSelect"), M("ID", F::Text), M("PNum", F::Number), M("Table", F::Text),
        M("Select", F::Text)},
       "The player's choice among the chop's offers."},
      {"Suspend", false, {Response("Suspend"), M("ID", F::Text), M("PNum", F::Number), M("Minutes", F::Text)},
       "Suspends the player's own account for Minutes (0 clears it)."},
      {"Tickets", false, {Response("Tickets"), M("ID", F::Text), M("PNum", F::Number)},
       "Asks for the player's tournament tickets."},
      {"Transactions", false,
       {Response("Transactions"), M("ID", F::Text), M("PNum", F::Number), M("Days", F::Number)},
       "Asks for the transactions of the last Days days (1 to 10000)."},
      {"Transfer", false,
       {Response("Transfer"), M("ID", F::Text), M("PNum", F::Number), M("Action", F::Text),
        M("Amount", F::Money), M("Recipient", F::Text), Optional("Primary", F::YesNo)},
       "A chip transfer: Action Confirm asks for the prompt, Finish moves the chips."},
  };
  // Server packets first, each group by Id.
  std::stable_sort(entries.begin(), entries.end(), [](const PacketEntry& a, const PacketEntry& b) {
    // When the directions differ, a comes first exactly when it is the server's packet.
    if (a.FromServer != b.FromServer) return a.FromServer;
    // Plain character order with capitals before small letters, so FAQ comes before Flop. Entries
    // with equal Ids would keep the order in which they are listed, as the sort is stable.
    return a.Id < b.Id;
  });
  return entries;
}

// Pong of Ping gives {"Name":"Pong","Form":"fixed","Value":"No"}, and Action1 of ActionChips gives
// {"Name":"Action1","Form":"text","PerViewer":true}. Name and Form are written for every member
// and the rest only where it applies, so a reader must take a missing flag as false.
void AppendMemberJson(std::string& out, const PacketMember& m) {
  out += "{\"Name\":" + JsonQuote(m.Name) + ",\"Form\":" + JsonQuote(PacketFormName(m.Form));
  // Only a Fixed member has a value known in advance; for the other forms the value comes with
  // each packet.
  if (m.Form == PacketForm::Fixed) out += ",\"Value\":" + JsonQuote(m.Fixed);
  if (m.Optional) out += ",\"Optional\":true";
  if (m.PerViewer) out += ",\"PerViewer\":true";
  out += "}";
}

}  // namespace

const std::vector<PacketEntry>& PacketCatalogue() {
  // Built at the first call, once even when several threads arrive together, and const from then
  // on. The index and each PacketBuilder hold pointers to its elements, so nothing may add to it
  // or reorder it later.
  static const std::vector<PacketEntry> catalogue = MakeCatalogue();
  return catalogue;
}

// Finds an entry by Id and direction. Both are needed, because Balance, for one, exists as a
// server packet and as a client packet. The reference stays valid as long as the catalogue does.
// An unknown Id throws std::logic_error, so a misspelt one shows at its first use.
const PacketEntry& CatalogueEntry(std::string_view id, bool fromServer) {
  // Every packet sent looks its entry up: an index made once instead of a walk of the catalogue.
  static const auto index = [] {
    // Element 1 holds the server's packets and element 0 the client's. The keys are views of text
    // the catalogue keeps, so a lookup does not have to make a string.
    std::array<std::unordered_map<std::string_view, const PacketEntry*>, 2> maps;
    // emplace ignores a second entry with the same Id, so the first in sorted order would win.
    // This call also completes the catalogue before the index is complete; statics are destroyed
    // in reverse order, so the index goes first and its pointers do not outlive the entries.
    for (const PacketEntry& e : PacketCatalogue()) maps[e.FromServer ? 1 : 0].emplace(e.Id, &e);
    return maps;
  }();
  const auto& map = index[fromServer ? 1 : 0];
  const auto it = map.find(id);
  if (it != map.end()) return *it->second;
  throw std::logic_error("No packet " + std::string(id) + " in the catalogue");
}

// These names appear in the catalogue's JSON and in Member's exception text, so changing one
// changes what readers of that JSON get. There is no default case, which lets a compiler warn when
// a new form has been given no name.
std::string_view PacketFormName(PacketForm form) {
  switch (form) {
    case PacketForm::Fixed: return "fixed";
    case PacketForm::Text: return "text";
    case PacketForm::Number: return "number";
    case PacketForm::YesNo: return "yesno";
    case PacketForm::Hex8: return "hex8";
    case PacketForm::Array: return "array";
    case PacketForm::Object: return "object";
    case PacketForm::Money: return "money";
    case PacketForm::Lines: return "lines";
  }
  // Reached only with a value that is none of the listed forms.
  return "";
}

// Writes an object with the two keys Server and Client, each an object that leads from an Id to
// its Members and Note. The text is put together by hand: the loops place the commas and line
// breaks, and names, values and notes go through JsonQuote.
std::string PacketCatalogueJson() {
  std::string out = "{\n";
  // The server's group (1) comes first, then the client's (0). Each pass walks the whole catalogue
  // and takes the entries of its own direction.
  for (int server = 1; server >= 0; --server) {
    out += server ? "\"Server\":{\n" : "\"Client\":{\n";
    bool first = true;
    for (const PacketEntry& e : PacketCatalogue()) {
      // This test must come before the comma is written, or an entry of the other direction would
      // leave a stray comma behind.
      if (e.FromServer != (server == 1)) continue;
      // The comma goes in front of each entry except the group's first, so none is left after the
      // last one.
      if (!first) out += ",\n";
      first = false;
      out += JsonQuote(e.Id) + ":{\"Members\":[";
      for (size_t i = 0; i < e.Members.size(); ++i) {
        if (i) out += ",";
        AppendMemberJson(out, e.Members[i]);
      }
      // The quoting is needed for the notes as well: the one for History contains quote marks
      // itself.
      out += "],\"Note\":" + JsonQuote(e.Note) + "}";
    }
    // Only the Server object is followed by another member, so only it gets a comma.
    out += server ? "\n},\n" : "\n}\n";
  }
  out += "}\n";
  return out;
}

// Binds the builder to a server entry; an Id known only as a client packet throws here. The order
// of use is to construct, give the values in any order, and then take the result with Packet,
// PacketInto or LinesText. Taking it does not use the values up, so more may be given and another
// packet taken.
PacketBuilder::PacketBuilder(std::string_view id) : entry_(&CatalogueEntry(id, true)) {
  // Room for the usual values at once rather than growing through several blocks.
  json_.reserve(entry_->Members.size() * 8);
  // Members past the first kInline have their Given slots in more_. The slots are made here once,
  // so a packet with at most kInline members leaves more_ empty.
  if (entry_->Members.size() > kInline) more_.resize(entry_->Members.size() - kInline);
}

// Turns a member name into its index in the entry and checks that the calling method suits the
// member's form. The value methods call it before they append anything, so a refused call leaves
// the collected text as it was. Although const, it moves next_, so even the Set methods must not
// run on one builder from two threads at once.
size_t PacketBuilder::Member(std::string_view name, PacketForm form) const {
  // Member names are unique within a packet, so the search may start anywhere and wrap around.
  const size_t count = entry_->Members.size();
  // next_ is the place after the last member found, so calls in catalogue order match at the first
  // comparison. For Bet (Command, Table, Type, Bet, Seat), finding Table at 1 sets next_ to 2,
  // which is where Type is. After Seat, next_ is 5, equal to count, and the next search starts at
  // 0.
  size_t i = next_ < count ? next_ : 0;
  // k limits the search to one round while i steps on and wraps to 0 after the last member. With
  // count 5 and a start at 4 the order is 4, 0, 1, 2, 3.
  for (size_t k = 0; k < count; ++k, i = i + 1 == count ? 0 : i + 1) {
    const PacketMember& m = entry_->Members[i];
    if (m.Name != name) continue;
    next_ = i + 1;
    // Array and Object count as one form here, because Raw and SetRaw ask for Array whichever of
    // the two the member is. Replay's Data, an Object, is reached that way.
    const bool raw = form == PacketForm::Array || form == PacketForm::Object;
    const bool rawMember = m.Form == PacketForm::Array || m.Form == PacketForm::Object;
    // Refuses a Fixed member whoever asks, raw JSON for a member that is neither Array nor Object,
    // and otherwise a form that is not exactly the member's own. Number is therefore refused for
    // the Money member BuyIn of RegisterRequest, even when the amount is whole.
    if (m.Form == PacketForm::Fixed || (raw ? !rawMember : m.Form != form))
      throw std::logic_error("Packet " + std::string(entry_->Id) + ": " + std::string(name) + " is " +
                             std::string(PacketFormName(m.Form)));
    return i;
  }
  // Reached after a full round without a match. The comparison is exact, so a name in different
  // letter case ends here too.
  throw std::logic_error("Packet " + std::string(entry_->Id) + " has no member " + std::string(name));
}

// Records that the member's value is the part of json_ from at to its present end, so it must
// directly follow the append. Offsets are kept instead of pointers because json_ may move when it
// grows. If json_ holds 3 characters and the number 12 is appended, at is 3 and size is 2.
PacketBuilder& PacketBuilder::Put(size_t member, size_t at) {
  Given& g = Slot(member);
  // Position and size have 32 bits each, so the values collected by one builder must stay below 4
  // GiB.
  g.at = static_cast<uint32_t>(at);
  g.size = static_cast<uint32_t>(json_.size() - at);
  // The flag is separate from the size because an empty value still counts as given, for example a
  // Lines member without lines. Giving a member a second time points its slot at the newer text,
  // and the older text stays in json_ unused.
  g.given = true;
  return *this;
}

// The value is quoted here, so callers pass plain text and not text they have already quoted. An
// empty string is a value too and satisfies a required member.
PacketBuilder& PacketBuilder::Text(std::string_view name, std::string_view value) {
  // Member runs before the append, so when it throws, json_ is unchanged. The other value methods
  // keep this order as well.
  const size_t i = Member(name, PacketForm::Text), at = json_.size();
  // Values of different members stand end to end in json_ without a separator; only the positions
  // that Put records tell them apart.
  AppendJsonQuoted(json_, value);
  return Put(i, at);
}

// The number is written bare, without quotes. Only Number members accept it, so an amount of chips
// declared as Money has to go through Money.
PacketBuilder& PacketBuilder::Number(std::string_view name, int64_t value) {
  const size_t i = Member(name, PacketForm::Number), at = json_.size();
  json_ += IntText(value);
  return Put(i, at);
}

// The bool travels as the quoted text that YesNoText gives, not as JSON's true or false.
PacketBuilder& PacketBuilder::YesNo(std::string_view name, bool value) {
  const size_t i = Member(name, PacketForm::YesNo), at = json_.size();
  AppendJsonQuoted(json_, YesNoText(value));
  return Put(i, at);
}

// Sent as a quoted string, because JSON has no hexadecimal numbers. Callers pass the plain 32-bit
// value, such as a CRC.
PacketBuilder& PacketBuilder::Hex8(std::string_view name, uint32_t value) {
  const size_t i = Member(name, PacketForm::Hex8), at = json_.size();
  AppendJsonQuoted(json_, Hex8Text(value));
  return Put(i, at);
}

// AppendMoneyText alone decides how the amount is written, so callers pass the TMoney itself and
// not a text they formatted.
PacketBuilder& PacketBuilder::Money(std::string_view name, TMoney value) {
  const size_t i = Member(name, PacketForm::Money), at = json_.size();
  AppendMoneyText(json_, value);
  return Put(i, at);
}

// Serves Array and Object members. The JSON is taken as it stands, neither quoted nor checked, so
// the caller must pass one complete value with its strings already quoted. It must hold no line
// break, which would cut the member's line in two in LinesText.
PacketBuilder& PacketBuilder::Raw(std::string_view name, std::string_view json) {
  const size_t i = Member(name, PacketForm::Array), at = json_.size();
  json_ += json;
  return Put(i, at);
}

// Takes ready-made packet lines separated by CR, LF or both; they are split only when the packet
// is made. The member's own name is not sent and only marks the place in the packet where the
// lines go. For BetCollection that is after Pot, under the name Seats.
PacketBuilder& PacketBuilder::Lines(std::string_view name, std::string_view lines) {
  const size_t i = Member(name, PacketForm::Lines), at = json_.size();
  json_ += lines;
  return Put(i, at);
}

// Gives the packet as one text with CR LF after each line, the last included. Ping has the lines
// Command="Ping" (14 characters) and Pong="No" (9), so size comes to 14 + 2 + 9 + 2 = 27 and the
// text is filled without growing. Like Packet, it throws when a required member was not given.
std::string PacketBuilder::LinesText() const {
  const TPacket packet = Packet();
  size_t size = 0;
  for (const std::string& line : packet) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : packet) text.append(line).append("\r\n");
  return text;
}

// Puts a viewer's own text into a packet that has already been made. The name is checked against
// this builder's entry and not against the packet, so the two must belong to the same kind of
// packet. The builder's own values are not touched, and a later Packet does not contain this text.
void PacketBuilder::SetText(TPacket& packet, std::string_view name, std::string_view value) const {
  // Called for its checks alone; the index it returns is not needed.
  Member(name, PacketForm::Text);
  packet.SetValue(name, JsonQuote(value));
}

// Does the same for numbers. In ObserverStats the members Command, Table and Type are the same for
// all viewers, while Count is marked per viewer and can be set here for each packet.
void PacketBuilder::SetNumber(TPacket& packet, std::string_view name, int64_t value) const {
  Member(name, PacketForm::Number);
  packet.SetValue(name, IntText(value));
}

// As with Raw, the JSON goes in unquoted and unchecked. Asking Member for Array admits Object
// members too, so Replay's Data can be set for each viewer.
void PacketBuilder::SetRaw(TPacket& packet, std::string_view name, std::string_view json) const {
  Member(name, PacketForm::Array);
  packet.SetValue(name, json);
}

// Makes a new packet at each call. A caller that builds many can keep one packet and pass it to
// PacketInto, which reuses its strings.
TPacket PacketBuilder::Packet() const {
  TPacket packet;
  // Enough for one line per member. A Lines member may bring more, and the packet then grows as
  // needed.
  packet.reserve(entry_->Members.size());
  PacketInto(packet);
  return packet;
}

// Writes the packet over whatever out held. n counts the lines written, which can differ from the
// number of members: one that was left out has no line, and a Lines member has as many as its
// text. A missing required member throws midway and leaves out partly new and partly old, so the
// caller must not use out after that.
void PacketBuilder::PacketInto(TPacket& out) const {
  size_t n = 0;
  // The next line of out, refilled (its string keeps its capacity) or added.
  auto next = [&](size_t reserve) -> std::string& {
    // The reserve applies only to a line that is added; a reused line keeps its storage and grows
    // if it has to. The returned reference is good until the next call, because adding a line may
    // move the others.
    if (n == out.size()) out.emplace_back().reserve(reserve);
    std::string& line = out[n++];
    // Without this the new text would be appended to what the reused line held before.
    line.clear();
    return line;
  };
  for (size_t i = 0; i < entry_->Members.size(); ++i) {
    const PacketMember& m = entry_->Members[i];
    // Handled before the Given slot is looked at. Member refuses values for Fixed members, so
    // their slots stay empty and the check below would report them as lacking.
    if (m.Form == PacketForm::Fixed) {
      // The 3 stands for the equals sign and the two quotes: Command with Ping needs 7 + 3 + 4 =
      // 14 characters.
      std::string& line = next(m.Name.size() + 3 + m.Fixed.size());
      line.append(m.Name).push_back('=');
      AppendJsonQuoted(line, m.Fixed);
      continue;
    }
    const Given& g = Slot(i);
    if (!g.given) {
      // A missing Optional or PerViewer member is passed over without a line. The check can be
      // made only here, when the packet is taken, because the values may be given in any order
      // until then.
      if (!m.Optional && !m.PerViewer)
        throw std::logic_error("Packet " + std::string(entry_->Id) + " lacks " + std::string(m.Name));
    } else if (m.Form == PacketForm::Lines) {
      // As TPacket::AddLines: each non-empty line of the text, whole.
      const std::string_view text = JsonOf(g);
      size_t start = 0;
      // For the text A=1, CR, LF, B=2 the first end is 3 and A=1 is added. start 4 is the LF, so
      // end is 4 too and the empty piece is skipped. From start 5 no further break is found, end
      // becomes 8 and B=2 is added; start 9 ends the loop. Blank lines drop out in the same way.
      while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        // The last line does not need a line break after it.
        if (end == std::string_view::npos) end = text.size();
        if (end > start) next(end - start).append(text.substr(start, end - start));
        start = end + 1;
      }
    } else {
      const std::string_view json = JsonOf(g);
      // The exact length: name, equals sign and the stored JSON, which was already quoted where
      // needed when the value was given.
      std::string& line = next(m.Name.size() + 1 + json.size());
      line.append(m.Name).push_back('=');
      line.append(json);
    }
  }
  // Drops lines left over from a longer packet. If out held 9 lines and this packet has 6, the
  // last 3 would otherwise remain and be taken for part of it.
  out.resize(n);
}
