#pragma once
// One played hand for the replay viewer: the tables fill it as the hand goes, the replay packet
// sends it as JSON. Seats and board positions are numbered as players see them (seats 1 to 10,
// board cards 1 to 5); texts shown to players come once per language slot.
#include <array>
#include <string>

#include "base/Money.h"
#include "base/RangeArray.h"
#include "settings/LanguageSlots.h"

struct TReplayRec {
  std::string Hand;  // hand number
  TLangSlots Game;   // the game's name in language slots 0 to 5
  std::string Board, Board2;
  RangeArray<bool, 1, 5> Rabbit{};  // board positions shown as rabbit cards
  int Dealer = 0;
  int BringIn = 0;
  int Pots = 0;
  TMoney Total, Rake;
  RangeArray<int, 1, 10> Seat{};
  RangeArray<std::string, 1, 10> Name;
  RangeArray<TMoney, 1, 10> Stack;
  RangeArray<int, 1, 10> Avatar{};
  RangeArray<std::string, 1, 10> AvatarCrc;
  RangeArray<std::string, 1, 10> Cards;
  std::array<RangeArray<std::string, 1, 10>, kLanguageSlotCount> Action;  // [language slot][seat]
};

// Every text empty, every flag false, every number and amount 0.
void ClearReplayRec(TReplayRec& Replay);
// The replay packet's JSON object, the texts of language slot Language (slot 0 for a slot
// outside 0 to 5): members Hand, Game, Board, Board2, Rabbit, Dealer, BringIn, Pots, Total, Rake,
// Seat, Name, Stack, Avatar, AvatarCrc, Cards, Action in that order, no blanks.
std::string ReplayToJson(const TReplayRec& Replay, int Language);
