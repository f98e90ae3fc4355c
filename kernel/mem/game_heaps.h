// game_heaps.h -- the game's heap layout: the named heaps, the fixed-block heaps of each mode
// with their spill strategies, the movie heap, the library's hooks, and the engine's new.
#pragma once

#include <cstddef>

#include "kernel/mem/hvmem.h"

// ---- The named heaps (made once by hvMemHeapInit; null until then) ------------------------
extern _hvMemHeap* permanent_heap;       // "Permanent heap": whole run; the engine's new
extern _hvMemHeap* section_heap;         // "Section heap": carved into section slots
extern _hvMemHeap* HVSOUND_HEAP;         // "hvSound heap": the sound library's heap
extern _hvMemHeap* HVSOUND_TEMP_HEAP;    // size 0: never made, stays null
extern _hvMemHeap* hvfile_heap;          // "hvFile heap": the file library's heap
extern _hvMemHeap* wave_heap;            // "Wave heap": one mode's data; wiped at mode switch
extern _hvMemHeap* movie_heap;           // "MPEG heap": virtual, allocates by movie_strategy
extern _hvMemHeap* section_table_heap;   // 60 fixed blocks of 200 bytes in the permanent heap
extern _hvMemHeap* overflow_heap;        // "OVERFLOW Heap": the rest; where full heaps spill
extern _hvMemHeap* SystemSwappableHeap;  // "SwappableHeap": root heap of the virtual region

// ---- Fixed-block heaps (children of wave_heap, rebuilt at every mode switch) -------------
// Process stack sizes on this host. Host frames are several times larger than the console's, so
// a tiny-stack process owns a small real stack instead of a 512-byte copied slice, and the own
// stack is larger too; the tiny-stack and big-stack heaps use these block sizes.
constexpr u32 RVPROC_TINYSTACK_BYTES = 16384;
constexpr u32 RVPROC_BIGSTACK_BYTES = 65536;
extern _hvMemHeap* rvobj_heap;             // 256-byte objects
extern _hvMemHeap* rvsobj_heap;            // 144-byte sub-objects
extern _hvMemHeap* rvproc_heap;            // 208-byte processes
extern _hvMemHeap* fixed_block_16_heap;    // 64-byte blocks, spills into the 32-word heap
extern _hvMemHeap* fixed_block_32_heap;    // 128-byte blocks, spills into the 64-word heap
extern _hvMemHeap* fixed_block_64_heap;    // 256-byte blocks, spills into the 128-word heap
extern _hvMemHeap* fixed_block_128_heap;   // 512-byte blocks, spills into the 512-word heap
extern _hvMemHeap* fixed_block_512_heap;   // 2048-byte blocks, spills into the 1024-word heap
extern _hvMemHeap* fixed_block_1024_heap;  // 4096-byte blocks, spills into the wave heap
extern _hvMemHeap* tinystack_heap;         // tiny process stacks (RVPROC_TINYSTACK_BYTES)
extern _hvMemHeap* bigstack_heap;          // own process stacks (RVPROC_BIGSTACK_BYTES)
// The adventure mode makes these two itself; they are destroyed with the other fixed heaps.
extern _hvMemHeap* tarvel_objects_heap;
extern _hvMemHeap* tarvel_subobjects_heap;

// Block counts of the fixed-block heaps for the mode being entered, in this order.
struct heap_block_counts {
  u32 objects, subobjects, processes, bigstacks, tinystacks;
  u32 list_nodes;  // size of the weak-list node pool (get_rvptr_count)
  u32 unused0;
  u32 words16, words32, words64, words128, words512, words1024;
  u32 unused1;
};
static_assert(sizeof(heap_block_counts) == 14 * 4);
extern heap_block_counts current_heap_block_counts;

// The jump mode of the last mode switch; it selects the fixed-block counts. 12 (the default
// counts) before the first switch. The fight runtime's mode switch sets it.
extern s32 jump_target_mode;

// The counts for a jump mode: the defaults with the mode's own rows.
heap_block_counts heap_block_counts_for_mode(s32 jump_mode);
// Fills current_heap_block_counts for jump_target_mode, destroys the fixed-block heaps and
// makes them again. Call it after the wave heap has been wiped.
void setup_fixed_block_heaps();
// The list-node count of current_heap_block_counts: 3072, or 6000 in the adventure mode.
int get_rvptr_count();

