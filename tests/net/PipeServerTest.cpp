// The pipe server in this process, its events pumped by the test thread, against real clients of
// the shared pipe unit on a socket under a temporary machine root.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/TPipeServer.h"
#include "platform/MessageQueue.h"
#include "platform/Pipe.h"
#include "platform/PipeClient.h"
#include "support/TempMachineRoot.h"

namespace {

using platform::PipeClient;
using Received = PipeClient::ReceiveResult;

// One recorded callback. Code holds the byte count for a sent event and the error number for an
// error; the other kinds leave it 0. A stopped event belongs to no client, so its Pipe is 0.
struct Event {
  std::string Kind;  // "connect", "disconnect", "message", "sent", "error", "stopped"
  TPipeHandle Pipe = 0;
  std::string Data;
  int Code = 0;
};

// True once the server has closed the client's connection, seen without reading from it (a read
// would let a stalled write go on).
bool HungUp(const PipeClient& c, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // No events are requested, as poll reports POLLHUP and POLLERR regardless. Waiting data
    // therefore does not wake it, and the loop polls again in slices of 100 ms until the deadline.
    pollfd p{c.Fd(), 0, 0};
    if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLHUP | POLLERR))) return true;
  }
  return false;
}

// Each test gets its own machine root, queue and server. The callbacks append to events_ when the
// test thread pumps the queue, so a test acts through a client or the server, pumps until the
// expected events are there and then inspects the list.
class PipeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TPipeServer>(queue_);
    server_->SetPipeName("TestPipe");
    Attach(*server_, events_);
  }

  // The list is a parameter so that a second server can record apart from the fixture's. The
  // callbacks keep a reference to it, so it has to outlive the server's events.
  static void Attach(TPipeServer& s, std::vector<Event>& events) {
    s.OnPipeConnect = [&events](TPipeServer&, TPipeHandle p) { events.push_back({"connect", p, "", 0}); };
    s.OnPipeDisconnect = [&events](TPipeServer&, TPipeHandle p) { events.push_back({"disconnect", p, "", 0}); };
    s.OnPipeMessage = [&events](TPipeServer&, TPipeHandle p, const std::string& m) {
      events.push_back({"message", p, m, 0});
    };
    s.OnPipeSent = [&events](TPipeServer&, TPipeHandle p, uint32_t n) {
      events.push_back({"sent", p, "", static_cast<int>(n)});
    };
    // The context separates a failure of the listener, which concerns no single client, from one
    // on a connection; tests count the two kinds apart.
    s.OnPipeError = [&events](TPipeServer&, TPipeHandle p, TPipeContext ctx, int code) {
      events.push_back({ctx == pcListener ? "listener error" : "error", p, "", code});
    };
    s.OnServerStopped = [&events](TPipeServer&) { events.push_back({"stopped", 0, "", 0}); };
  }

  void Activate() {
    server_->SetActive(true);
    ASSERT_TRUE(server_->Active()) << server_->StartError();
  }

  // Runs the server's events until pred holds; false when it still does not after the deadline.
  bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 30000) {
    // The condition is tested before the first pump, so one that already holds returns true
    // without running an event. Otherwise the queue is pumped in steps of up to 20 ms with a fresh
    // test after each.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      queue_.ProcessMessages(20);
    }
    return true;
  }

  int Count(const std::string& kind) const {
    int n = 0;
    for (const Event& e : events_)
      if (e.Kind == kind) ++n;
    return n;
  }
  std::vector<Event> Of(const std::string& kind) const {
    std::vector<Event> out;
    for (const Event& e : events_)
      if (e.Kind == kind) out.push_back(e);
    return out;
  }

  // Connects a client and waits for its connect event; returns its handle.
  TPipeHandle Connect(PipeClient& c) {
    // Connect events of earlier clients stay in the list, so the wait is for one more than before,
    // and the newest one carries this client's handle. This relies on clients being connected one
    // at a time. A failure is recorded and gives handle 0.
    const int before = Count("connect");
    if (!c.Connect("TestPipe")) {
      ADD_FAILURE() << c.LastError();
      return 0;
    }
    if (!PumpUntil([&] { return Count("connect") > before; })) {
      ADD_FAILURE() << "no connect event";
      return 0;
    }
    return Of("connect").back().Pipe;
  }

  // Blocks the test thread without pumping the queue. That works because the server's writes go
  // out without the owner running events.
  std::string Receive(PipeClient& c) {
    std::string m;
    EXPECT_EQ(c.Receive(m, 30000), Received::Message);
    return m;
  }

  // Members are destroyed in reverse order, so the server goes first, while the list its callbacks
  // refer to, its queue and the directory of its socket still exist.
  TempMachineRoot root_;
  platform::MessageQueue queue_;
  std::vector<Event> events_;
  std::unique_ptr<TPipeServer> server_;
};

