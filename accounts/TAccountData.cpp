/*
 * Holds one player's account in memory and turns its changes into log lines, transactions and
 * queued rows. Texts are packed into one string with end offsets; permissions and tickets also
 * live as sorted lists, whose joined text is rebuilt after a change. A deposit or withdrawal opens
 * an AccountsBatch, changes the field under the account's write lock, releases it, books the
 * change through AfterBalanceChange and then queues the row. rowEpoch_ tells whether the account's
 * whole row already waits in the queue, and the value setters zero it. After DeleteRecord, balance
 * and ticket changes are refused.
 */
#include "accounts/TAccountData.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "accounts/AccountTransactions.h"
#include "accounts/AccountsBatch.h"
#include "accounts/StoredMoney.h"
#include "accounts/TAccountsManager.h"
#include "accounts/TPlayerData.h"
#include "accounts/THouseAccounts.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "log/TCallbackManager.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

// A pointer to an allocated list, so no destructor runs on it by itself at program exit.
DXObjectList* AccountList = new DXObjectList;

namespace {

// The Chat text of an account with no chat block yet, in the same 16-character form that
// FloodCheck writes.
const char kNoBlock[] = "0000-00-00 00:00";

// Built at the first call, so hooks can be set from another file's static initialisation whatever
// the order.
std::mutex& HooksLock() {
  static std::mutex lock;
  return lock;
}
// Used with HooksLock held. The object is allocated and kept for good, so it still exists while
// other statics are destroyed at exit.
TAccountData::DeleteHooks& Hooks() {
  static TAccountData::DeleteHooks* hooks = new TAccountData::DeleteHooks;
  return *hooks;
}

// What a withdrawal takes from `balance`; `after` gets the balance it leaves. Anything the rules
// do not allow, an unknown mode or a result beyond the money range included, takes nothing.
TMoney Take(TMoney balance, TMoney chips, TAllowNegative allowNeg, TMoney& after) {
  // Set first, so a refusal leaves the caller a valid balance that can be stored back unchanged.
  after = balance;
  if (chips < TMoney()) return TMoney();
  TMoney taken;
  // With a balance of 5 and 8 chips asked, negAllow takes 8 and leaves -3, negZero takes 5 and
  // leaves 0, and negSkip takes nothing.
  switch (allowNeg) {
    case negAllow:
      taken = chips;
      break;
    case negZero:
      // Never more than there is, and nothing from a balance at or below zero: a debt is never
      // forgiven by a withdrawal.
      taken = balance <= TMoney() ? TMoney() : std::min(chips, balance);
      break;
    default:  // negSkip, and any value that is no mode
      taken = chips <= balance ? chips : TMoney();
      break;
  }
  TMoney left;
  if (!CheckedSub(balance, taken, left)) return TMoney();
  after = left;
  return taken;
}

std::string Signed(TMoney amount) {
  std::string text = amount > TMoney() ? "+" : "";
  text += MoneyText(amount);
  return text;
}

// Sorted insert; false when unique and already there.
bool InsertToken(std::vector<std::string>& list, const std::string& token, bool keepDupes) {
  // The first token not less than the new one. A duplicate that is kept goes behind its equals, so
  // the list stays sorted for the binary searches on it.
  auto it = std::lower_bound(list.begin(), list.end(), token);
  if (!keepDupes && it != list.end() && *it == token) return false;
  list.insert(std::upper_bound(it, list.end(), token), token);
  return true;
}

std::string JoinTokens(const std::vector<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    out += list[i];
  }
  return out;
}

// The pieces of a token text: split at "," and line breaks, trimmed, non-empty.
std::vector<std::string> TokenPieces(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Runs one step past the last character, so that the end of the text closes a piece as a comma
  // does. The empty piece between a CR and an LF is dropped, so "a, b" and "c" on two lines give
  // a, b and c.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',' || text[i] == '\r' || text[i] == '\n') {
      std::string piece = Trim(text.substr(start, i - start));
      if (!piece.empty()) out.push_back(std::move(piece));
      start = i + 1;
    }
  }
  return out;
}


void BalanceCallback(bool primary, const std::string& player, TMoney change, TMoney balance,
                     const std::string& source) {
  // Queues nothing while the server is not running, or when callbacks as a whole or the one for
  // this currency are switched off.
  if (!SysVars::CallbackEnable->bValue() || !GlobalVar->Running()) return;
  if (!(primary ? SysVars::CallbackBalance : SysVars::CallbackBalance2)->bValue()) return;
  CallbackManager->QueueAdd(CallbackRecord(primary ? "Balance" : "Balance2", {{"Player", player},
                                                                              {"Change", MoneyText(change)},
                                                                              {primary ? "Balance" : "Balance2",
                                                                               MoneyText(balance)},
                                                                              {"Source", source}}));
}

const char* Currency(bool primary) { return primary ? "Primary" : "Secondary"; }
const char* BalanceWord(bool primary) { return primary ? " balance " : " balance2 "; }

}  // namespace

void TAccountData::NoticeRef(const std::string& player) {
  // Through the account's own mark: a Ref of the account still waiting absorbs the new one without
  // the queue's lock (a Ref of the same name queued elsewhere may then wait beside it: a second
  // refresh of the row, never a missed one).
  if (AccountUpdates) AccountUpdates->QueueRef(player, refMark_);
}

// Takes no lock, since the object is not yet shared while it is being built. LoadRow does not
// overwrite the name set here.
TAccountData::TAccountData(const std::string& player) {
  StoreText(tfChat, kNoBlock);
  StoreText(tfPlayer, player);
}

TAccountData::~TAccountData() = default;

