/*
 * Answers the account packets of a player session. The handlers share one path: test the session
 * and the settings that allow the action, read and check the packet, change the account or the
 * stored player data, and queue the answer. A code made for a new account, a changed address or a
 * password reset is stored on the account, and the resend handler mails that stored code again.
 * Resend and reset share two limits, a count per address in InvalidLogins and the time of the last
 * mail per account in codeMailTimes.
 */
#include "sessions/AccountHandlers.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "accounts/EmailInUse.h"
#include "accounts/LookAlikeNames.h"
#include "accounts/TAccountData.h"
#include "accounts/TAcctSettings.h"
#include "accounts/TPlayerData.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/LogSink.h"
#include "base/PasswordHash.h"
#include "base/Random.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "base/XmlText.h"
#include "log/TCallbackManager.h"
#include "net/TInvalidLogins.h"
#include "sessions/PlayerPackets.h"
#include "sessions/SendMail.h"
#include "sessions/TPlayerSession.h"
#include "settings/ChatFilter.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/NewAccountChecks.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"

namespace {

std::string Text(TLangVar* text, int lang) { return text->Value(lang); }

// The hash as the checks see it: a hash of the wrong shape counts as none.
std::string CheckedHash(const std::string& hash) { return IsPasswordHashShape(hash) ? hash : std::string(); }

// When each account (lower case) was last mailed a code by ResendValCode or ResetPassword.
std::mutex codeMailLock;
// Guarded by codeMailLock. The times come from MonotonicMs, so setting the system's time of day
// neither shortens nor lengthens a wait.
std::map<std::string, uint64_t> codeMailTimes;

std::string LowerKey(const std::string& name) {
  std::string key = name;
  // The cast matters for bytes above 127, as in UTF-8 names: a negative char passed to tolower is
  // undefined behaviour.
  for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return key;
}

// True (and the time noted) when the account may be mailed now.
bool TakeCodeMailTurn(const std::string& player) {
  const uint64_t now = MonotonicMs();
  std::lock_guard<std::mutex> lk(codeMailLock);
  // Old entries go, so the map holds at most the accounts of the last minute.
  for (auto it = codeMailTimes.begin(); it != codeMailTimes.end();)
    it = now - it->second >= kCodeMailIntervalMs ? codeMailTimes.erase(it) : std::next(it);
  // emplace leaves an entry that is already there untouched, so a refused request does not push
  // the wait out: mailed at 0 s and refused at 59 s, the account gets its turn again at 60 s.
  auto [it, added] = codeMailTimes.emplace(LowerKey(player), now);
  return added;
}

// The address's count in the throttle; false when the address is blocked.
bool CountCodeRequest(TPlayerSession& PS) {
  if (!InvalidLogins) return true;
  const std::string address = PS.IP();
  // Tested before this request is counted, so a request that brings the address to its limit is
  // still served, and a blocked address is refused without being counted again.
  if (InvalidLogins->IsBlocked(address)) return false;
  InvalidLogins->AddIP(address);
  return true;
}

// Mails a code; true on success. On failure the error line is logged with what.
bool MailCode(const std::string& email, const std::string& subject, const std::string& body, const std::string& what,
              const std::string& name) {
  std::string error;
  // Failure is told through error alone: empty text counts as sent. The line breaks a mail error
  // may hold become dashes below, which keeps the log entry on one line.
  SendMail(email, "", "", subject, body, error);
  if (!error.empty()) {
    LogError(LineBreaksToDashes("Email failure (" + error + ") sending " + what + " to " + name + " at " + email));
    return false;
  }
  return true;
}

std::string NewValCode() { return RandomHex(4); }

}  // namespace

void ResetCodeMailTimes() {
  std::lock_guard<std::mutex> lk(codeMailLock);
  codeMailTimes.clear();
}

