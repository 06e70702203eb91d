// The callback poster "DX_Callback" under producers on several threads, with a settings reset and
// a stop while records still come: every record that was queued before the stop reaches the
// receiver once, each producer's in its order.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/TCallbackThread.h"
#include "base/UrlCoding.h"
#include "log/TCallbackManager.h"
#include "settings/SystemSettings.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/FormPostServer.h"
#include "support/TempDir.h"

namespace {

TEST(CallbackPosterThreads, ProducersResetAndStop) {
  CapturedLog log;
  CreateSysVars();
  TempDir data;
  GlobalVar->SetDataFolder(data.path() + "/");
  FormPostServer receiver({HttpReply(200, "ok")});
  SysVars::CallbackURL->SetsValue(receiver.Url());
  CallbackManager->Clear();
  StartCallbackThread();
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([t] {
      for (int i = 0; i < kEach; ++i)
        CallbackManager->QueueAdd(CallbackRecord("Test", {{"T", std::to_string(t)}, {"N", std::to_string(i)}}));
    });
  CallbackManager->SetReset(true);
  CallbackManager->PauseEvent.SetEvent();
  for (auto& p : producers) p.join();
  ASSERT_TRUE(receiver.WaitFor(kThreads * kEach, 60000))
      << receiver.Requests().size() << " posted; errors: " << (log.Errors().empty() ? "" : log.Errors()[0]);
  StopCallbackThread();
  StopCallbackThread();  // a second stop is harmless
  std::map<std::string, int> next;
  for (const auto& r : receiver.Requests()) {
    const size_t t = r.Body.find("&T="), n = r.Body.find("&N=");
    ASSERT_NE(t, std::string::npos);
    const std::string thread = r.Body.substr(t + 3, r.Body.find('&', t + 1) - t - 3);
    const int number = std::stoi(r.Body.substr(n + 3, r.Body.find('&', n + 1) - n - 3));
    EXPECT_EQ(number, next[thread]++) << "thread " << thread;
  }
  EXPECT_EQ(receiver.Requests().size(), static_cast<size_t>(kThreads * kEach));
  GlobalVar->SetDataFolder("");
  FreeSysVars();
}

// The poster sleeps with nothing queued: each record wakes it and goes out at once; while the
// receiver fails, a record still waiting goes out later on its own (the retry stays due); a stop
// ends the sleeping poster.
TEST(CallbackPosterThreads, SleepsUntilARecordComesAndRetriesWhatWaitsAfterAFailure) {
  CapturedLog log;
  CreateSysVars();
  TempDir data;
  GlobalVar->SetDataFolder(data.path() + "/");
  // Posts 3 and 4 (the first record of the failing run, twice) fail; the rest are taken.
  FormPostServer receiver({HttpReply(200, "ok"), HttpReply(200, "ok"), HttpReply(500, "no"), HttpReply(500, "no"),
                           HttpReply(200, "ok")});
  SysVars::CallbackURL->SetsValue(receiver.Url());
  CallbackManager->Clear();
  StartCallbackThread();
  for (size_t n = 1; n <= 2; ++n) {
    CallbackManager->QueueAdd(CallbackRecord("Test", {{"N", std::to_string(n)}}));
    ASSERT_TRUE(receiver.WaitFor(n, 60000)) << "record " << n << " woke the poster";
    while (CallbackManager->QueueCount() > 0) std::this_thread::yield();
  }
  // Two at once: the first fails (and is dropped), the second waits for the retry.
  CallbackManager->QueueAdd(CallbackRecord("Test", {{"N", "3"}}));
  CallbackManager->QueueAdd(CallbackRecord("Test", {{"N", "4"}}));
  ASSERT_TRUE(receiver.WaitFor(5, 60000)) << receiver.Requests().size() << " posted";
  EXPECT_NE(receiver.Requests()[4].Body.find("N=4"), std::string::npos) << receiver.Requests()[4].Body;
  StopCallbackThread();  // from its sleep
  EXPECT_EQ(receiver.Requests().size(), 5u);
  GlobalVar->SetDataFolder("");
  FreeSysVars();
}

}  // namespace
