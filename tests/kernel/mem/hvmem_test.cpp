// hvmem_test.cpp -- the heap library: placement, splitting, coalescing, the fixed kinds,
// wipe and destroy, overflow, realloc, bad frees, and a multi-threaded stress run against a
// shadow model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "platform/sanitizer.h"
#include "tests/kernel/mem/hvmem_check.h"

#if DF_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Exercises the heap library one behaviour at a time and then all together under threads. Tests
// build small heaps through make, which places them in the overflow heap unless given another
// parent and turns overflow off, so that a full heap shows up as a null result. Most tests end a
// step with check_heap, which walks the heap's lists and memory and returns an empty string if
// they agree. Heaps made this way are recorded and destroyed in TearDown, in the order they were
// made. The stress test keeps its own record of every block and compares it with the heaps after
// each operation.
class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override { hvMemUserConfigInitMemSystem(); }
  // Destroying a heap that is already gone (with its parent, or by the test) does nothing.
  void TearDown() override {
    for (_hvMemHeap* h : made_) hvMemHeapDestroy(h);
  }

  // A child heap of the overflow heap; overflow off unless asked.
  _hvMemHeap* make(s32 kind, u32 size, const void* kind_desc = nullptr, u8 overflow = 0,
                   _hvMemHeap* parent = nullptr, const char* name = "test heap") {
    // The last field is the expected block count; 0 leaves the size as given. For the fixed kinds
    // callers may pass size 0, and the size then follows from the kind description.
    hvMemHeapDesc d{parent ? parent : overflow_heap, size, 0, kind, kind_desc, name, 0};
    hvMemHeapParams p;
    // The defaults allow overflow, so the parameters are fetched first and that one setting is
    // then replaced.
    hvMemHeapGetDefaultParams(&p);
    p.overflowAllowed = overflow;
    _hvMemHeap* h = hvMemHeapCreate(&d, &p);
    // A refused creation returns null to the test and leaves nothing to destroy.
    if (h) made_.push_back(h);
    return h;
  }

  std::vector<_hvMemHeap*> made_;
};

// A block is a 16-byte header followed by size bytes, so this is also the address of the next
// header or the end of the data area.
u8* end_of(hvMemBlockHeader* h) { return reinterpret_cast<u8*>(h) + 16 + h->size; }

TEST_F(HeapTest, NewHeapRecordAndTreeLinks) {
  u32 before = heapCount;
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x1000 + 5);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(heapCount, before + 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(h) % 16, 0u);
  EXPECT_EQ(h->dataStart.get(), reinterpret_cast<u8*>(h) + 128);
  // 0x1005 is 4101; less the 128-byte record that is 3973, and rounding down to 16 gives 3968.
  EXPECT_EQ(h->dataSize, (0x1000u + 5 - 128) & ~15u);
  EXPECT_EQ(h->magic, HV_HEAP_MAGIC_LIVE);
  // A new heap goes to the head of the global list and becomes its parent's first child.
  EXPECT_EQ(HeapList, h);
  EXPECT_EQ(overflow_heap->firstChild.get(), h);
  EXPECT_EQ(heapIndexArray[h->index], 1);
  EXPECT_EQ(h->fillA, 0xAB);
  EXPECT_EQ(h->fillB, 0xDC);
  // A heap without blocks counts as wiped; the first allocation clears the mark.
  EXPECT_EQ(h->wiped, 1);
  EXPECT_EQ(h->capacity, h->dataSize);
  EXPECT_EQ(check_heap(h, {}), "");

  // The expected block count adds 16 bytes per block.
  hvMemHeapDesc d{overflow_heap, 0x400, 0, HV_HEAP_NORMAL, nullptr, "counted", 4};
  _hvMemHeap* c = hvMemHeapCreate(&d, nullptr);
  ASSERT_NE(c, nullptr);
  made_.push_back(c);
  // Four expected blocks add 4 x 16 = 64 bytes for their headers, so 1024 + 64 - 128 leaves 960
  // bytes of data.
  EXPECT_EQ(c->dataSize, 0x400u + 64 - 128);
}

TEST_F(HeapTest, CreationRefusals) {
  EXPECT_EQ(hvMemHeapCreate(nullptr, nullptr), nullptr);
  // A normal heap has no description to take a size from, so size 0 is refused here, unlike for
  // the fixed kinds.
  EXPECT_EQ(make(HV_HEAP_NORMAL, 0), nullptr);
  EXPECT_EQ(make(HV_HEAP_NORMAL, 143), nullptr);  // no room for the record and 16 bytes
  // 144 less the 128-byte record leaves exactly 16 bytes, the smallest data area; 143 leaves 15,
  // which rounds down to nothing.
  _hvMemHeap* least = make(HV_HEAP_NORMAL, 144);
  ASSERT_NE(least, nullptr);
  EXPECT_EQ(least->dataSize, 16u);
  // The valid kinds run from 0 to 5, so 6 and -1 are the nearest values outside on either side.
  EXPECT_EQ(make(6, 0x1000), nullptr);
  EXPECT_EQ(make(-1, 0x1000), nullptr);
  EXPECT_EQ(make(HV_HEAP_FIXED, 0x1000, nullptr), nullptr);  // no description
  _hvMemHeap* small = make(HV_HEAP_NORMAL, 0x200);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(make(HV_HEAP_NORMAL, 0x400, nullptr, 0, small), nullptr);  // no room in parent
  _hvMemHeap* v = make(HV_HEAP_VIRTUAL, hvMemVirtualHeapGetHeapSize());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->dataSize, 16u);
  // A virtual heap has no memory of its own to hand out, so it cannot hold a child's record.
  EXPECT_EQ(make(HV_HEAP_NORMAL, 0x200, nullptr, 0, v), nullptr);  // virtual parent

  // At most 256 heaps live at once.
  std::vector<_hvMemHeap*> many;
  while (_hvMemHeap* h = make(HV_HEAP_VIRTUAL, 159)) many.push_back(h);
  // The limit counts the game's own heaps too, so the loop adds fewer than 256.
  EXPECT_EQ(heapCount, HV_MEM_MAX_HEAPS);
  // The slots are given back at once. TearDown visits the same pointers again, which has no effect
  // on a destroyed heap.
  for (_hvMemHeap* h : many) EXPECT_EQ(hvMemHeapDestroy(h), 1);
}

TEST_F(HeapTest, SizeZeroIsServedAsSixteen) {
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x1000);
  void* p = hvMemMalloc(h, 0, 0, "zero");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(header_of(p)->size, 16u);
  // The statistics include the header: 16 bytes of block and 16 of header.
  EXPECT_EQ(h->usedBytes, 32u);
  EXPECT_EQ(h->blockCount, 1u);
  EXPECT_EQ(h->wiped, 0);
  EXPECT_EQ(check_heap(h, {p}), "");
}

