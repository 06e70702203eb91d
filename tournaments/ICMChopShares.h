#pragma once
// The Independent Chip Model behind a player-agreed chop: each player's expected prize when the
// chance of finishing first is his share of the chips, and each further place goes the same way
// among the players left.
#include <array>
#include <vector>

#include "base/Money.h"

inline constexpr int kICMMaxPlayers = 10;

// Players 1..PlayerCount are entries 0..PlayerCount-1 of Stacks, sorted by stack, most first;
// Payouts[j] is the prize of place j + 1 in money units for j < PayoutCount. Fills Shares[i] for
// i < PlayerCount with player i's expected prize in money units and answers true; false (Shares
// zeroed) when it cannot: fewer than 2 or more than 10 players, no paid place or more places than
// players, a stack not above 0, or a negative prize.
bool ICMChopShares(int PlayerCount, int PayoutCount, const std::array<int, kICMMaxPlayers>& Stacks,
                   const std::array<double, kICMMaxPlayers>& Payouts, std::array<double, kICMMaxPlayers>& Shares);

// The chop's money: the prizes of the first min(places, players) places shared by ICM, each share of
// players 2.. rounded to whole MinPrize units (halves to even), the first player (largest stack)
// taking what is left, so that the shares add up exactly to the prizes offered. Stacks sorted most
// first. Empty when ICMChopShares cannot compute them.
std::vector<TMoney> RoundedICMShares(const std::vector<int>& Stacks, const std::vector<TMoney>& Prizes,
                                     TMoney MinPrize);
