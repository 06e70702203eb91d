/*
 * Reports a player's two balances, resets one to its starting amount, transfers chips between
 * players and lists transactions. In a reset or transfer the primary flag picks the currency, and
 * with it the matching setting and account field of each pair. Both run their checks first, then
 * open an AccountsBatch, confirm that the login still lasts and book both sides of the move. The
 * batch is closed before WaitQueuedStored is called, and success is reported only after that call
 * returns true.
 */
#include "sessions/BalanceHandlers.h"

#include "accounts/AccountsBatch.h"
#include "accounts/MoneyMoves.h"
#include "accounts/StoredChanges.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "accounts/TPlayerData.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "games/RingGameBase.h"
#include "games/RingGameList.h"
#include "games/TournamentBase.h"
#include "games/TournamentList.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/PlayerPackets.h"
#include "sessions/SessionSweeps.h"
#include "sessions/TPlayerSession.h"
#include "settings/CurrencyText.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

// The first transfer check that fails, as its answer; empty when all pass.
std::string TransferCheck(TPlayerSession& PS, bool primary, TMoney amount, const std::string& player,
                          const std::string& recipient, TAccountData* sender, TAccountData* target) {
  // sender and target may be null. Each is tested before the first line that reads it, so the
  // order of the checks must be kept.
  const int lang = PS.Language();
  if (!(primary ? SysVars::AllowTransfers : SysVars::AllowTransfers2)->bValue())
    return LangVars::TransferDisabled->Value(lang);
  if (SameText(recipient, player)) return LangVars::TransferYourself->Value(lang);
  // An amount that does not read arrives as 0 and is refused here. A negative one has to stop here
  // too, as it would turn the direction of the transfer round.
  if (amount <= TMoney()) return LangVars::TransferInvalid->Value(lang);
  if (!sender) return LangVars::TransferNoAccount->FillMarkup(lang, {player});
  if (!(primary ? sender->ChipsTransfer() : sender->ChipsTransfer2()))
    return LangVars::TransferDisabledAcct->Value(lang);
  // Only a first look: the balance can still fall before the move, so HandleTransfer also compares
  // the amount really moved.
  if ((primary ? sender->Balance() : sender->Balance2()) < amount) return LangVars::TransferExceeds->Value(lang);
  if (!target) return LangVars::TransferNoAccount->FillMarkup(lang, {recipient});
  if (!(primary ? target->ChipsAccept() : target->ChipsAccept2()))
    return LangVars::TransferDisabledRecip->FillMarkup(lang, {recipient});
  return {};
}

}  // namespace

void HandleBalance(TPlayerSession& PS, const TPacket&) {
  const std::string player = PS.Player();
  if (player.empty()) return;
  TMoney available, available2;
  {
    // The inner block releases the account before the ring games are asked for the chips in play.
    DXHold<TAccountData> account(AccountList->GetKeyObject(player));
    if (!account) return;
    available = account->Balance();
    available2 = account->Balance2();
  }
  const TMoney inPlay = RingGameInPlay(player, true), inPlay2 = RingGameInPlay(player, false);
  PS.SendPacket(PacketBuilder("Balance")
                    .Money("Available", available)
                    .Money("Available2", available2)
                    .Money("InPlay", inPlay)
                    .Money("InPlay2", inPlay2)
                    .Money("Total", available + inPlay)
                    .Money("Total2", available2 + inPlay2)
                    .Packet());
}

