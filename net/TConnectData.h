#pragma once
// Tracking of the player side's raw connections: the HTTP and WebSocket connection limits (in
// total and per address, with the MaxWhitelist exemption), the refusal counters, the last
// activity of every connection and the idle sweeps.
//
// A connection that waits for its first request line is counted against its address's HTTP limit
// while it waits (BeginHTTPWait), so silent connections cannot pile up beside the admitted ones.
// A sweep only shuts an idle connection's socket down; the connection's own thread closes it.
//
// Admission, removal and the per-address counts cost the same however many connections are
// open (a count per address, each record knowing its place), and the activity stamp touches the
// connection's own record only, without the lock, so ten thousand sessions never queue on it.
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/NetConnection.h"

class TConnectRec;

class TConnectData {
 public:
  using TTickSource = uint32_t (*)();

  TConnectData() = default;
  ~TConnectData();
  TConnectData(const TConnectData&) = delete;
  TConnectData& operator=(const TConnectData&) = delete;

  // 0 admitted (a record is made, listed and attached to the connection), 1 refused by
  // MaxHTTPConnections, 2 refused by MaxHTTPConnectionsIP. endsWait: the connection had been
  // counted by BeginHTTPWait; its wait ends here, in the same step.
  int AddHTTP(platform::NetConnection* connection, const std::string& address, bool endsWait = false);
  // The same for a player WebSocket connection with MaxWSConnections and MaxWSConnectionsIP.
  int AddTCP(platform::NetConnection* connection, const std::string& ID, const std::string& address,
             const std::string& proxy);
  void BeginHTTPWait(const std::string& address);
  void EndHTTPWait(const std::string& address);

  // Whether the address matches an entry of MaxWhitelist (entries one a line or joined by ", ").
  bool IsWhitelisted(const std::string& address);
  void RemoveConn(TConnectRec* record);
  // Stamp the connection's record as active, when it is an HTTP or a WebSocket record of this
  // keeper. Called by the connection's own thread (the record is its data object).
  void TickHTTP(platform::NetConnection* connection);
  void TickTCP(platform::NetConnection* connection);
  // Shut down the connections idle ConnectionSweep minutes or longer; the number shut down.
  int KillIdleHTTP();
  int KillIdleTCP();
  // The refusal counter since the last call, set back to 0.
  int ClearHTTPRejects();
  int ClearTCPRejects();

  size_t HTTPCount();
  size_t TCPCount();
  // Tracked connections of one address (WebSocket list when !isHTTP).
  size_t CountIP(const std::string& address, bool isHTTP);
  // Tests set the tick source (TickCount32 otherwise).
  void SetTickSource(TTickSource source) { tick_ = source; }
  uint32_t Tick() const;

 private:
  friend class TConnectRec;
  using RecordList = std::list<TConnectRec*>;
  using AddressCounts = std::unordered_map<std::string, int>;
  int Add(RecordList& list, AddressCounts& counts, int& rejects, int maxAll, int maxIP,
          platform::NetConnection* connection, const std::string& ID, const std::string& address,
          const std::string& proxy, bool isHTTP, bool endsWait);
  int KillIdle(RecordList& list, AddressCounts& counts);
  void Tick(platform::NetConnection* connection, bool isHTTP);
  // gone: where the list node goes, to be freed after the lock (nullptr: freed at once).
  void RemoveLocked(TConnectRec* record, RecordList* gone = nullptr);
  void SetRecordID(TConnectRec* record, const std::string& id);
  std::string RecordID(const TConnectRec* record);

  // Every operation is a few steps on the lists and counts, and every connection takes it twice
  // (admission and end): a plain lock that tries a moment before it sleeps, since a sleep and a
  // wake on another processor cost far more than the wait. Never taken again while held.
  class ListGuard {
   public:
    explicit ListGuard(std::mutex& m);
    ~ListGuard() { m_.unlock(); }
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;

   private:
    std::mutex& m_;
  };
  std::mutex Lock;
  RecordList HTTPList;  // in order of arrival
  RecordList TCPList;
  AddressCounts httpPerIP_;  // address -> records of HTTPList
  AddressCounts tcpPerIP_;
  int HTTPRejects = 0;
  int TCPRejects = 0;
  std::map<std::string, int> httpWaiting_;  // address -> connections waiting for their first line
  TTickSource tick_ = nullptr;
};

// The process's connection data, made before the service runs.
extern TConnectData* ConnectData;
