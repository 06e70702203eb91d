#include "service/PlayRoom.h"

#include <cctype>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "base/LogSink.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "admin/GameStore.h"
#include "admin/RingStoreKind.h"
#include "admin/TrnyStoreKind.h"
#include "games/RingGameList.h"
#include "games/TournamentList.h"
#include "platform/MachineRoot.h"
#include "platform/ShellFolders.h"
#include "service/PasswordCommand.h"
#include "settings/SysVarEditRules.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

// The settings of the room, in the order they are stored (a starting balance before the chip
// requests that need it).
const std::pair<TSysVar* const*, const char*> kSettings[] = {
    {&SysVars::SiteName, "Cardhall"},       {&SysVars::AutoStart, "Yes"},
    {&SysVars::BalanceStarting, "1000"},    {&SysVars::AllowBalanceResets, "Yes"},
    // A player below the starting balance may ask for it again at once: these are play chips.
    {&SysVars::BalanceReset, "0"},
};

// A setting of the room goes in through the same rule the console's edit uses; a refused one stays
// at its default and the reason is logged.
void StoreSetting(TSysVar* setting, const std::string& value) {
  const std::string refusal = ValidateSysVar(setting, value);
  if (!refusal.empty()) {
    LogError("Play room: " + setting->Key() + " not set: " + refusal);
    return;
  }
  const std::string error = setting->SetsValue(value);
  if (!error.empty()) LogError("Play room: " + error);
}

// A game of the room, made as the console makes one: defaults, the room's values, the property
// table's checks, then the game, its stored row and its place in the list.
template <class K>
bool AddGame(const PlayRoomGame& game, const char* noun) {
  typename K::Settings settings;
  settings.ResetDefaults();
  settings.GameID.Value = game.GameID;
  for (const auto& [name, value] : game.Settings) {
    auto* prop = K::Settings::Find(settings.PropertyList, name);
    if (!prop) {
      LogError(std::string("Play room: ") + noun + " " + game.GameID + " has no setting " + name);
      return false;
    }
    prop->Value = value;
  }
  std::string refusal;
  try {
    refusal = settings.Validate(false);
    if (refusal.empty() && !GameStore<K>::Add(settings, "*System*", refusal) && refusal.empty())
      refusal = "the name is taken";
  } catch (const std::exception& e) {
    refusal = e.what();
  }
  if (refusal.empty()) return true;
  LogError(std::string("Play room: ") + noun + " " + game.GameID + " not added: " + refusal);
  return false;
}

// A word for a POSIX shell: as it is when it holds only plain characters, else in single quotes.
std::string ShellQuoted(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word) {
    const bool safe =
        std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_./-+:=@%,").find(c) != std::string_view::npos;
    plain = plain && safe;
  }
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool PlayRoomWanted() {
  const char* value = std::getenv("CARDHALL_PLAY_ROOM");
  return value && (SameText(value, "yes") || std::string(value) == "1");
}

const std::vector<PlayRoomGame>& PlayRoomTourneys() {
  // A buy-in of a tenth of the new accounts' chips, no fee, whole chips in the prizes.
  static const std::vector<PlayRoomGame> tourneys = {
      {"Sit-and-Go 6-Max",
       {{"Description", "No Limit Hold'em for six: starts when the sixth player registers; buy-in 100, "
                        "1,500 chips each, 5-minute levels, two places paid"},
        {"GameType", "No Limit Hold'em"}, {"Seats", "6"}, {"MaxEntrants", "6"}, {"StartFull", "Yes"},
        {"BuyIn", "100"}, {"EntryFee", "0"}, {"StartingChips", "1500"}, {"LevelDuration", "5"},
        {"PayoutFractions", "No"}}},
  };
  return tourneys;
}

