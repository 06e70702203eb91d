#pragma once
// One browser console connected over the console's WebSocket. It is in AdminSessions, keyed by
// its ID ("A-" + 8 hexadecimal digits), from its connection's first step to its end.
//
// Any thread queues packets on it (SendPacket, AdminMessage, the view gates); only its
// connection's thread writes them (ReleasePacket), reads its frames and runs its commands, one at
// a time in arrival order. Queuing wakes that thread's wait.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/DXObject.h"
#include "base/DXObjectList.h"
#include "base/Json.h"
#include "base/UnicodeText.h"
#include "platform/NetConnection.h"

// One administrator's column layout of a property grid, one entry per column in display order: the
// property key, "Yes"/"No" shown, the width in pixels, "Yes" when the property is numeric.
struct TGridLayout {
  std::vector<std::string> Columns, Show, Width, Num;
};

class TAdminSession : public DXObject {
 public:
  static constexpr size_t kQueueMax = 10000;
  static constexpr uint32_t kPingMs = 20000;
  static constexpr const char* kAdministrator = "Administrator";

  TAdminSession(platform::NetConnection* AConnection, const std::string& AID, const std::string& AIP,
                const std::string& AProxyIP);
  ~TAdminSession() override = default;

  // One lock per live view: a view's full reply and its updates never interleave.
  std::mutex AcctCS, AdminConnCS, BlacklistCS, ConnCS, EmailCS, ErrorCS, EventCS, RingCS, TrnyCS;

  // A view whose full reply takes long to build (every account, every connection) builds it
  // without the view's lock, so that the one live-view thread of every console is not held up for
  // as long: BeginViewBuild marks the view, its updates meanwhile wait beside it, and
  // EndViewBuild queues the full reply, then the waiting updates (which the reply may or may not
  // hold already; each is a whole row or a removal, so applying it again is harmless), and opens
  // the view. At most kQueueMax updates wait; more are dropped and counted as the queue's are.
  class ViewBuild {
   public:
    ViewBuild(TAdminSession& Session, std::mutex& View);
    // A build that did not end (its walk threw) stops holding the view's updates.
    ~ViewBuild();
    ViewBuild(const ViewBuild&) = delete;
    ViewBuild& operator=(const ViewBuild&) = delete;
    void End(std::atomic<bool>& Open, const TPacket& Reply);

   private:
    TAdminSession& session_;
    std::mutex& view_;
    bool ended_ = false;
  };

  // Properties: getters hold Lock for reading, setters for writing.
  platform::NetConnection* Connection();
  void SetConnection(platform::NetConnection* v);
  TDateTime Created();
  std::string Download();
  void SetDownload(const std::string& v);
  // The pending download's file when Key is its key and it is younger than kDownloadLifeMs; it is
  // taken, so a key serves one fetch.
  bool TakeDownload(const std::string& Key, std::string& File);
  static constexpr uint64_t kDownloadLifeMs = 10 * 60 * 1000;
  const std::string& ID() const { return FID; }  // fixed at creation
  std::string IP();
  TDateTime LastAction();
  void SetLastAction(TDateTime v);
  TDateTime LoggedIn();
  void SetLoggedIn(TDateTime v);
  std::string ProxyIP();
  std::string RingView();
  void SetRingView(const std::string& v);
  std::string TrnyView();
  void SetTrnyView(const std::string& v);
  std::string UserName();
  void SetUserName(const std::string& v);

  // The live-view gates' flags: set by each view's Init (under the view's lock) and all at once by
  // a reconnect; never cleared.
  std::atomic<bool> EventsOk{false}, ErrorsOk{false}, AccountsOk{false}, AdminConnectionsOk{false},
      BlacklistOk{false}, ConnectionsOk{false}, EMailListsOk{false}, RingGamesOk{false}, TournamentsOk{false};
  void OpenAllViews();
  // Set by AdminRightsProfiles; AdminRightsSet says "no write access" once, then clears it.
  std::atomic<bool> AdminMessageOk{false};

  // The outgoing queue: at most kQueueMax packets; more are dropped and counted.
  void QueueAdd(const std::string& ACommand);
  // Queues the session's last packet (an "AdminLogout" that ends it): nothing is queued after it,
  // no command of the console runs any more, and the server closes the connection once it is
  // written, whether or not the console closes it itself.
  void QueueLast(const std::string& ACommand);
  bool Ending() const { return ending_.load(); }
  void QueueClear();
  std::string QueueNext();
  size_t QueueCount();
  uint64_t QueueDropped();

  // Joins the lines (values already JSON text) into one object and queues it; nothing when empty.
  void SendPacket(const TPacket& Packet);
  // {"Command":"AdminMessage","Message":[one string per line of Msg]}.
  void AdminMessage(const std::string& Msg);

