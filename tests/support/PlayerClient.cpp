/*
 * Opens a WebSocket session and logs a player in by salted hash, one request and awaited answer at
 * a time. The session answer supplies the id that Send puts into each later packet, so it must
 * come first.
 */
#include "support/PlayerClient.h"

#include "base/PasswordHash.h"
#include "base/TSHAObject.h"

std::unique_ptr<PlayerClient> PlayerClient::LogIn(uint16_t wsPort, const std::string& player,
                                                  const std::string& password, const std::string& pc) {
  auto c = std::make_unique<PlayerClient>();
  TestHttpResponse r;
  if (!c->ws.Open(wsPort, false, "/", "127.0.0.1", std::string("http://127.0.0.1")) || !c->ws.ReadUpgrade(&r))
    return nullptr;
  c->ws.SendText(R"({"Response":"Session","ID":"","PNum":1,"PC":)" + JsonQuote(pc) +
                 R"(,"Version":"7.33","Language":0,"SitePassword":""})");
  c->id = c->UntilCommand("Session").Value("ID");
  if (c->id.empty()) return nullptr;
  if (player.empty()) return c;
  c->Send("LoginRequest", "\"Player\":" + JsonQuote(player));
  const std::string salt = c->UntilCommand("LoginSalt").Value("Salt");
  // The hash covers the password followed by the salt just received, so it fits this login's salt
  // only.
  c->Send("Login", "\"Player\":" + JsonQuote(player) + ",\"Hash\":" + JsonQuote(Sha256Text(password + salt)) +
                       ",\"NextHash\":" + JsonQuote(NewPasswordHash(password)) + ",\"ValCode\":\"\"");
  if (c->UntilCommand("Login").Value("Status") != "Ok") return nullptr;
  return c;
}

void PlayerClient::Send(const std::string& response, const std::string& fields) {
  // The session packet used number 1, so the first Send carries 2. fields is inserted as it stands
  // and must already be valid JSON members.
  ws.SendText("{\"Response\":\"" + response + "\",\"ID\":\"" + id + "\",\"PNum\":" + std::to_string(++pnum) +
              (fields.empty() ? "" : "," + fields) + "}");
}