// ---- Start-up ----------------------------------------------------------------------------
// The heap system's start-up: reports the free memory, makes the system heap over all free
// main memory and the named heaps (hvMemHeapInit), the overflow heap last. Idempotent within a
// process: tests that allocate from the game's heaps simply call it first.
void hvMemUserConfigInitMemSystem();
// The whole start-up in the game's order: auxiliary memory, hvMemUserConfigInitMemSystem, the
// swappable heap, and the fixed-block heaps when they do not exist yet. Idempotent; tests that
// need every game heap (the fixed-block and swappable heaps included) call it first.
void game_heaps_init();
// Makes the named heaps, then the overflow heap from the system heap's largest free block.
void hvMemHeapInit();
// Makes the eleven fixed-block heaps from counts (objects, sub-objects, processes, the 16- to
// 1024-word heaps, tiny stacks, big stacks). A heap that cannot be made stays null.
void hvMemAllocateFixedBlockHeaps(const heap_block_counts* counts);
// Destroys every fixed-block heap that exists (the adventure mode's two included) and sets
// each handle to null.
void hvMemDestroyFixedBlockHeaps();

// ---- Strategies ---------------------------------------------------------------------------
// Each tries its own heap, then (with a warning) the next larger fixed heap once, then the
// wave heap; fixed1024_strategy tries its own heap then the wave heap.
hvMemStrategyFn fixed16_strategy;
hvMemStrategyFn fixed32_strategy;
hvMemStrategyFn fixed64_strategy;
hvMemStrategyFn fixed128_strategy;
hvMemStrategyFn fixed512_strategy;
hvMemStrategyFn fixed1024_strategy;
// The wave, permanent, section and overflow heaps in turn; the block carries the movie heap's
// index.
hvMemStrategyFn movie_strategy;

// Where the library's report texts go. The game discards them (null sink); a debug build or a
// test may install a sink that receives every text passed to hvMemUserConfigPrintf.
typedef void (*hv_mem_print_sink)(const char* text);
void hvMemUserConfigSetPrintSink(hv_mem_print_sink sink);

// ---- Auxiliary memory -------------------------------------------------------------------
extern u32 g_ARAM_HSL_Start, g_ARAM_HSL_Size;  // the sound library's region
extern u32 g_ARAM_VM_Start, g_ARAM_VM_Size;    // the virtual-memory region
extern u32 g_GC_ARAM_MemBlocks[5];             // the auxiliary allocator's block stack

// Splits auxiliary memory: 8 MB for sound, the rest but 0x40000 bytes for virtual memory.
// Runs once; later calls change nothing.
void gc_aram_init();
// Makes SystemSwappableHeap over the virtual-memory region once the region and the heap
// system exist.
void gc_aram_hvmem_heap_setup();
u32 ARAM_HSL_GetBase();  // 0 until gc_aram_init
u32 ARAM_HSL_GetSize();  // 0 until gc_aram_init, then 0x800000

// ---- The engine's operator new --------------------------------------------------------------
// Engine classes derive from hvMemObject to allocate through the heaps; the C++ library's
// global new and delete stay for host libraries. The one-argument new takes 16-byte aligned
// memory from the permanent heap, making the heap system first when none exists; the long form
// names the heap. delete ignores null and frees through _hvMemFree.
struct hvMemObject {
  // noexcept: a failed allocation gives a null object instead of a constructor call.
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t size, _hvMemHeap* heap, hvMemFlags flags, const char* name,
                            const char* file, int line) noexcept;
  static void* operator new[](std::size_t size) noexcept;
  static void* operator new[](std::size_t size, _hvMemHeap* heap, hvMemFlags flags,
                              const char* name, const char* file, int line) noexcept;
  static void operator delete(void* block);
  static void operator delete(void* block, _hvMemHeap*, hvMemFlags, const char*, const char*, int);
  static void operator delete[](void* block);
  static void operator delete[](void* block, _hvMemHeap*, hvMemFlags, const char*, const char*,
                                int);
};
