/*
 * Shows stored accounts to the console as grid rows and editor values, and carries edits back into
 * them. TAcctSettings stands between the two: an account is loaded into such a table, and rows,
 * editor arrays, rights and checks work on the table's properties. The chosen columns live in
 * Session.AcctColumns, which has to be configured before rows are built. An edit passes the
 * feature right, the creator right, the right to each property and the validation, in that order,
 * before SaveTo touches the account. Stored changes are then announced through AccountUpdates.
 */
#include "admin/AccountGrid.h"

#include <mutex>

#include "accounts/TAccountData.h"
#include "accounts/TAcctSettings.h"
#include "accounts/TAdminRights.h"
#include "accounts/TPlayerData.h"
#include "admin/PropertyGrid.h"
#include "admin/TAdminSession.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "log/TCallbackManager.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

// AdminLogin reads the stored columns under the same literal "AcctFields", so the two must change
// together or a login loses the administrator's choice.
const char* const kAcctFields = "AcctFields";

// The property the editor never shows: the plain password (the console sends its hash).
const char* const kEditorSkip = "Password";

TEditorTexts AccountEditorTexts() {
  TEditorTexts texts;
  // The names are captured by value: the lambda outlives this function, and the settings are read
  // once for a whole editor. With a second name of "Phone", the key "Custom2" gets its label
  // followed by " (Phone)".
  texts.Label = [names = CustomFieldNames()](const std::string& key, const std::string& label) {
    for (int i = 0; i < 5; ++i)
      if (key == "Custom" + std::to_string(i + 1) && !names[static_cast<size_t>(i)].empty())
        return label + " (" + names[static_cast<size_t>(i)] + ")";
    return label;
  };
  // The profiles are asked for when the editor is built, so the list is current; other properties,
  // or a server without AdminRights, keep their own choices.
  texts.Pick = [](const std::string& key, const std::string& pick) {
    return key == "AdminProfile" && AdminRights ? AdminRights->GetProfiles() : pick;
  };
  return texts;
}

// Unset names stay in the array as empty entries, so that position 0 remains Custom1 and position
// 4 Custom5.
void AddCustom(TPacket& packet) { packet.Add("Custom", JsonArray(CustomFieldNames(), true)); }

// The submitted values the administrator may write, set on the table and marked changed; the key
// property too when keepKey.
void ApplyEdits(TAdminSession& Session, TAcctSettings& table, const TPacket& edits, bool keepKey) {
  for (const std::string& line : edits) {
    const std::string key(LineName(line));
    if (key == kEditorSkip || (!keepKey && key == "Player")) continue;
    TAcctProp* prop = TAcctSettings::Find(table.EditList, key);
    // An unknown property or one without write right is passed over silently, and the remaining
    // edits still apply.
    if (!prop || !Session.AdminWrite(prop->AdminKey)) continue;
    prop->Value = std::string(LineValue(line));
    prop->canEdit = true;
  }
}

// Checks the whole table, loaded values as well as edited ones, and returns the first failure's
// text; later checks are then not run.
std::string CheckExisting(TAcctSettings& table) {
  std::string error = table.Validate1(false, !SysVars::AllowDupeEmails->bValue());
  if (error.empty()) error = table.Validate2();
  if (error.empty() && !table.HashOK()) error = "No password specified";
  return error;
}

void AddAccount(TAdminSession& Session, const TPacket& edits) {
  const std::string admin = Session.UserName();
  TAcctSettings table;
  for (const TAcctListEntry& e : table.EditList) {
    if (e.Name == kEditorSkip) continue;
    // Creator passes without the write right, because the form for a new account arrives with the
    // administrator's name already filled in.
    if (!Session.AdminWrite(e.Prop->AdminKey) && e.Name != "Creator") continue;
    e.Prop->Value = edits.Value(e.Name);
  }
  // The first argument is true because the account is new; CheckExisting passes false for one
  // already stored.
  std::string error = table.Validate1(true, !SysVars::AllowDupeEmails->bValue());
  if (error.empty()) error = table.Validate2();
  if (error.empty() && !table.HashOK()) error = "No password specified";
  if (!error.empty()) {
    Session.AdminMessage(error);
    return;
  }
  const std::string player = table.Player.Value;
  // A starting balance comes from the house's Master account in the same move; one the house
  // cannot fund refuses the account whole.
  DXHold<TAccountData> account = table.CreateAccount("Admin: " + admin, "", error);
  // No account with an empty error text means the name is taken; any other refusal brings its own
  // reason.
  if (!account) {
    Session.AdminMessage(error.empty() ? "Player " + player + " already exists" : error);
    return;
  }
  // Saved before the reply, the grid update and the callback, so that none of them reports an
  // account not yet stored.
  account->SaveAccount();
  AccountsEditOk(Session);
  if (AccountUpdates) AccountUpdates->QueueAdd("Add", player);
  if (GlobalVar->Running() && SysVars::CallbackOn(SysVars::CallbackNewAccount) && CallbackManager)
    CallbackManager->QueueAdd(CallbackRecord("NewAccount", {{"Player", player}, {"Source", "Admin"}}));
  LogEvent("Account", "New account created for " + player);
}

