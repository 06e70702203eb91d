// Console sessions under threads: broadcasts walking the sessions and queuing through the view
// gates while the sessions' own work (draining, logins that expel others, rights changes, views
// opening) goes on and sessions come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "admin/Broadcasts.h"
#include "admin/TAdminSession.h"
#include "base/TGUIUpdate.h"

TEST(AdminSessionThreads, BroadcastsGatesLoginsAndRemovalsTogether) {
  constexpr int kSessions = 6;
  std::vector<std::string> ids;
  for (int i = 0; i < kSessions; ++i) {
    ids.push_back("A-0000070" + std::to_string(i));
    auto* s = new TAdminSession(nullptr, ids.back(), "127.0.0.1", "");
    s->SetUserName("Administrator");
    ASSERT_TRUE(AdminSessions->AddKeyObject(ids.back(), s));
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> broadcasters, threads;
  // Broadcasters, as the log, the console-update thread and the status report do.
  for (int t = 0; t < 2; ++t)
    broadcasters.emplace_back([&, t] {
      for (int n = 0; n < 1500; ++n) {
        BroadcastEventLogAddPacket("line " + std::to_string(n));
        BroadcastAdminConnectionsUpdatePacket(ids[(n + t) % kSessions], n % 3 == 0 ? "Del" : "Ref");
        BroadcastStatusUpdatePacket();
      }
    });
  // Each session's own work: draining its queue, opening views, logging in (which expels the
  // others of the same user), rights changes.
  threads.emplace_back([&] {
    for (int n = 0; !stop; ++n) {
      DXHold<TAdminSession> s(AdminSessions->GetKeyObject(ids[n % kSessions]));
      if (!s) continue;
      while (!s->QueueNext().empty()) {
      }
      if (n % 5 == 0) s->OpenAllViews();
      if (n % 7 == 0) {
        s->SetUserName("Administrator");
        s->KillDuplicates();
      }
      if (n % 11 == 0) s->SetRightsJson(R"({"logEvent":"ReadOnly"})");
      s->AdminRead("logEvent");
    }
  });
  // Sessions ending and new ones arriving.
  threads.emplace_back([&] {
    for (int n = 0; !stop; ++n) {
      const std::string id = "A-0000080" + std::to_string(n % 4);
      if (AdminSessions->IsObject(id)) {
        AdminSessions->RemoveKey(id);
      } else {
        auto* s = new TAdminSession(nullptr, id, "127.0.0.2", "");
        s->SetUserName(n % 2 ? "Administrator" : "");
        if (!AdminSessions->AddKeyObject(id, s)) delete s;
      }
    }
  });
  for (std::thread& t : broadcasters) t.join();
  stop = true;
  for (std::thread& t : threads) t.join();
  for (int n = 0; n < 4; ++n) AdminSessions->RemoveKey("A-0000080" + std::to_string(n));
  for (const std::string& id : ids) {
    DXHold<TAdminSession> s(AdminSessions->GetKeyObject(id));
    ASSERT_TRUE(s);
    EXPECT_LE(s->QueueCount(), TAdminSession::kQueueMax);
  }
  for (const std::string& id : ids) AdminSessions->RemoveKey(id);
  std::string command, key;
  while (AdminSessionUpdates && AdminSessionUpdates->QueueNext(command, key)) {
  }
}
