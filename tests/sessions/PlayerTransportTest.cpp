// The player transport on a real loopback listener with the real handshake and a raw WebSocket
// client: sessions on "Session", the limits and their close codes, bad frames, packet numbers,
// reconnects (good, bad and unknown), disconnects and kills from other threads.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "base/Json.h"
#include "base/NetHelpers.h"
#include "base/TSHAObject.h"
#include "base/TextHelpers.h"
#include "crashreport/ThreadNames.h"
#include "net/TConnectData.h"
#include "net/WSServerEvents.h"
#include "platform/TcpServer.h"
#include "platform/TimerSlack.h"
#include "games/RingGameList.h"
#include "games/TournamentList.h"
#include "sessions/PlayerTransport.h"
#include "sessions/TPlayerSession.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "platform/TlsContext.h"
#include "support/TempDir.h"
#include "support/TestCertificate.h"
#include "support/TestRingGame.h"
#include "support/TestTournament.h"
#include "support/TestWsClient.h"

namespace {

using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string SessionRequest(int64_t pnum = 1, const std::string& version = "7.33", const std::string& password = "") {
  return ClientPacket("Session", "", pnum, {{"PC", "00000000"}, {"Version", version}, {"SitePassword", password}});
}

// 8 upper-case hexadecimal digits.
bool IsSessionIDForm(const std::string& id) {
  if (id.size() != 8) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

bool HasThreadNamed(const std::string& name) {
  for (const std::string& id : SplitText(ProcessThreadIDs(), "\r\n"))
    if (!id.empty() && ThreadName(static_cast<TThreadID>(std::stoul(id))) == name) return true;
  return false;
}

DXHold<TPlayerSession> OpenSession(const std::string& id) {
  return DXHold<TPlayerSession>(PlayerSessions->GetKeyObject(id));
}

class PlayerServer : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSysVars();
    // Without lurkers the answer to "Session" is the texts and the session alone.
    SysVars::AllowLurkers->SetsValue("No");
    GlobalVar->SetRunning(true);
    saved_ = WSServerEvents::Player;
    WSServerEvents::Player = {&PlayerConnect, &PlayerExecute, &PlayerDisconnect};
    server_.Listener.Bindings = {{"127.0.0.1", 0}};
    WSServerEvents::Install(server_);
    server_.Start();
    port_ = server_.Listener.Ports()[0];
  }
  void TearDown() override {
    server_.Stop();
    EXPECT_EQ(0u, ConnectData->TCPCount());
    PlayerSessions->Clear(true);
    ConnectData->ClearTCPRejects();
    WSServerEvents::Player = saved_;
    GlobalVar->SetRunning(false);
    FreeSysVars();
  }
  std::unique_ptr<TestWsClient> Open() {
    auto c = std::make_unique<TestWsClient>();
    EXPECT_TRUE(c->Connect(port_));
    return c;
  }
  // Sends "Session" and returns the answer's members (after the texts, which come first).
  TPacket StartSession(TestWsClient& c) {
    c.SendText(SessionRequest());
    EXPECT_EQ("Language", ParseJsonObject(c.ReadText()).Value("Command"));
    return ParseJsonObject(c.ReadText());
  }

  CapturedLog log_;
  platform::TcpServer server_;
  uint16_t port_ = 0;
  WSServerEvents::Side saved_;
};

TEST_F(PlayerServer, SessionCreatesTheSessionAndNamesTheConnectionThread) {
  auto c = Open();
  TPacket reply = StartSession(*c);
  EXPECT_EQ("Session", reply.Value("Command"));
  const std::string id = reply.Value("ID");
  EXPECT_TRUE(IsSessionIDForm(id)) << id;
  EXPECT_EQ(20u, reply.Value("ReconKey").size());
  ASSERT_EQ(1, PlayerSessions->Count());
  auto session = OpenSession(id);
  ASSERT_TRUE(session);
  EXPECT_EQ(reply.Value("ReconKey"), session->ReconKey());
  EXPECT_EQ(1, session->LastPNum());
  EXPECT_EQ(1, session->PacketsIn());
  EXPECT_EQ("Ok", session->Status());
  EXPECT_TRUE(WaitFor([&] { return HasThreadNamed("WebSocket Player (" + id + " - 127.0.0.1)"); }));
  EXPECT_TRUE(WaitFor([&] { return log_.Events().size() >= 1; }));
  EXPECT_EQ("Connect|Connection " + id + " accepted from IP 127.0.0.1, PC 00000000", log_.Events().at(0));
  // A second "Session" on the same connection changes nothing.
  c->SendText(SessionRequest());
  c->SendText(ClientPacket("Pong", id, 2));
  EXPECT_TRUE(WaitFor([&] { return session->LastPNum() == 2; }));
  EXPECT_EQ(1, PlayerSessions->Count());
}

