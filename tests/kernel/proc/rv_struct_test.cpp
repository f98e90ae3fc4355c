// rv_struct_test.cpp -- managed objects, stamps, weak lists, item handles and the master
// clean-up list.

#include <vector>

#include "tests/kernel/proc/rv_proc_fixture.h"

namespace {

// Checks managed objects, the stamps that tell a live object from a dead one, and the lists and
// items that refer to them. ManagedTest::make allocates a thing whose destructor zeroes the stamp,
// notes the id in destroyed and frees the block. Destroying an object leaves its list nodes
// linked; a later walk finds them stale and returns them to the node pool, which is why many tests
// compare rvptr_free_count before and after. The helper ids() is such a walk and so changes the
// list, while length() follows the raw links and counts stale nodes too.
struct thing {
  rvhdr hdr;
  int id;
};

std::vector<int> destroyed;

void vdestroy_thing(rvhdr* h) {
  // The stamp is zeroed and the id read while the block still belongs to the object; after
  // rvhdr_memfree another allocation may get it.
  h->instance = 0;
  destroyed.push_back(reinterpret_cast<thing*>(h)->id);
  rvhdr_memfree(h);
}

const rv_vtbl vtbl_thing = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial, vdestroy_thing};

class ManagedTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    destroyed.clear();
  }

  // A larger size may be asked for, but the block must hold at least a thing, because the id is
  // written behind the header. A failed allocation skips that write.
  static rvhdr* make(int id, u32 size = sizeof(thing)) {
    auto* t = reinterpret_cast<thing*>(get_rvhdr(&vtbl_thing, size));
    if (t) t->id = id;
    return as_rvhdr(t);
  }

  static std::vector<int> ids(rvlist* list) {
    std::vector<int> out;
    for (rvptr* n = first_rvptr(list); n; n = next_rvptr(n))
      out.push_back(reinterpret_cast<thing*>(n->target.get())->id);
    return out;
  }

  // Takes the head by value and doesn't check stamps, so the list is left exactly as it was.
  static u32 length(rvlist list) {
    u32 n = 0;
    for (rvptr* p = list; p; p = p->next) ++n;
    return n;
  }
};

TEST_F(ManagedTest, StampsCountDownAndTheResetRearmsThem) {
  // A new object gets the counter's value after it is lowered by one, so starting from 0x90000000
  // the first stamp is 0x8FFFFFFF.
  global_instance_ctr = 0x90000000u;
  rvhdr* a = make(1);
  rvhdr* b = make(2);
  EXPECT_EQ(a->instance, 0x8FFFFFFFu);
  EXPECT_EQ(b->instance, 0x8FFFFFFEu);
  EXPECT_EQ(a->vtbl.get(), &vtbl_thing);
  rv_system_reset();  // still above 2^31: kept
  EXPECT_EQ(global_instance_ctr, 0x8FFFFFFEu);
  // One below 2^31, so this time the reset sets the counter anew. The next stamp of 0xEFFFFFFF
  // means that it was put back to 0xF0000000.
  global_instance_ctr = 0x7FFFFFFFu;
  rv_system_reset();
  EXPECT_EQ(make(3)->instance, 0xEFFFFFFFu);
}

