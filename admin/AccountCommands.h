#pragma once
// The console's commands on the selected rows of the accounts grid: balances, deletion, permission
// and ticket tokens, totals, the balances written to the event log, and the transaction history.
// Every change goes through the accounts' own operations; a balance change is one money move
// against the house's Master account of its currency.
#include "base/Json.h"

class TAdminSession;

void AccountsBalance(TAdminSession& Session, const TPacket& Packet);
void AccountsCalcTotal(TAdminSession& Session, const TPacket& Packet);
void AccountsDelete(TAdminSession& Session, const TPacket& Packet);
void AccountsLogBalance(TAdminSession& Session, const TPacket& Packet);
void AccountsPermission(TAdminSession& Session, const TPacket& Packet);
void AccountsTicket(TAdminSession& Session, const TPacket& Packet);
void AccountsTransactions(TAdminSession& Session, const TPacket& Packet);
