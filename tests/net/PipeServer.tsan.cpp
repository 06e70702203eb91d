// The pipe server under load from every side at once: clients that come, talk and go, a thread
// that broadcasts, another that writes to single clients and one that drops them, while the owner
// runs the events; then the server stops with clients still connected.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/TPipeServer.h"
#include "platform/MessageQueue.h"
#include "platform/PipeClient.h"
#include "support/TempMachineRoot.h"

namespace {

using platform::PipeClient;

TEST(PipeServerThreads, ClientsBroadcastsWritesAndDropsTogether) {
  TempMachineRoot root;
  platform::MessageQueue queue;
  TPipeServer server(queue);
  server.SetPipeName("Busy");
  std::atomic<int> messages{0};
  server.OnPipeMessage = [&](TPipeServer& s, TPipeHandle pipe, const std::string& m) {
    ++messages;
    s.Write(pipe, "echo " + m);
  };
  server.SetActive(true);
  ASSERT_TRUE(server.Active()) << server.StartError();

  std::atomic<bool> stop{false};
  std::atomic<int> echoes{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 6; ++t)
    clients.emplace_back([&, t] {
      for (int round = 0; round < 8 && !stop; ++round) {
        PipeClient c;
        if (!c.Connect("Busy")) continue;
        for (int i = 0; i < 20; ++i) c.Send("c" + std::to_string(t) + "-" + std::to_string(i));
        std::string m;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int got = 0;
        // Broadcasts and single writes arrive between the echoes, so only texts with the echo
        // prefix count towards the 20. The dropper may cut this connection at any moment; Closed
        // or Failed then ends the round without failing the test.
        while (got < 20 && std::chrono::steady_clock::now() < deadline) {
          PipeClient::ReceiveResult r = c.Receive(m, 200);
          if (r == PipeClient::ReceiveResult::Closed || r == PipeClient::ReceiveResult::Failed) break;
          if (r == PipeClient::ReceiveResult::Message && m.rfind("echo ", 0) == 0) {
            ++got;
            ++echoes;
          }
        }
      }
      ++finished;
    });
  std::thread broadcaster([&] {
    while (!stop) {
      server.Broadcast("status");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::thread writer([&] {
    while (!stop) {
      // The count may shrink between the loop's check and GetClient, because the other threads and
      // leaving clients change the list meanwhile. The result of Write is therefore ignored.
      for (int i = 0; i < server.ClientCount(); ++i) server.Write(server.GetClient(i), "single");
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  std::thread dropper([&] {
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // GetClient gives 0 when no client has that index, so an empty server is skipped.
      if (TPipeHandle p = server.GetClient(0)) server.Disconnect(p);
      server.LimitWriteQueues(50);
    }
  });

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The clients send at most 6 * 8 * 20 = 960 messages; 480 handled, or all six clients finished,
  // is enough load before the stop.
  while (std::chrono::steady_clock::now() < deadline && messages < 6 * 8 * 20 / 2 && finished < 6)
    queue.ProcessMessages(10);
  // Leave clients connected while the server stops.
  std::vector<PipeClient> lingering(3);
  for (PipeClient& c : lingering) c.Connect("Busy");
  // The clients may still be waiting for echoes, which are written by the message event on this
  // thread. The queue is therefore pumped until all six have finished, and only then are they
  // joined; joining first would leave them waiting for their deadlines.
  stop = true;
  while (finished < 6) queue.ProcessMessages(10);
  for (auto& c : clients) c.join();
  broadcaster.join();
  writer.join();
  dropper.join();
  server.SetActive(false);
  EXPECT_EQ(server.ThreadCount(), 0);
  EXPECT_EQ(server.ClientCount(), 0);
  for (PipeClient& c : lingering) EXPECT_TRUE(c.WaitClosed(30000));
  // Drops make the exact totals unpredictable, so the test asks only that some traffic went each
  // way.
  EXPECT_GT(messages.load(), 0);
  EXPECT_GT(echoes.load(), 0);
}

}  // namespace