TEST_F(ManagedTest, ObjectsComeFromTheHeapOfTheirSizeClass) {
  struct Case {
    u32 size;
    _hvMemHeap* heap;
  };
  // The sizes come in pairs around each limit. The number in a heap's name counts units of four
  // bytes: the 16 heap takes up to 64 bytes, so 64 still fits there and 65 moves on to the 32
  // heap.
  const Case cases[] = {
      {8, fixed_block_16_heap},     {64, fixed_block_16_heap},     {65, fixed_block_32_heap},
      {128, fixed_block_32_heap},   {129, fixed_block_64_heap},    {256, fixed_block_64_heap},
      {257, fixed_block_128_heap},  {512, fixed_block_128_heap},   {513, fixed_block_512_heap},
      {2048, fixed_block_512_heap}, {2049, fixed_block_1024_heap}, {4096, fixed_block_1024_heap}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    rvhdr* o = get_rvhdr_generic(c.size);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(in_heap(c.heap, o));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(o) % 16, 0u);
  }
  // One byte past the largest class goes to the general heap.
  rvhdr* big = get_rvhdr_generic(4097);
  ASSERT_NE(big, nullptr);
  for (_hvMemHeap* fixed : {fixed_block_16_heap, fixed_block_32_heap, fixed_block_64_heap,
                            fixed_block_128_heap, fixed_block_512_heap, fixed_block_1024_heap})
    EXPECT_FALSE(in_heap(fixed, big));
  EXPECT_TRUE(in_heap(wave_heap, big));
  EXPECT_EQ(get_rvhdr_generic(4), nullptr);  // smaller than its own header
}

TEST_F(ManagedTest, FailedAllocationTakesNoStamp) {
  u32 before = global_instance_ctr;
  // Nearly 2 GB can't be served, and the counter must not move for an object that doesn't exist.
  EXPECT_EQ(get_rvhdr_generic(0x7FFFFFF0u), nullptr);
  EXPECT_EQ(global_instance_ctr, before);
}

TEST_F(ManagedTest, ObjectOnThreeListsIsDroppedByEachWalkAndDestroyedOnce) {
  rvlist l1 = nullptr, l2 = nullptr, l3 = nullptr;
  rvhdr* a = make(1);
  rvhdr* b = make(2);
  // Taken before any insertion. Six nodes are then used, and each of the three walks gives back
  // the one for a, which leaves the pool short by three.
  const u32 free_before = rvptr_free_count();
  for (rvlist* l : {&l1, &l2, &l3}) {
    rv_insert(b, l);
    rv_insert(a, l);
  }
  rvhdr_destroy(a);
  EXPECT_EQ(destroyed, std::vector<int>{1});
  for (rvlist* l : {&l1, &l2, &l3}) EXPECT_EQ(ids(l), std::vector<int>{2});
  EXPECT_EQ(rvptr_free_count(), free_before - 3);
  for (rvlist* l : {&l1, &l2, &l3}) destroy_list(l);  // owning: b dies once, a not again
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
  EXPECT_EQ(rvptr_free_count(), free_before);
}

// The node keeps the stamp its object had on insertion. The new object has the same address but a
// later stamp, so comparing addresses alone would take it for the old one.
TEST_F(ManagedTest, ANodeIsStaleForANewObjectInTheSameBlock) {
  rvlist l = nullptr;
  rvhdr* a = make(1);
  rv_insert_no_own(a, &l);
  rvhdr_destroy(a);
  rvhdr* b = make(2);
  ASSERT_EQ(b, a);  // the fixed-block heap hands the block straight back
  EXPECT_EQ(first_rvptr(&l), nullptr);
  EXPECT_EQ(l.get(), nullptr);
}

TEST_F(ManagedTest, WalksOfEmptyAndAllStaleListsLeaveThemEmpty) {
  rvlist l = nullptr;
  EXPECT_EQ(first_rvptr(&l), nullptr);
  const u32 free_before = rvptr_free_count();
  for (int i = 0; i < 3; ++i) rv_insert(make(i), &l);
  // Zeroing the stamps by hand marks the objects dead without running their destructor. The loop
  // uses the raw links because a checking walk would release the nodes on the way.
  for (rvptr* n = l; n; n = n->next) n->target->instance = 0;  // all three died
  EXPECT_EQ(first_rvhdr(&l), nullptr);
  EXPECT_EQ(l.get(), nullptr);
  EXPECT_EQ(rvptr_free_count(), free_before);
}

