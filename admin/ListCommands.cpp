/*
 * Runs the console's blacklist and e-mail list editors and the mailing. An Init sends the full
 * list under the session's lock for that view and then marks the view open; an Action changes the
 * list in memory, tells the consoles and rewrites the store. A failed save therefore does not undo
 * the change, it is reported to the administrator who asked. EMailListsSend stands apart: it works
 * from the request's own addresses and changes no list.
 */
#include "admin/ListCommands.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/BlacklistStore.h"
#include "accounts/EmailListsStore.h"
#include "accounts/TBlacklistData.h"
#include "accounts/TEMailData.h"
#include "admin/Broadcasts.h"
#include "admin/TAdminSession.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/TextHelpers.h"
#include "sessions/SendMail.h"
#include "sessions/TPlayerSession.h"

namespace {

// The line break goes between lines and not after the last: "a" then "b" gives "a", CR LF, "b".
void AddLine(std::string& lines, const std::string& line) { lines += (lines.empty() ? "" : "\r\n") + line; }

std::string NotFound(const std::string& id) { return "Blacklist entry not found for ID \"" + id + "\""; }

// A new entry in the list, told to the consoles; the store is rewritten after the whole action.
void NewEntry(const std::string& Date, const std::string& Player, const std::string& IP, const std::string& PC,
              const std::string& Match, const std::string& Note) {
  const std::string id = AddBlacklistEntry(Date, Player, IP, PC, Match, Note);
  // An empty ID means that no entry was made, so there is nothing to tell the consoles.
  if (!id.empty()) BroadcastBlacklistUpdatePacket(id, "Add");
}

std::string NowText() { return DateTimeText(16, Now()); }

}  // namespace

void BlacklistInit(TAdminSession& Session, const TPacket&) {
  // Held until BlacklistOk is set, so that code taking the same lock cannot run between the list
  // being read and the view being open.
  std::lock_guard<std::mutex> view(Session.BlacklistCS);
  std::vector<std::string> ids, dates, players, ips, pcs, matches, notes;
  // Without the read right the reply has the same arrays, all empty, and the view is still opened.
  if (Session.AdminRead("acctBlacklist")) {
    for (const BlacklistEntry& e : BlacklistEntries()) {
      ids.push_back(e.ID);
      dates.push_back(e.Date);
      players.push_back(e.Player);
      ips.push_back(e.IP);
      pcs.push_back(e.PC);
      matches.push_back(e.Match);
      notes.push_back(e.Note);
    }
  }
  TPacket answer;
  answer.AddText("Command", "BlacklistInit");
  answer.Add("ID", JsonArray(ids, true));
  answer.Add("Date", JsonArray(dates, true));
  answer.Add("Player", JsonArray(players, true));
  answer.Add("IP", JsonArray(ips, true));
  answer.Add("PC", JsonArray(pcs, true));
  answer.Add("Match", JsonArray(matches, true));
  answer.Add("Note", JsonArray(notes, true));
  Session.SendPacket(answer);
  Session.BlacklistOk = true;
}

// Runs one of five actions on the blacklist. Failures are gathered in notes and sent as one
// message at the end, and the store is saved once however many entries were touched. An unknown
// action returns with no save and no answer.
void BlacklistAction(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("acctBlacklist")) {
    Session.AdminMessage("You do not have write access to the Blacklist feature");
    return;
  }
  const std::string action = Packet.Value("Action");
  const std::string note = Packet.Value("Note");
  std::string notes;
  bool changed = false;
  if (action == "AddAccounts") {
    // An account entry has no IP or PC and the match "Any"; all names share the one note.
    for (const std::string& name : ParseJsonArray(Packet.Value("Accounts"))) NewEntry(NowText(), name, "", "", "Any", note);
    changed = true;
  } else if (action == "AddConnections") {
    const bool player = Packet.Value("Player") == "Yes", ip = Packet.Value("IP") == "Yes",
               pc = Packet.Value("PC") == "Yes";
    for (const std::string& id : ParseJsonArray(Packet.Value("IDs"))) {
      DXHold<TPlayerSession> ps(PlayerSessions ? PlayerSessions->GetKeyObject(id) : nullptr);
      // A session that has ended since the console listed it is passed over without a note, and
      // the others are still entered.
      if (!ps) continue;
      // A field that was not ticked is left empty: Player and PC "Yes" with IP "No" stores the
      // player and the PC and a blank IP.
      NewEntry(NowText(), player ? ps->Player() : "", ip ? ps->IP() : "", pc ? ps->PC() : "", Packet.Value("Match"),
               note);
    }
    changed = true;
  } else if (action == "Add") {
    NewEntry(Packet.Value("Date"), Packet.Value("Player"), Packet.Value("IP"), Packet.Value("PC"),
             Packet.Value("Match"), note);
    changed = true;
  } else if (action == "Edit") {
    const std::string id = Packet.Value("BLID");
    {
      // The inner block ends the hold on the entry before the broadcast and the save below. All
      // six fields are overwritten, so the console has to send the unchanged ones as well.
      DXHold<TBlacklistData> e(BlacklistList->GetKeyObject(id));
      if (!e) {
        Session.AdminMessage(NotFound(id));
        return;
      }
      e->SetDate(Packet.Value("Date"));
      e->SetPlayer(Packet.Value("Player"));
      e->SetIP(Packet.Value("IP"));
      e->SetPC(Packet.Value("PC"));
      e->SetMatch(Packet.Value("Match"));
      e->SetNote(note);
    }
    BroadcastBlacklistUpdatePacket(id, "Ref");
    changed = true;
  } else if (action == "Remove") {
    for (const std::string& id : ParseJsonArray(Packet.Value("BLIDs"))) {
      // An unknown ID does not stop the rest: of 4, 9 and 5 with 9 missing, 4 and 5 are removed
      // and one line about 9 is noted. If none is found, changed stays false and the store is not
      // rewritten.
      if (!BlacklistList->RemoveKey(id)) {
        AddLine(notes, NotFound(id));
        continue;
      }
      BroadcastBlacklistUpdatePacket(id, "Del");
      changed = true;
    }
  } else {
    return;
  }
  if (changed) {
    // An empty result means saved. An error goes after the lines already noted.
    const std::string error = SaveBlacklist();
    if (!error.empty()) AddLine(notes, error);
  }
  if (!notes.empty()) Session.AdminMessage(notes);
}