TEST_F(PlayerServer, SessionIDsAreDrawnAtRandomAndNeverOneALiveSessionHolds) {
  // Eight sessions at once: eight different IDs of the form, and no run of counted ones.
  std::vector<std::unique_ptr<TestWsClient>> clients;
  std::set<std::string> ids;
  int counted = 0;
  std::string last;
  for (int i = 0; i < 8; ++i) {
    clients.push_back(Open());
    const std::string id = StartSession(*clients.back()).Value("ID");
    EXPECT_TRUE(IsSessionIDForm(id)) << id;
    if (!last.empty() && std::stoul(id, nullptr, 16) == std::stoul(last, nullptr, 16) + 1) ++counted;
    last = id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 8u);
  EXPECT_LT(counted, 2) << "IDs one after the other";
  // A drawn ID that a live session holds is drawn again.
  int asked = 0;
  std::set<std::string> seen;
  const std::string id = NewSessionID([&](const std::string& candidate) {
    seen.insert(candidate);
    return ++asked <= 3;
  });
  EXPECT_EQ(asked, 4);
  EXPECT_TRUE(IsSessionIDForm(id));
  EXPECT_EQ(seen.size(), 4u) << "each draw a new one";
}

TEST_F(PlayerServer, LimitsCloseWithTheirCodes) {
  SysVars::MaxSessions->SetiValue(0);
  auto a = Open();
  a->SendText(SessionRequest());
  ASSERT_TRUE(a->WaitClosed());
  ASSERT_EQ(1u, a->Received().size());
  EXPECT_EQ(4003, a->Received()[0].CloseCode());
  EXPECT_EQ(0, PlayerSessions->Count());

  SysVars::MaxWSConnectionsIP->SetiValue(1);
  // The upgrade's answer comes before the connection is counted (and a closed one is counted out
  // after its close): the second comes once the first alone is counted.
  ASSERT_TRUE(WaitFor([&] { return ConnectData->TCPCount() == 0; }));
  auto b = Open();
  ASSERT_TRUE(WaitFor([&] { return ConnectData->TCPCount() == 1; }));
  auto second = std::make_unique<TestWsClient>();
  TestHttpResponse r;
  ASSERT_TRUE(second->Open(port_));
  ASSERT_TRUE(second->ReadUpgrade(&r));
  EXPECT_EQ(101, r.Status);
  ASSERT_TRUE(second->WaitClosed());
  ASSERT_EQ(1u, second->Received().size());
  EXPECT_EQ(4002, second->Received()[0].CloseCode());

  SysVars::MaxWSConnectionsIP->SetiValue(0);
  SysVars::MaxWSConnections->SetiValue(1);
  auto third = std::make_unique<TestWsClient>();
  ASSERT_TRUE(third->Open(port_));
  ASSERT_TRUE(third->ReadUpgrade(&r));
  ASSERT_TRUE(third->WaitClosed());
  ASSERT_EQ(1u, third->Received().size());
  EXPECT_EQ(4001, third->Received()[0].CloseCode());
  EXPECT_EQ(2, ConnectData->ClearTCPRejects());
}

