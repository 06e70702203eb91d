// The pipe connection's worker thread against a pipe server of the test's own (also run under
// ThreadSanitizer).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "FakePipeServer.h"
#include "manager/PipeClientThread.h"
#include "support/TempMachineRoot.h"

using hallkeeper::TPipeClientThread;

namespace {

// What the worker reported, as its owner would collect it.
struct Reports {
  // Guards the fields below, which the worker's thread writes through the callbacks while the test
  // waits on cv.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> received, errors;
  size_t sent = 0;
  bool ended = false;

  // The callbacks keep a pointer to this object, so it must outlive the worker. The tests declare
  // it before the worker, which makes it the later one to be destroyed.
  TPipeClientThread::Events Events() {
    TPipeClientThread::Events e;
    e.Received = [this](const std::string& s) { Note([&] { received.push_back(s); }); };
    e.Sent = [this](size_t n) { Note([&] { sent += n; }); };
    e.Error = [this](const std::string& s) { Note([&] { errors.push_back(s); }); };
    e.Ended = [this] { Note([&] { ended = true; }); };
    return e;
  }
  // Changes the fields under the lock, then wakes the waiters so that they test their condition
  // again.
  template <class F>
  void Note(F f) {
    std::lock_guard<std::mutex> lk(m);
    f();
    cv.notify_all();
  }
  // The condition runs with m held, so it may read the fields but must not lock m itself. The
  // result is false if it still does not hold after 30 seconds.
  template <class P>
  bool WaitFor(P pred) {
    std::unique_lock<std::mutex> lk(m);
    return cv.wait_for(lk, std::chrono::seconds(30), pred);
  }
};

// Uses EXPECT because ASSERT cannot leave a function that returns a value; after a failure the
// unconnected pipe is still handed back.
std::unique_ptr<platform::PipeClient> Connected(const std::string& name) {
  auto pipe = std::make_unique<platform::PipeClient>();
  EXPECT_TRUE(pipe->Connect(name)) << pipe->LastError();
  return pipe;
}

}  // namespace

TEST(ManagerPipeWorker, WritesQueuedMessagesAndReadsWholeOnes) {
  TempMachineRoot root;
  FakePipeServer server("Drovix7Pipe");
  ASSERT_TRUE(server.Listening());
  Reports reports;
  TPipeClientThread worker(Connected("Drovix7Pipe"), reports.Events());
  // The client has connected by now, so connecting does not depend on the server having accepted.
  ASSERT_TRUE(server.Accept());

  ASSERT_TRUE(worker.Write("{\"Command\":\"Debug\"}"));
  std::string got;
  ASSERT_TRUE(server.Receive(got));
  EXPECT_EQ(got, "{\"Command\":\"Debug\"}");

  // A report far above one read's 4096 bytes arrives as one message, and so do two sent at once.
  std::string big = "{\"Command\":\"Debug\",\"Report\":\"" + std::string(300000, 'x') + "\"}";
  ASSERT_TRUE(server.Send(big));
  ASSERT_TRUE(server.Send("{\"Command\":\"Status\"}"));
  ASSERT_TRUE(reports.WaitFor([&] { return reports.received.size() == 2; }));
  EXPECT_EQ(reports.received[0], big);
  EXPECT_EQ(reports.received[1], "{\"Command\":\"Status\"}");
  // Sent counts the message's own 19 characters, without the bytes that frame it.
  EXPECT_TRUE(reports.WaitFor([&] { return reports.sent == got.size(); }));

  // The server closing its end ends the worker without an error.
  server.CloseClient();
  // Waiting for the end first makes the checks below final: no later error can slip in after them.
  ASSERT_TRUE(reports.WaitFor([&] { return reports.ended; }));
  EXPECT_TRUE(reports.errors.empty());
  EXPECT_FALSE(worker.Running());
  EXPECT_FALSE(worker.Write("late"));
}

TEST(ManagerPipeWorker, AStoppedWorkerReportsNothingAndClosesTheConnection) {
  TempMachineRoot root;
  FakePipeServer server("Drovix7Pipe");
  Reports reports;
  // Held by pointer so that the test can destroy the worker while the server and the reports live
  // on.
  auto worker = std::make_unique<TPipeClientThread>(Connected("Drovix7Pipe"), reports.Events());
  ASSERT_TRUE(server.Accept());
  worker->Stop();
  worker.reset();
  std::string got;
  EXPECT_FALSE(server.Receive(got, 5000));  // the connection is closed: nothing more comes
  EXPECT_FALSE(reports.ended);
}

TEST(ManagerPipeWorker, AFrameAboveTheLimitIsAnError) {
  TempMachineRoot root;
  FakePipeServer server("Drovix7Pipe");
  Reports reports;
  TPipeClientThread worker(Connected("Drovix7Pipe"), reports.Events());
  ASSERT_TRUE(server.Accept());
  // A good message goes first, to show that what came before the bad frame is still delivered.
  ASSERT_TRUE(server.Send("ok"));
  // The four bytes are a length with the lowest byte first, 0x7FFFFFFF. No content follows, so the
  // worker has to refuse on the length alone instead of waiting for the rest.
  ASSERT_TRUE(server.SendRaw(std::string("\xFF\xFF\xFF\x7F", 4)));  // claims 2 GiB
  ASSERT_TRUE(reports.WaitFor([&] { return reports.ended; }));
  ASSERT_EQ(reports.received.size(), 1u);
  EXPECT_EQ(reports.received[0], "ok");
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_NE(reports.errors[0].find("limit"), std::string::npos) << reports.errors[0];
}
