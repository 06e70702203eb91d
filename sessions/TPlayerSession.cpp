#include "sessions/TPlayerSession.h"

#include <atomic>
#include <unordered_map>

#include "base/LogSink.h"
#include "base/NetHelpers.h"
#include "base/Random.h"
#include "base/TGUIUpdate.h"
#include "base/TSHAObject.h"
#include "base/TextHelpers.h"
#include "games/RingGameBase.h"
#include "games/RingGameList.h"
#include "games/TournamentBase.h"
#include "games/TournamentList.h"
#include "net/TConnectData.h"
#include "net/WebSocketFrames.h"
#include "platform/NetError.h"
#include "sessions/AccountHandlers.h"
#include "sessions/BalanceHandlers.h"
#include "sessions/PacketCatalogue.h"
#include "sessions/PlayerTransport.h"
#include "sessions/TableViewerIndex.h"
#include "sessions/TablePackets.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

DXObjectList* PlayerSessions = nullptr;
static DXGlobalList playerSessionsOwner(PlayerSessions);

namespace {

std::atomic<TPlayerSession::TTickSource> tickSource{nullptr};

uint32_t Tick() {
  TPlayerSession::TTickSource source = tickSource.load();
  return source ? source() : TickCount32();
}

void RefNotice(const std::string& id) {
  if (SessionUpdates) SessionUpdates->QueueAdd("Ref", id);
}

using Handler = void (TPlayerSession::*)(const TPacket&);

// "Process" + Response, letter case ignored. Handlers of later parts join as rows.
const std::unordered_map<std::string, Handler, TextHash, TextEqual>& HandlerTable() {
  static const std::unordered_map<std::string, Handler, TextHash, TextEqual> table = {
      {"Session", &TPlayerSession::ProcessSession},
      {"Reconnect", &TPlayerSession::ProcessReconnect},
      {"Pong", &TPlayerSession::ProcessPong},
      {"NewAccount", &TPlayerSession::ProcessNewAccount},
      {"ChangeAccount", &TPlayerSession::ProcessChangeAccount},
      {"ResendValCode", &TPlayerSession::ProcessResendValCode},
      {"ResetPassword", &TPlayerSession::ProcessResetPassword},
      {"Permissions", &TPlayerSession::ProcessPermissions},
      {"Tickets", &TPlayerSession::ProcessTickets},
      {"PlayerNote", &TPlayerSession::ProcessPlayerNote},
      {"PlayerSettings", &TPlayerSession::ProcessPlayerSettings},
      {"PlayerSearch", &TPlayerSession::ProcessPlayerSearch},
      {"Balance", &TPlayerSession::ProcessBalance},
      {"BalanceReset", &TPlayerSession::ProcessBalanceReset},
      {"Transfer", &TPlayerSession::ProcessTransfer},
      {"Transactions", &TPlayerSession::ProcessTransactions},
  };
  return table;
}

}  // namespace

void TPlayerSession::SetTickSource(TTickSource source) { tickSource.store(source); }

TPlayerSession::TPlayerSession(platform::NetConnection* C, const std::string& ID, const std::string& IP,
                               const std::string& ProxyIP)
    : FConnection(C), FID(ID), FIP(IP), FProxyIP(ProxyIP) {
  FCreated = Now();
  FLastAction = FCreated;
  FPing = Tick();
  FReconKey = RandomHex(10);
  FStatus = "Ok";
}

TPlayerSession::~TPlayerSession() {
  for (const std::string& key : FOpen) TableViewers().Remove(key, {FID, this});
  // A session that ends while its connection lives ends the connection too (its own thread
  // closes the socket).
  if (FDisconnected == 0 && FConnection) FConnection->Shutdown();
}

#define SESSION_GETTER(Type, Name)         \
  Type TPlayerSession::Name() {            \
    TReadGuard guard(Lock);                \
    return F##Name;                        \
  }
#define SESSION_PROPERTY(Type, Name)              \
  SESSION_GETTER(Type, Name)                      \
  void TPlayerSession::Set##Name(Type v) {        \
    TWriteGuard guard(Lock);                      \
    F##Name = v;                                  \
  }
