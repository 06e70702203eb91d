#pragma once
// `cardhall --admin-password` and `cardhall --api-password`: the operator sets the console's or the
// remote API's password from a shell, on a machine without a desktop for the manager. The password
// is read from standard input (asked twice on a terminal, one line from a pipe), an empty one is
// refused, and its salted hash goes where the server reads it, in the machine root the server
// would use (CARDHALL_ROOT or the default):
//   - the console: the value "AdminHash" of the manager's registry key, as the manager stores it;
//     a running server takes it at the next console login, a stopped one at its start;
//   - the API: the settings APIHash and EnableAPI ("Yes") in the data folder's System.db; a
//     running server takes them at its next API request.
#include <string>
#include <vector>

enum class PasswordKind { Console, API };

// The whole command; returns the exit code (0 stored, 1 refused or failed).
int RunPasswordCommand(PasswordKind kind);

// The settings the API's command writes into System.db. A System.db holding no other rows counts
// as new for the play room of a first run (tools/run), which fills only a data folder nobody chose
// settings for.
const std::vector<std::string>& PasswordCommandSettings();
