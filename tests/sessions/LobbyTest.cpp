// The lobby lists and the lobby chat: the manager's queues and flags, the thread "DX_GameList"
// pushing grids, waiting and player lists to real sessions, who may see the lobby, the chat's
// reserved senders, its callback record and its day's log.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "base/Clock.h"
#include "base/DateText.h"
#include "log/TCallbackManager.h"
#include "log/TLogData.h"
#include "sessions/LobbyPackets.h"
#include "sessions/SessionsFixture.h"
#include "sessions/TGameListManager.h"
#include "sessions/TGameListThread.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/LogFiles.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls every 5 ms and returns as soon as the condition holds. The condition is tried before the
// deadline is looked at, so it runs at least once. It may have side effects: several tests pass
// one that empties a session's queue and keeps what it took.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class Lobby : public SessionsFixture {
 protected:
  // The thread stops first, so nothing takes from the queues while they are being emptied.
  // GameListManager is shared by the tests, so a flag or a queued name left here would reach the
  // next one. Reading a list empties its queue, which is why the results are ignored, and the base
  // class comes last because the broadcasts still use its sessions and games.
  void TearDown() override {
    StopGameListThread();
    GameListManager->SetRefreshRingGameList(false);
    GameListManager->SetRefreshTournamentList(false);
    GameListManager->TournamentList();
    GameListManager->RingGameList();
    GameListManager->BroadcastTournamentPlayers();
    GameListManager->BroadcastTournamentWaiters();
    SessionsFixture::TearDown();
  }
  TestRingGame* Ring(const std::string& id, const std::string& game) {
    TestRingGame* g = AddRing(id);
    // The packet is a list of Name=Value lines whose values are already JSON, hence the quotes
    // around id and game.
    g->LobbyPacket = "ID=\"" + id + "\"\r\nGame=\"" + game + "\"";
    return g;
  }
  // The packets of one command the session received, parsed, and its queue emptied.
  static std::vector<TPacket> Received(TPlayerSession* s, const std::string& command) {
    std::vector<TPacket> out;
    for (const std::string& text : Drain(s)) {
      TPacket p = ParseJsonObject(text);
      // Packets of other commands are lost too, as Drain has taken them off the queue. A test that
      // needs two commands from one session must call Drain once and sort the result itself.
      if (p.Value("Command") == command) out.push_back(p);
    }
    return out;
  }
};

TEST_F(Lobby, EachGameIsQueuedOnceAndAFullListDropsTheQueue) {
  // A manager of the test's own: no thread reads it, so the queues change only through the calls
  // below.
  TGameListManager m;
  EXPECT_FALSE(m.RingGamesQueued());
  m.UpdateRingGame("Ring 1");
  // Names are compared without regard to case, and the spelling queued first is the one kept.
  m.UpdateRingGame("RING 1");
  m.UpdateRingGame("Ring 2");
  EXPECT_TRUE(m.RingGamesQueued());
  // Reading the list also empties it, so the same change is not sent twice.
  EXPECT_EQ("Ring 1\r\nRing 2\r\n", m.RingGameList());
  EXPECT_FALSE(m.RingGamesQueued());
  m.UpdateTournament("T1");
  // A full list will contain T1 anyway, so the request for one drops the single change queued
  // before it.
  m.SetRefreshTournamentList(true);
  EXPECT_TRUE(m.RefreshTournamentList());
  EXPECT_FALSE(m.TournamentsQueued());
  m.UpdateTournamentPlayers("T1");
  m.UpdateTournamentWaiters("T2");
  EXPECT_TRUE(m.PlayersQueued());
  EXPECT_TRUE(m.WaitersQueued());
  EXPECT_FALSE(m.RingGamesQueued());
}

TEST_F(Lobby, TwoChangesOfOneGameInOneSecondMakeOneRow) {
  Ring("Ring 1", "A");
  Ring("Ring 2", "B");
  TPlayerSession* ann = AddSession("00000001", "Ann", 0);
  // Both changes are queued before the thread starts, so its first pass finds them together.
  GameListManager->UpdateRingGame("Ring 2");
  GameListManager->UpdateRingGame("Ring 2");
  StartGameListThread();
  std::vector<TPacket> got;
  // The condition stores what it received, because Received empties the queue: a second call after
  // the wait would find nothing.
  ASSERT_TRUE(WaitFor([&] { return !(got = Received(ann, "RingGameLobby")).empty(); }));
  ASSERT_EQ(1u, got.size());
  // "No" marks an update of single rows; a full list carries "Yes" and replaces what the client
  // has.
  EXPECT_EQ("No", got[0].Value("Clear"));
  EXPECT_EQ("1", got[0].Value("Count"));
  EXPECT_EQ(R"(["Ring 2"])", got[0].Value("ID"));
}

