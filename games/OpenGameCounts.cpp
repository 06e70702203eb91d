/*
 * Counts open and active games by walking the two global game lists, holding each game only while
 * it is read. The two open counts share one template and differ in the status test they pass in,
 * while CountStatus walks both lists itself. Results are tallies taken game by game, not a
 * snapshot of one moment.
 */
#include "games/OpenGameCounts.h"

#include "games/RingGameBase.h"
#include "games/RingGameList.h"
#include "games/TournamentBase.h"
#include "games/TournamentList.h"
#include "settings/TGlobalVar.h"

namespace {

// Walks the list by index, opening each game in turn; a game removed meanwhile is skipped.
template <class Game, class IsOpen>
void CountOpen(DXObjectList* list, int& Public, int& Private, IsOpen isOpen) {
  Public = 0;
  Private = 0;
  for (int i = 0; i < list->Count(); ++i) {
    DXHold<Game> game(list->GetIndexObject(i));
    // An empty hold is tested first, since the status test dereferences the game.
    if (!game || !isOpen(*game)) continue;
    if (game->Password().empty()) ++Public;
    else ++Private;
  }
}

}  // namespace

void CountOpenRingGames(int& Public, int& Private) {
  CountOpen<RingGameBase>(RingGameList, Public, Private, [](RingGameBase& g) {
    const TRingStatus s = g.GameStatus();
    return s == rsPaused || s == rsRunning || s == rsWaiting;
  });
}

void CountOpenTournaments(int& Public, int& Private) {
  CountOpen<TournamentBase>(TournamentList, Public, Private, [](TournamentBase& t) {
    const TTrnyStatus s = t.GameStatus();
    return s != tsClosed && s != tsClosing;
  });
}

void CountStatus(int& FilledSeats, int& RunningRing, int& RunningTrny) {
  FilledSeats = RunningRing = RunningTrny = 0;
  // The zeros are stored before this test, so an offline server still gives the caller defined
  // results.
  if (!GlobalVar->Running()) return;
  for (int i = 0; i < RingGameList->Count(); ++i) {
    DXHold<RingGameBase> game(RingGameList->GetIndexObject(i));
    if (!game) continue;
    // Seats are added whatever the status: a table in rsCloseHand with 4 taken seats adds 4 here
    // and 1 to RunningRing, yet CountOpenRingGames leaves it out.
    FilledSeats += game->Players();
    const TRingStatus s = game->GameStatus();
    if (s == rsCloseHand || s == rsRunning) ++RunningRing;
  }
  for (int i = 0; i < TournamentList->Count(); ++i) {
    DXHold<TournamentBase> t(TournamentList->GetIndexObject(i));
    if (!t) continue;
    FilledSeats += t->PlayersRemaining();
    const TTrnyStatus s = t->GameStatus();
    if (s == tsStarting || s == tsSync || s == tsBreak || s == tsPlaying) ++RunningTrny;
  }
}
