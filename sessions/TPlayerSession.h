#pragma once
// One player's session: made by the first "Session" packet of a WebSocket connection, it outlives
// dropped connections (a reconnecting client takes it over), carries the player's identity after
// login, the tables the player watches, sits at or waits for, and the queue of packets waiting to
// be written. Every session is in PlayerSessions, keyed by its ID.
//
// Any thread queues packets (SendPacket and the Send* builders); only the thread of the session's
// current connection writes them (QueueSend), so frames never interleave and a slow client never
// holds up the thread that queued. Queuing wakes that connection's wait.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/DXObject.h"
#include "base/DXObjectList.h"
#include "base/Json.h"
#include "base/Money.h"
#include "base/TGUIUpdate.h"
#include "base/UnicodeText.h"
#include "games/CommandOrigin.h"
#include "platform/NetConnection.h"

class TAccountData;

// Hooks the service installs: the directory listing is posted again after a login or logout, and
// a client's debug lines reach the console session that asked for them (false when that session
// does not exist). Unset, the first does nothing and the lines are dropped.
using TDirectoryRefreshHook = void (*)();
using TConsoleDebugHook = bool (*)(const std::string& AdminID, const std::string& SessionID,
                                   const std::string& InfoJson);
void SetSessionHooks(TDirectoryRefreshHook directoryRefresh, TConsoleDebugHook consoleDebug);
// Asks for the directory listing to be posted again (through the hook; nothing without one).
void RefreshDirectory();

class TPlayerSession;
// Ends the login of a session: through the logged-in list while it exists, else directly (the
// account's LoggedIn flag goes either way). Returns the name that was logged out.
std::string EndSessionLogin(TPlayerSession& session);

class TPlayerSession : public DXObject {
 public:
  static constexpr size_t kQueueMax = 1000;
  static constexpr uint32_t kPingMs = 20000;
  static constexpr int kKillPauseMs = 1000;

  TPlayerSession(platform::NetConnection* C, const std::string& ID, const std::string& IP,
                 const std::string& ProxyIP);
  ~TPlayerSession() override;

  // Properties: each getter holds Lock for reading, each setter for writing.
  platform::NetConnection* Connection();
  void SetConnection(platform::NetConnection* v);
  TDateTime Created();
  std::string CurrentRingGame();
  void SetCurrentRingGame(const std::string& v);
  std::string CurrentTournament();
  void SetCurrentTournament(const std::string& v);
  std::string CurrentSitNGo();
  void SetCurrentSitNGo(const std::string& v);
  TDateTime Disconnected();
  void SetDisconnected(TDateTime v);
  std::string ID();  // fixed at creation
  std::string IP();
  int Language();
  void SetLanguage(int v);
  TDateTime LastAction();
  void SetLastAction(TDateTime v);
  int64_t LastPNum();
  void SetLastPNum(int64_t v);
  std::string Location();
  void SetLocation(const std::string& v);
  TDateTime LoggedIn();
  void SetLoggedIn(TDateTime v);
  TDateTime LoginsRefresh();
  void SetLoginsRefresh(TDateTime v);
  int LogStage();
  void SetLogStage(int v);
  int64_t PacketsIn();
  void SetPacketsIn(int64_t v);
  int64_t PacketsOut();
  void SetPacketsOut(int64_t v);
  std::string PC();
  void SetPC(const std::string& v);
  std::string Player();
  void SetPlayer(const std::string& v);
  std::string PlayerKey();
  void SetPlayerKey(const std::string& v);
  std::string ProxyIP();
  std::string RealName();
  void SetRealName(const std::string& v);
  // Clears Player and LogStage together and returns the player it had (empty when none): the
  // one step that ends a login, so a session is logged out once however many threads end it.
  std::string EndLogin();
  // The mark of the current login that the session's game commands carry (an ended one while the
  // session has no login); a login's end ends it. EndCommands ends it at once: a logout calls it
  // before it asks the games to let the player go, so that no command of his queued before runs
  // after.
  CommandOrigin Origin();
  void EndCommands();
  // Forgets C wherever the session names it (as its connection or as a reconnecting one).
  void ReleaseConnection(platform::NetConnection* C);
  platform::NetConnection* Reconnection();
  void SetReconnection(platform::NetConnection* v);
  std::string ReconKey();
  void SetReconKey(const std::string& v);
  std::string Seed();
  void SetSeed(const std::string& v);
  std::string Status();
  void SetStatus(const std::string& v);
  bool UnregOnLogout = true;