#define SESSION_TEXT_PROPERTY(Name)                          \
  SESSION_GETTER(std::string, Name)                          \
  void TPlayerSession::Set##Name(const std::string& v) {     \
    TWriteGuard guard(Lock);                                 \
    F##Name = v;                                             \
  }

SESSION_PROPERTY(platform::NetConnection*, Connection)
SESSION_GETTER(TDateTime, Created)
SESSION_TEXT_PROPERTY(CurrentRingGame)
SESSION_TEXT_PROPERTY(CurrentTournament)
SESSION_TEXT_PROPERTY(CurrentSitNGo)
SESSION_PROPERTY(TDateTime, Disconnected)
SESSION_GETTER(std::string, IP)
SESSION_PROPERTY(int, Language)
SESSION_PROPERTY(TDateTime, LastAction)
SESSION_PROPERTY(int64_t, LastPNum)
SESSION_TEXT_PROPERTY(Location)
SESSION_PROPERTY(TDateTime, LoggedIn)
SESSION_PROPERTY(TDateTime, LoginsRefresh)
SESSION_PROPERTY(int, LogStage)
SESSION_PROPERTY(int64_t, PacketsIn)
SESSION_PROPERTY(int64_t, PacketsOut)
SESSION_TEXT_PROPERTY(PC)
SESSION_TEXT_PROPERTY(Player)
SESSION_TEXT_PROPERTY(PlayerKey)
SESSION_GETTER(std::string, ProxyIP)
SESSION_TEXT_PROPERTY(RealName)
SESSION_PROPERTY(platform::NetConnection*, Reconnection)
SESSION_TEXT_PROPERTY(ReconKey)
SESSION_TEXT_PROPERTY(Seed)
SESSION_TEXT_PROPERTY(Status)

std::string TPlayerSession::ID() { return FID; }

std::string TPlayerSession::EndLogin() {
  TWriteGuard guard(Lock);
  std::string player = std::move(FPlayer);
  FPlayer.clear();
  FLogStage = 0;
  return player;
}

void TPlayerSession::ReleaseConnection(platform::NetConnection* C) {
  TWriteGuard guard(Lock);
  if (FConnection == C) FConnection = nullptr;
  if (FReconnection == C) FReconnection = nullptr;
}

// ---------------------------------------------------------------- lists

void TPlayerSession::OpenTable(const std::string& Table, const std::string& Type) {
  TWriteGuard guard(Lock);
  if (FOpen.insert(Type + Table).second) TableViewers().Add(Type + Table, {FID, this});
}

void TPlayerSession::CloseTable(const std::string& Table, const std::string& Type) {
  TWriteGuard guard(Lock);
  auto it = FOpen.find(Type + Table);
  if (it == FOpen.end()) return;
  // The index holds the key as this session first wrote it.
  TableViewers().Remove(*it, {FID, this});
  FOpen.erase(it);
}

bool TPlayerSession::IsTableOpen(const std::string& Table, const std::string& Type) {
  TReadGuard guard(Lock);
  // Every table packet asks every session: most watch nothing.
  if (FOpen.empty()) return false;
  return FOpen.count(Type + Table) > 0;
}

void TPlayerSession::AddSitting(const std::string& Table, const std::string& Type) {
  TWriteGuard guard(Lock);
  FSitting.insert(Type + Table);
}

void TPlayerSession::AddWaiting(const std::string& Table, const std::string& Type) {
  TWriteGuard guard(Lock);
  FWaiting.insert(Type + Table);
}

void TPlayerSession::RemoveSitting(const std::string& Table, const std::string& Type) {
  TWriteGuard guard(Lock);
  FSitting.erase(Type + Table);
}

void TPlayerSession::RemoveWaiting(const std::string& Table, const std::string& Type) {
  TWriteGuard guard(Lock);
  FWaiting.erase(Type + Table);
}

std::string TPlayerSession::JsonList(const SortedList& list) {
  return JsonArray(std::vector<std::string>(list.begin(), list.end()), true);
}