// Creates an account from the client's packet. The refusals come in the numbered order and the
// first one is the answer; nothing is stored before AddAccount has accepted the name. The final
// save comes after the validation code is set, so it covers the code as well.
void HandleNewAccount(TPlayerSession& PS, const TPacket& Packet) {
  const int lang = PS.Language();
  // 1. and 2.
  if (!SysVars::AllowNewAccounts->bValue()) {
    PS.SendLoginError(Text(LangVars::AccountNoNew, lang), false);
    return;
  }
  const std::string current = PS.Player();
  if (!current.empty()) {
    PS.SendLoginError(LangVars::AccountLogged->FillMarkup(lang, {current}), false);
    return;
  }
  // 3.
  const std::string player = Packet.Value("Player");
  // The format controls go first and the outer spaces second: the other way round, a space next to
  // an invisible character at the edge would survive the trim.
  const std::string realName = Trim(WithoutFormatControls(Packet.Value("RealName")));
  const std::string location = Trim(WithoutFormatControls(Packet.Value("Location")));
  const std::string email = Trim(Packet.Value("Email"));
  const std::string hash = Packet.Value("Hash");
  // A missing or unreadable number becomes -1.
  const int avatar = TextToInt(Packet.Value("Avatar"), -1);
  const std::string gender = Packet.Value("Gender");
  // 4. and 5. A hash of the wrong shape is refused like a missing one, in its place in the order.
  std::string error;
  ValidateNewAccount(player, CheckedHash(hash), email, error, lang, true);
  // Each further check runs only while error is still empty, so the player is told of the first
  // failure and a later one cannot overwrite it.
  if (error.empty() && HasProfanity(player)) error = Text(LangVars::AccountBadName, lang);
  if (error.empty() && HasProfanity(realName)) error = Text(LangVars::AccountBadRealName, lang);
  if (error.empty() && HasProfanity(location)) error = Text(LangVars::AccountBadLocation, lang);
  // 6.
  if (!error.empty()) {
    PS.SendLoginError(error, false);
    return;
  }
  // 7.
  if (!SysVars::AllowDupeEmails->bValue() && EmailInUse(email, player)) {
    PS.SendLoginError(LangVars::AccountDupeEmail->FillMarkup(lang, {email}), false);
    return;
  }
  // 8. The list refuses a name it holds in any letter case; a name that reads like an existing
  // player's is refused as taken by that player, so that nobody can pose as another.
  // 9. (with the addition: transactions an earlier account of the name left are deleted)
  std::string holder;
  DXHold<TAccountData> account = LookAlikeNames::AddAccount(player, &holder);
  if (!account) {
    // holder names the existing player whose name stands in the way; when it is empty the answer
    // falls back to the name asked for.
    PS.SendLoginError(LangVars::AccountDupeName->FillMarkup(lang, {holder.empty() ? player : holder}), false);
    return;
  }
  LogEvent("Account", "New account created for " + player);
  // 10.
  {
    TAcctSettings s;
    s.Player.Value = player;
    s.RealName.Value = realName;
    s.PasswordHash.Value = hash;
    s.Location.Value = location;
    s.Avatar.Value = IntText(avatar);
    s.Gender.Value = gender;
    s.Email.Value = email;
    // customs and fields run in parallel and must keep the same order: index 0 pairs Custom1 with
    // the CustomField1 setting and reads "Custom1" from the packet. A field whose setting is blank
    // is not taken over, whatever the client sent.
    TAcctProp* customs[] = {&s.Custom1, &s.Custom2, &s.Custom3, &s.Custom4, &s.Custom5};
    TSysVar* const fields[] = {SysVars::CustomField1, SysVars::CustomField2, SysVars::CustomField3,
                               SysVars::CustomField4, SysVars::CustomField5};
    for (int i = 0; i < 5; ++i)
      if (!Trim(fields[i]->sValue()).empty()) customs[i]->Value = Packet.Value("Custom" + std::to_string(i + 1));
    // HandleBalanceReset counts its wait from this time, so the first reset of the primary balance
    // has to wait the configured time from the creation of the account.
    s.LastReset.Value = DateTimeText(16, Now());
    s.SaveTo(*account, true, "New", "");
  }
  // 11.
  if (SysVars::CallbackOn(SysVars::CallbackNewAccount) && CallbackManager)
    CallbackManager->QueueAdd(CallbackRecord("NewAccount", {{"Player", player}, {"Source", "Client"}}));
  // 12.
  PS.SendValidation();
  PS.SendDialogMessage(LangVars::AccountCreated->FillMarkup(lang, {player}));
  if (AccountUpdates) AccountUpdates->QueueAdd("Add", player);
  // 13.
  if (SysVars::ValidateEmails->bValue()) {
    const std::string code = NewValCode();
    // Set before the mail goes out and kept when mailing fails, so that HandleResendValCode has a
    // code to send later.
    account->SetValCode(code);
    const std::string subject =
        SysVars::SiteName->sValue() + " - " + player + " " + Text(LangVars::ValCodeSubject, lang);
    if (MailCode(email, subject, LangVars::ValCodeActivate->Fill(lang, {code}), "validation code", player)) {
      LogEvent("Account", "Validation code emailed to " + player + " at " + email);
      PS.SendDialogMessage(LangVars::ValCodeSent->FillMarkup(lang, {email}));
    } else {
      PS.SendDialogMessage(LangVars::ValCodeError->FillMarkup(lang, {email}));
    }
  }
  // 14.
  account->SaveAccount();
}