TEST_F(HeapTest, SlackOfThirtyTwoIsKeptWholeAndMoreIsSplit) {
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x1000);
  // The data area is 4096 - 128 = 3968 bytes, and one header leaves 3952 for the single free
  // block.
  u32 whole = h->dataSize - 16;  // the one free block
  // Exceeds the need by 32: handed out whole.
  void* p = hvMemMalloc(h, whole - 32, 0, "whole");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(header_of(p)->size, whole);
  // The 32 bytes left over stay with the block and are recorded in its header, so no free block
  // remains.
  EXPECT_EQ(header_of(p)->tailSlack, 32);
  EXPECT_EQ(h->freeHead.get(), nullptr);
  EXPECT_EQ(check_heap(h, {p}), "");
  hvMemFree(p);
  EXPECT_EQ(check_heap(h, {}), "");
  // Exceeds it by more (48, the next size a request can differ by): split.
  p = hvMemMalloc(h, whole - 48, 0, "split");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(header_of(p)->size, whole - 48);
  EXPECT_EQ(header_of(p)->tailSlack, 0);
  ASSERT_NE(h->freeHead.get(), nullptr);
  // Of the 48 bytes left over, 16 become the header of the new free block and 32 its contents.
  EXPECT_EQ(h->freeHead->size, 32u);
  EXPECT_EQ(check_heap(h, {p}), "");
}

TEST_F(HeapTest, FreshNormalHeapHandsOutDescendingAddresses) {
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x1000);
  void* a = hvMemMalloc(h, 100, 0, "a");
  void* b = hvMemMalloc(h, 40, 0, "b");
  ASSERT_TRUE(a && b);
  EXPECT_LT(b, a);
  // The second block ends where the first one's header begins: blocks are cut from the top of the
  // free block, without gaps.
  EXPECT_EQ(end_of(header_of(b)), reinterpret_cast<u8*>(header_of(a)));
  EXPECT_EQ(end_of(header_of(a)), h->dataEnd.get());  // the first comes from the very top
  EXPECT_EQ(h->usedList.get(), header_of(b));         // newest first
  EXPECT_EQ(check_heap(h, {a, b}), "");
}

TEST_F(HeapTest, ThreeAdjacentFreesCoalesceInAnyOrder) {
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x1000);
  // The permutation loop must start from ascending order to visit all six orders.
  int order[3] = {0, 1, 2};
  do {
    // The guards keep the three blocks away from the heap's top and from the large free block
    // below, so merging stays among the three.
    void* top = hvMemMalloc(h, 48, 0, "guard");
    void* blk[3];
    // Addresses descend, so the third block is the lowest and its header becomes that of the
    // merged block.
    for (void*& b : blk) b = hvMemMalloc(h, 64, 0, "block");
    void* bottom = hvMemMalloc(h, 48, 0, "guard");
    for (int i : order) {
      hvMemFree(blk[i]);
      ASSERT_EQ(check_heap(h, {top, bottom}), "");
    }
    // One free block covers all three: the lowest header spans up to the top guard.
    hvMemBlockHeader* merged = header_of(blk[2]);
    EXPECT_TRUE(merged->flags & HV_BLOCK_FREE);
    // Three blocks of 64 bytes with their headers span 240 bytes. One header remains, and the
    // other two become contents: 224.
    EXPECT_EQ(merged->size, 3u * (64 + 16) - 16);
    EXPECT_EQ(end_of(merged), reinterpret_cast<u8*>(header_of(top)));
    EXPECT_TRUE(header_of(top)->flags & HV_BLOCK_PREV_FREE);
    // The last word of a free block holds the address of its own header, through which the block
    // above can find it when it is freed and merges downwards.
    EXPECT_EQ(boundary_tag(merged), addr_to_word(merged));
    hvMemFree(top);
    hvMemFree(bottom);
    ASSERT_EQ(check_heap(h, {}), "");
    // Equal head and tail mean a single free block, so the next order starts from the same state
    // as the first.
    ASSERT_EQ(h->freeHead.get(), h->freeTail.get());  // back to one block
  } while (std::next_permutation(order, order + 3));
}

TEST_F(HeapTest, AlignmentClassesAndLeadPad) {
  struct Case {
    hvMemFlags flags;
    u32 cls;
  };
  // The class is the power of two of the alignment and comes from the low four bits: 5 gives 32
  // bytes and 2 gives 256, while unlisted values such as 9 fall back to 16. 0x80 gives class 0
  // when it stands alone, but 0x81 is back at class 4. The higher bits 0x10, 0x20, 0x40 and 0x100
  // do not change the result.
  const Case cases[] = {{0, 4},    {1, 4},    {2, 8},    {3, 4},    {4, 4},    {5, 5},
                        {6, 6},    {7, 7},    {8, 8},    {0x80, 0}, {9, 4},    {0x10, 4},
                        {0x20, 4}, {0x15, 5}, {0x40, 4}, {0x81, 4}, {0x100, 4}};
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x4000);
  std::set<void*> live;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(hvMemAlignClass(c.flags), c.cls);
    u8* p = static_cast<u8*>(hvMemMalloc(h, 24, c.flags, "aligned"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (1u << c.cls), 0u);
    hvMemBlockHeader* hd = header_of(p);
    // The byte in front of a block repeats the header's lead pad, and header_of relies on it to
    // step back over the pad.
    EXPECT_EQ(p[-1], hd->leadPad);
    EXPECT_EQ(hd->flags & HV_BLOCK_ALIGN_MASK, c.cls);
    // The pad takes room inside the block, so the 24 bytes must still fit behind it.
    EXPECT_LE(p + 24, end_of(hd));
    live.insert(p);
  }
  EXPECT_EQ(check_heap(h, live), "");
  for (void* p : live) hvMemFree(p);
  EXPECT_EQ(check_heap(h, {}), "");
}

TEST_F(HeapTest, LowPlacementAndBestFit) {
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x1000);
  void* low = hvMemMalloc(h, 32, HV_MEM_PLACE_LOW, "low");
  // With low placement the block starts right after the first header of the data area instead of
  // at its top.
  EXPECT_EQ(static_cast<u8*>(low), h->dataStart.get() + 16);
  EXPECT_EQ(check_heap(h, {low}), "");
  hvMemFree(low);

  // Free holes of 64, 256 and 96 bytes between guards; best fit takes the 96 hole for 80
  // bytes, the highest first fit takes the 256 hole.
  for (s32 kind : {HV_HEAP_BEST_FIT, HV_HEAP_NORMAL}) {
    SCOPED_TRACE(kind);
    _hvMemHeap* b = make(kind, 0x1000);
    std::vector<void*> guards;
    void* holes[3];
    // The guards between the holes keep them from merging when they are freed. Allocation runs
    // downwards, so the 64-byte hole is the highest and the 96-byte hole the lowest.
    const u32 sizes[3] = {64, 256, 96};
    for (int i = 0; i < 3; i++) {
      guards.push_back(hvMemMalloc(b, 16, 0, "guard"));
      holes[i] = hvMemMalloc(b, sizes[i], 0, "hole");
    }
    guards.push_back(hvMemMalloc(b, 16, 0, "guard"));
    // Best fit takes the 96 hole whole; first fit carves 80 bytes from the top of the 256 hole.
    hvMemBlockHeader* hole = header_of(holes[kind == HV_HEAP_BEST_FIT ? 2 : 1]);
    u8* hole_end = end_of(hole);
    for (void* p : holes) hvMemFree(p);
    void* p = hvMemMalloc(b, 80, 0, "fit");
    // Best fit needs 80 of 96 bytes; the 16 left over are too few to split, so the header stays
    // where it was. First fit leaves 176 bytes, so the new header lies higher inside the hole. The
    // block ends at the hole's end in both cases.
    EXPECT_GE(reinterpret_cast<u8*>(header_of(p)), reinterpret_cast<u8*>(hole));
    EXPECT_EQ(end_of(header_of(p)), hole_end);
    std::set<void*> live(guards.begin(), guards.end());
    live.insert(p);
    EXPECT_EQ(check_heap(b, live), "");
  }
}

