#pragma once
// The editor type of one property of an account, a cash table, a tournament or a connection row:
// the console picks its editor by it and the console and the API send its member name.
#include <string>

enum TPropType : int {
  ptStr,     // one line of text
  ptMemo,    // several lines
  ptInt,     // whole number
  ptCur,     // money amount
  ptPick,    // one of a fixed list
  ptMix,     // a rotation of games
  ptDate,    // "YYYY-MM-DD HH:MM"
  ptRake,    // rake by players dealt in
  ptBlinds,  // blind schedule
  ptPayout,  // payout structure
  ptColor,   // "#RRGGBB"
  ptHash,    // password kept as its salted hash
  ptFile,    // a file on the server
  ptAP,      // administrator profile
};

// "ptStr" ... "ptAP"; "?" for a value outside the type.
std::string PropTypeName(TPropType Type);