// One account's edit: "" when stored, else the error text.
std::string EditAccount(TAdminSession& Session, const std::string& name, const TPacket& edits, bool single) {
  const std::string admin = Session.UserName();
  DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(name) : nullptr);
  // An account marked deleted counts as missing even while its object can still be held.
  // AccountsEdit compares this text and the creator refusal word for word, so both places must
  // change together.
  if (!account || account->Deleted())
    return single ? "Error locating account data for " + name : name + " not found";
  TAcctSettings table;
  table.LoadFrom(*account, false);
  // Must stand between LoadFrom and ApplyEdits: the right is judged by the stored creator, which a
  // submitted Creator value could otherwise replace first.
  if (!Session.CanWriteAcct(table.Creator.Value)) return "NonCreator write access denied for: " + name;
  ApplyEdits(Session, table, edits, false);
  const std::string error = CheckExisting(table);
  if (!error.empty()) return error;
  // A balance the house cannot take refuses the edit before anything changes.
  if (std::string refusal = table.SaveTo(*account, false, "Admin: " + admin, ""); !refusal.empty()) {
    account->SaveAccount();  // whatever went in after all is stored, never left half in memory
    return refusal;
  }
  account->SaveAccount();
  LogEvent("Account", name + " edited (" + admin + ")");
  if (single) AccountsEditOk(Session);
  if (AccountUpdates) AccountUpdates->QueueAdd("Ref", name);
  return "";
}

}  // namespace

std::vector<std::string> CustomFieldNames() {
  std::vector<std::string> names;
  for (TSysVar* field : {SysVars::CustomField1, SysVars::CustomField2, SysVars::CustomField3, SysVars::CustomField4,
                         SysVars::CustomField5}) {
    const std::string text = field->sValue();
    // Without a ":" find gives npos and substr keeps the whole text. "Phone : 20" yields "Phone";
    // a text starting with ":" yields an empty name.
    names.push_back(Trim(text.substr(0, text.find(':'))));
  }
  return names;
}

void AccountsConfig(TAdminSession& Session, const std::string& FieldsJson) {
  // A fresh table serves here just as the list of columns to choose from; no account is loaded.
  TAcctSettings table;
  ConfigGrid(Session, Session.AcctColumns, FieldsJson, table.GridList);
}

void AccountsGrid(TAdminSession& Session, const TPacket& Packet) {
  // Parsed and written anew, so what is stored and configured is an array built here, not the
  // console's raw text.
  const std::string fields = JsonArray(ParseJsonArray(Packet.Value("Fields")), true);
  StoreGridFields(Session.UserName(), kAcctFields, fields);
  AccountsConfig(Session, fields);
  TPacket answer;
  answer.AddText("Command", "AccountsGrid");
  AddGridLayout(answer, Session.AcctColumns);
  AddCustom(answer);
  Session.SendPacket(answer);
}

void AccountsInit(TAdminSession& Session, const TPacket&) {
  TAdminSession::ViewBuild build(Session, Session.AcctCS);
  // A login has configured the columns already, but AdminReconnect does not, so a reconnected
  // session gets its stored choice here.
  if (Session.AcctColumns.Columns.empty()) AccountsConfig(Session, StoredGridFields(Session.UserName(), kAcctFields));
  TPacket answer;
  answer.AddText("Command", "AccountsInit");
  AddGridLayout(answer, Session.AcctColumns);
  AddCustom(answer);
  TAcctSettings table;
  // One table loaded account after account: its columns are resolved (and their rights asked) once.
  const std::vector<TGridCell> cells = GridCells(Session, Session.AcctColumns, table.GridList);
  int count = 0;
  if (AccountList) {
    for (const std::string& key : AccountList->GetKeys()) {
      {
        // The account is held just while its values are copied into the table; the right check and
        // the row's JSON run after its release. An account removed since GetKeys is skipped.
        DXHold<TAccountData> account(AccountList->GetKeyObject(key));
        if (!account) continue;
        table.LoadFrom(*account, false);
      }
      if (!Session.CanReadAcct(table.Creator.Value)) continue;
      // Rows are numbered as they are sent, without gaps: of three accounts with the second
      // unreadable, the reply has Values1, Values2 and a Count of 2.
      answer.Add("Values" + std::to_string(++count), GridRowJson(cells));
    }
  }
  answer.AddInt("Count", count);
  build.End(Session.AccountsOk, answer);
}