  // The table views the client has open, and where the player sits and waits: Type + Table.
  void OpenTable(const std::string& Table, const std::string& Type);
  void CloseTable(const std::string& Table, const std::string& Type);
  bool IsTableOpen(const std::string& Table, const std::string& Type);
  void AddSitting(const std::string& Table, const std::string& Type);
  void AddWaiting(const std::string& Table, const std::string& Type);
  void RemoveSitting(const std::string& Table, const std::string& Type);
  void RemoveWaiting(const std::string& Table, const std::string& Type);
  // The list as a JSON array of strings in sorted order; "[]" when empty.
  std::string GetSitting();
  std::string GetWaiting();
  // Rebuilds both lists from the games: every ring game where the player sits or waits ("R" +
  // game ID), every tournament where the player is seated at a table or registered ("T" + ID).
  void InitSitWait();

  // Opens a table window on the client: the table's packets reach this session from now on, and
  // the client gets "OpenTable", the table's state, its information, banners and message, the
  // hand number when known and, with Straddle, whether the player's straddle is live. A blank
  // colour takes the setting TableTextColorOn or TableTextColorOff.
  void LoadTable(const std::string& Table, const std::string& Type, const std::string& Game,
                 const std::string& Limit, const std::string& Mix, const std::string& Graphic,
                 const std::string& OnColor, const std::string& OffColor, bool Beep, bool SnG, bool Straddle,
                 bool Primary, bool CanResign, bool OnBreak, TMoney RebuyFee, TMoney MinChip);

  // Outgoing queue. QueueAdd drops the text when kQueueMax are waiting (one error line per
  // overflow, until the queue has drained empty again) and wakes the connection.
  void QueueAdd(const std::string& Command);
  std::string QueueNext();
  void QueueClear();
  size_t QueueCount();
  // One send step of the pass of connection Conn: the next queued packet, or the keep-alive
  // "Ping" after kPingMs without a frame; true when a frame was written. Nothing unless Conn is
  // the session's current connection (Conn's own thread calls it). More (when given) tells
  // whether packets were still queued after the one taken.
  bool QueueSend(platform::NetConnection& Conn, bool* More = nullptr);
  // Milliseconds until the keep-alive falls due (0 when due, or when packets are queued).
  uint32_t MsUntilNextSend();
  // Queues "Ref" with the session ID on SessionUpdates (the console's connection view); one
  // already waiting absorbs it.
  void RefNotice();
  // Writes one server text frame to the current connection; false on any failure (a failed write
  // also shuts the connection down: a frame cut off midway would garble every later one).
  bool SendString(const std::string& Bytes);
  // Joins the packet into one JSON object and queues it, while the session is connected.
  void SendPacket(const TPacket& APacket);
  // The same for a packet already joined (one text serves every receiver of a broadcast).
  void SendPacketJson(const std::string& Json);
  void SendMessage(const std::string& Title, const std::string& Text, const std::string& Table,
                   const std::string& Type);
  // SendMessage under the message dialog's title in the session's language.
  void SendDialogMessage(const std::string& Text, const std::string& Table = "", const std::string& Type = "");
  void SendLoginError(const std::string& Error, bool Redirect);
  void SendValidation();
  void BadPassword(const std::string& Table, const std::string& Type, bool Local);
  // While connected: the disconnect notice with Msg, a pause, removal from PlayerSessions and the
  // close. On the connection's own thread it happens at once; from any other thread it is handed
  // to that thread, which does it at its next step (woken now).
  void SendKillMessage(const std::string& Msg);
  // Conn's thread: runs a kill handed over by another thread while Conn is the session's
  // connection; true when it did.
  bool RunPendingKill(platform::NetConnection& Conn);
  bool KillPending();

  // Checks and dispatches one incoming packet; true when a handler ran.
  bool ProcessPacket(const TPacket& Packet, platform::NetConnection* Conn);