TEST_F(HeapTest, FixedBlockHeapSizeOrderAndRefusals) {
  hvMemFixedBlockDesc d{HV_HEAP_FIXED, 7, 200, 8, HV_MEM_ALIGN_16};
  // A request of 200 is rounded to 208, and a header makes the stride 224. The heap needs 7 x 224
  // = 1568 plus 16 + 112, in all 1696 bytes.
  EXPECT_EQ(hvMemFixedBlockHeapGetHeapSize(&d), 16u + 7 * 224 + 112);
  _hvMemHeap* h = make(HV_HEAP_FIXED, 0, &d);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->blockSize, 208u);
  EXPECT_EQ(h->smallerSize, 8u);
  u32 largest, count;
  hvMemHeapGetMaxFreeBlock(h, &largest, &count);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(largest, 208u);

  // With overflow off, a request one byte over the block size or with a stricter alignment than
  // the heap's fails, although every block is free.
  EXPECT_EQ(hvMemMalloc(h, 209, 0, "too big"), nullptr);
  EXPECT_EQ(hvMemMalloc(h, 16, HV_MEM_ALIGN_32, "too aligned"), nullptr);
  std::vector<void*> blocks;
  while (void* p = hvMemMalloc(h, 200, 0, "block")) blocks.push_back(p);
  ASSERT_EQ(blocks.size(), 7u);
  for (size_t i = 1; i < blocks.size(); i++) EXPECT_LT(blocks[i], blocks[i - 1]);  // highest first
  // The first block served is the last slot: six strides up from the first, plus its header.
  EXPECT_EQ(static_cast<u8*>(blocks[0]), h->dataStart.get() + h->firstOffset + 6 * 224 + 16);
  EXPECT_EQ(h->usedBytes, 7u * 224);
  hvMemHeapGetMaxFreeBlock(h, &largest, &count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(largest, 0u);
  EXPECT_EQ(check_heap(h, std::set<void*>(blocks.begin(), blocks.end())), "");
  // Last freed, first reused.
  hvMemFree(blocks[3]);
  // A free block has owner 0, and serving it again writes the heap's index back.
  EXPECT_EQ(header_of(blocks[3])->owner, 0);
  EXPECT_EQ(hvMemMalloc(h, 1, 0, "again"), blocks[3]);
  EXPECT_EQ(header_of(blocks[3])->owner, h->index);

  // A 32-byte aligned heap aligns every block.
  hvMemFixedBlockDesc d32{HV_HEAP_FIXED, 5, 40, 0, HV_MEM_ALIGN_32};
  // 40 bytes and a header need 56, rounded up to a stride of 64 so that each block keeps the
  // alignment: 32 + 5 x 64 + 112 = 464.
  EXPECT_EQ(hvMemFixedBlockHeapGetHeapSize(&d32), 32u + 5 * 64 + 112);
  _hvMemHeap* a = make(HV_HEAP_FIXED, 0, &d32);
  int n = 0;
  while (void* p = hvMemMalloc(a, 40, HV_MEM_ALIGN_32, "a32")) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
    n++;
  }
  EXPECT_EQ(n, 5);
}

TEST_F(HeapTest, HeaderlessHeapHandsOutAndTakesBackBlocks) {
  hvMemHeaderlessDesc d{HV_HEAP_HEADERLESS, 6, 48, HV_MEM_ALIGN_16};
  // Without headers the stride is the block size itself: 16 + 6 x 48 + 112 = 416 bytes.
  EXPECT_EQ(hvMemHeaderlessFixedBlockGetHeapSize(&d), 16u + 6 * 48 + 112);
  _hvMemHeap* h = make(HV_HEAP_HEADERLESS, 0, &d);
  ASSERT_NE(h, nullptr);
  std::set<void*> live;
  while (void* p = hvMemMalloc(h, 48, 0, "hl")) {
    // The fill overwrites the link a free block keeps in its first bytes, so freeing the block has
    // to write that link anew.
    std::memset(p, 0x5A, 48);  // the whole block is the caller's
    live.insert(p);
  }
  EXPECT_EQ(live.size(), 6u);
  // The statistics count 48 bytes a block here, with no header added.
  EXPECT_EQ(h->usedBytes, 6u * 48);
  EXPECT_EQ(check_heap(h, live), "");
  void* first = *live.begin();
  hvMemFree(first);
  live.erase(first);
  EXPECT_EQ(check_heap(h, live), "");
  {
    ReportCapture reports;
    hvMemFree(first);  // a second free is recognised and ignored
    EXPECT_EQ(reports.count_containing("already freed"), 1);
  }
  EXPECT_EQ(check_heap(h, live), "");
  // The block freed last is served first, and a smaller request of 10 bytes still takes a whole
  // block.
  EXPECT_EQ(hvMemMalloc(h, 10, 0, "again"), first);
  // A wipe rebuilds the whole free list.
  hvMemHeapWipe(h);
  EXPECT_EQ(check_heap(h, {}), "");
  u32 largest, count;
  hvMemHeapGetMaxFreeBlock(h, &largest, &count);
  EXPECT_EQ(count, 6u);
}

