/*
 * Holds one client's session: its identity, login, outgoing queue and the handlers for the packets
 * it receives. ProcessPacket checks the ID and packet number and finds the handler by the
 * response's name; handlers answer through SendPacket, which just queues text, and the
 * connection's own thread writes it out in QueueSend. Shared fields are guarded by Lock, while
 * PlayerLock covers longer steps such as logout and reconnect. A login runs through ProcessLogin
 * and LoginSuccess and ends in EndSessionLogin. A session can move to another connection through
 * ProcessReconnect.
 */
#include "sessions/TPlayerSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>

#include "accounts/TAccountData.h"
#include "accounts/TPlayerData.h"
#include "base/Crc32.h"
#include "base/DateText.h"
#include "base/PasswordHash.h"
#include "base/TStringList2.h"
#include "base/XmlText.h"
#include "crashreport/ThreadNames.h"
#include "log/TCallbackManager.h"
#include "net/TConnectRec.h"
#include "net/TInvalidLogins.h"
#include "sessions/LobbyPackets.h"
#include "sessions/PlayerPackets.h"
#include "sessions/PlayerSite.h"
#include "sessions/SessionSweeps.h"
#include "sessions/SessionWalk.h"
#include "sessions/Suspension.h"
#include "sessions/TLoginsManager.h"
#include "sessions/TableRef.h"
#include "settings/ChatFilter.h"
#include "settings/LangVarList.h"
#include "settings/StructureTexts.h"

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
#include "sessions/TableHandlers.h"
#include "sessions/PlayerTransport.h"
#include "sessions/SessionIndex.h"
#include "sessions/TablePackets.h"
#include "settings/LangVars.h"
#include "settings/LanguageSlots.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

DXObjectList* PlayerSessions = nullptr;
static DXGlobalList playerSessionsOwner(PlayerSessions);

namespace {

// One source for the whole process. Null means the system's tick count; SetTickSource can put
// another clock in its place.
std::atomic<TPlayerSession::TTickSource> tickSource{nullptr};

uint32_t Tick() {
  TPlayerSession::TTickSource source = tickSource.load();
  return source ? source() : TickCount32();
}

using Handler = void (TPlayerSession::*)(const TPacket&);

// "Process" + Response, letter case ignored. Handlers of later parts join as rows.
const std::unordered_map<std::string, Handler, TextHash, TextEqual>& HandlerTable() {
  // Built on the first call and only read afterwards, so lookups need no lock. A response without
  // a row here is not handled: a new Process method takes effect once it is entered.
  static const std::unordered_map<std::string, Handler, TextHash, TextEqual> table = {
      {"Session", &TPlayerSession::ProcessSession},
      {"LoginRequest", &TPlayerSession::ProcessLoginRequest},
      {"Login", &TPlayerSession::ProcessLogin},
      {"Reconnect", &TPlayerSession::ProcessReconnect},
      {"Logout", &TPlayerSession::ProcessLogout},
      {"LogoutRequest", &TPlayerSession::ProcessLogoutRequest},
      {"Logins", &TPlayerSession::ProcessLogins},
      {"Pong", &TPlayerSession::ProcessPong},
      {"OpenTable", &TPlayerSession::ProcessOpenTable},
      {"CloseTable", &TPlayerSession::ProcessCloseTable},
      {"TableInfo", &TPlayerSession::ProcessTableInfo},
      {"TableSelect", &TPlayerSession::ProcessTableSelect},
      {"GameSelected", &TPlayerSession::ProcessGameSelected},
      {"RequestSeat", &TPlayerSession::ProcessRequestSeat},
      {"RSVP", &TPlayerSession::ProcessRSVP},
      {"LeaveSeat", &TPlayerSession::ProcessLeaveSeat},
      {"AddChips", &TPlayerSession::ProcessAddChips},
      {"Button", &TPlayerSession::ProcessButton},
      {"SitOut", &TPlayerSession::ProcessSitOut},
      {"Straddle", &TPlayerSession::ProcessStraddle},
      {"RunItTwice", &TPlayerSession::ProcessRunItTwice},
      {"MixedChoice", &TPlayerSession::ProcessMixedChoice},
      {"Suspend", &TPlayerSession::ProcessSuspend},
      {"RegisterRequest", &TPlayerSession::ProcessRegisterRequest},
      {"Register", &TPlayerSession::ProcessRegister},
      {"RegisterPay", &TPlayerSession::ProcessRegisterPay},
      {"Unregister", &TPlayerSession::ProcessUnregister},
      {"StartNow", &TPlayerSession::ProcessStartNow},
      {"StartCode", &TPlayerSession::ProcessStartCode},
      {"ResignTournament", &TPlayerSession::ProcessResignTournament},
      {"EndBreakRequest", &TPlayerSession::ProcessEndBreakRequest},
      {"ICMChopRequest", &TPlayerSession::ProcessICMChopRequest},
      {"ICMChopSelect", &TPlayerSession::ProcessICMChopSelect},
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
      {"Chat", &TPlayerSession::ProcessChat},
      {"LobbyChat", &TPlayerSession::ProcessLobbyChat},
      {"RingGameLobby", &TPlayerSession::ProcessRingGameLobby},
      {"TournamentLobby", &TPlayerSession::ProcessTournamentLobby},
      {"RefreshLists", &TPlayerSession::ProcessRefreshLists},
      {"FAQ", &TPlayerSession::ProcessFAQ},
      {"News", &TPlayerSession::ProcessNews},
      {"Debug", &TPlayerSession::ProcessDebug},
  };
  return table;
}

// The connection the packet being dispatched on this thread came on (a reconnect binds exactly
// that one).
thread_local platform::NetConnection* t_packetConnection = nullptr;

// Atomic because one thread may set the hooks while others load them; null means that nothing is
// called.
std::atomic<TDirectoryRefreshHook> g_directoryRefresh{nullptr};
std::atomic<TConsoleDebugHook> g_consoleDebug{nullptr};

// Logins take turns between ending an older session of their player and taking the player.
std::mutex& LoginTurns() {
  static std::mutex turns;
  return turns;
}

// A client text as it may appear in a log line: bounded (line breaks are the log's own concern).
std::string LogText(const std::string& text) { return Utf8Left(text, 100); }

// Nothing is kept for later: without a callback manager, or with the event's switch off, the
// record is dropped.
void QueueCallback(TSysVar* eventSwitch, const std::string& record) {
  if (CallbackManager && SysVars::CallbackOn(eventSwitch)) CallbackManager->QueueAdd(record);
}

void SendLobbies(TPlayerSession& session) {
  // The empty name list asks for the full grids, built in the session's own language.
  const int lang = session.Language();
  session.SendPacket(BuildRingGameLobbyPacket(lang, ""));
  session.SendPacket(BuildTournamentLobbyPacket(lang, ""));
}

void SendLoginList(TPlayerSession& session) {
  if (auto logins = LoginsManager()) session.SendPacket(logins->GetLoginList());
}

// Line feeds alone are replaced. A carriage return stays in the text, so a CR LF pair becomes a CR
// followed by the break.
std::string LineFeedsToBreaks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "<br>";
    else
      out += c;
  }
  return out;
}

}  // namespace

// The pointer is loaded once, so it cannot turn null between the test and the call.
void RefreshDirectory() {
  if (TDirectoryRefreshHook hook = g_directoryRefresh.load()) hook();
}

// Goes through the manager while there is one, so that the logout reaches the other players'
// lists. Without a manager it clears the login and the account's flag itself. The result is the
// name that was logged out, or empty when there was no login; callers use it to word the log line
// and to decide whether a logout callback is due.
std::string EndSessionLogin(TPlayerSession& session) {
  if (auto logins = LoginsManager()) return logins->NewLogout(&session);
  std::string player = session.EndLogin();
  if (!player.empty() && AccountList) {
    DXHold<TAccountData> account(AccountList->GetKeyObject(player));
    if (account) account->SetLoggedIn(false);
  }
  return player;
}

void SetSessionHooks(TDirectoryRefreshHook directoryRefresh, TConsoleDebugHook consoleDebug) {
  g_directoryRefresh.store(directoryRefresh);
  g_consoleDebug.store(consoleDebug);
}

namespace {

}  // namespace

void TPlayerSession::SetTickSource(TTickSource source) { tickSource.store(source); }

