#pragma once
// The service shell's start-up and shutdown orders, run in the service thread.
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

#include "base/Clock.h"
#include "service/TManagerSettings.h"
#include "sessions/SendMail.h"

// A failure that ends the service start; its message is what the operator reads.
class EServiceStart : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another server holds the data folder: the start ends at once, with nothing written there.
class EDataFolderInUse : public EServiceStart {
 public:
  using EServiceStart::EServiceStart;
};

// The registry key the server shares with the manager (HKEY_LOCAL_MACHINE).
extern const char* const kRegistryKey;  // "Software\Quellby\Drovix 7"
// The file in the data folder whose exclusive lock the running server holds ("Server.lock").
extern const char* const kDataFolderLockFile;
// The nine subfolders of the data folder, in their creation order.
extern const char* const kDataSubfolders[9];

// MailLock (sessions/SendMail.h) exists from start-up step 2 to shutdown step 5.
// The date (no time) of the last daily expiry; set at start-up, then by the timer thread.
extern std::atomic<TDateTime> LastExpiryDate;

// Echo the log to standard error (set by the foreground run before the start).
extern bool EchoLogToStandardError;

// The service thread's message queue, which it pumps once the start is done; the pipe server's
// events run there. Set by the service run around the start and the stop.
namespace platform {
class MessageQueue;
}
extern platform::MessageQueue* ServiceQueue;

// Reads the key into `settings` (writing "ProgramPath", and "DataFolder" when missing), creates the
// data folder (owner-only), takes its lock (EDataFolderInUse when another server holds it), sets
// it and creates its subfolders. Registry values are operator text: a port that
// is not a number from 1 to 65535, a data folder that is not an absolute path or cannot be
// created, and a key that cannot be read throw EServiceStart. Values that are wrong but harmless
// are returned in `warnings`, one line each, for the log once it exists.
void ReadManagerSettings(TManagerSettings& settings, std::string& warnings);

// The data folder when the key names none: the all-users documents folder + "Quellby/Drovix 7/".
std::string DefaultDataFolder();
// A DataFolder value as the server uses it: with a trailing "/"; EServiceStart when it is not an
// absolute path.
std::string CheckedDataFolder(std::string folder);

// The embedded default of each of the 15 values: the Windows-like ones on a real machine (root
// "/"), loopback and unprivileged ports under a per-user or test root.
TManagerSettings DefaultManagerSettings();

// The start-up order. Returns when the service is up; an exception ends the start (whatever was
// started is left for RunShutdown / process end).
void RunStartup(bool allowAutoStart);
// The shutdown order; safe after a start that failed part way.
void RunShutdown();
