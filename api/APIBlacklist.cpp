// The blacklist and connection commands of the API.
#include "accounts/BlacklistStore.h"
#include "accounts/TBlacklistData.h"
#include "admin/Broadcasts.h"
#include "admin/TConnSettings.h"
#include "api/APIHandlers.h"
#include "api/APIReply.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "sessions/SessionSweeps.h"
#include "sessions/TPlayerSession.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"

namespace {

// The order must match that of BlacklistRow, since names and values are paired by position. Every
// column is text.
const std::vector<APIColumn> kBlacklistColumns = {{"ID", true},  {"Date", true},  {"Player", true}, {"IP", true},
                                                  {"PC", true},  {"Match", true}, {"Note", true}};

// Seven values in the order of kBlacklistColumns; change both together.
std::vector<std::string> BlacklistRow(TBlacklistData& e) {
  return {e.ID(), e.Date(), e.Player(), e.IP(), e.PC(), e.Match(), e.Note()};
}

// The twelve columns of a connection, in the API's names (the console's grid calls the tenth
// "LastAct"); Lang and the packet counts are numbers.
const std::vector<APIColumn> kConnectionColumns = {
    {"SessionID", true}, {"Status", true}, {"Player", true},  {"Lang", false},
    {"PC", true},        {"IP", true},     {"Proxy", true},   {"Connect", true},
    {"Login", true},     {"LastAction", true}, {"PacketsIn", false}, {"PacketsOut", false}};

// Takes the values from the console grid's own row, in the order of its GridList. They are given
// the API's names by position, so a column added to or moved in that grid needs the same change in
// kConnectionColumns.
std::vector<std::string> ConnectionRow(TPlayerSession& ps) {
  TConnSettings row;
  row.LoadFrom(ps);
  std::vector<std::string> values;
  for (const auto& column : row.GridList) values.push_back(column.second->Value);
  return values;
}

// Open consoles refresh the entry; the whole list goes to Blacklist.db.
void BlacklistChanged(const APIRequest& req, const std::string& id, const char* action, std::string& reply) {
  // Expects the list in memory to be changed already. A failed save is answered with its error and
  // the command is not logged.
  BroadcastBlacklistUpdatePacket(id, action);
  const std::string error = SaveBlacklist();
  if (!error.empty()) return APIErrorReply(req.Json, error, reply);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

}  // namespace

API_HANDLER_DEF(BlacklistAdd) {
  std::string date = req.Value("Date");
  // An entry sent without a date gets the current time.
  if (date.empty()) date = DateTimeText(16, Now());
  const std::string player = Trim(req.Value("Player")), ip = Trim(req.Value("IP")), pc = Trim(req.Value("PC"));
  // At least one thing to match on is needed; blanks alone count as nothing, because the values
  // are trimmed first.
  if (player.empty() && ip.empty() && pc.empty())
    return APIErrorReply(req.Json, "No blacklist parameters specified", reply);
  // Only "any", in whatever case, gives "Any"; a missing or unknown value falls back to "All".
  const std::string match = LowerCase(req.Value("Match")) == "any" ? "Any" : "All";
  // The ID is made here and is what the consoles are told to add.
  const std::string id = AddBlacklistEntry(date, player, ip, pc, match, req.Value("Note"));
  BlacklistChanged(req, id, "Add", reply);
}

API_HANDLER_DEF(BlacklistEdit) {
  DXHold<TBlacklistData> entry(BlacklistList->GetKeyObject(req.Value("ID")));
  if (!entry) return APIErrorReply(req.Json, "Invalid ID", reply);
  // Has decides, not the value: a field left out stays as it is, while one sent empty is cleared.
  if (req.Has("Date")) entry->SetDate(req.Value("Date"));
  if (req.Has("Player")) entry->SetPlayer(req.Value("Player"));
  if (req.Has("IP")) entry->SetIP(req.Value("IP"));
  if (req.Has("PC")) entry->SetPC(req.Value("PC"));
  if (req.Has("Match")) entry->SetMatch(req.Value("Match"));
  if (req.Has("Note")) entry->SetNote(req.Value("Note"));
  BlacklistChanged(req, entry->ID(), "Ref", reply);
}

API_HANDLER_DEF(BlacklistDelete) {
  const std::string id = req.Value("ID");
  {
    // The block releases the entry again before it is removed; it is opened only to see that the
    // ID exists.
    DXHold<TBlacklistData> entry(BlacklistList->GetKeyObject(id));
    if (!entry) return APIErrorReply(req.Json, "Invalid ID", reply);
  }
  // The entry may have been deleted by someone else since the check, and then nothing is announced
  // or saved.
  if (!BlacklistList->RemoveKey(id)) return APIErrorReply(req.Json, "Invalid ID", reply);
  BlacklistChanged(req, id, "Del", reply);
}

API_HANDLER_DEF(BlacklistGet) {
  DXHold<TBlacklistData> entry(BlacklistList->GetKeyObject(req.Value("ID")));
  if (!entry) return APIErrorReply(req.Json, "Invalid ID", reply);
  const std::vector<std::string> row = BlacklistRow(*entry);
  APIReplyList list;
  for (size_t c = 0; c < kBlacklistColumns.size(); ++c) APIAddValue(kBlacklistColumns[c].Name, row[c], req.Json, list);
  LogAPICommand(req);
  APIOkReply(req.Json, &list, reply);
}

API_HANDLER_DEF(BlacklistList) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& key : BlacklistList->GetKeys()) {
    DXHold<TBlacklistData> entry(BlacklistList->GetKeyObject(key));
    // An entry removed after the keys were read is skipped.
    if (entry) rows.push_back(BlacklistRow(*entry));
  }
  LogAPICommand(req);
  APIListReply(req, "Count", kBlacklistColumns, rows, reply);
}

