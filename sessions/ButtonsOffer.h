#pragma once
// What a Buttons packet tells one player: the buttons offered (a turn, sitting in, running it
// twice, showing) and the amounts of the bet controls. The table fills one per packet and the
// sender writes its lines (Write) only for a receiver that reads lines; a receiver in the process
// (the test and benchmark players) may take the fields as they are.
#include <string_view>

#include "base/Json.h"
#include "base/Money.h"

struct ButtonsOffer {
  // Views: an offer lives for the one call that sends it.
  std::string_view Table, Type, Button1, Button2, Button3, Button4;
  bool Preflop = false;
  TMoney BringIn, Call, MinRaise, MaxRaise, IncRaise, Multiple, BB, Bet, Pot;
  int TimeBank = 0;

  // The packet's lines into out (its strings refilled), exactly as a session receives them.
  void Write(TPacket& out) const;
};