TEST_F(HeapTest, WipeFreesEverythingButChildHeaps) {
  _hvMemHeap* parent = make(HV_HEAP_NORMAL, 0x4000);
  void* p1 = hvMemMalloc(parent, 100, 0, "p1");
  _hvMemHeap* c1 = make(HV_HEAP_NORMAL, 0x800, nullptr, 0, parent, "child 1");
  // The blocks and the child records lie mixed in the parent's memory, so the wipe must free
  // around records that stay in place.
  void* p2 = hvMemMalloc(parent, 200, 0, "p2");
  hvMemFixedBlockDesc fd{HV_HEAP_FIXED, 4, 32, 0, HV_MEM_ALIGN_16};
  _hvMemHeap* c2 = make(HV_HEAP_FIXED, 0, &fd, 0, parent, "child 2");
  // A virtual child whose blocks lie outside the subtree: the wipe leaves them.
  static _hvMemHeap* outside;
  // The strategy is a plain function pointer, so its lambda cannot capture; it reaches the heap
  // through a static variable.
  outside = make(HV_HEAP_NORMAL, 0x1000);
  _hvMemHeap* v = make(HV_HEAP_VIRTUAL, 159, nullptr, 0, parent, "virtual child");
  ASSERT_TRUE(p1 && p2 && c1 && c2 && outside && v);
  hvMemHeapParams vp;
  hvMemHeapGetParams(v, &vp);
  vp.strategy = [](u32 size, _hvMemHeap*, hvMemFlags flags, hvMemAllocRequest* req) {
    return hvMemHeapStrategyCallback(size, outside, flags, req);
  };
  hvMemHeapSetParams(v, &vp);
  void* far = hvMemMalloc(v, 64, 0, "outside the subtree");
  void* in1 = hvMemMalloc(c1, 64, 0, "in c1");
  void* in2 = hvMemMalloc(c2, 32, 0, "in c2");
  ASSERT_TRUE(far && in1 && in2);
  // A child's record is a used block of its parent: the data area, the 128-byte record and the
  // 16-byte block header.
  u32 records = (c1->dataSize + 128 + 16) + (c2->dataSize + 128 + 16) + (v->dataSize + 128 + 16);

  EXPECT_EQ(hvMemHeapWipe(parent), 1);
  // The virtual child belongs to the wiped subtree, but its block lies in another heap, so that
  // block and its count stay.
  EXPECT_EQ(check_heap(outside, {far}), "");
  EXPECT_EQ(outside->virtualBlockCount, 1u);
  EXPECT_EQ(parent->blockCount, 3u);  // the three child records remain
  EXPECT_EQ(parent->usedBytes, records);
  EXPECT_EQ(c1->magic, HV_HEAP_MAGIC_LIVE);
  EXPECT_EQ(c2->magic, HV_HEAP_MAGIC_LIVE);
  EXPECT_EQ(c1->blockCount, 0u);
  EXPECT_EQ(c2->blockCount, 0u);
  EXPECT_EQ(c1->wiped, 1);
  EXPECT_EQ(check_heap(parent, {c1, c2, v}), "");
  EXPECT_EQ(check_heap(c1, {}), "");
  EXPECT_EQ(check_heap(c2, {}), "");
  // The children stay usable.
  EXPECT_NE(hvMemMalloc(c1, 64, 0, "after"), nullptr);
  EXPECT_NE(hvMemMalloc(c2, 32, 0, "after"), nullptr);
}

TEST_F(HeapTest, DestroyReturnsTheSubtreeToTheParent) {
  _hvMemHeap* parent = make(HV_HEAP_NORMAL, 0x4000);
  u32 before = heapCount;
  _hvMemHeap* a = make(HV_HEAP_NORMAL, 0x1000, nullptr, 0, parent);
  _hvMemHeap* b = make(HV_HEAP_NORMAL, 0x400, nullptr, 0, a);
  _hvMemHeap* c = make(HV_HEAP_BEST_FIT, 0x400, nullptr, 0, a);
  ASSERT_TRUE(a && b && c);
  // A block still in use inside the subtree does not stop the destroy.
  hvMemMalloc(b, 50, 0, "x");
  // The index has to be read now, since after the destroy the record lies in freed memory.
  u8 index_b = b->index;
  EXPECT_EQ(hvMemHeapDestroy(a), 1);
  EXPECT_EQ(heapCount, before);
  for (_hvMemHeap* h : {a, b, c}) EXPECT_EQ(heap_magic(h), HV_HEAP_MAGIC_DEAD);
  // The released index slot can be given to a later heap.
  EXPECT_EQ(heapIndexArray[index_b], 0);
  EXPECT_EQ(parent->blockCount, 0u);
  EXPECT_EQ(parent->firstChild.get(), nullptr);
  EXPECT_EQ(check_heap(parent, {}), "");
  // The library notices the dead record and returns null instead of serving from it.
  EXPECT_EQ(hvMemMalloc(a, 16, 0, "dead heap"), nullptr);
  EXPECT_EQ(hvMemHeapDestroy(SystemHeap), 0);
}

TEST_F(HeapTest, OverflowSpillsAndMarksTheHeapEvenWhenTheOverflowHeapFails) {
  ReportCapture reports;
  // The heap holds 512 - 128 = 384 bytes, so a request of 1024 must spill.
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x200, nullptr, 1);
  u32 ov_used = overflow_heap->usedBytes;
  void* p = hvMemMalloc(h, 0x400, 0, "spilled");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(h->overflowed, 1);
  EXPECT_EQ(h->blockCount, 0u);
  // The overflow heap's statistics carry the spilled block, header included, while the asked
  // heap's block count stays 0.
  EXPECT_EQ(overflow_heap->usedBytes, ov_used + header_of(p)->size + 16);
  EXPECT_EQ(header_of(p)->owner, h->index);  // the block keeps the asked heap's index
  EXPECT_EQ(reports.count_containing(">> OVERFLOW_HEAP: size: 1.000000 K origin heap: test "
                                     "heap, dest heap: OVERFLOW Heap"),
            1);
  // The block outlives the heap it was asked of.
  u32 block_stat = header_of(p)->size + 16;
  EXPECT_EQ(hvMemHeapDestroy(h), 1);
  // Measured after the destroy, because that has already returned the heap's own record to the
  // overflow heap.
  u32 before_free = overflow_heap->usedBytes;
  hvMemFree(p);
  EXPECT_EQ(overflow_heap->usedBytes, before_free - block_stat);
  EXPECT_EQ(reports.count_containing("ignored"), 0);

  _hvMemHeap* g = make(HV_HEAP_NORMAL, 0x200, nullptr, 1);
  EXPECT_EQ(hvMemMalloc(g, 0xF0000000u, 0, "huge"), nullptr);
  // The mark records that the heap was too small, even though the overflow heap could not serve
  // the request either. The size in the report is 0xF0000000 / 1024 = 3932160 K.
  EXPECT_EQ(g->overflowed, 1);
  EXPECT_EQ(reports.count_containing(">> Out of RAM"), 1);
  EXPECT_EQ(reports.count_containing("FAILURE:  cannot allocate: 3932160.000000 K  from heap: "
                                     "test heap"),
            1);
  // Without overflow the heap is not marked.
  _hvMemHeap* n = make(HV_HEAP_NORMAL, 0x200, nullptr, 0);
  EXPECT_EQ(hvMemMalloc(n, 0x400, 0, "no"), nullptr);
  EXPECT_EQ(n->overflowed, 0);
}

