// extheap.cpp -- best-fit allocation of auxiliary memory with address order as the tie-break,
// alignment gaps kept as free blocks, and coalescing frees; logarithmic in the block count.

#include "audio/hsl/extheap_local.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Hands out aligned address ranges without touching the memory behind them. The blocks cover the
// heap's range without holes: all are in the address tree, the free ones also in the size tree,
// and unused descriptors wait on the spare list. Allocating walks up the size tree and cuts a
// block into gap, result and rest; freeing merges with free neighbours, so two free blocks never
// stay side by side. Both run under the heap's mutex. The memory routines must be installed before
// a heap is created.
ExternalHeapAllocFn g_alloc;
ExternalHeapFreeFn g_free;
ExternalHeapMutexFn g_enter = ExternalHeap_MutexNullFunc;
ExternalHeapMutexFn g_leave = ExternalHeap_MutexNullFunc;

// Steps back from the embedded node to its block. It is right only for a bySize node, as byAddress
// lies at another offset.
ExternalHeapBlock* of_size_node(RBNode* n) {
  return reinterpret_cast<ExternalHeapBlock*>(reinterpret_cast<u8*>(n) -
                                              offsetof(ExternalHeapBlock, bySize));
}
ExternalHeapBlock* of_address_node(RBNode* n) {
  return reinterpret_cast<ExternalHeapBlock*>(reinterpret_cast<u8*>(n) -
                                              offsetof(ExternalHeapBlock, byAddress));
}
const ExternalHeapBlock* of_size_node(const RBNode* n) {
  return of_size_node(const_cast<RBNode*>(n));
}
const ExternalHeapBlock* of_address_node(const RBNode* n) {
  return of_address_node(const_cast<RBNode*>(n));
}

// Compares instead of subtracting, because a u32 difference such as 0 - 0xFFFFFFFF wraps to 1.
int cmp(u32 a, u32 b) { return a < b ? -1 : a > b ? 1 : 0; }

struct SizeKey {
  u32 size, address;
};

// The address breaks ties, so no two free blocks compare equal and the lower one comes first among
// equal sizes.
int size_nodes(const RBNode* a, const RBNode* b) {
  const ExternalHeapBlock* x = of_size_node(a);
  const ExternalHeapBlock* y = of_size_node(b);
  const int c = cmp(x->size, y->size);
  return c ? c : cmp(x->address, y->address);
}
int size_key(const void* key, const RBNode* n) {
  const SizeKey* k = static_cast<const SizeKey*>(key);
  const ExternalHeapBlock* b = of_size_node(n);
  const int c = cmp(k->size, b->size);
  return c ? c : cmp(k->address, b->address);
}
int address_nodes(const RBNode* a, const RBNode* b) {
  return cmp(of_address_node(a)->address, of_address_node(b)->address);
}
int address_key(const void* key, const RBNode* n) {
  return cmp(*static_cast<const u32*>(key), of_address_node(n)->address);
}

ExternalHeapBlock* take_spare(ExternalHeap* h) {
  ExternalHeapBlock* d = h->spare;
  if (d) {
    h->spare = d->bySize.right ? of_size_node(d->bySize.right) : nullptr;
    std::memset(d, 0, sizeof *d);
  }
  return d;
}

// The descriptor must already be out of both trees, since zeroing it wipes its links.
void give_spare(ExternalHeap* h, ExternalHeapBlock* d) {
  std::memset(d, 0, sizeof *d);
  d->bySize.right = h->spare ? &h->spare->bySize : nullptr;
  h->spare = d;
}

struct HeapLock {
  explicit HeapLock(ExternalHeap* h) : h(h) { g_enter(h->mutex); }
  ~HeapLock() { g_leave(h->mutex); }
  ExternalHeap* h;
};

}  // namespace

void ExternalHeap_SetSysMemRoutines(ExternalHeapAllocFn alloc, ExternalHeapFreeFn free) {
  g_alloc = alloc;
  g_free = free;
}