TPlayerSession::TPlayerSession(platform::NetConnection* C, const std::string& ID, const std::string& IP,
                               const std::string& ProxyIP)
    : FConnection(C), FID(ID), FIP(IP), FProxyIP(ProxyIP) {
  FCreated = Now();
  FLastAction = FCreated;
  // The keep-alive clock starts now, so the first ping falls due after a full kPingMs of silence.
  FPing = Tick();
  // Goes to the client in the Session packet; ProcessReconnect asks for it back before another
  // connection may take the session over.
  FReconKey = RandomHex(10);
  FStatus = "Ok";
  FOrigin = CommandOrigin::Ended();
}

// Both indexes hold entries made with this object's address. They are removed before the object
// goes, or a later lookup would reach freed memory.
TPlayerSession::~TPlayerSession() {
  FOrigin.End();
  for (const std::string& key : FOpen) TableViewers().Remove(key, {FID, this});
  if (!FPlayer.empty()) PlayerLogins().Remove(FPlayer, {FID, this});
  // A session that ends while its connection lives ends the connection too (its own thread
  // closes the socket).
  if (FDisconnected == 0 && FConnection) FConnection->Shutdown();
}

// The getter returns a copy made under the read lock, so the caller can keep it after the session
// changes. Two getters in a row are two separate locks: values that must belong together have to
// be handled under one lock, as EndLogin does with the player and the stage.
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
SESSION_GETTER(std::string, Player)
void TPlayerSession::SetPlayer(const std::string& v) {
  TWriteGuard guard(Lock);
  // Not a plain assignment: FilePlayer also moves the session in the login index and renews its
  // origin.
  FilePlayer(v);
}
SESSION_TEXT_PROPERTY(PlayerKey)
SESSION_GETTER(std::string, ProxyIP)
SESSION_TEXT_PROPERTY(RealName)
SESSION_PROPERTY(platform::NetConnection*, Reconnection)
SESSION_TEXT_PROPERTY(ReconKey)
SESSION_TEXT_PROPERTY(Seed)
SESSION_TEXT_PROPERTY(Status)

std::string TPlayerSession::ID() { return FID; }

// Needs Lock held for writing. Keeps FPlayer and the PlayerLogins index in step: the old name's
// entry is removed before the new one is added, and an empty name has no entry. The comparison is
// exact, so the same name returns at once and keeps its origin, while a different letter case
// counts as a change.
void TPlayerSession::FilePlayer(const std::string& player) {
  if (FPlayer == player) return;
  if (!FPlayer.empty()) PlayerLogins().Remove(FPlayer, {FID, this});
  FPlayer = player;
  if (!FPlayer.empty()) PlayerLogins().Add(FPlayer, {FID, this});
  // Each login its own mark: what the last one queued runs no more.
  FOrigin.End();
  FOrigin = FPlayer.empty() ? CommandOrigin::Ended() : CommandOrigin::Login();
}

// A command takes this copy when it begins and asks Lasts() before it acts, as the chat handlers
// do; a logout in between is then noticed.
CommandOrigin TPlayerSession::Origin() {
  TReadGuard guard(Lock);
  return FOrigin;
}

// Ends the mark but leaves the player's name in place. ProcessLogout calls it first: commands of
// this login stop, while the name is still needed to leave the games.
void TPlayerSession::EndCommands() {
  TReadGuard guard(Lock);
  FOrigin.End();
}

// The returned name tells the caller whether it was the one that ended the login: of two threads
// that come here together, one gets the name and the other an empty text. The index and the origin
// follow through FilePlayer.
std::string TPlayerSession::EndLogin() {
  TWriteGuard guard(Lock);
  std::string player = FPlayer;
  FilePlayer("");
  FLogStage = 0;
  return player;
}

// Clears a pointer just when it still names C. After a takeover FConnection is the new connection,
// and the end of the old one must not detach it.
void TPlayerSession::ReleaseConnection(platform::NetConnection* C) {
  TWriteGuard guard(Lock);
  if (FConnection == C) FConnection = nullptr;
  if (FReconnection == C) FReconnection = nullptr;
}

// ---------------------------------------------------------------- lists