// The overflow heap is normally a normal heap; one of a fixed kind serves by its own kind, and a
// destroyed one is no longer a spill target.
TEST_F(HeapTest, OverflowIntoAFixedBlockHeapAndIntoNone) {
  // The slot is shared by the whole process. A destructor puts it back even if an assertion leaves
  // the test early.
  struct RestoreOverflowHeap {
    ~RestoreOverflowHeap() { hvMemSystemSetHeap(HV_OVERFLOW_HEAP_SLOT, overflow_heap); }
  } restore;
  hvMemFixedBlockDesc fd{HV_HEAP_FIXED, 3, 64, 0, HV_MEM_ALIGN_16};
  _hvMemHeap* f = make(HV_HEAP_FIXED, 0, &fd);
  // 144 bytes leave a data area of 16, which holds one block header with no contents, so the
  // requests below cannot be served there.
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 144, nullptr, 1);  // a data area of one empty block
  ASSERT_TRUE(f && h);
  hvMemSystemSetHeap(HV_OVERFLOW_HEAP_SLOT, f);
  for (hvMemFlags flags : {0u, HV_MEM_PLACE_LOW}) {
    void* p = hvMemMalloc(h, 48, flags, "spilled");
    // A fixed heap hands out its next free block whatever the placement flag says.
    ASSERT_TRUE(p >= f->dataStart.get() && p < f->dataEnd.get());
    EXPECT_EQ(header_of(p)->owner, h->index);
    EXPECT_EQ(check_heap(f, {p}), "");
    hvMemFree(p);
    EXPECT_EQ(check_heap(f, {}), "");
  }
  EXPECT_EQ(hvMemHeapDestroy(f), 1);
  // The destroy empties the slot itself, so no pointer to the dead heap remains there.
  EXPECT_EQ(hvMemSystemGetHeap(HV_OVERFLOW_HEAP_SLOT), nullptr);
  // Cleared so that the check below sees a mark set by the next request and not by the spills
  // above.
  h->overflowed = 0;
  EXPECT_EQ(hvMemMalloc(h, 48, 0, "nowhere"), nullptr);
  EXPECT_EQ(h->overflowed, 1);
}

TEST_F(HeapTest, ReallocCopiesTheSmallerSizeAndHandlesNullAndZero) {
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x1000);
  // With no old block, realloc acts as a plain allocation.
  u8* a = static_cast<u8*>(hvMemRealloc(nullptr, h, 64, 0, "from null"));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 64; i++) a[i] = static_cast<u8>(i);
  // Shrink: only 16 bytes are copied, so the block after the new one stays intact.
  u8* b = static_cast<u8*>(hvMemRealloc(a, h, 16, 0, "shrink"));
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 16; i++) EXPECT_EQ(b[i], i);
  EXPECT_EQ(check_heap(h, {b}), "");
  // Grow: the old 16 bytes come along.
  u8* c = static_cast<u8*>(hvMemRealloc(b, h, 300, 0, "grow"));
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 16; i++) EXPECT_EQ(c[i], i);
  EXPECT_EQ(check_heap(h, {c}), "");
  // Failure keeps the old block.
  {
    ReportCapture reports;
    EXPECT_EQ(hvMemRealloc(c, h, 0x10000, 0, "too big"), nullptr);
    EXPECT_EQ(reports.count_containing(">> Out of RAM"), 1);
  }
  // The failed call must leave the old block in use and its contents as they were.
  EXPECT_EQ(check_heap(h, {c}), "");
  EXPECT_EQ(c[3], 3);
  // Size 0 frees.
  EXPECT_EQ(hvMemRealloc(c, h, 0, 0, "free"), nullptr);
  EXPECT_EQ(h->blockCount, 0u);
  EXPECT_EQ(check_heap(h, {}), "");
  // From a fixed heap the old size is the block size.
  hvMemFixedBlockDesc fd{HV_HEAP_FIXED, 2, 32, 0, HV_MEM_ALIGN_16};
  _hvMemHeap* f = make(HV_HEAP_FIXED, 0, &fd);
  u8* x = static_cast<u8*>(hvMemMalloc(f, 20, 0, "x"));
  // The fill covers the whole 32-byte block although 20 bytes were asked for; the last byte
  // checked below shows that all 32 were copied.
  std::memset(x, 7, 32);
  u8* y = static_cast<u8*>(hvMemRealloc(x, h, 100, 0, "y"));
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y[31], 7);
  // The old block goes back to the heap it came from, although the new one lies in another heap.
  EXPECT_EQ(f->blockCount, 0u);
}

TEST_F(HeapTest, CallocClearsTheRoundedRequestAndRefusesOverflowingCounts) {
  struct Case {
    u32 count, size;
    hvMemFlags flags;
    u32 cleared;  // count x size rounded to 16, with the alignment outside the 16-byte class
  };
  // 10 x 20 = 200 rounds to 208; with 64-byte alignment another 64 are cleared, 272 in all. 3 x 5
  // = 15 rounds to 16. A count of zero still yields a block but promises no cleared bytes.
  const Case cases[] = {
      {10, 20, 0, 208}, {10, 20, HV_MEM_ALIGN_64, 272}, {3, 5, 0x80, 16}, {0, 8, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x1000);
    u8* p = static_cast<u8*>(hvMemMalloc(h, 0x400, 0, "dirty"));
    // The whole heap is free again after this block, and the next one is cut from the same top
    // end, so it lands on the dirty bytes.
    std::memset(p, 0xEE, 0x400);
    hvMemFree(p);
    u8* q = static_cast<u8*>(hvMemCalloc(h, c.count, c.size, c.flags, "clear"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::count(q, q + c.cleared, 0), static_cast<long>(c.cleared));
    EXPECT_LE(q + c.cleared, end_of(header_of(q)));
    EXPECT_EQ(check_heap(h, {q}), "");
  }
  // A fixed-block heap takes the rounded request: 40 bytes 32-byte aligned ask for 80.
  hvMemFixedBlockDesc fd{HV_HEAP_FIXED, 2, 64, 0, HV_MEM_ALIGN_32};
  _hvMemHeap* f = make(HV_HEAP_FIXED, 0, &fd);
  ReportCapture reports;
  // 32 bytes plus the 32 of the alignment make 64, exactly the block size. 40 bytes round to 48,
  // and 48 + 32 = 80 no longer fits.
  EXPECT_NE(hvMemCalloc(f, 1, 32, HV_MEM_ALIGN_32, "fits"), nullptr);
  EXPECT_EQ(hvMemCalloc(f, 1, 40, HV_MEM_ALIGN_32, "too big"), nullptr);
  EXPECT_EQ(reports.count_containing("cannot allocate: 0.078125 K"), 1);
  // The product is 2 to the power 32, which wraps to 0 in 32 bits and would otherwise look like a
  // small request.
  EXPECT_EQ(hvMemCalloc(f, 0x10000, 0x10000, 0, "overflowing"), nullptr);
  EXPECT_EQ(reports.count_containing(">> Out of RAM"), 2);
}

TEST_F(HeapTest, BadFreesAreReportedAndIgnored) {
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x1000);
  u8* p = static_cast<u8*>(hvMemMalloc(h, 64, 0, "p"));
  static u8 not_a_heap[64];
  ReportCapture reports;
  hvMemFree(not_a_heap + 16);
  EXPECT_EQ(reports.count_containing("lies in no heap"), 1);
  hvMemFree(p + 16);  // inside a block
  hvMemFree(h);       // a heap record
  // Realloc makes the same check on the old block and then returns null without allocating.
  EXPECT_EQ(hvMemRealloc(not_a_heap + 16, h, 32, 0, "bad"), nullptr);
  EXPECT_EQ(check_heap(h, {p}), "");
  hvMemFree(p);
  hvMemFree(p);  // twice
  EXPECT_EQ(reports.count_containing("already freed"), 1);
  EXPECT_EQ(check_heap(h, {}), "");
  EXPECT_EQ(h->magic, HV_HEAP_MAGIC_LIVE);
  // The five are the address outside the heaps, the one inside a block, the heap record, the
  // realloc and the second free.
  EXPECT_EQ(reports.count_containing("ignored"), 5);
  hvMemFree(nullptr);  // null is fine and silent
  EXPECT_EQ(reports.count_containing("ignored"), 5);
}

