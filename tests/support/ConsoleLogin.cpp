/*
 * Plays the browser's side of the console login as JSON text over a WebSocket client. ConsoleLogin
 * first gets a session ID and salt through ConsoleSalt, then sends the salted hash under that
 * session and waits for the reply. Both build their packets with ConsoleCommand.
 */
#include "support/ConsoleLogin.h"

#include "base/PasswordHash.h"
#include "base/TSHAObject.h"

// Command and session are quoted here, but rest is inserted as it stands, so it must be valid JSON
// members with a leading comma.
std::string ConsoleCommand(const std::string& command, const std::string& session, const std::string& rest) {
  return R"({"Command":)" + JsonQuote(command) + R"(,"SessionID":)" + JsonQuote(session) + rest + "}";
}

std::pair<std::string, std::string> ConsoleSalt(PyWsClients& ws, const std::string& client, const std::string& name,
                                                std::string* answer) {
  ws.Send(client, ConsoleCommand("AdminLoginRequest", "", R"(,"UserName":)" + JsonQuote(name)));
  PyWsAnswer a = ws.Recv(client, "", 20);
  const std::string text = a.Messages.empty() ? std::string() : a.Messages[0];
  if (answer) *answer = text;
  TPacket p = ParseJsonObject(text);
  if (p.Value("Command") != "AdminLoginSalt") return {};
  return {p.Value("SessionID"), p.Value("Salt")};
}

TPacket ConsoleLogin(PyWsClients& ws, const std::string& client, const std::string& password, std::string* next,
                     std::string* session) {
  auto [id, salt] = ConsoleSalt(ws, client);
  if (session) *session = id;
  const std::string nextHash = NewPasswordHash(password);
  if (next) *next = nextHash;
  // The password itself is not sent: the salt is appended to it and the digest of both goes out,
  // so the salt must come from this same session.
  ws.Send(client, ConsoleCommand("AdminLogin", id,
                                 R"(,"UserName":"Administrator","Hash":)" + JsonQuote(Sha256Text(password + salt)) +
                                     R"(,"NextHash":)" + JsonQuote(nextHash)));
  // The login's answer; a status broadcast may come first.
  for (int tries = 0; tries < 5; ++tries) {
    PyWsAnswer a = ws.Recv(client, "", 20);
    for (const std::string& m : a.Messages) {
      TPacket p = ParseJsonObject(m);
      // The first packet that is not a StatusUpdate is taken as the answer, whether it accepts or
      // refuses the login.
      if (p.Value("Command") != "StatusUpdate") return p;
    }
    if (a.Closed) break;
  }
  return TPacket();
}