TEST_F(ManagedTest, InsertionsKeepTheLinksConsistent) {
  rvlist l = nullptr;
  rvptr* n2 = rv_append(make(2), &l);
  ASSERT_NE(n2, nullptr);
  EXPECT_EQ(l.get(), n2);
  EXPECT_EQ(n2->prev.get(), nullptr);
  EXPECT_EQ(n2->list.get(), &l);
  rv_append(make(4), &l);
  rv_insert(make(1), &l);
  // Node 2 is in the middle by now, so this links 3 between 2 and 4.
  rv_append_after_rvptr(make(3), n2);
  EXPECT_EQ(ids(&l), (std::vector<int>{1, 2, 3, 4}));
  // Inserting before the first node must move the list head as well, or the walk would still start
  // at 1.
  insert_rvptr_before(get_rvptr_not_owns_rvhdr(make(0)), l);
  EXPECT_EQ(ids(&l), (std::vector<int>{0, 1, 2, 3, 4}));
  // Back links mirror the forward links.
  rvptr* prev = nullptr;
  for (rvptr* n = l; n; prev = n, n = n->next) EXPECT_EQ(n->prev.get(), prev);
}

TEST_F(ManagedTest, AppendLinksAfterTheLastNodeEvenWhenItIsStale) {
  rvlist l = nullptr;
  rvhdr* a = make(1);
  rv_append(a, &l);
  rv_append(make(2), &l);
  rvptr* last = l->next;
  last->target->instance = 0;
  rvptr* n = rv_append(make(3), &l);
  // Compared before ids() runs, because that walk gives the stale node back to the pool.
  EXPECT_EQ(n->prev.get(), last);
  EXPECT_EQ(ids(&l), (std::vector<int>{1, 3}));
}