TEST_F(PlayerServer, BadFramesCloseTheConnectionWithoutAWordAndACloseIsAnsweredWithOne) {
  auto frame = [](uint8_t first, const std::string& payload, bool masked) {
    std::string f(1, static_cast<char>(first));
    const size_t n = payload.size();
    const uint8_t m = masked ? 0x80 : 0;
    if (n < 126) {
      f.push_back(static_cast<char>(m | n));
    } else if (n < 65536) {
      f += {static_cast<char>(m | 126), static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
    } else {
      f.push_back(static_cast<char>(m | 127));
      for (int s = 56; s >= 0; s -= 8) f.push_back(static_cast<char>((static_cast<uint64_t>(n) >> s) & 0xFF));
    }
    if (masked) f += std::string(4, '\0');  // a zero key leaves the payload as it is
    return f + payload;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"unmasked", frame(0x81, "{}", false)},
      {"65537 bytes", frame(0x81, std::string(65537, ' '), true)},
      {"64-bit length with the top bit", std::string("\x81\xFF\x80\x00\x00\x00\x00\x00\x00\x01", 10)},
      {"binary", frame(0x82, "{}", true)},
      {"ping", frame(0x89, "", true)},
      {"pong", frame(0x8A, "", true)},
      {"continuation", frame(0x80, "x", true)},
      {"text then its continuation", frame(0x01, "{\"a\":", true) + frame(0x80, "1}", true)},
      {"invalid UTF-8", frame(0x81, "{\"Response\":\"\xC3\x28\"}", true)},
  };
  for (const Case& c : cases) {
    for (bool withSession : {false, true}) {
      auto client = Open();
      if (withSession) StartSession(*client);
      client->SendRaw(c.bytes);
      ASSERT_TRUE(client->WaitClosed()) << c.what;
      EXPECT_TRUE(client->Received().empty()) << c.what;
    }
  }
  // A client's close is answered with a close frame, its status code echoed (none when it gave
  // none), and nothing else.
  const struct {
    std::string payload, reply;
  } closes[] = {{std::string("\x03\xE8", 2), std::string("\x03\xE8", 2)},
                {std::string("\x0F\xA5" "bye", 5), std::string("\x0F\xA5", 2)},
                {"", ""}};
  for (const auto& c : closes) {
    for (bool withSession : {false, true}) {
      auto client = Open();
      if (withSession) StartSession(*client);
      client->SendRaw(frame(0x88, c.payload, true));
      ASSERT_TRUE(client->WaitClosed()) << c.payload.size();
      ASSERT_EQ(1u, client->Received().size()) << c.payload.size();
      EXPECT_EQ(8, client->Received()[0].Opcode);
      EXPECT_EQ(c.reply, client->Received()[0].Payload);
    }
  }
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(PlayerServer, HarmlessOddInputIsIgnoredAndTheConnectionGoesOn) {
  auto c = Open();
  c->SendFrame(1, "");                              // zero length: no packet
  c->SendText("not json at all");                   // garbage
  c->SendText("{\"Response\":\"Login\",\"ID\":\"\"}");  // no session yet: ignored
  c->SendText(std::string(65536, ' '));             // the largest frame is taken
  c->SendText(ClientPacket("Reconnect", "", 1));    // names no session
  ASSERT_TRUE(c->WaitClosed());
  // The last one is refused with the notice; the others got no reply at all.
  ASSERT_EQ(1u, c->Received().size());
  TPacket notice = ParseJsonObject(c->Received()[0].Payload);
  EXPECT_EQ("Message", notice.Value("Command"));
  EXPECT_EQ(LangVars::MessageSessionExpired->Value(0), notice.Value("Text"));
  EXPECT_EQ("Yes", notice.Value("Disconnect"));

  auto d = Open();
  d->SendFrame(1, "");
  d->SendText("{\"Response\":");
  d->SendText(std::string(65536, '['));
  EXPECT_TRUE(IsSessionIDForm(StartSession(*d).Value("ID")));
}

TEST_F(PlayerServer, PacketNumbersMustRise) {
  auto c = Open();
  const std::string id = StartSession(*c).Value("ID");
  auto session = OpenSession(id);
  ASSERT_TRUE(session);
  c->SendText(ClientPacket("Pong", id, 5));
  c->SendText(ClientPacket("pOnG", id, 9));
  c->SendText(ClientPacket("Pong", id, 9));
  c->SendText(ClientPacket("Pong", "", 10));             // no ID: ignored, not even counted
  c->SendText(ClientPacket("NoSuchThing", id, 11));      // no handler: counted, nothing else
  c->SendText(ClientPacket("Pong", id, int64_t(1) << 40));  // rising numbers need not be consecutive
  ASSERT_TRUE(WaitFor([&] { return session->LastPNum() == (int64_t(1) << 40); }));
  EXPECT_EQ(6, session->PacketsIn());
  EXPECT_EQ(std::vector<std::string>{"Out of sequence packet (9) received from , IP 127.0.0.1"}, log_.Errors());
  // A missing, huge or non-numeric number counts as 0: out of sequence, and the session stays.
  c->SendText("{\"Response\":\"Pong\",\"ID\":\"" + id + "\"}");
  c->SendText("{\"Response\":\"Pong\",\"ID\":\"" + id + "\",\"PNum\":99999999999999999999}");
  c->SendText("{\"Response\":\"Pong\",\"ID\":\"" + id + "\",\"PNum\":\"x\"}");
  ASSERT_TRUE(WaitFor([&] { return session->PacketsIn() == 9; }));
  EXPECT_EQ(4u, log_.Errors().size());
  EXPECT_EQ("Out of sequence packet (0) received from , IP 127.0.0.1", log_.Errors().back());
  EXPECT_EQ(int64_t(1) << 40, session->LastPNum());
  EXPECT_EQ(1, PlayerSessions->Count());
}

TEST_F(PlayerServer, AWrongFirstPacketNumberFreesTheSessionAtOnce) {
  SysVars::MaxSessions->SetiValue(1);
  auto c = Open();
  c->SendText(SessionRequest(2));
  ASSERT_TRUE(c->WaitClosed());
  EXPECT_TRUE(c->Received().empty());
  EXPECT_EQ(0, PlayerSessions->Count());
  EXPECT_EQ("Connect|Connection denied to 127.0.0.1 due to invalid packet number", log_.Events().at(0));
  // The one place is free again.
  auto d = Open();
  EXPECT_EQ("Session", StartSession(*d).Value("Command"));

  // A wrong version or site password ends the session with the notice in the session's language.
  SysVars::MaxSessions->SetiValue(10);
  for (const auto& [request, text] :
       {std::pair{SessionRequest(1, "7.32"), LangVars::MessageMismatch->Value(0)},
        std::pair{SessionRequest(1, "7.33", "secret"), LangVars::SitePWIncorrect->Value(0)}}) {
    auto e = Open();
    e->SendText(request);
    ASSERT_TRUE(e->WaitClosed());
    ASSERT_EQ(1u, e->Received().size());
    EXPECT_EQ(text, ParseJsonObject(e->Received()[0].Payload).Value("Text"));
  }
  EXPECT_TRUE(log_.HasError("Connection denied to 127.0.0.1 due to client/server version mismatch (7.32/7.33)"));
  EXPECT_EQ(1, PlayerSessions->Count());
}

TEST_F(PlayerServer, ReconnectTakesTheSessionOverAndBadAttemptsEndOnlyTheNewConnection) {
  auto a = Open();
  TPacket reply = StartSession(*a);
  const std::string id = reply.Value("ID"), key = reply.Value("ReconKey");
  auto session = OpenSession(id);
  ASSERT_TRUE(session);

  // A wrong key: the asking connection gets the notice and ends; the session keeps its own.
  auto bad = Open();
  bad->SendText(ClientPacket("Reconnect", id, 2, {{"ReconKey", "0123456789ABCDEF0123"}}));
  ASSERT_TRUE(bad->WaitClosed());
  ASSERT_EQ(1u, bad->Received().size());
  EXPECT_EQ(LangVars::MessageConnectionError->Value(0), ParseJsonObject(bad->Received()[0].Payload).Value("Text"));
  EXPECT_TRUE(log_.HasError("Invalid reconnect attempt from 127.0.0.1"));
  session->SendMessage("Title", "still here", "", "");
  EXPECT_EQ("still here", ParseJsonObject(a->ReadText()).Value("Text"));

  // An unknown session: the notice, the close and the same log line.
  auto unknown = Open();
  unknown->SendText(ClientPacket("Reconnect", "7FFFFFFF", 2, {{"ReconKey", key}}));
  ASSERT_TRUE(unknown->WaitClosed());
  ASSERT_EQ(1u, unknown->Received().size());
  EXPECT_EQ("Yes", ParseJsonObject(unknown->Received()[0].Payload).Value("Disconnect"));

  // The right key: the new connection takes over, gets the lobby and "RefreshTables" (a session
  // without a player only while lurkers are welcome), the old one ends.
  SysVars::AllowLurkers->SetsValue("Yes");
  auto readUntil = [](TestWsClient& c, const std::string& command) {
    for (int i = 0; i < 10; ++i) {
      std::string text = c.ReadText();
      if (text.empty() || ParseJsonObject(text).Value("Command") == command) return text;
    }
    return std::string();
  };
  auto b = Open();
  b->SendText(ClientPacket("Reconnect", id, 3, {{"ReconKey", key}}));
  EXPECT_EQ("{\"Command\":\"RefreshTables\"}", readUntil(*b, "RefreshTables"));
  ASSERT_TRUE(a->WaitClosed());
  EXPECT_TRUE(a->Received().empty());
  // The old connection's end leaves the session to the new one.
  EXPECT_EQ("Ok", session->Status());
  EXPECT_EQ(0, session->Disconnected());
  session->SendMessage("T", "to the new connection", "", "");
  EXPECT_EQ("to the new connection", ParseJsonObject(b->ReadText()).Value("Text"));
  EXPECT_TRUE(WaitFor([&] {
    for (const std::string& e : log_.Events())
      if (e == "Connect|IP 127.0.0.1 reconnects session " + id) return true;
    return false;
  }));
  for (const std::string& e : log_.Events()) EXPECT_EQ(std::string::npos, e.find("disconnects")) << e;

  // After a login the proof is the hash of the seed and the session ID.
  session->SetPlayer("Alice");
  session->SetSeed("SEED");
  auto c = Open();
  c->SendText(ClientPacket("Reconnect", id, 4, {{"ReconKey", key}, {"Player", "Alice"}, {"PWHash", "wrong"}}));
  ASSERT_TRUE(c->WaitClosed());
  auto d = Open();
  d->SendText(ClientPacket("Reconnect", id, 5, {{"ReconKey", key}, {"Player", "Alice"}, {"PWHash", Sha256Text("SEED" + id)}}));
  EXPECT_EQ("{\"Command\":\"RefreshTables\"}", readUntil(*d, "RefreshTables"));
  ASSERT_TRUE(b->WaitClosed());
}

TEST_F(PlayerServer, ARefusedReconnectChangesNothingOfTheSessionItNamed) {
  auto a = Open();
  TPacket reply = StartSession(*a);
  const std::string id = reply.Value("ID"), key = reply.Value("ReconKey");
  auto session = OpenSession(id);
  ASSERT_TRUE(session);
  session->SetLastAction(12345.5);
  struct Attempt {
    const char* what;
    std::vector<std::pair<std::string, std::string>> fields;
    bool loggedIn;
  };
  const Attempt attempts[] = {
      {"a guessed key", {{"ReconKey", "0123456789ABCDEF0123"}}, false},
      {"the key without the player's proof", {{"ReconKey", key}, {"Player", "Alice"}, {"PWHash", "guess"}}, true},
      {"the proof of another player", {{"ReconKey", key}, {"Player", "Eve"}, {"PWHash", Sha256Text("SEED" + id)}}, true},
  };
  int64_t pnum = 1;
  for (const Attempt& attempt : attempts) {
    if (attempt.loggedIn) {
      session->SetPlayer("Alice");
      session->SetSeed("SEED");
    }
    const int64_t packetsIn = session->PacketsIn();
    // A number far ahead of the player's own: accepted, it would refuse every packet of hers.
    auto bad = Open();
    bad->SendText(ClientPacket("Reconnect", id, int64_t(1) << 40, attempt.fields));
    ASSERT_TRUE(bad->WaitClosed()) << attempt.what;
    EXPECT_EQ(pnum, session->LastPNum()) << attempt.what;
    EXPECT_EQ(packetsIn, session->PacketsIn()) << attempt.what;
    EXPECT_EQ(12345.5, session->LastAction()) << attempt.what;
    EXPECT_EQ("Ok", session->Status()) << attempt.what;
    // Her own next packet is in sequence and answered.
    a->SendText(ClientPacket("Balance", id, ++pnum));
    // The number is taken before the handler runs and the time of action after it: wait for both.
    ASSERT_TRUE(WaitFor([&] { return session->LastPNum() == pnum && session->LastAction() != 12345.5; }))
        << attempt.what;
    session->SetLastAction(12345.5);
  }
  for (const std::string& e : log_.Errors()) EXPECT_EQ(std::string::npos, e.find("Out of sequence")) << e;
  session->SendMessage("Title", "still here", "", "");
  std::string text;
  for (int i = 0; i < 10 && ParseJsonObject(text).Value("Text") != "still here"; ++i) text = a->ReadText();
  EXPECT_EQ("still here", ParseJsonObject(text).Value("Text"));
}

TEST_F(PlayerServer, ADroppedConnectionLeavesTheSessionWaitingForAReconnect) {
  auto c = Open();
  const std::string id = StartSession(*c).Value("ID");
  auto session = OpenSession(id);
  ASSERT_TRUE(session);
  c.reset();
  ASSERT_TRUE(WaitFor([&] { return session->Status() == "Discon"; }));
  EXPECT_NE(0, session->Disconnected());
  EXPECT_EQ(nullptr, session->Connection());
  EXPECT_EQ(1, PlayerSessions->Count());
  session->SendMessage("T", "lost", "", "");
  EXPECT_EQ(0u, session->QueueCount());
  EXPECT_TRUE(WaitFor([&] {
    for (const std::string& e : log_.Events())
      if (e == "Connect|IP 127.0.0.1 disconnects session " + id + ", PC 00000000") return true;
    return false;
  }));
  // A kill asked of a disconnected session does nothing.
  session->SendKillMessage("gone");
  EXPECT_EQ(1, PlayerSessions->Count());
}

TEST_F(PlayerServer, AClientThatStopsReadingIsDroppedAndTheLogSaysWhy) {
  auto c = Open();
  const std::string id = StartSession(*c).Value("ID");
  auto session = OpenSession(id);
  ASSERT_TRUE(session);
  // Far more than the loopback buffers hold, and the client reads none of it.
  const std::string text(64 * 1024, 'x');
  for (int i = 0; i < 800; ++i) session->SendMessage("T", text, "", "");
  const std::string line = "Connect|Connection " + id + " from IP 127.0.0.1 dropped: the client read nothing for 10 seconds";
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const std::string& e : log_.Events())
          if (e == line) return true;
        return false;
      },
      30000));
  // Dropped like any lost connection: the session waits for a reconnect.
  EXPECT_TRUE(WaitFor([&] { return session->Status() == "Discon"; }));
}