void TPlayerSession::OpenTable(const std::string& Table, const std::string& Type) {
  // The key is the type followed by the name, so a cash game "Main" is "RMain" and a tournament
  // "Main" is "TMain", two separate entries. The index is touched when the set took a new key, so
  // opening a table twice still needs one close.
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

// The order is that of the set, so the same tables give the same text whatever order they were
// joined in.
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

// Rebuilds both sets from the games themselves, for a player who may already hold seats when he
// logs in. The sets are cleared under Lock, but the games are asked without it; AddWaiting and
// AddSitting take the lock for each entry.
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
      // The keys are a list taken earlier, so a game can be gone by the time it is looked up.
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

// Sends what a client needs to draw a table, in a fixed order: the table itself, its state, info,
// banners, message, hand header and straddle mark. The later packets refer to the table by name
// and type, so the one that opens it has to be queued first.
void TPlayerSession::LoadTable(const std::string& Table, const std::string& Type, const std::string& Game,
                               const std::string& Limit, const std::string& Mix, const std::string& Graphic,
                               const std::string& OnColor, const std::string& OffColor, bool Beep, bool SnG,
                               bool Straddle, bool Primary, bool CanResign, bool OnBreak, TMoney RebuyFee,
                               TMoney MinChip) {
  const int lang = Language();
  const std::string player = Player();
  // A colour that is empty or all blanks takes the site's setting; any other is sent as it stands.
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
  // A viewer only from here on, so that none of the table's own packets comes before its
  // "OpenTable", and none is missed between this and the state read below.
  OpenTable(Table, Type);
  SendTableStateTo(*this, Table, Type);
  // Empty when there is no info for the table; the packet is then left out rather than sent blank.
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
  // A table without a hand number sends no header.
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
  // Adds one text and wakes the connection's thread, which does the writing. At kQueueMax entries
  // the new text is dropped and the older ones stay. overflowLogged_ limits the error to one line
  // for each time the queue fills up: it is reset when TakeQueued takes the last entry or
  // QueueClear runs.
  bool overflow = false;
  {
    TWriteGuard guard(Lock);
    if (FQueue.size() >= kQueueMax) {
      overflow = !overflowLogged_;
      overflowLogged_ = true;
    } else {
      FQueue.push_back(Command);
      // Mirrors the length for MsUntilNextSend, which reads it without the lock. Each change of
      // FQueue has to store it again, or the connection would sleep with packets waiting or wake
      // for none.
      queued_.store(FQueue.size(), std::memory_order_relaxed);
      if (FConnection) FConnection->Wake();
    }
  }
  // Logged after Lock is released, since IP() and ProxyIP() take it themselves.
  if (overflow)
    LogError("Outgoing queue of session " + FID + " (" + IPWithProxyText(IP(), ProxyIP()) + ") is full: packets dropped");
}

// Under Lock for writing.
std::string TPlayerSession::TakeQueued() {
  // The empty text stands for an empty queue; QueueSend relies on that to choose between a packet
  // and a ping.
  if (FQueue.empty()) return {};
  std::string text = std::move(FQueue.front());
  FQueue.pop_front();
  if (FQueue.empty()) {
    overflowLogged_ = false;
    std::deque<std::string>().swap(FQueue);  // an idle session keeps no queue memory
  }
  queued_.store(FQueue.size(), std::memory_order_relaxed);
  return text;
}

std::string TPlayerSession::QueueNext() {
  TWriteGuard guard(Lock);
  return TakeQueued();
}

void TPlayerSession::QueueClear() {
  TWriteGuard guard(Lock);
  std::deque<std::string>().swap(FQueue);
  queued_.store(0, std::memory_order_relaxed);
  overflowLogged_ = false;
}

size_t TPlayerSession::QueueCount() {
  TReadGuard guard(Lock);
  return FQueue.size();
}

// Sends at most one packet, or one ping when the queue is empty and the line has been quiet for
// more than kPingMs. False covers three cases: Conn does not hold this session, nothing was due,
// or the write failed. More says whether further packets wait, so the caller can come back at
// once.
bool TPlayerSession::QueueSend(platform::NetConnection& Conn, bool* More) {
  if (More) *More = false;
  // An idle connection's pass comes here once per keep-alive, with every cache line of the
  // session cold: one lock for the whole decision, and the keep-alive frame built once.
  static const std::string pingFrame = WebSocketFrames::TextFrame(PacketBuilder("Ping").Json());
  // The tick is a 32-bit count that wraps. The unsigned difference below stays right across the
  // wrap: from 4294967290 to 10 it is 16.
  const uint32_t now = Tick();
  std::string text;
  {
    TWriteGuard guard(Lock);
    if (FDisconnected != 0 || FConnection != &Conn) return false;
    text = TakeQueued();
    if (text.empty() && static_cast<uint32_t>(now - FPing.load(std::memory_order_relaxed)) <= kPingMs) return false;
    ++FPacketsOut;
    if (More) *More = !FQueue.empty();
  }
  // A packet restarts the keep-alive clock just as a ping does, so a connection with regular
  // traffic gets no pings.
  FPing.store(now, std::memory_order_relaxed);
  const bool ok = text.empty() ? WriteRaw(Conn, pingFrame) : WriteFrame(Conn, text);
  if (ConnectData) ConnectData->TickTCP(&Conn);
  RefNotice();
  return ok;
}

uint32_t TPlayerSession::MsUntilNextSend() {
  // The queue's length without its lock: a packet queued after this look wakes the wait anyway.
  if (queued_.load(std::memory_order_relaxed) > 0) return 0;
  // Matches the test in QueueSend, which pings when the silence is longer than kPingMs, not equal
  // to it: an idle time of exactly kPingMs gives 1 here and one tick more gives 0. Without the
  // added 1 the thread would wake a tick early and find nothing due.
  const uint32_t idle = static_cast<uint32_t>(Tick() - FPing.load(std::memory_order_relaxed));
  return idle > kPingMs ? 0 : kPingMs - idle + 1;
}

void TPlayerSession::RefNotice() {
  if (SessionUpdates) SessionUpdates->QueueRef(FID, refMark_);
}

bool TPlayerSession::WriteFrame(platform::NetConnection& Conn, const std::string& Bytes) {
  return WriteRaw(Conn, WebSocketFrames::TextFrame(Bytes));
}

// A network error of any kind shuts the connection down and gives false; a timeout is logged as
// well. Other exceptions go on to the caller.
bool TPlayerSession::WriteRaw(platform::NetConnection& Conn, std::string_view Frame) {
  try {
    Conn.Write(Frame, WebSocketFrames::kWriteStallMs);
    return true;
  } catch (const platform::NetError& e) {
    // A client that stops reading is dropped without a close frame (it could not read one): the
    // log names it, since from its side the connection just ends.
    if (e.kind() == platform::NetError::Kind::Timeout) {
      // The writer is the connection's own thread, which may read its record's ID.
      const TConnectRec* record = TConnectRec::Of(Conn);
      LogEvent("Connect", "Connection " + (record ? record->ID : std::string()) + " from IP " +
                              (record ? IPWithProxyText(record->IP, record->Proxy) : Conn.PeerIP()) +
                              " dropped: the client read nothing for " +
                              std::to_string(WebSocketFrames::kWriteStallMs / 1000) + " seconds");
    }
    Conn.Shutdown();
    return false;
  }
}

bool TPlayerSession::SendString(const std::string& Bytes) {
  // Writes past the queue, so this text overtakes packets still waiting there.
  platform::NetConnection* conn = Connection();
  // Only the connection's own thread writes to it.
  if (!conn || !conn->IsOwnerThread()) return false;
  return WriteFrame(*conn, Bytes);
}

void TPlayerSession::SendPacket(const TPacket& APacket) {
  if (APacket.empty()) return;
  // Nothing is queued while the session is disconnected. A client that comes back is sent its
  // lists afresh by ProcessReconnect.
  if (Disconnected() != 0) return;
  QueueAdd(APacket.Json());
}

void TPlayerSession::SendPacketJson(const std::string& Json) {
  if (Json.empty()) return;
  if (Disconnected() != 0) return;
  QueueAdd(Json);
}

void TPlayerSession::SendDialogMessage(const std::string& Text, const std::string& Table, const std::string& Type) {
  SendMessage(LangVars::DialogMessage->Value(Language()), Text, Table, Type);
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

// On the connection's own thread the notice is written at once. From another thread the text is
// left for RunPendingKill and the owner is woken, because the owner does the writing. A second
// message before that pass replaces the first. A session that is disconnected or has no connection
// is left as it is.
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
  // Called with Lock released: DoKill writes to the socket and then pauses, and other threads must
  // be able to use the session's fields meanwhile.
  DoKill(*conn, Msg);
}

bool TPlayerSession::KillPending() {
  TReadGuard guard(Lock);
  return killPending_.load();
}

bool TPlayerSession::RunPendingKill(platform::NetConnection& Conn) {
  // Set under Lock before the wake that brings this pass; every other pass finds it clear.
  if (!killPending_.load()) return false;
  std::string msg;
  {
    TWriteGuard guard(Lock);
    // Both conditions are checked again under Lock, since the connection may have been replaced
    // after the first look. The message then stays pending for the connection that now holds the
    // session.
    if (!killPending_ || FConnection != &Conn) return false;
    killPending_ = false;
    msg = std::move(pendingKill_);
  }
  DoKill(Conn, msg);
  return true;
}

void TPlayerSession::DoKill(platform::NetConnection& Conn, const std::string& Msg) {
  // Written straight to the connection, ahead of what is still queued.
  WriteFrame(Conn, DisconnectNoticeJson(Msg));
  PlayerSessions->RemoveObject(this);  // the caller's hold keeps the object until it lets go
  CloseAfterPause(Conn, kKillPauseMs);
}

// ---------------------------------------------------------------- dispatch

bool TPlayerSession::ProcessPacket(const TPacket& Packet, platform::NetConnection* Conn) {
  // False means the packet was refused before a handler ran: no ID, the wrong connection, an old
  // number or an unknown response. True means a handler ran, even if it turned the request down.
  // Exceptions from handlers are passed on; those derived from std::exception are logged first,
  // except network errors.
  const std::string response = Packet.Value("Response");
  const bool isSession = SameText(response, "Session");
  if (Packet.Value("ID").empty() && !isSession) return false;
  // A takeover comes on another connection: nothing of the session is counted or changed until
  // its proof holds (ProcessReconnect), or anybody who knows the ID could change the session.
  const bool takeover = Conn != Connection();
  if (takeover && !SameText(response, "Reconnect")) return false;
  if (!isSession) {
    // Numbers must rise but may skip: after 7 a 9 is accepted, and an 8 that comes later is
    // refused. A missing or unreadable number counts as 0, which is not above a count that has
    // started.
    const int64_t pnum = TextToInt64(Packet.Value("PNum"), 0);
    bool inSequence;
    {
      TWriteGuard guard(Lock);
      inSequence = pnum > FLastPNum;
      if (!takeover) {
        ++FPacketsIn;
        if (inSequence) FLastPNum = pnum;
      }
    }
    if (!inSequence) {
      LogError("Out of sequence packet (" + IntText(pnum) + ") received from " + Player() + ", IP " + IP());
      return false;
    }
  }
  const auto& table = HandlerTable();
  auto it = table.find(response);
  if (it == table.end()) {
    // The packet has already been counted, so the session's display is refreshed although no
    // handler runs.
    RefNotice();
    return false;
  }
  // Puts the earlier value back however the function is left, by return or by exception. Handlers
  // such as ProcessReconnect can then read the packet's connection from the thread variable, and a
  // nested dispatch does not lose the outer one.
  struct PacketConnection {
    platform::NetConnection* saved = t_packetConnection;
    ~PacketConnection() { t_packetConnection = saved; }
  } restore;
  t_packetConnection = Conn;
  try {
    (this->*(it->second))(Packet);
  } catch (const platform::NetError&) {
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("ProcessPacket error: ") + e.what() + ", ID=" + FID + ", Response=" + response);
    throw;
  }
  // A refused takeover leaves the session as it was.
  if (takeover && Connection() != Conn) return true;
  // Reached when the handler returned normally; after an exception the time of the last action
  // stays as it was.
  SetLastAction(Now());
  RefNotice();
  return true;
}

// ---------------------------------------------------------------- session start

