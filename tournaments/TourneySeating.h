#pragma once
// The start's seating: players (already shuffled) dealt to the tables in turn, each to a seat drawn
// uniformly among the seats still empty at his table. The tables then differ by at most one player,
// the lower-numbered ones holding the extra players.
#include <functional>
#include <vector>

struct TourneySeat {
  int Table = 0;
  int Seat = 0;
};

// The place of each of players players over tables tables of seats seats; draw(f) gives a uniform
// number 0 .. f-1. The caller keeps players within tables x seats.
std::vector<TourneySeat> DealSeats(int players, int tables, int seats, const std::function<int(int)>& draw);