TEST_F(Lobby, AFullListAndAChangeInOneSecondMakeOneFullList) {
  Ring("Ring 1", "A");
  Ring("Ring 2", "B");
  // A closed game has no row in the full list either, so three games give a Count of 2.
  Ring("Ring 3", "C")->Status = rsClosed;
  TPlayerSession* ann = AddSession("00000001", "Ann", 0);
  GameListManager->UpdateRingGame("Ring 2");
  GameListManager->SetRefreshRingGameList(true);
  GameListManager->UpdateRingGame("Ring 1");  // a change after the request: still one packet
  StartGameListThread();
  std::vector<TPacket> got;
  ASSERT_TRUE(WaitFor([&] { return !(got = Received(ann, "RingGameLobby")).empty(); }));
  // Longer than the one second between passes, so a second packet caused by the late change would
  // have arrived by now. The wait above emptied the queue, so the loop adds only packets that came
  // later.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (TPacket& p : Received(ann, "RingGameLobby")) got.push_back(p);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("Yes", got[0].Value("Clear"));
  EXPECT_EQ("2", got[0].Value("Count"));
  EXPECT_EQ(R"(["Ring 1","Ring 2"])", got[0].Value("ID"));
  // The pass that sends the full list also takes the request back; otherwise each later pass would
  // send it again.
  EXPECT_FALSE(GameListManager->RefreshRingGameList());
}

TEST_F(Lobby, ClosedGamesAreLeftOutOfAnUpdate) {
  Ring("Ring 1", "A")->Status = rsClosed;
  // One name is a closed game and the other does not exist. Both are skipped, and the result is
  // still a whole packet with empty columns.
  TPacket p = BuildRingGameLobbyPacket(0, "Ring 1\r\nNowhere\r\n");
  EXPECT_EQ("0", p.Value("Count"));
  // The packet is not parsed here, so its values are raw JSON and the text keeps its quotes. The
  // tests that go through ParseJsonObject compare with plain No or Yes.
  EXPECT_EQ("\"No\"", p.Value("Clear"));
  EXPECT_EQ("[]", p.Value("ID"));
  EXPECT_EQ("[]", p.Value("VisPerm"));
  // The number of fields stays the same without rows, so a client finds each column, if only as an
  // empty array.
  EXPECT_EQ(18u, p.size());
  AddTournament("T1")->Status = tsClosed;
  // An empty list of names asks for the full list; the only tournament is closed, so no row is
  // left.
  TPacket t = BuildTournamentLobbyPacket(0, "");
  EXPECT_EQ("0", t.Value("Count"));
  EXPECT_EQ(27u, t.size());
}

TEST_F(Lobby, OnlySessionsThatMaySeeTheLobbyReceiveIt) {
  Ring("Ring 1", "A");
  TPlayerSession* ann = AddSession("00000001", "Ann", 0);
  // A session without a player name is a lurker.
  TPlayerSession* lurker = AddSession("00000002", "", 0);
  SysVars::AllowLurkers->SetbValue(false);
  BroadcastRingGameLobbyPacket("");
  EXPECT_EQ(1u, Received(ann, "RingGameLobby").size());
  EXPECT_TRUE(Drain(lurker).empty());
  // The setting is looked up at each broadcast: the same session, still without a login, now gets
  // the next packet.
  SysVars::AllowLurkers->SetbValue(true);
  BroadcastTournamentLobbyPacket("");
  EXPECT_EQ(1u, Received(ann, "TournamentLobby").size());
  EXPECT_EQ(1u, Received(lurker, "TournamentLobby").size());
}

TEST_F(Lobby, WaitingListsEverySecondPlayerListsEveryFifth) {
  TestTournament* t = AddTournament("T1");
  t->PlayerPacket = "Command=\"PlayerInfo\"\r\nPlayer=[\"Ann\"]";
  t->WaitPacket = "Command=\"Waiting\"\r\nPlayer=[\"Bob\"]";
  TPlayerSession* scheduled = AddSession("00000001", "Ann", 0);
  TPlayerSession* sitngo = AddSession("00000002", "", 0);
  TPlayerSession* other = AddSession("00000003", "Cy", 0);
  scheduled->SetCurrentTournament("T1");
  sitngo->SetCurrentSitNGo("T1");
  // The same name selected as a ring game must not match a tournament's lists.
  other->SetCurrentRingGame("T1");
  StartGameListThread();
  GameListManager->UpdateTournamentWaiters("T1");
  GameListManager->UpdateTournamentPlayers("T1");
  // Counts the queued packets instead of taking them: Received would throw away the waiting list
  // while looking for the player list. The timeout leaves room for the slower of the two, which
  // goes out every fifth second.
  ASSERT_TRUE(WaitFor([&] { return scheduled->QueueCount() >= 2 && sitngo->QueueCount() >= 2; }));
  for (TPlayerSession* s : {scheduled, sitngo}) {
    const std::vector<std::string> got = Drain(s);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(R"({"Command":"Waiting","Player":["Bob"]})", got[0]) << "the waiting list goes first";
    EXPECT_EQ(R"({"Command":"PlayerInfo","Player":["Ann"]})", got[1]);
  }
  EXPECT_TRUE(Drain(other).empty());
  EXPECT_FALSE(GameListManager->PlayersQueued());
}