  // Writes the oldest queued packet as one text frame, or {"Command":"Ping"} when nothing was
  // written for kPingMs; false when there was nothing to write or the write failed (the packet is
  // lost). The connection's own thread.
  bool ReleasePacket(platform::NetConnection& IO);
  // Milliseconds the connection may wait before the next write falls due (0 while packets wait).
  uint32_t MsUntilNextWrite();

  // The dispatch of one incoming command (the connection's own thread).
  void ProcessPacket(const TPacket& Packet);
  // Sends "AdminLogout" to every other session of the same user and clears their user names.
  void KillDuplicates();

  // Rights. The built-in administrator has every right; any other user those of his profile.
  bool AdminRead(const std::string& Key);
  bool AdminWrite(const std::string& Key);
  bool CanReadAcct(const std::string& Creator) { return CreatorTest(Creator, "acctNonCreator", false); }
  bool CanWriteAcct(const std::string& Creator) { return CreatorTest(Creator, "acctNonCreator", true); }
  bool CanReadRing(const std::string& Creator) { return CreatorTest(Creator, "ringNonCreator", false); }
  bool CanWriteRing(const std::string& Creator) { return CreatorTest(Creator, "ringNonCreator", true); }
  bool CanReadTrny(const std::string& Creator) { return CreatorTest(Creator, "trnyNonCreator", false); }
  bool CanWriteTrny(const std::string& Creator) { return CreatorTest(Creator, "trnyNonCreator", true); }
  // Fills the rights from the named profile (cleared first; an unknown profile leaves none).
  void LoadRights(const std::string& Profile);
  // A JSON object of right key to "Read" or "ReadWrite" (what LoadRights reads).
  void SetRightsJson(const std::string& RightsJson);

  // The grid layouts (AccountsConfig and its twins); the session's own thread alone uses them.
  TGridLayout AcctColumns, RingColumns, TrnyColumns;

  // Logged in: a user name is set.
  bool LoggedInNow() { return !UserName().empty(); }

  // The view gates: the packet is queued only while the view is open (and the right allows).
  void AccountsUpdate(const std::string& Json) { Gate(AcctCS, AccountsOk, nullptr, nullptr, Json); }
  void AdminConnectionsUpdate(const std::string& Json) { Gate(AdminConnCS, AdminConnectionsOk, nullptr, nullptr, Json); }
  void ConnectionsUpdate(const std::string& Json) { Gate(ConnCS, ConnectionsOk, nullptr, nullptr, Json); }
  void RingGamesUpdate(const std::string& Json) { Gate(RingCS, RingGamesOk, nullptr, nullptr, Json); }
  void TournamentsUpdate(const std::string& Json) { Gate(TrnyCS, TournamentsOk, nullptr, nullptr, Json); }
  void BlacklistUpdate(const std::string& Json) { Gate(BlacklistCS, BlacklistOk, "acctBlacklist", nullptr, Json); }
  void EMailListsUpdate(const std::string& Json) { Gate(EmailCS, EMailListsOk, "acctEmail", "acctEmailList", Json); }
  void ErrorLogAdd(const std::string& Json) { Gate(ErrorCS, ErrorsOk, "logError", nullptr, Json); }
  void EventLogAdd(const std::string& Json) { Gate(EventCS, EventsOk, "logEvent", nullptr, Json); }

 private:
  bool CreatorTest(const std::string& Creator, const char* key, bool write);
  bool HasRight(const std::string& Key, bool write);
  void Gate(std::mutex& view, std::atomic<bool>& open, const char* right1, const char* right2,
            const std::string& Json);

  const std::string FID;
  const std::string FIP;
  const std::string FProxyIP;
  const TDateTime FCreated;
  platform::NetConnection* FConnection;
  std::string FDownload;
  uint64_t FDownloadMs = 0;
  TDateTime FLastAction;
  TDateTime FLoggedIn = 0;
  std::atomic<uint32_t> FPing;
  std::deque<std::string> FQueue;
  std::atomic<size_t> queued_{0};
  std::atomic<bool> ending_{false};  // written under Lock
  uint64_t dropped_ = 0;
  std::string FRingView;
  std::string FTrnyView;
  std::string FUserName;
  // The rights of this session: key (any case) to "Read" or "ReadWrite".
  std::map<std::string, std::string, TextLess> FRights;
  // The views being built, each with the updates that came meanwhile (under heldLock_, taken
  // inside the view's own lock).
  std::mutex heldLock_;
  std::map<const std::mutex*, std::vector<std::string>> held_;
};

// Every console session, keyed by its ID.
extern DXObjectList* AdminSessions;
