#pragma once
// Every packet a poker table shows the sessions watching it. The cash tables, the tournament
// tables and tournaments, the console and the API call one builder per packet with the table's
// identity (Table and Type: "R" a cash table named by its game ID, any other Type a tournament
// table named tournament ID + " - Table " + number) and the values of the moment; the builder
// makes the packet once and queues it on every session that has the table open. Texts that differ
// by language are worked out once per language slot, never per viewer.
//
// Beside them, the texts that opening a table view needs (the table state, its information, the
// banners, the table message and the hand number).
//
// The builders take no lock of their own and catch nothing: a failure reaches the calling thread.
#include <array>
#include <string>
#include <vector>

#include "base/Cards.h"
#include "base/Json.h"
#include "base/Money.h"
#include "settings/LanguageSlots.h"
#include "settings/TPlayerAction.h"
#include "settings/TReplayRec.h"

class TPlayerSession;

// Somebody has the table open. The builders below build nothing for a table nobody watches (the
// chat line's hand-history line is still written).
bool TableHasViewers(const std::string& Table, const std::string& Type);

// Queues the packet on every session viewing the table (IsTableOpen), unchanged.
void SendToTableViewers(const std::string& Table, const std::string& Type, const TPacket& Packet);

void SendActionChipsPacket(const std::string& Table, const std::string& Type, const std::string& Sound,
                           TPlayerAction Action1, TPlayerAction Action2, int Time, int Seat, TMoney Chips);
void SendBetPacket(const std::string& Table, const std::string& Type, int Seat, TMoney Bet);
// Lines: the engine's Name=Value lines (one "Seat" + n line per seat), copied unchanged.
void SendBetCollectionPacket(const std::string& Table, const std::string& Type, int Pot, const std::string& Lines);
// Card7 is sent as 0 when it is Com7, the shared seventh card of a stud deal that ran short.
void SendCardsPacket(const std::string& Table, const std::string& Type, const THoleCards& Cards, int Com7, int Seat);
// Also writes the chat line into the hand history (HistoryChat, never the dealer's or the
// system's lines, the administrator's only with LogAdminChat).
void SendChatPacket(const std::string& Table, const std::string& Type, const std::string& Color,
                    const std::string& Title, const TLangSlots& Names, const TLangSlots& Texts, bool Chips);
// Seats: one digit per seat dealt in, the seat number modulo 10 (DealSeatsText).
void SendDealPacket(const std::string& Table, const std::string& Type, const std::string& Seats);
// The seats in the given order as "Deal" sends them: seat 10 is the digit 0.
std::string DealSeatsText(const std::vector<int>& Seats);
void SendDealerPacket(const std::string& Table, const std::string& Type, int Dealer);
void SendFlopPacket(const std::string& Table, const std::string& Type, int Stage, int Board1, int Board2, int Board3,
                    bool Courchevel);
// Lines: per language slot the history lines, separated by line breaks.
void SendHistoryPacket(const std::string& Table, const std::string& Type, const std::string& Hand,
                       const TLangSlots& Lines);
void SendHotSeatPacket(const std::string& Table, const std::string& Type, int Seat);
void SendLevelTimerPacket(const std::string& Table, const std::string& Type, int Level, int Timer, bool Pause);
// The same "LevelTimer" for one session (a viewer who just opened the table).
TPacket LevelTimerPacket(const std::string& Table, const std::string& Type, int Level, int Timer, bool Pause);
void SendPotAwardPacket(const std::string& Table, const std::string& Type, int Pot, int Board, const std::string& Lines);
void SendPotRakePacket(const std::string& Table, const std::string& Type, int Pot, TMoney Value, TMoney Total,
                       TMoney Rake);
