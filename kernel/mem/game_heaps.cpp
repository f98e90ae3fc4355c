// game_heaps.cpp -- the game's heap layout: start-up, the named and fixed-block heaps, the
// spill and movie strategies, the library's hooks, auxiliary memory and the engine's new.

#include "kernel/mem/game_heaps.h"

#include <atomic>

#include "platform/aram.h"
#include "platform/os.h"

// Start-up carves the system heap into the named heaps, then the movie heap, then an overflow heap
// from the largest block still free, so the order of creation fixes the layout. The wave heap is
// the parent of the fixed-block heaps, which setup_fixed_block_heaps destroys and remakes with
// counts chosen by jump_target_mode. These global handles are the shared state: null means not
// made, start-up tests them to stay repeatable, and the strategies read them at each allocation to
// find where to spill. Auxiliary memory must be split before the swappable heap is placed over it,
// and that heap also needs the heap system.
_hvMemHeap* permanent_heap;
_hvMemHeap* section_heap;
_hvMemHeap* HVSOUND_HEAP;
_hvMemHeap* HVSOUND_TEMP_HEAP;
_hvMemHeap* hvfile_heap;
_hvMemHeap* wave_heap;
_hvMemHeap* movie_heap;
_hvMemHeap* section_table_heap;
_hvMemHeap* overflow_heap;
_hvMemHeap* SystemSwappableHeap;

// The spill strategies read these handles when they run, so a rebuilt heap is picked up without
// registering it anywhere. rvobj_heap also stands for the whole set when game_heaps_init asks
// whether the heaps exist.
_hvMemHeap* rvobj_heap;
_hvMemHeap* rvsobj_heap;
_hvMemHeap* rvproc_heap;
_hvMemHeap* fixed_block_16_heap;
_hvMemHeap* fixed_block_32_heap;
_hvMemHeap* fixed_block_64_heap;
_hvMemHeap* fixed_block_128_heap;
_hvMemHeap* fixed_block_512_heap;
_hvMemHeap* fixed_block_1024_heap;
_hvMemHeap* tinystack_heap;
_hvMemHeap* bigstack_heap;
_hvMemHeap* tarvel_objects_heap;
_hvMemHeap* tarvel_subobjects_heap;

heap_block_counts current_heap_block_counts;
s32 jump_target_mode = 12;

// A size becomes nonzero only once its region is completely set up, so gc_aram_init and the
// swappable-heap step use the sizes as "done" flags.
u32 g_ARAM_HSL_Start, g_ARAM_HSL_Size;
u32 g_ARAM_VM_Start, g_ARAM_VM_Size;
u32 g_GC_ARAM_MemBlocks[5];

