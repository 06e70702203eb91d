/*
 * Prepares a server run that ends in a table fault: one function writes the files, the other sets
 * the environment and ports, so both belong before the server's start.
 */
#include "support/FaultyTable.h"

#include "support/DbFiles.h"
#include "support/ServerProcess.h"
#include "support/SystemSettingsFile.h"
#include "support/TestNetClient.h"

void PresetFaultyTable(const std::string& dataFolder) {
  PresetSystemSettings(dataFolder, {{"AutoStart", "Yes"}, {"SiteName", "Test room"}});
  // The file name is appended directly, so dataFolder must end with a slash.
  ExecuteSql(dataFolder + "RingGames.db",
             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES('Version','7.00');"
             "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
             "INSERT INTO Games VALUES('Faulty', '{\"GameID\":\"Faulty\",\"AutoStart\":\"Yes\",\"Seats\":\"6\"}');");
}

void ArmTableFault(ServerProcess& server, const std::string& in) {
  server.SetEnv("CARDHALL_TEST_TABLE_FAULT", "Faulty");
  if (!in.empty()) server.SetEnv("CARDHALL_TEST_TABLE_FAULT_IN", in);
  // AddressSanitizer would otherwise take these signals itself; with its handlers off they reach
  // the server's own handling.
  server.SetEnv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_abort=0:detect_leaks=0");
  for (const char* name : {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"})
    server.SetRegistryValue(name, std::to_string(FreeLoopbackPort()));
}