API_HANDLER_DEF(ConnectionsGet) {
  DXHold<TPlayerSession> ps(PlayerSessions->GetKeyObject(req.Value("SessionID")));
  if (!ps) return APIErrorReply(req.Json, "SessionID not found", reply);
  const std::vector<std::string> row = ConnectionRow(*ps);
  APIReplyList list;
  // Quoted only in JSON and only for text columns, so Lang and the packet counts stay numbers.
  // Both lists must be equally long, as the index runs over the names.
  for (size_t c = 0; c < kConnectionColumns.size(); ++c)
    APIAddValue(kConnectionColumns[c].Name, row[c], req.Json && kConnectionColumns[c].Text, list);
  LogAPICommand(req);
  APIOkReply(req.Json, &list, reply);
}

API_HANDLER_DEF(ConnectionsList) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& key : PlayerSessions->GetKeys()) {
    DXHold<TPlayerSession> ps(PlayerSessions->GetKeyObject(key));
    // Players may leave while the list is being built; their sessions are then simply missing from
    // it.
    if (ps) rows.push_back(ConnectionRow(*ps));
  }
  LogAPICommand(req);
  APIListReply(req, "Connections", kConnectionColumns, rows, reply);
}

API_HANDLER_DEF(ConnectionsMessage) {
  const std::string message = Trim(req.Value("Message"));
  if (message.empty()) return APIErrorReply(req.Json, "No message specified", reply);
  const std::string id = req.Value("SessionID");
  // "*" reaches everyone online and succeeds even if nobody is; a single ID that is not found is
  // an error.
  if (id == "*") {
    for (const std::string& key : PlayerSessions->GetKeys()) {
      DXHold<TPlayerSession> ps(PlayerSessions->GetKeyObject(key));
      if (ps) ps->SendDialogMessage(message);
    }
  } else {
    DXHold<TPlayerSession> ps(PlayerSessions->GetKeyObject(id));
    if (!ps) return APIErrorReply(req.Json, "SessionID not found", reply);
    ps->SendDialogMessage(message);
  }
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}

API_HANDLER_DEF(ConnectionsTerminate) {
  DXHold<TPlayerSession> ps(PlayerSessions->GetKeyObject(req.Value("SessionID")));
  if (!ps) return APIErrorReply(req.Json, "SessionID not found", reply);
  // Ends the session through the common logout, while the hold keeps the object alive until this
  // handler returns.
  LogoutSession(*ps);
  LogAPICommand(req);
  APIOkReply(req.Json, nullptr, reply);
}
