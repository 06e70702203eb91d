// The rake of a cash table: taken pot by pot as the bets are collected, capped per hand by the
// number of players dealt in, credited to the players' rake statistics when a pot is awarded.
#include <string>

#include "accounts/TAccountData.h"
#include "base/DXObjectList.h"
#include "base/Money.h"
#include "sessions/TablePackets.h"
#include "tables/TRingGame.h"

namespace {
// a * b / c rounded to the nearest raw unit (halves away from zero), without overflow.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
  const __int128 p = static_cast<__int128>(a) * b;
  const __int128 q = p >= 0 ? (p + c / 2) / c : (p - c / 2) / c;
  return static_cast<int64_t>(q);
}
}  // namespace

TMoney TRingGame::RakeTotal() {
  TMoney total;
  for (int n = 1; n <= 9; ++n) total += Raked[1][n];
  return total;
}

bool TRingGame::ComputeRake(int PotNumber) {
  if (PotNumber < 1 || PotNumber > 9 || Dealt < 2 || Dealt > 10) return false;
  const TRakeArray percent = RakePercent();
  if (percent[Dealt] <= TMoney()) return false;
  TMoney prior;
  for (int n = 1; n < PotNumber; ++n) prior += Raked[1][n];
  const TMoney old = Raked[1][PotNumber];
  // The percentage of the pot's gross chips; raking the pot again later takes only the difference.
  const TMoney gross = Pot[1][PotNumber] + old;
  int64_t rake = MulDivRound(gross.Raw(), percent[Dealt].Raw(), 100 * TMoney::FromUnits(1).Raw());
  if (MinChip > TMoney()) rake = rake / MinChip.Raw() * MinChip.Raw();
  TMoney raked = TMoney::FromRaw(rake);
  const TRakeArray cap = RakeCap();
  if (cap[Dealt] > TMoney() && prior + raked > cap[Dealt]) raked = cap[Dealt] - prior;
  if (raked < TMoney()) raked = TMoney();
  if (raked > gross) raked = gross;  // never more than the pot holds, whatever the settings say
  if (raked == old) return false;
  Raked[1][PotNumber] = raked;
  Pot[1][PotNumber] = gross - raked;
  return true;
}

void TRingGame::TakeRake() {
  if (!terms_.Rake) return;
  if (ComputeRake(NPot)) SendPotRakePacket(GameID(), Kind(), NPot, Pot[1][NPot], PotTotal(), RakeTotal());
}

void TRingGame::CreditPlayerRake(const std::string& Player, int DealtIn, TMoney PotRake, TMoney PlayerChips,
                                 TMoney PotChipsTotal) {
  if (DealtIn <= 0 || PotChipsTotal.IsZero() || PotRake.IsZero() || Player.empty()) return;
  DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(Player) : nullptr);
  if (!account) return;
  const TMoney eRake = TMoney::FromRaw(MulDivRound(PotRake.Raw(), 1, DealtIn));
  const TMoney pRake = TMoney::FromRaw(MulDivRound(PotRake.Raw(), PlayerChips.Raw(), PotChipsTotal.Raw()));
  if (PrimaryCurrency())
    account->IncRake(eRake, pRake);
  else
    account->IncRake2(eRake, pRake);
  account->SaveAccount();
}