  // Handlers, dispatched by "Process" + the packet's "Response" (letter case ignored).
  void ProcessSession(const TPacket& Packet);
  void ProcessLoginRequest(const TPacket& Packet);
  void ProcessLogin(const TPacket& Packet);
  void ProcessReconnect(const TPacket& Packet);
  void ProcessLogout(const TPacket& Packet);
  void ProcessLogoutRequest(const TPacket& Packet);
  void ProcessLogins(const TPacket& Packet);
  void ProcessPong(const TPacket& Packet);
  // Table view and seat handlers (sessions/TableHandlers.h).
  void ProcessOpenTable(const TPacket& Packet);
  void ProcessCloseTable(const TPacket& Packet);
  void ProcessTableInfo(const TPacket& Packet);
  void ProcessTableSelect(const TPacket& Packet);
  void ProcessGameSelected(const TPacket& Packet);
  void ProcessRequestSeat(const TPacket& Packet);
  void ProcessRSVP(const TPacket& Packet);
  void ProcessLeaveSeat(const TPacket& Packet);
  void ProcessAddChips(const TPacket& Packet);
  void ProcessButton(const TPacket& Packet);
  void ProcessSitOut(const TPacket& Packet);
  void ProcessStraddle(const TPacket& Packet);
  void ProcessRunItTwice(const TPacket& Packet);
  void ProcessMixedChoice(const TPacket& Packet);
  void ProcessSuspend(const TPacket& Packet);
  void ProcessRegisterRequest(const TPacket& Packet);
  void ProcessRegister(const TPacket& Packet);
  void ProcessRegisterPay(const TPacket& Packet);
  void ProcessUnregister(const TPacket& Packet);
  void ProcessStartNow(const TPacket& Packet);
  void ProcessStartCode(const TPacket& Packet);
  void ProcessResignTournament(const TPacket& Packet);
  void ProcessEndBreakRequest(const TPacket& Packet);
  void ProcessICMChopRequest(const TPacket& Packet);
  void ProcessICMChopSelect(const TPacket& Packet);
  // After login: opens the window of every table where the player sits.
  void LoadSeated();
  // Account handlers (sessions/AccountHandlers.h).
  void ProcessNewAccount(const TPacket& Packet);
  void ProcessChangeAccount(const TPacket& Packet);
  void ProcessResendValCode(const TPacket& Packet);
  void ProcessResetPassword(const TPacket& Packet);
  void ProcessPermissions(const TPacket& Packet);
  void ProcessTickets(const TPacket& Packet);
  void ProcessPlayerNote(const TPacket& Packet);
  void ProcessPlayerSettings(const TPacket& Packet);
  void ProcessPlayerSearch(const TPacket& Packet);
  // Money handlers (sessions/BalanceHandlers.h).
  void ProcessBalance(const TPacket& Packet);
  void ProcessBalanceReset(const TPacket& Packet);
  void ProcessTransfer(const TPacket& Packet);
  void ProcessTransactions(const TPacket& Packet);

  // The client's settings: the JSON object stored for the player (its members in stored order).
  std::string ClientSettings();
  void SetClientSettings(const std::string& v);
  void ProcessChat(const TPacket& Packet);
  void ProcessLobbyChat(const TPacket& Packet);
  void ProcessRingGameLobby(const TPacket& Packet);
  void ProcessTournamentLobby(const TPacket& Packet);
  void ProcessRefreshLists(const TPacket& Packet);
  void ProcessFAQ(const TPacket& Packet);
  void ProcessNews(const TPacket& Packet);
  void ProcessDebug(const TPacket& Packet);

  // Another session with a player has exactly this session's address (loopback addresses and the
  // DupeIPWhitelist are exempt), or exactly its computer identifier.
  bool IsDupeIP();
  bool IsDupePC();
  // Table chat: whether the player sits at the table ("R" a cash game, else a tournament table
  // by name), and the refusal text of the table's chat permission ("" when allowed).
  bool IsSeated(const std::string& Table, const std::string& Type);
  std::string AllowPlayerChat(TAccountData& Account, const std::string& Table, const std::string& Type);
  std::string AllowObserverChat(TAccountData& Account, const std::string& Table, const std::string& Type);

