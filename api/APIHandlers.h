/*
 * Declares the API's command handlers, all with one signature: a read-only request comes in and
 * the reply string is filled by reference, so one function pointer type fits them all. Each line
 * names a command, and the macro puts API in front of it. The bodies are written with
 * API_HANDLER_DEF, for instance in api/APILogs.cpp and api/APIRingGames.cpp. Nothing is returned,
 * so a caller learns of success or refusal from the reply text.
 */
#pragma once
// The handlers of the command table (api/APICommands.cpp), one per command, named API + command.
#include <string>

#include "api/APIRequest.h"

// Pasting turns API_HANDLER(LogsError) into a declaration of APILogsError. The parameter list has
// to stay the same as in API_HANDLER_DEF: if one of them changed by itself, the definitions would
// become overloads and calls to the declared handlers would fail at link time.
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

API_HANDLER(RingGamesAdd);
API_HANDLER(RingGamesDelete);
API_HANDLER(RingGamesEdit);
API_HANDLER(RingGamesEject);
API_HANDLER(RingGamesGet);
API_HANDLER(RingGamesList);
API_HANDLER(RingGamesMessage);
API_HANDLER(RingGamesOffline);
API_HANDLER(RingGamesOnline);
API_HANDLER(RingGamesOpen);
API_HANDLER(RingGamesPause);
API_HANDLER(RingGamesPlaying);
API_HANDLER(RingGamesResume);
API_HANDLER(RingGamesStart);
API_HANDLER(RingGamesWaiting);

API_HANDLER(SystemAccount);
API_HANDLER(SystemAccount2);
API_HANDLER(SystemBalance);
API_HANDLER(SystemBalance2);
API_HANDLER(SystemGet);
API_HANDLER(SystemLobbyMessage);
API_HANDLER(SystemReboot);
API_HANDLER(SystemSet);
API_HANDLER(SystemStats);

API_HANDLER(TournamentsAdd);
API_HANDLER(TournamentsDelete);
API_HANDLER(TournamentsEdit);
API_HANDLER(TournamentsGet);
API_HANDLER(TournamentsList);
API_HANDLER(TournamentsMessage);
API_HANDLER(TournamentsOffline);
API_HANDLER(TournamentsOnline);
API_HANDLER(TournamentsOpen);
API_HANDLER(TournamentsPause);
API_HANDLER(TournamentsPlaying);
API_HANDLER(TournamentsRegister);
API_HANDLER(TournamentsRemoveNoShows);
API_HANDLER(TournamentsResults);
API_HANDLER(TournamentsResume);
API_HANDLER(TournamentsStart);
API_HANDLER(TournamentsStats);
API_HANDLER(TournamentsUnregister);
API_HANDLER(TournamentsWaiting);

// The definition of one handler.
#define API_HANDLER_DEF(name) void API##name(const APIRequest& req, std::string& reply)
