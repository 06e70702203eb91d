/*
 * Checks that tasks posted to a MessageQueue run in the thread that pumps it, in order, and that
 * quitting ends the pump.
 */
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(MessageQueue, RunsPostedTasksInOrderInTheOwningThreadUntilQuit) {
  platform::MessageQueue q;
  std::vector<int> seen;
  std::vector<std::string> errors;
  q.SetErrorHandler([&](const std::string& e) { errors.push_back(e); });
  auto owner = std::this_thread::get_id();
  // Needs no lock: only tasks touch it until Run returns, and they run in this thread.
  bool sameThread = true;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i)
      q.Post([&, i] {
        sameThread = sameThread && std::this_thread::get_id() == owner;
        seen.push_back(i);
      });
    // The exception's text must reach the error handler, and the task after it must still run.
    q.Post([] { throw std::runtime_error("handler failed"); });
    q.Post([&] { seen.push_back(100); });
    q.PostQuit(7);
  });
  EXPECT_EQ(q.Run(), 7);
  // Joined before the ASSERT below, whose early return would otherwise destroy a joinable thread
  // and terminate the program.
  poster.join();
  ASSERT_EQ(seen.size(), 101u) << "a failing task must not stop the pump";
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(sameThread);
  EXPECT_EQ(errors, (std::vector<std::string>{"handler failed"}));
  EXPECT_FALSE(q.Post([] {})) << "nothing is queued after quit";
  EXPECT_FALSE(q.ProcessMessages(0));
}

TEST(MessageQueue, ProcessMessagesWaitsOnlyAsLongAsAsked) {
  platform::MessageQueue q;
  EXPECT_TRUE(q.ProcessMessages(1));
  int runs = 0;
  q.Post([&] { ++runs; });
  q.Post([&] { ++runs; });
  // A wait of 0 still runs both tasks already queued.
  EXPECT_TRUE(q.ProcessMessages(0));
  EXPECT_EQ(runs, 2);
}

}  // namespace