namespace {
constexpr u32 kVirtualBase = 0x7e000000;  // where the console maps the virtual-memory range
void* g_vm_host_base;                     // where that range lies on this host

// Atomic so that a sink can be swapped while another thread is printing.
std::atomic<hv_mem_print_sink> g_print_sink{nullptr};

struct NamedHeap {
  _hvMemHeap** handle;
  const char* name;
  // In bytes; 0 skips the heap. The wave heap's entry comes to 3549184 + 1228800 + 2142720 =
  // 6920704 bytes.
  u32 size;
};

// The console's wave heap, grown by what the host's larger process stacks take
// beyond the console's 16 KB own stacks and 512-byte tiny stacks, at the default counts.
constexpr u32 kWaveHeapSize =
    0x362800 + 25 * (RVPROC_BIGSTACK_BYTES - 16384) + 135 * (RVPROC_TINYSTACK_BYTES - 512);

// The named normal heaps, children of the system heap, in the order they are made.
constexpr NamedHeap kNamedHeaps[] = {
    {&permanent_heap, "Permanent heap", 0x562800}, {&section_heap, "Section heap", 0x7da800},
    {&HVSOUND_HEAP, "hvSound heap", 0xa7000},      {&HVSOUND_TEMP_HEAP, "hvSound Temp heap", 0},
    {&hvfile_heap, "hvFile heap", 0x2c800},        {&wave_heap, "Wave heap", kWaveHeapSize},
};

// Starts from the library's defaults, so a heap made here differs from them only in a zero fillB
// and the given strategy.
hvMemHeapParams game_params(hvMemStrategy strategy) {
  hvMemHeapParams p;
  hvMemHeapGetDefaultParams(&p);
  p.fillB = 0;
  p.strategy = strategy;
  return p;
}

// For fixed-block heaps size is 0 and kind_desc carries the block count and block size instead.
// The result is handed back unchecked; hvMemHeapInit tests it, the fixed-block loop does not.
_hvMemHeap* make_heap(_hvMemHeap* parent, s32 kind, u32 size, const void* kind_desc,
                      const char* name, const hvMemHeapParams* params) {
  hvMemHeapDesc d{parent, size, 0, kind, kind_desc, name, 0};
  return hvMemHeapCreate(&d, params);
}

struct FixedHeap {
  _hvMemHeap** handle;
  const char* name;
  // In bytes, while the heap names count 4-byte words: the 16-word heap has 64-byte blocks.
  u32 block_size;
  // A pointer to member, so one constant table serves whichever set of counts is passed in.
  u32 heap_block_counts::*count;
  u32 size_word;
  hvMemStrategyFn* strategy;
};

// The fixed-block heaps, in the order they are made.
const FixedHeap kFixedHeaps[] = {
    {&rvobj_heap, "RVOBJ fixed block heap", 256, &heap_block_counts::objects, 8, nullptr},
    {&rvsobj_heap, "RVSOBJ fixed block heap", 144, &heap_block_counts::subobjects, 8, nullptr},
    {&rvproc_heap, "RVPROC fixed block heap", 208, &heap_block_counts::processes, 0, nullptr},
    {&fixed_block_16_heap, "fixed block 16 heap", 64, &heap_block_counts::words16, 8,
     fixed16_strategy},
    {&fixed_block_32_heap, "fixed block 32 heap", 128, &heap_block_counts::words32, 8,
     fixed32_strategy},
    {&fixed_block_64_heap, "fixed block 64 heap", 256, &heap_block_counts::words64, 8,
     fixed64_strategy},
    {&fixed_block_128_heap, "fixed block 128 heap", 512, &heap_block_counts::words128, 8,
     fixed128_strategy},
    {&fixed_block_512_heap, "fixed block 512 heap", 2048, &heap_block_counts::words512, 8,
     fixed512_strategy},
    {&fixed_block_1024_heap, "fixed block 1024 heap", 4096, &heap_block_counts::words1024, 8,
     fixed1024_strategy},
    {&tinystack_heap, "TINYSTACK fixed block heap", RVPROC_TINYSTACK_BYTES,
     &heap_block_counts::tinystacks, 0, nullptr},
    {&bigstack_heap, "BIGSTACK fixed block heap", RVPROC_BIGSTACK_BYTES,
     &heap_block_counts::bigstacks, 0, nullptr},
};

// Own heap, then the next larger fixed heap once (with the warning), then the wave heap.
void* spill(u32 size, _hvMemHeap* heap, hvMemFlags flags, hvMemAllocRequest* req, _hvMemHeap* next,
            const char* warning) {
  // The library callback tries one heap without running that heap's own strategy, so spilling does
  // not cascade: a request to a full 16-word heap tries the 32-word heap and then the wave heap,
  // and skips the 64-word heap even if it has room.
  void* p = hvMemHeapStrategyCallback(size, heap, flags, req);
  if (p) return p;
  // Null for the 1024-word heap, which has no larger neighbour, and also while the neighbour has
  // not been made; both go straight to the wave heap.
  if (next) {
    // Printed before the attempt, so the warning appears even when the larger heap turns out to be
    // full too.
    MEMPRINT("%s", warning);
    p = hvMemHeapStrategyCallback(size, next, flags, req);
    if (p) return p;
  }
  // The last resort; a null from here is the strategy's answer.
  return hvMemHeapStrategyCallback(size, wave_heap, flags, req);
}

// Passing null to a %s conversion is undefined, so a missing string is replaced by a visible word.
const char* text(const char* s) { return s ? s : "(null)"; }
// A report may name a heap that is already destroyed (an allocation asked of a dead heap): its
// record lies in a free block then, so the name is read through the library, which knows.
const char* heap_name(_hvMemHeap* heap) {
  hvMemHeapInfo info;
  return hvMemHeapGetInfo(heap, &info) ? text(info.name) : "(none)";
}
}  // namespace

