#include "base/TGUIUpdate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string> Drain(TGUIUpdate& q) {
  std::vector<std::string> out;
  std::string command, key;
  while (q.QueueNext(command, key)) out.push_back(command + "|" + key);
  return out;
}

TEST(TGUIUpdate, RefIsAbsorbedByAWaitingRefOfTheSameKeyInAnyCase) {
  TGUIUpdate q;
  q.QueueAdd("Ref", "Alice");
  q.QueueAdd("Ref", "alice");
  q.QueueAdd("Add", "Bob");
  q.QueueAdd("Add", "Bob");
  q.QueueAdd("Ref", "Bob");  // a waiting "Add" does not absorb a "Ref"
  q.QueueAdd("Del", "Alice");
  q.QueueAdd("Del", "Alice");
  EXPECT_EQ(q.QueueCount(), 6);
  EXPECT_EQ(Drain(q), (std::vector<std::string>{"Ref|Alice", "Add|Bob", "Add|Bob", "Ref|Bob", "Del|Alice", "Del|Alice"}));
  // Once taken, a new "Ref" for the key is queued again.
  q.QueueAdd("Ref", "Alice");
  EXPECT_EQ(q.QueueCount(), 1);
}

TEST(TGUIUpdate, NextSplitsAtTheFirstEqualsAndEmptiesOutputsWhenNothingWaits) {
  TGUIUpdate q;
  std::string command = "x", key = "y";
  EXPECT_FALSE(q.QueueNext(command, key));
  EXPECT_EQ(command, "");
  EXPECT_EQ(key, "");
  q.QueueAdd("Ref", "a=b");
  ASSERT_TRUE(q.QueueNext(command, key));
  EXPECT_EQ(command, "Ref");
  EXPECT_EQ(key, "a=b");
}

TEST(TGUIUpdate, TheFiveGlobalQueuesExist) {
  for (TGUIUpdate* q : {AccountUpdates, SessionUpdates, AdminSessionUpdates, RingGameUpdates, TournamentUpdates})
    ASSERT_NE(q, nullptr);
  EXPECT_NE(AccountUpdates, SessionUpdates);
}

}  // namespace

namespace {

TEST(TGUIUpdate, AnUndrainedQueueStopsAtItsBoundAndSaysSoOnce) {
  TGUIUpdate q;
  for (size_t i = 0; i < TGUIUpdate::kMaxNotices; ++i) q.QueueAdd("Add", std::to_string(i));
  EXPECT_EQ(q.QueueCount(), static_cast<int>(TGUIUpdate::kMaxNotices));
  q.QueueAdd("Del", "x");
  q.QueueAdd("Ref", "y");
  EXPECT_EQ(q.QueueCount(), static_cast<int>(TGUIUpdate::kMaxNotices));
  EXPECT_EQ(q.Dropped(), 2u);
  std::string command, key;
  ASSERT_TRUE(q.QueueNext(command, key));
  EXPECT_EQ(command + "=" + key, "Add=0");
  q.QueueAdd("Ref", "y");
  q.QueueAdd("Ref", "Y");  // absorbed, not dropped
  EXPECT_EQ(q.Dropped(), 2u);
}

TEST(TGUIUpdate, RefsOfManyKeysAreEachQueuedOnce) {
  // The absorption test must not walk the queue: 100,000 distinct keys twice over.
  TGUIUpdate q;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 50000; ++i) q.QueueAdd("Ref", "Player" + std::to_string(i));
  EXPECT_EQ(q.QueueCount(), 50000);
}

}  // namespace

namespace {

TEST(TGUIUpdate, TakenRefsLeaveNoKeyBehindWhenTheirPlaceIsReused) {
  // The waiting-"Ref" entries are reused once taken: a reused one must carry its new key only,
  // over many rounds with keys of every length.
  TGUIUpdate q;
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> keys, expected;
    for (int i = 0; i < 40; ++i) keys.push_back(std::string(static_cast<size_t>(i % 25), 'k') + std::to_string(round * 100 + i));
    for (const std::string& k : keys) {
      q.QueueAdd("Ref", k);
      q.QueueAdd("Ref", k);  // absorbed
      expected.push_back("Ref|" + k);
    }
    EXPECT_EQ(Drain(q), expected) << round;
  }
  // Keys of an earlier round are no longer waiting: each is queued again.
  q.QueueAdd("Ref", "0");
  q.QueueAdd("Ref", "kkkkkkkkkkkkkkkkkkkkkkkk124");
  EXPECT_EQ(q.QueueCount(), 2);
}

}  // namespace

namespace {

TEST(TGUIUpdate, AMarkedRefIsAbsorbedWhileItWaitsAndQueuedAgainOnceTaken) {
  TGUIUpdate q;
  TGUIUpdate::RefMark a, b;
  q.QueueAdd("Add", "A");
  q.QueueRef("A", a);
  q.QueueRef("A", a);  // absorbed: its first is still waiting
  q.QueueRef("B", b);
  q.QueueAdd("Del", "B");
  q.QueueRef("B", b);  // absorbed, though other notices came after it
  EXPECT_EQ(Drain(q), (std::vector<std::string>{"Add|A", "Ref|A", "Ref|B", "Del|B"}));
  // Taken one at a time: only the mark whose "Ref" was taken queues again.
  q.QueueRef("A", a);
  q.QueueRef("B", b);
  std::string command, key;
  ASSERT_TRUE(q.QueueNext(command, key));
  EXPECT_EQ(command + "|" + key, "Ref|A");
  q.QueueRef("A", a);
  q.QueueRef("B", b);  // still waiting
  EXPECT_EQ(Drain(q), (std::vector<std::string>{"Ref|B", "Ref|A"}));
}

TEST(TGUIUpdate, AMarkedRefCountsTowardsTheBoundAndADroppedOneIsNotWaiting) {
  TGUIUpdate q;
  for (size_t i = 0; i < TGUIUpdate::kMaxNotices; ++i) q.QueueAdd("Add", std::to_string(i));
  TGUIUpdate::RefMark mark;
  q.QueueRef("s", mark);
  EXPECT_EQ(q.Dropped(), 1u);
  std::string command, key;
  ASSERT_TRUE(q.QueueNext(command, key));
  q.QueueRef("s", mark);  // the dropped one absorbs nothing
  EXPECT_EQ(q.Dropped(), 1u);
  EXPECT_EQ(q.QueueCount(), static_cast<int>(TGUIUpdate::kMaxNotices));
}

}  // namespace
