// extheap_local.h -- the external heap: best-fit allocation of auxiliary memory (which the
// processor cannot address) with all bookkeeping in main memory, indexed by two red-black
// trees (every block by address; free blocks by size, then address).
#pragma once

#include "platform/types.h"

// ---- Red-black tree ------------------------------------------------------------------------
constexpr u32 RBT_RED = 0;
constexpr u32 RBT_BLACK = 1;

struct RBNode {
  RBNode* parent;
  RBNode* left;
  RBNode* right;
  u32 colour;
};

// Comparisons answer -1, 0 or 1: node against node, and key against node.
typedef int (*RBTNodeCompare)(const RBNode* a, const RBNode* b);
typedef int (*RBTKeyCompare)(const void* key, const RBNode* node);

struct RBTree {
  RBNode* root;
  RBTNodeCompare compareNodes;
  RBTKeyCompare compareKey;
};

void RBT_Init(RBTree* tree, RBTNodeCompare compareNodes, RBTKeyCompare compareKey);
// Inserts a node that is in no tree; a node comparing equal to one in the tree goes left of it.
void RBT_InsertNode(RBTree* tree, RBNode* node);
void RBT_RemoveNode(RBTree* tree, RBNode* node);
// In-order successor and predecessor, or null.
RBNode* RBN_GetNextNode(RBNode* node);
RBNode* RBN_GetPreviousNode(RBNode* node);
// The first node met on the way down that compares equal to the key, or null.
RBNode* RBTK_FindQuickNodeEqualToKey(const RBTree* tree, const void* key);
// The nearest node below the key and the nearest at or above it (either may be null).
void RBTK_GetPrevNextToKey(const RBTree* tree, const void* key, RBNode** below, RBNode** atOrAbove);

// ---- External heap -------------------------------------------------------------------------
struct ExternalHeapBlock {
  RBNode bySize;  // in the by-size tree while free; links the spare list while unused
  u8 free;
  RBNode byAddress;  // in the by-address tree while it describes a block
  u32 address;
  u32 size;
};

typedef void* (*ExternalHeapAllocFn)(u32 size);
typedef void (*ExternalHeapFreeFn)(void* block);
typedef void (*ExternalHeapMutexFn)(void* mutex);

struct ExternalHeap {
  u32 start, size;
  u32 alignShift;
  u32 descriptorCount;
  void* mutex;  // handed to the installed enter and leave routines; null for none
  u32 allocCount, freeCount;
  u32 freeBytes, usedBytes, peakUsedBytes;
  RBTree byAddress;
  RBTree bySize;
  ExternalHeapBlock* spare;  // descriptors describing no block
  ExternalHeapBlock* descriptors;
};

constexpr u32 EXTERNAL_HEAP_MIN_DESCRIPTORS = 4;

// Where heap records come from (default: nothing can be allocated).
void ExternalHeap_SetSysMemRoutines(ExternalHeapAllocFn alloc, ExternalHeapFreeFn free);
// What enters and leaves a heap's mutex (default: ExternalHeap_MutexNullFunc).
void ExternalHeap_SetSysMutexRoutines(ExternalHeapMutexFn enter, ExternalHeapMutexFn leave);
void ExternalHeap_MutexNullFunc(void* mutex);

// A heap over [start, start + size) with one free block, at least 4 descriptors; null when its
// records cannot be allocated or the range is empty.
ExternalHeap* ExternalHeap_Create(u32 start, u32 size, u32 alignShift, u32 descriptorCount);
// Returns the heap's records (its blocks are forgotten).
void ExternalHeap_Destroy(ExternalHeap* heap);
void ExternalHeap_SetMutex(ExternalHeap* heap, void* mutex);
// ExternalHeap_AlignAlloc with the heap's alignment; size 0 gives 0.
u32 ExternalHeap_Alloc(ExternalHeap* heap, u32 size);
// The smallest free block that holds size bytes rounded up to 2^alignShift at an aligned start
// (the lower address among equal sizes); its address, or 0 when none fits or no descriptor is
// left to split it.
u32 ExternalHeap_AlignAlloc(ExternalHeap* heap, u32 size, u32 alignShift);
// Frees the used block that starts at address and merges it with free neighbours; any other
// address is ignored.
void ExternalHeap_Free(ExternalHeap* heap, u32 address);