TEST_F(PlayerServer, QueuedPacketsWakeTheConnectionAndAKillFromAnotherThreadIsDelivered) {
  auto c = Open();
  const std::string id = StartSession(*c).Value("ID");
  auto session = OpenSession(id);
  ASSERT_TRUE(session);
  // Queued from this thread while the connection waits for input: it wakes and writes them.
  for (int i = 0; i < 3; ++i) session->SendMessage("T", "m" + std::to_string(i), "", "");
  for (int i = 0; i < 3; ++i) EXPECT_EQ("m" + std::to_string(i), ParseJsonObject(c->ReadText()).Value("Text"));
  session->SendKillMessage("Bye");
  ASSERT_TRUE(c->WaitClosed());
  ASSERT_EQ(1u, c->Received().size());
  EXPECT_EQ("{\"Command\":\"Message\",\"Text\":\"Bye\",\"Disconnect\":\"Yes\"}", c->Received()[0].Payload);
  EXPECT_EQ(0, PlayerSessions->Count());
}

TEST_F(PlayerServer, OverTlsBytesAlreadyDecryptedAreNotLeftWaiting) {
  server_.Stop();
  TempDir certs;
  TestCertificate cert = TestCertificate::SelfSigned(certs.path());
  auto tls = cert.ServerContext();
  platform::TcpServer secure;
  secure.Listener.Bindings = {{"127.0.0.1", 0}};
  secure.Listener.Tls = tls;
  WSServerEvents::Install(secure);
  secure.Start();
  TestWsClient c;
  ASSERT_TRUE(c.Connect(secure.Listener.Ports()[0], true));
  // One write, one TLS record: a large frame and the "Session" behind it. The reader takes the
  // first frame in pieces; the second is then held by TLS, not by the socket, and must still be
  // read without waiting for more traffic.
  std::string both;
  {
    auto frame = [](const std::string& payload) {
      std::string f = "\x81";
      f += static_cast<char>(0x80 | 126);
      f += static_cast<char>(payload.size() >> 8);
      f += static_cast<char>(payload.size() & 0xFF);
      f += std::string(4, '\0');
      return f + payload;
    };
    // 8192 bytes in all: the reader's buffer takes exactly this frame in two reads of 4096.
    both = frame(std::string(8192 - 8, ' ')) + frame(SessionRequest() + std::string(200, ' '));
  }
  ASSERT_TRUE(c.SendRaw(both));
  TPacket reply = ParseJsonObject(c.ReadText(5000));
  EXPECT_EQ("Language", reply.Value("Command"));
  c.Net().Close();
  secure.Stop();
}