void TPlayerSession::ProcessSession(const TPacket& Packet) {
  // Answered once per session: a repeated "Session" must not reset the packet numbers.
  if (LastPNum() != 0) return;
  // Settled before the other checks, because the refusals below are worded in the session's
  // language. An unreadable or disabled number falls back to the default.
  int lang = TextToInt(Packet.Value("Language"), 0);
  if (!LanguageEnabled(lang)) lang = DefaultLanguage();
  SetLanguage(lang);
  const std::string address = IPWithProxyText(IP(), ProxyIP());
  // From here the first check that fails ends the session: site password, blacklist, client
  // version, packet number. FLastPNum is then still 0, and neither the language texts nor the
  // session settings are sent.
  if (Packet.Value("SitePassword") != SysVars::SitePassword->sValue()) {
    SendKillMessage(LangVars::SitePWIncorrect->Value(lang));
    return;
  }
  const std::string pc = Packet.Value("PC");
  SetPC(pc);
  // No player is known yet, so the name is empty and the address and PC decide. ProcessLogin asks
  // again with the name.
  if (IsBlacklisted("", IP(), pc)) {
    LogEvent("Login", "Connection denied to IP " + address + ", PC " + LogText(pc) + " due to blacklisting");
    SendKillMessage(LangVars::AccountBanned->Value(lang));
    return;
  }
  const std::string version = Packet.Value("Version");
  if (version != kClientVersion) {
    LogError("Connection denied to " + address + " due to client/server version mismatch (" + LogText(version) + "/" +
             kClientVersion + ")");
    SendKillMessage(LangVars::MessageMismatch->Value(lang));
    return;
  }
  // Compared as text: "1" passes, while "01" or a missing number does not.
  if (Packet.Value("PNum") != "1") {
    LogEvent("Connect", "Connection denied to " + address + " due to invalid packet number");
    // Removed at once: a refused session must not hold one of the MaxSessions places.
    PlayerSessions->RemoveObject(this);
    if (platform::NetConnection* conn = Connection(); conn && conn->IsOwnerThread())
      CloseAfterPause(*conn, kKillPauseMs);
    return;
  }
  {
    // ProcessPacket leaves a "Session" packet uncounted, so the first number and count are set
    // here. From now on LastPNum is 1, and the test at the top turns a repeated "Session" away.
    TWriteGuard guard(Lock);
    FLastPNum = 1;
    FPacketsIn = 1;
  }
  if (SessionUpdates) SessionUpdates->QueueAdd("Add", FID);
  // The labels of the five custom fields come from the settings. They are copied into the language
  // texts before LanguagePacket is built, or the client would be sent the labels of an earlier
  // setting.
  TLangVar* custom[] = {LangVars::AccountCustom1, LangVars::AccountCustom2, LangVars::AccountCustom3,
                        LangVars::AccountCustom4, LangVars::AccountCustom5};
  TSysVar* fields[] = {SysVars::CustomField1, SysVars::CustomField2, SysVars::CustomField3, SysVars::CustomField4,
                       SysVars::CustomField5};
  for (int i = 0; i < 5; ++i) custom[i]->SetValue(0, Trim(fields[i]->sValue()));
  SendPacket(LanguagePacket());
  SendPacket(SessionPacket());
  if (SysVars::AllowLurkers->bValue()) {
    SendLobbies(*this);
    SendLoginList(*this);
    // The visitor has just been queued the whole list, so he starts at stage 2: the next pass owes
    // him the changes and not the list again.
    SetLogStage(2);
  }
  LogEvent("Connect", "Connection " + FID + " accepted from IP " + address + ", PC " + LogText(pc));
}

// One line for each text that is marked for sending and is no header, as key, equals sign and
// quoted value. The quoting also escapes line breaks inside a text, so that a text cannot split
// into two lines.
TPacket TPlayerSession::LanguagePacket() {
  const int lang = Language();
  std::string lines;
  for (const TLangSection& section : LangSections)
    for (const TLangVar& text : section.Texts)
      if (text.Send() && !text.IsHeader()) lines += text.Key() + "=" + JsonQuote(text.Value(lang)) + "\n";
  return PacketBuilder("Language")
      .Number("Language", lang)
      .Number("Languages", EnabledLanguageCount())
      .Text("FontFamily", GlobalVar ? GlobalVar->FontFamily(lang) : std::string())
      .Lines("Texts", lines)
      .Packet();
}

TPacket TPlayerSession::SessionPacket() {
  // The switch for the second currency also governs the two options that depend on it: while it is
  // off, both are reported as not allowed, whatever their own settings say.
  const bool secondary = SysVars::SecondaryCurrency->bValue();
  const std::string logo = SysVars::BGLogoFile->sValue();
  // An empty setting gives "Default", "none" in any letter case gives "None" and any other text
  // gives "Yes"; the file's name itself is not sent.
  const std::string graphic = logo.empty() ? "Default" : SameText(logo, "none") ? "None" : "Yes";
  // Until GlobalVar exists, the checksums and the avatar count are sent as 0.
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

// ---------------------------------------------------------------- login

void TPlayerSession::ProcessLoginRequest(const TPacket& Packet) {
  // First step of a password login: the client needs the account's salt before it can compute the
  // hash that ProcessLogin checks. The name is client input, so it is escaped before it goes into
  // the refusal.
  const std::string player = Packet.Value("Player");
  DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(player) : nullptr);
  if (!account) {
    Refuse(LangVars::MessageUnknownPlayer->Fill(Language(), {XmlEscape(player)}));
    return;
  }
  const std::string hash = account->PasswordHash();
  // The salt is the part before the first dash: from "ab12-9f" the client gets "ab12". A hash
  // without a dash gives an empty salt.
  const size_t dash = hash.find('-');
  SendPacket(PacketBuilder("LoginSalt").Text("Salt", dash == std::string::npos ? std::string() : hash.substr(0, dash)).Packet());
}