TEST_F(PipeServerTest, OwnerThreadNamesAndActiveProperties) {
  // Only a marked thread may create a server.
  std::string text;
  // The exception has to be caught inside the thread, since one that leaves a std::thread's
  // function ends the whole process. The text is compared after the join, when no other thread
  // writes it.
  std::thread other([&] {
    try {
      TPipeServer s(queue_);
    } catch (const platform::EPipeException& e) {
      text = e.what();
    }
  });
  other.join();
  EXPECT_EQ(text, "Must be in main thread to create a TPipeServer.");

  TPipeServer fresh(queue_);
  EXPECT_EQ(fresh.PipeName(), "PipeServer");
  EXPECT_FALSE(fresh.Active());
  EXPECT_EQ(fresh.ClientCount(), 0);
  EXPECT_EQ(fresh.GetClient(0), 0u);
  EXPECT_EQ(fresh.GetFullPipeName(), "");
  EXPECT_FALSE(fresh.PipeCreatedOK());

  struct Name {
    std::string name;
    bool ok;
  };
  // The longest name accepted is 63 characters; 64 is refused, as are path separators and the two
  // dot names. The name with a zero byte is built with an explicit length of 3, because a plain
  // literal would end at that byte.
  const Name names[] = {
      {std::string(63, 'p'), true}, {std::string(64, 'p'), false}, {"", false},         {"a\\b", false},
      {"a/b", false},               {"..", false},                 {".", false},        {std::string("a\0b", 3), false},
      {"Drovix7Pipe", true},        {"x.y-z_1", true},
  };
  for (const Name& n : names) {
    if (n.ok) {
      EXPECT_NO_THROW(fresh.SetPipeName(n.name)) << n.name;
      EXPECT_EQ(fresh.PipeName(), n.name);
    } else {
      try {
        fresh.SetPipeName(n.name);
        ADD_FAILURE() << "accepted " << n.name;
      } catch (const platform::EPipeException& e) {
        EXPECT_STREQ(e.what(), "Invalid pipe name specified!");
      }
    }
  }

  Activate();
  try {
    server_->SetPipeName("Other");
    ADD_FAILURE() << "renamed while active";
  } catch (const platform::EPipeException& e) {
    EXPECT_STREQ(e.what(), "Cannot change property while server is active!");
  }
  EXPECT_EQ(server_->PipeName(), "TestPipe");
  EXPECT_TRUE(server_->PipeCreatedOK());
  EXPECT_TRUE(server_->WaitUntilActive(0));
}

TEST_F(PipeServerTest, TheSocketIsForOwnerAndGroupOnlyAndGoesWithTheServer) {
  Activate();
  const std::string path = root_.Path("run/cardhall/TestPipe");
  EXPECT_EQ(server_->GetFullPipeName(), path);
  struct stat st{};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The mask keeps the set-user, set-group and sticky bits as well, so equality with 0660 also
  // shows that none of them is set.
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  // With no client connected, the single thread is the listener's; each client adds a worker.
  EXPECT_EQ(server_->ThreadCount(), 1);

  server_->SetActive(false);
  EXPECT_FALSE(server_->Active());
  EXPECT_NE(::lstat(path.c_str(), &st), 0) << "the socket file stays behind";
  EXPECT_EQ(server_->ThreadCount(), 0);
  PipeClient c;
  EXPECT_FALSE(c.Connect("TestPipe"));

  // And it comes back.
  Activate();
  EXPECT_EQ(Connect(c) != 0, true);
}

