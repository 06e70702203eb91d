#pragma once
// The account property table: the one description of an account's properties through which the
// console and the API show, edit, import and export accounts and the player client creates one.
// A short-lived work object: a caller makes one, loads it from an account or fills its values from a
// request, validates, copies the values into the account and drops it. Never shared between threads.
//
// The order of an edit: fill the values (and canEdit), PasswordToHash when a plain password came,
// else HashOK on a given hash, Validate1, Validate2 where the request edits an account, SaveTo, then
// the account's SaveAccount.
//
// Four name lists say which properties each reader sees and under which names: DBList (the 42
// columns of Accounts.db's Players table, kPlayersColumns, in their order), GridList (the console's
// 42 grid columns), EditList (the 43 properties of the edit form, the ones ResetDefaults resets) and
// APIList (the API's 48 field names).
//
// The accounts writer stores an account's row from the account itself (TAccountData::RowValues),
// which gives the same texts as DBSave after LoadFrom except that an amount with a fraction of a cent
// keeps it there: a stored balance is never rounded.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/TAcctProp.h"
#include "base/DXObject.h"
#include "base/Money.h"

class TAccountData;

struct TAcctListEntry {
  std::string Name;
  TAcctProp* Prop = nullptr;
};
using TAcctList = std::vector<TAcctListEntry>;

// What the API-only properties read from the games and the sessions (installed at the service start
// by the layers that know them; until then those properties stay empty).
struct AcctApiLookups {
  // The player's chips at running cash tables, in one currency.
  std::function<TMoney(const std::string& player, bool primary)> RingGameInPlay;
  // The buy-ins and entry fees the player paid for tournaments registered, in one currency.
  std::function<TMoney(const std::string& player, bool primary)> TournamentInPlay;
  // The ID of the player's session; empty when none.
  std::function<std::string(const std::string& player)> GetPlayerSessionID;
};
void SetAcctApiLookups(AcctApiLookups lookups);

class TAcctSettings {
 public:
  // The 49 properties with their defaults (Balance, Balance2 from the settings and LastReset,
  // LastReset2 from the clock, now) and the four lists.
  TAcctSettings();
  TAcctSettings(const TAcctSettings&) = delete;
  TAcctSettings& operator=(const TAcctSettings&) = delete;

  // Copies the account into the values. With API, the API-only properties whose apiInclude is set
  // are computed too.
  void LoadFrom(TAccountData& Acct, bool API);
  // Copies the values into the account: every property when All, else those whose canEdit is set,
  // each with its clean-up (see the source). A change of Balance or Balance2 is balanced against the
  // house's Master account of its currency in one move; Source (+ ": " + Log) names it. An amount
  // that does not read as money leaves its field as it was. Returns "" when done, else why a
  // balance cannot be set (the Master account would pass the money limit): then nothing was changed,
  // unless the house moved between the test and the set, when the other values are in.
  std::string SaveTo(TAccountData& Acct, bool All, const std::string& Source, const std::string& Log);
  // Why a balance of the values (every one when All, else those whose canEdit is set) cannot be set
  // on an account holding Now and Now2 (the house's Master account would pass the money limit); ""
  // when it can.
  std::string BalanceRefusal(TMoney Now, TMoney Now2, bool All);
  // A new account of these values (Player its name), put in AccountList and held for the caller,
  // every property saved in (SaveTo with All). Empty when the name is taken or alike to a player's
  // (Error then empty), or when a balance cannot be set (Error says why): then no account is left
  // behind and no money moved, never an account made of half the values.
  DXHold<TAccountData> CreateAccount(const std::string& Source, const std::string& Log, std::string& Error);
  // "PlayerUpdate", then the value of each DBList property, each line followed by CR LF.
  std::string DBSave();
  // PasswordHash.Value := a fresh salted hash of Password.Value.
  void PasswordToHash();
  // PasswordHash.Value has the shape of a password hash (either case).
  bool HashOK();
  // Every EditList property back to its default.
  void ResetDefaults();
  // Checks a new or imported account; the first error text, empty when all is well.
  std::string Validate1(bool CheckName, bool CheckDupeEmail);
  // Checks the edited fields of an account; the first error text, empty when all is well.
  std::string Validate2();

  // The property of that name in the list (without regard to case), or null.
  static TAcctProp* Find(const TAcctList& list, std::string_view name);

  TAcctList DBList, GridList, EditList, APIList;

  TAcctProp Player, LoggedIn, Creator, AdminProfile, Title, Level, RealName, Password, PasswordHash, Gender,
      Location, Balance, Balance2, LastReset, LastReset2, Permissions, Tickets, ChipsTransfer, ChipsTransfer2,
      ChipsAccept, ChipsAccept2, Suspend, Chat, ChatColor1, ChatColor2, FirstLogin, LastLogin, Logins, Email,
      ValCode, Avatar, AvatarFile, Custom1, Custom2, Custom3, Custom4, Custom5, Note, ERake, ERake2, PRake, PRake2,
      TFees, TFees2, RingChips, RingChips2, RegChips, RegChips2, SessionID;

  // Every property in field order, with its field name.
  struct Field {
    const char* Name;
    TAcctProp TAcctSettings::*Prop;
  };
  static const std::vector<Field>& Fields();
};

// The folder of the accounts' own avatar images: the data folder's "Graphics/Avatars/".
std::string AccountAvatarFolder();
// An avatar setting names a regular file inside that folder: a relative path (either separator)
// without "..", "." or empty parts, control characters or colons, whose real path lies inside the
// folder's real path.
bool AvatarFileInPlace(const std::string& setting);
// The shape alone (no look at the disk), for values stored without validation.
bool AvatarPathShapeOk(const std::string& setting);