// Runs the checks one after another, and the first that fails refuses the login: blacklist,
// blocked address, unknown account, suspension, key or password, address or PC already in use,
// validation code. Older sessions of the player are ended after the key or password has proved
// right, so a failed attempt cannot throw anybody out.
void TPlayerSession::ProcessLogin(const TPacket& Packet) {
  // The session's own PlayerLock is not taken: ending an older session takes that one's, and two
  // logins of one player at once must not wait on each other.
  const int lang = Language();
  const std::string player = Packet.Value("Player");
  const std::string address = IPWithProxyText(IP(), ProxyIP());
  if (IsBlacklisted(player, IP(), PC())) {
    LogEvent("Login", "Login denied to " + LogText(player) + " due to blacklisting");
    Refuse(LangVars::AccountBanned->Value(lang));
    return;
  }
  // Goes by address, not by player, and is fed by wrongSecret below. It stands before the account
  // lookup, so a blocked address learns nothing about which names exist.
  if (InvalidLogins && InvalidLogins->IsBlocked(IP())) {
    LogEvent("Login", "Login denied to " + LogText(player) + " due to bad password max from IP " + address);
    Refuse(LangVars::MessageMaxLoginAttempts->Value(lang));
    return;
  }
  DXHold<TAccountData> account(AccountList ? AccountList->GetKeyObject(player) : nullptr);
  if (!account) {
    Refuse(LangVars::MessageUnknownPlayer->Fill(lang, {XmlEscape(player)}));
    return;
  }
  const TSuspension suspension = ReadSuspension(account->Suspend(), "Suspend", account->Player());
  // Tested first because an indefinite suspension also sets Suspended, but has no end and no time
  // left to show.
  if (suspension.Indefinite) {
    Refuse(LangVars::AccountSuspended->Value(lang));
    return;
  }
  // With an end 1.5 days ahead, 2160 minutes are left, and the message shows 1 day, 12 hours and 0
  // minutes.
  if (suspension.Suspended) {
    Refuse(LangVars::AccountSuspendedUntil->Fill(lang, {suspension.UntilUTC, IntText(suspension.Days),
                                                        IntText(suspension.Hours), IntText(suspension.Minutes)}));
    return;
  }
  // Trimmed and put in upper case, so that a typed "ab12 " meets a stored "AB12".
  const std::string valCode = UpperCase(Trim(Packet.Value("ValCode")));
  // A wrong key or password counts against the address and the answer waits, so that neither can
  // be guessed quickly.
  auto wrongSecret = [&](bool redirect, const std::string& text) {
    // The address is counted before the refusal is queued. The pause afterwards holds up the
    // thread of this one connection, and is skipped when the handler runs on a thread that does
    // not own it.
    if (InvalidLogins) InvalidLogins->AddIP(IP());
    Refuse(text, redirect);
    if (platform::NetConnection* conn = t_packetConnection; conn && conn->IsOwnerThread())
      std::this_thread::sleep_for(std::chrono::milliseconds(kKillPauseMs));
  };
  // The presence of the name decides, not its value: a packet with an empty SessionKey is still a
  // key login and fails below, rather than falling back to the password.
  const bool keyLogin = Packet.HasName("SessionKey");
  const std::string sessionKey = keyLogin ? Packet.Value("SessionKey") : std::string();
  if (keyLogin) {
    // Only a key given to this account matches: an empty key is never a key.
    const std::string stored = account->SessionKey();
    if (sessionKey.empty() || stored.empty() || sessionKey != stored) {
      wrongSecret(true, LangVars::AccountKeyExpired->Value(lang));
      return;
    }
    account->SetSessionKey("");  // each key logs in once
  } else {
    if (SysVars::RequireSessionKeys->bValue()) {
      Refuse(LangVars::AccountNoKey->Value(lang), true);
      return;
    }
    bool resetCode = false;
    // A code that contains a P is treated as a password reset code. While recovery is allowed,
    // sending it back stands in for the password check below. With recovery switched off the code
    // is removed, and the login needs the password like any other.
    if (account->ValCode().find('P') != std::string::npos) {
      if (SysVars::AllowPasswordRecovery->bValue()) {
        resetCode = valCode == account->ValCode();
      } else {
        account->SetValCode("");
        account->SaveAccount();
      }
    }
    const std::string nextHash = Packet.Value("NextHash");
    // A next hash of another form would be stored and then match no password ever again.
    if (nextHash.empty() || !IsPasswordHashShape(nextHash)) {
      Refuse(LangVars::AccountBadPW->Value(lang));
      return;
    }
    // Either proof is enough: a matching reset code, or a first-round hash that fits the stored
    // one.
    if (!resetCode && !FirstRoundMatchesHash(Packet.Value("Hash"), account->PasswordHash())) {
      wrongSecret(false, LangVars::AccountBadPW->Value(lang));
      return;
    }
    // The client supplies the hash for its next login together with this one, so the stored value
    // is replaced after a successful check. With a reset code this is also how the new password
    // arrives.
    account->SetPasswordHash(nextHash);
    // A reset code is used up once the new hash is in place. Other codes stay for the validation
    // step further down.
    if (account->ValCode().find('P') != std::string::npos) account->SetValCode("");
    account->SaveAccount();
  }
  // The new login wins over an older session of the same player. Logins take turns from here
  // until the session holds its player, so that of two logins at once the later one finds the
  // earlier and ends it, rather than both finding none and both staying logged in.
  std::unique_lock<std::mutex> takeover(LoginTurns());
  const std::string accountName = account->Player();
  // The walk returns holds, so the older sessions are ended after it has finished and not while
  // the session list is being walked.
  for (DXHold<TPlayerSession>& other :
       OpenSessionsWhere([&](TPlayerSession& s) { return &s != this && SameText(s.Player(), accountName); }))
    EndOtherSession(*other);
  // Has to follow the loop above. A player who returns from the same address or PC would otherwise
  // be refused because of his own older session, which by now has no player any more.
  if (!SysVars::AllowDupeIPs->bValue() && IsDupeIP()) {
    Refuse(LangVars::AccountDupeIP->Value(lang));
    return;
  }
  if (!SysVars::AllowDupePCs->bValue() && IsDupePC()) {
    Refuse(LangVars::AccountDupePC->Value(lang));
    return;
  }
  // With ValidateEmails on, the right code must come with the login, and a missing or wrong one
  // refuses it with the code kept. With it off, a leftover code is cleared without being asked
  // for.
  if (const std::string code = account->ValCode(); !code.empty()) {
    if (SysVars::ValidateEmails->bValue()) {
      if (valCode.empty()) {
        Refuse(LangVars::AccountNoVal->Value(lang));
        return;
      }
      if (valCode != code) {
        Refuse(LangVars::AccountBadVal->Value(lang));
        return;
      }
    }
    account->SetValCode("");
    account->SaveAccount();
  }
  // The lock is handed over so that LoginSuccess can release it as soon as the session holds its
  // player, before the account, packet and log work.
  LoginSuccess(*account, keyLogin ? sessionKey : std::string(), takeover);
}

// Ends another session in favour of this login. Holding the other's PlayerLock keeps its own
// logout or reconnect from running at the same time. The steps follow those of ProcessLogout,
// except that the player's seats and registrations are left alone, as the new login takes them up
// again.
void TPlayerSession::EndOtherSession(TPlayerSession& Other) {
  std::lock_guard<std::recursive_mutex> guard(Other.PlayerLock);
  const std::string id = Other.ID();
  if (SessionUpdates) SessionUpdates->QueueAdd("Del", id);
  const std::string player = EndSessionLogin(Other);
  LogEvent("Logout", (player.empty() ? "IP " + Other.IP() : player) + " logged out session " + id + ", PC " +
                         LogText(Other.PC()));
  RefreshDirectory();
  if (!player.empty())
    QueueCallback(SysVars::CallbackLogout, CallbackRecord("Logout", {{"Player", player}}));
  PlayerSessions->RemoveObject(&Other);
  // FConnection is used under the other's Lock because ReleaseConnection may clear it on that
  // connection's thread.
  TReadGuard lock(Other.Lock);
  if (Other.FDisconnected == 0 && Other.FConnection) Other.FConnection->Shutdown();
}

// Enters the login into the session and the account, then queues what a freshly logged-in client
// needs. Takeover must be held on entry; it is released once FilePlayer has made the player
// findable for the next login's search.
void TPlayerSession::LoginSuccess(TAccountData& Account, const std::string& SessionKey,
                                  std::unique_lock<std::mutex>& Takeover) {
  // A session that logs in again as someone else first ends the login it had, so the logged-in
  // list and the old account's flag stay true.
  if (const std::string had = Player(); !had.empty() && !SameText(had, Account.Player())) EndSessionLogin(*this);
  // Read before SetLastLogin overwrites it: the news test at the end compares the news date with
  // the login before this one.
  const std::string previousLogin = Account.LastLogin();
  const TDateTime now = Now();
  const std::string player = Account.Player();
  {
    // One write lock for the whole group, so that no other thread sees the new player together
    // with the old seed or login time.
    TWriteGuard guard(Lock);
    FRealName = Account.RealName();
    FLocation = Account.Location();
    // ProcessReconnect hashes the seed with the session's ID as proof. It is the session key for a
    // key login and the password hash just stored otherwise; the client sent either one itself, so
    // it need not be sent back.
    FSeed = SessionKey.empty() ? Account.PasswordHash() : SessionKey;
    FLoggedIn = now;
    FPlayerKey = RandomHex(10);
    FilePlayer(player);
  }
  Takeover.unlock();
  RefNotice();
  const std::string stamp = DateTimeText(16, now);
  Account.SetLastLogin(stamp);
  // An empty field and the zero date both mean that the account has not logged in before; a real
  // first date is kept.
  if (const std::string first = Account.FirstLogin(); first.empty() || first == "0000-00-00 00:00")
    Account.SetFirstLogin(stamp);
  Account.IncLogins();
  Account.SetLoggedIn(true);
  // The CRC tells the client when its cached copy of the avatar is stale; a file that cannot be
  // read has none.
  std::string avatarBytes, mime;
  const std::string avatarName = Trim(Account.AvatarFile());
  const bool avatarFile = !avatarName.empty();
  // AvatarFile still says yes when the file cannot be read; the CRC is then 0.
  const bool avatarRead = avatarFile && ReadAvatarFile(AvatarFolder(), avatarName, avatarBytes, mime);
  PacketBuilder login("Login");
  login.Text("Player", player)
      .Text("PlayerKey", PlayerKey())
      .Number("Avatar", Account.Avatar())
      .YesNo("AvatarFile", avatarFile)
      .Hex8("AvatarCrc", avatarRead ? Crc32(avatarBytes) : 0)
      .Text("Permissions", Account.Permissions())
      .Text("Email", Account.Email());
  if (SysVars::GenderEnable->bValue()) login.Text("Gender", Account.Gender());
  if (SysVars::LocationEnable->bValue()) login.Text("Location", Account.Location());
  if (SysVars::RealNameEnable->bValue()) login.Text("RealName", Account.RealName());
  // The three arrays run in step: a custom value is added to the packet just when its field has a
  // label in the settings.
  TSysVar* fields[] = {SysVars::CustomField1, SysVars::CustomField2, SysVars::CustomField3, SysVars::CustomField4,
                       SysVars::CustomField5};
  const std::string values[] = {Account.Custom1(), Account.Custom2(), Account.Custom3(), Account.Custom4(),
                                Account.Custom5()};
  static const char* const names[] = {"Custom1", "Custom2", "Custom3", "Custom4", "Custom5"};
  for (int i = 0; i < 5; ++i)
    if (!Trim(fields[i]->sValue()).empty()) login.Text(names[i], values[i]);
  Account.SaveAccount();
  if (AccountUpdates) AccountUpdates->QueueAdd("Ref", player);
  SendPacket(login.Packet());

  std::string settings = PlayerData ? PlayerData->GetSettings(player) : std::string("{}");
  // The settings go into the packet as raw JSON. Text that is no object would break the whole
  // packet, so an empty object takes its place.
  if (!IsJsonObject(settings)) settings = "{}";
  {
    TWriteGuard guard(Lock);
    FClientSettings = settings;
  }
  SendPacket(PacketBuilder("PlayerSettings").Raw("Settings", settings).Packet());
  SendPacket(BuildPlayerNotesPacket(player));
  // Fills the sets that the next two packets read. It asks the games by Player(), so it has to
  // come after FilePlayer.
  InitSitWait();
  SendPacket(PacketBuilder("TablesSitting").Raw("Tables", GetSitting()).Packet());
  SendPacket(PacketBuilder("TablesWaiting").Raw("Tables", GetWaiting()).Packet());
  SendLobbies(*this);
  // Sets stage 1 and queues the login: the list of players is not sent here but comes with the
  // manager's next pass.
  if (auto logins = LoginsManager()) logins->NewLogin(this);
  const std::string address = IPWithProxyText(IP(), ProxyIP());
  LogEvent("Login", player + " logged into session " + FID + " from IP " + address + ", PC " + LogText(PC()));
  RefreshDirectory();
  LoadSeated();
  QueueCallback(SysVars::CallbackLogin, CallbackRecord("Login", {{"Player", player}, {"SessionID", FID}}));
  // "No" hides the news and "Yes" shows it at each login. Any other value shows it when its date
  // is later than the previous login; the two are compared as texts, so that works for dates
  // written year first. After an empty last login any non-empty date counts as later.
  const std::string news = SysVars::SiteNews->sValue();
  const std::string show = SysVars::SiteNewsShow->sValue();
  if (!news.empty() && !SameText(show, "No") &&
      (SameText(show, "Yes") || SysVars::SiteNewsDate->sValue() > previousLogin))
    SendPacket(PacketBuilder("News").Text("Text", LineFeedsToBreaks(news)).Packet());
  if (platform::NetConnection* conn = t_packetConnection; conn && conn->IsOwnerThread())
    AssignThreadName(CurrentThreadId(), "WebSocket Player (" + player + " - " + FID + " - " + address + ")");
}