std::string TPlayerSession::GetSitting() {
  TReadGuard guard(Lock);
  return JsonList(FSitting);
}

std::string TPlayerSession::GetWaiting() {
  TReadGuard guard(Lock);
  return JsonList(FWaiting);
}

void TPlayerSession::InitSitWait() {
  const std::string player = Player();
  {
    TWriteGuard guard(Lock);
    FSitting.clear();
    FWaiting.clear();
  }
  if (RingGameList) {
    for (const std::string& key : RingGameList->GetKeys()) {
      DXHold<RingGameBase> game(RingGameList->GetKeyObject(key));
      if (!game) continue;
      if (game->WaitPosition(player) > 0) AddWaiting(game->GameID(), "R");
      if (game->PlayerToSeat(player) > 0) AddSitting(game->GameID(), "R");
    }
  }
  if (TournamentList) {
    for (const std::string& key : TournamentList->GetKeys()) {
      DXHold<TournamentBase> tournament(TournamentList->GetKeyObject(key));
      if (!tournament) continue;
      if (tournament->WaitPosition(player) > 0) AddWaiting(tournament->GameID(), "T");
      if (!tournament->SeatedTable(player).empty()) AddSitting(tournament->GameID(), "T");
    }
  }
}

void TPlayerSession::LoadTable(const std::string& Table, const std::string& Type, const std::string& Game,
                               const std::string& Limit, const std::string& Mix, const std::string& Graphic,
                               const std::string& OnColor, const std::string& OffColor, bool Beep, bool SnG,
                               bool Straddle, bool Primary, bool CanResign, bool OnBreak, TMoney RebuyFee,
                               TMoney MinChip) {
  OpenTable(Table, Type);
  const int lang = Language();
  const std::string player = Player();
  const std::string onColor = Trim(OnColor).empty() ? SysVars::TableTextColorOn->sValue() : OnColor;
  const std::string offColor = Trim(OffColor).empty() ? SysVars::TableTextColorOff->sValue() : OffColor;
  SendPacket(PacketBuilder("OpenTable")
                 .Text("Table", Table)
                 .Text("Type", Type)
                 .Text("Game", Game)
                 .Text("Limit", Limit)
                 .Text("Mix", Mix)
                 .Text("Graphic", Graphic)
                 .Text("OnColor", onColor)
                 .Text("OffColor", offColor)
                 .YesNo("Beep", Beep)
                 .YesNo("SnG", SnG)
                 .YesNo("Straddle", Straddle)
                 .YesNo("Primary", Primary)
                 .YesNo("CanResign", CanResign)
                 .YesNo("OnBreak", OnBreak)
                 .Money("RebuyFee", RebuyFee)
                 .Money("MinChip", MinChip)
                 .Packet());
  SendPacket(TablePacketLines(Table, Type));
  TPacket info = GetTableInfoPacket(Table, Type, lang);
  if (!info.empty()) {
    info.Add("Target", JsonQuote("Table"));
    SendPacket(info);
  }
  const TTableBanners banners = GetTableBanners(Table, Type, lang);
  SendPacket(PacketBuilder("TableBanners")
                 .Text("Table", Table)
                 .Text("Type", Type)
                 .Text("Left", banners.Left)
                 .Text("Middle", banners.Middle)
                 .Text("Right", banners.Right)
                 .Packet());
  SendPacket(PacketBuilder("TableMessage")
                 .Text("Table", Table)
                 .Text("Type", Type)
                 .Text("Text", GetTableMessageText(player, Table, Type, lang))
                 .Packet());
  std::string hand;
  if (GetTableHandNumber(Table, Type, hand))
    SendPacket(PacketBuilder("TableHeader").Text("Table", Table).Text("Type", Type).Text("Hand", hand).Packet());
  if (Straddle)
    SendPacket(PacketBuilder("Straddle")
                   .Text("Table", Table)
                   .Text("Type", Type)
                   .YesNo("Check", IsPlayerStraddled(player, Table, Type))
                   .Packet());
}

// ---------------------------------------------------------------- queue

