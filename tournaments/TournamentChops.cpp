// The player-agreed chop: whether one may be offered, and the offer itself, the shares worked out
// by the Independent Chip Model in whole units of the smallest prize.
#include <algorithm>

#include "base/LogSink.h"
#include "base/Json.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "sessions/PlayerPackets.h"
#include "tournaments/ICMChopShares.h"
#include "tournaments/TTournament.h"

bool TTournament::CheckICMChop() {
  // Every table asks at every hand, and the answer seldom changes: worked out under the read lock,
  // stored under the write lock only when it changed.
  auto due = [this] {
    const int remaining = static_cast<int>(FPlayerList.size());
    return remaining >= 2 && remaining <= FPlayerChopMax && FPrizePool > TMoney() && !FLateRegPeriod &&
           !FICMChopAccepted;
  };
  {
    TReadGuard g(Lock);
    const bool ok = due();
    if (ok == FICMChopOK) return ok;
  }
  TWriteGuard g(Lock);
  FICMChopOK = due();
  return FICMChopOK;
}

bool TTournament::ICMChopCalc(const std::string& TableID, std::vector<TTourneyPlayer*>& SeatList) {
  std::vector<TMoney> shares, payouts;
  std::string id;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    // Only a final table holding every player still in may share the prizes.
    if (FActiveTables.size() != 1 || SeatList.size() != FPlayerList.size()) return false;
    std::stable_sort(SeatList.begin(), SeatList.end(),
                     [](const TTourneyPlayer* a, const TTourneyPlayer* b) { return a->Chips > b->Chips; });
    const int count = static_cast<int>(SeatList.size());
    if (count < 2 || count > kICMMaxPlayers || FPrizePlaces == 0) return false;
    std::vector<int> stacks;
    for (const TTourneyPlayer* p : SeatList) stacks.push_back(p->Chips);
    for (int j = 1; j <= FPrizePlaces && j <= count && j <= static_cast<int>(FPrizes.size()); ++j)
      payouts.push_back(FPrizes[static_cast<size_t>(j - 1)]);
    shares = RoundedICMShares(stacks, payouts, FMinPrize);
    for (size_t i = 0; i < shares.size(); ++i) SeatList[i]->ICMShare = shares[i];
  }
  if (shares.empty()) {
    LogError("ICM Chop error for " + id);
    return false;
  }
  std::vector<std::string> payoutTexts, names, stackTexts, chopTexts;
  for (TMoney p : payouts) payoutTexts.push_back(MoneyText(p));
  for (size_t i = 0; i < SeatList.size(); ++i) {
    names.push_back(SeatList[i]->Player());
    stackTexts.push_back(IntText(SeatList[i]->Chips));
    chopTexts.push_back(MoneyText(shares[i]));
  }
  const std::string p = JsonArray(payoutTexts, true), n = JsonArray(names, true), s = JsonArray(stackTexts, true),
                    c = JsonArray(chopTexts, true);
  for (TTourneyPlayer* player : SeatList) {
    player->ICMResponse.clear();
    SendICMChopCalcPacket(player->Player(), TableID, "T", p, n, s, c);
  }
  return true;
}