void AccountsEditRequest(TAdminSession& Session, const TPacket& Packet) {
  const std::string action = Packet.Value("Action");
  // The right's name is built from the action, "acctEditButton" for "Edit", so renaming an action
  // changes the right it asks for.
  if (!Session.AdminRead("acct" + action + "Button")) {
    Session.AdminMessage("You do not have access rights to the " + action + " feature");
    return;
  }
  const std::string admin = Session.UserName();
  TAcctSettings table;
  std::vector<std::string> names;
  if (action == "Add") {
    table.Creator.Value = admin;
  } else if (action == "Clone") {
    const std::string name = Packet.Value("Account");
    DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(name) : nullptr);
    if (!account) {
      Session.AdminMessage("Account not found: " + name);
      return;
    }
    table.LoadFrom(*account, false);
    if (!Session.CanReadAcct(table.Creator.Value)) return;
    // A clone needs a name of its own, and it belongs to the administrator who makes it, not to
    // the source's creator.
    table.Player.Value.clear();
    table.Creator.Value = admin;
  } else if (action == "Edit") {
    names = ParseJsonArray(Packet.Value("Accounts"));
    if (names.empty()) return;
    // One account: the form shows its values; several: the defaults, whose changed rows apply to all.
    TAcctSettings several;
    // With several names the loads go into the spare table, leaving the defaults in the one sent.
    // They still matter: one missing or unreadable account ends the whole request.
    TAcctSettings& loaded = names.size() == 1 ? table : several;
    for (const std::string& name : names) {
      DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(name) : nullptr);
      if (!account) {
        Session.AdminMessage("Account not found: " + name);
        return;
      }
      loaded.LoadFrom(*account, false);
      if (!Session.CanReadAcct(loaded.Creator.Value)) return;
    }
  } else {
    return;
  }
  TPacket answer;
  answer.AddText("Command", "AccountsEditRequest");
  answer.AddText("Action", action);
  if (action == "Edit") answer.Add("Accounts", JsonArray(names, true));
  AddEditorArrays(answer, Session, table.EditList, kEditorSkip, AccountEditorTexts());
  Session.SendPacket(answer);
}

void AccountsEdit(TAdminSession& Session, const TPacket& Packet) {
  const std::string action = Packet.Value("Action");
  if (!Session.AdminWrite("acct" + action + "Button")) {
    Session.AdminMessage("You do not have write access to the " + action + " feature");
    return;
  }
  const TPacket edits = EditedValues(Packet);
  // A clone is stored like a new account, since the form submits its values itself and the source
  // is not looked up again.
  if (action == "Add" || action == "Clone") {
    AddAccount(Session, edits);
    return;
  }
  if (action != "Edit") return;
  const std::vector<std::string> names = ParseJsonArray(Packet.Value("Accounts"));
  if (names.empty()) return;
  if (names.size() == 1) {
    const std::string error = EditAccount(Session, names[0], edits, true);
    if (!error.empty()) Session.AdminMessage(error);
    return;
  }
  std::string notes, errors;
  // Brackets the batch's queued updates; Resume is queued before either way out below, so the grid
  // is not left paused.
  if (AccountUpdates) AccountUpdates->QueueAdd("Pause", "*");
  for (const std::string& name : names) {
    const std::string error = EditAccount(Session, name, edits, false);
    if (error.empty()) continue;
    // A missing account or a refused creator is a note; a failed check is an error.
    const bool note = error == name + " not found" || error == "NonCreator write access denied for: " + name;
    std::string& list = note ? notes : errors;
    list += (list.empty() ? "" : "\r\n") + error;
  }
  if (AccountUpdates) AccountUpdates->QueueAdd("Resume", "*");
  // Errors suppress both the notes and the OK reply, yet accounts edited successfully in the same
  // batch stay stored.
  if (!errors.empty()) {
    Session.AdminMessage(errors);
    return;
  }
  AccountsEditOk(Session);
  if (!notes.empty()) Session.AdminMessage(notes);
}

void AccountsEditOk(TAdminSession& Session) { SendEditOk(Session, "AccountsEditOk"); }