// ---- Block counts ---------------------------------------------------------------------------
heap_block_counts heap_block_counts_for_mode(s32 mode) {
  // Values follow the field order of heap_block_counts: 25 big stacks, 135 tiny stacks, 3072 list
  // nodes, then from 256 blocks of 16 words down to 24 of 1024. No case below changes the stack
  // counts; kWaveHeapSize has the same 25 and 135 written into it, so change both together.
  heap_block_counts c{100, 600, 160, 25, 135, 3072, 0, 256, 256, 256, 128, 128, 24, 0};
  // Each case overrides only the fields it names. A mode without a case, such as the initial 12,
  // keeps the defaults.
  switch (mode) {
    case 1:
    case 6:
    case 11:
      c.objects = 16;
      c.subobjects = 16;
      c.words16 = 600;
      c.words32 = 800;
      c.words64 = 500;
      c.words128 = 128;
      c.words1024 = 32;
      break;
    case 8:
      c.objects = 16;
      c.subobjects = 16;
      c.words16 = 200;
      c.words32 = 400;
      c.words64 = 500;
      c.words128 = 128;
      c.words1024 = 32;
      break;
    case 2:
      c.words64 = 276;
      c.words512 = 175;
      break;
    case 3:
      c.words16 = 200;
      c.words32 = 100;
      c.words64 = 150;
      c.words128 = 128;
      c.words512 = 220;
      // With a single 4096-byte block here, 512-word requests that overflow their 220 blocks soon
      // reach the wave heap.
      c.words1024 = 1;
      break;
    // The blocks of this mode take 1169408 bytes without the stacks and 5019648 with them, before
    // any heap overhead. That leaves at most 1901056 bytes of the wave heap for spills and other
    // data, a sum to redo when raising a count.
    case 4:
      c.list_nodes = 6000;
      c.objects = 350;
      c.subobjects = 720;
      c.words16 = 512;
      c.words32 = 490;
      c.words64 = 1150;
      c.words128 = 200;
      c.words512 = 210;
      c.words1024 = 5;
      break;
    default: break;
  }
  return c;
}

void setup_fixed_block_heaps() {
  current_heap_block_counts = heap_block_counts_for_mode(jump_target_mode);
  // Must come before the allocation, which writes new handles over the old ones without looking at
  // them.
  hvMemDestroyFixedBlockHeaps();
  hvMemAllocateFixedBlockHeaps(&current_heap_block_counts);
}

// Reads the stored counts, not the mode, so it gives 0 until setup_fixed_block_heaps has first run
// and does not follow a change of jump_target_mode until the next run.
int get_rvptr_count() { return static_cast<int>(current_heap_block_counts.list_nodes); }

// ---- Start-up ---------------------------------------------------------------------------------
void hvMemUserConfigInitMemSystem() {
  if (permanent_heap) return;  // already made in this process
  // A system heap that already exists is kept, and only the game's heaps are added to it.
  if (!hvMemSystemIsCreated()) {
    u32 size = hvMemSystemGetAvailSize();
    os_host_note("Free memory size: %0.2f mb\n", size / 1048576.0);
    if (!hvMemSystemCreateSystemHeap(nullptr, size, nullptr))
      OSPanic(__FILE__, __LINE__, "the system heap cannot be made over %u bytes", size);
  }
  hvMemHeapInit();
}

