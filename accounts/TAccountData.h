#pragma once
// One player account in memory: every column of its row in Accounts.db and a little run-time state.
// All accounts live in AccountList, keyed by player name; a user opens one through the list, works
// on it and releases it (DXHold<TAccountData>).
//
// Balances change only through the operations below. Each change keeps the house's sum of player
// balances in step, writes an "Account" event, records a transaction, tells the console's live view,
// may queue a balance callback, and queues the account's row for the accounts writer at once, so no
// balance change waits for a later save to reach the file. A change of money between an account and
// the house or another account is made inside one AccountsBatch (accounts/MoneyMoves.h does it for
// the usual moves), so that both sides reach the file in the same transaction.
//
// Amounts are refused rather than wrapped: a negative amount changes nothing (the documented result),
// and so does a change whose result would leave the 64-bit money range. An account that was deleted
// takes no further balance change and no further save.
//
// Locks: the object's Lock (re-entrant for its writer) guards every field. Balance operations take
// the money lock first (AccountsBatch), then this Lock, and release this Lock before the house, the
// log, the transaction, the live view and the callback; the token and save operations write their
// event, transaction, notice and queue record while they hold it. No balance operation may be called
// while holding an account's Lock.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/AccountsRecord.h"
#include "base/DXObject.h"
#include "base/DXObjectList.h"
#include "base/Money.h"
#include "base/TGUIUpdate.h"

// What a withdrawal does when the balance is short.
enum TAllowNegative : int {
  negAllow = 0,  // take the whole amount; the balance may go below zero
  negZero = 1,   // take what there is, at most down to zero (nothing from a balance at or below zero)
  negSkip = 2,   // take nothing unless the whole amount is there
};

class TAccountData : public DXObject {
 public:
  // Chat "0000-00-00 00:00", the four chip flags true, numbers 0, other texts empty.
  explicit TAccountData(const std::string& player);
  ~TAccountData() override;

  // Text properties: a read copies under the read lock; a write stores under the write lock and
  // marks the account modified (SessionKey only stores).
  std::string AdminProfile();
  void SetAdminProfile(const std::string& v);
  std::string AvatarFile();
  void SetAvatarFile(const std::string& v);
  std::string Chat();
  void SetChat(const std::string& v);
  std::string ChatColor1();
  void SetChatColor1(const std::string& v);
  std::string ChatColor2();
  void SetChatColor2(const std::string& v);
  std::string Creator();
  void SetCreator(const std::string& v);
  std::string Custom1();
  void SetCustom1(const std::string& v);
  std::string Custom2();
  void SetCustom2(const std::string& v);
  std::string Custom3();
  void SetCustom3(const std::string& v);
  std::string Custom4();
  void SetCustom4(const std::string& v);
  std::string Custom5();
  void SetCustom5(const std::string& v);
  std::string Email();
  void SetEmail(const std::string& v);
  std::string FirstLogin();
  void SetFirstLogin(const std::string& v);
  std::string Gender();
  void SetGender(const std::string& v);
  std::string LastLogin();
  void SetLastLogin(const std::string& v);
  std::string LastReset();
  void SetLastReset(const std::string& v);
  std::string LastReset2();
  void SetLastReset2(const std::string& v);
  std::string Level();
  void SetLevel(const std::string& v);
  std::string Location();
  void SetLocation(const std::string& v);
  std::string Note();
  void SetNote(const std::string& v);
  std::string PasswordHash();
  void SetPasswordHash(const std::string& v);
  std::string Player();
  std::string RealName();
  void SetRealName(const std::string& v);
  std::string SessionKey();
  void SetSessionKey(const std::string& v);
  std::string Suspend();
  void SetSuspend(const std::string& v);
  std::string Title();
  void SetTitle(const std::string& v);
  std::string ValCode();
  void SetValCode(const std::string& v);

  // The permission and ticket tokens, sorted and joined by ", ". Writing splits the text at every
  // "," and line break, trims each piece and keeps the non-empty ones (a repeated permission once; a
  // repeated ticket once unless AllowDupeTickets is Yes).
  std::string Permissions();
  void SetPermissions(const std::string& v);
  std::string Tickets();
  void SetTickets(const std::string& v);