TEST_F(PlayerServer, DroppingAllSessionsEndsTheirConnections) {
  auto a = Open();
  auto b = Open();
  const std::string first = StartSession(*a).Value("ID");
  StartSession(*b);
  auto held = OpenSession(first);  // a holder elsewhere keeps its object alive, unlisted
  ASSERT_TRUE(held);
  DropAllSessions();
  EXPECT_EQ(0, PlayerSessions->Count());
  ASSERT_TRUE(a->WaitClosed());
  ASSERT_TRUE(b->WaitClosed());
  EXPECT_EQ(first, held->ID());
  held.reset();
  // The connections are gone and new sessions start afresh.
  EXPECT_TRUE(WaitFor([] { return ConnectData->TCPCount() == 0; }));
  auto c = Open();
  EXPECT_EQ("Session", StartSession(*c).Value("Command"));
}

// One connection driven pass by pass from the test's thread, over a socket pair.
class PlayerPass : public ::testing::Test {
 protected:
  static inline std::atomic<uint32_t> tick{1000};
  static uint32_t Tick() { return tick.load(); }

  void SetUp() override {
    CreateSysVars();
    SysVars::AllowLurkers->SetsValue("No");
    GlobalVar->SetRunning(true);
    TPlayerSession::SetTickSource(&Tick);
    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    conn_ = std::make_unique<platform::NetConnection>(fds[0], nullptr);
    ASSERT_TRUE(conn_->ClaimOwner());
    client_.Adopt(fds[1]);
    PlayerConnect(*conn_, "127.0.0.1", "");
    client_.SendText(SessionRequest());
    PlayerExecute(*conn_);  // creates the session and queues its answer
    const std::vector<std::string> ids = PlayerSessions->GetKeys();
    ASSERT_EQ(ids.size(), 1u);
    session_ = OpenSession(ids[0]);
    ASSERT_TRUE(session_);
    PlayerExecute(*conn_);
    ASSERT_EQ("Language", ParseJsonObject(client_.ReadText()).Value("Command"));
    ASSERT_EQ("Session", ParseJsonObject(client_.ReadText()).Value("Command"));
  }
  void TearDown() override {
    session_.reset();
    PlayerDisconnect(*conn_);
    conn_.reset();
    PlayerSessions->Clear(true);
    TPlayerSession::SetTickSource(nullptr);
    GlobalVar->SetRunning(false);
    FreeSysVars();
  }
  // Frames that arrived by now.
  std::vector<std::string> Arrived() {
    std::vector<std::string> out;
    while (auto f = client_.ReadFrame(200)) out.push_back(f->Payload);
    return out;
  }