// Applies a player's changes to his own account; the name comes from the session, not from the
// packet. All checks are done before the first setter runs, so a refused change leaves the account
// as it was. Real name, location, gender and the custom fields are written only where their
// settings allow it, while avatar and e-mail are always written.
void HandleChangeAccount(TPlayerSession& PS, const TPacket& Packet) {
  const std::string player = PS.Player();
  if (player.empty()) return;
  const int lang = PS.Language();
  // 1. and 2.
  if (!SysVars::AllowAccountChanges->bValue()) {
    PS.SendDialogMessage(Text(LangVars::AccountDisabled, lang));
    return;
  }
  DXHold<TAccountData> account(AccountList->GetKeyObject(player));
  if (!account) {
    PS.SendDialogMessage(LangVars::MessageUnknownPlayer->Fill(lang, {XmlEscape(player)}));
    return;
  }
  // 3.
  const std::string realName = Trim(WithoutFormatControls(Packet.Value("RealName")));
  const std::string location = Trim(WithoutFormatControls(Packet.Value("Location")));
  const std::string email = Trim(Packet.Value("Email"));
  const std::string hash = Packet.Value("Hash");
  const int avatar = TextToInt(Packet.Value("Avatar"), -1);
  const std::string gender = Packet.Value("Gender");
  // 4. No hash keeps the stored one; a hash of the wrong shape is refused.
  std::string error;
  // The name cannot be changed here, so an empty one is passed, with false as the last argument
  // where HandleNewAccount passes true.
  ValidateNewAccount("", hash.empty() ? account->PasswordHash() : CheckedHash(hash), email, error, lang, false);
  if (error.empty() && HasProfanity(realName)) error = Text(LangVars::AccountBadRealName, lang);
  if (error.empty() && HasProfanity(location)) error = Text(LangVars::AccountBadLocation, lang);
  if (error.empty() && !SysVars::AllowDupeEmails->bValue() && EmailInUse(email, account->Player()))
    error = LangVars::AccountDupeEmail->FillMarkup(lang, {email});
  if (!error.empty()) {
    PS.SendDialogMessage(error);
    return;
  }
  // 5. and 6.
  PS.SendValidation();
  // Text that is too long is cut, not refused. The limit counts characters, so 50 two-byte letters
  // are kept whole although they take 100 bytes.
  if (SysVars::RealNameEnable->bValue()) account->SetRealName(Utf8Left(realName, 50));
  // An empty hash means the player left his password alone; storing it would wipe the password.
  if (!hash.empty()) account->SetPasswordHash(hash);
  if (SysVars::LocationEnable->bValue()) account->SetLocation(Utf8Left(location, 50));
  // The gender takes the new account's forms: a client's free text is never stored.
  if (SysVars::GenderEnable->bValue())
    account->SetGender(SameText(gender, "Male") ? "Male" : SameText(gender, "Female") ? "Female" : "Unspecified");
  account->SetAvatar(avatar);
  TSysVar* const fields[] = {SysVars::CustomField1, SysVars::CustomField2, SysVars::CustomField3,
                             SysVars::CustomField4, SysVars::CustomField5};
  for (int i = 0; i < 5; ++i) {
    // A field with a blank setting keeps its stored value. For the others index i stands for field
    // i + 1: i = 2 reads "Custom3" and ends in SetCustom3.
    if (Trim(fields[i]->sValue()).empty()) continue;
    const std::string v = Utf8Left(Packet.Value("Custom" + std::to_string(i + 1)), 100);
    switch (i) {
      case 0: account->SetCustom1(v); break;
      case 1: account->SetCustom2(v); break;
      case 2: account->SetCustom3(v); break;
      case 3: account->SetCustom4(v); break;
      default: account->SetCustom5(v); break;
    }
  }
  // 7. and 8.
  const bool changed = !SameText(email, account->Email());
  // Must stay below the comparison that sets changed, which needs the old address. A difference in
  // letter case alone is stored here but does not count as a change, so it brings no new code.
  account->SetEmail(email);
  if (changed && SysVars::ValidateEmails->bValue()) {
    const std::string code = NewValCode();
    // Replaces the code the account held; the mail with it goes to the new address.
    account->SetValCode(code);
    const std::string subject = SysVars::SiteName->sValue() + " - " + Text(LangVars::ValCodeSubject, lang);
    if (MailCode(email, subject, LangVars::ValCodeReactivate->Fill(lang, {code}), "validation code", player)) {
      LogEvent("Account", "Validation code emailed to " + player + " at " + email);
      PS.SendDialogMessage(LangVars::ValCodeNew->FillMarkup(lang, {email}));
    } else {
      PS.SendDialogMessage(LangVars::ValCodeError->FillMarkup(lang, {email}));
    }
  } else {
    PS.SendDialogMessage(Text(LangVars::AccountUpdated, lang));
  }
  // 9.
  account->SaveAccount();
  if (AccountUpdates) AccountUpdates->QueueAdd("Ref", account->Player());
}