// Loopback and whitelisted addresses are exempt. Otherwise the address is in use when another open
// session has it and a player is logged in there; a visitor's session does not count.
bool TPlayerSession::IsDupeIP() {
  const std::string ip = IP();
  if (IsLoopbackIP(ip)) return false;
  const std::string whitelist = SysVars::DupeIPWhitelist->sValue();
  if (!Trim(whitelist).empty()) {
    std::string lines = whitelist;
    // Entries may stand on lines of their own or be parted by a comma and a blank; the second form
    // is turned into the first.
    for (size_t at; (at = lines.find(", ")) != std::string::npos;) lines.replace(at, 2, "\n");
    TStringList2 entries;
    entries.SetText(lines);
    for (const std::string& entry : entries)
      if (!Trim(entry).empty() && MatchIPWhitelist(ip, Trim(entry), false)) return false;
  }
  // Compared in normalised form, so that two spellings of one address match. Text that cannot be
  // normalised is compared as it stands.
  const std::string mine = NormalizeIP(ip).empty() ? ip : NormalizeIP(ip);
  bool dupe = false;
  // The walk serves its side effect: the lambda returns false throughout, so no holds are
  // collected, and once a match is found the remaining sessions are passed over.
  OpenSessionsWhere([&](TPlayerSession& s) {
    if (&s == this || dupe) return false;
    const std::string other = s.IP();
    if ((NormalizeIP(other).empty() ? other : NormalizeIP(other)) == mine && !s.Player().empty()) dupe = true;
    return false;
  });
  return dupe;
}

// The same walk as in IsDupeIP, but the PC texts are compared exactly and there are no exemptions.
bool TPlayerSession::IsDupePC() {
  const std::string pc = PC();
  bool dupe = false;
  OpenSessionsWhere([&](TPlayerSession& s) {
    if (&s == this || dupe) return false;
    if (s.PC() == pc && !s.Player().empty()) dupe = true;
    return false;
  });
  return dupe;
}

// ---------------------------------------------------------------- reconnect and logout

void TPlayerSession::ProcessReconnect(const TPacket& Packet) {
  // Moves the session to the connection this packet came on. The proof is the player's name and
  // the ReconKey from the Session packet, and with a login also the hash of the seed followed by
  // the session's ID, so the seed itself need not travel. A visitor's session has no seed from a
  // login and is taken over with the first two.
  platform::NetConnection* newConn = t_packetConnection;
  // A "Reconnect" on the session's own connection has nothing to take over.
  if (!newConn || !newConn->IsOwnerThread()) return;
  std::lock_guard<std::recursive_mutex> guard(PlayerLock);
  // Asked again under PlayerLock, since another reconnect may have finished while this one waited.
  if (Connection() == newConn) return;
  const std::string player = Player();
  bool valid = Packet.Value("Player") == player && Packet.Value("ReconKey") == ReconKey();
  if (valid && !player.empty()) valid = Packet.Value("PWHash") == Sha256Text(Seed() + FID);
  // Only the connection this packet came on, offered in this pass, may take the session over.
  if (Reconnection() != newConn) valid = false;
  if (!valid) {
    // Only the asking connection is refused (its pass closes it); the session stays as it is.
    LogError("Invalid reconnect attempt from " + ConnectionAddressText(*newConn));
    WriteFrame(*newConn, DisconnectNoticeJson(LangVars::MessageConnectionError->Value(Language())));
    return;
  }
  {
    // The session's PlayerLock keeps the replaced connection alive until it is shut down here:
    // its disconnect takes the same lock before that connection can end.
    platform::NetConnection* old;
    {
      TWriteGuard lock(Lock);
      old = FConnection;
      FConnection = newConn;
      FReconnection = nullptr;
      FStatus = "Ok";
      FDisconnected = 0;
      // The packet counts from here, as the client's own (the dispatch left the count alone).
      ++FPacketsIn;
      // The number cannot go back: with 12 stored and 15 in this packet it becomes 15, and a
      // packet numbered 13 that arrives later is refused.
      FLastPNum = std::max(FLastPNum, TextToInt64(Packet.Value("PNum"), 0));
    }
    BindConnection(*newConn, this);
    // Texts queued for the old connection are dropped. The lists and the table refresh sent below
    // give the client a fresh start instead.
    QueueClear();
    // The replaced connection ends; its disconnect leaves the session alone.
    if (old && old != newConn) old->Shutdown();
  }
  LogEvent("Connect", (player.empty() ? "IP " + IP() : player) + " reconnects session " + FID);
  RefNotice();
  // A visitor gets his connection back but no lists where lurkers are not allowed.
  if (!SysVars::AllowLurkers->bValue() && player.empty()) return;
  if (auto logins = LoginsManager()) {
    // The client's list is gone with its page state: the whole list, whenever it last had one.
    SetLoginsRefresh(0);
    logins->RefreshLogins(this);
  }
  SendLobbies(*this);
  SendPacket(PacketBuilder("RefreshTables").Packet());
}

void TPlayerSession::ProcessLogout(const TPacket&) {
  std::lock_guard<std::recursive_mutex> guard(PlayerLock);
  EndCommands();
  // The places the logout request listed are left first, while the session still holds its player.
  if (const std::string leaving = Player(); !leaving.empty() && UnregOnLogout) {
    RemoveFromRingGames(leaving);
    UnregisterFromTournaments(leaving, false);
  }
  // Empty for a visitor, who is then logged by his address and causes no callback.
  const std::string player = EndSessionLogin(*this);
  const std::string name = player.empty() ? "IP " + IPWithProxyText(IP(), ProxyIP()) : player;
  if (SessionUpdates) SessionUpdates->QueueAdd("Del", FID);
  LogEvent("Logout", name + " logged out session " + FID + ", PC " + LogText(PC()));
  RefreshDirectory();
  if (!player.empty()) QueueCallback(SysVars::CallbackLogout, CallbackRecord("Logout", {{"Player", player}}));
  PlayerSessions->RemoveObject(this);
  TReadGuard lock(Lock);
  if (FConnection) FConnection->Shutdown();
}

