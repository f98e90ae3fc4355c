// game_heaps_test.cpp -- the game's heap layout: start-up, the fixed-block heaps of each mode,
// the spill chain, the movie heap, auxiliary memory and the engine's new.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_proc.h"
#include "platform/aram.h"
#include "platform/console_words.h"
#include "tests/kernel/mem/hvmem_check.h"

namespace {

// Tests the game's heap layout: which heaps start-up makes and how large they are, how many blocks
// the fixed-block heaps get in each jump mode, and where a request goes once its heap is full.
// SetUp makes the heaps and builds the fixed-block ones for mode 12, tests hand blocks to keep,
// and TearDown frees those before it rebuilds. The heaps are process-wide globals, so a test that
// wipes a heap must also empty the fixture's list. The last two tests run in a child process that
// starts without heaps. The range checked here is half open: dataEnd itself lies outside.
bool in_heap(const _hvMemHeap* h, const void* p) {
  return p >= h->dataStart.get() && p < h->dataEnd.get();
}

// The wave heap grows by what the host's larger process stacks take at the default counts.
constexpr u32 kWaveHeapSize =
    0x362800 + 25 * (RVPROC_BIGSTACK_BYTES - 16384) + 135 * (RVPROC_TINYSTACK_BYTES - 512);

class GameHeaps : public ::testing::Test {
 protected:
  void SetUp() override {
    game_heaps_init();
    // Mode 12 selects the default counts, so a test starts from the same layout whatever mode ran
    // before it.
    jump_target_mode = 12;
    setup_fixed_block_heaps();
  }
  void TearDown() override {
    // The blocks must go back while their heaps still exist, because the set-up call below
    // replaces the fixed-block heaps.
    for (void* p : blocks_) hvMemFree(p);
    jump_target_mode = 12;
    setup_fixed_block_heaps();
  }
  // Null passes through unrecorded, so a failed allocation reaches the caller's check and TearDown
  // has nothing to free for it.
  void* keep(void* p) {
    if (p) blocks_.push_back(p);
    return p;
  }
  std::vector<void*> blocks_;
};

TEST_F(GameHeaps, StartUpMakesTheNamedHeapsOnce) {
  // SetUp has already initialised everything, so the two calls below are repeats and must change
  // neither the heap count nor the permanent heap's address.
  u32 count = heapCount;
  _hvMemHeap* perm = permanent_heap;
  hvMemUserConfigInitMemSystem();
  game_heaps_init();
  EXPECT_EQ(heapCount, count);
  EXPECT_EQ(permanent_heap, perm);

  struct Row {
    _hvMemHeap* heap;
    const char* name;
    s32 kind;
    u32 size;
  };
  const Row rows[] = {
      {permanent_heap, "Permanent heap", 0, 0x562800}, {section_heap, "Section heap", 0, 0x7da800},
      {HVSOUND_HEAP, "hvSound heap", 0, 0xa7000},      {hvfile_heap, "hvFile heap", 0, 0x2c800},
      {wave_heap, "Wave heap", 0, kWaveHeapSize},      {movie_heap, "MPEG heap", 1, 159}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.heap, nullptr);
    EXPECT_STREQ(r.heap->name.get(), r.name);
    EXPECT_EQ(r.heap->kind, r.kind);
    // The 128-byte heap record comes out of the requested size and the rest is rounded down to 16.
    // The movie heap's 159 bytes leave 31, hence a data area of 16.
    EXPECT_EQ(r.heap->dataSize, (r.size - 128) & ~15u);
    EXPECT_EQ(r.heap->parent.get(), SystemHeap);
    EXPECT_EQ(r.heap->fillA, 0xAB);
    EXPECT_EQ(r.heap->fillB, 0);
    EXPECT_EQ(r.heap->overflowAllowed, 1);
  }
  EXPECT_EQ(HVSOUND_TEMP_HEAP, nullptr);
  EXPECT_EQ(movie_heap->strategy.get(), &movie_strategy);
  ASSERT_NE(section_table_heap, nullptr);
  EXPECT_EQ(section_table_heap->parent.get(), permanent_heap);
  EXPECT_EQ(section_table_heap->kind, HV_HEAP_FIXED);
  EXPECT_EQ(section_table_heap->blockSize, 208u);
  EXPECT_STREQ(section_table_heap->name.get(), "SECTION TABLE fixed block heap");
  u32 largest, n;
  hvMemHeapGetMaxFreeBlock(section_table_heap, &largest, &n);
  // No section has been entered in the table yet, so the free count equals the full capacity of 60
  // blocks.
  EXPECT_EQ(n, 60u);