// Mails the code the account already holds and never makes a new one. The request is counted
// against the address before the account is looked up, so asking for unknown names counts too. The
// account's mail turn is taken only once there is a code to send, so a blank code does not use it
// up.
void HandleResendValCode(TPlayerSession& PS, const TPacket& Packet) {
  const int lang = PS.Language();
  if (!SysVars::ValidateEmails->bValue() && !SysVars::AllowPasswordRecovery->bValue()) {
    PS.SendDialogMessage(Text(LangVars::ValCodeDisabled, lang));
    return;
  }
  if (!CountCodeRequest(PS)) {
    PS.SendDialogMessage(Text(LangVars::ValCodeError, lang));
    return;
  }
  const std::string name = Packet.Value("Player");
  DXHold<TAccountData> account(AccountList->GetKeyObject(name));
  if (!account) {
    PS.SendDialogMessage(LangVars::MessageUnknownPlayer->Fill(lang, {XmlEscape(name)}));
    return;
  }
  const std::string code = account->ValCode();
  if (code.empty()) {
    PS.SendDialogMessage(Text(LangVars::ValCodeBlank, lang));
    return;
  }
  // The name as the account holds it, not in the letter case the client typed; the turn, the mail
  // error line and the log use it.
  const std::string stored = account->Player();
  // The turn is spent here even if the mail then fails, so another try has to wait out the
  // interval.
  if (!TakeCodeMailTurn(stored)) {
    PS.SendDialogMessage(Text(LangVars::ValCodeError, lang));
    return;
  }
  const std::string email = account->Email();
  const std::string subject = SysVars::SiteName->sValue() + " - " + Text(LangVars::ValCodeSubject, lang);
  if (MailCode(email, subject, LangVars::ValCodeActivate->Fill(lang, {code}), "validation code", stored)) {
    LogEvent("Account", "Validation code emailed to " + stored + " at " + email);
    PS.SendDialogMessage(Text(LangVars::ValCodeSent, lang));
  } else {
    PS.SendDialogMessage(Text(LangVars::ValCodeError, lang));
  }
}