// Fixed and header-less heaps find a block's header by its place among the blocks: every
// address that is not the start of a block in use is refused, whatever the stride.
TEST_F(HeapTest, BadFreesInFixedBlockHeapsAreReportedAndIgnored) {
  const hvMemFixedBlockDesc fixed200{HV_HEAP_FIXED, 5, 200, 0, HV_MEM_ALIGN_16};  // stride 224
  const hvMemFixedBlockDesc fixed40{HV_HEAP_FIXED, 5, 40, 0, HV_MEM_ALIGN_32};    // stride 64
  const hvMemHeaderlessDesc loose48{HV_HEAP_HEADERLESS, 5, 48, HV_MEM_ALIGN_16};  // stride 48
  struct Case {
    s32 kind;
    const void* desc;
    u32 size;
    hvMemFlags flags;
  };
  const Case cases[] = {{HV_HEAP_FIXED, &fixed200, 200, 0},
                        {HV_HEAP_FIXED, &fixed40, 40, HV_MEM_ALIGN_32},
                        {HV_HEAP_HEADERLESS, &loose48, 48, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    _hvMemHeap* h = make(c.kind, 0, c.desc);
    ASSERT_NE(h, nullptr);
    std::vector<u8*> blocks;
    while (void* p = hvMemMalloc(h, c.size, c.flags, "block"))
      blocks.push_back(static_cast<u8*>(p));
    ASSERT_EQ(blocks.size(), 5u);
    u8* highest = blocks.front();
    u8* lowest = blocks.back();
    // Blocks are served downwards, so the first minus the second is the stride: 224, 64 and 48 for
    // the three cases.
    u32 stride = static_cast<u32>(blocks[0] - blocks[1]);
    std::set<void*> live(blocks.begin(), blocks.end());
    ASSERT_EQ(check_heap(h, live), "");

    ReportCapture reports;
    // Inside blocks, between them, and in front of the first one.
    u8* bad[] = {lowest + 16, lowest - 16, highest + 1, highest + stride / 2, highest - 16};
    for (u8* p : bad) hvMemFree(p);
    EXPECT_EQ(reports.count_containing("ignored"), static_cast<int>(std::size(bad)));
    EXPECT_EQ(check_heap(h, live), "");
    EXPECT_EQ(h->blockCount, 5u);

    hvMemFree(blocks[2]);
    hvMemFree(blocks[2]);  // twice
    EXPECT_EQ(reports.count_containing("already freed"), 1);
    live.erase(blocks[2]);
    EXPECT_EQ(check_heap(h, live), "");
    EXPECT_EQ(h->blockCount, 4u);
    EXPECT_EQ(hvMemMalloc(h, c.size, c.flags, "again"), blocks[2]);  // last freed, first reused
  }
}

TEST_F(HeapTest, VirtualHeapAllocatesThroughItsStrategyAndWipesItsOwnBlocks) {
  static _hvMemHeap* target;
  target = make(HV_HEAP_NORMAL, 0x1000);
  _hvMemHeap* v = make(HV_HEAP_VIRTUAL, 159);
  // A virtual heap has no memory of its own, so without a strategy the request fails.
  EXPECT_EQ(hvMemMalloc(v, 16, 0, "no strategy"), nullptr);
  hvMemHeapParams params;
  hvMemHeapGetParams(v, &params);
  params.strategy = [](u32 size, _hvMemHeap*, hvMemFlags flags, hvMemAllocRequest* req) {
    return hvMemHeapStrategyCallback(size, target, flags, req);
  };
  params.overflowAllowed = 1;
  hvMemHeapSetParams(v, &params);
  void* a = hvMemMalloc(v, 100, 0, "a");
  void* b = hvMemMalloc(v, 100, 0, "b");
  // A block asked of the target directly, which the virtual heap's wipe must leave alone.
  void* own = hvMemMalloc(target, 100, 0, "own");
  ASSERT_TRUE(a && b && own);
  EXPECT_EQ(header_of(a)->owner, v->index);
  EXPECT_EQ(target->virtualBlockCount, 2u);
  // Three blocks lie in the target, but two of them belong to the virtual heap, and a separate
  // count tracks those.
  EXPECT_EQ(target->blockCount, 3u);
  // A block that reached the overflow heap is not the strategy's and survives the wipe.
  void* spilled = hvMemMalloc(v, 0x2000, 0, "spilled");
  ASSERT_NE(spilled, nullptr);
  EXPECT_EQ(header_of(spilled)->owner, v->index);
  hvMemFree(b);
  EXPECT_EQ(target->virtualBlockCount, 1u);
  hvMemHeapWipe(v);
  EXPECT_EQ(target->virtualBlockCount, 0u);
  EXPECT_EQ(check_heap(target, {own}), "");
  EXPECT_FALSE(header_of(spilled)->flags & HV_BLOCK_FREE);
  // Freed by hand, because the overflow heap outlives the test and would keep the block.
  hvMemFree(spilled);
}

TEST_F(HeapTest, InfoParamsAndSystemCalls) {
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x1000);
  void* p = hvMemMalloc(h, 100, 0, "p");
  hvMemHeapInfo info;
  ASSERT_EQ(hvMemHeapGetInfo(h, &info), 1);
  EXPECT_STREQ(info.name, "test heap");
  EXPECT_EQ(info.parent, overflow_heap);
  EXPECT_EQ(info.usedBytes, header_of(p)->size + 16);
  EXPECT_EQ(info.peakBlockCount, 1u);
  hvMemFree(p);
  ASSERT_EQ(hvMemHeapGetInfo(h, &info), 1);
  EXPECT_EQ(info.usedBytes, 0u);
  // The peak outlasts the free: 100 bytes rounded to 112, plus the header, make 128.
  EXPECT_EQ(info.peakUsedBytes, 128u);

  hvMemHeapParams d;
  hvMemHeapGetDefaultParams(&d);
  EXPECT_EQ(d.fillA, 0xAB);
  EXPECT_EQ(d.fillB, 0xDC);
  EXPECT_EQ(d.overflowAllowed, 1);
  // Null parameters put the defaults back, so overflow is on again although make turned it off.
  hvMemHeapSetParams(h, nullptr);
  EXPECT_EQ(h->overflowAllowed, 1);

  EXPECT_EQ(hvMemSystemIsCreated(), 1);
  EXPECT_EQ(hvMemSystemCreateSystemHeap(nullptr, 0x10000, nullptr), 0);
  EXPECT_EQ(hvMemSystemGetHeap(0), SystemHeap);
  EXPECT_STREQ(SystemHeap->name.get(), "System Heap");
  EXPECT_EQ(SystemHeap->fromOSHeap, 1);
  EXPECT_EQ(hvMemSystemSetHeap(0, h), 0);
  // Slot 0 holds the system heap and cannot be replaced, and slot 3 does not accept a heap.
  EXPECT_EQ(hvMemSystemSetHeap(3, h), 0);
  EXPECT_EQ(hvMemSystemGetHeap(3), nullptr);
  // Set to 1 beforehand, so that the zeros checked below must have been written by the call.
  u32 w[2] = {1, 1};
  hvMemSystemGetDefaultParams(w);
  EXPECT_EQ(w[0] + w[1], 0u);

  ReportCapture reports;
  memDebugHeap(h);
  EXPECT_EQ(
      reports.count_containing("memDebugHeap() is unavailable with MEM_DEBUG_BUILD disabled!\n"),
      1);
}