// Puts one of the player's balances back to its starting amount, with the house Master account
// taking the other side. Steps 1 to 6 only refuse, each with its own answer; step 7 is the first
// to change anything.
void HandleBalanceReset(TPlayerSession& PS, const TPacket& Packet) {
  const std::string player = PS.Player();
  if (player.empty()) return;
  // Taken at the start, so that Lasts() inside the batch speaks of the login that made the
  // request.
  const CommandOrigin login = PS.Origin();
  const int lang = PS.Language();
  // A packet without this entry means the primary currency.
  const bool primary = YesNoToBool(Packet.Value("Primary"), true);
  TSysVar* const allowed = primary ? SysVars::AllowBalanceResets : SysVars::AllowBalanceResets2;
  const int wait = (primary ? SysVars::BalanceReset : SysVars::BalanceReset2)->iValue();
  const std::string startingText = (primary ? SysVars::BalanceStarting : SysVars::BalanceStarting2)->sValue();
  // A starting amount that does not read counts as 0, and step 6 then refuses any balance of 0 or
  // more.
  const TMoney starting = TextToMoney(startingText, TMoney());
  const char* const balanceName = primary ? "Balance" : "Balance2";
  // 1.
  if (!allowed->bValue()) {
    PS.SendDialogMessage(LangVars::BalanceResetsDisabled->Value(lang));
    return;
  }
  // 2.
  if (RingGameList) {
    for (const std::string& key : RingGameList->GetKeys()) {
      DXHold<RingGameBase> game(RingGameList->GetKeyObject(key));
      // A seat above 0 means the player sits in the game. Games in the other currency do not
      // block, since their chips do not belong to the balance being reset.
      if (game && game->PrimaryCurrency() == primary && game->PlayerToSeat(player) > 0) {
        PS.SendDialogMessage(LangVars::BalanceResetsExitRing->Value(lang));
        return;
      }
    }
  }
  // 3. Freerolls never block.
  if (TournamentList) {
    for (const std::string& key : TournamentList->GetKeys()) {
      DXHold<TournamentBase> t(TournamentList->GetKeyObject(key));
      if (!t || t->PrimaryCurrency() != primary || t->BuyIn() <= TMoney()) continue;
      if (t->WaitPosition(player) > 0) {
        PS.SendDialogMessage(LangVars::BalanceResetsUnregTrny->Value(lang));
        return;
      }
      if (!t->SeatedTable(player).empty()) {
        PS.SendDialogMessage(LangVars::BalanceResetsFinishTrny->Value(lang));
        return;
      }
    }
  }
  // 4.
  DXHold<TAccountData> account(AccountList->GetKeyObject(player));
  if (!account) return;
  const std::string lastText = primary ? account->LastReset() : account->LastReset2();
  const TDateTime last = TextToDateTime(lastText);  // 0, the far past, when it does not read
  // 5. The configured wait, not the time remaining.
  if (Now() < last + wait / 1440.0) {
    // The wait is set in minutes and split into days, hours and minutes: 3030 gives 2, 2 and 30.
    // The test above divides by 1440.0 because dates count in days; a whole-number division would
    // turn a wait of 720 minutes into 0 instead of half a day.
    PS.SendDialogMessage(LangVars::BalanceResetsRequests->Fill(lang, {IntText(wait / 1440), IntText((wait / 60) % 24),
                                                             IntText(wait % 60)}));
    return;
  }
  // 6.
  if ((primary ? account->Balance() : account->Balance2()) >= starting) {
    PS.SendDialogMessage(LangVars::BalanceResetsStarting->Fill(lang, {CurrencyText(primary, starting)}));
    return;
  }
  // 7. The player's change and the Master account's counterpart are one move; its row and its line
  // go with it (the line reaches the event log with the commit).
  {
    AccountsBatch batch;
    if (!login.Lasts()) {
      // Logged out (on another thread) since he asked: the move is not made.
      LogEvent("Account", player + "'s " + balanceName + " reset dropped: his login ended");
      return;
    }
    // Read again inside the batch, as the balance may have moved since step 6. From 200 to a
    // starting amount of 1000 the Master account is asked to take -800, and this is tested before
    // either side is changed.
    const TMoney current = primary ? account->Balance() : account->Balance2();
    if (!HouseAccounts->CanAdd(THouseAccount::Master, primary, current - starting)) {
      LogError(std::string(balanceName) + " of " + account->Player() +
               " not reset: the house Master account would leave the money range");
      return;
    }
    // The change really made is returned and booked on Master with the opposite sign, here 800 and
    // -800, so the two together neither gain nor lose chips.
    const TMoney change = account->SetBalanceFor(primary, starting, "Reset");
    HouseAccounts->IncBalance(THouseAccount::Master, primary, -change, "Reset " + account->Player());
    const std::string stamp = DateTimeText(16, Now());
    if (primary)
      account->SetLastReset(stamp);
    else
      account->SetLastReset2(stamp);
    account->SaveAccount();
    LogEvent("Account", std::string(balanceName) + " for " + player + " reset to " + startingText);
  }
  if (AccountUpdates) AccountUpdates->QueueAdd("Ref", account->Player());
  // Told only once it is stored: a kill after the answer must not undo it. A store that did not take
  // it is told instead.
  if (!AccountsManager->WaitQueuedStored()) {
    PS.SendDialogMessage(kMoveNotStored);
    return;
  }
  PS.SendDialogMessage(LangVars::BalanceResetsComplete->Fill(lang, {CurrencyText(primary, starting)}));
}