void TPlayerSession::QueueAdd(const std::string& Command) {
  bool overflow = false;
  {
    TWriteGuard guard(Lock);
    if (FQueue.size() >= kQueueMax) {
      overflow = !overflowLogged_;
      overflowLogged_ = true;
    } else {
      FQueue.push_back(Command);
      if (FConnection) FConnection->Wake();
    }
  }
  if (overflow)
    LogError("Outgoing queue of session " + FID + " (" + IPWithProxyText(IP(), ProxyIP()) + ") is full: packets dropped");
}

std::string TPlayerSession::QueueNext() {
  TWriteGuard guard(Lock);
  if (FQueue.empty()) return {};
  std::string text = std::move(FQueue.front());
  FQueue.pop_front();
  if (FQueue.empty()) {
    overflowLogged_ = false;
    std::deque<std::string>().swap(FQueue);  // an idle session keeps no queue memory
  }
  return text;
}

void TPlayerSession::QueueClear() {
  TWriteGuard guard(Lock);
  std::deque<std::string>().swap(FQueue);
  overflowLogged_ = false;
}

size_t TPlayerSession::QueueCount() {
  TReadGuard guard(Lock);
  return FQueue.size();
}

bool TPlayerSession::QueueSend(platform::NetConnection& Conn) {
  {
    TReadGuard guard(Lock);
    if (FDisconnected != 0 || FConnection != &Conn) return false;
  }
  std::string text = QueueNext();
  const uint32_t now = Tick();
  if (text.empty() && static_cast<uint32_t>(now - FPing.load()) > kPingMs) {
    static const std::string ping = PacketBuilder("Ping").Json();
    text = ping;
  }
  if (text.empty()) return false;
  FPing.store(now);
  bool ok = WriteFrame(Conn, text);
  if (ConnectData) ConnectData->TickTCP(&Conn);
  {
    TWriteGuard guard(Lock);
    ++FPacketsOut;
  }
  RefNotice(FID);
  return ok;
}

uint32_t TPlayerSession::MsUntilNextSend() {
  if (QueueCount() > 0) return 0;
  const uint32_t idle = static_cast<uint32_t>(Tick() - FPing.load());
  return idle > kPingMs ? 0 : kPingMs - idle + 1;
}

bool TPlayerSession::WriteFrame(platform::NetConnection& Conn, const std::string& Bytes) {
  try {
    Conn.Write(WebSocketFrames::TextFrame(Bytes), WebSocketFrames::kWriteStallMs);
    return true;
  } catch (const platform::NetError&) {
    Conn.Shutdown();
    return false;
  }
}

bool TPlayerSession::SendString(const std::string& Bytes) {
  platform::NetConnection* conn = Connection();
  // Only the connection's own thread writes to it.
  if (!conn || !conn->IsOwnerThread()) return false;
  return WriteFrame(*conn, Bytes);
}

void TPlayerSession::SendPacket(const TPacket& APacket) {
  if (APacket.empty()) return;
  if (Disconnected() != 0) return;
  QueueAdd(APacket.Json());
}

void TPlayerSession::SendPacketJson(const std::string& Json) {
  if (Json.empty()) return;
  if (Disconnected() != 0) return;
  QueueAdd(Json);
}

void TPlayerSession::SendMessage(const std::string& Title, const std::string& Text, const std::string& Table,
                                 const std::string& Type) {
  SendPacket(PacketBuilder("Message").Text("Title", Title).Text("Text", Text).Text("Table", Table).Text("Type", Type).Packet());
}

void TPlayerSession::SendLoginError(const std::string& Error, bool Redirect) {
  SendPacket(PacketBuilder("LoginError").Text("Text", Error).YesNo("Redirect", Redirect).Packet());
}

void TPlayerSession::SendValidation() { SendPacket(PacketBuilder("ValidateAccount").Packet()); }

void TPlayerSession::BadPassword(const std::string& Table, const std::string& Type, bool Local) {
  SendPacket(PacketBuilder("BadPassword").Text("Table", Table).Text("Type", Type).YesNo("Local", Local).Packet());
}