// Passes the same two limits as HandleResendValCode but makes a new code, which replaces the one
// on the account. The turn is taken before the code is made: a refused request must not invalidate
// a code that is already on its way to the player.
void HandleResetPassword(TPlayerSession& PS, const TPacket& Packet) {
  const int lang = PS.Language();
  if (!SysVars::ValidateEmails->bValue() && !SysVars::AllowPasswordRecovery->bValue()) {
    PS.SendDialogMessage(Text(LangVars::ValCodeDisabled2, lang));
    return;
  }
  if (!CountCodeRequest(PS)) {
    PS.SendDialogMessage(Text(LangVars::ValCodeError, lang));
    return;
  }
  const std::string name = Packet.Value("Player");
  DXHold<TAccountData> account(AccountList->GetKeyObject(name));
  if (!account) {
    PS.SendDialogMessage(LangVars::MessageUnknownPlayer->Fill(lang, {XmlEscape(name)}));
    return;
  }
  const std::string stored = account->Player();
  // Within the minute the code already mailed stays the valid one.
  if (!TakeCodeMailTurn(stored)) {
    PS.SendDialogMessage(Text(LangVars::ValCodeError, lang));
    return;
  }
  // The leading "P" sets a password change code apart from the codes of HandleNewAccount and
  // HandleChangeAccount, which are stored without it.
  const std::string code = "P" + NewValCode();
  account->SetValCode(code);
  // Saved before the mail goes out, so that the code is on the account by the time the player can
  // type it in.
  account->SaveAccount();
  const std::string email = account->Email();
  const std::string subject = SysVars::SiteName->sValue() + " - " + Text(LangVars::ValCodeSubject2, lang);
  if (MailCode(email, subject, LangVars::ValCodeActivate2->Fill(lang, {code}), "password change code", stored)) {
    LogEvent("Account", "Password change code emailed to " + stored + " at " + email);
    PS.SendDialogMessage(Text(LangVars::ValCodeSent2, lang));
  } else {
    PS.SendDialogMessage(Text(LangVars::ValCodeError, lang));
  }
}

void HandlePermissions(TPlayerSession& PS, const TPacket&) {
  const std::string player = PS.Player();
  // Without a login, or with the menu switched off, the request gets no answer at all.
  if (player.empty() || !SysVars::PermissionsMenu->bValue()) return;
  DXHold<TAccountData> account(AccountList->GetKeyObject(player));
  if (!account) return;
  const int lang = PS.Language();
  std::string perms = account->Permissions();
  if (Trim(perms).empty()) perms = Text(LangVars::MessageNoPerm, lang);
  PS.SendMessage(Text(LangVars::MessageYourPerm, lang), perms, "", "");
}

// Sorting brings equal tokens together, and each run from i up to j is then written once. "B, A,
// B" sorts to A, B, B: i = 0 ends at j = 1 and gives "A", i = 1 ends at j = 3 and gives "B(2)", so
// the result is "A, B(2)".
std::string TicketsSummary(const std::string& Tickets) {
  // Empty text is not split, so it yields no tokens and an empty result, which HandleTickets
  // replaces with its "no tickets" text.
  std::vector<std::string> tokens = Tickets.empty() ? std::vector<std::string>() : SplitText(Tickets, ", ");
  std::sort(tokens.begin(), tokens.end());
  std::string out;
  for (size_t i = 0; i < tokens.size();) {
    size_t j = i;
    while (j < tokens.size() && tokens[j] == tokens[i]) ++j;
    if (!out.empty()) out += ", ";
    out += tokens[i];
    if (j - i > 1) out += "(" + std::to_string(j - i) + ")";
    i = j;
  }
  return out;
}

void HandleTickets(TPlayerSession& PS, const TPacket&) {
  const std::string player = PS.Player();
  if (player.empty() || !SysVars::TicketsMenu->bValue()) return;
  DXHold<TAccountData> account(AccountList->GetKeyObject(player));
  if (!account) return;
  const int lang = PS.Language();
  std::string text = TicketsSummary(account->Tickets());
  if (Trim(text).empty()) text = Text(LangVars::MessageNoTickets, lang);
  PS.SendMessage(Text(LangVars::MessageYourTickets, lang), text, "", "");
}

