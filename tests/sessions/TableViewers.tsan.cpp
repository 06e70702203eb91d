// A table's packets while its viewers come and go on other threads: one thread sends numbered
// packets (as a table's own thread does) while sessions open and close the table and others
// start watching, end and are freed. A packet sent wholly while a session had the table open
// reaches it, and none started after the session closed the table (or ended) does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/Json.h"
#include "base/TextHelpers.h"
#include "sessions/TPlayerSession.h"
#include "sessions/TablePackets.h"
#include "settings/SystemSettings.h"

namespace {

// The seat numbers (the packets' serials) queued on the session, oldest first.
std::vector<int> Serials(TPlayerSession& s) {
  std::vector<int> out;
  for (std::string t = s.QueueNext(); !t.empty(); t = s.QueueNext())
    out.push_back(TextToInt(ParseJsonObject(t).Value("Seat"), -1));
  return out;
}

// One open-to-close stretch of a session, told by the sender's counters: before the open
// `sentBefore` packets were sent; after it `startedAfterOpen` had begun; before the close
// `sentBeforeClose` were sent; after it `startedAfterClose` had begun.
struct Stretch {
  int sentBefore, startedAfterOpen, sentBeforeClose, startedAfterClose;
};

TEST(TableViewerThreads, OpensClosesAndEndsRaceTheTablesPackets) {
  CreateSysVars();
  std::atomic<int> started{0}, sent{0};
  std::atomic<bool> done{false};
  constexpr int kTogglers = 3, kRounds = 400, kEnders = 2, kEnds = 300;
  // How far each toggling session has read its queue: the table waits rather than overflow it.
  std::atomic<int> readTo[kTogglers] = {};
  auto slowest = [&] {
    int low = readTo[0].load();
    for (int t = 1; t < kTogglers; ++t) low = std::min(low, readTo[t].load());
    return low;
  };
  std::thread table([&] {
    for (int n = 1; !done; ++n) {
      while (n - slowest() > 400 && !done) std::this_thread::yield();
      started.store(n);
      SendHotSeatPacket("Ring 1", "R", n);
      sent.store(n);
    }
  });
  auto waitSent = [&](int n) {
    while (sent.load() < n) std::this_thread::yield();
  };

  std::vector<TPlayerSession*> togglers;
  for (int t = 0; t < kTogglers; ++t) {
    std::string id = "A" + std::to_string(t);
    togglers.push_back(new TPlayerSession(nullptr, id, "10.0.0.1", ""));
    ASSERT_TRUE(PlayerSessions->AddKeyObject(id, togglers.back()));
  }
  std::vector<std::vector<Stretch>> stretches(kTogglers);
  std::vector<std::vector<int>> received(kTogglers);
  std::vector<std::thread> threads;
  for (int t = 0; t < kTogglers; ++t) {
    threads.emplace_back([&, t] {
      TPlayerSession& s = *togglers[t];
      auto waitReading = [&](int n) {
        while (sent.load() < n) {
          const int upTo = sent.load();
          for (int got : Serials(s)) received[t].push_back(got);
          readTo[t] = upTo;
          std::this_thread::yield();
        }
      };
      for (int r = 0; r < kRounds; ++r) {
        Stretch st{};
        st.sentBefore = sent.load();
        // The name in either case is the one table; another table open beside it changes nothing.
        s.OpenTable(r % 2 ? "RING 1" : "Ring 1", "R");
        s.OpenTable("Ring 2", "R");
        st.startedAfterOpen = started.load();
        waitReading(st.startedAfterOpen + 2);
        st.sentBeforeClose = sent.load();
        s.CloseTable("ring 1", "R");
        st.startedAfterClose = started.load();
        stretches[t].push_back(st);
        waitReading(st.startedAfterClose + 2);
      }
      readTo[t] = 1 << 30;  // done: the table waits for it no more
    });
  }
  std::atomic<int> endFaults{0};
  for (int e = 0; e < kEnders; ++e) {
    threads.emplace_back([&, e] {
      for (int r = 0; r < kEnds; ++r) {
        const std::string id = "E" + std::to_string(e) + "-" + std::to_string(r);
        auto* s = new TPlayerSession(nullptr, id, "10.0.0.2", "");
        DXHold<TPlayerSession> held(s->OpenObj() ? s : nullptr);
        PlayerSessions->AddKeyObject(id, s);
        s->OpenTable("Ring 1", "R");
        waitSent(started.load() + 1);
        PlayerSessions->RemoveKey(id);  // the session ends; our hold keeps the object a while
        const int after = started.load();
        waitSent(after + 2);
        for (int n : Serials(*s))
          if (n > after) ++endFaults;
        // Freed now, or by the table's thread when it lets go: either way while it sends.
      }
    });
  }
  for (std::thread& t : threads) t.join();
  done = true;
  table.join();

  EXPECT_EQ(0, endFaults.load());
  for (int t = 0; t < kTogglers; ++t) {
    SCOPED_TRACE("session " + std::to_string(t));
    std::vector<int>& got = received[t];
    for (int n : Serials(*togglers[t])) got.push_back(n);
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << "out of order or twice";
    std::vector<int> whileClosed;
    size_t next = 0;
    int closedFrom = 0;  // packets above this, begun after the last close, must not come
    for (const Stretch& st : stretches[t]) {
      // Between the close before and this open: nothing begun after that close and sent before this open.
      for (; next < got.size() && got[next] <= st.startedAfterOpen; ++next)
        if (got[next] > closedFrom && got[next] <= st.sentBefore) whileClosed.push_back(got[next]);
      // Every packet begun after the open and sent before the close came, in order.
      for (int n = st.startedAfterOpen + 1; n <= st.sentBeforeClose; ++n, ++next) {
        ASSERT_LT(next, got.size()) << "packet " << n << " missed";
        ASSERT_EQ(n, got[next]) << "packet missed while open";
      }
      for (; next < got.size() && got[next] <= st.startedAfterClose; ++next) {
      }
      closedFrom = st.startedAfterClose;
    }
    for (; next < got.size(); ++next) whileClosed.push_back(got[next]);
    EXPECT_TRUE(whileClosed.empty()) << whileClosed.size() << " packets while closed, the first " << whileClosed[0];
  }
  PlayerSessions->Clear(true);
  FreeSysVars();
}

}  // namespace