void TPlayerSession::SendKillMessage(const std::string& Msg) {
  platform::NetConnection* conn;
  {
    TWriteGuard guard(Lock);
    conn = FConnection;
    if (FDisconnected != 0 || !conn) return;
    if (!conn->IsOwnerThread()) {
      pendingKill_ = Msg;
      killPending_ = true;
      conn->Wake();
      return;
    }
  }
  DoKill(*conn, Msg);
}

bool TPlayerSession::KillPending() {
  TReadGuard guard(Lock);
  return killPending_;
}

bool TPlayerSession::RunPendingKill(platform::NetConnection& Conn) {
  std::string msg;
  {
    TWriteGuard guard(Lock);
    if (!killPending_ || FConnection != &Conn) return false;
    killPending_ = false;
    msg = std::move(pendingKill_);
  }
  DoKill(Conn, msg);
  return true;
}

void TPlayerSession::DoKill(platform::NetConnection& Conn, const std::string& Msg) {
  WriteFrame(Conn, DisconnectNoticeJson(Msg));
  PlayerSessions->RemoveObject(this);  // the caller's hold keeps the object until it lets go
  CloseAfterPause(Conn, kKillPauseMs);
}

// ---------------------------------------------------------------- dispatch

bool TPlayerSession::ProcessPacket(const TPacket& Packet, platform::NetConnection* Conn) {
  const std::string response = Packet.Value("Response");
  const bool isSession = SameText(response, "Session");
  if (Packet.Value("ID").empty() && !isSession) return false;
  if (Conn != Connection() && !SameText(response, "Reconnect")) return false;
  if (!isSession) {
    const int64_t pnum = TextToInt64(Packet.Value("PNum"), 0);
    bool inSequence;
    {
      TWriteGuard guard(Lock);
      ++FPacketsIn;
      inSequence = pnum > FLastPNum;
      if (inSequence) FLastPNum = pnum;
    }
    if (!inSequence) {
      LogError("Out of sequence packet (" + IntText(pnum) + ") received from " + Player() + ", IP " + IP());
      return false;
    }
  }
  const auto& table = HandlerTable();
  auto it = table.find(response);
  if (it == table.end()) {
    RefNotice(FID);
    return false;
  }
  try {
    (this->*(it->second))(Packet);
  } catch (const platform::NetError&) {
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("ProcessPacket error: ") + e.what() + ", ID=" + FID + ", Response=" + response);
    throw;
  }
  SetLastAction(Now());
  RefNotice(FID);
  return true;
}

// ---------------------------------------------------------------- handlers

void TPlayerSession::ProcessSession(const TPacket& Packet) {
  // Answered once per session: a repeated "Session" must not reset the packet numbers.
  if (LastPNum() != 0) return;
  int lang = TextToInt(Packet.Value("Language"), 0);
  if (!LanguageEnabled(lang)) lang = DefaultLanguage();
  SetLanguage(lang);
  const std::string address = IPWithProxyText(IP(), ProxyIP());
  if (Packet.Value("SitePassword") != SysVars::SitePassword->sValue()) {
    SendKillMessage(LangVars::SitePWIncorrect->Value(lang));
    return;
  }
  const std::string pc = Packet.Value("PC");
  SetPC(pc);
  const std::string version = Packet.Value("Version");
  if (version != kClientVersion) {
    LogError("Connection denied to " + address + " due to client/server version mismatch (" + version + "/" +
             kClientVersion + ")");
    SendKillMessage(LangVars::MessageMismatch->Value(lang));
    return;
  }
  if (Packet.Value("PNum") != "1") {
    LogEvent("Connect", "Connection denied to " + address + " due to invalid packet number");
    // Removed at once: a refused session must not hold one of the MaxSessions places.
    PlayerSessions->RemoveObject(this);
    if (platform::NetConnection* conn = Connection(); conn && conn->IsOwnerThread())
      CloseAfterPause(*conn, kKillPauseMs);
    return;
  }
  {
    TWriteGuard guard(Lock);
    FLastPNum = 1;
    FPacketsIn = 1;
  }
  if (SessionUpdates) SessionUpdates->QueueAdd("Add", FID);
  SendPacket(SessionPacket());
  LogEvent("Connect", "Connection " + FID + " accepted from IP " + address + ", PC " + pc);
}