// Serves both steps of a transfer: "Confirm" answers with a prompt and moves nothing, "Finish"
// makes the move. Nothing is remembered between the two, so "Finish" reads its packet and runs
// every check afresh.
void HandleTransfer(TPlayerSession& PS, const TPacket& Packet) {
  const std::string player = PS.Player();
  if (player.empty()) return;
  const CommandOrigin login = PS.Origin();
  const std::string action = Packet.Value("Action");
  const bool confirm = action == "Confirm";
  if (!confirm && action != "Finish") return;
  const int lang = PS.Language();
  const bool primary = YesNoToBool(Packet.Value("Primary"), true);
  // A format of just "%1%" puts nothing around the number, so the plain texts are used instead of
  // the Cur ones.
  const bool plain = Trim((primary ? SysVars::FormatPrimary : SysVars::FormatSecondary)->sValue()) == "%1%";
  const TMoney amount = TextToMoney(Packet.Value("Amount"), TMoney());
  const std::string recipient = Packet.Value("Recipient");
  DXHold<TAccountData> sender(AccountList->GetKeyObject(player));
  // An empty recipient is not looked up; the null target is left to TransferCheck, which answers
  // it as an unknown account.
  DXHold<TAccountData> target(recipient.empty() ? nullptr : AccountList->GetKeyObject(recipient));
  const std::string error = TransferCheck(PS, primary, amount, player, recipient, sender.get(), target.get());
  if (!error.empty()) {
    PS.SendDialogMessage(error);
    return;
  }
  if (confirm) {
    TLangVar* prompt = plain ? LangVars::TransferPrompt : LangVars::TransferPromptCur;
    // Left empty when real names are not shown to clients, but still passed, so that the location
    // keeps its place among the text's parameters.
    const std::string realName = SysVars::ClientRealNames->bValue() ? target->RealName() : std::string();
    PS.SendPacket(PacketBuilder("Transfer")
                      .Money("Amount", amount)
                      .YesNo("Primary", primary)
                      .Text("Recipient", recipient)
                      .Text("Message", prompt->FillMarkup(lang, {CurrencyText(primary, amount), recipient, realName,
                                                           target->Location()}))
                      .Packet());
    return;
  }
  const std::string senderName = sender->Player();
  const std::string targetName = target->Player();
  // Debit and credit in one writer transaction, with both rows and the transfer's line (which
  // reaches the event log with the commit); the debit is all or nothing.
  TMoney moved;
  {
    AccountsBatch batch;
    if (!login.Lasts()) {
      // As a chip request: not made once his login has ended.
      LogEvent("Account", player + "'s transfer to " + recipient + " dropped: his login ended");
      return;
    }
    moved = MovePlayerToPlayer(*sender, *target, primary, amount, negSkip, "Transfer to " + targetName,
                               "Transfer from " + senderName);
    // Anything but the full amount counts as not moved: neither account is saved, no line is
    // logged, and the answer is given after the batch has closed.
    if (moved == amount) {
      sender->SaveAccount();
      target->SaveAccount();
      const std::string suffix =
          SysVars::SecondaryCurrency->bValue() ? (primary ? " (Primary)" : " (Secondary)") : std::string();
      LogEvent("Account", player + " transfers " + MoneyText(amount) + " to " + recipient + suffix);
    }
  }
  if (moved != amount) {
    // The checks had passed, so something changed in between: either the recipient's account was
    // deleted or the sender's balance no longer covers the amount.
    PS.SendDialogMessage(target->Deleted() ? LangVars::TransferNoAccount->FillMarkup(lang, {recipient})
                                  : LangVars::TransferExceeds->Value(lang));
    return;
  }
  // Both players are told only once the move is stored (the writer's next commit, shared with every
  // other change waiting for it): a kill after the answer must not undo it. Neither hears of a move
  // the store did not take as done.
  if (!AccountsManager->WaitQueuedStored()) {
    PS.SendDialogMessage(kMoveNotStored);
    return;
  }
  const int targetLang = GetPlayerLanguage(targetName);
  // The message is in the recipient's language, not the sender's. A negative value means he is
  // sent none; the transfer stands all the same.
  if (targetLang >= 0) {
    TLangVar* received = plain ? LangVars::TransferReceived : LangVars::TransferReceivedCur;
    SendPlayerMessage(targetName, received->FillMarkup(targetLang, {senderName, CurrencyText(primary, amount)}), "", "");
  }
  PS.SendDialogMessage(LangVars::TransferComplete->Value(lang));
}

void HandleTransactions(TPlayerSession& PS, const TPacket& Packet) {
  const std::string player = PS.Player();
  if (player.empty()) return;
  // Kept within 1 to 10000, so that the start date stays in a sensible range: 0 and -5 become 1,
  // and 20000 becomes 10000.
  int64_t days = TextToInt64(Packet.Value("Days"), 1);
  if (days < 1) days = 1;
  if (days > 10000) days = 10000;
  const TDateTime now = Now();
  // Dates count in days, so subtracting the number of days gives the same time of day that many
  // days ago.
  const std::string from = DateTimeText(19, now - static_cast<double>(days));
  const std::string to = DateTimeText(19, now);
  // Each list starts as an empty JSON array, so that the packet stays well formed with a count of
  // 0 when PlayerData is not there. players is filled by the call but not sent.
  std::string date = "[]", players = "[]", currency = "[]", change = "[]", balance = "[]", source = "[]";
  int count = 0;
  if (PlayerData)
    count = PlayerData->GetTransactions(from, to, player, true, date, players, currency, change, balance, source);
  PS.SendPacket(PacketBuilder("Transactions")
                    .Number("Count", count)
                    .Raw("Date", date)
                    .Raw("Currency", currency)
                    .Raw("Change", change)
                    .Raw("Balance", balance)
                    .Raw("Source", source)
                    .Packet());
}