const std::vector<PlayRoomGame>& PlayRoomTables() {
  // Whole chips everywhere (smallest chip 1), no rake: play chips should last.
  static const std::vector<PlayRoomGame> tables = {
      {"Hold'em 6-Max",
       {{"Description", "No Limit Hold'em for six, blinds 1/2"},
        {"GameType", "No Limit Hold'em"}, {"Seats", "6"}, {"SmallestChip", "1"}, {"SmallBlind", "1"},
        {"BigBlind", "2"}, {"BuyInMin", "40"}, {"BuyInMax", "200"}, {"BuyInDef", "100"}}},
      {"Omaha Pot Limit",
       {{"Description", "Pot Limit Omaha, blinds 1/2"},
        {"GameType", "Pot Limit Omaha"}, {"Seats", "6"}, {"SmallestChip", "1"}, {"SmallBlind", "1"},
        {"BigBlind", "2"}, {"BuyInMin", "40"}, {"BuyInMax", "200"}, {"BuyInDef", "100"}}},
      {"Seven Card Stud",
       {{"Description", "Limit Stud 4/8, ante 1, bring-in 2"},
        {"GameType", "Limit Stud"}, {"Seats", "8"}, {"SmallestChip", "1"}, {"SmallBet", "4"}, {"BigBet", "8"},
        {"Ante", "1"}, {"BringIn", "2"}, {"BuyInMin", "80"}, {"BuyInMax", "400"}, {"BuyInDef", "200"}}},
  };
  return tables;
}

int FillPlayRoom() {
  // A System.db that only the API's password command wrote holds no choice of the operator's.
  if (!PlayRoomWanted() || !(SystemDB->Created() || SystemDB->LoadedOnly(PasswordCommandSettings()))) return 0;
  for (const auto& [setting, value] : kSettings) StoreSetting(*setting, value);
  // A RingGames.db or Tournaments.db brought along with an otherwise new data folder keeps its own games.
  int tables = 0, tourneys = 0;
  if (RingGameList->Count() == 0)
    for (const PlayRoomGame& table : PlayRoomTables()) tables += AddGame<RingStoreKind>(table, "table") ? 1 : 0;
  if (TournamentList->Count() == 0)
    for (const PlayRoomGame& trny : PlayRoomTourneys()) tourneys += AddGame<TrnyStoreKind>(trny, "tournament") ? 1 : 0;
  LogEvent("System", "Play room filled: " + IntText(tables) + " cash tables and " + IntText(tourneys) +
                         (tourneys == 1 ? " tournament" : " tournaments") + ", new accounts start with " +
                         SysVars::BalanceStarting->sValue() + " chips");
  return tables + tourneys;
}

std::string PlayerPageLine() {
  using namespace SysVars;
  // The address a browser on this machine reaches: the first listening address, or the loopback
  // one when the server listens on all of them.
  std::string host = Trim(LocalIP->sValue());
  const size_t cut = host.find_first_of(",; \r\n");
  if (cut != std::string::npos) host = host.substr(0, cut);
  const bool all = host.empty() || SameText(host, "All");
  if (all) host = "127.0.0.1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  const std::string site = "http://" + host + ":" + HTTPPort->sValue() + "/";
  std::string line = "the player page is " + site + " (HTTP port " + HTTPPort->sValue() + ", WebSocket port " +
                     WSPort->sValue();
  if (SSL->bValue())
    line += "; https://" + host + ":" + HTTPSPort->sValue() + "/ with secure WebSocket port " + WSSPort->sValue();
  line += all ? "; listening on all addresses)" : ")";
  line += ", the console " + site + AdminPath->sValue();
  if (!GlobalVar->Running()) line += "; the game server is stopped, so the page answers 503 until it starts";
  return line;
}

std::string ConsolePasswordHint() {
  if (SysVars::AdminHash->sValue().find('-') != std::string::npos) return "";
  // The command names the machine root only when the command would not find it by itself.
  const std::string root = platform::MachineRoot();
  std::string command = ShellQuoted(platform::ExecutablePath()) + " --admin-password";
  if (root != platform::DefaultMachineRoot()) command = "CARDHALL_ROOT=" + ShellQuoted(root) + " " + command;
  return "The console stays closed until its Administrator password is set: " + command;
}