// Changes nothing; it tells the client what a logout would touch. The message is "Ok" when the
// player holds no seat and no waiting place, otherwise a prompt followed by one line for each.
// Tournament seats are named by table, waiting places by the game's ID.
void TPlayerSession::ProcessLogoutRequest(const TPacket&) {
  const std::string player = Player();
  const int lang = Language();
  std::string list;
  if (!player.empty() && RingGameList) {
    for (const std::string& key : RingGameList->GetKeys()) {
      DXHold<RingGameBase> game(RingGameList->GetKeyObject(key));
      if (!game) continue;
      if (game->WaitPosition(player) > 0) list += LangVars::SearchWaiting->Fill(lang, {XmlEscape(game->GameID())}) + "<br>";
      if (game->PlayerToSeat(player) > 0) list += LangVars::SearchSeated->Fill(lang, {XmlEscape(game->GameID())}) + "<br>";
    }
  }
  if (!player.empty() && TournamentList) {
    for (const std::string& key : TournamentList->GetKeys()) {
      DXHold<TournamentBase> t(TournamentList->GetKeyObject(key));
      if (!t) continue;
      if (t->WaitPosition(player) > 0) list += LangVars::SearchWaiting->Fill(lang, {XmlEscape(t->GameID())}) + "<br>";
      if (const std::string table = t->SeatedTable(player); !table.empty())
        list += LangVars::SearchSeated->Fill(lang, {XmlEscape(table)}) + "<br>";
    }
  }
  SendPacket(PacketBuilder("LogoutRequest")
                 .Text("Message", list.empty() ? std::string("Ok") : LangVars::MessageLogout->Value(lang) + "<br><br>" + list)
                 .Packet());
}

void TPlayerSession::ProcessLogins(const TPacket&) {
  // RefreshLogins limits how often the list is sent; a request that comes too soon, or while there
  // is no manager, gets no answer.
  if (auto logins = LoginsManager()) logins->RefreshLogins(this);
}

// Nothing to do here: ProcessPacket counts the packet and renews the last action once this
// returns, which is enough to show that the client is alive.
void TPlayerSession::ProcessPong(const TPacket&) {}

// ---------------------------------------------------------------- table view and seat handlers

void TPlayerSession::ProcessOpenTable(const TPacket& Packet) { HandleOpenTable(*this, Packet); }
// These methods give HandlerTable members to point to; the work is done in free functions that
// take the session as an argument.
void TPlayerSession::ProcessCloseTable(const TPacket& Packet) { HandleCloseTable(*this, Packet); }
void TPlayerSession::ProcessTableInfo(const TPacket& Packet) { HandleTableInfo(*this, Packet); }
void TPlayerSession::ProcessTableSelect(const TPacket& Packet) { HandleTableSelect(*this, Packet); }
void TPlayerSession::ProcessGameSelected(const TPacket& Packet) { HandleGameSelected(*this, Packet); }
void TPlayerSession::ProcessRequestSeat(const TPacket& Packet) { HandleRequestSeat(*this, Packet); }
void TPlayerSession::ProcessRSVP(const TPacket& Packet) { HandleRSVP(*this, Packet); }
void TPlayerSession::ProcessLeaveSeat(const TPacket& Packet) { HandleLeaveSeat(*this, Packet); }
void TPlayerSession::ProcessAddChips(const TPacket& Packet) { HandleAddChips(*this, Packet); }
void TPlayerSession::ProcessButton(const TPacket& Packet) { HandleButton(*this, Packet); }
void TPlayerSession::ProcessSitOut(const TPacket& Packet) { HandleSitOut(*this, Packet); }
void TPlayerSession::ProcessStraddle(const TPacket& Packet) { HandleStraddle(*this, Packet); }
void TPlayerSession::ProcessRunItTwice(const TPacket& Packet) { HandleRunItTwice(*this, Packet); }
void TPlayerSession::ProcessMixedChoice(const TPacket& Packet) { HandleMixedChoice(*this, Packet); }
void TPlayerSession::ProcessSuspend(const TPacket& Packet) { HandleSuspend(*this, Packet); }
void TPlayerSession::ProcessRegisterRequest(const TPacket& Packet) { HandleRegisterRequest(*this, Packet); }
void TPlayerSession::ProcessRegister(const TPacket& Packet) { HandleRegister(*this, Packet); }
void TPlayerSession::ProcessRegisterPay(const TPacket& Packet) { HandleRegisterPay(*this, Packet); }
void TPlayerSession::ProcessUnregister(const TPacket& Packet) { HandleUnregister(*this, Packet); }
void TPlayerSession::ProcessStartNow(const TPacket& Packet) { HandleStartNow(*this, Packet); }
void TPlayerSession::ProcessStartCode(const TPacket& Packet) { HandleStartCode(*this, Packet); }
void TPlayerSession::ProcessResignTournament(const TPacket& Packet) { HandleResignTournament(*this, Packet); }
void TPlayerSession::ProcessEndBreakRequest(const TPacket& Packet) { HandleEndBreakRequest(*this, Packet); }
void TPlayerSession::ProcessICMChopRequest(const TPacket& Packet) { HandleICMChopRequest(*this, Packet); }
void TPlayerSession::ProcessICMChopSelect(const TPacket& Packet) { HandleICMChopSelect(*this, Packet); }
// Called by LoginSuccess after the lobby packets and the lists of sitting and waiting tables are
// queued.
void TPlayerSession::LoadSeated() { LoadSeatedTables(*this); }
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

// Changes the session's copy alone; nothing is stored with the player or sent here.
void TPlayerSession::SetClientSettings(const std::string& v) {
  TWriteGuard guard(Lock);
  FClientSettings = v;
}

// ---------------------------------------------------------------- chat

std::string TPlayerSession::CleanChatText(const std::string& Text) {
  // A line break or a tab parts words as a blank does: it becomes one before the other controls go,
  // so that the words of a line typed in two do not run together (for the readers and the callback).
  std::string spaced = Text;
  for (char& c : spaced)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  // Outer blanks are removed before the cut, so they do not use up kChatMax, and text made of
  // blanks alone ends up empty. The cut comes before the filter and the emoticons: what they
  // insert may make the text longer, but is not cut through the middle.
  std::string text = Utf8Left(Trim(WithoutFormatControls(spaced)), kChatMax);
  text = ApplyChatFilter(text);
  return ApplyEmoticons(text);
}

// Returns the refusal ready to show, or an empty text when the account may chat. The value follows
// the same rules as the login suspension, so an unreadable one counts as indefinite.
std::string TPlayerSession::ChatSuspension(TAccountData& Account) {
  const int lang = Language();
  const TSuspension s = ReadSuspension(Account.Chat(), "Chat", Account.Player());
  if (s.Indefinite) return LangVars::MessageChatDisabled->Value(lang);
  if (s.Suspended)
    return LangVars::MessageChatSuspended->Fill(lang, {s.UntilUTC, IntText(s.Days), IntText(s.Hours), IntText(s.Minutes)});
  return {};
}

// Any of the three settings at 0 or below switches the flood check off, and FloodCheck is then not
// called. Otherwise its false answer is what counts as flooding.
bool TPlayerSession::ChatFloods(TAccountData& Account) {
  if (SysVars::ChatFloodMax->iValue() <= 0 || SysVars::ChatFloodPeriod->iValue() <= 0 ||
      SysVars::ChatFloodPenalty->iValue() <= 0)
    return false;
  return !Account.FloodCheck();
}

// For "R" any seat in the cash game counts. For a tournament the name is split into the tournament
// and a table number, and the player must sit at exactly that table: someone seated at table 2 is
// an observer at table 3.
bool TPlayerSession::IsSeated(const std::string& Table, const std::string& Type) {
  const std::string player = Player();
  if (player.empty()) return false;
  if (Type == "R") {
    RingRef game = OpenRing(Table);
    return game && game->PlayerToSeat(player) > 0;
  }
  std::string tournament;
  int number = 0;
  SplitTourneyTableName(Table, tournament, number);
  if (!TournamentList) return false;
  DXHold<TournamentBase> t(TournamentList->GetKeyObject(tournament));
  // Table numbers run from 1 to the tournament's table count; a number outside that range is
  // answered with false without asking for the seat.
  if (!t || number < 1 || number > t->GetTableCount()) return false;
  return t->IsSeated(player, number) == number;
}

namespace {

// The table's chat permission: of the cash game for "R", of the tournament of a table name
// otherwise; empty (everyone) for an unknown table.
std::string TableChatPermission(const std::string& Table, const std::string& Type, bool player) {
  if (Type == "R") {
    RingRef game = OpenRing(Table);
    if (!game) return {};
    return player ? game->PermPlayerChat() : game->PermObserverChat();
  }
  std::string tournament;
  int number = 0;
  SplitTourneyTableName(Table, tournament, number);
  if (!TournamentList) return {};
  DXHold<TournamentBase> t(TournamentList->GetKeyObject(tournament));
  if (!t) return {};
  return player ? t->PermPlayerChat() : t->PermObserverChat();
}

}  // namespace

