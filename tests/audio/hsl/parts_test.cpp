// parts_test.cpp -- the sound library's allocators and locks on their own: critical sections
// (nesting, waits, the interlock report, the ownership assertion), the external heap (best fit,
// alignment, coalescing, descriptor exhaustion, a random run against its invariants with the
// red-black trees checked) and list pools (stale ids, generations, misuse).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/hsl/critsec_local.h"
#include "audio/hsl/extheap_local.h"
#include "audio/hsl/listpool_local.h"
#include "tests/audio/hsl/hsl_print.h"

namespace {

// ---- Critical sections -----------------------------------------------------------------------

TEST(CriticalSection, TenLevelsRecordTheirPlacesTheEleventhOnlyCounts) {
  // Static so that the thread's lambda, which captures nothing, can reach it.
  static CriticalSection cs;
  InitCriticalCodeSection(&cs);
  for (int i = 0; i < 11; i++) EnterCriticalCodeSection_DEBUG(&cs, "level.cpp", 100 + i);
  EXPECT_EQ(cs.reentry_count.load(), 11);
  EXPECT_EQ(cs.threadId.load(), CS_GetCurrentThreadId());
  for (int i = 0; i < HSL_CS_MAX_LEVELS; i++) EXPECT_EQ(cs.levels[i].line, 100 + i);
  // Each entry needs its own leave. Only when the count is back at 0 does the owner's id become 0,
  // which marks the section free.
  for (int i = 0; i < 11; i++) LeaveCriticalCodeSection(&cs);
  EXPECT_EQ(cs.reentry_count.load(), 0);
  EXPECT_EQ(cs.threadId.load(), 0u);
  std::thread([] {
    EnterCriticalCodeSection(&cs);  // free again: another thread takes it at once
    LeaveCriticalCodeSection(&cs);
  }).join();
  UnInitCriticalSection(&cs);
}

TEST(CriticalSection, ASectionTakenInBothOrdersByTwoThreadsIsReportedAsAnInterlock) {
  PrintCapture print;
  static CriticalSection s1, s2;
  InitCriticalCodeSection(&s1);
  InitCriticalCodeSection(&s2);
  // Each thread is joined before the next starts, so the two orders do not overlap and the test
  // cannot deadlock. The report has to come from the order the library remembers, not from a real
  // wait.
  std::thread([] {
    EnterCriticalCodeSection(&s1);
    EnterCriticalCodeSection(&s2);
    LeaveCriticalCodeSection(&s2);
    LeaveCriticalCodeSection(&s1);
  }).join();
  // One order alone is no conflict; the report may come only when the second thread takes the pair
  // the other way round.
  EXPECT_EQ(print.count("INTERLOCK"), 0);
  std::thread([] {
    EnterCriticalCodeSection(&s2);
    EnterCriticalCodeSection(&s1);
    LeaveCriticalCodeSection(&s1);
    LeaveCriticalCodeSection(&s2);
  }).join();
  // The text is 67 characters with both addresses, so 80 is enough. Addresses are cut to their low
  // 32 bits to match the eight digits printed, and s1 comes first although the reporting thread
  // took s2 first.
  char expected[80];
  std::snprintf(expected, sizeof expected,
                "HSL CRITICAL SECTION INTERLOCK POSSIBLE: 0x%08x <--> 0x%08x",
                static_cast<u32>(reinterpret_cast<std::uintptr_t>(&s1)),
                static_cast<u32>(reinterpret_cast<std::uintptr_t>(&s2)));
  EXPECT_EQ(print.count(expected), 1);
  EXPECT_GE(print.count("HSL DEBUG CRIT SEC: CONTEXT"), 1) << "the dump follows the report";
  UnInitCriticalSection(&s1);
  UnInitCriticalSection(&s2);
}

TEST(CriticalSection, AWaitingThreadIsReportedAndTakesTheSectionWhenItIsLeft) {
  PrintCapture print;
  static CriticalSection cs;
  InitCriticalCodeSection(&cs);
  // Taken before the waiter starts, so the waiter is certain to find the section held.
  EnterCriticalCodeSection(&cs);
  std::thread waiter([] {
    EnterCriticalCodeSection(&cs);
    LeaveCriticalCodeSection(&cs);
  });
  // The waiter registers itself before it waits; then the section is left.
  while (cs.waiting[0].load() == 0) std::this_thread::yield();
  // Leaving before the waiter has registered could let it in without a wait, and neither semaphore
  // message would be printed.
  LeaveCriticalCodeSection(&cs);
  waiter.join();
  // Read after the join, when the waiter has finished and no other thread adds to the captured
  // texts.
  EXPECT_EQ(print.count("Wait on semaphore"), 1);
  EXPECT_EQ(print.count("Acquired semaphore"), 1);
  EXPECT_EQ(cs.waiting[0].load(), 0u) << "the waiting slot is cleared";
  UnInitCriticalSection(&cs);
}

TEST(CriticalSectionDeathTest, LeavingASectionOfAnotherThreadStopsWithTheOwnershipAssertion) {
#ifdef NDEBUG
  GTEST_SKIP() << "a build without assertions reports and goes on (the next test)";
#endif
  static CriticalSection cs;
  InitCriticalCodeSection(&cs);
  // The section was not entered, so its owner id is 0 and differs from this thread's. The
  // statement runs in a child process, so cs is unchanged here; the pattern is a regular
  // expression, hence the escaped parentheses.
  EXPECT_DEATH(LeaveCriticalCodeSection(&cs), "CS_GetCurrentThreadId\\(\\) == cs->threadId");
  EXPECT_DEATH(EnterCriticalCodeSection(nullptr), "NULL != cs");
  UnInitCriticalSection(&cs);
}

// The assertion's report goes to the library's print, standard output: sent to a file, which the
// C library buffers, it must still be there once the program has stopped.
TEST(CriticalSectionDeathTest, TheAssertionsReportReachesAFileOfStandardOutput) {
#ifdef NDEBUG
  GTEST_SKIP() << "a release build reports a broken invariant and goes on";
#endif
  static CriticalSection cs;
  InitCriticalCodeSection(&cs);
  const std::string path = testing::TempDir() + "critical_section_report";
  // A report left by an earlier run would satisfy the search below.
  std::remove(path.c_str());
  // The child points its standard output at the file and then breaks the rule. Exit code 7 also
  // counts as a death, but then the file lacks the report and the search below fails.
  EXPECT_DEATH(
      {
        if (!std::freopen(path.c_str(), "w", stdout)) std::_Exit(7);
        LeaveCriticalCodeSection_DEBUG(&cs, "leaver.cpp", 42);
      },
      "");
  std::ifstream in(path);
  // A file that could not be opened reads as no text at all, so the search fails instead of
  // passing unnoticed.
  const std::string report(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(
      report.find("ASSERTION FAILED (CS_GetCurrentThreadId() == cs->threadId): leaver.cpp:42"),
      std::string::npos)
      << report;
  std::remove(path.c_str());
  UnInitCriticalSection(&cs);
}

TEST(CriticalSection, WithoutAssertionsABrokenRuleIsReportedAndTheCallDoesNothing) {
#ifndef NDEBUG
  GTEST_SKIP() << "a build with assertions stops (the death test)";
#endif
  static CriticalSection cs;
  InitCriticalCodeSection(&cs);
  // Installed before the broken calls so that their reports can be counted.
  PrintCapture print;
  LeaveCriticalCodeSection(&cs);  // never entered
  EnterCriticalCodeSection(nullptr);
  EXPECT_EQ(print.count("ASSERTION FAILED (CS_GetCurrentThreadId() == cs->threadId)"), 1);
  EXPECT_EQ(print.count("ASSERTION FAILED (NULL != cs)"), 1);
  // The section is as it was: it can be entered and left once.
  EnterCriticalCodeSection(&cs);
  LeaveCriticalCodeSection(&cs);
  // Still the two reports from above: the valid entry and leave added none, so the refused leave
  // did not upset the count or the owner.
  EXPECT_EQ(print.count("ASSERTION FAILED"), 2);
  UnInitCriticalSection(&cs);
}

// ---- External heap ---------------------------------------------------------------------------

void* test_alloc(u32 size) { return std::malloc(size); }

// Gives each test a heap of its own. The descriptors come from malloc, and no mutex routines are
// set because these tests use one thread.
struct HeapTest : ::testing::Test {
  void SetUp() override {
    ExternalHeap_SetSysMemRoutines(test_alloc, std::free);
    ExternalHeap_SetSysMutexRoutines(nullptr, nullptr);
  }
  void TearDown() override { ExternalHeap_Destroy(heap); }
  // The 5 is the default alignment as a shift, 32 bytes. A test that wants to run out of
  // descriptors passes a small count.
  void make(u32 start, u32 size, u32 descriptors = 176) {
    heap = ExternalHeap_Create(start, size, 5, descriptors);
    ASSERT_NE(heap, nullptr);
  }
  ExternalHeap* heap = nullptr;
};

// Counts the black nodes on the way down to a missing child, which itself counts as one: a black
// node with two red leaves gets 1 from each side and returns 2. Faults go into the string, and the
// walk continues after one is found.
int black_height(const RBNode* n, std::string& fault) {
  if (!n) return 1;
  if (n->colour == RBT_RED &&
      ((n->left && n->left->colour == RBT_RED) || (n->right && n->right->colour == RBT_RED)))
    fault = "a red node with a red child";
  // The in-order walks in check can climb back up only through these links.
  if ((n->left && n->left->parent != n) || (n->right && n->right->parent != n))
    fault = "a broken parent link";
  const int l = black_height(n->left, fault), r = black_height(n->right, fault);
  if (l != r) fault = "unequal black heights";
  return l + (n->colour == RBT_BLACK ? 1 : 0);
}

// Every invariant of the heap, or a message.
std::string check(const ExternalHeap* h) {
  std::string fault;
  // The tree shapes are tested before the walks, because a walk over a damaged tree proves
  // nothing.
  if (h->byAddress.root && h->byAddress.root->colour != RBT_BLACK) return "red address root";
  black_height(h->byAddress.root, fault);
  black_height(h->bySize.root, fault);
  if (!fault.empty()) return fault;
  RBNode* n = h->byAddress.root;
  while (n && n->left) n = n->left;
  // at is the address where the next block has to begin; it starts at the heap's start and grows
  // by each block's size.
  u32 at = h->start, free_bytes = 0, used = 0, free_blocks = 0, blocks = 0;
  bool prev_free = false;
  for (; n; n = RBN_GetNextNode(n)) {
    // A block holds one node for each tree, so the block is found by stepping back from the node
    // by that member's offset.
    const auto* b = reinterpret_cast<const ExternalHeapBlock*>(
        reinterpret_cast<const u8*>(n) - offsetof(ExternalHeapBlock, byAddress));
    if (b->address != at) return "blocks do not cover the range in order";
    // Freeing joins neighbours, so two free blocks in a row mean that a join was missed.
    if (b->free && prev_free) return "two free blocks side by side";
    (b->free ? free_bytes : used) += b->size;
    free_blocks += b->free;
    blocks++;
    prev_free = b->free;
    at += b->size;
  }
  if (at != h->start + h->size) return "blocks do not end at the range's end";
  if (free_bytes != h->freeBytes || used != h->usedBytes) return "byte counters wrong";
  u32 sized = 0, last_size = 0, last_addr = 0;
  n = h->bySize.root;
  while (n && n->left) n = n->left;
  // The size tree is ordered by size and then by address, which is what lets best fit pick the
  // lower of two equal blocks. The first node has no predecessor to be compared with.
  for (; n; n = RBN_GetNextNode(n), sized++) {
    const auto* b = reinterpret_cast<const ExternalHeapBlock*>(reinterpret_cast<const u8*>(n) -
                                                               offsetof(ExternalHeapBlock, bySize));
    if (!b->free) return "a used block in the size tree";
    if (sized && (b->size < last_size || (b->size == last_size && b->address < last_addr)))
      return "size tree out of order";
    last_size = b->size;
    last_addr = b->address;
  }
  // Each node of the tree was seen to be free, so equal counts mean that it holds exactly the free
  // blocks.
  if (sized != free_blocks) return "size tree does not hold every free block";
  u32 spare = 0;
  // Spare descriptors are chained through the right link of their size node. A new heap with four
  // descriptors has three here and one block, which adds up to four.
  for (const RBNode* d = h->spare ? &h->spare->bySize : nullptr; d; d = d->right) spare++;
  if (spare + blocks != h->descriptorCount) return "descriptors lost";
  return "";
}

TEST_F(HeapTest, HundredBytesAtThirtyTwoAlignmentTakeAHundredAndTwentyEightAndFreesCoalesce) {
  make(0x10000, 0x10000);
  // Sizes are rounded up to 32: 100 becomes 128, 1 becomes 32 and 64 stays, so the next two start
  // 128 and 160 bytes after a.
  const u32 a = ExternalHeap_Alloc(heap, 100);
  const u32 b = ExternalHeap_Alloc(heap, 1);
  const u32 c = ExternalHeap_Alloc(heap, 64);
  EXPECT_EQ(a, 0x10000u);
  EXPECT_EQ(b, a + 128);
  EXPECT_EQ(c, b + 32);
  EXPECT_EQ(heap->usedBytes, 128u + 32 + 64);
  // A request for nothing returns 0 and is not counted: allocCount is still 3 at the end.
  EXPECT_EQ(ExternalHeap_Alloc(heap, 0), 0u);
  // The order covers three cases: b has used blocks on both sides, a joins the free block after
  // it, and c joins the free blocks before and after it.
  for (u32 x : {b, a, c}) {
    ExternalHeap_Free(heap, x);
    EXPECT_EQ(check(heap), "");
  }
  ASSERT_NE(heap->bySize.root, nullptr);
  EXPECT_EQ(heap->bySize.root->left, nullptr);
  EXPECT_EQ(heap->bySize.root->right, nullptr) << "one free block covers the range again";
  EXPECT_EQ(heap->freeBytes, 0x10000u);
  EXPECT_EQ(heap->allocCount, 3u);
  EXPECT_EQ(heap->freeCount, 3u);
}

TEST_F(HeapTest, BestFitTakesTheSmallestBlockAndTheLowerAddressAmongEquals) {
  make(0x20000, 0x4000);
  // Free holes of 512, 256 and 256 bytes between used spacers, the 512 lowest.
  const u32 big = ExternalHeap_Alloc(heap, 512);
  // The used 32 bytes keep neighbouring holes from joining once they are freed.
  ExternalHeap_Alloc(heap, 32);
  const u32 low = ExternalHeap_Alloc(heap, 256);
  ExternalHeap_Alloc(heap, 32);
  const u32 high = ExternalHeap_Alloc(heap, 256);
  // Takes the 15,296 bytes that are left, so the holes are the only free blocks later.
  ExternalHeap_Alloc(heap, 0x4000 - 512 - 32 - 256 - 32 - 256);  // the rest
  // low is freed after high, so the order of the frees cannot pass for the order of the addresses.
  for (u32 x : {big, high, low}) ExternalHeap_Free(heap, x);
  // 200 is rounded to 224, which leaves 32 bytes of the hole. That is too little for the next
  // request, so it goes to high and the third to big.
  EXPECT_EQ(ExternalHeap_Alloc(heap, 200), low) << "256 over 512; the lower of the two 256s";
  EXPECT_EQ(ExternalHeap_Alloc(heap, 200), high);
  EXPECT_EQ(ExternalHeap_Alloc(heap, 200), big);
  EXPECT_EQ(check(heap), "");
  // Of the three frees only the first counts: it returns the rounded 224 bytes. low + 32 lies
  // inside the block that has just become free.
  const u32 used = heap->usedBytes, frees = heap->freeCount;
  ExternalHeap_Free(heap, low);
  ExternalHeap_Free(heap, low);
  ExternalHeap_Free(heap, low + 32);  // not the start of a block
  EXPECT_EQ(heap->freeCount, frees + 1) << "a second free of one address changes nothing";
  EXPECT_EQ(heap->usedBytes, used - 224);
  EXPECT_EQ(check(heap), "");
}

TEST_F(HeapTest, AnAlignedRequestLeavesItsGapFree) {
  make(0x30020, 0x1000);
  // A shift of 8 asks for 256-byte alignment. The first multiple at or after 0x30020 is 0x30100,
  // and the 0xE0 bytes before it become a free block that the next request fills exactly.
  const u32 a = ExternalHeap_AlignAlloc(heap, 64, 8);
  EXPECT_EQ(a % 256, 0u);
  EXPECT_EQ(a, 0x30100u);
  EXPECT_EQ(ExternalHeap_Alloc(heap, 0xE0), 0x30020u) << "the gap serves a later request";
  EXPECT_EQ(check(heap), "");
}

TEST_F(HeapTest, WithoutSpareDescriptorsABlockIsTakenWholeOrTheRequestFails) {
  make(0x40000, 0x1000, 4);  // one describes the heap: three spares
  // Each of the three requests splits the free block and uses up a spare, which leaves four blocks
  // and no descriptor.
  const u32 a = ExternalHeap_Alloc(heap, 64);
  const u32 b = ExternalHeap_Alloc(heap, 64);
  const u32 c = ExternalHeap_Alloc(heap, 64);
  EXPECT_NE(c, 0u);
  EXPECT_EQ(ExternalHeap_Alloc(heap, 64), 0u) << "the rest cannot be split";
  // 0x1000 - 192 is exactly what remains after three blocks of 64, so no split is needed.
  EXPECT_EQ(ExternalHeap_Alloc(heap, 0x1000 - 192), c + 64) << "but is taken whole";
  EXPECT_EQ(check(heap), "");
  // Freeing a after b joins the two and gives a descriptor back, which the count in check has to
  // find again.
  ExternalHeap_Free(heap, b);
  ExternalHeap_Free(heap, a);
  EXPECT_EQ(check(heap), "");
}

TEST_F(HeapTest, ARandomRunKeepsEveryInvariant) {
  make(0x100000, 0x80000);
  // The fixed seed makes each run the same, so a failing step can be repeated.
  std::mt19937 rng(7);
  std::map<u32, u32> live;
  for (int step = 0; step < 4000; step++) {
    // Two steps in three allocate, so the heap fills up and requests begin to fail; a failed one
    // returns 0 and is passed over.
    if (live.empty() || rng() % 3) {
      const u32 size = 1 + rng() % 5000;
      // Three requests in four take the usual 32 bytes; the others draw a shift from 5 to 10,
      // which is 32 to 1024 bytes.
      const u32 shift = rng() % 4 ? 5 : 5 + rng() % 6;
      const u32 a = ExternalHeap_AlignAlloc(heap, size, shift);
      if (a) {
        ASSERT_EQ(a % (1u << shift), 0u);
        // An address handed out while it is still live would mean two owners of one block.
        ASSERT_FALSE(live.count(a));
        live[a] = size;
      }
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      ExternalHeap_Free(heap, it->first);
      live.erase(it);
    }
    if (step % 50 == 0) {
      ASSERT_EQ(check(heap), "") << "step " << step;
    }
  }
  for (auto& [a, size] : live) ExternalHeap_Free(heap, a);
  EXPECT_EQ(check(heap), "");
  EXPECT_EQ(heap->freeBytes, 0x80000u);
}

// ---- List pools ------------------------------------------------------------------------------

struct PoolTest : ::testing::Test {
  // The pool works in the vector's memory, four nodes with 24 bytes of data each, so the vector
  // must not be resized after the attach.
  void SetUp() override {
    memory.resize(ListPoolMemorySize(4, 24));
    ListPoolAttach(&pool, memory.data(), 4, 24);
  }
  std::vector<u8> memory;
  ListPool pool;
};

TEST_F(PoolTest, IdsCarryIndexAndGenerationAndAStaleIdFindsNothing) {
  ListNode* a = ListNodeAlloc(&pool);
  ASSERT_NE(a, nullptr);
  // An id has the node's index in the upper 16 bits and its generation in the lower: index 0 in
  // its first use gives 1, and the same node used again gives 2.
  const u32 id = ListNodeID(&pool, a);
  EXPECT_EQ(id, 0x00000001u);
  EXPECT_EQ(ListNodeFind(&pool, id), a);
  EXPECT_EQ(ListNodeData(&pool, a), memory.data());
  ListNodeFree(&pool, a);
  EXPECT_EQ(ListNodeFind(&pool, id), nullptr) << "freed";
  ListNode* again = ListNodeAlloc(&pool);
  EXPECT_EQ(again, a);
  EXPECT_EQ(ListNodeID(&pool, again), 0x00000002u);
  EXPECT_EQ(ListNodeFind(&pool, id), nullptr) << "freed and allocated again";
  EXPECT_EQ(ListNodeFind(&pool, 0), nullptr);
  PrintCapture print;
  // The id has index 9 in a pool of four: it is refused with a report instead of being looked up
  // past the end.
  EXPECT_EQ(ListNodeFind(&pool, 9u << 16 | 1), nullptr);
  EXPECT_EQ(print.count("ListNodeFind: id 00090001 index 9 exceeds pool size (4)"), 1);
}

TEST_F(PoolTest, AGenerationThatWouldWrapToZeroBecomesOne) {
  ListNode* n = ListNodeAlloc(&pool);
  // The first use has generation 1, so 0xFFFE rounds of free and allocate bring it to 0xFFFF, the
  // largest that fits in 16 bits.
  for (u32 i = 0; i < 0xFFFE; i++) {
    ListNodeFree(&pool, n);
    n = ListNodeAlloc(&pool);
  }
  EXPECT_EQ(ListNodeID(&pool, n) & 0xFFFF, 0xFFFFu);
  ListNodeFree(&pool, n);
  n = ListNodeAlloc(&pool);
  // Generation 0 on node 0 would make the id 0, which stands for no node, so the count skips it.
  EXPECT_EQ(ListNodeID(&pool, n) & 0xFFFF, 1u);
}

TEST_F(PoolTest, MisuseIsReportedAndChangesNothing) {
  PrintCapture print;
  std::vector<ListNode*> nodes;
  for (int i = 0; i < 4; i++) nodes.push_back(ListNodeAlloc(&pool));
  EXPECT_EQ(ListNodeAlloc(&pool), nullptr);
  EXPECT_EQ(print.count("ListNodeAlloc no more nodes"), 1);
  ListNodeFree(&pool, nodes[0]);
  ListNodeFree(&pool, nodes[0]);
  ListNode foreign{};
  // A node outside the pool's memory is refused like the second free of nodes[0], which makes two
  // reports and one real free.
  ListNodeFree(&pool, &foreign);
  EXPECT_EQ(print.count("ListNodeFree invalid Node"), 2);
  EXPECT_EQ(pool.usedCount, 3u);
  EXPECT_EQ(pool.peakUsedCount, 4u);

  List one = nullptr, two = nullptr;
  ListInsert(&one, nodes[1]);
  ListInsertAtTail(&one, nodes[2]);
  // nodes[1] heads the first list, so moving it leaves nodes[2] as the head there. Without the
  // removal one node would be linked into two lists.
  ListInsert(&two, nodes[1]);  // moves it
  EXPECT_EQ(print.count("ListInsert: was in another list, performing REMOVE first"), 1);
  EXPECT_EQ(one, nodes[2]);
  EXPECT_EQ(two, nodes[1]);
  ListInsert(&two, nodes[1]);
  EXPECT_EQ(print.count("already the head"), 1);
  // Removing takes the address of the link that points to the node, here the list head itself.
  EXPECT_EQ(ListRemove(&one), nodes[2]);
  EXPECT_EQ(one, nullptr);
  EXPECT_EQ(nodes[2]->prevNext, nullptr);
}

}  // namespace
