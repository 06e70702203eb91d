/*
 * Fits the shared GameGrid template to cash tables and adds two rules of its own: how a series of
 * names is numbered and which stakes a new table proposes. RingGridKind supplies the texts, rights
 * and session state the template asks for, on top of the store operations it inherits. The
 * RingGames functions only forward to RingGrid, so a change of their behaviour belongs in the
 * template or in RingGridKind.
 */
#include "admin/RingGameGrid.h"

#include <algorithm>

#include "admin/Broadcasts.h"
#include "admin/GameGrid.h"
#include "admin/RingGameCommands.h"
#include "admin/RingStoreKind.h"
#include "base/Money.h"
#include "base/UnicodeText.h"
#include "games/RingGameList.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tables/RingGamesDB.h"
#include "tables/TRingGame.h"
#include "tables/TRingSettings.h"

namespace {

// Inheriting RingStoreKind makes the grid work on the same table list and under the same change
// lock as the batch commands.
struct RingGridKind : RingStoreKind {
  static constexpr const char* Fields = "RingFields";
  static constexpr const char* Rights = "ring";
  static constexpr const char* Command = "RingGames";
  static constexpr const char* NewName = "Ring Game #";
  static constexpr const char* Lower = "ring game";
  static constexpr const char* Several = "tables";
  // Columns, Lock and Ok return references into the session, so each console keeps its own layout,
  // mutex and flag.
  static TGridLayout& Columns(TAdminSession& s) { return s.RingColumns; }
  static std::mutex& Lock(TAdminSession& s) { return s.RingCS; }
  static std::atomic<bool>& Ok(TAdminSession& s) { return s.RingGamesOk; }
  static bool CanRead(TAdminSession& s, const std::string& creator) { return s.CanReadRing(creator); }
  static bool CanWrite(TAdminSession& s, const std::string& creator) { return s.CanWriteRing(creator); }
  static constexpr const char* FileType = "RingGameSettings";
  static constexpr const char* InvalidFile = "Invalid ring game import file";
  static constexpr const char* Imported = "Ring Games imported: ";
  static constexpr const char* Plural = "Ring games";
  static constexpr const char* Denied = "Non-creator access denied: ";
  static void Action(TAdminSession& s, const TPacket& p) { RingGamesAction(s, p); }
  static void Propose(Settings& table) { ProposeRoomStakes(table); }
  static void SetView(TAdminSession& s, const std::string& id) { s.SetRingView(id); }
  // Players and waiting list go out as two packets in this order, both under the same game ID.
  static void SendView(TAdminSession& s, Game& game) {
    const std::string id = game.GameID();
    s.SendPacket(BuildRingGamesPlayingPacket(id, game.GetPlayerInfo()));
    s.SendPacket(BuildRingGamesWaitingPacket(id, game.GetWaiting()));
  }
};
using RingGrid = GameGrid<RingGridKind>;

}  // namespace

// Returns the first free name counting up from 1, so gaps are filled: with 01 and 03 taken it
// gives 02. Numbers below ten get a leading zero. The name is not reserved, so a second call
// before the game is listed gives the same one.
std::string NextSeriesName(DXObjectList& List, const std::string& Prefix) {
  for (int n = 1;; ++n) {
    const std::string name = Prefix + (n < 10 ? "0" : "") + std::to_string(n);
    if (!List.IsObject(name)) return name;
  }
}

void ProposeRoomStakes(TRingSettings& table) {
  // Everything but "No" counts as the primary currency, an empty value included.
  const bool primary = !SameText(table.PrimaryCurrency.Value, "No");
  const TMoney starting = (primary ? SysVars::BalanceStarting : SysVars::BalanceStarting2)->cValue();
  if (starting <= TMoney()) return;
  // This comes before the returns below, so the chip can change even where the buy-ins stay.
  if (!starting.HasFraction()) table.SmallestChip.Value = "1";
  const TMoney chip = TextToMoney(table.SmallestChip.Value, TMoney::FromRaw(kMoneyScale / 100));
  // A chip of zero would make the remainder in chips divide by zero. A maximum the starting
  // balance already covers needs no change.
  if (chip <= TMoney() || TextToMoney(table.BuyInMax.Value, TMoney()) <= starting) return;
  // Amounts in whole chips of the table, so that they pass its multiple-of-the-chip checks.
  auto chips = [&](TMoney amount) { return TMoney::FromRaw(amount.Raw() - amount.Raw() % chip.Raw()); };
  // Rounding goes down: a balance of 25 with chip 1 gives a maximum of 25 and a half of 12, not
  // 12.5. A table minimum of 20 would then be lowered to 12.
  const TMoney most = chips(starting), half = chips(starting.ScaledBy(1, 2));
  const TMoney least = std::min(TextToMoney(table.BuyInMin.Value, TMoney()), half);
  // A balance of 1 with chip 1 has a half of 0 and stops here. The three buy-ins are written only
  // after this last test, so they change together or not at all.
  if (least <= TMoney()) return;
  table.BuyInMax.Value = MoneyText(most);
  table.BuyInDef.Value = MoneyText(half);
  table.BuyInMin.Value = MoneyText(least);
}

void RingGamesConfig(TAdminSession& Session, const std::string& FieldsJson) { RingGrid::Config(Session, FieldsJson); }
void RingGamesGrid(TAdminSession& Session, const TPacket& Packet) { RingGrid::Grid(Session, Packet); }
void RingGamesInit(TAdminSession& Session, const TPacket& Packet) { RingGrid::Init(Session, Packet); }
void RingGamesEditRequest(TAdminSession& Session, const TPacket& Packet) { RingGrid::EditRequest(Session, Packet); }
void RingGamesEdit(TAdminSession& Session, const TPacket& Packet) { RingGrid::Edit(Session, Packet); }
void RingGamesEditOk(TAdminSession& Session) { RingGrid::EditOk(Session); }
void RingGamesDelete(TAdminSession& Session, const TPacket& Packet) { RingGrid::Delete(Session, Packet); }
void RingGamesView(TAdminSession& Session, const TPacket& Packet) { RingGrid::View(Session, Packet); }
void RingGamesExport(TAdminSession& Session, const TPacket& Packet) { RingGrid::Export(Session, Packet); }
void RingGamesImport(TAdminSession& Session, const TPacket& Packet) { RingGrid::Import(Session, Packet); }