TPacket TPlayerSession::SessionPacket() {
  const bool secondary = SysVars::SecondaryCurrency->bValue();
  const std::string logo = SysVars::BGLogoFile->sValue();
  const std::string graphic = logo.empty() ? "Default" : SameText(logo, "none") ? "None" : "Yes";
  PacketBuilder b("Session");
  b.Text("ID", FID)
      .Text("Site", SysVars::SiteName->sValue())
      .Text("Email", SysVars::SiteEmail->sValue())
      .Text("Web", SysVars::WebSite->sValue())
      .Hex8("AudioCrc", GlobalVar ? GlobalVar->AudioCheckSum() : 0)
      .Hex8("ImageCrc", GlobalVar ? GlobalVar->ImageCheckSum() : 0)
      .Number("Avatars", GlobalVar ? GlobalVar->AvatarCount() : 0)
      .Text("BackgroundColor", SysVars::ClientColorBackground->sValue())
      .Text("WindowColor", SysVars::ClientColorWindow->sValue())
      .Text("WindowTextColor", SysVars::ClientColorWindowText->sValue())
      .Text("ButtonColor", SysVars::ClientColorButton->sValue())
      .Text("ButtonBorderColor", SysVars::ClientColorButtonBorder->sValue())
      .Text("ButtonTextColor", SysVars::ClientColorButtonText->sValue())
      .Text("ButtonDisabledColor", SysVars::ClientColorButtonDisabled->sValue())
      .Text("ListColor", SysVars::ClientColorList->sValue())
      .Text("ListTextColor", SysVars::ClientColorListText->sValue())
      .Text("ListDisabledColor", SysVars::ClientColorListDisabled->sValue())
      .Text("SeatEmptyOpacity", SysVars::SeatEmptyOpacity->sValue())
      .Text("SeatOpacity", SysVars::SeatOpacity->sValue())
      .YesNo("RealNameEnable", SysVars::RealNameEnable->bValue())
      .YesNo("LocationEnable", SysVars::LocationEnable->bValue())
      .YesNo("GenderEnable", SysVars::GenderEnable->bValue())
      .YesNo("CustomMouseOver", SysVars::ClientCustom1->bValue())
      .YesNo("Lurking", SysVars::AllowLurkers->bValue())
      .YesNo("LobbyChat", SysVars::LobbyChat->bValue())
      .YesNo("NewAccounts", SysVars::AllowNewAccounts->bValue())
      .YesNo("AccountChanges", SysVars::AllowAccountChanges->bValue())
      .YesNo("CanSuspend", SysVars::AllowSuspend->bValue())
      .YesNo("BalanceResets", SysVars::AllowBalanceResets->bValue())
      .YesNo("BalanceResets2", secondary && SysVars::AllowBalanceResets2->bValue())
      .YesNo("ChipTransfers", SysVars::AllowTransfers->bValue())
      .YesNo("ChipTransfers2", secondary && SysVars::AllowTransfers2->bValue())
      .YesNo("PasswordRecovery", SysVars::AllowPasswordRecovery->bValue())
      .YesNo("ValidateEmails", SysVars::ValidateEmails->bValue())
      .Text("ProfileURL", Trim(SysVars::PlayerProfileURL->sValue()))
      .Text("AccountURL", Trim(SysVars::PlayerAccountURL->sValue()))
      .Text("ReconKey", ReconKey())
      .YesNo("TicketsMenu", SysVars::TicketsMenu->bValue())
      .YesNo("PermissionsMenu", SysVars::PermissionsMenu->bValue())
      .Text("PrimaryMask", SysVars::FormatPrimary->sValue())
      .Text("SecondaryMask", SysVars::FormatSecondary->sValue())
      .YesNo("Secondary", secondary)
      .YesNo("RemoveAbout", SysVars::ClientRemoveAbout->bValue())
      .Text("BackgroundGraphic", graphic)
      .Text("BackgroundLink", SysVars::BGLogoLink->sValue())
      .YesNo("BackgroundTile", SysVars::BGLogoTile->bValue());
  return b.Packet();
}

