/*
 * Carries a player account between TAccountData and a set of text values that the console, the API
 * and the database lists share. The constructor pairs the property table with the member fields
 * and builds the lists, whose entries point at those fields. An edit then runs in order: LoadFrom
 * fills the values, the caller changes some and marks them canEdit, Validate1 and Validate2 check
 * the text, and SaveTo writes the marked ones back. CreateAccount takes the same road for a new
 * name, with every property saved. Balances go through the house's Master account, so a save can
 * be refused for money reasons after validation has passed.
 */
#include "accounts/TAcctSettings.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <optional>

#include "accounts/AccountsBatch.h"
#include "accounts/AccountsRecord.h"
#include "accounts/LookAlikeNames.h"
#include "accounts/EmailInUse.h"
#include "accounts/MoneyMoves.h"
#include "accounts/TAccountData.h"
#include "accounts/THouseAccounts.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/PasswordHash.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "settings/NewAccountChecks.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

// Both marks have the 16-character layout of a stored date. The zeros mean no ban or no such event
// yet; the nines mean a ban without end and, having no real month or hour, are compared for
// separately before the date check in Validate2.
const char kNoDate[] = "0000-00-00 00:00";
const char kBanned[] = "9999-99-99 99:99";

// A static inside the function is built on first use, so another file's start-up code can already
// call SetAcctApiLookups.
std::mutex& LookupsLock() {
  static std::mutex lock;
  return lock;
}
// Allocated once and never freed, so the object outlasts the destruction of other statics at exit.
// Touch it only while holding LookupsLock.
AcctApiLookups& Lookups() {
  static AcctApiLookups* lookups = new AcctApiLookups;
  return *lookups;
}

// Where a property's default comes from. Text takes the Default column as written; the others are
// worked out each time a TAcctSettings is constructed, so a changed starting balance shows in the
// next object and not in existing ones.
enum class DefaultFrom { Text, Balance, Balance2, Now };

// One row of the table below. Rows carry no pointer to their member: the constructor matches row i
// with entry i of Fields(), so the two must stay in the same order.
struct PropInfo {
  const char* Name;
  TPropType Type;
  const char* AdminKey;
  const char* Label;
  const char* PickList;
  const char* Default;
  DefaultFrom From;
  const char* Help;
};