void SendPreFlopPacket(const std::string& Table, const std::string& Type, int Board1);
void SendReplayPacket(const std::string& Table, const std::string& Type, const TReplayRec& Replay);
void SendReservePacket(const std::string& Table, const std::string& Type, const std::string& Player, int Seat);
void SendRiverPacket(const std::string& Table, const std::string& Type, int Stage, int Board5);
// Seats: a JSON array of "Yes"/"No", seat 1 first.
void SendRunItTwicePacket(const std::string& Table, const std::string& Type, const std::string& Seats);
void SendSpecialSeatPacket(const std::string& Table, const std::string& Type, int Seat);
void SendStraddleLivePacket(const std::string& Table, const std::string& Type, bool Live);
using TStreetCards = std::array<int, 8>;
void SendStreetPacket(const std::string& Table, const std::string& Type, int Street, const TStreetCards& Cards);
void SendSuspendChatPacket(const std::string& Table, const std::string& Type, bool Suspend);
void SendTablePacket(const std::string& Table, const std::string& Type, bool Closed);
void SendTableBannersPacket(const std::string& Table, const std::string& Type);
void SendTableGamePacket(const std::string& Table, const std::string& Type, const std::string& Game,
                         const std::string& Limit, bool Straddle);
void SendEndBreakPacket(const std::string& Table, const std::string& Type, const TLangSlots& Caption);
void SendICMChopPacket(const std::string& Table, const std::string& Type, const std::string& Seats,
                       const TLangSlots& Caption);
// Lines: per language slot the aligned statistics lines; each viewer those of his language.
void SendObserverStatsPacket(const std::string& Table, const std::string& Type,
                             const std::array<std::vector<std::string>, kLanguageSlotCount>& Lines);
// Each viewer its own text; a viewer whose text is empty gets nothing.
void SendTableMessagePacket(const std::string& Table, const std::string& Type);
// Nothing when the table is unknown.
void SendTableHeaderPacket(const std::string& Table, const std::string& Type);
void SendTableImagePacket(const std::string& Table, const std::string& Type, const std::string& Graphic);
void SendTimeLeftPacket(const std::string& Table, const std::string& Type, int Seat, int Time, bool Beep);
void SendTotalPacket(const std::string& Table, const std::string& Type, TMoney Total);
void SendTurnPacket(const std::string& Table, const std::string& Type, int Stage, int Board4);

// To every table of a tournament (nothing for an unknown tournament): the chat, with History the
// chat line first into the hand history of every table that has players; and the tournament's
// information packet in each viewer's language with its table's name.
void SendTournamentChatPacket(const std::string& Tournament, const std::string& Color, const TLangSlots& Names,
                              const TLangSlots& Texts, bool History);
void SendTournamentTableInfoPacket(const std::string& Tournament);

// The "Table" packet of a table view: Command, Table, Type and the table's own state lines (the
// three alone for an unknown table). Lines separated by CR LF, as the packet lines travel.
std::string BuildTablePacket(const std::string& Table, const std::string& Type);
TPacket TablePacketLines(const std::string& Table, const std::string& Type);
// A new viewer's first "Table" packet. The table builds its state on its own thread and sends each
// new one to its viewers, while this reads the last one built: when a build came between the read
// and the send here, the table's packet may have gone out first, and the state is read and sent
// again, so that the viewer is not left with the older one. The session must already be a viewer.
void SendTableStateTo(TPlayerSession& Session, const std::string& Table, const std::string& Type);
// The table's "TableInfo" packet in language slot Lang; empty for an unknown table.
TPacket GetTableInfoPacket(const std::string& Table, const std::string& Type, int Lang);
struct TTableBanners {
  std::string Left, Middle, Right;
};
// All three empty for an unknown table.
TTableBanners GetTableBanners(const std::string& Table, const std::string& Type, int Lang);
// The line under the table for this player (empty for a seated player or an unknown table).
std::string GetTableMessageText(const std::string& Player, const std::string& Table, const std::string& Type,
                                int Lang);
// False, Hand untouched, for an unknown table.
bool GetTableHandNumber(const std::string& Table, const std::string& Type, std::string& Hand);
// The player has a live straddle at the cash table; false for a tournament table or none.
bool IsPlayerStraddled(const std::string& Player, const std::string& Table, const std::string& Type);

// The chat line as the hand history keeps it: sender, ": ", the message in double quotation
// marks; line breaks of either become blanks, so the line stays one line of the file.
std::string HandHistoryChatLine(const std::string& Sender, const std::string& Message);
