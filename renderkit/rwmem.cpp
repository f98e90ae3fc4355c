// rwmem.cpp -- the renderer kit's memory hooks on the permanent heap.

#include "renderkit/rwmem.h"

#include "kernel/game_heaps.h"
#include "renderkit/rw_local.h"

namespace {
// Alignment class 3: 16 bytes.
constexpr hvMemFlags RW_HEAP_FLAGS = 3;
}  // namespace

// Serves the renderer library's memory requests from the permanent heap: setup_memory_functions
// fills one shared table with four hooks that pass the sizes on to the heap. Until that heap
// exists the allocating hooks answer null, while the free hook hands its block on without looking.
RwMemoryFunctions mem_funcs;

void* _rwDolphinHeapAlloc(u32 size) {
  if (!permanent_heap) return nullptr;
  return _hvMemMalloc(permanent_heap, size, RW_HEAP_FLAGS, nullptr, nullptr, 0);
}

void _rwDolphinHeapFree(void* block) { _hvMemFree(block); }

void* _rwDolphinHeapRealloc(void* block, u32 size) {
  if (!permanent_heap) return nullptr;
  return _hvMemRealloc(block, permanent_heap, size, RW_HEAP_FLAGS, nullptr, nullptr, 0);
}

void* _rwDolphinHeapCalloc(u32 count, u32 size) {
  if (!permanent_heap) return nullptr;
  return _hvMemCalloc(permanent_heap, count, size, RW_HEAP_FLAGS, nullptr, nullptr, 0);
}

RwMemoryFunctions* setup_memory_functions() {
  mem_funcs.rwmalloc = _rwDolphinHeapAlloc;
  mem_funcs.rwfree = _rwDolphinHeapFree;
  mem_funcs.rwrealloc = _rwDolphinHeapRealloc;
  mem_funcs.rwcalloc = _rwDolphinHeapCalloc;
  return &mem_funcs;
}

// Fills the shared table again on each call, so a hook replaced in it is reset.
const RwMemoryFunctions* rw_default_memory_functions() { return setup_memory_functions(); }
