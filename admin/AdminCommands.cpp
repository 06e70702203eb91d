/*
 * Turns a console command's name into the function that carries it out. FindAdminCommand searches
 * one fixed table whose handlers come from the included headers and share one signature, so a
 * caller can run any of them with its session and packet. The lookup itself asks for neither login
 * nor rights; a handler such as AccountsEdit checks its own right. A new command needs its header
 * included and an entry in the table.
 */
#include "admin/AdminCommands.h"

#include <string>
#include <unordered_map>

#include "admin/AccountCommands.h"
#include "admin/AccountGrid.h"
#include "admin/AdminLogin.h"
#include "admin/ConnectionCommands.h"
#include "admin/ConnectionViews.h"
#include "admin/HouseCommand.h"
#include "admin/LanguageCommands.h"
#include "admin/ListCommands.h"
#include "admin/LogViews.h"
#include "admin/RingGameCommands.h"
#include "admin/RingGameGrid.h"
#include "admin/ServerCommands.h"
#include "admin/SystemDownload.h"
#include "admin/SystemSettingsCommands.h"
#include "admin/TournamentCommands.h"
#include "admin/TournamentGrid.h"
#include "base/UnicodeText.h"

TAdminHandler FindAdminCommand(std::string_view Name) {
  // Built on the first call, which C++ makes safe between threads, and constant afterwards, so
  // lookups need no lock. TextHash and TextEqual have to agree: names that differ just in case
  // must hash alike, or "accountsinit" would miss "AccountsInit". Of two entries with equal names
  // the map keeps one and drops the other without an error.
  static const std::unordered_map<std::string, TAdminHandler, TextHash, TextEqual> table = {
      {"AdminLoginRequest", &AdminLoginRequest},
      {"AdminLogin", &AdminLogin},
      {"AdminReconnect", &AdminReconnect},
      {"AdminRightsInit", &AdminRightsInit},
      {"AdminRightsProfiles", &AdminRightsProfiles},
      {"AdminRightsSet", &AdminRightsSet},
      {"AccountsBalance", &AccountsBalance},
      {"AccountsCalcTotal", &AccountsCalcTotal},
      {"AccountsDelete", &AccountsDelete},
      {"AccountsEdit", &AccountsEdit},
      {"AccountsEditRequest", &AccountsEditRequest},
      {"AccountsGrid", &AccountsGrid},
      {"AccountsInit", &AccountsInit},
      {"AccountsLogBalance", &AccountsLogBalance},
      {"AccountsPermission", &AccountsPermission},
      {"AccountsTicket", &AccountsTicket},
      {"AccountsTransactions", &AccountsTransactions},
      {"AdminConnectionsInit", &AdminConnectionsInit},
      {"AdminConnectionsMessage", &AdminConnectionsMessage},
      {"AdminConnectionsTerminate", &AdminConnectionsTerminate},
      {"BlacklistAction", &BlacklistAction},
      {"BlacklistInit", &BlacklistInit},
      {"ConnectionsDebug", &ConnectionsDebug},
      {"ConnectionsInit", &ConnectionsInit},
      {"ConnectionsMessage", &ConnectionsMessage},
      {"ConnectionsSearch", &ConnectionsSearch},
      {"ConnectionsTerminate", &ConnectionsTerminate},
      {"EMailListsAction", &EMailListsAction},
      {"EMailListsInit", &EMailListsInit},
      {"EMailListsSend", &EMailListsSend},
      {"ErrorLogInit", &ErrorLogInit},
      {"EventLogInit", &EventLogInit},
      {"HouseAction", &HouseAction},
      {"LanguageCopy", &LanguageCopy},
      {"LanguageDelete", &LanguageDelete},
      {"LanguageEdit", &LanguageEdit},
      {"LanguageInit", &LanguageInit},
      {"LobbyMessage", &LobbyMessage},
      {"RingGamesAction", &RingGamesAction},
      {"RingGamesDelete", &RingGamesDelete},
      {"RingGamesEdit", &RingGamesEdit},
      {"RingGamesEditRequest", &RingGamesEditRequest},
      {"RingGamesGrid", &RingGamesGrid},
      {"RingGamesInit", &RingGamesInit},
      {"RingGamesMessage", &RingGamesMessage},
      {"RingGamesUnregister", &RingGamesUnregister},
      {"RingGamesUnseat", &RingGamesUnseat},
      {"RingGamesView", &RingGamesView},
      {"ServerInfo", &ServerInfo},
      {"ServerStart", &ServerStart},
      {"ServerStop", &ServerStop},
      {"StatusUpdate", &StatusUpdate},
      {"SystemBrowseDownload", &SystemBrowseDownload},
      {"SystemEditRequest", &SystemEditRequest},
      {"SystemInit", &SystemInit},
      {"TournamentsAction", &TournamentsAction},
      {"TournamentsDelete", &TournamentsDelete},
      {"TournamentsEdit", &TournamentsEdit},
      {"TournamentsEditRequest", &TournamentsEditRequest},
      {"TournamentsGrid", &TournamentsGrid},
      {"TournamentsInit", &TournamentsInit},
      {"TournamentsMessage", &TournamentsMessage},
      {"TournamentsPick", &TournamentsPick},
      {"TournamentsRegister", &TournamentsRegister},
      {"TournamentsRemoveNoShows", &TournamentsRemoveNoShows},
      {"TournamentsUnregister", &TournamentsUnregister},
      {"TournamentsView", &TournamentsView},
      {"VacuumDatabases", &VacuumDatabases},
  };
  // The view is copied into a string of exactly its length, so Name need not end in a null
  // character.
  auto it = table.find(std::string(Name));
  // A missing name leaves the iterator at end(), which must not be read, hence the test first.
  // "accountsgrid" gives AccountsGrid's address, while "AccountsExport" has no entry and gives
  // nullptr, which the caller has to test before calling. The result points to a plain function,
  // so nobody owns or frees it.
  return it == table.end() ? nullptr : it->second;
}
