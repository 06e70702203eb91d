/*
 * Exports account settings, emails and notes to files, and imports settings and notes. An export
 * gets its file name from ExportFileAllowed, lets EachReadableAccount load the settings of one
 * account after another, and turns them into text in a callback; the whole text is saved at the
 * end. An import checks write access and hands ImportFileRecords a lambda that returns an empty
 * string for an imported record or the reason for a failed one. The result lines go to the
 * administrator in one message.
 */
#include "admin/AccountFiles.h"

#include <string>
#include <vector>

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
  // Collects only names that were not found; an account the administrator may not read is passed
  // over without a line. take runs inside the loop, so the exported records follow the order of
  // the names.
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
    // The record starts with the brace, so a size above 1 means a field is already there and a
    // comma is due: the first field adds "A":"x", the second ,"B":"y".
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
    // With Names the line is the player name and the email in angle brackets. An account without
    // an email gives an empty line in both modes and still counts.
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
  size_t imported = 0;
  // Record by record: a failing one is reported and the others are imported. A record is made whole
  // or not at all (a balance the house cannot fund refuses it).
  auto import = [&](const TPacket& record) -> std::string {
    TAcctSettings table;
    // Defaults come first, so a field the record lacks keeps its default. The record's fields then
    // replace them, and last the importing administrator replaces whatever creator the file names.
    table.ResetDefaults();
    for (const TAcctListEntry& e : table.DBList)
      if (record.HasName(e.Name)) e.Prop->Value = record.Value(e.Name);
    table.Creator.Value = admin;
    const std::string player = table.Player.Value;
    std::string error = table.HashOK() ? table.Validate1(true, false) : "Invalid password hash";
    DXHold<TAccountData> account;
    if (error.empty()) {
      // CreateAccount can return no account and leave error empty; that is taken to mean the
      // account exists, so the report still carries a reason.
      account = table.CreateAccount("Import", "", error);
      if (!account && error.empty()) error = "Account already exists";
    }
    if (!account) return "Error importing \"" + player + "\": " + error;
    account->SaveAccount();
    if (AccountUpdates) AccountUpdates->QueueAdd("Add", player);
    if (GlobalVar->Running() && SysVars::CallbackOn(SysVars::CallbackNewAccount) && CallbackManager)
      CallbackManager->QueueAdd(CallbackRecord("NewAccount", {{"Player", player}, {"Source", "Import"}}));
    ++imported;
    return "";
  };
  std::vector<std::string> lines;
  if (AccountUpdates) AccountUpdates->QueueAdd("Pause", "*");
  const bool read = ImportFileRecords(Session, Packet.Value("File"), "AccountSettings",
                                      "Invalid account settings import file", import, lines);
  // Resume comes before the test of read, so a file that cannot be imported does not leave the
  // consoles paused.
  if (AccountUpdates) AccountUpdates->QueueAdd("Resume", "*");
  if (!read) return;
  lines.push_back("Accounts imported: " + std::to_string(imported));
  Session.AdminMessage(JoinConsoleLines(lines));
}

void AccountsExportNotes(TAdminSession& Session, const TPacket& Packet) {
  const std::string file = ExportFileAllowed(Session, Packet, "acctExportButton");
  if (file.empty()) return;
  std::vector<std::string> records;
  std::vector<std::string> lines = EachReadableAccount(Session, Packet, [&](TAcctSettings& table) {
    const std::string& player = table.Player.Value;
    std::vector<std::string> subject, color, chat, note, labels;
    // Without a store the count is 0 and the arrays stay empty, so the account still gets a record
    // whose count matches.
    const int count = PlayerData ? PlayerData->GetNotesAPI(player, subject, color, chat, note, labels) : 0;
    // The stored list begins with an empty entry; the import puts it back.
    if (!labels.empty()) labels.erase(labels.begin());
    records.push_back("{\"Player\":" + JsonQuote(player) + ",\"Count\":" + std::to_string(count) +
                      ",\"Label\":" + JsonArray(labels, true) + ",\"Subject\":" + JsonArray(subject, true) +
                      ",\"Color\":" + JsonArray(color, true) + ",\"Chat\":" + JsonArray(chat, true) +
                      ",\"Note\":" + JsonArray(note, true) + "}");
  });
  // The Encrypted mark in the header tells AccountsImportNotes that the notes are already in their
  // stored form, so it does not have them converted again.
  lines.push_back(SaveExportLine(file, JsonLinesText("AccountNotes", records, "\"Encrypted\":\"Yes\""),
                                 "Accounts exported: ", records.size()));
  Session.AdminMessage(JoinConsoleLines(lines));
}

