// rv_mem.h -- general blocks on the wave heap, delayed frees counted in frames, and the
// kernel's start-up and reset (the wave heap wiped, the node pool rebuilt, the standing
// processes restarted).
#pragma once

#include "kernel/proc/rv_struct.h"

// Non-owning nodes whose target is a raw block and whose stamp counts the frames still to wait.
extern rvlist delayed_free_list;

// A block from the wave heap (16-byte aligned, not cleared), or null.
void* get_mem(u32 size);
// Frees a block at once, to whichever heap holds it; null is ignored.
void free_mem(void* block);
// Frees the block at the frames-th call of do_delayed_mem_frees from now (0 or 1: the next
// call). Never frees at once: with no free list node the block waits on a fallback list.
void free_mem_delayed(void* block, s32 frames);
// Counts every queued block down by one frame and frees those that are due; the main loop
// calls it at the top of every frame.
void do_delayed_mem_frees();
// Frees every queued block now (before the wave heap is wiped).
void purge_delayed_mem_frees();
// Number of blocks queued for a delayed free.
u32 delayed_mem_free_count();

// Wipes the wave heap and rebuilds the node pool with get_rvptr_count() nodes; every list kept
// in wave memory is forgotten.
void reset_wave_mem();
// The kernel's part of the clean-up between modes.
void rv_system_reset();
// The kernel's start-up, called once by main.
void rv_system_init();