void EMailListsInit(TAdminSession& Session, const TPacket&) {
  // Kept over the reply and the flag, for the same reason as in BlacklistInit.
  std::lock_guard<std::mutex> view(Session.EmailCS);
  TPacket answer;
  answer.AddText("Command", "EMailListsInit");
  std::vector<std::string> names;
  std::vector<std::string> lists;
  // Both rights are needed, since the lists hold account addresses; otherwise "Names" is empty and
  // no "List" members follow.
  if (Session.AdminRead("acctEmail") && Session.AdminRead("acctEmailList")) {
    for (const EmailListEntry& e : EmailListEntries()) {
      names.push_back(e.Name);
      lists.push_back(JsonArray(e.Lines, true));
    }
  }
  answer.Add("Names", JsonArray(names, true));
  // Name and list are tied by number: "List0" belongs to the first name. The texts are finished
  // JSON arrays and go in unquoted.
  for (size_t i = 0; i < lists.size(); ++i) answer.Add("List" + std::to_string(i), lists[i]);
  Session.SendPacket(answer);
  Session.EMailListsOk = true;
}

// Adds, deletes or replaces one named list. For "Ref" the addresses sent replace the whole list,
// so they must be complete.
void EMailListsAction(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminWrite("acctEmailList")) {
    Session.AdminMessage("You do not have write access to email list functions");
    return;
  }
  const std::string action = Packet.Value("Action");
  const std::string name = Packet.Value("Name");
  std::vector<std::string> addresses = ParseJsonArray(Packet.Value("List"));
  // The list is stored sorted, with CR LF after each address, the last included: b, a becomes a,
  // CR LF, b, CR LF. Repeated addresses are kept.
  std::sort(addresses.begin(), addresses.end());
  std::string text;
  for (const std::string& a : addresses) text += a + "\r\n";
  std::string error;
  if (action == "Add") {
    if (!AddEmailList(name, text)) error = "Error: EMail list \"" + name + "\" already exists";
  } else if (action == "Del" || action == "Ref") {
    DXHold<TEMailData> list(EmailLists->GetKeyObject(name));
    if (!list) {
      error = "Error: EMail list \"" + name + "\" not found";
    } else if (action == "Ref") {
      list->SetEList(text);
    } else {
      // The hold is given up before the removal, so this function no longer holds the entry it
      // takes out.
      list.reset();
      EmailLists->RemoveKey(name);
    }
  } else {
    return;
  }
  // Leaving here keeps the consoles and the store from being told of a change that did not happen.
  if (!error.empty()) {
    Session.AdminMessage(error);
    return;
  }
  // The action doubles as the kind of update; by now it can be nothing but "Add", "Del" or "Ref".
  BroadcastEMailListsUpdatePacket(name, action);
  const std::string saved = SaveEmailLists();
  if (!saved.empty()) Session.AdminMessage(saved);
}

// Sends either one message to all recipients or, with "Separate", one per address in "To". Reading
// account addresses and writing e-mail lists are both required.
void EMailListsSend(TAdminSession& Session, const TPacket& Packet) {
  if (!Session.AdminRead("acctEmail")) {
    Session.AdminMessage("You do not have access to account email addresses");
    return;
  }
  if (!Session.AdminWrite("acctEmailList")) {
    Session.AdminMessage("You do not have write access to email list functions");
    return;
  }
  const std::string to = Packet.Value("To"), cc = Packet.Value("CC"), bcc = Packet.Value("BCC"),
                    subject = Packet.Value("Subject"), body = Packet.Value("Body");
  int count = 0;
  std::string error;
  if (Packet.Value("Separate") == "Yes") {
    size_t start = 0;
    // For "a,b" the passes take index 0 to 1 and then 2 to 3; start becomes 4, past the size of 3,
    // and the loop ends. The first error ends it as well.
    while (start <= to.size() && error.empty()) {
      size_t end = to.find(',', start);
      if (end == std::string::npos) end = to.size();
      const std::string address = Trim(std::string_view(to).substr(start, end - start));
      start = end + 1;
      // CC and BCC are left out here; they would otherwise get a copy for each address.
      SendMail(address, "", "", subject, body, error);
      if (error.empty()) ++count;
    }
  } else {
    SendMail(to, cc, bcc, subject, body, error);
    count = error.empty() ? 1 : 0;
  }
  // After an error the count tells how far the mailing got: with three addresses and the second
  // failing it says 1, then the error. An unseparated mail counts as 1 however many recipients it
  // has.
  Session.AdminMessage("Emails sent: " + std::to_string(count) + (error.empty() ? "" : "\r\nError: " + error));
}