// Saves the player's note on another player, or his label list when the subject is "*labels*". An
// ordinary note needs a subject that names an existing account; the label row is no account and
// skips that test. A refused packet is dropped without an answer.
void HandlePlayerNote(TPlayerSession& PS, const TPacket& Packet) {
  const std::string player = PS.Player();
  if (player.empty()) return;
  const std::string subject = Packet.Value("Subject");
  const bool labels = subject == "*labels*";
  if (!labels) {
    DXHold<TAccountData> named(AccountList->GetKeyObject(subject));
    if (!named) return;
  }
  int color = TextToInt(Packet.Value("Color"), 0);
  // A colour outside 0 to 10 becomes 0 and is not moved to the nearest end: 11 gives 0, not 10.
  if (color < 0 || color > 10) color = 0;
  // Only the exact text "No" counts as no; a missing or different value is stored as "Yes".
  const std::string chat = Packet.Value("Chat") == "No" ? "No" : "Yes";
  std::string note = Packet.Value("Note");
  if (labels) {
    // The labels are one JSON array: cut, it would no longer read.
    if (Utf8Length(note) > kLabelsMaxChars) return;
  } else {
    note = Utf8Left(note, kNoteMaxChars);
  }
  if (PlayerData) PlayerData->SaveNote(player, subject, IntText(color), chat, note, true);
  LogEvent("Account", player + " saved a player note");
}

// Merges the client's settings into those of the session: a member with a value is set, one with
// an empty value is removed, and members not sent stay. With {"a":"1","b":2} held, sending
// {"a":"","c":3} leaves b as 2, adds c as 3 and drops a.
void HandlePlayerSettings(TPlayerSession& PS, const TPacket& Packet) {
  const std::string player = PS.Player();
  if (player.empty()) return;
  const std::string text = Packet.Value("Settings");
  // Only a flat object is taken: anything else changes and stores nothing.
  if (!IsJsonObject(text)) return;
  // String values keep their quotes in the parsed lines, which is how the text "5" stays distinct
  // from the number 5 when the object is written out again.
  const TPacket members = ParseJsonObject(text, true);
  for (const std::string& line : members) {
    const std::string_view value = LineValue(line);
    // One nested member refuses the whole packet, before anything is merged. A string that merely
    // begins with a bracket passes, since its value starts with the quote.
    if (!value.empty() && (value.front() == '[' || value.front() == '{')) return;
  }
  // The session's settings as the login stored them, strings unescaped between quotes.
  TPacket settings = ParseJsonObject(PS.ClientSettings(), true);
  for (const std::string& line : members) {
    const std::string name(LineName(line));
    const std::string value(LineValue(line));
    const int at = settings.IndexOfName(name);
    // An empty value arrives either as nothing or as a bare pair of quotes. Removing a name that
    // is not held does nothing.
    if (value.empty() || value == "\"\"") {
      if (at >= 0) settings.erase(settings.begin() + at);
    } else {
      settings.SetValue(name, value);
    }
  }
  // Strings are held unescaped between quotes: they are written back escaped.
  std::string json = "{";
  for (const std::string& line : settings) {
    const std::string_view value = LineValue(line);
    // A length of 1 means only the opening brace is there, so the first member gets no comma.
    if (json.size() > 1) json += ",";
    json += JsonQuote(LineName(line)) + ":";
    // The size test keeps a lone quote, which is front and back at once, from counting as a quoted
    // string; size - 2 would wrap around for it. Numbers, true, false and null are written as they
    // stand.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      json += JsonQuote(value.substr(1, value.size() - 2));
    else
      json += value;
  }
  json += "}";
  // Measured on the merged and escaped text, not on what the client sent. Above the limit both the
  // session and the store keep their previous settings.
  if (json.size() > kClientSettingsMaxBytes) return;
  PS.SetClientSettings(json);
  if (PlayerData) PlayerData->SaveSettings(player, json);
}

// The search itself is done by GetPlayerSearchText; Table and TT go back as the client sent them.
void HandlePlayerSearch(TPlayerSession& PS, const TPacket& Packet) {
  const int lang = PS.Language();
  const std::string text = GetPlayerSearchText(PS.Player(), Packet.Value("Player"), lang);
  PS.SendMessage(Text(LangVars::SearchTitle, lang), text, Packet.Value("Table"), Packet.Value("TT"));
}
