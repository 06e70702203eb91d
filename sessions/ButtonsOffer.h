#pragma once
// What a Buttons packet tells one player: the buttons offered (a turn, sitting in, running it
// twice, showing) and the amounts of the bet controls. The table fills one per packet and the
// sender writes its lines (Write) only for a receiver that reads lines; a receiver in the process
// (the test and benchmark players) may take the fields as they are.
#include <string_view>

#include "base/Json.h"
#include "base/Money.h"

struct ButtonsOffer {
  ButtonsOffer() = default;
  // Every field from its value: the compiler then stores the fields alone. An aggregate filled in
  // a large function is cleared whole first with a block store (rep stos) that costs more than the
  // fields, and a turn sends one.
  ButtonsOffer(std::string_view table, std::string_view type, std::string_view button1, std::string_view button2,
               std::string_view button3, std::string_view button4, bool preflop, TMoney bringIn, TMoney call,
               TMoney minRaise, TMoney maxRaise, TMoney incRaise, TMoney multiple, TMoney bb, TMoney bet, TMoney pot,
               int timeBank)
      : Table(table),
        Type(type),
        Button1(button1),
        Button2(button2),
        Button3(button3),
        Button4(button4),
        BringIn(bringIn),
        Call(call),
        MinRaise(minRaise),
        MaxRaise(maxRaise),
        IncRaise(incRaise),
        Multiple(multiple),
        BB(bb),
        Bet(bet),
        Pot(pot),
        TimeBank(timeBank),
        Preflop(preflop) {}

  // Views: an offer lives for the one call that sends it.
  std::string_view Table, Type, Button1, Button2, Button3, Button4;
  TMoney BringIn, Call, MinRaise, MaxRaise, IncRaise, Multiple, BB, Bet, Pot;
  int TimeBank = 0;
  // Last, next to TimeBank: no gap between the fields.
  bool Preflop = false;

  // The packet's lines into out (its strings refilled), exactly as a session receives them.
  void Write(TPacket& out) const;
};