  // The "Language" answer: the session's slot and every text the client shows, in that slot.
  TPacket LanguagePacket();

  // The "Session" answer: the session's ID and ReconKey and the site's look and switches.
  TPacket SessionPacket();
  static constexpr const char* kClientVersion = "7.33";
  static constexpr size_t kChatMax = 250;

  // Serialises login, logout, disconnect and reconnect of this session.
  std::recursive_mutex PlayerLock;

  // Tests set the tick source of the keep-alive (TickCount32 otherwise).
  using TTickSource = uint32_t (*)();
  static void SetTickSource(TTickSource source);

 private:
  using SortedList = std::set<std::string, TextLess>;
  static std::string JsonList(const SortedList& list);
  // Sets FPlayer (under the write lock) and keeps the index of players' sessions in step.
  void FilePlayer(const std::string& player);
  void DoKill(platform::NetConnection& Conn, const std::string& Msg);
  // Writes one frame to Conn (its own thread); a failure shuts Conn down.
  static bool WriteFrame(platform::NetConnection& Conn, const std::string& Bytes);
  // The same for a frame already built.
  static bool WriteRaw(platform::NetConnection& Conn, std::string_view Frame);
  // The next queued text ("" when none), under Lock held for writing.
  std::string TakeQueued();

  // Ends another session of the same player (the new login wins).
  void EndOtherSession(TPlayerSession& Other);
  // The login succeeded: the session takes the player, the account is stamped and the client
  // gets its account, settings, notes, lists and lobbies.
  // Takeover: the turn of this login, released once the session holds the player.
  void LoginSuccess(TAccountData& Account, const std::string& SessionKey, std::unique_lock<std::mutex>& Takeover);
  void Refuse(const std::string& Text, bool Redirect = false) { SendLoginError(Text, Redirect); }
  // Both chats: the suspension refusal text, "" when the player may chat.
  std::string ChatSuspension(TAccountData& Account);
  // Both chats: the flood test; true when the line floods.
  static bool ChatFloods(TAccountData& Account);
  // Line breaks and tabs made blanks, other controls removed, trimmed, cut to kChatMax characters,
  // filtered and emoticons replaced.
  static std::string CleanChatText(const std::string& Text);

  std::string FClientSettings;
  platform::NetConnection* FConnection = nullptr;
  TDateTime FCreated = 0;
  std::string FCurrentRingGame;
  std::string FCurrentTournament;
  std::string FCurrentSitNGo;
  TDateTime FDisconnected = 0;
  const std::string FID;
  std::string FIP;
  int FLanguage = 0;
  TDateTime FLastAction = 0;
  int64_t FLastPNum = 0;
  std::string FLocation;
  TDateTime FLoggedIn = 0;
  TDateTime FLoginsRefresh = 0;
  int FLogStage = 0;
  SortedList FOpen;
  int64_t FPacketsIn = 0;
  int64_t FPacketsOut = 0;
  std::string FPC;
  std::atomic<uint32_t> FPing{0};  // read and written by the connection's thread only
  TGUIUpdate::RefMark refMark_;    // this session's last "Ref" on SessionUpdates
  std::string FPlayer;
  CommandOrigin FOrigin;  // of the login of FPlayer
  std::string FPlayerKey;
  std::string FProxyIP;
  std::deque<std::string> FQueue;
  std::atomic<size_t> queued_{0};  // FQueue's length, written under Lock, read without it
  // Beside the queue: every pass of the connection reads both (a cache line less per idle wake).
  std::atomic<bool> killPending_{false};  // written under Lock; read without it by the pass
  platform::NetConnection* FReconnection = nullptr;
  std::string FReconKey;
  std::string FRealName;
  std::string FSeed;
  SortedList FSitting;
  std::string FStatus;
  SortedList FWaiting;

  bool overflowLogged_ = false;  // an overflow was logged and the queue has not drained since
  std::string pendingKill_;      // a kill message handed over by another thread
};

// Every player session, keyed by session ID.
extern DXObjectList* PlayerSessions;
