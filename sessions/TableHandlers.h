#pragma once
// The table-view and seat handlers of the player session: opening and closing table windows,
// looking at tables from the lobby, taking and leaving seats and acting at a table. They never
// change a table: every action becomes a command record on the cash table's or the tournament
// table's queue, built from checked values (a value that does not fit its field refuses the whole
// record, which is then logged and not queued). Refusals the session can see itself (login,
// permissions, passwords, a closing table, a shared address) are answered with "Message" or
// "BadPassword" packets.
#include "base/Json.h"

class TPlayerSession;

void HandleOpenTable(TPlayerSession& s, const TPacket& p);
void HandleCloseTable(TPlayerSession& s, const TPacket& p);
void HandleTableInfo(TPlayerSession& s, const TPacket& p);
void HandleTableSelect(TPlayerSession& s, const TPacket& p);
void HandleGameSelected(TPlayerSession& s, const TPacket& p);
void HandleRequestSeat(TPlayerSession& s, const TPacket& p);
void HandleRSVP(TPlayerSession& s, const TPacket& p);
void HandleLeaveSeat(TPlayerSession& s, const TPacket& p);
void HandleAddChips(TPlayerSession& s, const TPacket& p);
void HandleButton(TPlayerSession& s, const TPacket& p);
void HandleSitOut(TPlayerSession& s, const TPacket& p);
void HandleStraddle(TPlayerSession& s, const TPacket& p);
void HandleRunItTwice(TPlayerSession& s, const TPacket& p);
void HandleMixedChoice(TPlayerSession& s, const TPacket& p);
void HandleSuspend(TPlayerSession& s, const TPacket& p);
// Registration, start and tournament-table requests: registering for a tournament or a cash
// table's waiting list and leaving them, the price shown before a registration, start codes and
// start-now votes, and resigning, break and chop votes at a tournament table.
void HandleRegisterRequest(TPlayerSession& s, const TPacket& p);
void HandleRegister(TPlayerSession& s, const TPacket& p);
void HandleRegisterPay(TPlayerSession& s, const TPacket& p);
void HandleUnregister(TPlayerSession& s, const TPacket& p);
void HandleStartNow(TPlayerSession& s, const TPacket& p);
void HandleStartCode(TPlayerSession& s, const TPacket& p);
void HandleResignTournament(TPlayerSession& s, const TPacket& p);
void HandleEndBreakRequest(TPlayerSession& s, const TPacket& p);
void HandleICMChopRequest(TPlayerSession& s, const TPacket& p);
void HandleICMChopSelect(TPlayerSession& s, const TPacket& p);
// After login: opens the window of every table where the player sits and queues Reconnect there.
void LoadSeatedTables(TPlayerSession& s);