// A pass that fails logs its two lines and the next pass runs.
class BrokenRing : public TestRingGame {
 public:
  using TestRingGame::TestRingGame;
  // Throws inside the list thread's pass, which has to catch it, or the whole test program would
  // end.
  std::string GetLobbyPacket(int) override {
    if (broken) throw std::runtime_error("row not ready");
    return "ID=\"Broken\"";
  }
  // Atomic because the test clears it while the list thread may be reading it.
  std::atomic<bool> broken{true};
};

TEST_F(Lobby, AFailedPassIsLoggedAndTheNextGoesOn) {
  CapturedLog log;
  auto* broken = new BrokenRing("Broken");
  ASSERT_TRUE(RingGameList->AddKeyObject("Broken", broken));
  TPlayerSession* ann = AddSession("00000001", "Ann", 0);
  GameListManager->UpdateRingGame("Broken");
  StartGameListThread();
  // Waits for the stack trace line and then checks the message without waiting, so the message has
  // to be logged no later than the trace.
  ASSERT_TRUE(WaitFor([&] { return log.HasError("GameListhread stack trace 7.33: "); }));
  EXPECT_TRUE(log.HasError("GameListThread error: row not ready"));
  broken->broken = false;
  // Queued again so that the next pass has a change to send, whatever the failed one did with the
  // name.
  GameListManager->UpdateRingGame("Broken");
  std::vector<TPacket> got;
  ASSERT_TRUE(WaitFor([&] { return !(got = Received(ann, "RingGameLobby")).empty(); }));
  EXPECT_EQ(R"(["Broken"])", got[0].Value("ID"));
}

TEST_F(Lobby, PlayerAndWaitingListsGoToThoseWhoSelectedTheGame) {
  TestRingGame* ring = Ring("Ring 1", "A");
  ring->WaitPacket = "Command=\"Waiting\"\r\nPlayer=[]";
  TPlayerSession* ann = AddSession("00000001", "Ann", 0);
  TPlayerSession* bob = AddSession("00000002", "Bob", 0);
  ann->SetCurrentRingGame("Ring 1");
  // Bob selected the same name as a tournament, so a list sent for type "R" must pass him by.
  bob->SetCurrentTournament("Ring 1");
  BroadcastWaitingPacket("Ring 1", "R");
  BroadcastWaitingPacket("Nowhere", "R");
  BroadcastPlayerInfoPacket("Ring 1", "R");  // the game has no player packet: nothing
  EXPECT_EQ(std::vector<std::string>{R"({"Command":"Waiting","Player":[]})"}, Drain(ann));
  EXPECT_TRUE(Drain(bob).empty());
  EXPECT_TRUE(GetWaitingPacket("Nowhere", "T").empty());
  // Two lines, Command and Player: the game's own WaitPacket, not yet turned into JSON.
  EXPECT_EQ(2u, GetWaitingPacket("Ring 1", "R").size());
}

class LobbyChat : public Lobby {
 protected:
  void SetUp() override {
    Lobby::SetUp();
    // The record's time and the log file's date come from this clock, so the tests can compare
    // them as fixed text.
    FreezeClock(TextToDateTime("2026-04-05 06:07:08"));
    // Only language 2, which Bob uses, gets other names; Ann keeps the default texts of language
    // 0.
    SetText(LangVars::ReservedSystem, 2, "Systeme");
    SetText(LangVars::ReservedAdmin, 2, "Admin-2");
    ann_ = AddSession("00000001", "Ann", 0);
    bob_ = AddSession("00000002", "Bob", 2);
    lurker_ = AddSession("00000003", "", 2);
    CallbackManager->Clear();
  }
  void TearDown() override {
    // The queue and the clock outlive the test, so both are put back before the base class ends
    // the sessions.
    CallbackManager->Clear();
    UnfreezeClock();
    Lobby::TearDown();
  }
  // Sets what a lobby chat record needs in order to be queued. The tests read the record from the
  // queue with QueueNext, so nothing has to answer at the URL.
  void EnableCallbacks() {
    GlobalVar->SetRunning(true);
    SysVars::CallbackEnable->SetbValue(true);
    SysVars::CallbackLobbyChat->SetbValue(true);
    SysVars::CallbackURL->SetsValue("http://127.0.0.1:9/callback");
  }
  TPlayerSession *ann_, *bob_, *lurker_;
};