  CapturedLog log_;
  std::unique_ptr<platform::NetConnection> conn_;
  TestWsClient client_;
  DXHold<TPlayerSession> session_;
};

TEST_F(PlayerPass, APassSendsAtMostAHundredPackets) {
  for (int i = 0; i < 150; ++i) session_->SendMessage("T", std::to_string(i), "", "");
  EXPECT_EQ(0, PlayerExecute(*conn_));  // more waiting: no wait before the next pass
  std::vector<std::string> first = Arrived();
  ASSERT_EQ(100u, first.size());
  EXPECT_EQ("{\"Command\":\"Message\",\"Title\":\"T\",\"Text\":\"0\",\"Table\":\"\",\"Type\":\"\"}", first[0]);
  PlayerExecute(*conn_);
  std::vector<std::string> second = Arrived();
  ASSERT_EQ(50u, second.size());
  EXPECT_EQ("149", ParseJsonObject(second.back()).Value("Text"));
  EXPECT_EQ(152, session_->PacketsOut());  // with the texts and the session
}

TEST_F(PlayerPass, ThePlayerThreadTakesATimerSlackAndGivesItBackAtTheEnd) {
  // SetUp ran PlayerConnect on this thread, as a connection thread does.
  EXPECT_EQ(kPlayerTimerSlackNs, platform::TimerSlack());
  PlayerDisconnect(*conn_);
  EXPECT_LT(platform::TimerSlack(), 1'000'000u);  // the thread's default (tens of microseconds)
}

