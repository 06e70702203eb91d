#pragma once
// Random money moves between the accounts and the house, as the tables, tournaments, console and
// API make them: each keeps the sum of all balances as it was.
#include <atomic>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "accounts/AccountsBatch.h"
#include "accounts/MoneyMoves.h"
#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"

class MoneyMover {
 public:
  MoneyMover(uint32_t seed, std::vector<std::string> players, std::string newPrefix)
      : rng_(seed), players_(std::move(players)), newPrefix_(std::move(newPrefix)) {}

  // One move of a randomly chosen kind.
  void Step() {
    const bool primary = Pick(3) != 0;
    const TMoney amount = TMoney::FromRaw(static_cast<int64_t>(Pick(500001)));  // up to 50, cents and below
    const TAllowNegative mode = static_cast<TAllowNegative>(Pick(3));
    const THouseAccount house = static_cast<THouseAccount>(Pick(5));
    switch (Pick(22)) {
      case 0: case 1: case 2: case 3: case 4: {
        DXHold<TAccountData> a(Open()), b(Open());
        if (a && b) MovePlayerToPlayer(*a, *b, primary, amount, mode, "move");
        break;
      }
      case 5: case 6: case 7: {
        DXHold<TAccountData> a(Open());
        if (a) MovePlayerToHouse(*a, primary, amount, mode, house, "buy-in");
        break;
      }
      case 8: case 9: case 10: {
        DXHold<TAccountData> a(Open());
        if (a) MoveHouseToPlayer(house, *a, primary, amount, "cash-out");
        break;
      }
      case 11: case 12:
        MoveHouseToHouse(THouseAccount::Ring, THouseAccount::Rake, primary, amount, "rake");
        break;
      case 13: case 14: {
        // A tournament registration of three players: each pays a buy-in and a fee, all in one batch.
        AccountsBatch batch;
        for (int i = 0; i < 3; ++i) {
          DXHold<TAccountData> a(Open());
          if (!a) continue;
          const TMoney taken = a->DecBalanceFor(primary, amount, "register", negSkip);
          const TMoney fee = std::min(taken, TMoney::FromUnits(1));
          HouseAccounts->IncBalance(THouseAccount::Tourney, primary, taken - fee, "register");
          HouseAccounts->IncBalance(THouseAccount::Fee, primary, fee, "register");
        }
        break;
      }
      case 15:
        HouseAccounts->NextHandNumber();
        break;
      case 16: {
        DXHold<TAccountData> a(Open());
        if (a) {
          a->SetNote("note " + std::to_string(Pick(1000)));
          a->SaveAccount();
        }
        break;
      }
      case 17: {
        // Now and then a new account with nothing on it.
        if (Pick(25) != 0) break;
        const std::string name = newPrefix_ + std::to_string(created_++);
        auto* a = new TAccountData(name);
        if (AccountList->AddKeyObject(name, a)) {
          a->SaveAccount();
          players_.push_back(name);
        } else {
          delete a;
        }
        break;
      }
      case 19: {
        // A table's top-ups: the batch names its accounts and runs beside the other tables'.
        DXHold<TAccountData> a(Open()), b(Open());
        TAccountData* named[] = {a.get(), b.get()};
        AccountsBatch batch(named);
        for (TAccountData* account : named) {
          if (!account) continue;
          std::string player;
          const TMoney taken = account->DecBalanceForWanted(
              primary, [amount](TMoney balance) { return balance >= amount ? amount : TMoney(); }, negSkip, "rebuy",
              player);
          if (taken > TMoney()) HouseAccounts->IncBalance(THouseAccount::Ring, primary, taken, player + " rebuy");
        }
        break;
      }
      case 20: {
        // A table's rake: house rows alone, beside the other tables' moves.
        AccountsBatch batch(std::span<TAccountData* const>{});
        HouseAccounts->IncBalance(THouseAccount::Ring, primary, -amount, "rake");
        HouseAccounts->IncBalance(THouseAccount::Rake, primary, amount, "rake");
        break;
      }
      case 18: {
        // Rarely an account goes, its balances to the house bank; other threads may still hold it.
        if (Pick(50) != 0 || players_.size() < 20) break;
        DXHold<TAccountData> a(Open());
        TMoney bal, bal2;
        if (a && DeleteAccountToMaster(*a, "delete", bal, bal2)) AccountList->RemoveObject(a.get());
        break;
      }
      default: {
        DXHold<TAccountData> a(Open());
        if (a) a->SaveAccount();
        break;
      }
    }
  }

 private:
  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  DXObject* Open() { return AccountList->GetKeyObject(players_[Pick(static_cast<uint32_t>(players_.size()))]); }

  std::mt19937 rng_;
  std::vector<std::string> players_;
  std::string newPrefix_;
  int created_ = 0;
};
