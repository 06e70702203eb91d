/*
 * Deals one player to each table per round, so a single count, free, serves as the empty seats of
 * the table whose turn it is.
 */
#include "tournaments/TourneySeating.h"

std::vector<TourneySeat> DealSeats(int players, int tables, int seats, const std::function<int(int)>& draw) {
  std::vector<TourneySeat> places;
  if (tables < 1 || seats < 1) return places;
  std::vector<std::vector<bool>> taken(static_cast<size_t>(tables) + 1, std::vector<bool>(static_cast<size_t>(seats) + 1));
  int t = 1, free = seats;
  for (int i = 0; i < players && free > 0; ++i) {
    // The (r + 1)-th empty seat of table t.
    int r = draw(free);
    int seat = 0;
    // With seats 1 and 3 of 4 taken, r = 1 passes over seat 2 and picks seat 4.
    for (int s = 1; s <= seats; ++s) {
      if (taken[static_cast<size_t>(t)][static_cast<size_t>(s)]) continue;
      if (r-- == 0) {
        seat = s;
        break;
      }
    }
    taken[static_cast<size_t>(t)][static_cast<size_t>(seat)] = true;
    places.push_back({t, seat});
    if (++t > tables) {
      t = 1;
      --free;
    }
  }
  return places;
}
