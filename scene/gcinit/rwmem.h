// rwmem.h -- the renderer kit's hooks that the game installs when the renderer starts: every
// allocation of the kit goes to the permanent heap, 16-byte aligned, through the heap library,
// and the kit's own file interface is switched off so that every file goes through the bundles.
#pragma once

#include "renderkit/rwcore.h"

// The memory-function record handed to RwEngineInit (allocate, free, reallocate,
// clear-allocate); filled once by setup_memory_functions.
extern RwMemoryFunctions mem_funcs;

// Stores the four hooks below into mem_funcs in that order and returns its address.
RwMemoryFunctions* setup_memory_functions();

// The hooks: 16-byte aligned blocks of the permanent heap, no label. Null when the heap (and
// its overflow heap) cannot serve the request, or when the game heaps do not exist yet.
void* _rwConsoleHeapAlloc(u32 size);
void _rwConsoleHeapFree(void* block);                // null is ignored
void* _rwConsoleHeapRealloc(void* block, u32 size);  // null allocates; size 0 frees
void* _rwConsoleHeapCalloc(u32 count, u32 size);     // cleared

// Fills every entry of the renderer's file interface with a function that does nothing and
// answers 0, so the renderer never opens a file itself. The kernel's disable_default_filesystem
// calls it once the start-up has installed it in the kernel's services.
void renderer_file_interface_off();