TEST_F(HeapTest, ExtraRootHeapOverAnUnalignedBuffer) {
  // The buffer is static because a root heap cannot be destroyed and stays registered after the
  // test ends.
  static u8 buffer[0x1000 + 7];
  _hvMemHeap* r = hvMemExtSystemHeapCreate(0, buffer + 3, 0x1000, "extra root");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->parent.get(), nullptr);
  EXPECT_EQ(SystemHeap->nextSibling.get(), r);
  EXPECT_LE(r->dataEnd.get(), buffer + 3 + 0x1000);
  // The record keeps the address as it was passed in, although the heap itself starts at an
  // aligned address inside the buffer.
  EXPECT_EQ(r->buffer.get(), buffer + 3);
  void* p = hvMemMalloc(r, 0x800, 0, "in root");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(check_heap(r, {p}), "");
  hvMemFree(p);
  EXPECT_EQ(check_heap(r, {}), "");
  EXPECT_EQ(hvMemHeapDestroy(r), 0);  // roots are never destroyed
}

TEST_F(HeapTest, UnknownKindStopsWithTheAssertionText) {
  _hvMemHeap* h = make(HV_HEAP_NORMAL, 0x400);
  // The statement runs in a child process, so the changed kind is not seen here and has to be set
  // again afterwards.
  EXPECT_DEATH(
      {
        h->kind = 9;
        hvMemAllocRequest req{};
        req.requestedHeap = h;
        hvMemHeapStrategyCallback(16, h, 0, &req);
      },
      "Assertion failure: MEM_ALWAYS_FAIL");
  // Outside a strategy a heap of unknown kind simply fails.
  h->kind = 9;
  h->overflowAllowed = 0;
  EXPECT_EQ(hvMemMalloc(h, 16, 0, "unknown"), nullptr);
  // TearDown still has to destroy this heap, so its valid kind is restored first.
  h->kind = HV_HEAP_NORMAL;
}

#if DF_ADDRESS_SANITIZER
// Sanitizer builds: a freed block's bytes are unaddressable until the block is served again, in
// every kind, while the headers stay readable.
TEST_F(HeapTest, FreedBlocksArePoisonedUntilServedAgain) {
  hvMemFixedBlockDesc fixed{HV_HEAP_FIXED, 3, 64, 0, HV_MEM_ALIGN_16};
  hvMemHeaderlessDesc headerless{HV_HEAP_HEADERLESS, 3, 64, HV_MEM_ALIGN_16};
  struct Case {
    s32 kind;
    const void* desc;
    u32 first;  // the first byte poisoned in a free block (a header-less block keeps its link)
  };
  for (const Case& c :
       {Case{HV_HEAP_NORMAL, nullptr, 0}, Case{HV_HEAP_BEST_FIT, nullptr, 0},
        Case{HV_HEAP_FIXED, &fixed, 0}, Case{HV_HEAP_HEADERLESS, &headerless, 16}}) {
    SCOPED_TRACE(c.kind);
    _hvMemHeap* h = make(c.kind, 0x1000, c.desc);
    ASSERT_NE(h, nullptr);
    u8* p = static_cast<u8*>(hvMemMalloc(h, 64, 0, "poison"));
    ASSERT_NE(p, nullptr);
    // A null result means that no byte of the region is poisoned.
    EXPECT_EQ(__asan_region_is_poisoned(p, 64), nullptr);
    hvMemFree(p);
    EXPECT_TRUE(__asan_address_is_poisoned(p + c.first));
    EXPECT_TRUE(__asan_address_is_poisoned(p + 63));
    if (c.kind != HV_HEAP_HEADERLESS) {
      EXPECT_EQ(__asan_region_is_poisoned(header_of(p), 16), nullptr);
    }
    EXPECT_EQ(check_heap(h, {}), "");
    // Each kind hands back the same address: the fixed kinds reuse the last freed block, the
    // others cut again from the same end of the free space.
    EXPECT_EQ(hvMemMalloc(h, 64, 0, "again"), p);
    EXPECT_EQ(__asan_region_is_poisoned(p, 64), nullptr);
  }
}
#endif

// ---- Stress: several threads, every kind, checked against a shadow model after each step ----
struct Shadow {
  _hvMemHeap* heap;
  std::map<void*, std::pair<u32, u8>> blocks;  // block -> (size, fill byte)
  // A virtual heap's blocks lie in the heap that serves it, so that heap's walk finds more blocks
  // than its own map holds. keys joins both sets for the comparison.
  const Shadow* serves = nullptr;              // the virtual heap whose blocks this heap serves
  // The blocks that lie in this heap: its own and those it serves for a virtual heap.
  std::set<void*> keys() const {
    std::set<void*> s;
    for (auto& [b, v] : blocks) s.insert(b);
    if (serves)
      for (auto& [b, v] : serves->blocks) s.insert(b);
    return s;
  }
};

// Each stress thread's virtual heap allocates from that thread's first heap.
_hvMemHeap* stress_target[HV_MEM_MAX_HEAPS];
// A strategy receives the asked heap but no caller data, so the heap's index leads to the serving
// heap of the right thread.
void* stress_strategy(u32 size, _hvMemHeap* heap, hvMemFlags flags, hvMemAllocRequest* req) {
  return hvMemHeapStrategyCallback(size, stress_target[heap->index], flags, req);
}