// Builds the name and the console key from one word: P(Title, ...) gives "Title" and "acctTitle".
// Rows with a computed default or with no console key are written out in full instead.
#define P(name, type, label, pick, def, help) \
  {#name, type, "acct" #name, label, pick, def, DefaultFrom::Text, help}
#define CUSTOM_HELP(n) \
  "Optional custom field " #n ". The caption for this field is set in the Account Settings group on the System tab."

// The 49 properties in field order.
const PropInfo kProps[] = {
    P(Player, ptStr, "Player", "", "",
      "Enter a unique player name, up to 12 characters. You may only include letters, numbers, dashes, and "
      "underscore characters."),
    P(LoggedIn, ptStr, "Logged In", "", "", ""),
    P(Creator, ptStr, "Creator", "", "",
      "Name of administrator that created account. Will be blank for self-created accounts."),
    P(AdminProfile, ptAP, "Admin profile", "", "", "Remote Admin profile name. A blank value indicates no admin rights."),
    P(Title, ptStr, "Title", "", "",
      "This is an optional parameter (0 to 15 characters) that can be used to identify a player with a specific site "
      "title (moderator, banker, administrator, etc.). The title appears in the player's mouseover hint when seated "
      "at a table."),
    P(Level, ptStr, "Level", "", "",
      "This is an optional parameter (0 to 50 characters) that can be used to identify a player's level or ranking "
      "as a player based on parameters determined by the site administrator. The level appears in the player's "
      "mouseover hint when seated at a table."),
    P(RealName, ptStr, "Real name", "", "", "Player's real name, 0 to 50 characters."),
    P(Password, ptStr, "Password", "", "", "Player's password."),
    P(PasswordHash, ptHash, "Password hash", "", "", "Player's password, hashed."),
    P(Gender, ptPick, "Gender", "Male|Female|Unspecified", "Unspecified", "Player's gender."),
    P(Location, ptStr, "Location", "", "", "Player's location (e.g., City), 0 to 50 characters."),
    {"Balance", ptCur, "acctBalance", "Balance", "", "", DefaultFrom::Balance,
     "Player's primary account balance. The default value for a new account is determined from the \"Starting "
     "balance\" system setting."},
    {"Balance2", ptCur, "acctBalance2", "Balance2", "", "", DefaultFrom::Balance2,
     "Player's secondary account balance. The default value for a new account is determined from the \"Starting "
     "balance 2\" system setting."},
    {"LastReset", ptDate, "acctLastReset", "Last reset", "", "", DefaultFrom::Now,
     "This is the last date and time that the player's primary balance was reset."},
    {"LastReset2", ptDate, "acctLastReset2", "Last reset2", "", "", DefaultFrom::Now,
     "This is the last date and time that the player's secondary balance was reset."},
    P(Permissions, ptStr, "Permissions", "", "",
      "This is a comma-separated list of permission tokens, giving the player access to restricted ring tables, "
      "tournaments, and chat that have a matching token. Tokens are case sensitive and up to 15 alphanumeric "
      "characters each."),
    P(Tickets, ptMemo, "Tickets", "", "",
      "This is a comma-separated list of ticket tokens, given as prizes from satellite tournaments for entry into "
      "other tournaments. Tokens are case sensitive and up to 15 alphanumeric characters each."),
    P(ChipsTransfer, ptPick, "Chips transfer", "Yes|No", "Yes",
      "Set to Yes to allow player to transfer primary (balance) chips to other players from lobby menu. \"Allow "
      "primary chip transfers\" on System tab must also be enabled."),
    P(ChipsTransfer2, ptPick, "Chips transfer2", "Yes|No", "Yes",
      "Set to Yes to allow player to transfer secondary (balance2) chips to other players from lobby menu. \"Allow "
      "secondary chip transfers\" on System tab must also be enabled."),
    P(ChipsAccept, ptPick, "Chips accept", "Yes|No", "Yes",
      "Set to Yes to allow player to accept primary (balance) chip transfers from other players. \"Allow primary "
      "chip transfers\" on System tab must also be enabled."),
    P(ChipsAccept2, ptPick, "Chips accept2", "Yes|No", "Yes",
      "Set to Yes to allow player to accept secondary (balance2) chip transfers from other players. \"Allow "
      "secondary chip transfers\" on System tab must also be enabled."),
    P(Suspend, ptDate, "Suspend", "", kNoDate,
      "Set to 0000-00-00 00:00 to enable player login or set to a date & time in the future when login privileges "
      "will be automatically reinstated. Set to 9999-99-99 99:99 to indicate an indefinite suspension."),
    P(Chat, ptDate, "Chat", "", kNoDate,
      "Set to 0000-00-00 00:00 to enable chat privileges or set to a date & time in the future when chat privileges "
      "will be automatically reinstated. Set to 9999-99-99 99:99 to keep a permanent ban."),
    P(ChatColor1, ptColor, "Chat color 1", "", "",
      "This is an optional setting that determines the player's chat color (#RRGGBB format) in the lobby window and "
      "when seated at a table. Leave blank to use the default \"Player chat color\" setting specified in the system "
      "settings."),
    P(ChatColor2, ptColor, "Chat color 2", "", "",
      "This is an optional setting that determines the player's chat color (#RRGGBB format) when they are an "
      "observer at a table. Leave blank to use the default \"Observer chat color\" setting specified in the system "
      "settings."),
    P(FirstLogin, ptDate, "First login", "", kNoDate,
      "This is the date and time that the player first logged into your site. It is initially set to all zeros."),
    P(LastLogin, ptDate, "Last login", "", kNoDate,
      "This is the last date and time that the player logged into your site. It is initially set to all zeros."),
    P(Logins, ptInt, "Logins", "", "0", "This is the number of times the player has logged into your site."),
    P(Email, ptStr, "Email", "", "",
      "Player's email address. If a player forgets their password, a reset code will be sent to this address."),
    P(ValCode, ptStr, "Val code", "", "",
      "This is a random code sent by the server to the player's email address for account validation or password "
      "resets. This field is erased automatically once the account is validated."),
    P(Avatar, ptInt, "Avatar index", "", "1",
      "This is the player's avatar number in the communal avatar set. Set value to 0 to use the Avatar file "
      "instead."),
    P(AvatarFile, ptFile, "Avatar file", "", "",
      "This is an optional setting that assigns a specific image file to the player to use as their avatar. This "
      "setting is ignored if Avatar Index is not set to 0."),
    P(Custom1, ptStr, "Custom1", "", "", CUSTOM_HELP(1)),
    P(Custom2, ptStr, "Custom2", "", "", CUSTOM_HELP(2)),
    P(Custom3, ptStr, "Custom3", "", "", CUSTOM_HELP(3)),
    P(Custom4, ptStr, "Custom4", "", "", CUSTOM_HELP(4)),
    P(Custom5, ptStr, "Custom5", "", "", CUSTOM_HELP(5)),
    P(Note, ptStr, "Note", "", "", "Optional field for notes, up to 250 characters."),
    P(ERake, ptCur, "ERake", "", "0",
      "Player's accumulated primary currency rake contributions, calculated via the equal distribution method."),
    P(ERake2, ptCur, "ERake2", "", "0",
      "Player's accumulated secondary currency rake contributions, calculated via the equal distribution method."),
    P(PRake, ptCur, "PRake", "", "0",
      "Player's accumulated primary currency rake contributions, calculated via the proportional distribution "
      "method."),
    P(PRake2, ptCur, "PRake2", "", "0",
      "Player's accumulated secondary currency rake contributions, calculated via the proportional distribution "
      "method."),
    P(TFees, ptCur, "TFees", "", "0", "Player's accumulated primary currency tournament fee contributions."),
    P(TFees2, ptCur, "TFees2", "", "0", "Player's accumulated secondary currency tournament fee contributions."),
    {"RingChips", ptCur, "", "", "", "", DefaultFrom::Text, ""},
    {"RingChips2", ptCur, "", "", "", "", DefaultFrom::Text, ""},
    {"RegChips", ptCur, "", "", "", "", DefaultFrom::Text, ""},
    {"RegChips2", ptCur, "", "", "", "", DefaultFrom::Text, ""},
    {"SessionID", ptStr, "", "", "", "", DefaultFrom::Text, ""},
};
#undef P
#undef CUSTOM_HELP
constexpr size_t kPropCount = sizeof(kProps) / sizeof(kProps[0]);
// The constructor uses this count to index Fields() as well. A property added here needs its entry
// at the same position there, along with a new count.
static_assert(kPropCount == 49);

// The console grid: column name, then the field where it differs.
const char* const kGrid[][2] = {
    {"Player", nullptr},      {"Online", "LoggedIn"},     {"Creator", nullptr},     {"Admin", "AdminProfile"},
    {"Title", nullptr},       {"Level", nullptr},         {"RealName", nullptr},    {"Gender", nullptr},
    {"Location", nullptr},    {"Balance", nullptr},       {"Balance2", nullptr},    {"LReset", "LastReset"},
    {"LReset2", "LastReset2"}, {"Perms", "Permissions"},  {"Tickets", nullptr},     {"ChipTr", "ChipsTransfer"},
    {"ChipTr2", "ChipsTransfer2"}, {"ChipAc", "ChipsAccept"}, {"ChipAc2", "ChipsAccept2"}, {"Suspend", nullptr},
    {"Chat", nullptr},        {"ChatCo1", "ChatColor1"},  {"ChatCo2", "ChatColor2"}, {"FLogin", "FirstLogin"},
    {"LLogin", "LastLogin"},  {"Logins", nullptr},        {"Email", nullptr},       {"ValCode", nullptr},
    {"AvIndex", "Avatar"},    {"AvFile", "AvatarFile"},   {"Custom1", nullptr},     {"Custom2", nullptr},
    {"Custom3", nullptr},     {"Custom4", nullptr},       {"Custom5", nullptr},     {"Note", nullptr},
    {"ERake", nullptr},       {"ERake2", nullptr},        {"PRake", nullptr},       {"PRake2", nullptr},
    {"TFees", nullptr},       {"TFees2", nullptr},
};
// The names are looked up as text at run time, so a misspelt one still compiles and leaves a grid
// entry with a null property.
static_assert(sizeof(kGrid) / sizeof(kGrid[0]) == 42);

// Reads as money: TextToMoney gives no default back for it.
bool ReadsAsMoney(const std::string& text, TMoney& out) { return TryTextToMoney(text, out); }

// TextToInt64 hands back its second argument for text it cannot read, so two different fallbacks
// tell failure from a real number: "1" gives 1 and 1, "2" gives 2 and 2, but "x" gives 1 and 2 and
// is refused. On failure out keeps its old value.
bool ReadsAsInt(const std::string& text, int64_t& out) {
  const int64_t a = TextToInt64(text, 1), b = TextToInt64(text, 2);
  if (a == 1 && b == 2) return false;
  out = a;
  return true;
}

// The range test comes before the cast, so 3000000000 becomes 0 and not a wrapped negative number.
int32_t IntOrZero(const std::string& text) {
  int64_t v = 0;
  if (!ReadsAsInt(text, v) || v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int32_t>(v);
}

// DBSave puts one value on each line, so a single CR or LF inside a value would shift all the
// values after it.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// Replaces the whole set at once under the lock. A LoadFrom that has already taken its copy
// finishes with the earlier functions.
void SetAcctApiLookups(AcctApiLookups lookups) {
  std::lock_guard<std::mutex> lk(LookupsLock());
  Lookups() = std::move(lookups);
}

// Holds pointers to members, not to objects, so one table built on the first call serves every
// TAcctSettings; this->*Prop turns an entry into the property of one object.
const std::vector<TAcctSettings::Field>& TAcctSettings::Fields() {
  static const std::vector<Field> fields = {
      {"Player", &TAcctSettings::Player},         {"LoggedIn", &TAcctSettings::LoggedIn},
      {"Creator", &TAcctSettings::Creator},       {"AdminProfile", &TAcctSettings::AdminProfile},
      {"Title", &TAcctSettings::Title},           {"Level", &TAcctSettings::Level},
      {"RealName", &TAcctSettings::RealName},     {"Password", &TAcctSettings::Password},
      {"PasswordHash", &TAcctSettings::PasswordHash}, {"Gender", &TAcctSettings::Gender},
      {"Location", &TAcctSettings::Location},     {"Balance", &TAcctSettings::Balance},
      {"Balance2", &TAcctSettings::Balance2},     {"LastReset", &TAcctSettings::LastReset},
      {"LastReset2", &TAcctSettings::LastReset2}, {"Permissions", &TAcctSettings::Permissions},
      {"Tickets", &TAcctSettings::Tickets},       {"ChipsTransfer", &TAcctSettings::ChipsTransfer},
      {"ChipsTransfer2", &TAcctSettings::ChipsTransfer2}, {"ChipsAccept", &TAcctSettings::ChipsAccept},
      {"ChipsAccept2", &TAcctSettings::ChipsAccept2}, {"Suspend", &TAcctSettings::Suspend},
      {"Chat", &TAcctSettings::Chat},             {"ChatColor1", &TAcctSettings::ChatColor1},
      {"ChatColor2", &TAcctSettings::ChatColor2}, {"FirstLogin", &TAcctSettings::FirstLogin},
      {"LastLogin", &TAcctSettings::LastLogin},   {"Logins", &TAcctSettings::Logins},
      {"Email", &TAcctSettings::Email},           {"ValCode", &TAcctSettings::ValCode},
      {"Avatar", &TAcctSettings::Avatar},         {"AvatarFile", &TAcctSettings::AvatarFile},
      {"Custom1", &TAcctSettings::Custom1},       {"Custom2", &TAcctSettings::Custom2},
      {"Custom3", &TAcctSettings::Custom3},       {"Custom4", &TAcctSettings::Custom4},
      {"Custom5", &TAcctSettings::Custom5},       {"Note", &TAcctSettings::Note},
      {"ERake", &TAcctSettings::ERake},           {"ERake2", &TAcctSettings::ERake2},
      {"PRake", &TAcctSettings::PRake},           {"PRake2", &TAcctSettings::PRake2},
      {"TFees", &TAcctSettings::TFees},           {"TFees2", &TAcctSettings::TFees2},
      {"RingChips", &TAcctSettings::RingChips},   {"RingChips2", &TAcctSettings::RingChips2},
      {"RegChips", &TAcctSettings::RegChips},     {"RegChips2", &TAcctSettings::RegChips2},
      {"SessionID", &TAcctSettings::SessionID},
  };
  return fields;
}

// The lists built here hold addresses of this object's own properties. They are valid only as long
// as the object lives where it is, and a plain memberwise copy would carry lists that still point
// into the source.
TAcctSettings::TAcctSettings() {
  const std::vector<Field>& fields = Fields();
  // Read once, so both reset dates of a new account get the same minute. Sixteen characters keep
  // the text down to YYYY-MM-DD HH:MM.
  const std::string now = DateTimeText(16, Now());
  for (size_t i = 0; i < kPropCount; ++i) {
    const PropInfo& p = kProps[i];
    std::string def = p.Default;
    switch (p.From) {
      // Reads the system settings through their pointers, so those must exist before the first
      // TAcctSettings is made.
      case DefaultFrom::Balance: def = SysVars::BalanceStarting->sValue(); break;
      case DefaultFrom::Balance2: def = SysVars::BalanceStarting2->sValue(); break;
      case DefaultFrom::Now: def = now; break;
      case DefaultFrom::Text: break;
    }
    // The whole property is replaced, which also leaves canEdit and apiInclude at false: until a
    // caller marks something, SaveTo without All writes nothing.
    this->*fields[i].Prop = TAcctProp(p.Type, p.AdminKey, p.Label, def, p.PickList, p.Help);
  }
  // Compares names exactly, unlike Find, and returns null for a name that is not in the table.
  auto byName = [this, &fields](std::string_view name) -> TAcctProp* {
    for (const Field& f : fields)
      if (name == f.Name) return &(this->*f.Prop);
    return nullptr;
  };
  // Keeps the order of kPlayersColumns, which is therefore also the order of the lines in DBSave.
  for (const char* column : kPlayersColumns) DBList.push_back({column, byName(column)});
  for (const auto& g : kGrid) GridList.push_back({g[0], byName(g[1] ? g[1] : g[0])});
  // The edit list is the database list with the plain Password put in after RealName, so that a
  // new password can be typed although only its hash is saved.
  for (const TAcctListEntry& e : DBList) {
    EditList.push_back(e);
    if (e.Name == "RealName") EditList.push_back({"Password", &Password});
  }
  // The API knows the two password properties by shorter names, so a search of APIList must use
  // "PW" and "PWHash"; "Password" finds nothing there. All other names carry over unchanged.
  for (const TAcctListEntry& e : EditList)
    APIList.push_back({e.Name == "Password" ? "PW" : e.Name == "PasswordHash" ? "PWHash" : e.Name, e.Prop});
  for (const char* name : {"RingChips", "RingChips2", "RegChips", "RegChips2", "SessionID"})
    APIList.push_back({name, byName(name)});
}

// Walks the list from the front and returns the first match, or null, which callers must test for.
// The property belongs to the object whose list was passed in.
TAcctProp* TAcctSettings::Find(const TAcctList& list, std::string_view name) {
  for (const TAcctListEntry& e : list)
    if (SameText(e.Name, name)) return e.Prop;
  return nullptr;
}

// Overwrites the values only. The canEdit and apiInclude flags stay as the caller set them, so
// apiInclude has to be set before a call with API true.
void TAcctSettings::LoadFrom(TAccountData& Acct, bool API) {
  Player.Value = Acct.Player();
  Creator.Value = Acct.Creator();
  AdminProfile.Value = Acct.AdminProfile();
  Title.Value = Acct.Title();
  Level.Value = Acct.Level();
  RealName.Value = Acct.RealName();
  PasswordHash.Value = Acct.PasswordHash();
  Gender.Value = Acct.Gender();
  Location.Value = Acct.Location();
  LastReset.Value = Acct.LastReset();
  LastReset2.Value = Acct.LastReset2();
  Permissions.Value = Acct.Permissions();
  Tickets.Value = Acct.Tickets();
  Suspend.Value = Acct.Suspend();
  Chat.Value = Acct.Chat();
  ChatColor1.Value = Acct.ChatColor1();
  ChatColor2.Value = Acct.ChatColor2();
  FirstLogin.Value = Acct.FirstLogin();
  LastLogin.Value = Acct.LastLogin();
  Email.Value = Acct.Email();
  ValCode.Value = Acct.ValCode();
  AvatarFile.Value = Acct.AvatarFile();
  Custom1.Value = Acct.Custom1();
  Custom2.Value = Acct.Custom2();
  Custom3.Value = Acct.Custom3();
  Custom4.Value = Acct.Custom4();
  Custom5.Value = Acct.Custom5();
  Note.Value = Acct.Note();
  // There is no plain password to load. Clearing it keeps one typed for a previously loaded
  // account from staying in a reused object.
  Password.Value.clear();
  // Flags become the Yes and No words that SaveTo reads back with YesNoToBool; amounts and counts
  // below likewise become text that the readers at the top of the file take back.
  LoggedIn.Value = YesNoText(Acct.LoggedIn());
  ChipsTransfer.Value = YesNoText(Acct.ChipsTransfer());
  ChipsTransfer2.Value = YesNoText(Acct.ChipsTransfer2());
  ChipsAccept.Value = YesNoText(Acct.ChipsAccept());
  ChipsAccept2.Value = YesNoText(Acct.ChipsAccept2());
  Balance.Value = MoneyText(Acct.Balance());
  Balance2.Value = MoneyText(Acct.Balance2());
  ERake.Value = MoneyText(Acct.ERake());
  ERake2.Value = MoneyText(Acct.ERake2());
  PRake.Value = MoneyText(Acct.PRake());
  PRake2.Value = MoneyText(Acct.PRake2());
  TFees.Value = MoneyText(Acct.TFees());
  TFees2.Value = MoneyText(Acct.TFees2());
  Logins.Value = IntText(Acct.Logins());
  Avatar.Value = IntText(Acct.Avatar());
  // Without API the five session and chip properties keep whatever value they had.
  if (!API) return;
  // The functions are copied under the lock and called after it is released, so a slow lookup, or
  // one that takes locks of its own, does not hold up SetAcctApiLookups or other loads.
  AcctApiLookups lookups;
  {
    std::lock_guard<std::mutex> lk(LookupsLock());
    lookups = Lookups();
  }
  const std::string player = Player.Value;
  // The second argument picks the currency, true for the primary one. A property that is not asked
  // for, or whose lookup is not installed, is left as it was and not set to zero.
  if (RingChips.apiInclude && lookups.RingGameInPlay) RingChips.Value = MoneyText(lookups.RingGameInPlay(player, true));
  if (RingChips2.apiInclude && lookups.RingGameInPlay)
    RingChips2.Value = MoneyText(lookups.RingGameInPlay(player, false));
  if (RegChips.apiInclude && lookups.TournamentInPlay) RegChips.Value = MoneyText(lookups.TournamentInPlay(player, true));
  if (RegChips2.apiInclude && lookups.TournamentInPlay)
    RegChips2.Value = MoneyText(lookups.TournamentInPlay(player, false));
  if (SessionID.apiInclude && lookups.GetPlayerSessionID) SessionID.Value = lookups.GetPlayerSessionID(player);
}

namespace {

std::string BalanceRefusalText(bool primary) {
  return std::string(primary ? "Balance" : "Balance2") +
         " cannot be set: the house's Master account would pass the money limit";
}

}  // namespace

// Foretells whether SaveTo's balance moves would fit, without changing anything. The change is
// counted from the house's side as current minus target: going from 100 to 250 gives -150, which
// the house pays out, and going from 100 to 40 gives +60, which it takes in. A difference too
// large for TMoney is refused like a house limit. Text that is not money is passed over here, as
// SaveTo does too; Validate2 is what reports it.
std::string TAcctSettings::BalanceRefusal(TMoney Now, TMoney Now2, bool All) {
  for (bool primary : {true, false}) {
    const TAcctProp& prop = primary ? Balance : Balance2;
    TMoney target, change;
    if (!(All || prop.canEdit) || !ReadsAsMoney(prop.Value, target)) continue;
    if (!CheckedSub(primary ? Now : Now2, target, change) ||
        !HouseAccounts->CanAdd(THouseAccount::Master, primary, change))
      return BalanceRefusalText(primary);
  }
  return "";
}

// Returns empty text on success. A refusal from the first check means the account is untouched,
// but a text from the balance loop means that the other properties were still written. Some values
// are also normalised in this object on the way, so Gender, Chat and the reset dates can differ
// afterwards from what the caller put in.
std::string TAcctSettings::SaveTo(TAccountData& Acct, bool All, const std::string& Source, const std::string& Log) {
  // All overrides the canEdit flags, as for a new account where each property must be stored.
  auto take = [All](const TAcctProp& p) { return All || p.canEdit; };
  // A balance whose other side the house cannot take is refused before anything changes.
  if (std::string refused = BalanceRefusal(Acct.Balance(), Acct.Balance2(), All); !refused.empty()) return refused;
  // Player is the account's key and never changes here.
  if (take(Creator)) Acct.SetCreator(Creator.Value);
  if (take(AdminProfile)) Acct.SetAdminProfile(AdminProfile.Value);
  if (take(Title)) Acct.SetTitle(Title.Value);
  if (take(Level)) Acct.SetLevel(Level.Value);
  // Trimmed before it is cut, so blanks around the name do not use up the 50. Utf8Left counts
  // characters, not bytes.
  if (take(RealName)) Acct.SetRealName(Utf8Left(Trim(RealName.Value), 50));
  if (take(PasswordHash)) Acct.SetPasswordHash(PasswordHash.Value);
  // Any spelling other than the two known words ends as "Unspecified". The value is corrected here
  // as well as in the account, so a later DBSave of this object sends the same word.
  if (take(Gender)) {
    if (SameText(Gender.Value, "male"))
      Gender.Value = "Male";
    else if (SameText(Gender.Value, "female"))
      Gender.Value = "Female";
    else
      Gender.Value = "Unspecified";
    Acct.SetGender(Gender.Value);
  }
  if (take(Location)) Acct.SetLocation(Utf8Left(Trim(Location.Value), 50));
  // With Source "API", Log "bonus" and player "Ann", the move below is given "API: bonus" and "API
  // Ann". The second text names the player because the Master account meets moves from many
  // players.
  const std::string source = Log.empty() ? Source : Source + ": " + Log;
  std::string failed;
  for (bool primary : {true, false}) {
    const TAcctProp& prop = primary ? Balance : Balance2;
    TMoney target;
    if (!take(prop) || !ReadsAsMoney(prop.Value, target)) continue;
    // One move: the account's change and its counterpart on the house's Master account reach the
    // file together, so every balance edit is balanced against the house.
    SetPlayerAgainstHouse(Acct, primary, target, THouseAccount::Master, source, Source + " " + Acct.Player());
    // Reading the balance back shows whether the move went through. The check at the top cannot
    // promise it, because the house's balance may have changed since. The loop carries on after a
    // failure, and if both currencies fail the text for Balance2 is the one returned.
    if ((primary ? Acct.Balance() : Acct.Balance2()) != target) failed = BalanceRefusalText(primary);
  }
  // An empty reset date is stored as the all-zero date, so the account keeps a full date text.
  for (TAcctProp* p : {&LastReset, &LastReset2}) {
    if (!take(*p)) continue;
    if (p->Value.empty()) p->Value = kNoDate;
    if (p == &LastReset)
      Acct.SetLastReset(p->Value);
    else
      Acct.SetLastReset2(p->Value);
  }
  if (take(Permissions)) Acct.SetPermissions(Permissions.Value);
  if (take(Tickets)) Acct.SetTickets(Tickets.Value);
  if (take(ChipsTransfer)) Acct.SetChipsTransfer(YesNoToBool(ChipsTransfer.Value, true));
  if (take(ChipsTransfer2)) Acct.SetChipsTransfer2(YesNoToBool(ChipsTransfer2.Value, true));
  if (take(ChipsAccept)) Acct.SetChipsAccept(YesNoToBool(ChipsAccept.Value, true));
  if (take(ChipsAccept2)) Acct.SetChipsAccept2(YesNoToBool(ChipsAccept2.Value, true));
  if (take(Suspend)) Acct.SetSuspend(Suspend.Value);
  // Translates the allow and ban words into dates: "Yes" lifts the ban and "No" makes it
  // permanent. The match is exact, and other text is stored as the date it is meant to be, so
  // Validate2 has to run first.
  if (take(Chat)) {
    if (Chat.Value == "Yes")
      Chat.Value = kNoDate;
    else if (Chat.Value == "No")
      Chat.Value = kBanned;
    Acct.SetChat(Chat.Value);
  }
  if (take(ChatColor1)) Acct.SetChatColor1(ChatColor1.Value);
  if (take(ChatColor2)) Acct.SetChatColor2(ChatColor2.Value);
  if (take(FirstLogin)) Acct.SetFirstLogin(FirstLogin.Value);
  if (take(LastLogin)) Acct.SetLastLogin(LastLogin.Value);
  if (take(Logins)) Acct.SetLogins(IntOrZero(Logins.Value));
  // Stored whole: an address the checks accepted is never cut.
  if (take(Email)) Acct.SetEmail(Trim(Email.Value));
  if (take(ValCode)) Acct.SetValCode(Trim(ValCode.Value));
  // Only a file inside the avatar folder may be named (the player site serves it).
  if (take(AvatarFile) && (Trim(AvatarFile.Value).empty() || AvatarPathShapeOk(Trim(AvatarFile.Value))))
    Acct.SetAvatarFile(AvatarFile.Value);
  // Must come after the avatar file is stored, because the test below reads the account's file and
  // not the value sent. Index 0 together with a new "ann.png" stays 0; index 0 with the file
  // cleared becomes 1.
  if (take(Avatar)) {
    int32_t index = IntOrZero(Avatar.Value);
    // Index 0 shows the account's own file; without one the first communal avatar keeps the
    // player displayable.
    if (index == 0 && Trim(Acct.AvatarFile()).empty()) index = 1;
    Acct.SetAvatar(index);
  }
  // An empty optional means leave the field alone, while an optional holding empty text clears it.
  // That is why the callers below test for presence and not for content.
  auto custom = [&take](const TAcctProp& p) { return take(p) ? std::optional<std::string>(Utf8Left(p.Value, 100)) : std::nullopt; };
  if (auto v = custom(Custom1)) Acct.SetCustom1(*v);
  if (auto v = custom(Custom2)) Acct.SetCustom2(*v);
  if (auto v = custom(Custom3)) Acct.SetCustom3(*v);
  if (auto v = custom(Custom4)) Acct.SetCustom4(*v);
  if (auto v = custom(Custom5)) Acct.SetCustom5(*v);
  if (take(Note)) Acct.SetNote(Note.Value);
  // Text that does not read as money leaves the stored amount as it is. The tests below ask
  // whether there is a value, so an amount of 0 is still written.
  auto amount = [&take](const TAcctProp& p) {
    TMoney v;
    return take(p) && ReadsAsMoney(p.Value, v) ? std::optional<TMoney>(v) : std::nullopt;
  };
  if (auto v = amount(ERake)) Acct.SetERake(*v);
  if (auto v = amount(ERake2)) Acct.SetERake2(*v);
  if (auto v = amount(PRake)) Acct.SetPRake(*v);
  if (auto v = amount(PRake2)) Acct.SetPRake2(*v);
  if (auto v = amount(TFees)) Acct.SetTFees(*v);
  if (auto v = amount(TFees2)) Acct.SetTFees2(*v);
  return failed;
}

// There are three outcomes. An account comes back when all went well; no account with a text in
// Error means the money was refused; no account with an empty Error means the name could not be
// had. Error is first written by the balance check, so pass it in empty. Nothing is validated
// here: run Validate1 and Validate2 before.
DXHold<TAccountData> TAcctSettings::CreateAccount(const std::string& Source, const std::string& Log,
                                                  std::string& Error) {
  const std::string player = Player.Value;
  // A taken name first; then a balance refused before the name is taken (the account starts with
  // nothing), so that nothing of it is made. AddAccount and SaveTo check again: another may take the
  // name, the house may move, meanwhile.
  if (AccountList->IsObject(player) || !LookAlikeNames::Holder(player).empty()) return {};
  // The starting balance is paid by the house: with 1000 to start, the change is 0 minus 1000, so
  // the Master account must be able to give 1000.
  Error = BalanceRefusal(TMoney(), TMoney(), true);
  if (!Error.empty()) return {};
  DXHold<TAccountData> account = LookAlikeNames::AddAccount(player);
  if (!account) return account;
  // All is true, so the canEdit flags do not matter. The name itself was already given by
  // AddAccount, since SaveTo never writes it.
  Error = SaveTo(*account, true, Source, Log);
  if (Error.empty()) return account;
  // Not made after all: what a move booked goes back to the house with the account.
  TMoney bal, bal2;
  // The order matters: the money is returned while the account is still held, then the hold is
  // dropped, and the name leaves the list last. Error still carries SaveTo's text to the caller.
  DeleteAccountToMaster(*account, Source + " " + player, bal, bal2);
  account.reset();
  AccountList->RemoveKey(player);
  return account;
}

// A heading line, then one bare value per line in DBList order. Values carry no names, so an empty
// one still takes its line and the receiving side must count lines in the same order.
std::string TAcctSettings::DBSave() {
  std::string text = "PlayerUpdate\r\n";
  for (const TAcctListEntry& e : DBList) text += e.Prop->Value + "\r\n";
  return text;
}

// Has to run before SaveTo when a password was typed, because SaveTo stores the hash and never
// looks at Password. It replaces the hash whatever Password holds, so calling it straight after
// LoadFrom, which clears Password, would throw away the loaded hash.
void TAcctSettings::PasswordToHash() { PasswordHash.Value = NewPasswordHash(Password.Value); }

// Tests the form of the text only; it does not say whether the hash belongs to a given password.
bool TAcctSettings::HashOK() { return IsPasswordHashShape(PasswordHash.Value); }

// Uses the defaults worked out at construction, so the reset dates and starting balances are those
// of that moment and not of this call. The API-only properties are not in EditList and keep their
// values.
void TAcctSettings::ResetDefaults() {
  for (const TAcctListEntry& e : EditList) e.Prop->Value = e.Prop->Default;
}

// Returns the first complaint, or empty text if there is none, and changes nothing. It looks at
// all the values whatever their canEdit flags, so an edit should start from LoadFrom; otherwise
// untouched properties are judged by stale or default text. CheckName is for a name about to be
// taken, and leaving it false lets an existing account be edited without that test.
std::string TAcctSettings::Validate1(bool CheckName, bool CheckDupeEmail) {
  for (const TAcctListEntry& e : DBList)
    if (HasLineBreak(e.Prop->Value)) return "Invalid line terminator character in " + e.Name;
  if (CheckName) {
    const std::string& name = Player.Value;
    // Counts characters, so a name of 12 Cyrillic letters passes although it takes 24 bytes. The
    // cast keeps the comparison with the setting signed.
    const int64_t length = static_cast<int64_t>(Utf8Length(name));
    if (length < SysVars::PlayerNameMin->iValue() || length > 12)
      return "Player name must from " + SysVars::PlayerNameMin->sValue() + " to 12 characters in length";
    const bool unicode = SysVars::AllowUnicodeNames->bValue();
    if (!PlayerNameCharsOk(name, unicode))
      return unicode ? "Player name may only contain letters, numbers, dashes, and underscores"
                     : "Player name may only contain ASCII letters, numbers, dashes, and underscores";
    if (IsReservedPlayerName(name)) return name + " is a reserved player name";
    if (const std::string holder = LookAlikeNames::Holder(name); !holder.empty())
      return "Player name reads like an existing player's: " + holder;
  }
  if (Utf8Length(Title.Value) > 15) return "Title cannot exceed 15 characters in length";
  if (Utf8Length(Level.Value) > 50) return "Level cannot exceed 50 characters in length";
  if (Utf8Length(Email.Value) > 254) return "Email address length exceeds 254 character limit";
  if (!IsEmailAddress(Email.Value)) return "Email address is invalid or incomplete";
  if (CheckDupeEmail && EmailInUse(Email.Value, Player.Value)) return "Email address already used by another player";
  int64_t avatar = -1;
  if (!ReadsAsInt(Avatar.Value, avatar) || avatar < 0 || avatar > 64) return "Avatar index must be from 0 to 64";
  // The file is required only for index 0, but once named it must exist whatever the index: index
  // 5 with no file passes, while index 5 with a missing file is refused.
  const std::string file = Trim(AvatarFile.Value);
  if (file.empty() && avatar == 0) return "Must specify an avatar file when avatar index is 0";
  if (!file.empty() && !AvatarFileInPlace(file)) return "Avatar file not found";
  const TAcctProp* customs[] = {&Custom1, &Custom2, &Custom3, &Custom4, &Custom5};
  for (int i = 0; i < 5; ++i)
    if (Utf8Length(customs[i]->Value) > 100) return "Custom field " + IntText(i + 1) + " exceeds 100 character limit";
  if (Utf8Length(Note.Value) > 250) return "Note exceeds 250 character limit";
  return "";
}

// The second half of the checks, on the form of tokens, numbers and dates. It also reads every
// value regardless of canEdit and stops at the first complaint.
std::string TAcctSettings::Validate2() {
  auto tokensOk = [](const std::string& text) {
    if (text.empty()) return true;
    // Blanks around a token are ignored, so "VIP, Gold" is tested as "VIP" and "Gold". One bad
    // token refuses the whole list.
    for (const std::string& piece : SplitText(text, ","))
      if (!IsTokenText(Trim(piece), false)) return false;
    return true;
  };
  if (!tokensOk(Permissions.Value)) return "Permissions contains invalid token";
  if (!tokensOk(Tickets.Value)) return "Tickets contains invalid token";
  // Every amount must read as money: one that does not would otherwise be stored as nothing at all
  // while the request reports success.
  const std::pair<const char*, const TAcctProp*> amounts[] = {
      {"Balance", &Balance}, {"Balance2", &Balance2}, {"ERake", &ERake}, {"ERake2", &ERake2},
      {"PRake", &PRake},     {"PRake2", &PRake2},     {"TFees", &TFees}, {"TFees2", &TFees2}};
  for (const auto& [name, prop] : amounts) {
    TMoney m;
    if (!ReadsAsMoney(prop->Value, m)) return std::string(name) + " is not a valid number";
  }
  int64_t logins = -1;
  // The upper limit is that of the stored count: 2147483648 would otherwise get past and be turned
  // into 0 by IntOrZero in SaveTo.
  if (!ReadsAsInt(Logins.Value, logins) || logins < 0 || logins > INT32_MAX) return "Logins is not a valid number";
  const std::pair<const TAcctProp*, const char*> dates[] = {
      {&FirstLogin, "First Login must in the form: YYYY-MM-DD HH:MM"},
      {&LastLogin, "Last Login must in the form: YYYY-MM-DD HH:MM"},
      {&LastReset, "Last Reset must in the form: YYYY-MM-DD HH:MM"},
      {&LastReset2, "Last Reset2 must in the form: YYYY-MM-DD HH:MM"}};
  for (const auto& [prop, message] : dates)
    if (!IsValidDateTimeText(prop->Value)) return message;
  if (Suspend.Value != kBanned && !IsValidDateTimeText(Suspend.Value))
    return "Suspend date must in the form: YYYY-MM-DD HH:MM";
  // "Yes" and "No" are the allow and ban words that SaveTo turns into their dates.
  if (Chat.Value != kBanned && Chat.Value != "Yes" && Chat.Value != "No" && !IsValidDateTimeText(Chat.Value))
    return "Chat date must in the form: YYYY-MM-DD HH:MM";
  return "";
}

// ---- avatar files

std::string AccountAvatarFolder() { return GlobalVar->DataFolder() + "Graphics/Avatars/"; }

// Judges the text alone and never touches the disk, so SaveTo can use it for a file that is not
// there yet. Accepts a relative path whose parts are divided by either slash, and refuses empty
// text.
bool AvatarPathShapeOk(const std::string& setting) {
  if (setting.empty() || setting[0] == '/' || setting[0] == '\\') return false;
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative and count as
  // control characters.
  for (char c : setting)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ':') return false;
  size_t start = 0;
  // Runs one step past the end so that the last part is tested as well. "a/b.png" is split into
  // "a" and "b.png"; "a//b.png" and "a/" fail on an empty part, and "a/../b.png" fails on "..".
  for (size_t i = 0; i <= setting.size(); ++i) {
    if (i == setting.size() || setting[i] == '/' || setting[i] == '\\') {
      const std::string_view part = std::string_view(setting).substr(start, i - start);
      if (part.empty() || part == "." || part == "..") return false;
      start = i + 1;
    }
  }
  return true;
}

// True only for an existing regular file that really lies below the avatar folder. The shape test
// looks at the words of the path; the resolved paths below also catch a symbolic link that leads
// outside.
bool AvatarFileInPlace(const std::string& setting) {
  if (!AvatarPathShapeOk(setting)) return false;
  std::string relative = setting;
  // The shape test lets both slashes through, but the file system here would take a backslash as
  // part of a file name.
  for (char& c : relative)
    if (c == '\\') c = '/';
  std::string folder = AccountAvatarFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // realpath allocates its result with malloc, hence the free deleter. It gives null when the path
  // does not exist. The folder is resolved too, because if it were itself reached through a link,
  // the real file path would never begin with its unresolved name.
  std::unique_ptr<char, decltype(&free)> root(realpath(folder.c_str(), nullptr), &free);
  std::unique_ptr<char, decltype(&free)> real(realpath((folder + "/" + relative).c_str(), nullptr), &free);
  if (!root || !real) return false;
  // The closing slash keeps a neighbour out: without it, a file in ".../Avatars2/" would count as
  // lying under ".../Avatars".
  const std::string rootText = std::string(root.get()) + "/";
  const std::string realText = real.get();
  if (realText.compare(0, rootText.size(), rootText) != 0) return false;
  struct stat st {};
  // A folder below the avatar folder passes the prefix test, so the file type has to be checked as
  // well.
  return ::stat(realText.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
