#pragma once
// The handlers of the command table (api/APICommands.cpp), one per command, named API + command.
#include <string>

#include "api/APIRequest.h"

#define API_HANDLER(name) void API##name(const APIRequest& req, std::string& reply)

API_HANDLER(AccountsAdd);
API_HANDLER(AccountsDecBalance);
API_HANDLER(AccountsDecBalance2);
API_HANDLER(AccountsDelete);
API_HANDLER(AccountsEdit);
API_HANDLER(AccountsGet);
API_HANDLER(AccountsIncBalance);
API_HANDLER(AccountsIncBalance2);
API_HANDLER(AccountsList);
API_HANDLER(AccountsNotes);
API_HANDLER(AccountsPassword);
API_HANDLER(AccountsPermission);
API_HANDLER(AccountsSearch);
API_HANDLER(AccountsSessionKey);
API_HANDLER(AccountsTicket);
API_HANDLER(AccountsTransactions);
API_HANDLER(AccountsVerifyKey);

API_HANDLER(BlacklistAdd);
API_HANDLER(BlacklistDelete);
API_HANDLER(BlacklistEdit);
API_HANDLER(BlacklistGet);
API_HANDLER(BlacklistList);

API_HANDLER(ConnectionsGet);
API_HANDLER(ConnectionsList);
API_HANDLER(ConnectionsMessage);
API_HANDLER(ConnectionsTerminate);

API_HANDLER(LogsAddEvent);
API_HANDLER(LogsCallback);
API_HANDLER(LogsError);
API_HANDLER(LogsEvent);
API_HANDLER(LogsLobbyChat);
API_HANDLER(LogsHandHistory);

// The definition of one handler.
#define API_HANDLER_DEF(name) void API##name(const APIRequest& req, std::string& reply)