void hvMemHeapInit() {
  if (permanent_heap) return;
  _hvMemHeap* system = hvMemSystemGetHeap(HV_SYSTEM_HEAP_SLOT);
  // A null strategy: the named heaps and the overflow heap share these parameters.
  hvMemHeapParams params = game_params(nullptr);
  for (const NamedHeap& h : kNamedHeaps) {
    if (h.size == 0) continue;  // a heap of size 0 is not made
    *h.handle = make_heap(system, HV_HEAP_NORMAL, h.size, nullptr, h.name, &params);
    // Failure stops the program, so the steps below can use the permanent heap without testing it.
    if (!*h.handle) OSPanic(__FILE__, __LINE__, "no room for the %s (%u bytes)", h.name, h.size);
  }
  // The one-argument engine new looks its heap up in this slot.
  hvMemSystemSetHeap(HV_NEW_DEFAULT_HEAP_SLOT, permanent_heap);

  hvMemHeapParams movie = game_params(movie_strategy);
  // Its blocks come from other heaps through movie_strategy, so the size asked for is just what
  // the library needs for a virtual heap.
  movie_heap = make_heap(system, HV_HEAP_VIRTUAL, hvMemVirtualHeapGetHeapSize(), nullptr,
                         "MPEG heap", &movie);

  hvMemHeapParams permanent;
  // Reads the parent's parameters back, so the section table is made with the same settings as the
  // permanent heap.
  hvMemHeapGetParams(permanent_heap, &permanent);
  // 60 blocks of 200 bytes, 12000 bytes of payload.
  hvMemFixedBlockDesc table{HV_HEAP_FIXED, 60, 200, 0, HV_MEM_ALIGN_16};
  section_table_heap = make_heap(permanent_heap, HV_HEAP_FIXED, 0, &table,
                                 "SECTION TABLE fixed block heap", &permanent);

  u32 largest = 0, count = 0;
  // Measured after the other children of the system heap are made, because the overflow heap takes
  // this whole block. A heap added below this point would find only smaller leftover fragments.
  hvMemHeapGetMaxFreeBlock(system, &largest, &count);
  MEMPRINT("==>> allocated OVERFLOW_HEAP size: %6.2f K\n", largest / 1024.0);
  os_host_note("==>> allocated OVERFLOW_HEAP size: %6.2f K\n", largest / 1024.0);
  overflow_heap = make_heap(system, HV_HEAP_NORMAL_ALT, largest, nullptr, "OVERFLOW Heap", &params);
  if (!movie_heap || !section_table_heap || !overflow_heap)
    OSPanic(__FILE__, __LINE__, "the game's heaps cannot be made in %u bytes", largest);
  // movie_strategy finds the overflow heap through this slot, not through the global handle.
  hvMemSystemSetHeap(HV_OVERFLOW_HEAP_SLOT, overflow_heap);
}

void game_heaps_init() {
  gc_aram_init();
  hvMemUserConfigInitMemSystem();
  gc_aram_hvmem_heap_setup();
  // The test keeps a second call from destroying fixed-block heaps that hold live objects.
  if (!rvobj_heap) setup_fixed_block_heaps();
}

void hvMemAllocateFixedBlockHeaps(const heap_block_counts* counts) {
  for (const FixedHeap& f : kFixedHeaps) {
    // counts->*f.count picks this heap's field: with the default counts the 16-word row gives 256
    // blocks of 64 bytes, 16384 bytes of payload.
    hvMemFixedBlockDesc d{HV_HEAP_FIXED, counts->*f.count, f.block_size, f.size_word,
                          HV_MEM_ALIGN_16};
    hvMemHeapParams params = game_params(f.strategy);
    *f.handle = make_heap(wave_heap, HV_HEAP_FIXED, 0, &d, f.name, &params);
  }
}

// The list is written out rather than taken from kFixedHeaps because it also holds the two tarvel
// heaps, which hvMemAllocateFixedBlockHeaps does not remake.
void hvMemDestroyFixedBlockHeaps() {
  _hvMemHeap** handles[] = {
      &rvobj_heap,           &rvsobj_heap,         &tarvel_objects_heap,  &tarvel_subobjects_heap,
      &rvproc_heap,          &bigstack_heap,       &tinystack_heap,       &fixed_block_16_heap,
      &fixed_block_32_heap,  &fixed_block_64_heap, &fixed_block_128_heap, &fixed_block_512_heap,
      &fixed_block_1024_heap};
  for (_hvMemHeap** h : handles) {
    // Skipping null handles and clearing each one afterwards makes a repeated call harmless, and
    // lets spill see that a neighbour is gone.
    if (*h) hvMemHeapDestroy(*h);
    *h = nullptr;
  }
}

