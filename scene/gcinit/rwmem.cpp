// rwmem.cpp -- the renderer kit's memory hooks on the permanent heap, and its file interface
// switched off.

#include "scene/gcinit/rwmem.h"

#include "kernel/mem/game_heaps.h"

namespace {
// Alignment class 3: 16 bytes.
constexpr hvMemFlags RW_HEAP_FLAGS = 3;
}  // namespace

RwMemoryFunctions mem_funcs;

void* _rwConsoleHeapAlloc(u32 size) {
  // With no heap the kit gets the same null as from a full one, and the heap library is never
  // handed a null heap.
  if (!permanent_heap) return nullptr;
  return _hvMemMalloc(permanent_heap, size, RW_HEAP_FLAGS, nullptr, nullptr, 0);
}

void _rwConsoleHeapFree(void* block) { _hvMemFree(block); }

void* _rwConsoleHeapRealloc(void* block, u32 size) {
  // The old block is left untouched here and still belongs to the caller, even for size 0.
  if (!permanent_heap) return nullptr;
  return _hvMemRealloc(block, permanent_heap, size, RW_HEAP_FLAGS, nullptr, nullptr, 0);
}

void* _rwConsoleHeapCalloc(u32 count, u32 size) {
  if (!permanent_heap) return nullptr;
  return _hvMemCalloc(permanent_heap, count, size, RW_HEAP_FLAGS, nullptr, nullptr, 0);
}

// The record is a global, so the returned address stays valid for the run and must not be freed; a
// second call stores the same four pointers.
RwMemoryFunctions* setup_memory_functions() {
  mem_funcs.rwmalloc = _rwConsoleHeapAlloc;
  mem_funcs.rwfree = _rwConsoleHeapFree;
  mem_funcs.rwrealloc = _rwConsoleHeapRealloc;
  mem_funcs.rwcalloc = _rwConsoleHeapCalloc;
  return &mem_funcs;
}

namespace {
// What every entry of the renderer's file interface does once switched off: nothing.
void* renderkit_fs_not_implemented_open(const char*, const char*) { return nullptr; }
s32 renderkit_fs_not_implemented(void*) { return 0; }
u32 renderkit_fs_not_implemented_read(void*, u32, u32, void*) { return 0; }
u32 renderkit_fs_not_implemented_write(const void*, u32, u32, void*) { return 0; }
s32 renderkit_fs_not_implemented_seek(void*, s32, s32) { return 0; }
}  // namespace

// Overwrites the record that the renderer itself reads, so later calls through it land in the
// stubs. Open answers null, so no caller gets a file handle; close, tell and flush share one stub
// because their signatures match.
void renderer_file_interface_off() {
  RwFileFunctions* f = RwOsGetFileInterface();
  f->rwfopen = renderkit_fs_not_implemented_open;
  f->rwfclose = renderkit_fs_not_implemented;
  f->rwfread = renderkit_fs_not_implemented_read;
  f->rwfwrite = renderkit_fs_not_implemented_write;
  f->rwfseek = renderkit_fs_not_implemented_seek;
  f->rwftell = renderkit_fs_not_implemented;
  f->rwfflush = renderkit_fs_not_implemented;
}
