#include "admin/AccountFiles.h"

#include <memory>
#include <string>
#include <vector>

#include "accounts/LookAlikeNames.h"
#include "accounts/TAccountData.h"
#include "accounts/TAcctSettings.h"
#include "accounts/TPlayerData.h"
#include "admin/ConsoleFiles.h"
#include "admin/TAdminSession.h"
#include "base/LogSink.h"
#include "base/TGUIUpdate.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "log/TCallbackManager.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

// The named accounts the administrator may read, each handed to take; the not-found lines.
template <class Take>
std::vector<std::string> EachReadableAccount(TAdminSession& Session, const TPacket& Packet, Take&& take) {
  std::vector<std::string> lines;
  for (const std::string& name : ParseJsonArray(Packet.Value("Accounts"))) {
    DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(name) : nullptr);
    if (!account || account->Deleted()) {
      lines.push_back("Player account not found: " + name);
      continue;
    }
    TAcctSettings table;
    table.LoadFrom(*account, false);
    if (!Session.CanReadAcct(table.Creator.Value)) continue;
    take(table);
  }
  return lines;
}

}  // namespace

void AccountsExport(TAdminSession& Session, const TPacket& Packet) {
  const std::string file = ExportFileAllowed(Session, Packet, "acctExportButton");
  if (file.empty()) return;
  std::vector<std::string> records;
  std::vector<std::string> lines = EachReadableAccount(Session, Packet, [&](TAcctSettings& table) {
    std::string record = "{";
    for (const TAcctListEntry& e : table.DBList)
      record += (record.size() > 1 ? ",\"" : "\"") + e.Name + "\":" + JsonQuote(e.Prop->Value);
    records.push_back(record + "}");
  });
  lines.push_back(SaveExportLine(file, JsonLinesText("AccountSettings", records), "Accounts exported: ", records.size()));
  Session.AdminMessage(JoinConsoleLines(lines));
}

void AccountsExportEmails(TAdminSession& Session, const TPacket& Packet) {
  const std::string file = ExportFileAllowed(Session, Packet, "acctExportButton");
  if (file.empty()) return;
  const bool names = Packet.Value("Names") == "Yes";
  std::string text;
  size_t count = 0;
  std::vector<std::string> lines = EachReadableAccount(Session, Packet, [&](TAcctSettings& table) {
    const std::string& email = table.Email.Value;
    text += (names && !email.empty() ? table.Player.Value + " <" + email + ">" : email) + "\r\n";
    ++count;
  });
  lines.push_back(SaveExportLine(file, text, "Emails exported: ", count));
  Session.AdminMessage(JoinConsoleLines(lines));
}

void AccountsImport(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("acctImportButton")) {
    Session.AdminMessage("You do not have write access to the Import feature");
    return;
  }
  if (!AccountList) return;
  const std::string admin = Session.UserName();
  std::vector<std::unique_ptr<TAcctSettings>> tables;
  std::vector<std::string> names;
  // Every line is checked before any account is made: one bad line and nothing is imported.
  auto take = [&](const TPacket& record) -> std::string {
    auto table = std::make_unique<TAcctSettings>();
    table->ResetDefaults();
    for (const TAcctListEntry& e : table->DBList)
      if (record.HasName(e.Name)) e.Prop->Value = record.Value(e.Name);
    table->Creator.Value = admin;
    const std::string player = table->Player.Value;
    std::string error = table->HashOK() ? table->Validate1(true, false) : "Invalid password hash";
    bool repeated = false;
    for (const std::string& earlier : names) repeated = repeated || SameText(earlier, player);
    if (error.empty() && (repeated || AccountList->IsObject(player) || !LookAlikeNames::Holder(player).empty()))
      error = "Account already exists";
    if (!error.empty()) return "\"" + player + "\": " + error;
    names.push_back(player);
    tables.push_back(std::move(table));
    return "";
  };
  if (!ReadImportFile(Session, Packet.Value("File"), "AccountSettings", "Invalid account settings import file", take))
    return;
  std::vector<std::string> errors;
  size_t imported = 0;
  if (AccountUpdates) AccountUpdates->QueueAdd("Pause", "*");
  for (const auto& table : tables) {
    const std::string player = table->Player.Value;
    DXHold<TAccountData> account = LookAlikeNames::AddAccount(player);
    if (!account) {
      errors.push_back("Error importing \"" + player + "\": Account already exists");
      continue;
    }
    // A balance comes from the house's Master account in the same move (SaveTo).
    table->SaveTo(*account, true, "Import", "");
    account->SaveAccount();
    if (AccountUpdates) AccountUpdates->QueueAdd("Add", player);
    if (GlobalVar->Running() && SysVars::CallbackOn(SysVars::CallbackNewAccount) && CallbackManager)
      CallbackManager->QueueAdd(CallbackRecord("NewAccount", {{"Player", player}, {"Source", "Import"}}));
    ++imported;
  }
  if (AccountUpdates) AccountUpdates->QueueAdd("Resume", "*");
  errors.push_back("Accounts imported: " + std::to_string(imported));
  Session.AdminMessage(JoinConsoleLines(errors));
}
