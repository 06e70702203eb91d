/*
 * Checks a keyed list of hold-counted objects: keys stay sorted and unique without regard to case,
 * and an object removed while held lives on until its last hold is given back. Objects go in from
 * new, come out with a hold, and the hold ends through DXHold, Release or ReleaseAndFree. Removal
 * also kills the object, so no new hold can be taken. The shared counter g_alive shows when an
 * Item dies; the fixture zeroes it before a test and expects zero after a forced clear.
 */
#include "base/DXObjectList.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> g_alive{0};

struct Item : DXObject {
  explicit Item(int v = 0) : value(v) { ++g_alive; }
  // Runs also when an Item is deleted through a DXObject pointer, so the count stays right whoever
  // frees it.
  ~Item() override { --g_alive; }
  int value;
};

class DXObjectListTest : public ::testing::Test {
 protected:
  void SetUp() override { g_alive = 0; }
  // Locals of the test body, such as a DXHold or a stack Item, are gone by now, so the forced
  // clear frees nothing still in use and the count can reach zero.
  void TearDown() override {
    list.Clear(true);
    EXPECT_EQ(g_alive.load(), 0);
  }
  DXObjectList list;
};

TEST_F(DXObjectListTest, KeysAreUniqueWithoutRegardToCaseAndKeptSorted) {
  EXPECT_TRUE(list.AddKeyObject("alice", new Item(1)));
  auto* dup = new Item(2);
  EXPECT_FALSE(list.AddKeyObject("Alice", dup));
  // A refused object stays with the caller; without this delete the count would be 1 at TearDown.
  delete dup;
  EXPECT_TRUE(list.AddKeyObject("Carol", new Item(3)));
  EXPECT_TRUE(list.AddKeyObject("bob", new Item(4)));
  EXPECT_EQ(list.Count(), 3);
  // By byte value "Carol" would come before "alice"; the order ignores case. The last key ends in
  // CR LF too.
  EXPECT_EQ(list.GetKeyList(), "alice\r\nbob\r\nCarol\r\n");
  EXPECT_TRUE(list.IsObject("CAROL"));
  EXPECT_FALSE(list.IsObject("dave"));

  DXHold<Item> a(list.GetKeyObject("ALICE"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->value, 1);
  // GetKeyObject already took the hold and DXHold adopts it without adding one, hence 1 and not 2.
  EXPECT_EQ(a->GetAccessCount(), 1);
  EXPECT_EQ(list.GetKeyObject("nobody"), nullptr);
}

TEST_F(DXObjectListTest, IndexOutsideTheListGivesNil) {
  list.AddKeyObject("a", new Item);
  list.AddKeyObject("b", new Item);
  EXPECT_EQ(list.GetIndexObject(-1), nullptr);
  EXPECT_EQ(list.GetIndexObject(list.Count()), nullptr);
  DXHold<Item> second(list.GetIndexObject(1));
  ASSERT_TRUE(second);
  EXPECT_EQ(list.GetKeys(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DXObjectListTest, RemovedWhileHeldIsFreedByTheLastHolderOnly) {
  list.AddKeyObject("k", new Item(7));
  DXObject* first = list.GetKeyObject("k");
  DXObject* second = list.GetKeyObject("k");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first, second);

  EXPECT_TRUE(list.RemoveKey("k"));
  EXPECT_EQ(g_alive.load(), 1) << "the remover must not free a held object";
  EXPECT_EQ(list.GetKeyObject("k"), nullptr);
  // A killed object refuses new holds through the list and directly, so its count can only fall
  // from the 2 taken above.
  EXPECT_FALSE(list.OpenObject(first));
  EXPECT_FALSE(first->OpenObj());

  EXPECT_FALSE(first->ReleaseAndFree());  // one holder left
  EXPECT_EQ(static_cast<Item*>(second)->value, 7);
  // ReleaseAndFree does not delete; true tells the caller that it now must.
  EXPECT_TRUE(second->ReleaseAndFree());  // the last holder frees
  delete second;
  EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(DXObjectListTest, RemovingAnUnheldObjectFreesItInsideTheRemoval) {
  list.AddKeyObject("k", new Item);
  EXPECT_TRUE(list.RemoveKey("K"));
  EXPECT_EQ(g_alive.load(), 0);
  EXPECT_FALSE(list.RemoveKey("k"));
}

TEST_F(DXObjectListTest, RemoveObjectKillsEvenAnUnlistedObject) {
  EXPECT_FALSE(list.RemoveObject(nullptr));

  auto* loose = new Item;
  ASSERT_TRUE(loose->OpenObj());
  // The result says whether the object was listed, not whether it was killed.
  EXPECT_FALSE(list.RemoveObject(loose));
  EXPECT_EQ(g_alive.load(), 1) << "held, so not freed";
  EXPECT_FALSE(loose->OpenObj()) << "but killed";
  // This was the last hold on a killed object, so Release deletes it itself, and no delete may
  // follow.
  DXObject::Release(loose);
  EXPECT_EQ(g_alive.load(), 0);

  auto* unheld = new Item;
  EXPECT_FALSE(list.RemoveObject(unheld));
  EXPECT_EQ(g_alive.load(), 0) << "an unlisted object nobody holds is freed at once";

  auto* listed = new Item;
  list.AddKeyObject("x", listed);
  EXPECT_TRUE(list.RemoveObject(listed));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(DXObjectListTest, ResortMovesListedObjectsAndIgnoresOthers) {
  auto* a = new Item(1);
  list.AddKeyObject("a", a);
  list.AddKeyObject("m", new Item(2));
  EXPECT_TRUE(list.ResortObject(a, "z"));
  EXPECT_EQ(list.GetKeyList(), "m\r\nz\r\n");
  DXHold<Item> z(list.GetKeyObject("Z"));
  EXPECT_EQ(z.get(), a);

  Item outsider;
  // True does not prove a move: an object that is not listed also gives true and changes nothing.
  // Only null is refused here.
  EXPECT_TRUE(list.ResortObject(&outsider, "b"));
  EXPECT_EQ(list.GetKeyList(), "m\r\nz\r\n");
  EXPECT_FALSE(list.ResortObject(nullptr, "b"));
}

TEST_F(DXObjectListTest, OpenObjectChecksIdentityAndLife) {
  auto* a = new Item;
  list.AddKeyObject("a", a);
  Item outsider;
  EXPECT_FALSE(list.OpenObject(nullptr));
  EXPECT_FALSE(list.OpenObject(&outsider));
  ASSERT_TRUE(list.OpenObject(a));
  // Adopts the hold that OpenObject took; the count stays 1.
  DXHold<Item> hold(a);
  EXPECT_EQ(a->GetAccessCount(), 1);
}

TEST_F(DXObjectListTest, ClearWithoutForceLeavesHeldObjectsToTheirHolder) {
  list.AddKeyObject("held", new Item);
  list.AddKeyObject("free", new Item);
  DXObject* held = list.GetKeyObject("held");
  list.Clear(false);
  EXPECT_EQ(list.Count(), 0);
  // The unheld object went at once (2 to 1); the held one was killed too, so the Release below
  // frees it.
  EXPECT_EQ(g_alive.load(), 1);
  DXObject::Release(held);
  EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(DXObjectListTest, ClearWithForceFreesEverything) {
  list.AddKeyObject("held", new Item);
  DXObject* held = list.GetKeyObject("held");
  (void)held;  // freed by the forced clear; never touched again
  list.Clear(true);
  EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(DXObjectListTest, DestroyingTheListLeavesHeldObjectsAlive) {
  DXObject* held;
  {
    DXObjectList local;
    local.AddKeyObject("h", new Item);
    local.AddKeyObject("g", new Item);
    held = local.GetKeyObject("h");
  }
  // The destructor acts like an unforced clear: "g" is freed and "h" waits for its holder.
  EXPECT_EQ(g_alive.load(), 1);
  DXObject::Release(held);
  EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(DXObjectListTest, LockListGivesTheRawEntriesUnderTheLock) {
  list.AddKeyObject("b", new Item(2));
  list.AddKeyObject("a", new Item(1));
  auto& raw = list.LockList();
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw[0].Key, "a");
  EXPECT_EQ(list.Count(), 2) << "the list's lock is re-entrant for its holder";
  list.UnlockList();
}

TEST(DXHoldTest, MoveKeepsOneHold) {
  auto* obj = new Item;
  ASSERT_TRUE(obj->OpenObj());
  DXHold<Item> a(obj);
  DXHold<Item> b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(obj->GetAccessCount(), 1);
  b.reset();
  EXPECT_EQ(obj->GetAccessCount(), 0);
  // The object was never killed, so dropping its last hold did not free it.
  delete obj;
}

}  // namespace

namespace {
// In UTF-8 the two letters differ in their second byte (C3 98 and C3 B8), so folding only ASCII
// letters would let the duplicate in.
TEST(DXObjectListKeys, KeysOutsideAsciiMatchWithoutRegardToCase) {
  DXObjectList list;
  ASSERT_TRUE(list.AddKeyObject("Ørjan", new DXObject));
  DXObject* dup = new DXObject;
  EXPECT_FALSE(list.AddKeyObject("øRJAN", dup));
  delete dup;
  EXPECT_TRUE(list.IsObject("ØRJAN"));
  list.Clear(true);
}
}  // namespace

namespace {

TEST_F(DXObjectListTest, ManyAddedAtOnceFollowTheRuleOfOneByOne) {
  ASSERT_TRUE(list.AddKeyObject("bob", new Item(1)));
  std::vector<DXKeyEntry> entries = {{"Dave", new Item(2)}, {"BOB", new Item(3)},   {"alice", new Item(4)},
                                     {"Ängel", new Item(5)}, {"ALICE", new Item(6)}, {"carl", new Item(7)}};
  std::vector<DXKeyEntry> refused = list.AddKeyObjects(std::move(entries));
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].Key, "BOB") << "refused in their given order";
  EXPECT_EQ(refused[1].Key, "ALICE");
  // Refused entries hand their objects back, as a refused single add does; the caller must delete
  // them.
  for (DXKeyEntry& e : refused) delete e.Obj;
  EXPECT_EQ(list.GetKeyList(), "alice\r\nbob\r\ncarl\r\nDave\r\nÄngel\r\n");
  DXHold<Item> alice(list.GetKeyObject("ALICE"));
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->value, 4) << "the first of two case twins is kept";
  DXHold<Item> bob(list.GetKeyObject("Bob"));
  EXPECT_EQ(bob->value, 1) << "a key already listed wins";
  // The list stays searchable and sorted for single additions afterwards.
  EXPECT_TRUE(list.AddKeyObject("Bea", new Item(8)));
  Item* twin = new Item(9);
  EXPECT_FALSE(list.AddKeyObject("CARL", twin));
  delete twin;
  EXPECT_EQ(list.GetKeyList(), "alice\r\nBea\r\nbob\r\ncarl\r\nDave\r\nÄngel\r\n");
}

}  // namespace