  // The overflow heap takes the rest of the system heap and is the library's spill target.
  EXPECT_EQ(overflow_heap->kind, HV_HEAP_NORMAL_ALT);
  EXPECT_STREQ(overflow_heap->name.get(), "OVERFLOW Heap");
  EXPECT_EQ(hvMemSystemGetHeap(HV_OVERFLOW_HEAP_SLOT), overflow_heap);
  EXPECT_EQ(hvMemSystemGetHeap(HV_NEW_DEFAULT_HEAP_SLOT), permanent_heap);
  hvMemHeapGetMaxFreeBlock(SystemHeap, &largest, &n);
  // With no free block left in the system heap, a later top-level heap has to be carved out of one
  // of its children.
  EXPECT_EQ(n, 0u);
  EXPECT_GT(overflow_heap->dataSize, 32u << 20);
}

TEST_F(GameHeaps, BlockCountsPerJumpMode) {
  struct Row {
    s32 mode;
    heap_block_counts c;
  };
  // The order of the numbers can be read off the mode 4 row and the heap table below: 350 objects,
  // 720 sub-objects, 160 processes, 25 big and 135 tiny stacks, 6000 nodes, then 512, 490, 1150,
  // 200, 210 and 5 blocks for the 16 to 1024 word heaps.
  const heap_block_counts def{100, 600, 160, 25, 135, 3072, 0, 256, 256, 256, 128, 128, 24, 0};
  const heap_block_counts menus{16, 16, 160, 25, 135, 3072, 0, 600, 800, 500, 128, 128, 32, 0};
  const Row rows[] = {
      {0, def},
      {5, def},
      {7, def},
      {9, def},
      {10, def},
      {12, def},
      {-1, def},
      {40, def},
      {1, menus},
      {6, menus},
      {11, menus},
      {8, {16, 16, 160, 25, 135, 3072, 0, 200, 400, 500, 128, 128, 32, 0}},
      {2, {100, 600, 160, 25, 135, 3072, 0, 256, 256, 276, 128, 175, 24, 0}},
      {3, {100, 600, 160, 25, 135, 3072, 0, 200, 100, 150, 128, 220, 1, 0}},
      {4, {350, 720, 160, 25, 135, 6000, 0, 512, 490, 1150, 200, 210, 5, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    heap_block_counts c = heap_block_counts_for_mode(r.mode);
    // The byte comparison covers the whole struct at once, so a new field is checked too, provided
    // the rows above are extended with it.
    EXPECT_EQ(std::memcmp(&c, &r.c, sizeof c), 0);
  }

  // The heaps are rebuilt with the mode's counts; the node pool size follows the mode.
  jump_target_mode = 4;
  setup_fixed_block_heaps();
  EXPECT_EQ(get_rvptr_count(), 6000);
  struct Heap {
    _hvMemHeap* heap;
    u32 block;
    u32 count;
    const char* name;
  };
  // The word heaps are named in 4-byte words: 16 words make 64-byte blocks and 1024 words make
  // 4096-byte blocks. The counts are those of the mode 4 row.
  const Heap heaps[] = {{rvobj_heap, 256, 350, "RVOBJ fixed block heap"},
                        {rvsobj_heap, 144, 720, "RVSOBJ fixed block heap"},
                        {rvproc_heap, 208, 160, "RVPROC fixed block heap"},
                        {fixed_block_16_heap, 64, 512, "fixed block 16 heap"},
                        {fixed_block_32_heap, 128, 490, "fixed block 32 heap"},
                        {fixed_block_64_heap, 256, 1150, "fixed block 64 heap"},
                        {fixed_block_128_heap, 512, 200, "fixed block 128 heap"},
                        {fixed_block_512_heap, 2048, 210, "fixed block 512 heap"},
                        {fixed_block_1024_heap, 4096, 5, "fixed block 1024 heap"},
                        {tinystack_heap, RVPROC_TINYSTACK_BYTES, 135, "TINYSTACK fixed block heap"},
                        {bigstack_heap, RVPROC_BIGSTACK_BYTES, 25, "BIGSTACK fixed block heap"}};
  for (const Heap& h : heaps) {
    SCOPED_TRACE(h.name);
    ASSERT_NE(h.heap, nullptr);
    EXPECT_STREQ(h.heap->name.get(), h.name);
    EXPECT_EQ(h.heap->parent.get(), wave_heap);
    EXPECT_EQ(h.heap->kind, HV_HEAP_FIXED);
    EXPECT_EQ(h.heap->blockSize, h.block);
    EXPECT_EQ(h.heap->fillB, 0);
    EXPECT_EQ(h.heap->overflowAllowed, 1);
    u32 largest, n;
    hvMemHeapGetMaxFreeBlock(h.heap, &largest, &n);
    // Nothing has been allocated since the rebuild, so the free count is the total count.
    EXPECT_EQ(n, h.count);
  }
  EXPECT_EQ(fixed_block_16_heap->strategy.get(), &fixed16_strategy);
  EXPECT_EQ(rvobj_heap->strategy.get(), nullptr);

  // Destroying them clears the handles, the adventure mode's included.
  hvMemFixedBlockDesc d{HV_HEAP_FIXED, 4, 64, 0, HV_MEM_ALIGN_16};
  hvMemHeapDesc hd{wave_heap, 0, 0, HV_HEAP_FIXED, &d, "Tarvel Obj fixed block heap", 0};
  tarvel_objects_heap = hvMemHeapCreate(&hd, nullptr);
  // The handle is copied because the destroy call sets the global to null, while the test still
  // has to look at the dead record.
  _hvMemHeap* tarvel = tarvel_objects_heap;
  hvMemDestroyFixedBlockHeaps();
  EXPECT_EQ(tarvel_objects_heap, nullptr);
  EXPECT_EQ(heap_magic(tarvel), HV_HEAP_MAGIC_DEAD);
  EXPECT_EQ(rvobj_heap, nullptr);
  // The extra heap was a child of the wave heap as well, so an empty child list shows that it went
  // together with the others.
  EXPECT_EQ(wave_heap->firstChild.get(), nullptr);
  jump_target_mode = 12;
  setup_fixed_block_heaps();
  EXPECT_EQ(get_rvptr_count(), 3072);
}

TEST_F(GameHeaps, FullSixteenWordHeapSpillsOneStepThenIntoTheWaveHeap) {
  ReportCapture reports;
  // A 40-byte request fits a 64-byte block, so the loop uses up the heap exactly: 256 requests at
  // the default counts.
  for (u32 i = 0; i < current_heap_block_counts.words16; i++)
    ASSERT_TRUE(in_heap(fixed_block_16_heap, keep(hvMemMalloc(fixed_block_16_heap, 40, 0, "w16"))));
  EXPECT_EQ(reports.count_containing("overflowing"), 0);

  void* p = keep(hvMemMalloc(fixed_block_16_heap, 40, 0, "spill"));
  EXPECT_TRUE(in_heap(fixed_block_32_heap, p));
  // The block has the size of the heap that served it, 128 bytes, and not the 64 bytes of the heap
  // that was asked.
  EXPECT_EQ(header_of(p)->size, 128u);
  EXPECT_EQ(reports.count_containing("overflowing 16 word fixed block heap into 32 word heap\n"),
            1);
  EXPECT_EQ(captured_reports().size(), 1u);

  // Counting starts at 1 because the spilled block above already occupies one block of the 32-word
  // heap.
  for (u32 i = 1; i < current_heap_block_counts.words32; i++)
    ASSERT_TRUE(in_heap(fixed_block_32_heap, keep(hvMemMalloc(fixed_block_32_heap, 40, 0, "w32"))));
  captured_reports().clear();
  p = keep(hvMemMalloc(fixed_block_16_heap, 40, 0, "two steps"));
  EXPECT_TRUE(in_heap(wave_heap, p));
  // The fixed-block heaps are children of the wave heap, so their blocks also lie inside its
  // range. This check rules out that the request moved on to the 64-word heap instead of the wave
  // heap's own memory.
  EXPECT_FALSE(in_heap(fixed_block_64_heap, p));
  EXPECT_EQ(reports.count_containing("overflowing 16 word"), 1);
  EXPECT_EQ(reports.count_containing("overflowing 32 word"), 0);
  // A spill made by the heap's strategy does not count as overflow; the mark belongs to the
  // library's own fall-back to the overflow heap.
  EXPECT_EQ(fixed_block_16_heap->overflowed, 0);

  // The 1024-word heap goes straight to the wave heap, without a warning.
  for (u32 i = 0; i < current_heap_block_counts.words1024; i++)
    keep(hvMemMalloc(fixed_block_1024_heap, 4096, 0, "w1024"));
  captured_reports().clear();
  p = keep(hvMemMalloc(fixed_block_1024_heap, 4000, 0, "w1024 spill"));
  EXPECT_TRUE(in_heap(wave_heap, p));
  EXPECT_EQ(captured_reports().size(), 0u);
}

TEST_F(GameHeaps, HeapsWithoutStrategyGoStraightToTheOverflowHeap) {
  ReportCapture reports;
  for (u32 i = 0; i < current_heap_block_counts.objects; i++)
    keep(hvMemMalloc(rvobj_heap, 256, 0, "obj"));
  // One request more than the heap has blocks. The 256 bytes appear in the report below as 256 /
  // 1024 = 0.25 K.
  void* p = keep(hvMemMalloc(rvobj_heap, 256, 0, "obj spill"));
  EXPECT_TRUE(in_heap(overflow_heap, p));
  EXPECT_EQ(rvobj_heap->overflowed, 1);
  EXPECT_EQ(reports.count_containing(
                ">> OVERFLOW_HEAP: size: 0.250000 K origin heap: RVOBJ fixed block heap, dest "
                "heap: OVERFLOW Heap"),
            1);
  rvobj_heap->overflowed = 0;
}

TEST_F(GameHeaps, MovieHeapUsesTheWaveHeapThenThePermanentHeap) {
  void* a = keep(hvMemMalloc(movie_heap, 0x1000, 0, "movie"));
  EXPECT_TRUE(in_heap(wave_heap, a));
  // The block lies in the wave heap but carries the movie heap's index as owner, which is how a
  // wipe of the movie heap can tell it apart.
  EXPECT_EQ(header_of(a)->owner, movie_heap->index);
  EXPECT_EQ(wave_heap->virtualBlockCount, 1u);
  // Fill every hole of the wave heap that could take the next request.
  std::vector<void*> fillers;
  u32 largest, n;
  // Each filler takes the largest hole whole, so the loop ends when no remaining hole can hold
  // 0x1000 bytes and the next movie request has to go elsewhere.
  for (hvMemHeapGetMaxFreeBlock(wave_heap, &largest, &n); largest >= 0x1000;
       hvMemHeapGetMaxFreeBlock(wave_heap, &largest, &n))
    fillers.push_back(hvMemMalloc(wave_heap, largest, 0, "filler"));
  u32 perm_used = permanent_heap->usedBytes;
  void* b = hvMemMalloc(movie_heap, 0x1000, 0, "movie 2");
  EXPECT_TRUE(in_heap(permanent_heap, b));
  EXPECT_EQ(permanent_heap->virtualBlockCount, 1u);
  // Wiping the movie heap frees exactly its blocks.
  hvMemHeapWipe(movie_heap);
  EXPECT_EQ(permanent_heap->usedBytes, perm_used);
  EXPECT_EQ(wave_heap->virtualBlockCount, 0u);
  EXPECT_TRUE(header_of(a)->flags & HV_BLOCK_FREE);
  // The wipe has already freed the recorded block, and TearDown would free it a second time. The
  // fillers were not recorded, so they are freed by hand below.
  blocks_.clear();
  for (void* f : fillers) hvMemFree(f);
}

TEST_F(GameHeaps, WaveHeapWipeKeepsTheFixedBlockHeapsAndEmptiesThem) {
  keep(hvMemMalloc(fixed_block_64_heap, 100, 0, "a"));
  void* big = hvMemMalloc(wave_heap, 5000, 0, "wave block");
  ASSERT_NE(big, nullptr);
  hvMemHeapWipe(wave_heap);
  // The wave heap's wipe also emptied its child heaps, so the recorded block is gone and must not
  // be freed again.
  blocks_.clear();
  EXPECT_EQ(fixed_block_64_heap->magic, HV_HEAP_MAGIC_LIVE);
  EXPECT_EQ(fixed_block_64_heap->blockCount, 0u);
  EXPECT_EQ(wave_heap->blockCount, 11u);  // the fixed-block heaps' records
  // The live set may be empty although eleven records remain: the check demands that listed blocks
  // are in use, not that all used blocks are listed.
  EXPECT_EQ(check_heap(wave_heap, {}), "");
}

struct Engine : hvMemObject {
  double values[3];
};

TEST_F(GameHeaps, EngineObjectsComeFromThePermanentHeap) {
  u32 used = permanent_heap->usedBytes;
  Engine* e = new Engine;
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(in_heap(permanent_heap, e));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e) % 16, 0u);
  delete e;
  EXPECT_EQ(permanent_heap->usedBytes, used);
  // The placement form chooses heap and alignment for one object. The plain delete below names no
  // heap, so the block's heap is found from its address.
  Engine* w = new (wave_heap, HV_MEM_ALIGN_32, "named", __FILE__, __LINE__) Engine;
  EXPECT_TRUE(in_heap(wave_heap, w));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % 32, 0u);
  delete w;
}