TEST_F(PipeServerTest, MessagesArriveWholeOneEventEachInOrder) {
  Activate();
  PipeClient c;
  const TPipeHandle pipe = Connect(c);
  EXPECT_EQ(server_->ClientCount(), 1);
  EXPECT_EQ(server_->GetClient(0), pipe);
  EXPECT_EQ(server_->FindClientNumForPipe(pipe), 0);
  EXPECT_EQ(server_->FindClientNumForPipe(pipe + 1000), -1);

  // The repeating alphabet makes a lost or shifted part visible, since byte i must be the letter
  // at i % 26: byte 27 is a 'b'.
  std::string big(10000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  // A zero-length message between two others raises nothing; a message sent in small pieces
  // comes whole all the same.
  ASSERT_TRUE(c.Send(big));
  ASSERT_TRUE(c.Send(""));
  // The slices of three bytes pay no heed to where the header ends and the text begins, so the
  // reader has to join both from several reads. The bytes are sent raw because Send would frame
  // each slice as a message of its own.
  const std::string frame = platform::PipeFrame("pieces");
  for (size_t i = 0; i < frame.size(); i += 3) ASSERT_TRUE(c.SendRaw(frame.substr(i, 3)));
  ASSERT_TRUE(c.Send("last"));
  ASSERT_TRUE(PumpUntil([&] { return Count("message") >= 3; }));
  std::vector<Event> messages = Of("message");
  // Order is kept, so an event for the empty message would stand at index 1, ahead of "pieces",
  // and fail the checks below.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].Data.size(), 10000u);
  EXPECT_TRUE(messages[0].Data == big);
  EXPECT_EQ(messages[1].Data, "pieces");
  EXPECT_EQ(messages[2].Data, "last");
  for (const Event& e : messages) EXPECT_EQ(e.Pipe, pipe);

  // Two writes are two messages, in order, each reported sent with its size.
  EXPECT_TRUE(server_->Write(pipe, "first"));
  EXPECT_TRUE(server_->Write(pipe, std::string("sec\0nd", 6)));
  // Unlike an empty message from a client, an empty write by the server does arrive and is
  // reported sent with size 0. The three sent events thus carry 5, 6 and 0.
  EXPECT_TRUE(server_->Write(pipe, ""));
  EXPECT_EQ(Receive(c), "first");
  EXPECT_EQ(Receive(c), std::string("sec\0nd", 6));
  EXPECT_EQ(Receive(c), "");
  ASSERT_TRUE(PumpUntil([&] { return Count("sent") >= 3; }));
  std::vector<Event> sent = Of("sent");
  EXPECT_EQ(sent[0].Code, 5);
  EXPECT_EQ(sent[1].Code, 6);
  EXPECT_EQ(sent[2].Code, 0);
  EXPECT_EQ(Count("error"), 0);
}

TEST_F(PipeServerTest, TheLimitIsTheLargestMessageEitherWay) {
  Activate();
  PipeClient c;
  const TPipeHandle pipe = Connect(c);
  std::string largest(platform::kPipeMessageLimit, 'x');
  // The different last byte shows that the end of the message arrived, not just the right number
  // of bytes.
  largest.back() = 'y';
  // One byte more than the text is still readable memory, as a std::string keeps a zero after its
  // last character; no second huge buffer is needed.
  EXPECT_FALSE(server_->Write(pipe, largest.data(), largest.size() + 1)) << "one byte more";
  EXPECT_FALSE(server_->Broadcast(largest.data(), largest.size() + 1));
  EXPECT_TRUE(server_->Write(pipe, largest));
  EXPECT_TRUE(server_->Write(pipe, "after"));
  largest = std::string();
  std::string got;
  ASSERT_EQ(c.Receive(got, 120000), Received::Message);
  EXPECT_EQ(got.size(), platform::kPipeMessageLimit);
  EXPECT_EQ(got.back(), 'y');
  got = std::string();
  // Next comes the small one: the refused writes queued nothing.
  EXPECT_EQ(Receive(c), "after");

  // The client keeps the same limit.
  EXPECT_FALSE(c.Send(std::string(platform::kPipeMessageLimit + 1, 'z')));
  EXPECT_TRUE(c.Send("fine"));
  ASSERT_TRUE(PumpUntil([&] { return Count("message") == 1; }));
  EXPECT_EQ(Of("message")[0].Data, "fine");
}

TEST_F(PipeServerTest, BroadcastReachesEveryClientAndNobodyIsFine) {
  EXPECT_TRUE(server_->Broadcast("before start"));
  Activate();
  EXPECT_TRUE(server_->Broadcast("nobody"));
  PipeClient a, b, c;
  Connect(a);
  Connect(b);
  Connect(c);
  EXPECT_EQ(server_->ClientCount(), 3);
  // Each client's first message must be this one, which shows that the two earlier broadcasts,
  // though they returned true, were not kept for clients that came later.
  EXPECT_TRUE(server_->Broadcast("to all"));
  EXPECT_TRUE(server_->Broadcast("again"));
  for (PipeClient* cl : {&a, &b, &c}) {
    EXPECT_EQ(Receive(*cl), "to all");
    EXPECT_EQ(Receive(*cl), "again");
  }
  EXPECT_TRUE(server_->WaitUntilWriteQueuesEmpty(30));
}

TEST_F(PipeServerTest, AClientThatLeavesEndsItsWorkerWithoutAnError) {
  Activate();
  PipeClient a, b;
  const TPipeHandle pa = Connect(a);
  const TPipeHandle pb = Connect(b);
  EXPECT_NE(pa, pb);
  // The listener's thread and one worker for each of the two clients.
  EXPECT_EQ(server_->ThreadCount(), 3);
  a.Close();
  ASSERT_TRUE(PumpUntil([&] { return Count("disconnect") == 1; }));
  EXPECT_EQ(Of("disconnect")[0].Pipe, pa);
  EXPECT_EQ(server_->ClientCount(), 1);
  EXPECT_EQ(server_->GetClient(0), pb);
  EXPECT_FALSE(server_->Write(pa, "gone"));
  // The worker's thread may still be counted when its disconnect event runs, so the thread count
  // gets a wait of its own.
  ASSERT_TRUE(PumpUntil([&] { return server_->ThreadCount() == 2; }));
  EXPECT_EQ(Count("error"), 0);
  // A new client never gets an old one's handle.
  PipeClient c;
  const TPipeHandle pc = Connect(c);
  EXPECT_NE(pc, pa);
  EXPECT_NE(pc, pb);
}

TEST_F(PipeServerTest, ALengthOverTheLimitDropsOnlyThatClient) {
  Activate();
  PipeClient bad, good;
  TPipeHandle pBad = Connect(bad);
  const TPipeHandle pGood = Connect(good);
  // The smallest length over the limit, then two that would turn negative if read as signed 32-bit
  // numbers: 0x80000000 as -2147483648 and 0xFFFFFFFF as -1. Only three bytes follow the header,
  // so the server has to refuse on the claimed length without waiting for the rest.
  for (uint32_t claimed : {platform::kPipeMessageLimit + 1, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(claimed);
    ASSERT_TRUE(bad.SendRaw(platform::PipeFrameHeader(claimed) + "abc"));
    EXPECT_TRUE(bad.WaitClosed(30000));
    ASSERT_TRUE(PumpUntil([&] { return Count("disconnect") == 1; }));
    ASSERT_EQ(Count("error"), 1);
    EXPECT_EQ(Of("error")[0].Pipe, pBad);
    EXPECT_EQ(Of("error")[0].Code, EMSGSIZE);
    EXPECT_EQ(Count("message"), 0);
    // The other client is served as before.
    ASSERT_TRUE(good.Send("still here"));
    ASSERT_TRUE(PumpUntil([&] { return Count("message") == 1; }));
    EXPECT_EQ(Of("message")[0].Pipe, pGood);
    EXPECT_TRUE(server_->Write(pGood, "yes"));
    EXPECT_EQ(Receive(good), "yes");
    // Every round expects counts that start from zero. The list is cleared again after the
    // reconnect to drop its connect event, and pBad takes the new handle, as a dropped client's
    // handle is not used again.
    events_.clear();
    pBad = Connect(bad);
    events_.clear();
  }
}

TEST_F(PipeServerTest, AClientThatStopsReadingIsDroppedAndTheOthersAreServed) {
  Activate();
  PipeClient stuck, reader;
  const TPipeHandle pStuck = Connect(stuck);
  const TPipeHandle pReader = Connect(reader);
  // More than the socket holds: the write waits for a reader that never comes.
  EXPECT_TRUE(server_->Write(pStuck, std::string(8 << 20, 's')));
  EXPECT_TRUE(server_->Write(pStuck, "queued behind it"));
  EXPECT_TRUE(server_->Broadcast("status"));
  EXPECT_EQ(Receive(reader), "status");
  ASSERT_TRUE(PumpUntil([&] { return Count("disconnect") == 1; }, 120000));
  EXPECT_TRUE(HungUp(stuck, 30000));
  // Several writes were waiting for this client, yet the drop is reported as one error and one
  // disconnect.
  ASSERT_EQ(Count("error"), 1);
  EXPECT_EQ(Of("error")[0].Pipe, pStuck);
  EXPECT_EQ(Of("error")[0].Code, ETIMEDOUT);
  EXPECT_EQ(Of("disconnect")[0].Pipe, pStuck);
  EXPECT_TRUE(server_->Broadcast("later"));
  EXPECT_EQ(Receive(reader), "later");
  EXPECT_EQ(server_->ClientCount(), 1);
  EXPECT_EQ(server_->GetClient(0), pReader);
}

TEST_F(PipeServerTest, QueuedWritesCanBeLimitedOrCleared) {
  Activate();
  PipeClient c;
  const TPipeHandle pipe = Connect(c);
  // The first write fills the socket and stays in progress (its first bytes have come); the rest
  // wait in the queue.
  const std::string head(4 << 20, 'h');
  // Polling for input without reading shows that the first bytes of the 4 MiB have come, so this
  // write has left the queue. Without the wait it might still be queued, and the limit or the
  // clearing below could hit it as well.
  auto startHead = [&] {
    EXPECT_TRUE(server_->Write(pipe, head));
    pollfd p{c.Fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 30000), 1);
  };
  startHead();
  for (const char* m : {"1", "2", "3", "4", "5"}) EXPECT_TRUE(server_->Write(pipe, m));
  // Five messages wait, and a limit of 2 discards the oldest three. The write in progress is not
  // counted or cut short, so the client gets the whole head, then "4" and "5".
  server_->LimitWriteQueues(2);
  EXPECT_TRUE(Receive(c) == head);
  EXPECT_EQ(Receive(c), "4");
  EXPECT_EQ(Receive(c), "5");

  startHead();
  for (const char* m : {"6", "7"}) EXPECT_TRUE(server_->Write(pipe, m));
  // Clearing drops "6" and "7" but lets the head finish, as a message cut off midway would spoil
  // the framing for what follows. The queue stays usable: "8" is the next message to come.
  server_->ClearWriteQueues();
  EXPECT_TRUE(server_->Write(pipe, "8"));
  EXPECT_TRUE(Receive(c) == head);
  EXPECT_EQ(Receive(c), "8");
  EXPECT_TRUE(server_->WaitUntilWriteQueuesEmpty(30));
}

TEST_F(PipeServerTest, DisconnectByTheServerClosesTheClient) {
  Activate();
  PipeClient a, b;
  const TPipeHandle pa = Connect(a);
  Connect(b);
  // The drop takes effect at once for the owner: the write is refused and the count has fallen
  // before the queue is pumped again. The disconnect event follows through the queue, with no
  // error beside it.
  server_->Disconnect(pa);
  EXPECT_FALSE(server_->Write(pa, "no longer"));
  EXPECT_EQ(server_->ClientCount(), 1);
  EXPECT_TRUE(a.WaitClosed(30000));
  ASSERT_TRUE(PumpUntil([&] { return Count("disconnect") == 1 && server_->ThreadCount() == 2; }));
  EXPECT_EQ(Count("error"), 0);
  server_->Disconnect(pa);  // twice, and an unknown handle: nothing
  server_->Disconnect(0);
  EXPECT_TRUE(PumpUntil([&] { return true; }));
  EXPECT_EQ(Count("disconnect"), 1);
}

TEST_F(PipeServerTest, ALiveServerKeepsItsNameAndAStaleFileNeverBlocks) {
  // A socket file left by a server that died: nobody listens on it.
  const std::string path = root_.Path("run/cardhall/TestPipe");
  // No server has run under this root yet, so the directory must be made before bind can create
  // the socket file in it.
  ASSERT_EQ(std::system(("mkdir -p '" + root_.Path("run/cardhall") + "'").c_str()), 0);
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // bind creates the file, and closing the descriptor does not remove it. What stays is a socket
    // file with no listener behind it, which the server must replace even when it insists on being
    // the first instance.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  server_->SetMustBeFirstInstance(true);
  Activate();
  PipeClient c;
  const TPipeHandle pipe = Connect(c);

  std::vector<Event> otherEvents;
  TPipeServer second(queue_);
  Attach(second, otherEvents);
  second.SetPipeName("TestPipe");
  second.SetMustBeFirstInstance(true);
  // A taken name does not throw. The server stays inactive with the reason in StartError, and the
  // listener error comes through the queue, so it has to be pumped before the event can be
  // checked.
  second.SetActive(true);
  EXPECT_FALSE(second.Active());
  EXPECT_NE(second.StartError().find("taken"), std::string::npos) << second.StartError();
  ASSERT_TRUE(PumpUntil([&] { return !otherEvents.empty(); }));
  EXPECT_EQ(otherEvents[0].Kind, "listener error");
  EXPECT_EQ(otherEvents[0].Code, EADDRINUSE);

  // The first goes on serving, old clients and new ones.
  EXPECT_TRUE(server_->Write(pipe, "mine"));
  EXPECT_EQ(Receive(c), "mine");
  PipeClient d;
  Connect(d);
  EXPECT_EQ(server_->ClientCount(), 2);

  // Once the first has gone, the name is free again.
  server_->SetActive(false);
  // The same object is started again after its failed attempt, without being set up anew.
  second.SetActive(true);
  EXPECT_TRUE(second.Active()) << second.StartError();
}

TEST_F(PipeServerTest, StoppingClosesEveryClientQuietly) {
  Activate();
  PipeClient a, b, c;
  Connect(a);
  Connect(b);
  Connect(c);
  // The queue is not pumped between this send and the stop, so the server is stopped while a
  // message may still be on its way.
  ASSERT_TRUE(a.Send("pending"));
  events_.clear();
  server_->SetActive(false);
  EXPECT_EQ(server_->ThreadCount(), 0);
  EXPECT_EQ(server_->ClientCount(), 0);
  for (PipeClient* cl : {&a, &b, &c}) EXPECT_TRUE(cl->WaitClosed(30000));
  // Pumping after the stop gives any event still posted its chance to run. A stop asked for by the
  // owner raises no disconnect, error or stopped event.
  queue_.ProcessMessages(50);
  EXPECT_EQ(Count("disconnect"), 0);
  EXPECT_EQ(Count("error"), 0);
  EXPECT_EQ(Count("stopped"), 0);
}

TEST_F(PipeServerTest, EventsOfAServerThatIsGoneAreDropped) {
  Activate();
  bool called = false;
  server_->OnPipeMessage = [&called](TPipeServer&, TPipeHandle, const std::string&) { called = true; };
  PipeClient c;
  // The client connects directly, as the fixture's Connect would pump the queue and run the very
  // events that have to stay in it.
  ASSERT_TRUE(c.Connect("TestPipe"));
  ASSERT_TRUE(c.Send("late"));
  // Let the worker post its events (connect, message) without running them, then free the server.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The queue outlives the server, so events posted for it may still be waiting. Pumping below
  // must skip them, as running one would call back through a freed object.
  server_.reset();
  EXPECT_TRUE(c.WaitClosed(30000));
  queue_.ProcessMessages(100);
  EXPECT_FALSE(called);
  EXPECT_TRUE(events_.empty());
}

TEST_F(PipeServerTest, AFloodOfMessagesIsReadAsTheOwnerKeepsUp) {
  Activate();
  PipeClient c;
  Connect(c);
  // Far more than the worker hands over before the owner catches up (all of it waits in the socket
  // before the owner runs a single event); none is lost or reordered.
  std::string burst;
  const int n = 3000;
  for (int i = 0; i < n; ++i) burst += platform::PipeFrame("m" + std::to_string(i));
  ASSERT_TRUE(c.SendRaw(burst));
  ASSERT_TRUE(PumpUntil([&] { return Count("message") == n; }, 120000));
  std::vector<Event> messages = Of("message");
  // The number in the text must equal the position, so a lost, doubled or swapped message shows at
  // the first index it shifts: position 1500 has to hold "m1500".
  for (int i = 0; i < n; ++i) ASSERT_EQ(messages[static_cast<size_t>(i)].Data, "m" + std::to_string(i));
}

}  // namespace
