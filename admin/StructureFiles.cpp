/*
 * Moves blinds schedules and payout structures between the console, which holds them as one line
 * with separators, and text files with one entry to a line. Exports write the text unchecked;
 * imports test the folder, read the file and validate the joined text before the console gets it.
 * Each kind must use the same separator both ways, ", " for blinds and "|" for payouts.
 */
#include "admin/StructureFiles.h"

#include <string>

#include "admin/ConsoleFiles.h"
#include "admin/TAdminSession.h"
#include "base/TStringList2.h"
#include "base/TextHelpers.h"
#include "settings/StructureTexts.h"

namespace {

// The console's text with its separator turned into line breaks, saved as it stands.
void ExportStructure(TAdminSession& Session, const TPacket& Packet, const char* field, const char* separator,
                     const char* what) {
  // An empty name means that the export may not go on.
  const std::string file = ExportFileAllowed(Session, Packet, "");
  if (file.empty()) return;
  // With the separator "|", the text "a|b" becomes the lines a and b, each ended by a break.
  const std::string text = ReplaceAll(Packet.Value(field), separator, "\r\n") + "\r\n";
  Session.AdminMessage(SaveConsoleFile(file, text, false) ? std::string(what) + " saved to " + file
                                                          : "Error saving " + file);
}

// The file's lines joined by the separator; false (and the message sent) when it cannot be read.
bool ReadStructure(TAdminSession& Session, const std::string& file, const char* separator, std::string& text) {
  std::vector<std::string> lines;
  if (const std::string failed = LoadConsoleFile(file, lines); !failed.empty()) {
    Session.AdminMessage(failed);
    return false;
  }
  TStringList2 list;
  list.assign(lines.begin(), lines.end());
  // Trim takes off the break after the last line first; otherwise it would turn into a separator
  // at the end and "a|b" would come back as "a|b|".
  text = ReplaceAll(Trim(list.Text()), "\r\n", separator);
  return true;
}

}  // namespace

void BlindsExport(TAdminSession& Session, const TPacket& Packet) {
  ExportStructure(Session, Packet, "Blinds", ", ", "Blinds");
}

void PayoutExport(TAdminSession& Session, const TPacket& Packet) {
  ExportStructure(Session, Packet, "Payout", "|", "Payouts");
}

void BlindsImport(TAdminSession& Session, const TPacket& Packet) {
  const std::string file = Packet.Value("File");
  if (!FileFolderAllowed(Session, file)) return;
  std::string text;
  if (!ReadStructure(Session, file, ", ", text)) return;
  // The check sees the joined text, the same string that is sent on.
  if (!IsValidBlindStructure(text)) {
    Session.AdminMessage(file + " is not a valid blinds schedule file");
    return;
  }
  TPacket answer;
  answer.AddText("Command", "BlindsImport");
  answer.AddText("Blinds", text);
  Session.SendPacket(answer);
  Session.AdminMessage("Blinds loaded from " + file);
}

void PayoutImport(TAdminSession& Session, const TPacket& Packet) {
  const std::string file = Packet.Value("File");
  if (!FileFolderAllowed(Session, file)) return;
  std::string text;
  if (!ReadStructure(Session, file, "|", text)) return;
  // Unlike the blinds check this one returns a reason, which the refusal quotes.
  const std::string error = ValidatePayoutStructure(text);
  if (!error.empty()) {
    Session.AdminMessage(file + " is not a valid payout structure file (" + error + ")");
    return;
  }
  TPacket answer;
  answer.AddText("Command", "PayoutImport");
  answer.AddText("Payout", text);
  Session.SendPacket(answer);
  Session.AdminMessage("Payouts loaded from " + file);
}