// These run in a fresh process each, where nothing has made the heaps yet.
TEST(GameHeapsFresh, EngineNewMakesTheHeapSystemAndReportsIt) {
  // The exit code tells the failures apart: 2 means the heap system existed before the first new,
  // 3 that new did not create it or took the object from elsewhere. The pattern is matched against
  // the child's error output and wants the two report lines directly after each other.
  EXPECT_EXIT(
      {
        if (hvMemSystemIsCreated()) std::exit(2);
        Engine* e = new Engine;
        std::exit(hvMemSystemIsCreated() && permanent_heap && in_heap(permanent_heap, e) ? 0 : 3);
      },
      ::testing::ExitedWithCode(0),
      "Free memory size: [0-9.]+ mb\n==>> allocated OVERFLOW_HEAP size: +[0-9.]+ K\n");
}

TEST(GameHeapsFresh, AuxiliaryMemorySplitAndSwappableHeap) {
  // Each exit code from 2 to 12 marks a different failed step, since the child process can pass
  // back nothing else. The order matters: auxiliary memory is initialised first, the swappable
  // heap needs both that and the heap system, and the allocator's stack is counted last, when two
  // of its five places are taken.
  EXPECT_EXIT(
      {
        if (ARAM_HSL_GetSize() != 0 || ARAlloc(32) != 0) std::exit(2);
        gc_aram_init();
        gc_aram_init();  // once only
        const u32 v = AR_SIZE - AR_RESERVED - 0x840000;
        if (ARAM_HSL_GetSize() != 0x800000 || ARAM_HSL_GetBase() != AR_RESERVED) std::exit(3);
        if (g_ARAM_VM_Start != AR_RESERVED + 0x800000 || g_ARAM_VM_Size != v) std::exit(4);
        gc_aram_hvmem_heap_setup();  // before the heap system: nothing yet
        if (SystemSwappableHeap) std::exit(5);
        hvMemUserConfigInitMemSystem();
        gc_aram_hvmem_heap_setup();
        _hvMemHeap* s = SystemSwappableHeap;
        if (!s || s->parent || std::strcmp(s->name.get(), "SwappableHeap") != 0 ||
            s->dataSize != ((v - 129) & ~15u) || s->overflowAllowed != 1)
          std::exit(6);
        void* p = hvMemMalloc(s, 0x1000, 0, "script");
        if (!in_heap(s, p)) std::exit(7);
        // A script loaded there hands its tables' addresses to commands.
        if (!console_memory_holds(addr_to_word(p), 0x1000)) std::exit(12);
        void* spill = hvMemMalloc(s, v, 0, "too big");  // spills into the overflow heap
        if (!in_heap(overflow_heap, spill)) std::exit(8);
        // The allocator's stack holds five blocks: three more fit, the sixth does not.
        for (int i = 0; i < 3; i++)
          if (!ARAlloc(32)) std::exit(9);
        if (ARAlloc(32) != 0) std::exit(10);
        u32 len = 0;
        if (ARFree(&len) == 0 || len != 32) std::exit(11);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