// ---- Strategies -----------------------------------------------------------------------------
void* fixed16_strategy(u32 size, _hvMemHeap* heap, hvMemFlags flags, hvMemAllocRequest* req) {
  return spill(size, heap, flags, req, fixed_block_32_heap,
               "overflowing 16 word fixed block heap into 32 word heap\n");
}
void* fixed32_strategy(u32 size, _hvMemHeap* heap, hvMemFlags flags, hvMemAllocRequest* req) {
  return spill(size, heap, flags, req, fixed_block_64_heap,
               "overflowing 32 word fixed block heap into 64 word heap\n");
}
void* fixed64_strategy(u32 size, _hvMemHeap* heap, hvMemFlags flags, hvMemAllocRequest* req) {
  return spill(size, heap, flags, req, fixed_block_128_heap,
               "overflowing 64 word fixed block heap into 128 word heap\n");
}
// The step here is four times the block size, so a spilled 512-byte request occupies a 2048-byte
// block.
void* fixed128_strategy(u32 size, _hvMemHeap* heap, hvMemFlags flags, hvMemAllocRequest* req) {
  return spill(size, heap, flags, req, fixed_block_512_heap,
               "overflowing 128 word fixed block heap into 512 word heap\n");
}
void* fixed512_strategy(u32 size, _hvMemHeap* heap, hvMemFlags flags, hvMemAllocRequest* req) {
  return spill(size, heap, flags, req, fixed_block_1024_heap,
               "overflowing 512 word fixed block heap into 1024 word heap\n");
}
void* fixed1024_strategy(u32 size, _hvMemHeap* heap, hvMemFlags flags, hvMemAllocRequest* req) {
  // With no next heap the warning is not printed, so it can be null.
  return spill(size, heap, flags, req, nullptr, nullptr);
}

void* movie_strategy(u32 size, _hvMemHeap*, hvMemFlags flags, hvMemAllocRequest* req) {
  // Built on each call so that it holds the current handles; the first heap that can serve the
  // request wins.
  _hvMemHeap* order[] = {wave_heap, permanent_heap, section_heap,
                         hvMemSystemGetHeap(HV_OVERFLOW_HEAP_SLOT)};
  for (_hvMemHeap* h : order)
    if (void* p = hvMemHeapStrategyCallback(size, h, flags, req)) return p;
  // Reached when the four heaps have failed; dumps heap state for diagnosis before reporting
  // failure.
  memDebugHeap(wave_heap);
  memDebugHeap(permanent_heap);
  memDebugHeap(hvMemSystemGetHeap(HV_OVERFLOW_HEAP_SLOT));
  return nullptr;
}

// ---- The library's hooks ------------------------------------------------------------------
void hvMemUserConfigAttemptingOverflowHeapCallback(hvMemReport* r) {
  MEMPRINT(">> OVERFLOW_HEAP: size: %f K origin heap: %s, dest heap: %s, file: %s L: %d\n",
           r->size / 1024.0, heap_name(r->originHeap), heap_name(r->secondHeap), text(r->file),
           r->line);
}

void hvMemUserConfigOutofMemoryCallback(hvMemReport* r) {
  MEMPRINT(">> Out of RAM \n");
  MEMPRINT("      FAILURE:  cannot allocate: %f K  from heap: %s\n", r->size / 1024.0,
           heap_name(r->secondHeap));
}

int hvMemUserConfigAssert(const char*, const char*, int) { return 1; }

void hvMemUserConfigPrintf(const char* s) {
  // Loaded once into a local, so the pointer tested is the pointer called even if the sink is
  // replaced in between. The acquire pairs with the release in the setter, making whatever was
  // prepared before installing the sink visible here.
  if (hv_mem_print_sink sink = g_print_sink.load(std::memory_order_acquire)) sink(s);
}

void hvMemUserConfigSetPrintSink(hv_mem_print_sink sink) {
  g_print_sink.store(sink, std::memory_order_release);
}