TEST_F(PlayerPass, TheCloseAfterABadFrameWaitsWithoutTheSlack) {
  ASSERT_EQ(kPlayerTimerSlackNs, platform::TimerSlack());
  client_.SendFrame(1, "{}", false);  // unmasked
  client_.Net().Close();               // ends the pause at once
  EXPECT_EQ(0, PlayerExecute(*conn_));
  EXPECT_FALSE(conn_->Connected());
  EXPECT_LT(platform::TimerSlack(), 1'000'000u);
}

TEST_F(PlayerPass, ThePingComesAfterTwentySecondsWithoutAFrame) {
  const int wait = PlayerExecute(*conn_);
  EXPECT_GT(wait, 19000);
  EXPECT_LE(wait, 20001);
  tick += 20000;
  PlayerExecute(*conn_);
  EXPECT_TRUE(Arrived().empty());
  tick += 1;
  PlayerExecute(*conn_);
  EXPECT_EQ(std::vector<std::string>{"{\"Command\":\"Ping\",\"Pong\":\"No\"}"}, Arrived());
  // Traffic keeps the ping away.
  for (int i = 0; i < 3; ++i) {
    tick += 15000;
    session_->SendMessage("T", "x", "", "");
    PlayerExecute(*conn_);
    std::vector<std::string> got = Arrived();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("Message", ParseJsonObject(got[0]).Value("Command"));
  }
}

