#pragma once
// The player session's money handlers: the balance summary, the request for more chips (a reset to
// the starting balance, taken from the house's Master account), the two-step chip transfer to
// another player and the transaction history. Called by TPlayerSession's Process* members in the
// session's connection thread; logged-in sessions only.
//
// Every change of money is one move (accounts/MoneyMoves.h, AccountsBatch): a reset's credit and
// the Master account's debit, a transfer's debit and credit, each reach Accounts.db in one
// transaction. A transfer's debit is all or nothing, so two transfers racing for the same money
// never overdraw the sender: the second is answered TransferExceeds.
#include "base/Json.h"

class TPlayerSession;

void HandleBalance(TPlayerSession& PS, const TPacket& Packet);
void HandleBalanceReset(TPlayerSession& PS, const TPacket& Packet);
void HandleTransfer(TPlayerSession& PS, const TPacket& Packet);
void HandleTransactions(TPlayerSession& PS, const TPacket& Packet);
