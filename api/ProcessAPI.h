#pragma once
// The API's front door: the checks every request passes, in their order, then the command's handler
// (api/APICommands.h). Installed by the service as the player site's ProcessAPIHook.
#include <string>
#include <vector>

// params: the request's Name=Value lines; clientIP: the client address (the proxy header's value
// when a trusted proxy sent one); proxyIP: that proxy's address, else empty.
// The reply is given once the command's changes are stored.
void ProcessAPI(const std::vector<std::string>& params, const std::string& clientIP, const std::string& proxyIP,
                std::string& reply);
// The checks and the handler alone: the reply as the handler made it, before its changes are
// stored (ProcessAPI then waits for them; the benchmark compares the two). json: the reply's form.
void RunAPICommand(const std::vector<std::string>& params, const std::string& clientIP, const std::string& proxyIP,
                   std::string& reply, bool& json);
// Whether the password gives the stored APIHash; false while none is stored.
bool CheckAPIPassword(const std::string& password);
// How long a wrong password's answer is held back (tests of the front door shorten it).
void SetAPIPasswordDelay(int milliseconds);
