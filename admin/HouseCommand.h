#pragma once
// "HouseAction": the house balances of one currency shown, changed (Inc, Dec, Set of each of the
// five) or written to the event log.
#include "base/Json.h"

class TAdminSession;

void HouseAction(TAdminSession& Session, const TPacket& Packet);