// Replaces the whole set of hooks. DeleteRecord works on a copy, so a deletion already past that
// point still runs the earlier ones.
void TAccountData::SetDeleteHooks(DeleteHooks hooks) {
  std::lock_guard<std::mutex> lk(HooksLock());
  Hooks() = std::move(hooks);
}

// ---- packed texts

std::string_view TAccountData::TextAt(TextField f) const {
  // A text begins where the one before it ends. The view points into texts_, so it is good only
  // under the account's lock and until the next StoreText.
  const uint32_t begin = f == 0 ? 0 : ends_[f - 1];
  return std::string_view(texts_).substr(begin, ends_[f] - begin);
}

// Replaces one text in place and shifts its end offset and those after it: with ends 2 and 5, a
// first text growing from 2 to 4 bytes gives 4 and 7. Outside the constructor the caller holds the
// write lock. The length is tested before anything changes, so a throw leaves texts_ and ends_ in
// step.
void TAccountData::StoreText(TextField f, std::string_view v) {
  const uint32_t begin = f == 0 ? 0 : ends_[f - 1];
  const uint32_t oldLength = ends_[f] - begin;
  if (texts_.size() - oldLength + v.size() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("account texts too long");
  texts_.replace(begin, oldLength, v);
  // A row already queued no longer matches the texts, so the next withdrawal by
  // DecBalanceForWanted has to queue a whole row.
  rowEpoch_ = 0;
  const int64_t delta = static_cast<int64_t>(v.size()) - oldLength;
  for (int i = f; i < tfCount; ++i) ends_[i] = static_cast<uint32_t>(ends_[i] + delta);
}

// Copies while the lock is held, because TextAt's view would not survive a later change.
std::string TAccountData::ReadText(TextField f) {
  TReadGuard guard(Lock);
  return std::string(TextAt(f));
}

// Queues no row: the new text reaches the store with the next row filled from the account.
void TAccountData::WriteText(TextField f, const std::string& v, bool modifies) {
  TWriteGuard guard(Lock);
  StoreText(f, v);
  if (modifies) FModified = true;
}

template <class T>
T TAccountData::ReadValue(const T& field) {
  TReadGuard guard(Lock);
  return field;
}

// The field, the mark and the end of the queued row's reuse change in one hold of the lock, so a
// row filled by another thread sees either the old state or the new one.
template <class T>
void TAccountData::WriteValue(T& field, const T& v) {
  TWriteGuard guard(Lock);
  field = v;
  FModified = true;
  rowEpoch_ = 0;
}

// Makes a getter and a setter from one name, which must also exist as a field with the prefix tf.
// Player, SessionKey, Permissions and Tickets are written out below, because their setters differ
// or are absent.
#define TEXT_PROPERTY(Name)                                              \
  std::string TAccountData::Name() { return ReadText(tf##Name); }       \
  void TAccountData::Set##Name(const std::string& v) { WriteText(tf##Name, v); }
TEXT_PROPERTY(AdminProfile)
TEXT_PROPERTY(AvatarFile)
TEXT_PROPERTY(Chat)
TEXT_PROPERTY(ChatColor1)
TEXT_PROPERTY(ChatColor2)
TEXT_PROPERTY(Creator)
TEXT_PROPERTY(Custom1)
TEXT_PROPERTY(Custom2)
TEXT_PROPERTY(Custom3)
TEXT_PROPERTY(Custom4)
TEXT_PROPERTY(Custom5)
TEXT_PROPERTY(Email)
TEXT_PROPERTY(FirstLogin)
TEXT_PROPERTY(Gender)
TEXT_PROPERTY(LastLogin)
TEXT_PROPERTY(LastReset)
TEXT_PROPERTY(LastReset2)
TEXT_PROPERTY(Level)
TEXT_PROPERTY(Location)
TEXT_PROPERTY(Note)
TEXT_PROPERTY(PasswordHash)
TEXT_PROPERTY(RealName)
TEXT_PROPERTY(Suspend)
TEXT_PROPERTY(Title)
TEXT_PROPERTY(ValCode)
#undef TEXT_PROPERTY

std::string TAccountData::Player() { return ReadText(tfPlayer); }
std::string TAccountData::SessionKey() { return ReadText(tfSessionKey); }
// Not marked as modified: the session key is not among the columns that WriteRowValues writes.
void TAccountData::SetSessionKey(const std::string& v) { WriteText(tfSessionKey, v, false); }
std::string TAccountData::Permissions() { return ReadText(tfPermissions); }
std::string TAccountData::Tickets() { return ReadText(tfTickets); }

// The same for plain fields, named with the prefix F. The balances are left out, since a change of
// one has to be booked and not just assigned.
#define VALUE_PROPERTY(Type, Name)                                  \
  Type TAccountData::Name() { return ReadValue(F##Name); }         \
  void TAccountData::Set##Name(Type v) { WriteValue(F##Name, v); }
VALUE_PROPERTY(int32_t, Avatar)
VALUE_PROPERTY(int32_t, Logins)
VALUE_PROPERTY(bool, ChipsAccept)
VALUE_PROPERTY(bool, ChipsAccept2)
VALUE_PROPERTY(bool, ChipsTransfer)
VALUE_PROPERTY(bool, ChipsTransfer2)
VALUE_PROPERTY(TMoney, ERake)
VALUE_PROPERTY(TMoney, ERake2)
VALUE_PROPERTY(TMoney, PRake)
VALUE_PROPERTY(TMoney, PRake2)
VALUE_PROPERTY(TMoney, TFees)
VALUE_PROPERTY(TMoney, TFees2)
#undef VALUE_PROPERTY

TMoney TAccountData::Balance() { return ReadValue(FBalance); }
TMoney TAccountData::Balance2() { return ReadValue(FBalance2); }
bool TAccountData::LoggedIn() { return ReadValue(FLoggedIn); }
bool TAccountData::Modified() { return ReadValue(FModified); }
bool TAccountData::Deleted() { return ReadValue(deleted_); }

// Leaves FModified alone, since the login state is not part of the stored row.
void TAccountData::SetLoggedIn(bool v) {
  TWriteGuard guard(Lock);
  FLoggedIn = v;
}

void TAccountData::SetModified(bool v) {
  TWriteGuard guard(Lock);
  FModified = v;
}

// ---- token lists

void TAccountData::RebuildPermissions() { StoreText(tfPermissions, JoinTokens(FPermList)); }
// Needed after each change of the list, with the write lock held, because the getter and the
// stored row use the text and not the list.
void TAccountData::RebuildTickets() { StoreText(tfTickets, JoinTokens(FTicketList)); }

// Rebuilds list and text from any order of input: "b, a, b" becomes "a, b", or "a, b, b" when
// duplicates are kept. The caller holds the write lock, and any field but tfPermissions is taken
// as the tickets.
void TAccountData::SetTokenText(TextField f, const std::string& v, bool keepDupes) {
  std::vector<std::string>& list = f == tfPermissions ? FPermList : FTicketList;
  list.clear();
  for (std::string& piece : TokenPieces(v)) InsertToken(list, piece, keepDupes);
  if (f == tfPermissions)
    RebuildPermissions();
  else
    RebuildTickets();
}

void TAccountData::SetPermissions(const std::string& v) {
  TWriteGuard guard(Lock);
  SetTokenText(tfPermissions, v, false);
  FModified = true;
}

void TAccountData::SetTickets(const std::string& v) {
  const bool dupes = SysVars::AllowDupeTickets->bValue();
  TWriteGuard guard(Lock);
  SetTokenText(tfTickets, v, dupes);
  FModified = true;
}

// False for a bad token and also for a permission already held. It marks the account modified but
// queues no row itself, unlike AddTicket.
bool TAccountData::AddPermission(const std::string& perm, const std::string& source) {
  const std::string p = Trim(perm);
  // An empty token passes the token test but is no permission: nothing to add.
  if (p.empty() || !IsTokenText(p, false)) return false;
  TWriteGuard guard(Lock);
  if (!InsertToken(FPermList, p, false)) return false;
  RebuildPermissions();
  FModified = true;
  LogEvent("Account", "Permission " + p + " added to " + std::string(TextAt(tfPlayer)) + " (" + source + ")");
  return true;
}

bool TAccountData::DeletePermission(const std::string& perm, const std::string& source) {
  const std::string p = Trim(perm);
  TWriteGuard guard(Lock);
  // This is only the place where the permission would stand, so the entry found there must still
  // be compared before it is erased.
  auto it = std::lower_bound(FPermList.begin(), FPermList.end(), p);
  if (p.empty() || it == FPermList.end() || *it != p) return false;
  FPermList.erase(it);
  RebuildPermissions();
  FModified = true;
  LogEvent("Account", "Permission " + p + " removed from " + std::string(TextAt(tfPlayer)) + " (" + source + ")");
  return true;
}

// An empty requirement is met by every player, and a leading minus asks for the absence: "-chat"
// holds for a player without the permission chat.
bool TAccountData::HasPermission(const std::string& perm) {
  if (Trim(perm).empty()) return true;
  const bool negated = perm[0] == '-';
  const std::string token = negated ? Utf8Mid(perm, 1, 255) : perm;
  TReadGuard guard(Lock);
  const bool held = std::binary_search(FPermList.begin(), FPermList.end(), token);
  return negated ? !held : held;
}

int TAccountData::CountPermissions() {
  TReadGuard guard(Lock);
  return static_cast<int>(FPermList.size());
}

bool TAccountData::AddTicket(const std::string& ticket, const std::string& source) {
  if (ticket.empty() || !IsTokenText(ticket, false)) return false;
  const bool dupes = SysVars::AllowDupeTickets->bValue();
  AccountsBatch batch;  // a ticket is worth something: its change is stored at once
  {
    TWriteGuard guard(Lock);
    // Deletion is tested under the same lock as the insertion, so no ticket, log line or
    // transaction is made for an account that another thread has just deleted.
    if (deleted_ || !InsertToken(FTicketList, ticket, dupes)) return false;
    RebuildTickets();
    FModified = true;
    const std::string player(TextAt(tfPlayer));
    LogEvent("Account", player + " +ticket " + ticket + " (" + source + ")");
    AddTransaction(player, "Ticket", "+" + ticket, "", source);
    NoticeRef(player);
  }
  // SaveAccount takes the account's lock itself, so the block above gives it back first. The open
  // batch keeps the transaction and the row together.
  SaveAccount();
  return true;
}

// Removes one copy only: a ticket held three times is then held twice.
bool TAccountData::DeleteTicket(const std::string& ticket, const std::string& source) {
  if (ticket.empty()) return false;
  AccountsBatch batch;
  {
    TWriteGuard guard(Lock);
    auto it = std::lower_bound(FTicketList.begin(), FTicketList.end(), ticket);
    if (deleted_ || it == FTicketList.end() || *it != ticket) return false;
    FTicketList.erase(it);
    RebuildTickets();
    FModified = true;
    const std::string player(TextAt(tfPlayer));
    LogEvent("Account", player + " -ticket " + ticket + " (" + source + ")");
    AddTransaction(player, "Ticket", "-" + ticket, "", source);
    NoticeRef(player);
  }
  SaveAccount();
  return true;
}

int TAccountData::HasTicket(const std::string& ticket) {
  if (ticket.empty()) return 0;
  TReadGuard guard(Lock);
  // Equal tickets lie side by side in the sorted list, so the width of the range is the number
  // held.
  auto range = std::equal_range(FTicketList.begin(), FTicketList.end(), ticket);
  return static_cast<int>(range.second - range.first);
}

int TAccountData::CountTickets() {
  TReadGuard guard(Lock);
  return static_cast<int>(FTicketList.size());
}

int64_t TAccountData::RedeemBonusTicket(const std::string& prefix, const std::string& source) {
  if (prefix.empty()) return 0;
  AccountsBatch batch;
  int64_t value = 0;
  {
    TWriteGuard guard(Lock);
    if (deleted_) return 0;
    // The list is sorted as text, so among several tickets with the prefix the first in that order
    // is taken, not the one of the highest or lowest value: "bonus100" goes before "bonus20".
    auto it = std::find_if(FTicketList.begin(), FTicketList.end(),
                           [&](const std::string& t) { return t.compare(0, prefix.size(), prefix) == 0; });
    if (it == FTicketList.end()) return 0;
    // At most 15 characters after the prefix are read as the value; a text that is no number gives
    // 0.
    value = TextToInt64(Utf8Left(std::string_view(*it).substr(prefix.size()), 15), 0);
    // A value of zero or less is handed back with the ticket still in the list and nothing saved.
    if (value <= 0) return value;
    const std::string ticket = *it;
    FTicketList.erase(it);
    RebuildTickets();
    FModified = true;
    LogEvent("Account", std::string(TextAt(tfPlayer)) + " -ticket " + ticket + " (" + source + ")");
  }
  SaveAccount();
  return value;
}

// ---- balances

TMoney TAccountData::WouldTake(bool primary, TMoney chips, TAllowNegative allowNeg) {
  // Runs the same Take as a real withdrawal and drops the balance it would leave. The answer is
  // good only as long as the balance stands, which is why a move asks and takes inside one
  // AccountsBatch.
  TReadGuard guard(Lock);
  if (deleted_) return TMoney();
  TMoney after;
  return Take(BalanceField(primary), chips, allowNeg, after);
}

// A deleted account and an amount below zero are answered false as well, so false does not always
// mean that the money range would be left.
bool TAccountData::CanAdd(bool primary, TMoney chips) {
  TReadGuard guard(Lock);
  TMoney after;
  return !deleted_ && chips >= TMoney() && CheckedAdd(BalanceField(primary), chips, after);
}

// For callers without ready-made texts. Player() takes the account's lock, so this belongs after
// the block that changed the field.
void TAccountData::AfterBalanceChange(bool primary, TMoney change, TMoney balance, const std::string& event,
                                      const std::string& source, bool notify) {
  AfterBalanceChange(primary, change, MoneyText(change), balance, MoneyText(balance), Player(), event, source, notify);
}

// Books a change already made to the field: first the house's total of player balances, then the
// log and the transaction, last the refresh and the callback. With notify false, as for a
// withdrawal that took nothing, the log line and the transaction are still written.
void TAccountData::AfterBalanceChange(bool primary, TMoney change, std::string_view changeText, TMoney balance,
                                      std::string_view balanceText, const std::string& player, const std::string& event,
                                      const std::string& source, bool notify) {
  if (primary)
    HouseAccounts->IncPlayerBalance(change);
  else
    HouseAccounts->IncPlayerBalance2(change);
  static const std::string kAccount = "Account";
  LogEvent(kAccount, event);
  AddTransaction(player, Currency(primary), changeText, balanceText, source);
  if (notify) {
    NoticeRef(player);
    BalanceCallback(primary, player, change, balance, source);
  }
}

// Returns what the mode let it take, which can be less than asked. A withdrawal that took nothing
// is still booked with a change of zero, unless the account is deleted or the amount is below
// zero, but then no row is queued.
TMoney TAccountData::DecBalanceFor(bool primary, TMoney chips, const std::string& source, TAllowNegative allowNeg) {
  if (chips < TMoney()) return TMoney();
  AccountsBatch batch;
  TMoney taken, balance;
  bool refused = false;
  {
    TWriteGuard guard(Lock);
    if (deleted_) return TMoney();
    TMoney& field = BalanceField(primary);
    taken = Take(field, chips, allowNeg, balance);
    // negAllow takes the full amount or nothing, so zero taken of a nonzero amount can only mean
    // that the result would leave the money range.
    refused = allowNeg == negAllow && taken.IsZero() && !chips.IsZero();
    // Changes nothing after a refusal, because Take then set balance to the field's own value.
    field = balance;
    if (taken > TMoney()) FModified = true;
  }
  if (refused)
    LogError("Withdrawal of " + MoneyText(chips) + " from " + Player() +
             " refused: the balance would leave the money range (" + source + ")");
  AfterBalanceChange(primary, -taken, balance,
                     Player() + " -" + MoneyText(taken) + BalanceWord(primary) + MoneyText(balance) + " (" + source +
                         ")",
                     source, taken > TMoney());
  if (taken > TMoney()) SaveAccount();
  return taken > TMoney() ? taken : TMoney();
}

// Lets want choose the amount from the balance with the write lock held, so the balance cannot
// change between the choice and the withdrawal. It is all or nothing: when Take would give less
// than want asked for, nothing is taken or booked. The name comes back in player, empty for a
// deleted account.
TMoney TAccountData::DecBalanceForWanted(bool primary, const std::function<TMoney(TMoney balance)>& want,
                                         TAllowNegative allowNeg, const std::string& source, std::string& player) {
  AccountsBatch batch;
  // The row is taken in the same hold as the change (what SaveAccount would queue afterwards; the
  // money lock keeps every other balance change out until it is queued).
  bool save = AccountsManager->DBReady();
  // Zero means that there is no queued row to build on, and a whole row is then filled below.
  const uint64_t epoch = save ? AccountsManager->RowEpoch() : 0;
  AccountsRecord row;
  TMoney chips, balance;
  {
    TWriteGuard guard(Lock);
    if (deleted_) {
      player.clear();
      return TMoney();
    }
    player.assign(TextAt(tfPlayer));
    TMoney& field = BalanceField(primary);
    chips = want(field);
    // With a balance of 5, a wish for 8 under negZero makes Take answer 5, which is not 8, so the
    // account is left as it was.
    if (chips <= TMoney() || Take(field, chips, allowNeg, balance) != chips) return TMoney();
    field = balance;
    save = save && !deleted_;  // a deleted account's row is not stored again
    // Once the row is taken nothing is left to save; when the store is not ready, the mark stays
    // for a later save.
    FModified = !save;
    if (save) {
      // The row queued under this epoch holds every other value as it is now: only the balances
      // change in it (the queue writes them in, where the whole row would have taken its place).
      // (Its values are written below, outside the lock.)
      if (epoch != 0 && rowEpoch_ == epoch) {
        row.BalancesOnly = true;
      } else {
        AccountsBatch::TakeSpareValues(AccountsRecordKind::PlayerUpdate, row.Values);
        FillRowValues(row.Values);
      }
      // Set after a balances-only row too, so a run of rebuys queues one whole row and then short
      // ones, until another value is set or the epoch moves on.
      rowEpoch_ = epoch;
    }
  }
  // Booked as DecBalanceFor books a withdrawal that took something; the texts are written on the
  // stack (this runs under the money lock, at every rebuy of every table).
  char chipsBuf[kMoneyTextMax], changeBuf[kMoneyTextMax], balanceBuf[kMoneyTextMax];
  // WriteMoneyText returns the end of what it wrote, so the length is the difference of the two
  // pointers.
  const std::string_view chipsText(chipsBuf, static_cast<size_t>(WriteMoneyText(chipsBuf, chips) - chipsBuf));
  const std::string_view changeText(changeBuf, static_cast<size_t>(WriteMoneyText(changeBuf, -chips) - changeBuf));
  const std::string_view balanceText(balanceBuf,
                                     static_cast<size_t>(WriteMoneyText(balanceBuf, balance) - balanceBuf));
  // In the thread's own buffer, which keeps its room, written at its size in one go.
  const std::string_view word = BalanceWord(primary);
  thread_local std::string event;
  // Must equal the sum of the pieces put below, because put copies without a bound. For the player
  // ann, 5 chips, a primary balance of 20 and the source Rebuy it is 3 + 2 + 1 + 9 + 2 + 2 + 5 + 1
  // = 25.
  event.resize(player.size() + 2 + chipsText.size() + word.size() + balanceText.size() + 2 + source.size() + 1);
  char* at = event.data();
  auto put = [&at](std::string_view v) {
    std::memcpy(at, v.data(), v.size());
    at += v.size();
  };
  put(player);
  put(" -");
  put(chipsText);
  put(word);
  put(balanceText);
  put(" (");
  put(source);
  put(")");
  if (row.BalancesOnly) {
    // The balance that changed; the other one stands in the queued row as it is (every change of a
    // balance queues the row).
    AccountsBatch::TakeSpareBalances(row.Values);
    // The name, the primary balance and the secondary balance; an empty balance text leaves that
    // one as it is queued.
    row.Values.resize(3);
    row.Values[0].assign(player);
    std::string& changed = row.Values[primary ? 1 : 2];
    if (balance.Raw() % 100 == 0)
      changed.assign(balanceText);  // the stored text of a whole number of cents is the plain one
    else
      AssignStoredMoneyText(changed, balance);
    row.Values[primary ? 2 : 1].clear();
  }
  AfterBalanceChange(primary, -chips, changeText, balance, balanceText, player, event, source, true);
  // Filled under the account's lock but queued only here, behind the transaction; the batch is
  // still open, so the two stay together.
  if (save) AccountsManager->QueueAdd(std::move(row));
  return chips;
}

// A deposit goes in whole or not at all. One of zero returns true and is logged and saved, but it
// causes no refresh and no callback.
bool TAccountData::IncBalanceFor(bool primary, TMoney chips, const std::string& source) {
  if (chips < TMoney()) return false;
  AccountsBatch batch;
  TMoney balance;
  {
    TWriteGuard guard(Lock);
    if (deleted_) return false;
    TMoney& field = BalanceField(primary);
    if (!CheckedAdd(field, chips, balance)) {
      // Reads the name with TextAt and not Player(), since the account's lock is already held
      // here.
      LogError("Deposit of " + MoneyText(chips) + " to " + std::string(TextAt(tfPlayer)) +
               " refused: the balance would leave the money range (" + source + ")");
      return false;
    }
    field = balance;
    FModified = true;
  }
  AfterBalanceChange(primary, chips, balance,
                     Player() + " +" + MoneyText(chips) + BalanceWord(primary) + MoneyText(balance) + " (" + source +
                         ")",
                     source, chips > TMoney());
  SaveAccount();
  return true;
}

// The change is new minus old: going from 30 to 50 returns 20 and logs "net +20". Zero comes back
// for a refusal as well as for a balance already at the value, so a caller that must know the
// difference reads the balance again.
TMoney TAccountData::SetBalanceFor(bool primary, TMoney chips, const std::string& source) {
  AccountsBatch batch;
  TMoney diff;
  {
    TWriteGuard guard(Lock);
    if (deleted_) return TMoney();
    TMoney& field = BalanceField(primary);
    if (!CheckedSub(chips, field, diff)) {
      LogError("Balance of " + std::string(TextAt(tfPlayer)) + " set to " + MoneyText(chips) +
               " refused: the change would leave the money range (" + source + ")");
      return TMoney();
    }
    field = chips;
    FModified = true;
  }
  // An unchanged balance makes no log line and no transaction, but its row is queued all the same.
  if (!diff.IsZero())
    AfterBalanceChange(primary, diff, chips,
                       Player() + (primary ? " set balance " : " set balance2 ") + MoneyText(chips) + " net " +
                           Signed(diff) + " (" + source + ")",
                       source, true);
  SaveAccount();
  return diff;
}

TMoney TAccountData::DecBalance(TMoney chips, const std::string& source, TAllowNegative allowNeg) {
  return DecBalanceFor(true, chips, source, allowNeg);
}
TMoney TAccountData::DecBalance2(TMoney chips, const std::string& source, TAllowNegative allowNeg) {
  return DecBalanceFor(false, chips, source, allowNeg);
}
bool TAccountData::IncBalance(TMoney chips, const std::string& source) { return IncBalanceFor(true, chips, source); }
bool TAccountData::IncBalance2(TMoney chips, const std::string& source) { return IncBalanceFor(false, chips, source); }
TMoney TAccountData::SetBalance(TMoney chips, const std::string& source) { return SetBalanceFor(true, chips, source); }
TMoney TAccountData::SetBalance2(TMoney chips, const std::string& source) {
  return SetBalanceFor(false, chips, source);
}

// Puts the balance in without a log line, a transaction or a change of the house's player total,
// and without marking the account modified.
void TAccountData::LoadBalance(TMoney chips) {
  TWriteGuard guard(Lock);
  FBalance = chips;
  rowEpoch_ = 0;  // no row was queued for it
}

void TAccountData::LoadBalance2(TMoney chips) {
  TWriteGuard guard(Lock);
  FBalance2 = chips;
  rowEpoch_ = 0;
}

// The fee and rake totals are running sums, not balances: a change makes no log line, no
// transaction and no row here, only the mark and a refresh. The refresh comes after the block
// because Player() takes the lock.
void TAccountData::IncFees(TMoney fee) {
  {
    TWriteGuard guard(Lock);
    FTFees += fee;
    rowEpoch_ = 0;
    FModified = true;
  }
  NoticeRef(Player());
}

void TAccountData::IncFees2(TMoney fee) {
  {
    TWriteGuard guard(Lock);
    FTFees2 += fee;
    rowEpoch_ = 0;
    FModified = true;
  }
  NoticeRef(Player());
}

// Both totals change in one hold of the lock, so no row can carry one without the other.
void TAccountData::IncRake(TMoney eRake, TMoney pRake) {
  {
    TWriteGuard guard(Lock);
    FERake += eRake;
    FPRake += pRake;
    rowEpoch_ = 0;
    FModified = true;
  }
  NoticeRef(Player());
}

void TAccountData::IncRake2(TMoney eRake2, TMoney pRake2) {
  {
    TWriteGuard guard(Lock);
    FERake2 += eRake2;
    FPRake2 += pRake2;
    rowEpoch_ = 0;
    FModified = true;
  }
  NoticeRef(Player());
}

int32_t TAccountData::IncLogins() {
  TWriteGuard guard(Lock);
  // Stays at the largest int32_t instead of wrapping to a negative count.
  if (FLogins < std::numeric_limits<int32_t>::max()) ++FLogins;
  rowEpoch_ = 0;
  FModified = true;
  return FLogins;
}

// ---- chat flood

bool TAccountData::FloodCheck() {
  // A sliding window: times older than the period drop off the front, this message is added, and
  // the count is held against the limit. With a limit of 3, the fourth message within the period
  // returns false. Refused messages are counted too, so going on writing keeps the window full.
  bool ok = true;
  {
    TWriteGuard guard(Lock);
    // Seconds to milliseconds, multiplied in 64 bits and then capped at what a 32-bit tick
    // difference can hold. A negative setting counts as 0.
    const uint32_t period = static_cast<uint32_t>(
        std::min<int64_t>(std::max(0, SysVars::ChatFloodPeriod->iValue()) * int64_t{1000}, UINT32_MAX));
    const uint32_t now = TickCount32();
    // The ages are unsigned 32-bit differences, which come out right even when the tick count has
    // wrapped between two messages.
    size_t expired = 0;
    while (expired < FChatTimes.size() && static_cast<uint32_t>(now - FChatTimes[expired]) > period) ++expired;
    FChatTimes.erase(FChatTimes.begin(), FChatTimes.begin() + static_cast<std::ptrdiff_t>(expired));
    FChatTimes.push_back(now);
    if (FChatTimes.size() > static_cast<size_t>(std::max(0, SysVars::ChatFloodMax->iValue()))) {
      // The setting counts minutes, and half a minute is added: 5 gives 5 * 60 + 30 = 330 seconds.
      const double penalty = SysVars::ChatFloodPenalty->iValue() * 60.0 + 30.0;
      StoreText(tfChat, DateTimeText(16, Now() + penalty / kSecondsPerDay));
      FModified = true;
      ok = false;
    }
  }
  // Only a new block needs saving, as the chat times themselves are not part of the row.
  if (!ok) SaveAccount();
  return ok;
}

// ---- deletion and saving

void TAccountData::DeleteRecord(TMoney& bal, TMoney& bal2) {
  AccountsBatch batch;
  std::string player;
  {
    TWriteGuard guard(Lock);
    // Handed out before the test below: a first deletion zeroes both fields, so a second call
    // gives the caller nothing to pay out again.
    bal = FBalance;
    bal2 = FBalance2;
    if (deleted_) return;  // once only: the balances went with the first deletion
    FBalance = FBalance2 = TMoney();
    player = std::string(TextAt(tfPlayer));
    // Queued in the same hold of the lock that sets deleted_, so a later SaveAccount finds the
    // mark and queues no row that would bring the player back.
    AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::PlayerDelete, {player}});
    deleted_ = true;
    rowEpoch_ = 0;
    FModified = false;
  }
  // The total of player balances drops by what the account held. Where that money goes is up to
  // the caller; DeleteAccountToMaster adds it to Master.
  HouseAccounts->IncPlayerBalance(-bal);
  HouseAccounts->IncPlayerBalance2(-bal2);
  DeleteHooks hooks;
  {
    std::lock_guard<std::mutex> lk(HooksLock());
    // Copied, so that the hook runs without HooksLock held.
    hooks = Hooks();
  }
  PlayerData->DeleteNotes(player, true);
  PlayerData->DeleteSettings(player);
  if (hooks.DeleteAdminSettings && !hooks.DeleteAdminSettings(player))
    LogError("AdminData.DeleteSettings failed for player: " + player);
  LogEvent("Account",
           "Account deleted for " + player + " with balance " + MoneyText(bal) + " balance2 " + MoneyText(bal2));
}

// Queues the whole row as the account stands now. When the store is not ready it returns before
// touching FModified, so a change stays marked.
void TAccountData::SaveAccount() {
  if (!AccountsManager->DBReady()) return;
  AccountsBatch batch;  // declared first: the row is queued after the account's lock is released
  TWriteGuard guard(Lock);
  if (deleted_) return;
  AccountsRecord row;
  AccountsBatch::TakeSpareValues(AccountsRecordKind::PlayerUpdate, row.Values);
  FillRowValues(row.Values);
  // From here on, this queued row is the one that a balances-only record may build on.
  rowEpoch_ = AccountsManager->RowEpoch();
  AccountsManager->QueueAdd(std::move(row));
  FModified = false;
}

// ---- the row

namespace {
// How LoadRow reads a column; Balance marks the two that it passes over.
enum class ColumnType : uint8_t { Text, Money, Bool, Int, Balance };
}  // namespace

// Takes the lock itself, which the row writers below expect their caller to hold.
std::vector<std::string> TAccountData::RowValues() {
  std::vector<std::string> values;
  TReadGuard guard(Lock);
  AppendRowValues(values);
  return values;
}

// Adds the row behind what out already holds, so that the rows of several accounts can lie in one
// list.
void TAccountData::AppendRowValues(std::vector<std::string>& out) const {
  const size_t first = out.size();
  out.resize(first + kPlayersColumnCount);
  WriteRowValues(out, first);
}

void TAccountData::FillRowValues(std::vector<std::string>& out) const {
  // Strings already in the list keep their buffers, and each is written over in its place.
  out.resize(kPlayersColumnCount);
  WriteRowValues(out, 0);
}

// The order of the calls below is the column order of the stored row and must agree with kTargets
// in LoadRow; a new column needs its entry in both.
void TAccountData::WriteRowValues(std::vector<std::string>& out, size_t first) const {
  // Each value is written into its place: a balance change queues a row, many times a second at a
  // busy table, and a kept row (AccountsBatch::TakeSpareValues) then allocates nothing.
  size_t k = first;
  // Most texts of an account are empty: those only clear their place.
  auto text = [&](TextField f) {
    const uint32_t begin = f == 0 ? 0 : ends_[f - 1];
    std::string& v = out[k++];
    if (ends_[f] == begin)
      v.clear();
    else
      v.assign(texts_, begin, ends_[f] - begin);
  };
  auto money = [&](TMoney m) { AssignStoredMoneyText(out[k++], m); };
  auto yn = [&](bool b) { out[k++].assign(b ? "Yes" : "No", b ? 3 : 2); };
  auto number = [&](int32_t n) {
    // The longest int32_t, -2147483648, takes 11 characters, so to_chars has room for any value.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out[k++].assign(buf, r.ptr);
  };
  text(tfPlayer);
  text(tfCreator);
  text(tfAdminProfile);
  text(tfTitle);
  text(tfLevel);
  text(tfRealName);
  text(tfPasswordHash);
  text(tfGender);
  text(tfLocation);
  money(FBalance);
  money(FBalance2);
  text(tfLastReset);
  text(tfLastReset2);
  text(tfPermissions);
  text(tfTickets);
  yn(FChipsTransfer);
  yn(FChipsTransfer2);
  yn(FChipsAccept);
  yn(FChipsAccept2);
  text(tfSuspend);
  text(tfChat);
  text(tfChatColor1);
  text(tfChatColor2);
  text(tfFirstLogin);
  text(tfLastLogin);
  number(FLogins);
  text(tfEmail);
  text(tfValCode);
  number(FAvatar);
  text(tfAvatarFile);
  text(tfCustom1);
  text(tfCustom2);
  text(tfCustom3);
  text(tfCustom4);
  text(tfCustom5);
  text(tfNote);
  money(FERake);
  money(FERake2);
  money(FPRake);
  money(FPRake2);
  money(FTFees);
  money(FTFees2);
  // Catches a missing or surplus column, but not two that changed places.
  assert(k == first + kPlayersColumnCount);
}

// Takes one pointer for each column, and a null one leaves that field as it is. A value that
// cannot be read keeps the account's current one and adds a warning, so one bad column does not
// stop the load.
void TAccountData::LoadRow(const std::string_view* const* values, std::vector<std::string>& warnings) {
  // Where each Players column goes, in column order (the balances are the loader's).
  struct Target {
    // Says which one of the other members is used; the unused ones are null, or tfCount for the
    // text.
    ColumnType Type;
    TextField Text;
    TMoney TAccountData::*Money;
    bool TAccountData::*Flag;
    int32_t TAccountData::*Number;
  };
  auto text = [](TextField f) { return Target{ColumnType::Text, f, nullptr, nullptr, nullptr}; };
  auto money = [](TMoney TAccountData::*m) { return Target{ColumnType::Money, tfCount, m, nullptr, nullptr}; };
  auto flag = [](bool TAccountData::*b) { return Target{ColumnType::Bool, tfCount, nullptr, b, nullptr}; };
  auto number = [](int32_t TAccountData::*n) { return Target{ColumnType::Int, tfCount, nullptr, nullptr, n}; };
  const Target balance{ColumnType::Balance, tfCount, nullptr, nullptr, nullptr};
  static const Target kTargets[kPlayersColumnCount] = {
      text(tfPlayer),       text(tfCreator),      text(tfAdminProfile), text(tfTitle),
      text(tfLevel),        text(tfRealName),     text(tfPasswordHash), text(tfGender),
      text(tfLocation),     balance,              balance,              text(tfLastReset),
      text(tfLastReset2),   text(tfPermissions),  text(tfTickets),      flag(&TAccountData::FChipsTransfer),
      flag(&TAccountData::FChipsTransfer2),       flag(&TAccountData::FChipsAccept),
      flag(&TAccountData::FChipsAccept2),         text(tfSuspend),      text(tfChat),
      text(tfChatColor1),   text(tfChatColor2),   text(tfFirstLogin),   text(tfLastLogin),
      number(&TAccountData::FLogins),             text(tfEmail),        text(tfValCode),
      number(&TAccountData::FAvatar),             text(tfAvatarFile),   text(tfCustom1),
      text(tfCustom2),      text(tfCustom3),      text(tfCustom4),      text(tfCustom5),
      text(tfNote),         money(&TAccountData::FERake),               money(&TAccountData::FERake2),
      money(&TAccountData::FPRake),               money(&TAccountData::FPRake2),
      money(&TAccountData::FTFees),               money(&TAccountData::FTFees2),
  };
  TWriteGuard guard(Lock);
  const std::string player(TextAt(tfPlayer));
  auto warn = [&](int column, std::string_view value, const std::string& loadedAs) {
    warnings.push_back("Accounts.db: player " + player + ": " + kPlayersColumns[column] + " \"" +
                       std::string(value) + "\" is not valid; loaded as " + loadedAs);
  };
  // The texts are gathered first and packed in one go.
  std::string_view texts[tfCount];
  // Texts that have no column, such as the session key, or whose column is null keep their old
  // value through views into this copy.
  const std::string old = texts_;
  for (int i = 0; i < tfCount; ++i) {
    const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    texts[i] = std::string_view(old).substr(begin, ends_[i] - begin);
  }
  bool tokens = false;
  // Starts at 1, since column 0 is the name that the account already has from its constructor.
  for (int c = 1; c < kPlayersColumnCount; ++c) {
    if (!values[c]) continue;
    const std::string_view v = *values[c];
    const Target& target = kTargets[c];
    switch (target.Type) {
      case ColumnType::Text:
        texts[target.Text] = v;
        tokens |= target.Text == tfPermissions || target.Text == tfTickets;
        break;
      case ColumnType::Money: {
        TMoney m;
        if (StoredTextToMoney(v, m))
          this->*target.Money = m;
        else
          warn(c, v, MoneyText(this->*target.Money));
        break;
      }
      case ColumnType::Bool: {
        const std::string trimmed = Trim(v);
        if (SameText(trimmed, "yes"))
          this->*target.Flag = true;
        else if (SameText(trimmed, "no"))
          this->*target.Flag = false;
        else
          warn(c, v, YesNoText(this->*target.Flag));
        break;
      }
      case ColumnType::Int: {
        // The lowest int64_t stands for text that is no number. It lies outside the int32_t range,
        // so it ends in the warning together with numbers that are too large.
        const int64_t n = TextToInt64(v, std::numeric_limits<int64_t>::min());
        if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
          this->*target.Number = static_cast<int32_t>(n);
        else
          warn(c, v, IntText(this->*target.Number));
        break;
      }
      case ColumnType::Balance:
        break;
    }
  }
  std::string packed;
  size_t total = 0;
  for (const auto& t : texts) total += t.size();
  // Thrown before ends_ or texts_ is touched, so the two still agree.
  if (total > std::numeric_limits<uint32_t>::max()) throw std::length_error("account texts too long");
  packed.reserve(total);
  for (int i = 0; i < tfCount; ++i) {
    packed.append(texts[i]);
    ends_[i] = static_cast<uint32_t>(packed.size());
  }
  texts_.swap(packed);
  if (tokens) {
    // The lists follow their texts; the texts themselves are written back sorted and joined.
    SetTokenText(tfPermissions, std::string(TextAt(tfPermissions)), false);
    // The text is copied first, because SetTokenText rewrites texts_, into which the view of
    // TextAt points.
    SetTokenText(tfTickets, std::string(TextAt(tfTickets)), SysVars::AllowDupeTickets->bValue());
  }
  FModified = false;
}