// Runs random operations on one thread's own heaps. The shadow maps are not shared, so they need
// no lock; what the threads share is the library's state. The loop stops at the first failure.
void stress_thread(std::vector<Shadow>* heaps, u32 seed, std::string* failure) {
  std::mt19937 rng(seed);
  const hvMemFlags flag_choices[] = {0, 0x10, 3, 5, 6, 7, 8, 0x80, 0x20, 2};
  for (int step = 0; step < 1500 && failure->empty(); step++) {
    Shadow& s = (*heaps)[rng() % heaps->size()];
    // Values 0 to 3 allocate, 4 allocates cleared memory, 5 to 7 free and 8 to 9 reallocate. A
    // heap without blocks allocates in every case.
    u32 op = rng() % 10;
    bool fixed = s.heap->kind == HV_HEAP_FIXED || s.heap->kind == HV_HEAP_HEADERLESS;
    // Sizes for the fixed kinds stay within the block size, with 0 included, so a request there
    // can fail only because the heap is full.
    u32 size = fixed ? rng() % (s.heap->blockSize + 1) : rng() % 700;
    hvMemFlags flags = fixed ? 0x10 : flag_choices[rng() % 10];
    auto check_fill = [&](void* b, u32 n, u8 fill) {
      for (u32 i = 0; i < n; i++)
        if (static_cast<u8*>(b)[i] != fill) return false;
      return true;
    };
    if (op < 5 || s.blocks.empty()) {
      void* p = op == 4 ? hvMemCalloc(s.heap, 1, size, flags, "stress")
                        : hvMemMalloc(s.heap, size, flags, "stress");
      // A full heap is an expected outcome, so a null result is skipped and not reported.
      if (p) {
        if (op == 4 && !check_fill(p, size, 0)) *failure = "calloc did not clear";
        u8 fill = static_cast<u8>(rng());
        std::memset(p, fill, size);
        if (s.blocks.count(p)) *failure = "a block was handed out twice";
        s.blocks[p] = {size, fill};
      }
    } else {
      auto it = s.blocks.begin();
      std::advance(it, rng() % s.blocks.size());
      void* b = it->first;
      // The pair is copied, so size and fill stay usable after the entry is erased.
      auto [bsize, fill] = it->second;
      if (!check_fill(b, bsize, fill)) *failure = "a block's contents changed";
      if (op < 8) {
        hvMemFree(b);
        s.blocks.erase(it);
      } else {
        // Realloc into another heap of this thread.
        Shadow& t = (*heaps)[rng() % heaps->size()];
        bool tfixed = t.heap->kind == HV_HEAP_FIXED || t.heap->kind == HV_HEAP_HEADERLESS;
        u32 nsize = tfixed ? rng() % (t.heap->blockSize + 1) : rng() % 700;
        void* n = hvMemRealloc(b, t.heap, nsize, tfixed ? 0x10 : 0, "stress");
        // Size 0 has freed the block. If the size is not 0 and the result is null, the old block
        // is still in use and its entry stays.
        if (nsize == 0) {
          s.blocks.erase(it);
        } else if (n) {
          u32 kept = std::min(nsize, bsize);
          if (!check_fill(n, kept, fill)) *failure = "realloc lost contents";
          s.blocks.erase(b);
          u8 nfill = static_cast<u8>(rng());
          std::memset(n, nfill, nsize);
          t.blocks[n] = {nsize, nfill};
        }
      }
    }
    for (Shadow& x : *heaps) {
      if (x.heap->kind == HV_HEAP_VIRTUAL) continue;  // its blocks lie in the heap serving it
      std::string r = check_heap(x.heap, x.keys());
      // The count the serving heap keeps for virtual blocks must match the virtual heap's shadow,
      // so a free that missed the count is found at once.
      if (x.serves && x.heap->virtualBlockCount != x.serves->blocks.size())
        r = "virtual block count differs from the virtual heap's blocks";
      if (!r.empty()) *failure = std::string(x.heap->name.get()) + ": " + r;
    }
  }
}

TEST_F(HeapTest, StressManyThreadsAllKindsAgainstAShadowModel) {
  constexpr int kThreads = 4;
  std::vector<std::vector<Shadow>> per_thread(kThreads);
  hvMemFixedBlockDesc fd{HV_HEAP_FIXED, 24, 96, 0, HV_MEM_ALIGN_16};
  hvMemHeaderlessDesc hd{HV_HEAP_HEADERLESS, 24, 64, HV_MEM_ALIGN_16};
  for (auto& heaps : per_thread) {
    for (s32 kind : {HV_HEAP_NORMAL, HV_HEAP_BEST_FIT, HV_HEAP_NORMAL_ALT, HV_HEAP_FIXED,
                     HV_HEAP_HEADERLESS}) {
      const void* kd = kind == HV_HEAP_FIXED        ? static_cast<const void*>(&fd)
                       : kind == HV_HEAP_HEADERLESS ? static_cast<const void*>(&hd)
                                                    : nullptr;
      _hvMemHeap* h = make(kind, 0x6000, kd);
      ASSERT_NE(h, nullptr);
      heaps.push_back(Shadow{h, {}});
    }
    _hvMemHeap* v = make(HV_HEAP_VIRTUAL, hvMemVirtualHeapGetHeapSize());
    ASSERT_NE(v, nullptr);
    hvMemHeapParams vp;
    hvMemHeapGetParams(v, &vp);
    vp.strategy = stress_strategy;
    hvMemHeapSetParams(v, &vp);
    stress_target[v->index] = heaps[0].heap;
    heaps.push_back(Shadow{v, {}});
    // The address is taken after the last insertion into this vector; a later one could move the
    // elements and leave the pointer dangling.
    heaps[0].serves = &heaps.back();
  }
  // Sized before the threads start, so each thread writes to its own string and the vector does
  // not move.
  std::vector<std::string> failures(kThreads);
  // The test's own thread (the heap system's maker, the lock's favoured thread) takes part.
  std::vector<std::thread> threads;
  for (int t = 1; t < kThreads; t++)
    threads.emplace_back(stress_thread, &per_thread[t], 1234u + t, &failures[t]);
  stress_thread(&per_thread[0], 1234u, &failures[0]);
  // The threads must have finished before their failures and shadow maps are read here.
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(failures[t], "") << "thread " << t;
  for (auto& heaps : per_thread) {
    for (Shadow& s : heaps) {
      // Blocks of the whole group are freed before the checks below, because the first heap also
      // holds those of the virtual heap and would not be empty earlier.
      for (auto& [b, v] : s.blocks) hvMemFree(b);
      s.blocks.clear();
    }
    for (Shadow& s : heaps) {
      EXPECT_EQ(s.heap->blockCount, 0u);
      EXPECT_EQ(s.heap->virtualBlockCount, 0u);
      EXPECT_EQ(check_heap(s.heap, {}), "");
    }
  }
}

}  // namespace