// Like ChatSuspension, an empty result means allowed and any other text is the refusal to show.
std::string TPlayerSession::AllowPlayerChat(TAccountData& Account, const std::string& Table, const std::string& Type) {
  if (Account.HasPermission(TableChatPermission(Table, Type, true))) return {};
  return LangVars::MessagePlayerChatPerm->Value(Language());
}

std::string TPlayerSession::AllowObserverChat(TAccountData& Account, const std::string& Table, const std::string& Type) {
  if (Account.HasPermission(TableChatPermission(Table, Type, false))) return {};
  return LangVars::MessageObserverChatPerm->Value(Language());
}

void TPlayerSession::ProcessChat(const TPacket& Packet) {
  const std::string player = Player();
  if (player.empty() || !AccountList) return;
  // Taken before the work starts, so that the test before sending speaks of the login that asked
  // and not of a later one on this session.
  const CommandOrigin login = Origin();
  const std::string table = Packet.Value("Table");
  const std::string type = Packet.Value("Type");
  // Only a table the session has open: anybody could otherwise talk to any table's viewers.
  if (!IsTableOpen(table, type)) return;
  const int lang = Language();
  const std::string dialog = LangVars::DialogMessage->Value(lang);
  std::string title, color, refusal;
  bool seated = false, floods = false;
  {
    // The account is held for this block alone. Title, colour and refusal are copied out, so the
    // packet to the table's viewers is built and sent without the hold.
    DXHold<TAccountData> account(AccountList->GetKeyObject(player));
    if (!account) return;
    if (!SysVars::TableChat->bValue()) {
      SendMessage(dialog, LangVars::MessageTableChatDisabled->Value(lang), table, type);
      return;
    }
    if (std::string suspended = ChatSuspension(*account); !suspended.empty()) {
      SendMessage(dialog, suspended, table, type);
      return;
    }
    // Asked before the text is looked at, so a message that turns out empty has passed through
    // FloodCheck as well.
    floods = ChatFloods(*account);
    if (SysVars::ChatTitle->bValue()) title = Trim(account->Title());
    std::string playerColor = Trim(account->ChatColor1());
    std::string observerColor = Trim(account->ChatColor2());
    if (playerColor.empty()) playerColor = SysVars::ChatColorPlayer->sValue();
    if (observerColor.empty()) observerColor = SysVars::ChatColorObserver->sValue();
    seated = IsSeated(table, type);
    // The seat decides both the colour and the permission that applies. The account's own colours
    // go before those of the site.
    color = seated ? playerColor : observerColor;
    refusal = seated ? AllowPlayerChat(*account, table, type) : AllowObserverChat(*account, table, type);
  }
  if (!refusal.empty()) {
    SendMessage(dialog, refusal, table, type);
    return;
  }
  // The slots hold one text for each language, as viewers of one table may read different ones.
  // The flood notice is loaded in each language, while a player's own words fill the slots
  // unchanged.
  TLangSlots names, texts;
  if (floods) {
    // The system's notice goes to the table in place of the message, which is dropped.
    LoadLanguageSlots(names, LangVars::ReservedSystem);
    LoadLanguageSlots(texts, LangVars::MessageChatFlood, {player});
    SendChatPacket(table, type, SysVars::ChatColorSystem->sValue(), "", names, texts, false);
    return;
  }
  const std::string text = CleanChatText(Packet.Value("Text"));
  // Nothing is said for a player whose login ended (a logout on another thread) since he asked.
  if (text.empty() || !login.Lasts()) return;
  FillLanguageSlots(names, player);
  FillLanguageSlots(texts, text);
  SendChatPacket(table, type, color, title, names, texts, false);
}

void TPlayerSession::ProcessLobbyChat(const TPacket& Packet) {
  const std::string player = Player();
  // Follows the steps of ProcessChat without a table: there is no seat to look up, one permission
  // from the settings applies to everybody, and the account's player colour is used throughout.
  if (player.empty() || !AccountList) return;
  const CommandOrigin login = Origin();
  const int lang = Language();
  const std::string dialog = LangVars::DialogMessage->Value(lang);
  std::string title, color;
  bool floods = false;
  {
    DXHold<TAccountData> account(AccountList->GetKeyObject(player));
    if (!account) return;
    if (!SysVars::LobbyChat->bValue()) {
      SendMessage(dialog, LangVars::MessageLobbyChatDisabled->Value(lang), "", "");
      return;
    }
    if (!account->HasPermission(Trim(SysVars::LobbyChatPermission->sValue()))) {
      SendMessage(dialog, LangVars::MessageLobbyChatPerm->Value(lang), "", "");
      return;
    }
    if (std::string suspended = ChatSuspension(*account); !suspended.empty()) {
      SendMessage(dialog, suspended, "", "");
      return;
    }
    floods = ChatFloods(*account);
    if (SysVars::ChatTitle->bValue()) title = Trim(account->Title());
    color = Trim(account->ChatColor1());
    if (color.empty()) color = SysVars::ChatColorPlayer->sValue();
  }
  if (floods) {
    // Unlike at a table, the notice is a single text in the sender's language, which is saved with
    // the lobby chat and sent to the others as it is.
    const std::string text = LangVars::MessageChatFlood->Fill(lang, {player});
    SaveLobbyChat("", LangVars::ReservedSystem->Value(lang), text);
    BroadcastLobbyChatPacket("*System*", text, SysVars::ChatColorSystem->sValue(), "");
    return;
  }
  const std::string text = CleanChatText(Packet.Value("Text"));
  // Stands before the save as well as the broadcast, so a message whose login has ended appears in
  // neither.
  if (text.empty() || !login.Lasts()) return;
  SaveLobbyChat(title, player, text);
  BroadcastLobbyChatPacket(player, text, color, title);
}

// ---------------------------------------------------------------- lobby and information

void TPlayerSession::ProcessRingGameLobby(const TPacket&) { SendPacket(BuildRingGameLobbyPacket(Language(), "")); }

void TPlayerSession::ProcessTournamentLobby(const TPacket&) {
  SendPacket(BuildTournamentLobbyPacket(Language(), ""));
}

void TPlayerSession::ProcessRefreshLists(const TPacket&) {
  SendLoginList(*this);
  // The whole list has just been queued, so the session goes on with changes from the next pass,
  // even if it was not listening before.
  SetLogStage(2);
  SendLobbies(*this);
}

namespace {

// A visitor gets no answer unless lurkers are allowed. An empty setting is answered with the none
// text in a "MessageText" packet; otherwise the text goes out under the given command with its
// line feeds turned into breaks.
void SendSiteText(TPlayerSession& session, const char* command, TSysVar* setting, TLangVar* none) {
  if (session.Player().empty() && !SysVars::AllowLurkers->bValue()) return;
  const std::string text = setting->sValue();
  if (text.empty())
    session.SendPacket(PacketBuilder("MessageText").Text("Text", none->Value(session.Language())).Packet());
  else
    session.SendPacket(PacketBuilder(command).Text("Text", LineFeedsToBreaks(text)).Packet());
}

}  // namespace

void TPlayerSession::ProcessFAQ(const TPacket&) { SendSiteText(*this, "FAQ", SysVars::SiteFAQ, LangVars::FAQNone); }

void TPlayerSession::ProcessNews(const TPacket&) { SendSiteText(*this, "News", SysVars::SiteNews, LangVars::NewsNone); }

void TPlayerSession::ProcessDebug(const TPacket& Packet) {
  // Without a console hook the packet is ignored before any of it is parsed.
  TConsoleDebugHook hook = g_consoleDebug.load();
  if (!hook) return;
  // Only an array of lines goes on, written afresh: nothing the client sent reaches the console
  // as it was typed.
  const std::string info = Trim(Packet.Value("Info"));
  // The object check is reused for an array by wrapping the text as a member's value. A plain
  // string, an object or broken JSON stops here.
  if (info.empty() || info.front() != '[' || !IsJsonObject("{\"Info\":" + info + "}")) return;
  std::vector<std::string> lines;
  for (const std::string& item : ParseJsonArray(info)) lines.push_back(ToValidUtf8(item));
  // AdminID is client text too, so its length is bounded; the session's ID comes from the session
  // itself and not from the packet.
  hook(Utf8Left(Packet.Value("AdminID"), 100), FID, JsonArray(lines, true));
}