// ---- Auxiliary memory -----------------------------------------------------------------------
void gc_aram_init() {
  // The auxiliary allocator records its blocks in this five-entry array, which must therefore
  // outlive the call.
  ARInit(g_GC_ARAM_MemBlocks, 5);
  // Taken before the sound region is allocated, which is why that region is subtracted again
  // below.
  u32 avail = ARGetSize() - ARGetBaseAddress();
  if (!g_ARAM_HSL_Size) {
    u32 start = ARAlloc(0x800000);
    if (start) {
      g_ARAM_HSL_Start = start;
      g_ARAM_HSL_Size = 0x800000;
    }
  }
  // The strict comparison keeps the unsigned subtraction from wrapping or giving 0. With avail at
  // 0xFFC000, size becomes 0x7BC000.
  if (!g_ARAM_VM_Size && avail > 0x840000) {
    u32 size = avail - 0x840000;  // the sound region and 0x40000 bytes left free
    u32 start = ARAlloc(size);
    if (start && VMInit(0x100000, start, size)) {
      g_vm_host_base = VMAlloc(kVirtualBase, size);
      // Start and size are published only after allocation, VMInit and VMAlloc have succeeded, so
      // a nonzero g_ARAM_VM_Size guarantees a usable g_vm_host_base.
      if (g_vm_host_base) {
        g_ARAM_VM_Start = start;
        g_ARAM_VM_Size = size;
      }
    }
  }
}

void gc_aram_hvmem_heap_setup() {
  // Returns quietly when a prerequisite is absent, so it can be called again once the region and
  // the heap system exist.
  if (!g_ARAM_VM_Size || SystemSwappableHeap || !hvMemSystemIsCreated()) return;
  SystemSwappableHeap =
      hvMemExtSystemHeapCreate(0, g_vm_host_base, g_ARAM_VM_Size, "SwappableHeap");
}

u32 ARAM_HSL_GetBase() { return g_ARAM_HSL_Start; }
u32 ARAM_HSL_GetSize() { return g_ARAM_HSL_Size; }

// ---- The engine's operator new ------------------------------------------------------------------
namespace {
void* engine_new(std::size_t size) noexcept {
  // An engine object created before start-up brings up the main-memory heaps here, but not the
  // fixed-block or swappable ones.
  if (!hvMemSystemIsCreated() || !permanent_heap) hvMemUserConfigInitMemSystem();
  // Guards the narrowing to 32 bits: a 64-bit size of 0x100000010 would otherwise become 16. The
  // limit is itself a multiple of 16, so rounding an accepted size up to 16 cannot wrap.
  if (size > 0xFFFFFFF0u) return nullptr;
  return _hvMemMalloc(hvMemSystemGetHeap(HV_NEW_DEFAULT_HEAP_SLOT), static_cast<u32>(size),
                      HV_MEM_ALIGN_16, nullptr, nullptr, 0);
}
// Does not start the heap system; the caller supplies a heap that already exists.
void* engine_new(std::size_t size, _hvMemHeap* heap, hvMemFlags flags, const char* name,
                 const char* file, int line) noexcept {
  if (size > 0xFFFFFFF0u) return nullptr;
  return _hvMemMalloc(heap, static_cast<u32>(size), flags, name, file, line);
}
}  // namespace

void* hvMemObject::operator new(std::size_t size) noexcept { return engine_new(size); }
void* hvMemObject::operator new[](std::size_t size) noexcept { return engine_new(size); }
void* hvMemObject::operator new(std::size_t size, _hvMemHeap* heap, hvMemFlags flags,
                                const char* name, const char* file, int line) noexcept {
  return engine_new(size, heap, flags, name, file, line);
}
void* hvMemObject::operator new[](std::size_t size, _hvMemHeap* heap, hvMemFlags flags,
                                  const char* name, const char* file, int line) noexcept {
  return engine_new(size, heap, flags, name, file, line);
}
// Freeing needs only the block, so the same delete serves objects from either form of new.
void hvMemObject::operator delete(void* block) { _hvMemFree(block); }
void hvMemObject::operator delete[](void* block) { _hvMemFree(block); }
// C++ calls this form itself when a constructor throws after the matching long new, so its
// parameter types must stay in step with that new. The extra arguments are not needed to free.
void hvMemObject::operator delete(void* block, _hvMemHeap*, hvMemFlags, const char*, const char*,
                                  int) {
  _hvMemFree(block);
}
void hvMemObject::operator delete[](void* block, _hvMemHeap*, hvMemFlags, const char*, const char*,
                                    int) {
  _hvMemFree(block);
}
