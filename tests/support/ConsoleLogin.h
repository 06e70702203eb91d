#pragma once
// The console's login exchange on the real server, for a python3-websockets client of the console
// WebSocket ("/admin"): the salt asked for a name, then the browser's first hashing round and a
// fresh NextHash.
#include <string>
#include <utility>

#include "base/Json.h"
#include "support/PyWsClients.h"

// A console command packet: Command, SessionID, then `rest` (",\"Name\":value..." or empty).
std::string ConsoleCommand(const std::string& command, const std::string& session = "", const std::string& rest = "");
// AdminLoginRequest: the session ID and salt (both empty when refused); *answer gets the reply's text.
std::pair<std::string, std::string> ConsoleSalt(PyWsClients& ws, const std::string& client,
                                                const std::string& name = "administrator",
                                                std::string* answer = nullptr);
// A whole login with the password: the reply packet (after any status broadcast), empty when none
// came; the NextHash sent in *next and the session ID in *session.
TPacket ConsoleLogin(PyWsClients& ws, const std::string& client, const std::string& password,
                     std::string* next = nullptr, std::string* session = nullptr);