namespace {

// The note arrays run in parallel: entry i of subject, color, chat and note makes one note. labels
// stands apart, and its length is not compared with Count.
struct NotesRecord {
  std::string player;
  std::vector<std::string> labels, subject, color, chat, note;
};

// A notes line checked: "" and the record filled, or the reason it cannot be imported.
std::string ReadNotesRecord(const TPacket& record, NotesRecord& out) {
  // AccountList is used without a test here because AccountsImportNotes returns early when it is
  // null.
  DXHold<TAccountData> account(AccountList->GetKeyObject(record.Value("Player")));
  if (!account || account->Deleted()) return "Account not found";
  // The account's own name is kept, not the file's, so the notes are stored under the name as the
  // account has it.
  out.player = account->Player();
  out.labels = ParseJsonArray(record.Value("Label"));
  out.subject = ParseJsonArray(record.Value("Subject"));
  out.color = ParseJsonArray(record.Value("Color"));
  out.chat = ParseJsonArray(record.Value("Chat"));
  out.note = ParseJsonArray(record.Value("Note"));
  const int count = TextToInt(record.Value("Count"), -1);
  // A Count read as -1 becomes a huge size here, but count < 0 is tested first. Count 2 with three
  // subjects is a mismatch; Count 0 with empty arrays passes.
  const size_t n = static_cast<size_t>(count);
  if (count < 0 || out.subject.size() != n || out.color.size() != n || out.chat.size() != n || out.note.size() != n)
    return "Array count mismatch";
  return "";
}

}  // namespace

void AccountsImportNotes(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("acctImportButton")) {
    Session.AdminMessage("You do not have write access to the Import feature");
    return;
  }
  if (!AccountList || !PlayerData) return;
  const bool replace = Packet.Value("Replace") == "Yes";
  TPacket header;  // read before the first record
  size_t affected = 0;
  // Record by record: a record is checked whole before any of its notes is stored.
  auto import = [&](const TPacket& record) -> std::string {
    NotesRecord r;
    if (const std::string error = ReadNotesRecord(record, r); !error.empty())
      return "Error importing notes for \"" + record.Value("Player") + "\": " + error;
    const bool stored = header.Value("Encrypted") == "Yes";
    // Deleting waits until ReadNotesRecord has passed the record, so a faulty one leaves the
    // player's old notes in place. A valid record with Count 0 deletes them and adds none.
    if (replace) PlayerData->DeleteNotes(r.player, false);
    // The export writes the label names plain, so they are scrambled as the player's client
    // stores them whatever the header says.
    PlayerData->SaveLabels(r.player, r.labels, true);
    for (size_t i = 0; i < r.subject.size(); ++i)
      PlayerData->SaveNote(r.player, r.subject[i], r.color[i], r.chat[i], r.note[i], !stored);
    ++affected;
    return "";
  };
  std::vector<std::string> lines;
  if (!ImportFileRecords(Session, Packet.Value("File"), "AccountNotes", "Invalid player notes import file", import,
                         lines, &header))
    return;
  lines.push_back("Accounts affected: " + std::to_string(affected));
  Session.AdminMessage(JoinConsoleLines(lines));
}
