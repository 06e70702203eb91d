/*
 * Fits the general game grid to tournaments. TrnyGridKind supplies the texts, rights, session
 * fields and callbacks, GameGrid does the work with them, and the functions at the end pass the
 * console's commands on to it. ProposeRoomBuyIn adjusts the price in a set of tournament settings
 * to the starting balance.
 */
#include "admin/TournamentGrid.h"

#include "admin/Broadcasts.h"
#include "admin/GameGrid.h"
#include "admin/TournamentCommands.h"
#include "admin/TrnyStoreKind.h"
#include "base/Money.h"
#include "base/UnicodeText.h"
#include "games/TournamentList.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tournaments/TTournament.h"
#include "tournaments/TTrnySettings.h"
#include "tournaments/TournamentsDB.h"

namespace {

// Everything here is looked up at compile time by GameGrid, so the member names and signatures
// must fit what the template uses. Columns, Lock and Ok return references into the session, so the
// grid works on that administrator's own state and not on a copy.
struct TrnyGridKind : TrnyStoreKind {
  static constexpr const char* Fields = "TrnyFields";
  static constexpr const char* Rights = "trny";
  static constexpr const char* Command = "Tournaments";
  static constexpr const char* NewName = "Tournament #";
  static constexpr const char* Lower = "tournament";
  static constexpr const char* Several = "tournament";
  static TGridLayout& Columns(TAdminSession& s) { return s.TrnyColumns; }
  static std::mutex& Lock(TAdminSession& s) { return s.TrnyCS; }
  static std::atomic<bool>& Ok(TAdminSession& s) { return s.TournamentsOk; }
  static bool CanRead(TAdminSession& s, const std::string& creator) { return s.CanReadTrny(creator); }
  static bool CanWrite(TAdminSession& s, const std::string& creator) { return s.CanWriteTrny(creator); }
  static constexpr const char* FileType = "TournamentSettings";
  static constexpr const char* InvalidFile = "Invalid Tournament import file";
  static constexpr const char* Imported = "Tournaments imported: ";
  static constexpr const char* Plural = "Tournaments";
  static constexpr const char* Denied = "Non-Creator access denied: ";
  static void Action(TAdminSession& s, const TPacket& p) { TournamentsAction(s, p); }
  static void Propose(Settings& table) { ProposeRoomBuyIn(table); }
  static void SetView(TAdminSession& s, const std::string& id) { s.SetTrnyView(id); }
  // Sends two packets for one view, the players first and then the waiting list, where each line
  // ends with a line break.
  static void SendView(TAdminSession& s, Game& game) {
    const std::string id = game.GameID();
    std::string waiting;
    for (const std::string& line : game.Waiting()) waiting += line + "\r\n";
    s.SendPacket(BuildTournamentsPlayingPacket(id, game.GetPlayerInfo()));
    s.SendPacket(BuildTournamentsWaitingPacket(id, waiting));
  }
};
using TrnyGrid = GameGrid<TrnyGridKind>;

}  // namespace

void ProposeRoomBuyIn(TTrnySettings& table) {
  const bool primary = !SameText(table.PrimaryCurrency.Value, "No");
  const TMoney starting = (primary ? SysVars::BalanceStarting : SysVars::BalanceStarting2)->cValue();
  const TMoney price = TextToMoney(table.BuyIn.Value, TMoney()) + TextToMoney(table.EntryFee.Value, TMoney());
  // Without a starting balance, or when it covers buy-in and fee together, the settings stay as
  // they are. Starting with 1000, a price of 900 + 100 is kept, while 5000 + 500 becomes a buy-in
  // of 100 with no fee.
  if (starting <= TMoney() || price <= starting) return;
  // A tenth, in whole cents: a new player can pay it and still play a few more.
  TMoney tenth = starting.ScaledBy(1, 10);
  // kMoneyScale / 100 is one cent in raw units, and the remainder below it is cut off. With a
  // scale of 10000, a raw 10550 becomes 10500, which is 1.05.
  tenth = TMoney::FromRaw(tenth.Raw() - tenth.Raw() % (kMoneyScale / 100));
  // A tenth of a very small balance can be cut to zero, which would make the tournament free; the
  // whole starting balance is then the buy-in.
  table.BuyIn.Value = MoneyText(tenth > TMoney() ? tenth : starting);
  table.EntryFee.Value = "0";
}

// TrnyGrid is known only inside this file, so these plain functions are the way in for other code.
void TournamentsConfig(TAdminSession& Session, const std::string& FieldsJson) { TrnyGrid::Config(Session, FieldsJson); }
void TournamentsGrid(TAdminSession& Session, const TPacket& Packet) { TrnyGrid::Grid(Session, Packet); }
void TournamentsInit(TAdminSession& Session, const TPacket& Packet) { TrnyGrid::Init(Session, Packet); }
void TournamentsEditRequest(TAdminSession& Session, const TPacket& Packet) { TrnyGrid::EditRequest(Session, Packet); }
void TournamentsEdit(TAdminSession& Session, const TPacket& Packet) { TrnyGrid::Edit(Session, Packet); }
void TournamentsEditOk(TAdminSession& Session) { TrnyGrid::EditOk(Session); }
void TournamentsDelete(TAdminSession& Session, const TPacket& Packet) { TrnyGrid::Delete(Session, Packet); }
void TournamentsView(TAdminSession& Session, const TPacket& Packet) { TrnyGrid::View(Session, Packet); }
void TournamentsExport(TAdminSession& Session, const TPacket& Packet) { TrnyGrid::Export(Session, Packet); }
void TournamentsImport(TAdminSession& Session, const TPacket& Packet) { TrnyGrid::Import(Session, Packet); }