TEST_F(LobbyChat, ReachesEveryLoggedInSessionAndNoLurker) {
  BroadcastLobbyChatPacket("Ann", "hi \"all\"", "#123456", "Boss");
  const std::string line = R"({"Command":"LobbyChat","Player":"Ann","Text":"hi \"all\"","Color":"#123456","Title":"Boss"})";
  EXPECT_EQ(std::vector<std::string>{line}, Drain(ann_));
  EXPECT_EQ(std::vector<std::string>{line}, Drain(bob_));
  EXPECT_TRUE(Drain(lurker_).empty());
  std::string record;
  EXPECT_FALSE(CallbackManager->QueueNext(record)) << "callbacks are off";
}

TEST_F(LobbyChat, ReservedSendersSpeakInEachReceiversLanguage) {
  BroadcastLobbyChatPacket("*System*", "x", "", "");
  BroadcastLobbyChatPacket("*Admin*", "y", "", "");
  // Each queue is drained once and kept, as the checks below look at both packets.
  const std::vector<std::string> a = Drain(ann_), b = Drain(bob_);
  ASSERT_EQ(2u, a.size());
  ASSERT_EQ(2u, b.size());
  EXPECT_EQ("System", ParseJsonObject(a[0]).Value("Player"));
  EXPECT_EQ("Systeme", ParseJsonObject(b[0]).Value("Player"));
  EXPECT_EQ("Administrator", ParseJsonObject(a[1]).Value("Player"));
  EXPECT_EQ("Admin-2", ParseJsonObject(b[1]).Value("Player"));
}

TEST_F(LobbyChat, TheCallbackNamesTheSenderAndKeepsTheRecordsLines) {
  EnableCallbacks();
  BroadcastLobbyChatPacket("*System*", "two\r\nlines\nhere", "", "News");
  EXPECT_EQ("two\r\nlines\nhere", ParseJsonObject(Drain(ann_).at(0)).Value("Text")) << "clients get it unchanged";
  std::string record;
  ASSERT_TRUE(CallbackManager->QueueNext(record));
  // A carriage return separates the record's fields, so each break character in the text becomes a
  // blank: "\r\n" gives two and "\n" gives one. The sender stays *System*, since a record has no
  // receiver whose language could be used.
  EXPECT_EQ("Event=LobbyChat\rPlayer=*System*\rTitle=News\rChat=two  lines here\rTime=2026-04-05 06:07:08", record);

  SysVars::CallbackLobbyChatRegEx->SetsValue("^buy");
  BroadcastLobbyChatPacket("Ann", "hello", "", "");
  EXPECT_FALSE(CallbackManager->QueueNext(record)) << "the operator's pattern does not match";
  BroadcastLobbyChatPacket("Ann", "buy chips", "", "");
  EXPECT_TRUE(CallbackManager->QueueNext(record));
  // The pattern would still match "buy more", but the switch for lobby chat comes before it.
  SysVars::CallbackLobbyChat->SetbValue(false);
  BroadcastLobbyChatPacket("Ann", "buy more", "", "");
  EXPECT_FALSE(CallbackManager->QueueNext(record));
}

TEST_F(LobbyChat, IsWrittenToTheDaysLogWhenSaved) {
  TempDir dir;
  // The folder is used as a prefix for file names, so it needs its closing slash.
  GlobalVar->SetDataFolder(dir.path() + "/");
  {
    TLogData log;
    LogData = &log;
    SaveLobbyChat("Boss", "Ann", "first\r\nline");
    SysVars::LobbyChatSave->SetbValue(false);
    SaveLobbyChat("", "Ann", "not saved");
    // The files are closed before they are read below, and LogData is cleared before the local log
    // it points to goes out of scope.
    log.CloseLogFiles();
    LogData = nullptr;
  }
  const LogFileContents file = ReadLogFile(LogFilePath(dir.path(), "LobbyChat", "2026-04-05"));
  ASSERT_EQ(1u, file.Lines.size());
  // The line break in the message becomes " - ", which keeps one chat line on one log line.
  EXPECT_EQ("2026-04-05 06:07:08 [Boss] Ann: first - line", file.Lines[0]);
  GlobalVar->SetDataFolder("");
}

}  // namespace