  int32_t Avatar();
  void SetAvatar(int32_t v);
  int32_t Logins();
  void SetLogins(int32_t v);
  bool ChipsAccept();
  void SetChipsAccept(bool v);
  bool ChipsAccept2();
  void SetChipsAccept2(bool v);
  bool ChipsTransfer();
  void SetChipsTransfer(bool v);
  bool ChipsTransfer2();
  void SetChipsTransfer2(bool v);
  TMoney ERake();
  void SetERake(TMoney v);
  TMoney ERake2();
  void SetERake2(TMoney v);
  TMoney PRake();
  void SetPRake(TMoney v);
  TMoney PRake2();
  void SetPRake2(TMoney v);
  TMoney TFees();
  void SetTFees(TMoney v);
  TMoney TFees2();
  void SetTFees2(TMoney v);
  // Read only: the balances change through the operations below.
  TMoney Balance();
  TMoney Balance2();
  // Run-time state; writes store only.
  bool LoggedIn();
  void SetLoggedIn(bool v);
  bool Modified();
  void SetModified(bool v);
  // DeleteRecord has run: the account takes no balance change and is never saved again.
  bool Deleted();

  // Withdrawal: the amount taken (0 for a negative amount, a shortfall under negSkip, a balance at or
  // below zero under negZero, a deleted account, or a result beyond the money range).
  TMoney DecBalance(TMoney chips, const std::string& source, TAllowNegative allowNeg);
  TMoney DecBalance2(TMoney chips, const std::string& source, TAllowNegative allowNeg);
  // Deposit: false (nothing changed, nothing logged) for a negative amount, a deleted account or a
  // result beyond the money range.
  bool IncBalance(TMoney chips, const std::string& source);
  bool IncBalance2(TMoney chips, const std::string& source);
  // New balance minus old (0 when refused: a deleted account, or a difference beyond the range).
  TMoney SetBalance(TMoney chips, const std::string& source);
  TMoney SetBalance2(TMoney chips, const std::string& source);
  // The load's own setter: no other effect.
  void LoadBalance(TMoney chips);
  void LoadBalance2(TMoney chips);
  // What an operation would take or could add now, without changing anything (the money moves
  // check both sides before they change either).
  TMoney WouldTake(bool primary, TMoney chips, TAllowNegative allowNeg);
  bool CanAdd(bool primary, TMoney chips);
  // The primary or secondary twin of the operations above.
  TMoney DecBalanceFor(bool primary, TMoney chips, const std::string& source, TAllowNegative allowNeg);
  // A withdrawal whose amount follows from the balance: want(balance) is asked under the same hold
  // as the take, which takes all of that amount or nothing (nothing booked then); a deleted account
  // gives nothing. What it takes is booked as DecBalanceFor books it; player gets the account's
  // name, or "" when the account was deleted. want runs under the account's Lock: it may only
  // compute.
  TMoney DecBalanceForWanted(bool primary, const std::function<TMoney(TMoney balance)>& want,
                             TAllowNegative allowNeg, const std::string& source, std::string& player);
  bool IncBalanceFor(bool primary, TMoney chips, const std::string& source);
  TMoney SetBalanceFor(bool primary, TMoney chips, const std::string& source);

  void IncFees(TMoney fee);
  void IncFees2(TMoney fee);
  void IncRake(TMoney eRake, TMoney pRake);
  void IncRake2(TMoney eRake2, TMoney pRake2);
  int32_t IncLogins();

  bool AddPermission(const std::string& perm, const std::string& source);
  bool DeletePermission(const std::string& perm, const std::string& source);
  bool HasPermission(const std::string& perm);
  int CountPermissions();

  bool AddTicket(const std::string& ticket, const std::string& source);
  bool DeleteTicket(const std::string& ticket, const std::string& source);
  int HasTicket(const std::string& ticket);
  int CountTickets();
  // The value of the first ticket (in sorted order) that begins with prefix; the ticket is removed
  // when that value is above 0.
  int64_t RedeemBonusTicket(const std::string& prefix, const std::string& source);

  // False when the player has just flooded the chat (chat is then blocked for the penalty).
  bool FloodCheck();

  // Zeroes both balances, drops the player's notes, settings and console settings, queues the
  // row's deletion and marks the account deleted; bal and bal2 get what the balances held (the
  // caller moves them, usually to the house's Master accounts, in the same batch).
  void DeleteRecord(TMoney& bal, TMoney& bal2);
  // Queues the account's row for the writer and clears Modified; nothing while the store is not
  // loaded (Modified stays) and nothing for a deleted account.
  void SaveAccount();