TEST_F(PlayerPass, AFullQueueDropsWithOneErrorLinePerEpisode) {
  for (int i = 0; i < 1003; ++i) session_->SendMessage("T", std::to_string(i), "", "");
  EXPECT_EQ(1000u, session_->QueueCount());
  ASSERT_EQ(1u, log_.Errors().size());
  EXPECT_EQ("Outgoing queue of session " + session_->ID() + " (127.0.0.1) is full: packets dropped", log_.Errors()[0]);
  PlayerExecute(*conn_);
  session_->SendMessage("T", "after", "", "");
  EXPECT_EQ(901u, session_->QueueCount());
  // Drained empty, then full again: a new episode, a new line.
  while (session_->QueueCount() > 0) {
    PlayerExecute(*conn_);
    Arrived();
  }
  for (int i = 0; i < 1001; ++i) session_->SendMessage("T", "again", "", "");
  EXPECT_EQ(2u, log_.Errors().size());
}

TEST_F(PlayerPass, DispatchIgnoresPacketsOfOtherConnectionsAndWithoutAnID) {
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  platform::NetConnection other(fds[0], nullptr);
  TPacket pong = ParseJsonObject(ClientPacket("Pong", "00000001", 2));
  EXPECT_FALSE(session_->ProcessPacket(pong, &other));
  EXPECT_EQ(1, session_->LastPNum());
  TPacket noID = ParseJsonObject(ClientPacket("Pong", "", 3));
  EXPECT_FALSE(session_->ProcessPacket(noID, conn_.get()));
  EXPECT_TRUE(session_->ProcessPacket(ParseJsonObject(ClientPacket("PONG", "x", 4)), conn_.get()));
  EXPECT_FALSE(session_->ProcessPacket(ParseJsonObject(ClientPacket("Packet", "x", 5)), conn_.get()));
  EXPECT_FALSE(session_->ProcessPacket(ParseJsonObject(ClientPacket("", "x", 6)), conn_.get()));
  EXPECT_EQ(6, session_->LastPNum());
  ::close(fds[1]);
}

TEST(PlayerSessionLists, SittingAndWaitingAreSortedJsonArrays) {
  TPlayerSession s(nullptr, "00000009", "10.0.0.1", "");
  EXPECT_EQ("[]", s.GetSitting());
  s.AddSitting("T12", "T");
  s.AddSitting("Ring 1", "R");
  s.AddSitting("Ring 1", "R");
  EXPECT_EQ("[\"RRing 1\",\"TT12\"]", s.GetSitting());
  s.RemoveSitting("Ring 1", "R");
  EXPECT_EQ("[\"TT12\"]", s.GetSitting());
  s.OpenTable("Ring 1", "R");
  EXPECT_TRUE(s.IsTableOpen("Ring 1", "R"));
  EXPECT_FALSE(s.IsTableOpen("Ring 1", "T"));
  s.CloseTable("Ring 1", "R");
  EXPECT_FALSE(s.IsTableOpen("Ring 1", "R"));
  s.AddWaiting("Ring/2", "R");
  EXPECT_EQ("[\"RRing\\/2\"]", s.GetWaiting());
}

}  // namespace

namespace {

TEST(PlayerSessionLists, SitAndWaitAreRebuiltFromTheGames) {
  auto* ring = new TestRingGame("Ring 1");
  ring->Seats[3].Player = "alice";
  auto* waitRing = new TestRingGame("Ring 2");
  waitRing->Waiting = {"Bob", "ALICE"};
  auto* other = new TestRingGame("Ring 3");
  other->Seats[0].Player = "Carol";
  auto* trny = new TestTournament("T7");
  trny->Registered = {"Alice"};
  ASSERT_TRUE(RingGameList->AddKeyObject("Ring 1", ring));
  ASSERT_TRUE(RingGameList->AddKeyObject("Ring 2", waitRing));
  ASSERT_TRUE(RingGameList->AddKeyObject("Ring 3", other));
  ASSERT_TRUE(TournamentList->AddKeyObject("T7", trny));
  TPlayerSession s(nullptr, "00000009", "10.0.0.1", "");
  s.AddSitting("Old", "R");
  s.SetPlayer("Alice");
  s.InitSitWait();
  EXPECT_EQ("[\"RRing 1\"]", s.GetSitting());
  EXPECT_EQ("[\"RRing 2\",\"TT7\"]", s.GetWaiting());
  RingGameList->Clear(true);
  TournamentList->Clear(true);
}

}  // namespace