void TPlayerSession::ProcessReconnect(const TPacket& Packet) {
  platform::NetConnection* newConn = Reconnection();
  // Only a connection that asked in this pass can take the session over; a "Reconnect" on the
  // session's own connection has nothing to take.
  if (!newConn || newConn == Connection() || !newConn->IsOwnerThread()) return;
  const std::string player = Player();
  bool valid = Packet.Value("Player") == player && Packet.Value("ReconKey") == ReconKey();
  if (valid && !player.empty()) valid = Packet.Value("PWHash") == Sha256Text(Seed() + FID);
  if (!valid) {
    // Only the asking connection is refused (its pass closes it); the session stays as it is.
    LogError("Invalid reconnect attempt from " + ConnectionAddressText(*newConn));
    WriteFrame(*newConn, DisconnectNoticeJson(LangVars::MessageConnectionError->Value(Language())));
    return;
  }
  {
    // The session's PlayerLock keeps the replaced connection alive until it is shut down here:
    // its disconnect takes the same lock before that connection can end.
    std::lock_guard<std::recursive_mutex> guard(PlayerLock);
    platform::NetConnection* old;
    {
      TWriteGuard lock(Lock);
      old = FConnection;
      FConnection = newConn;
      FReconnection = nullptr;
      FStatus = "Ok";
      FDisconnected = 0;
    }
    BindConnection(*newConn, this);
    QueueClear();
    // The replaced connection ends; its disconnect leaves the session alone.
    if (old && old != newConn) old->Shutdown();
  }
  LogEvent("Connect", (player.empty() ? "IP " + IP() : player) + " reconnects session " + FID);
  RefNotice(FID);
  if (!SysVars::AllowLurkers->bValue() && player.empty()) return;
  SendPacket(PacketBuilder("RefreshTables").Packet());
}

void TPlayerSession::ProcessPong(const TPacket&) {}

// ---------------------------------------------------------------- account and money handlers

void TPlayerSession::ProcessNewAccount(const TPacket& Packet) { HandleNewAccount(*this, Packet); }
void TPlayerSession::ProcessChangeAccount(const TPacket& Packet) { HandleChangeAccount(*this, Packet); }
void TPlayerSession::ProcessResendValCode(const TPacket& Packet) { HandleResendValCode(*this, Packet); }
void TPlayerSession::ProcessResetPassword(const TPacket& Packet) { HandleResetPassword(*this, Packet); }
void TPlayerSession::ProcessPermissions(const TPacket& Packet) { HandlePermissions(*this, Packet); }
void TPlayerSession::ProcessTickets(const TPacket& Packet) { HandleTickets(*this, Packet); }
void TPlayerSession::ProcessPlayerNote(const TPacket& Packet) { HandlePlayerNote(*this, Packet); }
void TPlayerSession::ProcessPlayerSettings(const TPacket& Packet) { HandlePlayerSettings(*this, Packet); }
void TPlayerSession::ProcessPlayerSearch(const TPacket& Packet) { HandlePlayerSearch(*this, Packet); }
void TPlayerSession::ProcessBalance(const TPacket& Packet) { HandleBalance(*this, Packet); }
void TPlayerSession::ProcessBalanceReset(const TPacket& Packet) { HandleBalanceReset(*this, Packet); }
void TPlayerSession::ProcessTransfer(const TPacket& Packet) { HandleTransfer(*this, Packet); }
void TPlayerSession::ProcessTransactions(const TPacket& Packet) { HandleTransactions(*this, Packet); }

std::string TPlayerSession::ClientSettings() {
  TReadGuard guard(Lock);
  return FClientSettings;
}

void TPlayerSession::SetClientSettings(const std::string& v) {
  TWriteGuard guard(Lock);
  FClientSettings = v;
}