void ExternalHeap_SetSysMutexRoutines(ExternalHeapMutexFn enter, ExternalHeapMutexFn leave) {
  g_enter = enter ? enter : ExternalHeap_MutexNullFunc;
  g_leave = leave ? leave : ExternalHeap_MutexNullFunc;
}

void ExternalHeap_MutexNullFunc(void*) {}

ExternalHeap* ExternalHeap_Create(u32 start, u32 size, u32 alignShift, u32 descriptorCount) {
  if (!g_alloc || size == 0) return nullptr;
  descriptorCount = std::max(descriptorCount, EXTERNAL_HEAP_MIN_DESCRIPTORS);
  ExternalHeap* h = static_cast<ExternalHeap*>(g_alloc(sizeof(ExternalHeap)));
  if (!h) return nullptr;
  std::memset(h, 0, sizeof *h);
  h->descriptors =
      static_cast<ExternalHeapBlock*>(g_alloc(descriptorCount * sizeof(ExternalHeapBlock)));
  if (!h->descriptors) {
    g_free(h);
    return nullptr;
  }
  h->start = start;
  h->size = size;
  h->alignShift = std::min(alignShift, 24u);
  h->descriptorCount = descriptorCount;
  h->freeBytes = size;
  RBT_Init(&h->byAddress, address_nodes, address_key);
  RBT_Init(&h->bySize, size_nodes, size_key);
  for (u32 i = descriptorCount; i-- > 0;) give_spare(h, &h->descriptors[i]);
  ExternalHeapBlock* all = take_spare(h);
  all->address = start;
  all->size = size;
  all->free = 1;
  RBT_InsertNode(&h->byAddress, &all->byAddress);
  RBT_InsertNode(&h->bySize, &all->bySize);
  return h;
}

void ExternalHeap_Destroy(ExternalHeap* heap) {
  if (!heap) return;
  g_free(heap->descriptors);
  g_free(heap);
}

void ExternalHeap_SetMutex(ExternalHeap* heap, void* mutex) {
  if (heap) heap->mutex = mutex;
}

u32 ExternalHeap_Alloc(ExternalHeap* heap, u32 size) {
  return heap ? ExternalHeap_AlignAlloc(heap, size, heap->alignShift) : 0;
}