// The nodes in weak don't own their targets, so destroying that list kills nothing. The owning
// list reads c, b, a after three front insertions; b is already dead by then, so only 3 and 1 are
// added to destroyed.
TEST_F(ManagedTest, DestroyListDestroysOnlyLiveOwnedTargets) {
  rvlist weak = nullptr, owning = nullptr;
  rvhdr* a = make(1);
  rvhdr* b = make(2);
  rvhdr* c = make(3);
  rv_insert_no_own(a, &weak);
  rv_insert_no_own(b, &weak);
  destroy_list(&weak);
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(weak.get(), nullptr);
  rv_insert(a, &owning);
  rv_insert(b, &owning);
  rv_insert(c, &owning);
  rvhdr_destroy(b);
  destroy_list(&owning);
  EXPECT_EQ(destroyed, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(owning.get(), nullptr);
}

TEST_F(ManagedTest, PullUnlinksAndItsFormsDiscardOrDestroy) {
  rvlist l = nullptr;
  rvhdr* a = make(1);
  rvhdr* b = make(2);
  rvhdr* c = make(3);
  rv_insert(c, &l);
  rv_insert(b, &l);
  rv_insert(a, &l);
  const u32 free_before = rvptr_free_count();
  rvptr* n = rv_pull(b, &l);
  ASSERT_NE(n, nullptr);
  // A pulled node belongs to no list, and the caller must discard it or use it again.
  EXPECT_EQ(n->list.get(), nullptr);
  EXPECT_EQ(ids(&l), (std::vector<int>{1, 3}));
  discard_rvptr(n);  // unlinked: only goes back to the pool
  EXPECT_EQ(rvptr_free_count(), free_before + 1);
  EXPECT_TRUE(destroyed.empty());
  rv_pull_discard(a, &l);
  EXPECT_TRUE(destroyed.empty());
  rv_pull_destroy(c, &l);
  EXPECT_EQ(destroyed, std::vector<int>{3});
  EXPECT_EQ(l.get(), nullptr);
  // An object without a node on the list gives null, so callers must check before they use the
  // result.
  EXPECT_EQ(rv_pull(b, &l), nullptr);
}

TEST_F(ManagedTest, AnEmptyPoolRefusesInsertionsAndChangesNothing) {
  rvlist hoard = nullptr, l = nullptr;
  rvhdr* keeper = make(0);
  // Runs until the pool has no node left and the insertion returns null.
  while (rv_insert_no_own(keeper, &hoard)) {
  }
  EXPECT_EQ(rvptr_free_count(), 0u);
  rvhdr* a = make(1);
  EXPECT_EQ(rv_insert(a, &l), nullptr);
  EXPECT_EQ(rv_append(a, &l), nullptr);
  EXPECT_EQ(get_rvptr_owns_rvhdr(a), nullptr);
  EXPECT_EQ(l.get(), nullptr);
  discard_list(&hoard);
  // The discarded hoard gives back every node, so the pool is whole again.
  EXPECT_EQ(rvptr_free_count(), rvptr_count);
  EXPECT_TRUE(destroyed.empty());  // no ownership was taken
}

TEST_F(ManagedTest, ApplyToListToleratesDestroyingTargets) {
  // Static because the function passed to apply_to_rvlist captures nothing and so can't reach
  // ordinary locals.
  static rvhdr* victim;
  static std::vector<int> seen;
  seen.clear();
  rvlist l = nullptr;
  // Counting down while inserting at the front gives the list the order 1 to 5.
  for (int i = 5; i >= 1; --i) rv_insert(make(i), &l);
  victim = l->next->next->next->target;  // object 4
  apply_to_rvlist(
      [](rvhdr* o) {
        int id = reinterpret_cast<thing*>(o)->id;
        seen.push_back(id);
        if (id == 2) {
          rvhdr_destroy(o);       // itself
          rvhdr_destroy(victim);  // and one further on
        }
      },
      &l);
  // Object 4 dies during the call for object 2, before its own turn, so it is skipped; the walk
  // must also get from the dead 2 on to 3.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(ids(&l), (std::vector<int>{1, 3, 5}));
}

// An item holds a pointer and a stamp, and gives the object only while the two agree. Destroying
// through a live item clears both fields, but through a stale one it leaves the old pointer in
// place, so it.object must not be read without item_check.
TEST_F(ManagedTest, ItemsFollowTheirObject) {
  rvhdr* a = make(1);
  item it;
  item_set(&it, a);
  EXPECT_EQ(item_check(&it), a);
  rvhdr_destroy(a);
  EXPECT_EQ(item_check(&it), nullptr);
  item_destroy(&it);  // stale: nothing happens, the item stays as it was
  EXPECT_EQ(destroyed, std::vector<int>{1});
  EXPECT_EQ(it.object.get(), a);
  rvhdr* b = make(2);
  item_set(&it, b);
  item_destroy(&it);
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
  EXPECT_EQ(it.object.get(), nullptr);
  EXPECT_EQ(it.stamp, 0u);
  item_clear(&it);
  EXPECT_EQ(item_check(&it), nullptr);
}

TEST_F(ManagedTest, PurgeOfTheCleanUpListDropsOnlyDeadObjects) {
  rvhdr* a = make(1);
  rvhdr* b = make(2);
  rv_insert(a, &master_clean_up_list);
  rv_insert(b, &master_clean_up_list);
  rvhdr_destroy(a);
  // The dead object's node is still there, since destroying it touched no list. The purge at the
  // end of the frame removes it.
  EXPECT_EQ(length(master_clean_up_list), 2u);
  frame();
  EXPECT_EQ(length(master_clean_up_list), 1u);
  EXPECT_EQ(first_rvhdr(&master_clean_up_list), b);
  destroy_list(&master_clean_up_list);
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
}

TEST_F(ManagedTest, ResetRebuildsThePoolWithEveryNodeFree) {
  rvlist l = nullptr;
  for (int i = 0; i < 10; ++i) rv_insert(make(i), &l);
  // Afterwards all nodes count as free, those of l included, so l must not be walked any more.
  reset_wave_mem();
  EXPECT_EQ(rvptr_count, u32(get_rvptr_count()));
  EXPECT_EQ(rvptr_free_count(), rvptr_count);
  EXPECT_EQ(free_rvptrs.get(), &rvptr_list[rvptr_count - 1]);  // the last node goes first
  EXPECT_TRUE(in_heap(wave_heap, rvptr_list));
}

}  // namespace