  // The 42 Players values in column order, as stored: the texts TAcctSettings' DBSave gives after
  // LoadFrom, except that an amount with a fraction of a cent keeps it (a save never rounds money).
  std::vector<std::string> RowValues();
  // Fills the account from a Players row (the load), each value as stored: the property table's
  // clean-up ran when it was saved, and only the token texts take their sorted form. values[i] is the
  // text of kPlayersColumns[i], or null for a column the file lacks (the field keeps its value).
  // Balances are not touched (LoadBalance). Each value that is no valid value of its column leaves
  // the field at its default, and a line naming player, column and value is added to warnings.
  void LoadRow(const std::string_view* const* values, std::vector<std::string>& warnings);

  // What the console-settings store drops with a deleted account (the player's notes, the notes about
  // the player and the client settings go from PlayerData.db). Installed when that store exists;
  // until then nothing is dropped there.
  struct DeleteHooks {
    std::function<bool(const std::string& player)> DeleteAdminSettings;
  };
  static void SetDeleteHooks(DeleteHooks hooks);

 private:
  enum TextField : uint8_t {
    tfAdminProfile, tfAvatarFile, tfChat, tfChatColor1, tfChatColor2, tfCreator, tfCustom1, tfCustom2,
    tfCustom3, tfCustom4, tfCustom5, tfEmail, tfFirstLogin, tfGender, tfLastLogin, tfLastReset,
    tfLastReset2, tfLevel, tfLocation, tfNote, tfPasswordHash, tfPermissions, tfPlayer, tfRealName,
    tfSessionKey, tfSuspend, tfTickets, tfTitle, tfValCode, tfCount
  };
  std::string ReadText(TextField f);
  void WriteText(TextField f, const std::string& v, bool modifies = true);
  std::string_view TextAt(TextField f) const;
  void StoreText(TextField f, std::string_view v);
  template <class T>
  T ReadValue(const T& field);
  template <class T>
  void WriteValue(T& field, const T& v);

  TMoney& BalanceField(bool primary) { return primary ? FBalance : FBalance2; }
  // The row's values appended to out, under Lock (read or write).
  void AppendRowValues(std::vector<std::string>& out) const;
  // The row's values written over out's first kPlayersColumnCount strings (out resized to them),
  // reusing their buffers; under Lock.
  void FillRowValues(std::vector<std::string>& out) const;
  // The row's values written from out[first] on (out holds them all).
  void WriteRowValues(std::vector<std::string>& out, size_t first) const;
  void RebuildPermissions();
  void RebuildTickets();
  void SetTokenText(TextField f, const std::string& v, bool keepDupes);
  // After a balance change (outside Lock): house sum, event, transaction, notice, callback, save.
  void AfterBalanceChange(bool primary, TMoney change, TMoney balance, const std::string& event,
                          const std::string& source, bool notify);
  // The same with the amounts' texts and the name already at hand.
  void AfterBalanceChange(bool primary, TMoney change, std::string_view changeText, TMoney balance,
                          std::string_view balanceText, const std::string& player, const std::string& event,
                          const std::string& source, bool notify);
  // A "Ref" notice of the account for the console's live view.
  void NoticeRef(const std::string& player);
  TGUIUpdate::RefMark refMark_;

  // Every text property, one after another in one allocation: an account costs a few hundred bytes
  // rather than a string object per field, which matters with a million accounts in memory.
  std::string texts_;
  uint32_t ends_[tfCount] = {};

  TMoney FBalance, FBalance2, FERake, FERake2, FPRake, FPRake2, FTFees, FTFees2;
  int32_t FAvatar = 0;
  int32_t FLogins = 0;
  bool FChipsAccept = true, FChipsAccept2 = true, FChipsTransfer = true, FChipsTransfer2 = true;
  bool FLoggedIn = false;
  bool FModified = false;
  bool deleted_ = false;
  // TAccountsManager::RowEpoch when the account's latest row was queued; 0 once a value of the row
  // other than the balances changed since (or none was queued). While it is the epoch now, that row
  // is still queued and a withdrawal queues only the balances.
  uint64_t rowEpoch_ = 0;
  std::vector<uint32_t> FChatTimes;        // tick counts of recent chat lines, oldest first
  std::vector<std::string> FPermList;      // sorted, unique
  std::vector<std::string> FTicketList;    // sorted, copies kept when allowed
};

// Player name -> TAccountData, from the load until the account is deleted.
extern DXObjectList* AccountList;

// The account of that exact name held open (empty when there is none, or no list yet).
inline DXHold<TAccountData> OpenAccountHold(const std::string& name) {
  return DXHold<TAccountData>(AccountList && !name.empty() ? AccountList->GetKeyObject(name) : nullptr);
}