u32 ExternalHeap_AlignAlloc(ExternalHeap* h, u32 size, u32 alignShift) {
  if (!h || size < 1) return 0;
  const u64 align = u64(1) << std::min(alignShift, 24u);
  // Worked in 64 bits so that the sum cannot wrap: at shift 5, 100 bytes become 128, and
  // 0xFFFFFFF0 becomes 0x100000000, which the next test refuses.
  const u64 rounded64 = (u64(size) + align - 1) & ~(align - 1);
  if (rounded64 > h->size) return 0;
  const u32 rounded = static_cast<u32>(rounded64);
  HeapLock lock(h);

  // Address 0 makes the search start at the lowest block of this size. Starting from the unrounded
  // size only adds blocks that the fit test rejects.
  const SizeKey key{size, 0};
  RBNode* node;
  RBTK_GetPrevNextToKey(&h->bySize, &key, nullptr, &node);
  bool gapless_only = false;
  while (node) {
    ExternalHeapBlock* b = of_size_node(node);
    // Tree changes below never move this node: a block given back keeps its size and place.
    RBNode* const next = RBN_GetNextNode(node);
    node = next;
    const u64 aligned = (u64(b->address) + align - 1) & ~(align - 1);
    const u64 gap = aligned - b->address;
    // The gap is checked first because the subtraction after it could wrap. Example: for 0x80
    // bytes at shift 5, a block at 0x1010 of size 0x100 has gap 0x10 and 0xF0 bytes left, so it is
    // cut into 0x10 free at 0x1010, the result at 0x1020 and 0x70 free at 0x10A0.
    if (gap > b->size || b->size - gap < rounded || (gap && gapless_only)) continue;

    // Size is a key of this tree, so the block leaves it before its size changes.
    RBT_RemoveNode(&h->bySize, &b->bySize);
    ExternalHeapBlock* block = b;
    if (gap) {
      // b goes on to describe the gap, which starts where b did, so its place in the address tree
      // holds; the new descriptor takes the aligned part.
      block = take_spare(h);
      if (!block) {
        RBT_InsertNode(&h->bySize, &b->bySize);
        return 0;
      }
      block->address = static_cast<u32>(aligned);
      block->size = b->size - static_cast<u32>(gap);
      block->free = 1;
      RBT_InsertNode(&h->byAddress, &block->byAddress);
      b->size = static_cast<u32>(gap);
      RBT_InsertNode(&h->bySize, &b->bySize);
    }
    if (block->size > rounded) {
      ExternalHeapBlock* rest = take_spare(h);
      if (!rest) {
        if (!gap) {
          RBT_InsertNode(&h->bySize, &b->bySize);
          return 0;
        }
        // Give the gap back to its block and look on for a block that needs no gap.
        RBT_RemoveNode(&h->bySize, &b->bySize);
        RBT_RemoveNode(&h->byAddress, &block->byAddress);
        b->size += block->size;
        give_spare(h, block);
        RBT_InsertNode(&h->bySize, &b->bySize);
        // The descriptor just given back is the only spare: enough for the rest of a block without
        // a gap, but not for both a gap and a rest.
        gapless_only = true;
        continue;
      }
      rest->address = block->address + rounded;
      rest->size = block->size - rounded;
      rest->free = 1;
      RBT_InsertNode(&h->byAddress, &rest->byAddress);
      RBT_InsertNode(&h->bySize, &rest->bySize);
      block->size = rounded;
    }
    block->free = 0;
    h->allocCount++;
    // Only the rounded size moves, as the gap and the rest stay free, so freeBytes and usedBytes
    // add up to the heap's size.
    h->freeBytes -= rounded;
    h->usedBytes += rounded;
    h->peakUsedBytes = std::max(h->peakUsedBytes, h->usedBytes);
    return block->address;
  }
  return 0;
}

void ExternalHeap_Free(ExternalHeap* h, u32 address) {
  if (!h) return;
  HeapLock lock(h);
  RBNode* found = RBTK_FindQuickNodeEqualToKey(&h->byAddress, &address);
  if (!found) return;
  ExternalHeapBlock* b = of_address_node(found);
  if (b->free) return;
  h->freeCount++;
  h->freeBytes += b->size;
  h->usedBytes -= b->size;

  if (RBNode* n = RBN_GetNextNode(&b->byAddress); n && of_address_node(n)->free) {
    ExternalHeapBlock* next = of_address_node(n);
    RBT_RemoveNode(&h->bySize, &next->bySize);
    // b leaves first, so that the tree never holds two blocks with the same address.
    RBT_RemoveNode(&h->byAddress, &b->byAddress);
    next->address = b->address;  // keeps its place: it now starts where b started
    next->size += b->size;
    give_spare(h, b);
    b = next;
  }
  // b may be the merged block by now. Example: freeing 0x40 bytes at 0x100 between free blocks at
  // 0x80 (0x80 bytes) and 0x140 (0xC0 bytes) gives first 0x100 bytes at 0x100, then 0x180 bytes at
  // 0x80.
  if (RBNode* p = RBN_GetPreviousNode(&b->byAddress); p && of_address_node(p)->free) {
    ExternalHeapBlock* prev = of_address_node(p);
    RBT_RemoveNode(&h->bySize, &prev->bySize);
    RBT_RemoveNode(&h->byAddress, &b->byAddress);
    prev->size += b->size;
    give_spare(h, b);
    b = prev;
  }
  b->free = 1;
  // Waits until both merges are done, when the size and address it is sorted by are final.
  RBT_InsertNode(&h->bySize, &b->bySize);
}
