/*
 * Keeps the start-up settings as an ordered list in memory, backed by text values under one
 * registry key. A fixed table supplies names, labels, help and defaults; Load starts from it and
 * overlays what the registry holds, while Set changes a record and then the registry. The list
 * keeps no key open: each load or write opens it anew, so a failure shows up per call. The data
 * folder sits under the same key but outside the list, and has a function of its own.
 */
#include "manager/SettingList.h"

#include "platform/KeyValueFile.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"

namespace hallkeeper {

const char* const kRegistryKey = "Software\\Quellby\\Drovix 7";

namespace {

struct SettingSpec {
  const char* Name;
  const char* Label;
  const char* Default;
  bool Masked;
  const char* Help;
};

// Row order becomes the record order of the list that Defaults builds. The array size has to match
// the rows: with fewer rows the rest would hold null names, which the std::string comparisons and
// records below can't take.
const SettingSpec kSettings[15] = {
    {"AdminHash", "Administrator password", "", true,
     "Enter a password for user \"Administrator\" to log into the Admin Console. The password is stored as a hash "
     "and thus cannot be viewed again. A blank password disables the Administrator account."},
    {"AdminPath", "Admin path", "admin", false,
     "This path is appended to your site URL to reach the Admin Console. The default is \"admin\". Examples: "
     "http://localhost/admin on this machine, or https://www.yoursite.com/admin on a remote site."},
    {"AdminTimeout", "Admin timeout", "0", false,
     "Maximum minutes that an admin session can remain idle before getting disconnected. A value of 0 (the default) "
     "disables this feature."},
    {"AdminWhitelist", "Admin whitelist", "", false,
     "Specify a list of IP addresses and domains (one per line) that can access the admin console. Leave blank to "
     "allow all. Localhost IPs 127.0.0.1 and 0:0:0:0:0:0:0:1 are automatically whitelisted. You may include "
     "asterisks as octet/hextet wildcards in IPv4/IPv6 addresses (examples: 192.168.1.*, "
     "1234:1234:1234:1234:1234:1234:1234:*)."},
    {"HTTPPort", "HTTP port", "80", false,
     "This is the access port for both the player client and the admin console. The default value is 80, the default "
     "port for http connections. A web server running on the same machine forces you to choose another port, and a "
     "port other than 80 must be appended to your site URL (examples: http://www.yoursite.com:8888/ and "
     "http://localhost:8888/admin)."},
    {"WSPort", "WS port", "8080", false,
     "This is the websocket port that the player client and the admin console will use for two-way communication "
     "with the server module. The default value is 8080."},
    {"SSL", "Enable SSL", "No", false,
     "Select \"Yes\" if you have a domain name for your site and an SSL certificate for that domain name. An SSL "
     "certificate allows for an encrypted connected to your site when the URL begins with https:// (instead of "
     "http://)."},
    {"SSLKey", "SSL key file", "", false,
     "This is the full path to the SSL key file that was used to create your SSL cert. Leave blank if SSL is not "
     "enabled."},
    {"SSLPassword", "SSL password", "", true,
     "This is the password to your SSL key file. Leave blank if the key file is not encrypted or if SSL is not "
     "enabled."},
    {"SSLCert", "SSL cert file", "", false,
     "This is the full path to the SSL certification file for your site that was provided by Certificate Authority "
     "(CA). Leave blank if SSL is not enabled."},
    {"SSLRoot", "SSL root file", "", false,
     "This is full path to the root certificate file that belongs to the Certificate Authority (CA) that created your "
     "certificate. Leave blank if SSL is not enabled."},
    {"SSLRedirect", "SSL redirect", "No", false,
     "Select \"Yes\" to automatically redirect all http connection attempts on your HTTP port to the SSL-encrypted "
     "connection on your HTTPS port. This setting is ignored if SSL is not enabled or when the connection is made to "
     "your raw IP address instead of your domain name."},
    {"HTTPSPort", "HTTPS port", "443", false,
     "This is the access port for SSL-encrypted connections to your site (players and admins). The default value is "
     "443 which is the default port for https connections. This setting is ignored if SSL is not enabled."},
    {"WSSPort", "WSS port", "8443", false,
     "This is the websocket port that the player client and the admin console will use for two-way communication "
     "with the server module when SSL is enabled. The default value is 8443."},
    {"LocalIP", "Local IP address", "All", false,
     "This is a list of local IP addresses that the server will bind to. Typically you should use the default "
     "\"All\" value which automatically binds the server to all addresses it sees (which can change often when "
     "behind a router) plus localhost on 127.0.0.1."},
};

bool OpenKey(platform::RegistryKey& key) {
  return key.Open(platform::RegistryHive::LocalMachine, kRegistryKey, true);
}

}  // namespace

std::string DefaultValue(const std::string& name) {
  // Ports below 1024 usually need privileges on Unix-like systems, hence the higher numbers for
  // HTTP and HTTPS here. The WS and WSS defaults are above that already and come from the table.
  if (!platform::IsSystemRoot()) {
    // The server's own defaults in a root that runs without privileges (service/ServiceShell).
    if (name == "HTTPPort") return "8000";
    if (name == "HTTPSPort") return "4443";
    if (name == "LocalIP") return "127.0.0.1";
  }
  for (const SettingSpec& s : kSettings)
    if (name == s.Name) return s.Default;
  return {};
}

SettingList SettingList::Defaults() {
  SettingList list;
  // Goes through DefaultValue, not s.Default, so that a root without privileges gets 8000 instead
  // of 80 for HTTPPort.
  for (const SettingSpec& s : kSettings) list.records_.push_back({s.Name, s.Label, DefaultValue(s.Name), s.Masked, s.Help});
  return list;
}

// Resetting to the defaults first keeps values of an earlier load from surviving where the
// registry has none.
bool SettingList::Load() {
  *this = Defaults();
  platform::RegistryKey key;
  if (!OpenKey(key)) return false;
  try {
    // ReadString gives an optional: without a value the record keeps the default set above.
    for (TPropRec& rec : records_)
      if (auto v = key.ReadString(rec.Name)) rec.Value = *v;
  } catch (const platform::KeyValueFileError&) {
    return false;
  }
  return true;
}

bool SettingList::WriteSetting(const std::string& name, const std::string& value) {
  platform::RegistryKey key;
  return OpenKey(key) && key.WriteString(name, value);
}

// Names match exactly, case included. The pointer refers into records_, so reloading the list or
// changing the vector's size invalidates it.
TPropRec* SettingList::Find(const std::string& name) {
  for (TPropRec& rec : records_)
    if (rec.Name == name) return &rec;
  return nullptr;
}

const TPropRec* SettingList::Find(const std::string& name) const {
  // The other overload only reads the records, so the cast lets both share one search without
  // changing a const list.
  return const_cast<SettingList*>(this)->Find(name);
}

std::string SettingList::Value(const std::string& name) const {
  const TPropRec* rec = Find(name);
  return rec ? rec->Value : std::string();
}

bool SettingList::Set(const std::string& name, const std::string& value) {
  TPropRec* rec = Find(name);
  if (!rec) return false;
  // The record changes before the registry does: when the write fails the result is false, but the
  // list already holds the new text. An unknown name returns above and changes neither.
  rec->Value = value;
  return WriteSetting(name, value);
}

std::string LoadDataFolderPath() {
  platform::RegistryKey key;
  if (!OpenKey(key)) return {};
  std::string folder;
  try {
    // A missing value and an empty one are treated alike from here on.
    folder = key.ReadString("DataFolder").value_or("");
  } catch (const platform::KeyValueFileError&) {
    return {};
  }
  if (folder.empty()) {
    folder = platform::CommonDocumentsFolder() + "Quellby/Drovix 7/";
    // Storing the choice lets later calls read it back instead of working it out again.
    key.WriteString("DataFolder", folder);
  }
  // back() needs a non-empty string, which the fallback above ensures. "/srv/data" becomes
  // "/srv/data/".
  if (folder.back() != '/') folder += '/';
  return folder;
}

// With HTTPPort "8000" the host is followed by ":8000"; with "80", the default port of http,
// nothing is added. The HTTPS port plays no part here, even when SSL is on.
std::string AdminConsoleUrl(const SettingList& list) {
  std::string port = list.Value("HTTPPort");
  return "http://localhost" + (port == "80" ? std::string() : ":" + port) + "/" + list.Value("AdminPath");
}

}  // namespace hallkeeper
